/*
 * Shows one schedule as a scrolling column: a header with its switch, Edit button and menu, then
 * four collapsible sections. The constructor ends in rebuild(), which empties the column and fills
 * it again; setSchedule() does so too, unless shownKey() gives the same texts as before, and then
 * just the next-run line is renewed through setNow(). Clicks leave through the callbacks in
 * m_actions and change nothing in the schedule held here, so a change comes back in by
 * setSchedule(). The Details and Raw JSON contents are made when they are first shown.
 */
#include "features/automation/schedules/ScheduleInspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

#include "features/automation/AutomationViews.h"
#include "features/automation/RuleTexts.h"
#include "features/automation/schedules/ScheduleRows.h"
#include "features/automation/schedules/ScheduleText.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Setting.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Describer.h"
#include "shared/Buttons.h"
#include "shared/DateFormat.h"
#include "shared/HomeInspectorSection.h"
#include "shared/KeptPlace.h"
#include "shared/MoreMenu.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Schedule;

namespace vantrelisk
{

namespace
{

// The flag is the state a section has before the user has set one: When and Does start open,
// Details and Raw JSON closed. Each section has a key of its own, so folding one leaves the others
// alone.
const pellanor::Setting<bool> scheduleWhenCollapsed { u"home.inspector.collapsed.schedule.when"_s, false };
const pellanor::Setting<bool> scheduleDoesCollapsed { u"home.inspector.collapsed.schedule.does"_s, false };
const pellanor::Setting<bool> scheduleDetailsCollapsed { u"home.inspector.collapsed.schedule.details"_s, true };
const pellanor::Setting<bool> scheduleJSONCollapsed { u"home.inspector.collapsed.schedule.json"_s, true };

// Plain text is forced because QLabel otherwise guesses the format: a schedule named "<b>Hall</b>"
// would show as a bold Hall. Wrapping is turned off for the JSON alone, whose lines must keep
// their breaks and indents.
QLabel *scheduleLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent, bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    setTextRole(label, role);
    return label;
}

// The content of a section that starts closed: made when it is first shown. Its selectable texts are costly to lay
// out, and a closed section shows nothing of them.
class ScheduleLazyContent final : public QWidget
{
public:
    explicit ScheduleLazyContent(std::function<QWidget *()> make)
        : m_make(std::move(make))
    {
        // The layout has to exist from the start, since showEvent() adds the content through
        // layout().
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_make) {
            // Emptying m_make before the call makes the content a one-time thing: a later or
            // nested show event finds nothing to run. The local copy keeps the callable alive
            // while it works.
            const std::function<QWidget *()> make = std::exchange(m_make, {});
            layout()->addWidget(make());
            // Lays the new content out at once instead of at the next pass of the event loop.
            layout()->activate();
        }
    }

private:
    std::function<QWidget *()> m_make;
};

}

