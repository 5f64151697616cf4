/*
 * Builds the form in which a user sets what a motion sensor does to a group of lights, and writes
 * the result to the bridge. The form edits a working copy, m_setup: a control's handler changes
 * the copy and calls edited(), which leads to redraw(), where the copy is compiled against the
 * store's current snapshot into m_plan. The summary text, the rule count and the state of the
 * primary button come from that plan, and save() sends the same plan on through apply(). Removal
 * takes its own plan but shares apply(), so both report busy, success and failure alike. The
 * functions in MotionSheetLogic hold the decisions that need no widgets and work from their
 * arguments alone.
 */
#include "features/automation/motion/MotionSetupSheet.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStandardItemModel>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationTimeControls.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/motion/MotionSensorPage.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/BusyIndicator.h"
#include "shell/PageWrite.h"
#include "shared/Buttons.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using namespace pellanor;

namespace vantrelisk
{

namespace MotionSheetLogic
{

// Predicts the number of rules on the bridge once the plan has run: with 40 rules, 3 deleted and 5
// created, it gives 42. The sizes are cast to a signed type first, so the subtraction can't wrap
// around as it would with size_t.
std::int64_t ruleCountAfter(const SwitchPlan &plan, const V1Snapshot &snapshot)
{
    return static_cast<std::int64_t>(snapshot.rules.size()) - static_cast<std::int64_t>(plan.deleteRules.size())
        + static_cast<std::int64_t>(plan.create.size());
}

// Puts the plan into one sentence: 3 rules to create, 2 to delete and an after of 41 give "Will
// add 3 rules, remove 2", then the count of 41 against the limit. Status sensors that go are
// mentioned just when nothing else was listed, so a plan that also adds or removes rules leaves
// them out.
QString planText(const SwitchPlan &plan, std::int64_t after)
{
    if (plan.isEmpty()) {
        return u"No changes to the bridge."_s;
    }
    QStringList parts;
    if (!plan.create.empty()) {
        parts << u"add "_s + QString::number(plan.create.size()) + (plan.create.size() == 1 ? u" rule"_s : u" rules"_s);
    }
    if (!plan.deleteRules.empty()) {
        parts << u"remove "_s + QString::number(plan.deleteRules.size());
    }
    if (!plan.createSensors.empty()) {
        parts << u"add a status sensor"_s;
    }
    if (parts.isEmpty()) {
        // Only status sensors go: said in the same words as their creation.
        parts << u"remove a status sensor"_s;
    }
    return u"Will "_s + parts.join(u", "_s) + u" \u00B7 "_s + QString::number(after) + u" of "_s
        + QString::number(V1Limits::maxRules) + u" rules used."_s;
}

// Decides whether the primary button works, and save() asks it again. A count exactly at maxRules
// still passes. An existing setup needs a plan with changes, while a new one may be saved with an
// empty plan. At least one slot must do something; with no slots any_of gives false, so that can't
// be saved either.
bool canSave(bool busy, std::int64_t after, bool isNew, const SwitchPlan &plan, const MotionSetup &setup)
{
    const bool doesSomething = std::any_of(setup.timeSlots.begin(), setup.timeSlots.end(),
        [](const MotionSetup::Slot &slot) { return !std::holds_alternative<MotionNothing>(slot.action); });
    return !busy && after <= V1Limits::maxRules && (isNew || !plan.isEmpty()) && doesSomething;
}

// Repairs scene actions after the group changed, since a scene of the old group means nothing in
// the new one. A scene outside groupScenes becomes the first scene of the group, or full
// brightness if the group has none. Brightness and nothing actions pass through untouched. The
// setup comes in by value, so the caller's copy stays as it was.
MotionSetup fixScenes(MotionSetup setup, const std::vector<V1Scene> &groupScenes)
{
    for (MotionSetup::Slot &slot : setup.timeSlots) {
        const auto *scene = std::get_if<MotionScene>(&slot.action);
        if (!scene) {
            continue;
        }
        const bool belongs = std::any_of(groupScenes.begin(), groupScenes.end(),
            [&](const V1Scene &each) { return each.id == scene->scene; });
        if (!belongs) {
            slot.action = groupScenes.empty() ? MotionSetup::Action(MotionBrightness { 100 })
                                              : MotionSetup::Action(MotionScene { groupScenes.front().id });
        }
    }
    return setup;
}

// Proposes the slot for "Add Time of Day". The first one runs from 07:00 to 22:00; a later one
// takes the last slot's times swapped, so it fills the rest of the day: after 07:00 to 22:00 comes
// 22:00 to 07:00. If the last slot lasts all day, its times are equal and so are the new one's.
MotionSetup::Slot nextSlot(const MotionSetup &setup)
{
    MotionSetup::Slot slot;
    slot.action = MotionBrightness { 50 };
    if (setup.timeSlots.empty()) {
        slot.from = { 7, 0, 0 };
        slot.to = { 22, 0, 0 };
    } else {
        slot.from = setup.timeSlots.back().to;
        slot.to = setup.timeSlots.back().from;
    }
    return slot;
}

// Gives the starting action for a kind just picked in a slot row. Asking for a scene in a group
// without scenes yields 100 percent brightness, the same fallback fixScenes uses, so a MotionScene
// made here names a scene from the list it was given.
MotionSetup::Action actionFor(MotionActionChoice choice, const std::vector<V1Scene> &groupScenes)
{
    switch (choice) {
    case MotionActionChoice::scene:
        if (groupScenes.empty()) {
            return MotionBrightness { 100 };
        }
        return MotionScene { groupScenes.front().id };
    case MotionActionChoice::brightness:
        return MotionBrightness { 60 };
    case MotionActionChoice::nothing:
        break;
    }
    return MotionNothing {};
}

// The reverse of actionFor as far as the kind goes. makeSlotRow uses the result as an index into
// its action picker, and compares against it to ignore picking the kind a slot already has.
MotionActionChoice choiceOf(const MotionSetup::Action &action)
{
    if (std::holds_alternative<MotionScene>(action)) {
        return MotionActionChoice::scene;
    }
    if (std::holds_alternative<MotionBrightness>(action)) {
        return MotionActionChoice::brightness;
    }
    return MotionActionChoice::nothing;
}

// Only 1 takes the singular: 1 gives "After 1 minute" and 5 gives "After 5 minutes".
QString offEntry(std::int64_t minutes)
{
    return u"After "_s + QString::number(minutes) + (minutes == 1 ? u" minute"_s : u" minutes"_s);
}

}

namespace
{

// The header's symbol on an accent-tinted rounded square.
class SheetTile final : public QWidget
{
public:
    explicit SheetTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(square, withAlpha(Theme::color(Theme::accent, palette()), 0.12));
        // The inset of 9 on each side leaves a 22 by 22 area for the symbol in the 40 by 40 tile.
        // The symbol colour is worked out for the same 0.12 tint as the fill, so the two values
        // have to change together.
        paintSymbol(painter, u"figure.walk.motion", QRectF(rect()).adjusted(9, 9, -9, -9),
            symbolOnFaintFill(Theme::color(Theme::accent, palette()), 0.12, palette()));
    }
};

QWidget *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::caption));
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

