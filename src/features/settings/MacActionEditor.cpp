/*
 * Builds the one-line editor of an action and keeps its widgets in step with m_action. Each user
 * change goes through edit(), which stores it, calls refresh() and then emits actionEdited().
 * refresh() decides what is visible and what it says, after followConnection() has settled which
 * bridge m_followed points to. Changes of the bridge list, the selected bridge or the followed
 * bridge's names lead back to refresh(). The target and scene menus are filled only as they open.
 */
#include "features/settings/MacActionEditor.h"

#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/settings/MacActionEditing.h"
#include "pellanor/core/Text.h"
#include "pellanor/integration/ColorSpec.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/DisplayText.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/ColorDot.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// One arrow of the value stepper: reached with Tab, Space or Return steps as a click does, and the arrow keys
// step either way from either arrow.
class StepArrow final : public QToolButton
{
public:
    StepArrow(Qt::ArrowType arrow, const QString &name, QWidget *parent)
        : QToolButton(parent)
    {
        setObjectName(name);
        setArrowType(arrow);
        setAutoRaise(true);
        setFixedSize(18, 11);
        // Tab reaches the arrow but a mouse click does not move the focus to it, so whatever had
        // the focus keeps it.
        setFocusPolicy(Qt::TabFocus);
        new FocusRing(this, [this] { return FocusShape { QRectF(rect()), 3 }; });
    }

    std::function<void(int)> stepped; // +1 or -1, from the arrow keys

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!isPlainKey(*event)) {
            QToolButton::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A held Return steps once, its repeats being swallowed, while a held Up or Down key
            // steps on with each repeat. Space takes the default branch to QToolButton.
            if (!event->isAutoRepeat()) {
                click();
            }
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (stepped) {
                stepped(event->key() == Qt::Key_Up ? +1 : -1);
            }
            return;
        default:
            QToolButton::keyPressEvent(event);
        }
    }
};

}