ScheduleInspector::ScheduleInspector(const AutomationContext &ctx, V1Schedule schedule,
    ScheduleInspectorActions actions, QSettings &settings, QDateTime now, QTimeZone zone, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_schedule(std::move(schedule))
    , m_actions(std::move(actions))
    , m_settings(settings)
    , m_now(std::move(now))
    , m_zone(std::move(zone))
{
    setObjectName(u"scheduleInspector"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = nullptr;
    // The call also sets scroll, which is passed by reference. m_page must be set before
    // rebuild(), because the header and the sections take it as their parent.
    m_column = homeInspectorPage(this, scroll);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_page = scroll->widget();
    outer->addWidget(scroll);
    rebuild();
}

void ScheduleInspector::setSchedule(const AutomationContext &ctx, V1Schedule schedule, QDateTime now)
{
    // The members are replaced before the comparison because shownKey() reads them, while
    // m_shownKey still describes what is on screen.
    m_ctx = ctx;
    m_schedule = std::move(schedule);
    m_now = std::move(now);
    // A reload reads the schedule again several times over; what reads the same is left as it stands.
    if (shownKey() == m_shownKey) {
        // The key leaves out the next-run line, which can change with the clock alone, so it is
        // renewed even when everything else reads the same.
        setNow(m_now);
        return;
    }
    rebuild();
}

QStringList ScheduleInspector::shownKey() const
{
    // The JSON covers the schedule itself. The other two texts also depend on the context, the
    // clock and the zone, so they can change while the JSON stays equal.
    return { ScheduleInspectorText::rawJSON(m_schedule),
        ScheduleText::does(m_ctx, m_schedule.command), ScheduleText::when(m_schedule.pattern(), m_now, m_zone) };
}

void ScheduleInspector::setNow(QDateTime now)
{
    m_now = std::move(now);
    // Null when the label has been destroyed, as it is in the middle of a rebuild.
    if (m_next) {
        // A next run can stop existing as time passes (a one-off whose moment went by): the line goes with it.
        const auto next = ScheduleInspectorText::nextLine(m_schedule, m_now, m_zone);
        m_next->setText(next.value_or(QString()));
        m_next->setVisible(next.has_value());
    }
}

void ScheduleInspector::rebuild()
{
    // Lives from before the first widget is removed until the function returns, so it spans both
    // the clearing and the refilling.
    const KeptPlace kept(*this);
    m_shownKey = shownKey();
    // takeAt() hands the item over to the caller, and deleting an item does not delete its widget,
    // hence the two deletes. Spacings and the stretch have no widget, and deleting null does
    // nothing. The widgets die at once, so a rebuild must not start inside a signal sent by one of
    // them.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_column->addWidget(makeHeader());
    m_column->addSpacing(14);
    m_column->addWidget(new HomeInspectorSection(
        u"When"_s, u"clock"_s, scheduleWhenCollapsed, m_settings, makeWhen(), nullptr, m_page));
    QLabel *does = scheduleLabel(
        ScheduleText::does(m_ctx, m_schedule.command), textFont(TextStyle::body), Theme::label, nullptr);
    does->setObjectName(u"scheduleDoes"_s);
    does->setContentsMargins(0, 4, 0, 4);
    m_column->addWidget(
        new HomeInspectorSection(u"Does"_s, u"bolt"_s, scheduleDoesCollapsed, m_settings, does, nullptr, m_page));
    // The lambda reads m_schedule when the section is first shown, not now. That still matches the
    // rest of the page, because a schedule with different JSON brings a rebuild and a new lazy
    // content.
    m_column->addWidget(new HomeInspectorSection(u"Details"_s, u"info.circle"_s, scheduleDetailsCollapsed, m_settings,
        new ScheduleLazyContent([this] { return makeDetails(); }), nullptr, m_page));
    m_column->addWidget(new HomeInspectorSection(u"Raw JSON"_s, u"curlybraces"_s, scheduleJSONCollapsed, m_settings,
        new ScheduleLazyContent([this] { return makeJSON(); }), nullptr, m_page));
    m_column->addStretch(1);
}

QWidget *ScheduleInspector::makeHeader()
{
    auto *header = new QWidget(m_page);
    auto *rows = new QVBoxLayout(header);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);

    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(new AutoSymbolTile(scheduleSymbol(m_schedule.pattern()), header), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel *name = scheduleLabel(
        toQString(m_schedule.name.view()), textFont(TextStyle::title3, QFont::Bold), Theme::label, header);
    name->setObjectName(u"scheduleName"_s);
    lines->addWidget(name);
    if (!m_schedule.description.view().empty()) {
        QLabel *description = scheduleLabel(
            toQString(m_schedule.description.view()), textFont(TextStyle::body), Theme::secondaryLabel, header);
        description->setObjectName(u"scheduleDescription"_s);
        lines->addWidget(description);
    }
    first->addLayout(lines, 1);
    rows->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    m_on = new HueSwitch(u"On"_s, header);
    m_on->setObjectName(u"scheduleOn"_s);
    m_on->setControlSize(ControlSize::small);
    // Set before the signal is connected, so showing the stored state does not call onToggle. Any
    // status other than "enabled" shows as off.
    m_on->setOn(m_schedule.status == "enabled");
    connect(m_on, &HueSwitch::toggled, this, [this](bool on) {
        // A callback may be left unset, and calling an empty std::function throws.
        if (m_actions.onToggle) {
            m_actions.onToggle(on);
        }
    });
    second->addWidget(m_on);
    second->addStretch(1);
    m_edit = new QPushButton(u"Edit\u2026"_s, header);
    m_edit->setObjectName(u"scheduleEdit"_s);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_actions.onEdit) {
            m_actions.onEdit();
        }
    });
    second->addWidget(m_edit);
    m_more = new MoreMenu(u"More"_s, header);
    m_more->setObjectName(u"scheduleMore"_s);
    QAction *duplicate = m_more->content()->addAction(u"Duplicate"_s);
    connect(duplicate, &QAction::triggered, this, [this] {
        if (m_actions.onDuplicate) {
            m_actions.onDuplicate();
        }
    });
    m_more->content()->addSeparator();
    QAction *remove = m_more->content()->addAction(u"Delete\u2026"_s);
    markDestructive(remove);
    connect(remove, &QAction::triggered, this, [this] {
        if (m_actions.onDelete) {
            m_actions.onDelete();
        }
    });
    second->addWidget(m_more);
    rows->addLayout(second);
    return header;
}