// Returns the body of a card and hands its layout back through column, so the caller can go on
// adding rows. The body starts without a parent; the callers pass it to an AutoCard.
QWidget *cardContent(QVBoxLayout *&column)
{
    auto *content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return content;
}

}

using namespace MotionSheetLogic;

MotionSetupSheet::MotionSetupSheet(
    const AutomationContext &ctx, std::string deviceName, MotionSetup initial, bool isNew, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_deviceName(std::move(deviceName))
    , m_setup(std::move(initial))
    , m_isNew(isNew)
{
    setObjectName(u"motionSetupSheet"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeHeader());
    auto *top = separatorLine(Qt::Horizontal, this);
    outer->addWidget(top);

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(u"Motion sensor set-up"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *cards = new QWidget;
    auto *column = new QVBoxLayout(cards);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(makeRoomCard());
    column->addWidget(makeMotionCard());
    column->addWidget(makeStopsCard());
    column->addWidget(makeShortCard());
    m_errorRow = new QWidget(cards);
    auto *errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->addWidget(new SymbolView(u"xmark.octagon.fill"_s, QSize(16, 16), Theme::red, m_errorRow), 0, Qt::AlignTop);
    m_errorLabel = new QLabel(m_errorRow);
    m_errorLabel->setObjectName(u"setupError"_s);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    setTextRole(m_errorLabel, Theme::red);
    errorRow->addWidget(m_errorLabel, 1);
    m_errorRow->hide();
    column->addWidget(m_errorRow);
    column->addStretch(1);
    scroll->setWidget(cards);
    outer->addWidget(scroll, 1);

    auto *bottom = separatorLine(Qt::Horizontal, this);
    outer->addWidget(bottom);
    // The footer comes last but is needed by everything that follows: redraw() enables or disables
    // m_primary, which is created there.
    outer->addWidget(makeFooter());

    if (m_ctx.store) {
        // A new snapshot changes the plan even when the working copy does not.
        connect(m_ctx.store, &V1Datastore::snapshotChanged, this, &MotionSetupSheet::redraw);
    }
    // These two calls fill the form for the first time and need the widgets from all the cards and
    // the footer: m_slots for the rows, then m_dim, m_addSlot, m_short, m_planLabel and m_primary
    // for edited() and the redraw() it calls.
    rebuildSlots();
    edited();
}

MotionSetupSheet::~MotionSetupSheet() = default;

QWidget *MotionSetupSheet::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(12);
    row->addWidget(new SheetTile(header));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const QString name = toQString(m_deviceName);
    m_title = new QLabel((m_isNew ? u"Set Up "_s : u"Change "_s) + name, header);
    m_title->setObjectName(u"sheetTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title2, QFont::Bold));
    column->addWidget(m_title);
    auto *subtitle = new QLabel(u"Runs on the bridge, so it keeps working when your computer is off."_s, header);
    setTextRole(subtitle, Theme::secondaryLabel);
    column->addWidget(subtitle);
    row->addLayout(column, 1);
    return header;
}

QWidget *MotionSetupSheet::makeRoomCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = cardContent(column);
    m_group = new QComboBox(content);
    m_group->setObjectName(u"groupPicker"_s);
    m_group->setAccessibleName(u"Lights"_s);
    m_group->setMaximumWidth(280);
    for (const V1Group &group : m_ctx.pickerGroups()) {
        m_group->addItem(toQString(group.name), toQString(group.id));
    }
    // The list is filled and the selection set before the handler is connected. QComboBox selects
    // the first item added to an empty box, so an earlier connection would overwrite
    // m_setup.groupID with the first group, and would call fixScenes() before the slot rows and
    // the other cards exist. A group that isn't in the list gives index -1, which shows no
    // selection and leaves groupID alone.
    m_group->setCurrentIndex(m_group->findData(toQString(m_setup.groupID)));
    connect(m_group, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) {
            return;
        }
        m_setup.groupID = toStdString(m_group->itemData(index).toString());
        // Scenes belong to a group, so the slots are checked against the new group's scenes. This
        // also makes the rows anew, because their scene pickers list the old ones.
        fixScenes();
    });
    column->addWidget(m_group, 0, Qt::AlignLeft);
    return new AutoCard(u"Room"_s, u"square.split.2x2"_s, content, this);
}

