/*
 * Builds the page for creating or changing one schedule and saves the result. Two members hold the
 * edits: m_draft has the name, note, status, deletion flag and command, while m_fields has the
 * timing. Control handlers change one of them and call refresh(), which merges both through
 * effectiveSchedule() and updates the summary, the findings and the Save button. save() hands that
 * merged schedule to a ClassicSaveJob, and m_onClose receives the saved id, or nothing on cancel.
 */
#include "features/automation/schedules/ScheduleEditor.h"
#include "features/automation/ClassicSaveJob.h"

#include <algorithm>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationTimeControls.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/schedules/ScheduleDoEditor.h"
#include "features/automation/schedules/ScheduleText.h"
#include "features/automation/V1ActionEditor.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1ScheduleCommand.h"
#include "shared/Buttons.h"
#include "shared/PowerToggle.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::toStdString;
using pellanor::V1Schedule;
using pellanor::V1TimePattern;

namespace vantrelisk
{

namespace
{

QFrame *scheduleDivider(QWidget *parent)
{
    auto *line = separatorLine(Qt::Horizontal, parent);
    return line;
}

// The cast gives both arms of the conditional one type, since QVBoxLayout and QHBoxLayout are
// otherwise unrelated pointers. The box owns the layout handed back.
QWidget *scheduleBox(QWidget *parent, QBoxLayout *&layout, bool vertical, int spacing)
{
    auto *box = new QWidget(parent);
    layout = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(box)) : new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

QLabel *scheduleCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(textFont(TextStyle::caption));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

// A key of "abc" gives "/api/abc", without a closing slash. ScheduleDo::write() uses the same key,
// so both command editors build their calls for the same user.
std::string scheduleAPIPrefix(const AutomationContext &ctx)
{
    return "/api/" + (ctx.bridge ? ctx.bridge->credentials().appKey : std::string());
}

}

// The last two initialisers read m_draft, m_now and m_zone, not the parameters, which have been
// moved from by then. Members initialise in the order they are declared, so those three must be
// declared ahead of m_fields and m_advanced.
AutoScheduleEditor::AutoScheduleEditor(const AutomationContext &ctx, std::optional<V1Schedule> original,
    V1Schedule draft, ScheduleClosed onClose, QDateTime now, QTimeZone zone, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_original(std::move(original))
    , m_draft(std::move(draft))
    , m_onClose(std::move(onClose))
    , m_now(std::move(now))
    , m_zone(std::move(zone))
    , m_fields(ScheduleEditing::start(m_draft, m_now, m_zone))
    , m_advanced(!ScheduleEditing::isPlainCommand(m_draft.command))
{
    setObjectName(u"scheduleEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(scheduleDivider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"scroll"_s);
    scroll->setAccessibleName(u"Schedule"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the page's width steady, so wrapped text does not reflow
    // when fields appear and the page grows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    stack->addWidget(makeWhen(page));
    stack->addWidget(makeDo(page));

    m_summary = new QLabel(page);
    m_summary->setObjectName(u"summary"_s);
    m_summary->setFont(textFont(TextStyle::title3));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    stack->addWidget(new AutoCard(u"In short"_s, u"text.quote"_s, m_summary, page));

    m_note = new QLineEdit(toQString(m_draft.description.view()), page);
    m_note->setObjectName(u"note"_s);
    m_note->setPlaceholderText(u"Optional"_s);
    // textEdited fires for typing and not for setText(), so filling the field in code is not taken
    // for an edit.
    connect(m_note, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_draft.description = toStdString(text);
        refresh();
    });
    stack->addWidget(new AutoCard(u"Note"_s, u"text.alignleft"_s, m_note, page));

    // Starts empty; refresh() fills it once the page is complete.
    m_issues = new AutoIssuesList({}, page);
    m_issues->setObjectName(u"issues"_s);
    stack->addWidget(m_issues);

    QBoxLayout *errorLayout = nullptr;
    m_errorRow = scheduleBox(page, errorLayout, false, 6);
    errorLayout->addWidget(
        new SymbolView(u"xmark.octagon.fill"_s, QSize(14, 14), Theme::red, m_errorRow), 0, Qt::AlignTop);
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setObjectName(u"error"_s);
    // Plain text shows angle brackets in a message as they are instead of reading them as markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    setTextRole(m_errorText, Theme::red);
    errorLayout->addWidget(m_errorText, 1);
    stack->addWidget(m_errorRow);
    stack->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
    column->addWidget(scheduleDivider(this));
    column->addWidget(makeFooter());

    // These two calls must stay after the header, page and footer are built: both end in
    // refresh(), which touches widgets from all three. setFields() fills the timing controls, and
    // setAdvanced() shows one of the two command editors.
    setFields(m_fields);
    setAdvanced(m_advanced);
    if (m_ctx.store) {
        // A reload: summary and findings follow at once, the group and scene pickers when what they list changed.
        followStoreInPlace(this, *m_ctx.store, [this] { refresh(); }, [this] { m_do->followStore(); });
    }
}

QWidget *AutoScheduleEditor::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SymbolView(u"calendar.badge.clock"_s, QSize(22, 22), Theme::accent, header));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(scheduleCaption(m_original ? u"Edit Schedule"_s : u"New Schedule"_s, header));
    m_name = new QLineEdit(toQString(m_draft.name.view()), header);
    m_name->setObjectName(u"name"_s);
    m_name->setPlaceholderText(u"Name"_s);
    m_name->setAccessibleName(m_name->placeholderText());
    m_name->setFrame(false);
    m_name->setFont(textFont(TextStyle::title2, QFont::Bold));
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_draft.name = toStdString(text);
        refresh();
    });
    lines->addWidget(m_name);
    row->addLayout(lines, 1);
    m_on = new HueSwitch(u"On"_s, header);
    m_on->setObjectName(u"on"_s);
    // Any status other than "disabled" counts as on, and the stored text is left alone until the
    // switch is moved. The state is set before the connection, so opening the editor changes
    // nothing.
    m_on->setOn(m_draft.status != "disabled");
    connect(m_on, &HueSwitch::toggled, this, [this](bool on) {
        m_draft.status = on ? "enabled" : "disabled";
        refresh();
    });
    row->addWidget(m_on);
    return header;
}