QWidget *ScheduleInspector::makeWhen()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    QLabel *when = scheduleLabel(
        ScheduleText::when(m_schedule.pattern(), m_now, m_zone), textFont(TextStyle::body), Theme::label, box);
    when->setObjectName(u"scheduleWhen"_s);
    column->addWidget(when);
    const auto next = ScheduleInspectorText::nextLine(m_schedule, m_now, m_zone);
    QLabel *line = scheduleLabel(next.value_or(QString()), textFont(TextStyle::body), Theme::secondaryLabel, box);
    line->setObjectName(u"scheduleNext"_s);
    // The label already has box as its parent, so making it visible here does not open a window of
    // its own. Without a next run it is made all the same, hidden, so that setNow() can bring it
    // back.
    line->setVisible(next.has_value());
    column->addWidget(line);
    m_next = line;
    // A missing flag counts as false. A pattern that does not end after running gets no such line,
    // even with the flag set.
    if (m_schedule.autodelete.value_or(false) && AutoScheduleMath::endsAfterRunning(m_schedule.pattern())) {
        QLabel *deletes = scheduleLabel(
            u"Deletes itself after it runs."_s, textFont(TextStyle::caption), Theme::secondaryLabel, box);
        deletes->setObjectName(u"scheduleDeletes"_s);
        column->addWidget(deletes);
    }
    return box;
}

QWidget *ScheduleInspector::makeDetails()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    const auto rows = ScheduleInspectorText::detailRows(m_schedule);
    // Measured in the font the name labels use, so the values line up in one column. Names 40, 62
    // and 55 pixels wide give each label a width of 64, the widest plus 2.
    const QFontMetrics metrics(textFont(TextStyle::callout));
    int nameWidth = 0;
    for (const auto &row : rows) {
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(row.first) + 2);
    }
    for (const auto &[name, value] : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        QLabel *nameLabel = scheduleLabel(name, textFont(TextStyle::callout), Theme::secondaryLabel, box);
        nameLabel->setFixedWidth(nameWidth);
        line->addWidget(nameLabel, 0, Qt::AlignTop);
        // Matched against the names that detailRows() gives, so renaming either row there must be
        // followed here or its value loses the monospaced font.
        const bool code = name == u"Timing"_s || name == u"Command"_s;
        QLabel *valueLabel
            = scheduleLabel(value, code ? monospacedFont(10) : textFont(TextStyle::callout), Theme::label, box);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        valueLabel->setObjectName(u"detail."_s + name);
        line->addWidget(valueLabel, 1, Qt::AlignTop);
        column->addLayout(line);
    }
    return box;
}

QWidget *ScheduleInspector::makeJSON()
{
    auto *scroll = new QScrollArea;
    scroll->setAccessibleName(u"Schedule"_s);
    scroll->setObjectName(u"scheduleJSON"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QLabel *text
        = scheduleLabel(ScheduleInspectorText::rawJSON(m_schedule), monospacedFont(10), Theme::label, scroll, false);
    text->setObjectName(u"scheduleJSONText"_s);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The scroll area does not resize the label, which keeps its full unwrapped size; long lines
    // are reached with the horizontal bar.
    text->adjustSize();
    scroll->setWidget(text);
    scroll->setWidgetResizable(false);
    // Tall enough for the whole text, since there is no vertical bar and the page around it does
    // the scrolling. Room for the horizontal bar is always kept: a text of 300 and a bar of 15
    // give 319.
    scroll->setMinimumHeight(text->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height() + 4);
    return scroll;
}

}