QWidget *MotionSetupSheet::makeMotionCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = cardContent(column);
    auto *slotsHolder = new QWidget(content);
    m_slots = new QVBoxLayout(slotsHolder);
    m_slots->setContentsMargins(0, 0, 0, 0);
    m_slots->setSpacing(8);
    column->addWidget(slotsHolder);

    auto *addRow = new QHBoxLayout;
    m_addSlot = new QToolButton(content);
    m_addSlot->setObjectName(u"addTimeOfDay"_s);
    m_addSlot->setText(u"Add Time of Day"_s);
    m_addSlot->setIcon(symbolIcon(u"plus"));
    m_addSlot->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addSlot->setAutoRaise(true);
    // The rows can be rebuilt at once here, as this button lies outside them. The rebuild also
    // refreshes the remove buttons: with a second slot, the first row's button becomes usable.
    connect(m_addSlot, &QToolButton::clicked, this, [this] {
        m_setup.timeSlots.push_back(nextSlot(m_setup));
        rebuildSlots();
        edited();
    });
    addRow->addWidget(m_addSlot);
    addRow->addStretch(1);
    QWidget *allDay = captionLabel(u"The same start and end time means all day."_s, content);
    // captionLabel always creates a QLabel, which makes the cast valid. Wrapping is turned off so
    // the hint stays on one line beside the button.
    static_cast<QLabel *>(allDay)->setWordWrap(false);
    addRow->addWidget(allDay);
    column->addLayout(addRow);

    auto *divider = separatorLine(Qt::Horizontal, content);
    column->addWidget(divider);

    m_dark = new QCheckBox(u"Only when it's dark"_s, content);
    m_dark->setObjectName(u"onlyWhenDark"_s);
    // Like the other check boxes here, it gets its state before its handler is connected, so
    // filling the form doesn't run edited() while later widgets are still to be made.
    m_dark->setChecked(m_setup.onlyWhenDark);
    // Without a light level sensor the box can't be changed, but it still shows the stored value,
    // and m_setup keeps that value.
    m_dark->setEnabled(m_setup.lightLevelSensorID.has_value());
    m_dark->setToolTip(m_setup.lightLevelSensorID ? u"Uses the light sensor in "_s + toQString(m_deviceName)
                                                  : u"This sensor has no light sensor"_s);
    connect(m_dark, &QCheckBox::toggled, this, [this](bool on) {
        m_setup.onlyWhenDark = on;
        edited();
    });
    column->addWidget(m_dark);
    m_leave = new QCheckBox(u"Leave the lights alone if they're already on"_s, content);
    m_leave->setObjectName(u"leaveManualLights"_s);
    m_leave->setChecked(m_setup.leaveManualLights);
    m_leave->setToolTip(u"So it never changes lights someone has set by hand"_s);
    connect(m_leave, &QCheckBox::toggled, this, [this](bool on) {
        m_setup.leaveManualLights = on;
        edited();
    });
    column->addWidget(m_leave);
    return new AutoCard(u"When there's motion"_s, u"figure.walk.motion"_s, content, this);
}