// Builds the controls for all three kinds at once, and refresh() shows the set that matches
// m_fields.kind. Values entered under one kind therefore survive a look at another.
QWidget *AutoScheduleEditor::makeWhen(QWidget *page)
{
    QBoxLayout *column = nullptr;
    QWidget *content = scheduleBox(page, column, true, 10);

    std::vector<std::pair<QString, QString>> kinds;
    for (const ScheduleEditing::Kind kind : ScheduleEditing::allKinds) {
        // The title serves as both label and value; kindNamed() turns the chosen value back into a
        // kind.
        kinds.emplace_back(ScheduleEditing::title(kind), ScheduleEditing::title(kind));
    }
    m_kind = new AutoSegmented(kinds, 0, content);
    m_kind->setObjectName(u"kind"_s);
    connect(m_kind, &AutoSegmented::valueChosen, this, [this](const QString &value) {
        if (const auto kind = ScheduleEditing::kindNamed(value)) {
            // Just the kind changes in the copy; setFields() then fills the controls from it.
            ScheduleEditing::Fields next = m_fields;
            next.kind = *kind;
            setFields(next);
        }
    });
    column->addWidget(m_kind, 0, Qt::AlignLeft);

    // One-off: the date and minute on the wall clock of the zone, the stored seconds kept.
    m_date = new QDateTimeEdit(content);
    m_date->setObjectName(u"date"_s);
    // UTC serves as a neutral holder for wall-clock figures. It has no clock changes, so the
    // widget accepts any date and time, and m_zone comes in when the figures become an instant
    // below.
    m_date->setTimeSpec(Qt::UTC);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(DateFormat::shortPattern(DateFormat::ShortPattern::dateAndTime));
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &shown) {
        const QDateTime wall = m_fields.date.toTimeZone(m_zone);
        // With 18:45 shown and 30 stored seconds, this gives 18:45:30, which instant() then places
        // in the zone.
        const QTime time(shown.time().hour(), shown.time().minute(), wall.time().second());
        ScheduleEditing::Fields next = m_fields;
        next.date = AutoScheduleMath::instant(shown.date(), time, m_zone);
        // A change that ends at the same instant is no edit. The fields are set directly rather
        // than through setFields(), which would write back into the widget being typed in.
        if (next.date != m_fields.date) {
            m_fields = next;
            refresh();
        }
    });
    auto *dateRow = new QHBoxLayout;
    auto *dateLabel = new QLabel(u"Date & time"_s, content);
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(m_date);
    dateRow->addStretch(1);
    auto *onceBox = new QWidget(content);
    onceBox->setObjectName(u"onceFields"_s);
    onceBox->setLayout(dateRow);
    dateRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(onceBox);

    QBoxLayout *weeklyColumn = nullptr;
    QWidget *weeklyBox = scheduleBox(content, weeklyColumn, true, 8);
    weeklyBox->setObjectName(u"weeklyFields"_s);
    m_weekdays = new AutoWeekdayToggles(weeklyBox);
    // Stores the value without refilling the control it came from, as the time and duration
    // handlers below do too.
    connect(m_weekdays, &AutoWeekdayToggles::daysEdited, this, [this](pellanor::V1Weekdays days) {
        m_fields.weekdays = days;
        refresh();
    });
    weeklyColumn->addWidget(m_weekdays, 0, Qt::AlignLeft);
    m_time = new AutoTimeOfDayPicker(u"At"_s, weeklyBox);
    connect(m_time, &AutoTimeOfDayPicker::timeEdited, this, [this](const pellanor::V1TimeOfDay &time) {
        m_fields.time = time;
        refresh();
    });
    weeklyColumn->addWidget(m_time, 0, Qt::AlignLeft);
    column->addWidget(weeklyBox);

    QBoxLayout *timerColumn = nullptr;
    QWidget *timerBox = scheduleBox(content, timerColumn, true, 8);
    timerBox->setObjectName(u"timerFields"_s);
    m_duration = new AutoDurationField(u"After"_s, timerBox);
    m_duration->setMaximumWidth(380);
    connect(m_duration, &AutoDurationField::durationEdited, this, [this](const pellanor::V1Duration &duration) {
        m_fields.duration = duration;
        refresh();
    });
    timerColumn->addWidget(m_duration);
    QBoxLayout *repeatRow = nullptr;
    QWidget *repeatBox = scheduleBox(timerBox, repeatRow, false, 8);
    repeatRow->addWidget(new QLabel(u"Repeat"_s, repeatBox));
    // The values "0", "1" and "2" are the segment numbers of repeatSegment() and
    // repeatsForSegment(), so the three must change together.
    m_repeat = new AutoSegmented(
        { { u"Once"_s, u"0"_s }, { u"Forever"_s, u"1"_s }, { u"Several times"_s, u"2"_s } }, 0, repeatBox);
    m_repeat->setObjectName(u"repeat"_s);
    connect(m_repeat, &AutoSegmented::valueChosen, this, [this](const QString &value) {
        m_fields.repeats = ScheduleEditing::repeatsForSegment(value.toInt(), m_fields.repeats);
        refresh();
    });
    repeatRow->addWidget(m_repeat);
    QBoxLayout *stepperRow = nullptr;
    m_repeatStepper = scheduleBox(repeatBox, stepperRow, false, 2);
    m_repeatLabel = new QLabel(m_repeatStepper);
    m_repeatLabel->setObjectName(u"repeatCount"_s);
    stepperRow->addWidget(m_repeatLabel);
    m_repeatDown = new QToolButton(m_repeatStepper);
    m_repeatDown->setObjectName(u"repeatDown"_s);
    m_repeatDown->setText(u"\u2212"_s);
    m_repeatDown->setAccessibleName(u"Fewer times"_s);
    m_repeatUp = new QToolButton(m_repeatStepper);
    m_repeatUp->setObjectName(u"repeatUp"_s);
    m_repeatUp->setText(u"+"_s);
    m_repeatUp->setAccessibleName(u"More times"_s);
    // One handler serves both buttons, with the step of -1 or 1 captured by value because the loop
    // variable is gone when a click arrives.
    for (auto [button, by] : { std::pair { m_repeatDown, -1 }, std::pair { m_repeatUp, 1 } }) {
        connect(button, &QToolButton::clicked, this, [this, by] {
            // Once (empty) and forever (0) have no count to step, so a click does nothing then.
            if (m_fields.repeats && *m_fields.repeats >= 1) {
                m_fields.repeats = ScheduleEditing::steppedRepeats(*m_fields.repeats, by);
                refresh();
            }
        });
        stepperRow->addWidget(button);
    }
    repeatRow->addWidget(m_repeatStepper);
    repeatRow->addStretch(1);
    timerColumn->addWidget(repeatBox);
    column->addWidget(timerBox);

    m_randomize = new QCheckBox(u"Randomise by up to"_s, content);
    m_randomize->setObjectName(u"randomize"_s);
    connect(m_randomize, &QCheckBox::toggled, this, [this](bool on) {
        m_fields.randomize = on;
        refresh();
    });
    column->addWidget(m_randomize);
    QBoxLayout *randomColumn = nullptr;
    // Kept in a box of its own so that refresh() can hide the window and its explanation together
    // when the switch is off.
    m_randomRow = scheduleBox(content, randomColumn, true, 4);
    m_random = new AutoDurationField(QString(), m_randomRow);
    m_random->setObjectName(u"random"_s);
    m_random->setMaximumWidth(380);
    connect(m_random, &AutoDurationField::durationEdited, this, [this](const pellanor::V1Duration &duration) {
        m_fields.random = duration;
        refresh();
    });
    randomColumn->addWidget(m_random);
    randomColumn->addWidget(
        scheduleCaption(u"The bridge picks a random moment within this window each time \u2014 great "
                        u"for \u201Csomeone's home\u201D lighting."_s,
            m_randomRow));
    column->addWidget(m_randomRow);

    m_autodelete = new QCheckBox(u"Delete the schedule after it runs"_s, content);
    m_autodelete->setObjectName(u"autodelete"_s);
    // The choice is open for a new schedule; for an existing one the box shows the stored value
    // but cannot be changed.
    m_autodelete->setEnabled(!m_original);
    connect(m_autodelete, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.autodelete = on;
        refresh();
    });
    column->addWidget(m_autodelete);
    return new AutoCard(u"When"_s, u"clock"_s, content, page);
}

