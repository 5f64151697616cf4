/*
 * Lets the user change one switch action through controls that depend on its kind. m_action is the
 * single source of truth: rebuild() creates a header and a details widget from it, and handlers
 * copy it, change the copy and hand that to edit(), which stores it, rebuilds if asked and emits
 * actionEdited(). Changes that alter which controls are needed rebuild everything, while sliders,
 * the spin box and raw action editors skip this so that the control in use survives. setAction()
 * brings in a value from outside without emitting.
 */
#include "features/automation/switches/SwitchConfigActionEditor.h"

#include <algorithm>
#include <cstdlib>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutomationViews.h"
#include "features/automation/V1ActionEditor.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SwitchAction;
using pellanor::toQString;
using pellanor::toStdString;

namespace vantrelisk
{

namespace
{

// The colour is resolved from the parent's palette at the moment the icon is made; the buttons get
// a new one at the next rebuild.
QToolButton *actionSymbolButton(const QString &symbol, Theme::Role role, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, Theme::color(role, parent->palette())));
    button->setIconSize(QSize(16, 16));
    return button;
}

QLabel *actionText(const QString &text, QWidget *parent, Theme::Role role = Theme::label)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // The default role needs no call, as the label then keeps the ordinary text colour.
    if (role != Theme::label) {
        setTextRole(label, role);
    }
    return label;
}

QLabel *stepBadge(int number, QWidget *parent)
{
    auto *badge = new QLabel(QString::number(number), parent);
    badge->setFont(textFont(TextStyle::caption, QFont::Bold));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(20, 20);
    const QColor fill = Theme::color(Theme::quaternaryLabel, parent->palette());
    // A radius of 10 on a square of 20 makes a circle. HexArgb keeps the alpha of the colour,
    // which the plain name would drop.
    badge->setStyleSheet(u"background-color: %1; border-radius: 10px;"_s.arg(fill.name(QColor::HexArgb)));
    return badge;
}

}