QWidget *MotionSetupSheet::makeStopsCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = cardContent(column);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(u"Turn the lights off"_s, content);
    row->addWidget(label);
    m_off = new QComboBox(content);
    m_off->setObjectName(u"offPicker"_s);
    label->setBuddy(m_off);
    for (const std::int64_t minutes : offMinutes) {
        // The minutes are stored as qlonglong here and looked up as qlonglong below, so that
        // findData compares values of the same type.
        m_off->addItem(offEntry(minutes), QVariant::fromValue<qlonglong>(minutes));
    }
    m_off->insertSeparator(m_off->count());
    // "Never" carries an invalid QVariant, which the handler turns into nullopt. The separator
    // takes up an index of its own, so "Never" is selected as the last entry, count() - 1, and not
    // by counting the minutes.
    m_off->addItem(u"Never"_s, QVariant());
    m_off->setCurrentIndex(m_setup.offAfterMinutes
            ? m_off->findData(QVariant::fromValue<qlonglong>(*m_setup.offAfterMinutes))
            : m_off->count() - 1);
    connect(m_off, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) {
            return;
        }
        const QVariant data = m_off->itemData(index);
        m_setup.offAfterMinutes = data.isValid() ? std::optional<std::int64_t>(data.toLongLong()) : std::nullopt;
        edited();
    });
    row->addWidget(m_off);
    row->addStretch(1);
    column->addLayout(row);
    // edited() greys this out when the lights are never turned off. The tick and dimFirst are
    // kept, so they are back as they were when a time is chosen again.
    m_dim = new QCheckBox(u"Dim a minute before turning off"_s, content);
    m_dim->setObjectName(u"dimFirst"_s);
    m_dim->setChecked(m_setup.dimFirst);
    connect(m_dim, &QCheckBox::toggled, this, [this](bool on) {
        m_setup.dimFirst = on;
        edited();
    });
    column->addWidget(m_dim);
    column->addWidget(
        captionLabel(u"It only turns off lights it turned on, so lights you switch on yourself stay on."_s, content));
    return new AutoCard(u"When motion stops"_s, u"moon.zzz"_s, content, this);
}

QWidget *MotionSetupSheet::makeShortCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = cardContent(column);
    // The rows stay empty here. redraw() fills them and the plan line below, and does so again
    // after each edit or new snapshot.
    auto *rows = new QWidget(content);
    m_short = new QVBoxLayout(rows);
    m_short->setContentsMargins(0, 0, 0, 0);
    m_short->setSpacing(6);
    column->addWidget(rows);
    m_planLabel = new QLabel(content);
    m_planLabel->setObjectName(u"planLine"_s);
    m_planLabel->setTextFormat(Qt::PlainText);
    m_planLabel->setWordWrap(true);
    m_planLabel->setFont(textFont(TextStyle::caption));
    column->addWidget(m_planLabel);
    return new AutoCard(u"In short"_s, u"text.quote"_s, content, this);
}