// Sets up two editors for the same m_draft.command, the plain one and the direct one.
// setAdvanced() shows one of them and hands it the command, so edits made in the other carry over.
QWidget *AutoScheduleEditor::makeDo(QWidget *page)
{
    QBoxLayout *column = nullptr;
    QWidget *content = scheduleBox(page, column, true, 10);
    m_do = new ScheduleDoEditor(m_ctx, ScheduleDo::read(m_ctx, m_draft.command), content);
    connect(m_do, &ScheduleDoEditor::commandEdited, this, [this](const pellanor::V1ScheduleCommand &command) {
        m_draft.command = ScheduleDo::write(m_ctx, command);
        refresh();
    });
    column->addWidget(m_do);
    m_action = new V1ActionEditor(m_ctx, m_draft.command, scheduleAPIPrefix(m_ctx), content);
    connect(m_action, &V1ActionEditor::actionEdited, this, [this] {
        m_draft.command = m_action->action();
        refresh();
    });
    column->addWidget(m_action);
    column->addWidget(scheduleDivider(content));
    m_advancedBox = new QCheckBox(u"Edit the command directly"_s, content);
    m_advancedBox->setObjectName(u"advanced"_s);
    m_advancedBox->setFont(textFont(TextStyle::callout));
    // setAdvanced() may refuse to switch off and tick the box again.
    connect(m_advancedBox, &QCheckBox::toggled, this, [this](bool on) { setAdvanced(on); });
    column->addWidget(m_advancedBox);
    return new AutoCard(u"Do"_s, u"bolt"_s, content, page);
}