AutoSwitchActionEditor::AutoSwitchActionEditor(
    const AutomationContext &ctx, SwitchAction action, pellanor::ButtonEventKind event, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_action(std::move(action))
    , m_event(event)
{
    setObjectName(u"switchActionEditor"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(8);
    // Needs both m_action and m_layout in place.
    rebuild();
}

// A receiver of actionEdited() may pass the same action straight back. The comparison makes that a
// no-op, so the controls, their focus and a drag in progress are kept.
void AutoSwitchActionEditor::setAction(const SwitchAction &action)
{
    if (action != m_action) {
        m_action = action;
        rebuild();
    }
}

// The action is stored before the signal goes out, so a receiver that calls setAction() with it
// finds nothing changed. Pass false for rebuildAll when the sender must outlive the edit, and only
// if the change adds or removes no controls; the caller then updates dependent texts itself.
void AutoSwitchActionEditor::edit(SwitchAction action, bool rebuildAll)
{
    m_action = std::move(action);
    if (rebuildAll) {
        rebuild();
    }
    emit actionEdited(m_action);
}

void AutoSwitchActionEditor::rebuild()
{
    // The control that reported the edit may be among these: it goes once its signal has returned.
    for (QWidget *old : { m_header, m_details }) {
        if (old) {
            // Deferred deletion leaves the old widget alive for a while, so it is hidden and taken
            // out of the layout now; otherwise it would show beside its replacement.
            old->hide();
            m_layout->removeWidget(old);
            old->deleteLater();
        }
    }
    // These point into the widgets just given up. Clearing them leaves null for the controls the
    // new kind does not have; m_kind and m_remove are set again on every pass and need no reset.
    m_group = nullptr;
    m_slider = nullptr;
    m_value = nullptr;
    m_dimLabel = nullptr;
    m_tip = nullptr;
    m_add = nullptr;
    m_restart = nullptr;
    m_idle = nullptr;
    m_onScene = nullptr;
    m_rowButtons.clear();

    m_header = new QWidget(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_kind = namedPopup(u"kindPopup"_s, m_header);
    std::vector<PopupEntry> kinds;
    for (const AutoSwitchActionKind kind : allSwitchActionKinds) {
        kinds.push_back(PopupEntry::choice(title(kind), rawValue(kind)));
    }
    const AutoSwitchActionKind current = switchActionKind(m_action);
    fillPopup(*m_kind, kinds, rawValue(current));
    // activated comes only from the user's choice, so filling the popup above causes no edit.
    connect(m_kind, &QComboBox::activated, this, [this](int index) {
        const std::optional<AutoSwitchActionKind> kind = switchActionKindFromRaw(popupValue(*m_kind, index));
        if (kind) {
            // The old action goes along with the new kind and the group, so makeSwitchAction() has
            // the previous settings at hand.
            edit(makeSwitchAction(*kind, m_ctx, kindPickerGroup(m_ctx, m_action), m_action));
        }
    });
    row->addWidget(m_kind);
    const std::optional<std::string> group = pellanor::actionGroup(m_action);
    // Only a kind aimed at one chosen group gets the picker; turning everything off and raw
    // actions are left out whatever group actionGroup() reports.
    if (group && current != AutoSwitchActionKind::allOff && current != AutoSwitchActionKind::custom) {
        m_group = new V1GroupPicker(m_ctx, QString(), true, m_header);
        m_group->setMaximumWidth(220);
        m_group->setSelection(toQString(*group));
        connect(m_group, &V1GroupPicker::selectionEdited, this,
            [this](const QString &id) { edit(withGroup(m_action, toStdString(id))); });
        row->addWidget(m_group);
    }
    row->addStretch(1);
    m_remove = actionSymbolButton(u"minus.circle.fill"_s, Theme::red, m_header);
    m_remove->setObjectName(u"removeAction"_s);
    m_remove->setToolTip(u"Remove"_s);
    m_remove->setAccessibleName(u"Remove action"_s);
    connect(m_remove, &QToolButton::clicked, this, &AutoSwitchActionEditor::removeRequested);
    row->addWidget(m_remove);
    m_layout->addWidget(m_header);

    m_details = makeDetails();
    m_layout->addWidget(m_details);
    // On, off and all off have no details and get an empty layout. Hiding that widget saves the
    // spacing the column would otherwise leave under the header.
    m_details->setVisible(m_details->layout() && m_details->layout()->count() > 0);
}

// std::get throws if the variant holds another alternative, so these cases must agree with
// switchActionKind(). The references passed on point into m_action and are good only while the
// controls are built, which is why the handlers read m_action afresh.
QWidget *AutoSwitchActionEditor::makeDetails()
{
    switch (switchActionKind(m_action)) {
    case AutoSwitchActionKind::toggle:
        return makeToggle(std::get<pellanor::SwitchToggle>(m_action));
    case AutoSwitchActionKind::recall:
        return makeRecall(std::get<pellanor::SwitchRecall>(m_action));
    case AutoSwitchActionKind::cycle:
        return makeCycle(std::get<pellanor::SceneCycle>(m_action));
    case AutoSwitchActionKind::dimUp:
    case AutoSwitchActionKind::dimDown:
        return makeSlider(true);
    case AutoSwitchActionKind::brightness:
        return makeSlider(false);
    case AutoSwitchActionKind::custom:
        return makeCustom(std::get<pellanor::SwitchCustom>(m_action));
    case AutoSwitchActionKind::on:
    case AutoSwitchActionKind::off:
    case AutoSwitchActionKind::allOff:
        break;
    }
    // Never returns null, as rebuild() adds the result to the layout and asks for its layout
    // without a test.
    auto *empty = new QWidget(this);
    new QVBoxLayout(empty);
    empty->layout()->setContentsMargins(0, 0, 0, 0);
    return empty;
}

QWidget *AutoSwitchActionEditor::makeToggle(const pellanor::SwitchToggle &toggle)
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(actionText(u"When turning on:"_s, holder));
    m_onScene = namedPopup(u"onScenePopup"_s, holder);
    std::vector<PopupEntry> entries { PopupEntry::choice(u"Previous state"_s, QString()) };
    // Tracks whether the popup has an entry for the stored scene. With no scene stored, the first
    // entry already stands for it.
    bool listed = !toggle.onScene;
    for (const pellanor::V1Scene &scene : m_ctx.scenes(toggle.group).in) {
        entries.push_back(PopupEntry::choice(toQString(scene.name), toQString(scene.id)));
        listed = listed || (toggle.onScene && *toggle.onScene == scene.id);
    }
    // The stored scene may be deleted or missing from the group's list. Adding an entry for it
    // lets the popup show the real setting, and opening the editor does not change it.
    if (!listed) {
        const pellanor::V1Scene *scene = m_ctx.store->snapshot().scene(*toggle.onScene);
        entries.push_back(PopupEntry::choice(
            scene ? toQString(scene->name) : u"Deleted scene"_s, toQString(*toggle.onScene)));
    }
    fillPopup(*m_onScene, entries, toggle.onScene ? toQString(*toggle.onScene) : QString());
    connect(m_onScene, &QComboBox::activated, this, [this](int index) {
        // A fresh copy of the current action; the parameter of the same name refers to the state
        // at build time and must not be captured.
        auto toggle = std::get<pellanor::SwitchToggle>(m_action);
        const QString value = popupValue(*m_onScene, index);
        // The entry without a value is "Previous state" and clears the scene.
        toggle.onScene = value.isEmpty() ? std::nullopt : std::optional(toStdString(value));
        edit(toggle);
    });
    row->addWidget(m_onScene);
    if (toggle.onScene) {
        row->addWidget(new AutoPaletteDots(m_ctx.sceneColors(*toggle.onScene), holder));
    }
    row->addStretch(1);
    return holder;
}

QWidget *AutoSwitchActionEditor::makeRecall(const pellanor::SwitchRecall &recall)
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *picker = new V1ScenePicker(m_ctx, u"Scene"_s, holder);
    picker->setObjectName(u"recallScene"_s);
    picker->setMaximumWidth(320);
    picker->setGroup(recall.group);
    picker->setSelection(toQString(recall.scene));
    // The edit rebuilds the details, which also brings the colour dots below up to date with the
    // new scene.
    connect(picker, &V1ScenePicker::selectionEdited, this, [this](const QString &id) {
        auto recall = std::get<pellanor::SwitchRecall>(m_action);
        recall.scene = toStdString(id);
        edit(recall);
    });
    row->addWidget(picker);
    row->addWidget(new AutoPaletteDots(m_ctx.sceneColors(recall.scene), holder));
    row->addStretch(1);
    return holder;
}

// Applies one change to a copy of the current cycle and stores it with a full rebuild, so that
// badges, arrow states and captured indexes match the new list. Throws if the action is not a
// cycle.
void AutoSwitchActionEditor::editCycle(const std::function<void(pellanor::SceneCycle &)> &change)
{
    auto cycle = std::get<pellanor::SceneCycle>(m_action);
    change(cycle);
    edit(cycle);
}

QWidget *AutoSwitchActionEditor::makeCycle(const pellanor::SceneCycle &cycle)
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::size_t count = cycle.scenes.size();
    for (std::size_t index = 0; index < count; ++index) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(stepBadge(int(index + 1), holder));
        auto *picker = new V1ScenePicker(m_ctx, QString(), holder);
        picker->setMaximumWidth(280);
        picker->setGroup(cycle.group);
        picker->setSelection(toQString(cycle.scenes[index]));
        connect(picker, &V1ScenePicker::selectionEdited, this, [this, index](const QString &id) {
            editCycle([&](pellanor::SceneCycle &edited) {
                // The index was fixed when the row was built, so it is checked against the current
                // list before use, here and in the handlers below.
                if (index < edited.scenes.size()) {
                    edited.scenes[index] = toStdString(id);
                }
            });
        });
        row->addWidget(picker);
        row->addWidget(new AutoPaletteDots(m_ctx.sceneColors(cycle.scenes[index]), holder));
        row->addStretch(1);
        QToolButton *up = actionSymbolButton(u"chevron.up"_s, Theme::secondaryLabel, holder);
        up->setAccessibleName(u"Move up"_s);
        up->setEnabled(index > 0);
        connect(up, &QToolButton::clicked, this, [this, index] {
            editCycle([index](pellanor::SceneCycle &edited) {
                // Moving up row index 2 of A, B, C swaps positions 1 and 2 and gives A, C, B.
                if (index > 0 && index < edited.scenes.size()) {
                    std::swap(edited.scenes[index - 1], edited.scenes[index]);
                }
            });
        });
        QToolButton *down = actionSymbolButton(u"chevron.down"_s, Theme::secondaryLabel, holder);
        down->setAccessibleName(u"Move down"_s);
        down->setEnabled(index + 1 < count);
        connect(down, &QToolButton::clicked, this, [this, index] {
            editCycle([index](pellanor::SceneCycle &edited) {
                // Written as index + 1 < size because size - 1 would wrap around for an empty
                // list.
                if (index + 1 < edited.scenes.size()) {
                    std::swap(edited.scenes[index], edited.scenes[index + 1]);
                }
            });
        });
        QToolButton *remove = actionSymbolButton(u"xmark.circle"_s, Theme::secondaryLabel, holder);
        remove->setAccessibleName(u"Remove scene"_s);
        connect(remove, &QToolButton::clicked, this, [this, index] {
            editCycle([index](pellanor::SceneCycle &edited) {
                if (index < edited.scenes.size()) {
                    edited.scenes.erase(edited.scenes.begin() + std::ptrdiff_t(index));
                }
            });
        });
        row->addWidget(up);
        row->addWidget(down);
        row->addWidget(remove);
        // Three buttons for each scene in this order, so those of row i start at 3 × i.
        m_rowButtons.insert(m_rowButtons.end(), { up, down, remove });
        column->addLayout(row);
    }
    if (cycle.includeOff) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Off follows the scenes as a step of its own: after three scenes its badge shows 4. It
        // has no arrows because its place is fixed.
        row->addWidget(stepBadge(int(count + 1), holder));
        row->addWidget(actionText(u"Off"_s, holder, Theme::secondaryLabel));
        row->addStretch(1);
        column->addLayout(row);
    }
    auto *options = new QHBoxLayout;
    options->setSpacing(14);
    m_add = new QPushButton(u"Add scene"_s, holder);
    // The limit is enforced by the enabled state alone, as the handler appends without checking.
    // The rebuild after each edit works it out again.
    m_add->setEnabled(cycle.stepCount() < maxCycleSteps);
    connect(m_add, &QPushButton::clicked, this, [this] {
        editCycle([this](pellanor::SceneCycle &edited) { edited.scenes.push_back(nextCycleScene(m_ctx, edited)); });
    });
    auto *thenOff = new QCheckBox(u"Then off"_s, holder);
    thenOff->setObjectName(u"thenOff"_s);
    // Set before connecting, because toggled also fires for changes made in code and would report
    // an edit while the controls are being built. The other check boxes keep the same order.
    thenOff->setChecked(cycle.includeOff);
    connect(thenOff, &QCheckBox::toggled, this,
        [this](bool on) { editCycle([on](pellanor::SceneCycle &edited) { edited.includeOff = on; }); });
    auto *restartWhenOff = new QCheckBox(u"Start at first scene when room is off"_s, holder);
    restartWhenOff->setChecked(cycle.restartWhenOff);
    connect(restartWhenOff, &QCheckBox::toggled, this,
        [this](bool on) { editCycle([on](pellanor::SceneCycle &edited) { edited.restartWhenOff = on; }); });
    options->addWidget(m_add);
    options->addWidget(thenOff);
    options->addWidget(restartWhenOff);
    options->addStretch(1);
    column->addLayout(options);

    auto *reset = new QHBoxLayout;
    reset->setSpacing(8);
    m_restart = new QCheckBox(u"Restart cycle after"_s, holder);
    m_restart->setChecked(cycle.resetAfter.has_value());
    connect(m_restart, &QCheckBox::toggled, this, [this](bool on) {
        editCycle([on](pellanor::SceneCycle &edited) {
            // Ticking starts from the default time and unticking drops the seconds, so a custom
            // time does not return when the box is ticked again. The rebuild adds or removes the
            // spin box.
            edited.resetAfter = on ? std::optional<std::int64_t>(resetAfterDefault) : std::nullopt;
        });
    });
    reset->addWidget(m_restart);
    if (cycle.resetAfter) {
        m_idle = new QSpinBox(holder);
        m_idle->setObjectName(u"idleSeconds"_s);
        // The range comes first, since a value set earlier would be cut to the default range of 0
        // to 99.
        m_idle->setRange(2, 3600);
        m_idle->setSuffix(u" s idle"_s);
        // A stored 1 shows as 2 and 7200 as 3600. The signal is connected afterwards, so the
        // stored time stays as it is until the user changes it.
        m_idle->setValue(int(std::clamp<std::int64_t>(*cycle.resetAfter, 2, 3600)));
        connect(m_idle, &QSpinBox::valueChanged, this, [this](int seconds) {
            auto edited = std::get<pellanor::SceneCycle>(m_action);
            edited.resetAfter = seconds;
            // No rebuild, which would replace the spin box while the user is still typing in it.
            edit(edited, false);
        });
        reset->addWidget(m_idle);
    }
    reset->addStretch(1);
    if (cycle.stateSensor) {
        QLabel *sensor = actionText(u"state: sensor "_s + toQString(*cycle.stateSensor), holder, Theme::tertiaryLabel);
        sensor->setFont(monospacedFont(10));
        reset->addWidget(sensor);
    }
    column->addLayout(reset);
    return holder;
}