QWidget *MotionSetupSheet::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    // A new setup has nothing to remove, so the button is made just for an existing one, and
    // setBusy() has to test m_remove before using it.
    if (!m_isNew) {
        m_remove = new QPushButton(u"Remove Setup…"_s, footer);
        m_remove->setObjectName(u"removeSetup"_s);
        setTextRole(m_remove, Theme::red);
        connect(m_remove, &QPushButton::clicked, this, &MotionSetupSheet::askRemove);
        row->addWidget(m_remove);
    }
    row->addStretch(1);
    m_spinner = new BusyIndicator(16, footer);
    m_spinner->setRevealed(false, false);
    row->addWidget(m_spinner);
    m_cancel = new QPushButton(u"Cancel"_s, footer);
    m_cancel->setObjectName(u"cancel"_s);
    // Escape goes through the button and so through closeSheet(), which also detaches the sheet
    // from a running write. The button stays enabled during a write for that reason too: setBusy()
    // doesn't touch it.
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_cancel, &QPushButton::clicked, this, &MotionSetupSheet::closeSheet);
    row->addWidget(m_cancel);
    m_primary = new QPushButton(m_isNew ? u"Set Up"_s : u"Save"_s, footer);
    m_primary->setObjectName(u"primary"_s);
    m_primary->setDefault(true);
    m_primary->setAutoDefault(true);
    connect(m_primary, &QPushButton::clicked, this, &MotionSetupSheet::save);
    row->addWidget(m_primary);
    return footer;
}

QMessageBox *MotionSetupSheet::removeQuestion() const
{
    return m_question;
}

std::vector<V1Scene> MotionSetupSheet::groupScenes() const
{
    return m_ctx.scenes(m_setup.groupID).in;
}

// Gives nullptr for an index past the last row. The row pointers last until the next
// rebuildSlots(), which deletes all rows, so they shouldn't be kept across edits.
QWidget *MotionSetupSheet::slotRow(std::size_t index) const
{
    return index < m_slotRows.size() ? m_slotRows[index] : nullptr;
}