// The tooltips name the keys that keyPressEvent() handles, so a change to one needs a change to
// the other.
QWidget *AutoScheduleEditor::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 14, 14, 14);
    row->addStretch(1);
    m_cancel = new QPushButton(u"Cancel"_s, footer);
    m_cancel->setObjectName(u"cancel"_s);
    m_cancel->setToolTip(u"Esc"_s);
    row->addWidget(m_cancel);
    m_save = makeProminentButton(m_original ? u"Save"_s : u"Create Schedule"_s, footer);
    m_save->setObjectName(u"save"_s);
    m_save->setToolTip(u"Return"_s);
    row->addWidget(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &AutoScheduleEditor::cancel);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    return footer;
}

// Writes a whole set of fields into the controls and then refreshes once. The repeat picker is
// missing here because refresh() sets it from m_fields.
void AutoScheduleEditor::setFields(const ScheduleEditing::Fields &fields)
{
    m_fields = fields;
    m_kind->setValue(ScheduleEditing::title(m_fields.kind));
    const QDateTime wall = m_fields.date.toTimeZone(m_zone);
    {
        // dateTimeChanged also fires for changes made in code, and its handler would run while the
        // other controls still show old values.
        const QSignalBlocker blocker(m_date);
        // The wall clock of the zone is put into the UTC widget as plain figures: an instant of
        // 05:00 UTC in a zone two hours ahead shows as 07:00.
        m_date->setDateTime(QDateTime(wall.date(), wall.time(), Qt::UTC));
    }
    m_weekdays->setDays(m_fields.weekdays);
    m_time->setTime(m_fields.time);
    m_duration->setDuration(m_fields.duration);
    {
        // toggled fires for setChecked() too, so without the blocker refresh() would run before
        // the window's length is filled in.
        const QSignalBlocker blocker(m_randomize);
        m_randomize->setChecked(m_fields.randomize);
    }
    m_random->setDuration(m_fields.random);
    refresh();
}