MacActionEditor::MacActionEditor(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The editor's own width also follows as refresh() shows and hides items.
    row->setSizeConstraint(QLayout::SetFixedSize); // every item at its natural size

    m_kind = new QComboBox(this);
    m_kind->setObjectName(u"kindPicker"_s);
    m_kind->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (MacAction::Kind kind : allMacActionKinds()) {
        // The kind's number is stored as item data, and refresh() finds the row by it, so the
        // order of the list is free.
        m_kind->addItem(symbolIcon(kindSymbol(kind)), kindTitle(kind), int(kind));
    }
    m_kind->setAccessibleName(u"Action"_s);
    // activated is sent for the user's choice only, not for setCurrentIndex(), so refresh() can
    // set the row without causing an edit.
    connect(m_kind, &QComboBox::activated, this, [this](int index) {
        const auto kind = MacAction::Kind(m_kind->itemData(index).toInt());
        // The value is kept across kinds and may lie outside the new range. 100 from setBrightness
        // shows as 100% under brighter, with the up arrow disabled, and one step down gives 95,
        // clamped to 50.
        edit([kind](MacAction &action) { action.kind = kind; });
    });
    row->addWidget(m_kind);

    m_bridge = new QComboBox(this);
    m_bridge->setObjectName(u"bridgePicker"_s);
    m_bridge->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_bridge->setAccessibleName(u"Bridge"_s);
    connect(m_bridge, &QComboBox::activated, this, [this](int index) {
        const std::string id = m_bridge->itemData(index).toString().toStdString();
        // Picking the bridge already shown still counts when the action had none: its ID is now
        // stored, and the action no longer follows the selected bridge.
        edit([id](MacAction &action) { action.bridgeID = id; });
    });
    row->addWidget(m_bridge);

    m_target = new QPushButton(this);
    m_target->setObjectName(u"targetMenu"_s);
    // setMenu() does not take ownership; the button owns the menu as its parent.
    m_target->setMenu(new QMenu(m_target));
    connect(m_target->menu(), &QMenu::aboutToShow, this, &MacActionEditor::fillTargetMenu);
    row->addWidget(m_target);

    m_scene = new QPushButton(this);
    m_scene->setObjectName(u"sceneMenu"_s);
    m_scene->setMenu(new QMenu(m_scene));
    connect(m_scene->menu(), &QMenu::aboutToShow, this, &MacActionEditor::fillSceneMenu);
    row->addWidget(m_scene);

    // A widget of its own, so that the label and both arrows are hidden and named together.
    m_stepper = new QWidget(this);
    m_stepper->setObjectName(u"valueStepper"_s);
    auto *stepper = new QHBoxLayout(m_stepper);
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(2);
    m_value = new QLabel(m_stepper);
    m_value->setObjectName(u"valueLabel"_s);
    m_value->setFont(figureFont(TextStyle::body));
    m_value->setMinimumWidth(34);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stepper->addWidget(m_value);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    auto *up = new StepArrow(Qt::UpArrow, u"stepUp"_s, m_stepper);
    auto *down = new StepArrow(Qt::DownArrow, u"stepDown"_s, m_stepper);
    // An arrow key clicks the arrow it names, which does nothing at its bound, where that arrow is disabled.
    const auto step = [this](int direction) { (direction > 0 ? m_up : m_down)->click(); };
    // Both arrows share the callback, so Up on the lower arrow still steps up. It reads m_up and
    // m_down when a key comes, which is why they may be set after this.
    up->stepped = step;
    down->stepped = step;
    m_up = up;
    m_down = down;
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    stepper->addLayout(arrows);
    connect(m_up, &QToolButton::clicked, this,
        [this] { edit([](MacAction &action) { action.value = steppedValue(action, +1); }); });
    connect(m_down, &QToolButton::clicked, this,
        [this] { edit([](MacAction &action) { action.value = steppedValue(action, -1); }); });
    row->addWidget(m_stepper);

    m_colour = new QWidget(this);
    m_colour->setObjectName(u"colourField"_s);
    auto *colour = new QHBoxLayout(m_colour);
    colour->setContentsMargins(0, 0, 0, 0);
    colour->setSpacing(4);
    m_dot = new ColorDot(Qt::transparent, 14, m_colour);
    m_dot->setObjectName(u"colourDot"_s);
    colour->addWidget(m_dot);
    m_colourText = new QLineEdit(m_colour);
    m_colourText->setObjectName(u"colourText"_s);
    m_colourText->setFixedWidth(120);
    m_colourText->setPlaceholderText(u"red, #ff8800, 2700K"_s);
    m_colourText->setAccessibleName(u"Colour"_s);
    // textEdited reports typing only, not the setText() in refresh(). The text is stored whether
    // or not it parses, so a half-typed colour is kept, and an emptied field stores an empty text,
    // not an absent colour.
    connect(m_colourText, &QLineEdit::textEdited, this, [this](const QString &text) {
        const std::string typed = text.toStdString();
        edit([typed](MacAction &action) { action.color = typed; });
    });
    colour->addWidget(m_colourText);
    m_presets = new QToolButton(m_colour);
    m_presets->setObjectName(u"colourPresets"_s);
    m_presets->setIcon(symbolIcon(u"paintpalette"));
    m_presets->setAutoRaise(true);
    m_presets->setPopupMode(QToolButton::InstantPopup);
    m_presets->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    m_presets->setAccessibleName(u"Colour presets"_s);
    auto *presets = new QMenu(m_presets);
    for (const pellanor::NamedColor &named : pellanor::ColorSpec::named()) {
        // An own copy, as the menu action runs long after this loop. The presets do not depend on
        // a bridge, so they are filled once here.
        const std::string name(named.name);
        presets->addAction(menuText(pellanor::toQString(named.name)), this,
            [this, name] { edit([name](MacAction &action) { action.color = name; }); });
    }
    m_presets->setMenu(presets);
    colour->addWidget(m_presets);
    row->addWidget(m_colour);

    // The number of connections decides whether the bridge picker shows, and the selected bridge
    // is the one used by an action that names none.
    connect(&m_model, &AppModel::connectionsChanged, this, &MacActionEditor::refresh);
    connect(&m_model, &AppModel::selectedBridgeIDChanged, this, &MacActionEditor::refresh);
    refresh();
}

// Defined here because the header only declares ConnectionWatcher, and the unique_ptr needs the
// full type to delete it.
MacActionEditor::~MacActionEditor() = default;

void MacActionEditor::setAction(const MacAction &action)
{
    // Handing back the value just reported by actionEdited() ends here, with no second refresh.
    if (action == m_action) {
        return;
    }
    m_action = action;
    refresh();
}

void MacActionEditor::edit(const std::function<void(MacAction &)> &change)
{
    // The change is tried on a copy, so one that alters nothing, such as picking the same target
    // again, neither refreshes nor emits.
    MacAction changed = m_action;
    change(changed);
    if (changed == m_action) {
        return;
    }
    m_action = std::move(changed);
    refresh();
    // Sent last, when action() and the widgets already hold the new value.
    emit actionEdited();
}

void MacActionEditor::followConnection()
{
    pellanor::BridgeConnection *connection = editorConnection(m_action, m_model);
    // refresh() comes through here each time, so an unchanged connection keeps its watcher. It
    // also means that a refresh set off by the watcher does not destroy it while the connection
    // stays the same.
    if (connection == m_followed) {
        return;
    }
    m_followed = connection;
    // The old watcher goes first; without a connection none takes its place.
    m_watcher.reset();
    if (connection) {
        // Names of targets and scenes, and the bridge's own name in the picker.
        m_watcher = std::make_unique<pellanor::ConnectionWatcher>(*connection,
            std::vector<pellanor::ResourceType> { pellanor::ResourceType::light, pellanor::ResourceType::room,
                pellanor::ResourceType::zone, pellanor::ResourceType::bridgeHome, pellanor::ResourceType::scene,
                pellanor::ResourceType::device },
            pellanor::ConnectionWatcher::Aspect::info);
        connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, &MacActionEditor::refresh);
    }
}