// Builds the controls for one slot; index must be within timeSlots. The slot reference serves only
// while the row is built, because the vector may later move or drop its elements. The handlers
// therefore capture the id through slotOf and do nothing when the slot has gone, as can happen
// between a removal and the queued rebuild.
QWidget *MotionSetupSheet::makeSlotRow(std::size_t index)
{
    const MotionSetup::Slot &slot = m_setup.timeSlots[index];
    const QUuid id = slot.id;
    // Edits find their slot by id, so a row never writes into another slot after the list changed.
    auto slotOf = [this, id]() -> MotionSetup::Slot * {
        for (MotionSetup::Slot &each : m_setup.timeSlots) {
            if (each.id == id) {
                return &each;
            }
        }
        return nullptr;
    };
    auto *rowWidget = new QWidget;
    rowWidget->setObjectName(u"slotRow"_s);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *from = new AutoTimeOfDayPicker(QString(), rowWidget);
    from->setObjectName(u"slotFrom"_s);
    from->setTime(slot.from);
    // A changed time needs no new row, so this calls edited() alone and the picker in use stays
    // alive.
    connect(from, &AutoTimeOfDayPicker::timeEdited, this, [this, slotOf](const V1TimeOfDay &time) {
        if (auto *each = slotOf()) {
            each->from = time;
            edited();
        }
    });
    row->addWidget(from);
    auto *to = new QLabel(u"to"_s, rowWidget);
    setTextRole(to, Theme::secondaryLabel);
    row->addWidget(to);
    auto *until = new AutoTimeOfDayPicker(QString(), rowWidget);
    until->setObjectName(u"slotTo"_s);
    until->setTime(slot.to);
    connect(until, &AutoTimeOfDayPicker::timeEdited, this, [this, slotOf](const V1TimeOfDay &time) {
        if (auto *each = slotOf()) {
            each->to = time;
            edited();
        }
    });
    row->addWidget(until);

    const std::vector<V1Scene> scenes = groupScenes();
    auto *kind = new QComboBox(rowWidget);
    kind->setObjectName(u"slotAction"_s);
    kind->setAccessibleName(u"Action"_s);
    kind->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    kind->addItems({ u"Show a scene"_s, u"Set brightness"_s, u"Do nothing"_s });
    // With no scenes in the group the first entry is greyed out. The handler still goes through
    // actionFor, which reads the scenes afresh and has its own fallback.
    if (scenes.empty()) {
        if (auto *model = qobject_cast<QStandardItemModel *>(kind->model())) {
            model->item(0)->setEnabled(false);
        }
    }
    // The enum value serves as the row number here and is cast back in the handler, so the three
    // entries above must stay in the order of MotionActionChoice's values.
    kind->setCurrentIndex(static_cast<int>(choiceOf(slot.action)));
    // activated fires on a choice by the user and not on setCurrentIndex, so setting up the row
    // never changes the slot. Picking the current kind again returns early; otherwise actionFor
    // would replace a chosen scene or percentage with the default.
    connect(kind, &QComboBox::activated, this, [this, slotOf](int index) {
        auto *each = slotOf();
        const auto choice = static_cast<MotionActionChoice>(index);
        if (!each || choice == choiceOf(each->action)) {
            return;
        }
        each->action = actionFor(choice, groupScenes());
        edited();
        // Queued: the picker that was chosen from is among the rows made anew.
        QMetaObject::invokeMethod(this, &MotionSetupSheet::rebuildSlots, Qt::QueuedConnection);
    });
    row->addWidget(kind);

    // The control beside the kind depends on the action: a picker for a scene, a slider for
    // brightness, and none for a slot that does nothing. That is why a change of kind needs the
    // rows rebuilt while a change of value doesn't.
    if (const auto *scene = std::get_if<MotionScene>(&slot.action)) {
        auto *picker = new QComboBox(rowWidget);
        picker->setObjectName(u"slotScene"_s);
        picker->setAccessibleName(u"Scene"_s);
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const V1Scene &each : scenes) {
            picker->addItem(toQString(each.name), toQString(each.id));
        }
        picker->setCurrentIndex(picker->findData(toQString(scene->scene)));
        connect(picker, &QComboBox::activated, this, [this, slotOf, picker](int index) {
            if (auto *each = slotOf(); each && index >= 0) {
                each->action = MotionScene { toStdString(picker->itemData(index).toString()) };
                edited();
            }
        });
        row->addWidget(picker);
    } else if (const auto *brightness = std::get_if<MotionBrightness>(&slot.action)) {
        auto *slider = new QSlider(Qt::Horizontal, rowWidget);
        slider->setObjectName(u"slotBrightness"_s);
        slider->setRange(1, 100);
        slider->setMinimumWidth(80);
        slider->setMaximumWidth(160);
        // The clamp fits the stored percentage to the slider's range of 1 to 100. As the handler
        // is connected afterwards, this doesn't write back to the slot.
        slider->setValue(static_cast<int>(std::clamp<std::int64_t>(brightness->percent, 1, 100)));
        auto *percent = new QLabel(QString::number(brightness->percent) + u'%', rowWidget);
        percent->setObjectName(u"slotPercent"_s);
        percent->setFont(textFont(TextStyle::callout));
        percent->setFixedWidth(38);
        // Each step of a drag updates the slot, the label and the plan directly. Rebuilding the
        // rows here would delete the slider under the user's hand.
        connect(slider, &QSlider::valueChanged, this, [this, slotOf, percent](int value) {
            if (auto *each = slotOf()) {
                each->action = MotionBrightness { value };
                percent->setText(QString::number(value) + u'%');
                edited();
            }
        });
        row->addWidget(slider);
        row->addWidget(percent);
    }
    row->addStretch(1);
    auto *removeSlot = new QToolButton(rowWidget);
    removeSlot->setObjectName(u"removeTimeOfDay"_s);
    removeSlot->setIcon(symbolIcon(u"minus.circle"));
    removeSlot->setAutoRaise(true);
    setSymbolHelp(removeSlot, u"Remove this time of day"_s);
    // The last slot can't be removed, so a setup that has slots keeps at least one. The state is
    // set when the row is made, which is enough because adding and removing slots both rebuild the
    // rows.
    removeSlot->setEnabled(m_setup.timeSlots.size() >= 2);
    // The slot leaves m_setup at once, so the plan is right straight away, but the rows are
    // rebuilt from the event loop: this button sits in one of them and must not be deleted during
    // its own clicked signal.
    connect(removeSlot, &QToolButton::clicked, this, [this, id] {
        std::erase_if(m_setup.timeSlots, [&](const MotionSetup::Slot &each) { return each.id == id; });
        edited();
        QMetaObject::invokeMethod(this, &MotionSetupSheet::rebuildSlots, Qt::QueuedConnection);
    });
    row->addWidget(removeSlot);
    return rowWidget;
}