// Switches between the two command editors. The one about to be shown first receives the draft's
// command; the hidden one keeps its old content until the next switch.
void AutoScheduleEditor::setAdvanced(bool advanced)
{
    // The plain editor cannot take a command it cannot show: the box stays checked.
    if (!advanced && !ScheduleEditing::isPlainCommand(m_draft.command)) {
        advanced = true;
    }
    m_advanced = advanced;
    {
        // Without the blocker, ticking the box here would call this method again through toggled.
        const QSignalBlocker blocker(m_advancedBox);
        m_advancedBox->setChecked(advanced);
    }
    if (advanced) {
        m_action->setAction(m_draft.command);
    } else {
        m_do->setCommand(ScheduleDo::read(m_ctx, m_draft.command));
    }
    m_action->setVisible(advanced);
    m_do->setVisible(!advanced);
    refresh();
}

// Edits to the timing stay in m_fields and m_draft keeps the time text it came with. effective()
// compares against that text to leave an untouched one-off as stored, so do not write the merged
// result back into m_draft.
V1Schedule AutoScheduleEditor::effectiveSchedule() const
{
    return ScheduleEditing::effective(m_draft, m_fields, m_zone);
}

// Checks the merged schedule, not the draft, and tells the validator whether it is new. m_now and
// m_zone are the same ones the summary uses, so both judge one moment.
std::vector<pellanor::V1Issue> AutoScheduleEditor::issues() const
{
    return pellanor::V1Validator::validate(
        effectiveSchedule(), &m_ctx.store->snapshot(), !m_original.has_value(), m_now, m_zone);
}