void MacActionEditor::fillBridges()
{
    const std::vector<pellanor::BridgeConnection *> connections = m_model.connections();
    // Clearing and refilling send no activated signal, so this is no edit.
    m_bridge->clear();
    for (pellanor::BridgeConnection *connection : connections) {
        m_bridge->addItem(pellanor::toQString(connection->info().name), pellanor::toQString(connection->id()));
    }
    std::optional<std::string> shown = m_action.bridgeID;
    if (!shown) {
        if (pellanor::BridgeConnection *current = m_model.current()) {
            shown = current->id();
        }
    }
    // Set explicitly, because a combo box selects the first item added to an empty list. An ID
    // without a row makes findData() return -1, which leaves the picker blank.
    m_bridge->setCurrentIndex(shown ? m_bridge->findData(pellanor::toQString(*shown)) : -1);
}

void MacActionEditor::refresh()
{
    // Must come first: everything below reads m_followed.
    followConnection();
    const MacAction::Kind kind = m_action.kind;
    m_kind->setCurrentIndex(m_kind->findData(int(kind)));

    // With fewer than two bridges there is nothing to pick, and allOff does not offer the choice.
    const bool bridgeShown = m_model.connections().size() >= 2 && kind != MacAction::Kind::allOff;
    if (bridgeShown) {
        fillBridges();
    }
    m_bridge->setVisible(bridgeShown);

    pellanor::BridgeConnection *connection = m_followed;
    // The titles are looked up on the connection, so without one the target and scene buttons are
    // hidden.
    m_target->setVisible(connection && needsTarget(kind));
    if (connection && needsTarget(kind)) {
        m_target->setText(menuText(targetTitle(m_action, *connection)));
    }
    m_scene->setVisible(connection && kind == MacAction::Kind::recallScene);
    if (connection && kind == MacAction::Kind::recallScene) {
        m_scene->setText(menuText(sceneTitle(m_action, *connection)));
    }

    const std::optional<ValueStepper> stepper = valueStepper(kind);
    m_stepper->setVisible(stepper.has_value());
    if (stepper) {
        // The same fallback that steppedValue() starts from, so label and first step agree:
        // brighter without a value shows 10%, and one step up gives 15%.
        const double shown = m_action.value.value_or(stepper->fallback);
        m_value->setText(valueLabel(shown));
        const QString subject = kind == MacAction::Kind::setBrightness ? u"Brightness"_s : u"Step"_s;
        m_stepper->setAccessibleName(subject);
        m_up->setAccessibleName(subject + u" up"_s);
        m_down->setAccessibleName(subject + u" down"_s);
        // NaN compares false with everything and would disable both arrows, leaving no way out by
        // stepping; enabled, either one steps from the fallback.
        m_up->setEnabled(std::isnan(shown) || shown < stepper->maximum);
        m_down->setEnabled(std::isnan(shown) || shown > stepper->minimum);
    }

    m_colour->setVisible(kind == MacAction::Kind::setColor);
    if (kind == MacAction::Kind::setColor) {
        const QString text = pellanor::toQString(m_action.color.value_or(std::string()));
        // This runs after each typed character, and setText() moves the cursor to the end, so
        // unchanged text is left alone to let the user type in the middle.
        if (m_colourText->text() != text) {
            m_colourText->setText(text);
        }
        const std::optional<pellanor::ColorSpec> spec
            = m_action.color ? pellanor::ColorSpec::parse(*m_action.color) : std::nullopt;
        // Text that does not parse only clears the dot; the text stays as typed.
        m_dot->setColor(spec ? colorFromRGB(spec->displayRGB()) : QColor(Qt::transparent));
    }
}

void MacActionEditor::fillTargetMenu()
{
    QMenu *menu = m_target->menu();
    // Rebuilt at each opening, so names and targets are those of the moment.
    menu->clear();
    if (!m_followed) {
        return;
    }
    for (const TargetSection &section : targetSections(*m_followed)) {
        if (!section.title.isEmpty()) {
            menu->addSection(section.title); // the home stands first, under no heading
        }
        for (const IntegrationSupport::NamedTarget &named : section.entries) {
            // Copied into the callback, because the sections exist only while the menu is being
            // filled.
            const MacActionTarget target = named.target;
            menu->addAction(menuText(pellanor::toQString(named.name)), this,
                [this, target] { edit([target](MacAction &action) { action.target = target; }); });
        }
    }
}

void MacActionEditor::fillSceneMenu()
{
    QMenu *menu = m_scene->menu();
    menu->clear();
    if (!m_followed) {
        return;
    }
    for (const SceneSubmenu &group : sceneSubmenus(*m_followed)) {
        QMenu *submenu = menu->addMenu(menuText(group.title));
        for (const SceneChoice &scene : group.scenes) {
            // Only the ID is stored in the action; sceneTitle() looks the name up again for the
            // button.
            const std::string id = scene.id;
            submenu->addAction(
                menuText(scene.name), this, [this, id] { edit([id](MacAction &action) { action.sceneID = id; }); });
        }
    }
}

}