// Deletes all rows and makes them anew from m_setup. The deletion is immediate, so a handler of a
// control inside a row must queue this call; those outside the rows may call it directly. It
// doesn't recompute the plan, which is the job of edited().
void MotionSetupSheet::rebuildSlots()
{
    for (QWidget *row : m_slotRows) {
        delete row;
    }
    m_slotRows.clear();
    for (std::size_t index = 0; index < m_setup.timeSlots.size(); ++index) {
        QWidget *row = makeSlotRow(index);
        m_slots->addWidget(row);
        m_slotRows.push_back(row);
    }
}

void MotionSetupSheet::fixScenes()
{
    // The qualified name is needed, as the member function of the same name hides the free one.
    const MotionSetup fixed = MotionSheetLogic::fixScenes(m_setup, groupScenes());
    m_setup = fixed;
    rebuildSlots();
    edited();
}

// Must follow each change to m_setup. It updates the controls that depend on the working copy,
// then the plan; without it the plan line and save() would still go by the old values.
void MotionSetupSheet::edited()
{
    m_dim->setEnabled(m_setup.offAfterMinutes.has_value());
    m_addSlot->setEnabled(m_setup.timeSlots.size() < maxSlots);
    redraw();
}

// Recomputes all that follows from the working copy and the bridge's state. It runs after edits
// and on snapshotChanged, and leaves m_setup and the slot rows alone, so a snapshot arriving in
// the middle of an edit doesn't disturb the controls.
void MotionSetupSheet::redraw()
{
    if (!m_ctx.store) {
        return;
    }
    const V1Snapshot &snapshot = m_ctx.store->snapshot();
    m_plan = MotionCompiler::plan(m_setup, snapshot);
    m_after = MotionSheetLogic::ruleCountAfter(m_plan, snapshot);

    // Deleting a layout item doesn't delete its widget, so both are deleted. Doing so at once, and
    // not with deleteLater, also keeps shortRows() from finding old sentences next to the new
    // ones.
    while (QLayoutItem *item = m_short->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MotionDescription &row : MotionSensorPage::describe(m_ctx, m_setup)) {
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new SymbolView(row.symbol, QSize(16, 16), Theme::secondaryLabel, line), 0, Qt::AlignTop);
        auto *sentence = new QLabel(row.sentence, line);
        sentence->setObjectName(u"shortRow"_s);
        sentence->setTextFormat(Qt::PlainText);
        sentence->setWordWrap(true);
        layout->addWidget(sentence, 1);
        m_short->addWidget(line);
    }
    m_planLabel->setText(planText(m_plan, m_after));
    setTextRole(m_planLabel, m_after > V1Limits::maxRules ? Theme::red : Theme::secondaryLabel);
    // The plan, the count and the setup all enter here, so this comes after m_plan and m_after are
    // set.
    m_primary->setEnabled(canSave(m_busy, m_after, m_isNew, m_plan, m_setup));
}

// Reads the sentences back from the labels by the object name that redraw() gives them, so the two
// names must match.
std::vector<QString> MotionSetupSheet::shortRows() const
{
    std::vector<QString> rows;
    for (const QLabel *label : findChildren<QLabel *>(u"shortRow"_s)) {
        rows.push_back(label->text());
    }
    return rows;
}

void MotionSetupSheet::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setRevealed(busy);
    // A save and a removal must never interleave on the bridge, so no write starts while one runs.
    if (m_remove) {
        m_remove->setEnabled(!busy);
    }
    // Goes through canSave and not just !busy: when a write ends, the button comes back only if
    // the current plan can be saved.
    m_primary->setEnabled(canSave(m_busy, m_after, m_isNew, m_plan, m_setup));
}