// Brings what depends on m_draft, m_fields, m_saving and m_error up to date, and changes none of
// them. Handlers call it after each edit, so a control set here must not report the change as a
// new edit.
void AutoScheduleEditor::refresh()
{
    using ScheduleEditing::Kind;
    const Kind kind = m_fields.kind;
    // The names are those given in makeWhen(). The results are used unchecked, so renaming a box
    // there without changing it here leads to a null pointer.
    findChild<QWidget *>(u"onceFields"_s)->setVisible(kind == Kind::once);
    findChild<QWidget *>(u"weeklyFields"_s)->setVisible(kind == Kind::weekly);
    findChild<QWidget *>(u"timerFields"_s)->setVisible(kind == Kind::timer);
    m_repeat->setValue(QString::number(ScheduleEditing::repeatSegment(m_fields.repeats)));
    // Empty means once and 0 means forever; from 1 up there is a count to show and step.
    const bool counted = m_fields.repeats && *m_fields.repeats >= 1;
    m_repeatStepper->setVisible(counted);
    if (counted) {
        m_repeatLabel->setText(ScheduleEditing::repeatsLabel(*m_fields.repeats));
    }
    m_randomRow->setVisible(m_fields.randomize);
    // The box appears for a pattern that comes to an end; a weekly one or an endless timer has no
    // last run to delete after.
    m_autodelete->setVisible(AutoScheduleMath::endsAfterRunning(ScheduleEditing::pattern(m_fields, m_zone)));
    {
        const QSignalBlocker blocker(m_autodelete);
        // A draft without the flag shows a tick, and the blocker keeps that display from being
        // written into the draft.
        m_autodelete->setChecked(m_draft.autodelete.value_or(true));
    }
    m_advancedBox->setToolTip(ScheduleEditing::advancedHelp(m_advanced, m_draft.command));

    const V1Schedule schedule = effectiveSchedule();
    // The text is parsed back from the merged schedule, so the sentence describes what a save
    // would send rather than what the controls hold.
    m_summary->setText(ScheduleText::when(V1TimePattern::parse(schedule.localtime.view()), m_now, m_zone) + u": "_s
        + ScheduleText::does(m_ctx, schedule.command));
    const std::vector<pellanor::V1Issue> found = issues();
    m_issues->setIssues(found);
    // Errors block saving, and so does a save under way; other findings are listed but leave the
    // button enabled.
    m_save->setEnabled(!pellanor::hasErrors(found) && !m_saving);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorRow->setVisible(m_error.has_value());
}

// An empty id tells the owner that nothing was saved. It does not wait for a running save; the
// destructor then lets go of the job.
void AutoScheduleEditor::cancel()
{
    if (m_onClose) {
        m_onClose(std::nullopt);
    }
}

AutoScheduleEditor::~AutoScheduleEditor()
{
    // Without a save there is no job to release.
    if (m_job) {
        m_job->release();
    }
}

// Starts one save at a time and leaves the editor open until its result arrives. The edits stay in
// place on failure, so the user can correct them and try again.
void AutoScheduleEditor::save()
{
    // The store is tested before issues() because that method reads through it. Errors are checked
    // again here so that the rule does not rest on the button's state alone.
    if (m_saving || !m_ctx.store || pellanor::hasErrors(issues())) {
        return;
    }
    m_saving = true;
    // With m_saving already set, this disables the Save button before the job starts.
    refresh();
    // A copy of its own: edits made while the job runs change m_draft and m_fields, not what was
    // handed over.
    const V1Schedule schedule = effectiveSchedule();
    ClassicSaveJob::saveFor(this, m_job, *m_ctx.store,
        m_original ? ClassicSaveJob::schedule(m_original->id, schedule)
                   : ClassicSaveJob::schedule(std::nullopt, ScheduleEditing::forCreation(schedule, m_fields.kind)),
        [this](ClassicSaveJob *job) { emit saveStarted(job); },
        [this](const std::optional<QString> &error, const std::string &savedID) {
            // Cleared before refresh(), which would otherwise keep the Save button disabled after
            // a failure.
            m_saving = false;
            if (error) {
                m_error = error;
            }
            refresh();
            // Closing comes last because the owner may destroy the editor in this call, so nothing
            // after it may touch a member. On an error the editor stays open and the error row
            // shows the message.
            if (!error && m_onClose) {
                m_onClose(savedID);
            }
        });
}

void AutoScheduleEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    // Enter on the number pad carries KeypadModifier, so it is masked out and counts as a plain
    // Return. With Shift or Ctrl held, the key goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_save->isEnabled()) {
            save();
        }
        // The key is used up even when Save is disabled, so it does not travel on to a parent
        // widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

}