// Serves both dimming, which edits a SwitchDim, and fixed brightness, which edits a
// SwitchBrightness; the flag must match the alternative m_action holds.
QWidget *AutoSwitchActionEditor::makeSlider(bool dimming)
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_slider = new QSlider(Qt::Horizontal, holder);
    m_slider->setObjectName(u"actionSlider"_s);
    m_slider->setMaximumWidth(220);
    m_slider->setMinimumWidth(120);
    // In steps of the bridge, shown as whole percents: three steps a key move the percent at every press, a Page key
    // about ten.
    m_slider->setSingleStep(3);
    m_slider->setPageStep(25);
    m_value = actionText(QString(), holder, dimming ? Theme::secondaryLabel : Theme::label);
    m_value->setFont(figureFont(TextStyle::callout));
    if (dimming) {
        const std::int64_t step = std::get<pellanor::SwitchDim>(m_action).step;
        m_dimLabel = actionText(step < 0 ? u"Dim by"_s : u"Brighten by"_s, holder);
        // The handle shows the size of the step without its sign: -30 sits at 30, -1000 at 254 and
        // 2 at 5. Limiting to -254 before negating avoids overflow for the lowest 64-bit value.
        m_slider->setRange(5, 254);
        // Shows the stored step without writing it back.
        m_slider->setValue(int(std::clamp<std::int64_t>(step < 0 ? -std::max<std::int64_t>(step, -254) : step, 5, 254)));
        // Taken from the stored step and not from the handle, so a step outside the slider's range
        // still shows its own percentage.
        m_value->setText(QString::number(std::abs(truncatedPercent(step))) + u"% per step"_s);
        connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
            auto dim = std::get<pellanor::SwitchDim>(m_action);
            // The position is positive in both directions, so the old step is passed along with
            // it.
            dim.step = dimStepAt(position, dim.step);
            m_value->setText(QString::number(std::abs(truncatedPercent(dim.step))) + u"% per step"_s);
            // A rebuild would delete the slider in the middle of a drag; the text above is
            // therefore updated by hand.
            edit(dim, false);
        });
        row->addWidget(m_dimLabel);
    } else {
        const std::int64_t bri = std::get<pellanor::SwitchBrightness>(m_action).bri;
        row->addWidget(actionText(u"Brightness"_s, holder));
        // Starts at 1, so the slider cannot store a brightness of 0. A stored 0 puts the handle at
        // 1 without being rewritten.
        m_slider->setRange(1, 254);
        m_slider->setValue(int(std::clamp<std::int64_t>(bri, 1, 254)));
        m_value->setText(QString::number(truncatedPercent(bri)) + u'%');
        connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
            auto brightness = std::get<pellanor::SwitchBrightness>(m_action);
            brightness.bri = position;
            m_value->setText(QString::number(truncatedPercent(brightness.bri)) + u'%');
            edit(brightness, false);
        });
    }
    row->addWidget(m_slider);
    row->addWidget(m_value);
    row->addStretch(1);
    column->addLayout(row);
    // The tip is pointless once the action already sits on the repeat event, and does not apply to
    // a fixed brightness.
    if (dimming && m_event != pellanor::ButtonEventKind::repeat) {
        m_tip = actionText(
            u"Tip: put dimming on “Hold (repeat)” for smooth dimming while the button is held."_s, holder,
            Theme::secondaryLabel);
        m_tip->setFont(textFont(TextStyle::caption));
        m_tip->setWordWrap(true);
        column->addWidget(m_tip);
    }
    return holder;
}