// Checks again, since the call need not come from an enabled button. apply() takes the plan by
// value, so a redraw() during the write can replace m_plan without touching what is being sent.
void MotionSetupSheet::save()
{
    if (!canSave(m_busy, m_after, m_isNew, m_plan, m_setup)) {
        return;
    }
    apply(m_plan);
}

// Asks before removing, and does nothing during a write or while m_question is set. open() returns
// at once and doesn't wait for an answer, so the removal hangs on the confirm button's clicked
// signal. Cancel is the default button, so pressing Enter doesn't delete anything.
void MotionSetupSheet::askRemove()
{
    if (m_busy || m_question) {
        return;
    }
    auto *question = new QMessageBox(QMessageBox::Warning, u"Remove what "_s + toQString(m_deviceName) + u" does?"_s,
        u"Remove what "_s + toQString(m_deviceName) + u" does?"_s, QMessageBox::NoButton, this);
    question->setObjectName(u"removeQuestion"_s);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setInformativeText(
        u"Deletes the rules Vantrelisk made for this sensor. Rules from other apps aren't touched."_s);
    QPushButton *confirm = question->addButton(u"Remove"_s, QMessageBox::DestructiveRole);
    confirm->setObjectName(u"confirmRemove"_s);
    question->addButton(QMessageBox::Cancel);
    question->setDefaultButton(QMessageBox::Cancel);
    connect(confirm, &QPushButton::clicked, this, &MotionSetupSheet::remove);
    m_question = question;
    question->open();
}

void MotionSetupSheet::remove()
{
    // Checked again because time passes between the question and the answer.
    if (m_busy || !m_ctx.store) {
        return;
    }
    // The plan is made from the snapshot as it is now and needs just the sensor's id, so unsaved
    // edits in the form have no effect on what is removed.
    apply(MotionCompiler::removal(m_setup.sensorID, m_ctx.store->snapshot()));
}

// Deleting m_seen first cuts the sheet off from a write still under way, so its result no longer
// reaches the form. If the sheet sits in a QDialog, that dialog is closed; otherwise the sheet
// hides itself.
void MotionSetupSheet::closeSheet()
{
    delete m_seen;
    if (auto *dialog = qobject_cast<QDialog *>(window()); dialog && dialog != static_cast<QWidget *>(this)) {
        dialog->close();
    } else {
        hide();
    }
}

namespace
{

// The plan's writes in order; every failed line, or nullopt when all went.
QCoro::Task<std::optional<QString>> applyPlan(QPointer<V1Datastore> store, SwitchPlan plan)
{
    if (!store) {
        co_return std::nullopt;
    }
    const V1Datastore::ApplyReport report = co_await store->apply(std::move(plan));
    QStringList lines;
    for (const std::string &line : report.errors) {
        lines << toQString(line);
    }
    co_return lines.isEmpty() ? std::nullopt : std::optional(lines.join(u'\n'));
}

}

// The shared path for saving and removing. It marks the sheet busy, starts the write and returns
// before the write has ended; the last lambda handles the outcome.
void MotionSetupSheet::apply(SwitchPlan plan)
{
    if (!m_ctx.store || !m_ctx.bridge) {
        return;
    }
    setBusy(true);
    // Stands for the sheet while the user sees it: once it is closed the sheet hears nothing and a failure goes to
    // the recent errors, as it does when the sheet is deleted.
    auto *seen = new QObject(this);
    m_seen = seen;
    PageWrite::start(*m_ctx.bridge, *seen, u"Motion set-up of "_s + toQString(m_deviceName),
        [store = QPointer(m_ctx.store), plan = std::move(plan)] { return applyPlan(store, plan); },
        [this, seen](const std::optional<QString> &failure) {
            // On failure this is what ends seen. On success closeSheet() deletes it sooner through
            // m_seen, and Qt then drops the pending deferred deletion.
            seen->deleteLater();
            // Comes before the branch, so the buttons work again in both cases. After a failure
            // the sheet stays open with the edits intact and the message shown, and the user can
            // try again.
            setBusy(false);
            if (!failure) {
                closeSheet();
                return;
            }
            m_error = failure;
            m_errorLabel->setText(*m_error);
            m_errorRow->show();
        });
}

}