QWidget *AutoSwitchActionEditor::makeCustom(const pellanor::SwitchCustom &custom)
{
    auto *holder = new QWidget(this);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (std::size_t index = 0; index < custom.actions.size(); ++index) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *editor = new V1ActionEditor(m_ctx, custom.actions[index], std::string(), holder);
        // The editor keeps its own state while in use, so its action is copied back without a
        // rebuild, which would destroy it during typing.
        connect(editor, &V1ActionEditor::actionEdited, this, [this, editor, index] {
            auto edited = std::get<pellanor::SwitchCustom>(m_action);
            if (index < edited.actions.size()) {
                edited.actions[index] = editor->action();
                edit(edited, false);
            }
        });
        row->addWidget(editor, 1, Qt::AlignTop);
        QToolButton *remove = actionSymbolButton(u"xmark.circle"_s, Theme::secondaryLabel, holder);
        remove->setAccessibleName(u"Remove raw action"_s);
        connect(remove, &QToolButton::clicked, this, [this, index] {
            auto edited = std::get<pellanor::SwitchCustom>(m_action);
            if (index < edited.actions.size()) {
                edited.actions.erase(edited.actions.begin() + std::ptrdiff_t(index));
                // Here the rebuild is needed: after removing index 1 of four, the old rows 2 and 3
                // become 1 and 2, and their handlers must capture the new numbers.
                edit(edited);
            }
        });
        row->addWidget(remove, 0, Qt::AlignTop);
        m_rowButtons.push_back(remove);
        column->addLayout(row);
        auto *divider = separatorLine(Qt::Horizontal, holder);
        column->addWidget(divider);
    }
    m_add = new QPushButton(u"Add raw action"_s, holder);
    m_add->setEnabled(custom.actions.size() < std::size_t(maxRawActions));
    connect(m_add, &QPushButton::clicked, this, [this] {
        auto edited = std::get<pellanor::SwitchCustom>(m_action);
        // A new entry starts as a complete action, a PUT to group 0 with "on" set to false, which
        // the user then changes in its editor. It is only added to the edited action here; the
        // click sends nothing itself.
        edited.actions.push_back(pellanor::V1Action::make(
            "/groups/0/action", "PUT", pellanor::JSONValue::object({ { "on", pellanor::JSONValue(false) } })));
        edit(edited);
    });
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    column->addLayout(addRow);
    return holder;
}

void AutoSwitchActionEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel of inset centres the 1 pixel outline on whole pixels and keeps it from being
    // cut off at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setPen(QPen(withAlpha(Theme::color(Theme::separator, palette()), 0.5), 1));
    painter.drawPath(shape);
}

}
