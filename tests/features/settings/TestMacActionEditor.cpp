/*
 * Gives actions to a MacActionEditor, works the controls it finds by object name, and compares the
 * action it then holds, the texts it shows and how often it sent actionEdited. HotkeyWorld
 * supplies the AppModel with its bridges and homes; it is declared before the editor in each test
 * that makes one, so that the model outlives the editor. Setting an action or changing the model
 * may alter what is shown but must not send an edit; that is left to the controls. The target and
 * scene menus are read through opened(), which lets them be built first.
 */
#include <cmath>
#include <limits>

#include <QAccessible>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "features/integration/IntegrationSupport.h"
#include "features/settings/HotkeyWorld.h"
#include "features/settings/MacActionEditing.h"
#include "features/settings/MacActionEditor.h"
#include "home-gen/HomeGen.h"
#include "pellanor/integration/ColorSpec.h"
#include "shared/CheckedButtonStyle.h"
#include "support/ControlUses.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "symbols/ColorDot.h"
#include "symbols/LightSwatch.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

// Test tables pass their values through Qt's meta-type system, which this makes the kind known to.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(vantrelisk::MacAction::Kind)

namespace
{

// Ids of a scene and a light in the home that loadHome supplies; the tests compare them with what
// a menu choice stores, so they have to match that home.
const std::string relax = "82919a75-79c9-4a5b-82f3-66dbbef2de3c";
const std::string readingBloom = "7535595d-08e0-4041-9184-cf7347d77905";

// Gives null when no child has the name. The callers use the result unchecked, so renaming a
// control in the editor means renaming it here too.
QComboBox *picker(MacActionEditor &editor, const char *name)
{
    return editor.findChild<QComboBox *>(QString::fromUtf8(name));
}

QPushButton *menuButton(MacActionEditor &editor, const char *name)
{
    return editor.findChild<QPushButton *>(QString::fromUtf8(name));
}

// Opens a pull-down's menu the way a click does, without a popup of its own.
QMenu &opened(QPushButton *button)
{
    // The entries are read straight after this, so they have to be put in by slots that run during
    // the signal. Without it a menu would still hold what it had at its last opening.
    emit button->menu()->aboutToShow();
    return *button->menu();
}

// Asks whether the child would be visible if the editor were. Plain isVisible would be false for
// each control here, as controlsByKind never shows the editor. A missing child counts as not
// shown.
bool shown(MacActionEditor &editor, const char *name)
{
    QWidget *child = editor.findChild<QWidget *>(QString::fromUtf8(name));
    return child && child->isVisibleTo(&editor);
}

}

// The action editor: which controls each kind shows, what each writes, the menus it builds from the bridge, and
// that showing it writes nothing.
class TestMacActionEditor final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each row of its data, so that events posted
    // in one do not reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void controlsByKind_data();
    void controlsByKind();
    void showingWritesNoBridge();
    void values_data();
    void values();
    void stepperWritesTheStep();
    void stepperFromTheKeyboard_data();
    void stepperFromTheKeyboard();
    void targetMenu();
    void targetMenuLeavesOutWhatTheBridgeLacks();
    void targetMenuOfThousandsStaysOnTheScreen();
    void sceneMenu();
    void colourField();
    void controlsActOnWhatStands_data();
    void controlsActOnWhatStands();
};

void TestMacActionEditor::controlsByKind_data()
{
    // The expected controls are listed in the order in which controlsByKind looks for them, since
    // the two lists are compared item by item.
    QTest::addColumn<MacAction::Kind>("kind");
    QTest::addColumn<int>("bridges");
    QTest::addColumn<QStringList>("controls");
    using K = MacAction::Kind;
    const QStringList all { u"bridgePicker"_s, u"targetMenu"_s, u"sceneMenu"_s, u"valueStepper"_s, u"colourField"_s };
    QTest::newRow("toggle, one bridge") << K::toggle << 1 << QStringList { u"targetMenu"_s };
    // The bridge picker appears only when there is a choice to make: one bridge above gives none,
    // two give one.
    QTest::newRow("toggle, two bridges") << K::toggle << 2 << QStringList { u"bridgePicker"_s, u"targetMenu"_s };
    QTest::newRow("brighter") << K::brighter << 1 << QStringList { u"targetMenu"_s, u"valueStepper"_s };
    QTest::newRow("set brightness") << K::setBrightness << 2
                                    << QStringList { u"bridgePicker"_s, u"targetMenu"_s, u"valueStepper"_s };
    QTest::newRow("set colour") << K::setColor << 1 << QStringList { u"targetMenu"_s, u"colourField"_s };
    QTest::newRow("recall scene") << K::recallScene << 2 << QStringList { u"bridgePicker"_s, u"sceneMenu"_s };
    // Two bridges, yet no bridge picker: this kind shows nothing beyond the kind picker.
    QTest::newRow("all off, two bridges") << K::allOff << 2 << QStringList();
    // Without a bridge the scene menu goes too, though the kind asks for one.
    QTest::newRow("no bridge paired") << K::recallScene << 0 << QStringList();
}

void TestMacActionEditor::controlsByKind()
{
    QFETCH(MacAction::Kind, kind);
    QFETCH(int, bridges);
    QFETCH(QStringList, controls);
    vrktest::HotkeyWorld world;
    std::vector<std::pair<std::string, std::string>> paired { { "AAA", "Attic" }, { "BBB", "Basement" } };
    // Cuts the list to the first entries: 1 leaves Attic alone, 0 leaves no bridge. A count above
    // 2 would add bridges with empty names.
    paired.resize(std::size_t(bridges));
    AppModel &model = world.withBridges(paired);
    MacActionEditor editor(model);
    editor.setAction(MacAction { .kind = kind });
    QStringList seen;
    for (const char *name : { "bridgePicker", "targetMenu", "sceneMenu", "valueStepper", "colourField" }) {
        if (shown(editor, name)) {
            seen << QString::fromUtf8(name);
        }
    }
    QCOMPARE(seen, controls);
    QVERIFY(shown(editor, "kindPicker"));
    QCOMPARE(picker(editor, "kindPicker")->currentText(), kindTitle(kind));
}

// An action without a bridge id follows whichever bridge is selected in the model. The picker has
// to show that bridge without writing its id into the action, or the action would stop following
// the selection.
void TestMacActionEditor::showingWritesNoBridge()
{
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({ { "AAA", "Attic" }, { "BBB", "Basement" } });
    world.loadHome("AAA");
    // Basement is paired but has had no home loaded, so the light's name cannot be found and the
    // button falls back to the target's type.
    model.chooseBridge("BBB");
    MacActionEditor editor(model);
    QSignalSpy edited(&editor, &MacActionEditor::actionEdited);
    const MacAction followsSelection { .kind = MacAction::Kind::toggle,
        .target = MacActionTarget { .type = "light", .id = readingBloom } };
    editor.setAction(followsSelection);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(picker(editor, "bridgePicker")->currentText(), u"Basement"_s); // the selected bridge, shown only
    QCOMPARE(menuButton(editor, "targetMenu")->text(), u"Light"_s); // Basement has no such light
    // Goes through a kind that hides the bridge picker and back again, since hiding and refilling
    // the picker must not count as a choice either.
    editor.setAction(MacAction { .kind = MacAction::Kind::allOff });
    editor.setAction(followsSelection);
    model.chooseBridge("AAA");
    QCOMPARE(picker(editor, "bridgePicker")->currentText(), u"Attic"_s);
    QCOMPARE(menuButton(editor, "targetMenu")->text(), u"Reading bloom"_s);
    QCOMPARE(edited.count(), 0);
    QCOMPARE(editor.action(), followsSelection);

    // QComboBox sends activated for a choice by the user and not for setCurrentIndex, so the
    // signal is sent by hand to stand for one. Index 1 is Basement, the second bridge paired.
    emit picker(editor, "bridgePicker")->activated(1);
    QCOMPARE(edited.count(), 1);
    MacAction chosen = followsSelection;
    chosen.bridgeID = "BBB";
    QCOMPARE(editor.action(), chosen); // the target stays, though Basement lacks it

    // An id that no paired bridge has leaves the picker without a selection. The names then come
    // from Attic, which is still the bridge selected in the model.
    chosen.bridgeID = "GONE";
    editor.setAction(chosen);
    QCOMPARE(picker(editor, "bridgePicker")->currentIndex(), -1);
    QCOMPARE(menuButton(editor, "targetMenu")->text(), u"Reading bloom"_s); // the selected bridge's names
}

void TestMacActionEditor::values_data()
{
    QTest::addColumn<MacAction::Kind>("kind");
    QTest::addColumn<double>("stored"); // NaN: none stored
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("down");
    QTest::addColumn<double>("up");
    using K = MacAction::Kind;
    // A double column cannot hold an empty optional, so NaN marks the rows whose action stores no
    // value.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // With nothing stored the step counts from the fallback of 10, and a click moves it by 5: 10 -
    // 5 = 5 and 10 + 5 = 15.
    QTest::newRow("a new brighter step") << K::brighter << none << u"10%"_s << 5.0 << 15.0;
    // 5 - 5 would be 0, which is below the least step, so it is raised to 1. From 1 the way up is
    // 6 and not 5: values are not snapped back to multiples of 5.
    QTest::newRow("the step's lower bound") << K::dimmer << 5.0 << u"5%"_s << 1.0 << 10.0;
    QTest::newRow("at the lower bound") << K::dimmer << 1.0 << u"1%"_s << 1.0 << 6.0;
    // 48 + 5 = 53 is cut to the upper bound of 50.
    QTest::newRow("near the upper bound") << K::brighter << 48.0 << u"48%"_s << 43.0 << 50.0;
    // A level moves by 10 within 0 to 100 and starts from 100, so the way up from a new one
    // changes nothing.
    QTest::newRow("a new level") << K::setBrightness << none << u"100%"_s << 90.0 << 100.0;
    QTest::newRow("a level at zero") << K::setBrightness << 0.0 << u"0%"_s << 0.0 << 10.0;
    // Only the label loses the fraction. The steps work on the stored 12.7 and keep it: 2.7 and
    // 22.7, which QCOMPARE matches with its usual tolerance for doubles.
    QTest::newRow("fractions are cut") << K::setBrightness << 12.7 << u"12%"_s << 2.7 << 22.7;
    // The label stops at the largest signed 64-bit number, as 1e300 does not fit in one. Both
    // steps bring the value back into range, so even the way down gives 100.
    QTest::newRow("a hand-edited huge value") << K::setBrightness << 1e300 << u"9223372036854775807%"_s << 100.0
                                              << 100.0;
}

void TestMacActionEditor::values()
{
    QFETCH(MacAction::Kind, kind);
    QFETCH(double, stored);
    QFETCH(QString, label);
    QFETCH(double, down);
    QFETCH(double, up);
    MacAction action { .kind = kind };
    // NaN is not equal to itself, so the marker can only be found with isnan. The action's value
    // then stays empty and the fallback comes into play.
    if (!std::isnan(stored)) {
        action.value = stored;
    }
    // The result of valueStepper is used unchecked, so a row may only name a kind that has a
    // stepper.
    QCOMPARE(valueLabel(action.value.value_or(valueStepper(kind)->fallback)), label);
    QCOMPARE(steppedValue(action, -1), down);
    QCOMPARE(steppedValue(action, +1), up);
}

void TestMacActionEditor::stepperWritesTheStep()
{
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({});
    MacActionEditor editor(model);
    editor.setAction(MacAction { .kind = MacAction::Kind::brighter });
    auto *down = editor.findChild<QToolButton *>(u"stepDown"_s);
    // The first click starts from the fallback, 10 to 5; the second would reach 0 and stops at 1.
    // With nothing further down, the arrow is then disabled.
    down->click();
    down->click();
    QCOMPARE(editor.action().value, std::optional(1.0));
    QCOMPARE(editor.findChild<QLabel *>(u"valueLabel"_s)->text(), u"1%"_s);
    QVERIFY(!down->isEnabled());
}

void TestMacActionEditor::stepperFromTheKeyboard_data()
{
    QTest::addColumn<MacAction::Kind>("kind");
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("shown"); // after Space, Return and Down on the up arrow, then Space on the down one
    // Space and Return on the up arrow add 5 each, 10 to 15 to 20. The Down key takes 5 off
    // although the up arrow has the focus, and Space on the down arrow takes off the last 5.
    QTest::newRow("brighter") << MacAction::Kind::brighter << 10.0 << u"Step"_s
                              << QStringList { u"15%"_s, u"20%"_s, u"15%"_s, u"10%"_s };
    QTest::newRow("set brightness") << MacAction::Kind::setBrightness << 50.0 << u"Brightness"_s
                                    << QStringList { u"60%"_s, u"70%"_s, u"60%"_s, u"50%"_s };
}

void TestMacActionEditor::stepperFromTheKeyboard()
{
    QFETCH(MacAction::Kind, kind);
    QFETCH(double, start);
    QFETCH(QString, name);
    QFETCH(QStringList, shown);
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({});
    QWidget window;
    // Put inside a window so that Tab has an order to follow and the focus ring a place to appear.
    // The window owns the editor and is declared after the world, so both go before the model.
    auto *editor = new MacActionEditor(model, &window);
    (new QHBoxLayout(&window))->addWidget(editor);
    editor->setAction(MacAction { .kind = kind, .value = start });
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *up = editor->findChild<QToolButton *>(u"stepUp"_s);
    auto *down = editor->findChild<QToolButton *>(u"stepDown"_s);
    // The spoken name joins what is stepped with the direction, for example \"Brightness up\", so
    // that the two arrows can be told apart without seeing them.
    for (const auto &[arrow, direction] : { std::pair(up, u" up"_s), std::pair(down, u" down"_s) }) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(arrow);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), name + direction);
    }

    // Tab goes from the kind picker to the up arrow, which shows its ring.
    picker(*editor, "kindPicker")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(picker(*editor, "kindPicker"), Qt::Key_Tab);
    QVERIFY(up->hasFocus());
    auto *ring = window.findChild<QWidget *>(u"focusRing"_s);
    QVERIFY(ring && ring->isVisible());
    if (kind == MacAction::Kind::brighter) {
        vrktest::saveShot(window, u"action-editor-stepper-focused"_s);
    }
    QStringList seen;
    // Looks the label up afresh on each call, so the result does not depend on the editor keeping
    // the same label widget between steps.
    const auto label = [editor] { return editor->findChild<QLabel *>(u"valueLabel"_s)->text(); };
    QSignalSpy edited(editor, &MacActionEditor::actionEdited);
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Down }) {
        QTest::keyClick(up, key);
        seen << label();
    }
    QTest::keyClick(up, Qt::Key_Tab);
    QVERIFY(down->hasFocus());
    QTest::keyClick(down, Qt::Key_Space);
    seen << label();
    QCOMPARE(seen, shown);
    // One edit for each of the four key clicks: a press and its release must not both count. Two
    // steps up and two down end at the starting value.
    QCOMPARE(edited.count(), 4);
    QCOMPARE(editor->action().value, std::optional(start));
}

void TestMacActionEditor::targetMenu()
{
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({ { "AAA", "Attic" } });
    world.loadHome("AAA");
    MacActionEditor editor(model);
    editor.setAction(MacAction { .kind = MacAction::Kind::turnOn });
    QPushButton *button = menuButton(editor, "targetMenu");
    QCOMPARE(button->text(), u"Choose\u2026"_s);
    QMenu &menu = opened(button);
    // In the outline a heading stands in brackets. The whole home comes first, then rooms, zones
    // and lights, each group sorted by name.
    QCOMPARE(vrktest::menuOutline(menu),
        (QStringList { u"All lights"_s, u"[Rooms]"_s, u"Bedroom"_s, u"Hallway"_s, u"Kitchen"_s, u"Living room"_s,
            u"[Zones]"_s, u"Downstairs"_s, u"Reading corner"_s, u"[Lights]"_s, u"Bedroom ceiling"_s, u"Bedside"_s,
            u"Coffee machine"_s, u"Kitchen pendant"_s, u"Living ceiling"_s, u"Pantry"_s, u"Reading bloom"_s,
            u"TV gradient"_s }));
    vrktest::menuEntry(menu, u"Reading bloom"_s)->trigger();
    QCOMPARE(editor.action().target, std::optional(MacActionTarget { .type = "light", .id = readingBloom }));
    QCOMPARE(button->text(), u"Reading bloom"_s);

    // Loads the same home again with one light renamed. The action stores the light's id and not
    // its name, so the target survives and only the text changes.
    pellanor::JSONArray renamed = vrktest::homeResources();
    for (pellanor::JSONValue &resource : renamed) {
        if (resource.find("id")->stringValue() == readingBloom) {
            resource.set({ "metadata", "name" }, pellanor::JSONValue("Desk bloom"));
        }
    }
    world.loadHome("AAA", std::move(renamed));
    // Keeps the event loop running until the text matches or time runs out, as the change need not
    // arrive before loadHome returns.
    QTRY_COMPARE(button->text(), u"Desk bloom"_s);
    // The filter would catch \"Reading bloom\" as well, so a single entry shows that the menu was
    // rebuilt and not added to.
    QCOMPARE(vrktest::menuOutline(opened(button)).filter(u"bloom"_s), QStringList { u"Desk bloom"_s });

    vrktest::menuEntry(menu, u"All lights"_s)->trigger();
    // The entry for the whole home is stored as a target like the others, with a type of its own.
    QCOMPARE(editor.action().target->type, std::string("bridge_home"));
    QCOMPARE(button->text(), u"All lights"_s);
}

// At 2,000 lights the menu is one scrolling column no taller than the screen, its last light as reachable as its
// first, in the order and under the headings a small home shows.
void TestMacActionEditor::targetMenuOfThousandsStaysOnTheScreen()
{
    vantrelisk::installCheckedButtonStyle(); // the program's style
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({ { "AAA", "Attic" } });
    std::string error;
    const std::string bytes = vantrelisk::homegen::scaledFixture({ .lights = 2000, .scenes = 0, .seed = 1 }, &error);
    std::optional<pellanor::JSONValue> home = pellanor::JSONValue::parse(bytes);
    // Checks each step from text to array, because the next line uses them unchecked; QVERIFY2
    // leaves the test when one fails.
    QVERIFY2(home && home->find("data") && home->find("data")->asArray(), error.c_str());
    world.loadHome("AAA", std::move(*home->find("data")->asArray()));
    MacActionEditor editor(model);
    editor.setAction(MacAction { .kind = MacAction::Kind::turnOn });
    editor.show();
    QPushButton *button = menuButton(editor, "targetMenu");
    QMenu &menu = opened(button);
    const QStringList outline = vrktest::menuOutline(menu);
    // More than 2,000, as the headings, rooms, zones and \"All lights\" come on top of the lights.
    QVERIFY(outline.size() > 2000);
    QCOMPARE(outline.first(), u"All lights"_s);
    QVERIFY(outline.indexOf(u"[Rooms]"_s) < outline.indexOf(u"[Zones]"_s));
    QVERIFY(outline.indexOf(u"[Zones]"_s) < outline.indexOf(u"[Lights]"_s));

    // popup returns at once, where exec would wait for a choice and hold up the test.
    menu.popup(button->mapToGlobal(QPoint(0, button->height())));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QRect screen = menu.screen()->availableGeometry();
    // Qt places a scrolling menu a pixel or two off the edge; what matters is a height the screen holds.
    QVERIFY2(menu.height() <= screen.height(),
        qPrintable(u"%1 px tall on a screen of %2"_s.arg(menu.height()).arg(screen.height())));
    // A QMenu that is not set to scroll starts a new column when it runs out of height, and
    // entries there have a larger x. Comparing each entry with the first one finds this.
    const int column = menu.actionGeometry(menu.actions().constFirst()).x();
    for (QAction *action : menu.actions()) {
        QVERIFY2(menu.actionGeometry(action).x() == column, qPrintable(action->text() + u" stands in a column of its own"_s));
    }
    // A menu of many columns would also give itself away by its width.
    QVERIFY(menu.width() < screen.width() / 2);
    menu.close();
}

void TestMacActionEditor::targetMenuLeavesOutWhatTheBridgeLacks()
{
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({ { "AAA", "Attic" } });
    pellanor::JSONArray resources;
    // Takes out the zones, the lights and the whole-home resource. Their headings and \"All
    // lights\" have to go with them, leaving no heading without entries.
    for (const pellanor::JSONValue &resource : vrktest::homeResources()) {
        const auto type = resource.find("type")->stringValue();
        if (type != "zone" && type != "bridge_home" && type != "light") {
            resources.push_back(resource);
        }
    }
    world.loadHome("AAA", std::move(resources));
    MacActionEditor editor(model);
    editor.setAction(MacAction { .kind = MacAction::Kind::toggle });
    QCOMPARE(vrktest::menuOutline(opened(menuButton(editor, "targetMenu"))),
        (QStringList { u"[Rooms]"_s, u"Bedroom"_s, u"Hallway"_s, u"Kitchen"_s, u"Living room"_s }));
}

void TestMacActionEditor::sceneMenu()
{
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({ { "AAA", "Attic" }, { "BBB", "Basement" } });
    world.loadHome("AAA");
    world.loadHome("BBB", vrktest::homeWithout("scene"));
    MacActionEditor editor(model);
    // An id that the bridge does not know reads the same as no choice at all: the button shows its
    // prompt.
    editor.setAction(MacAction { .kind = MacAction::Kind::recallScene, .sceneID = "no-such-scene" });
    QPushButton *button = menuButton(editor, "sceneMenu");
    QCOMPARE(button->text(), u"Choose scene\u2026"_s);
    QMenu &menu = opened(button);
    // The sign > marks a submenu. Rooms come before zones, each group sorted by name, and a group
    // without scenes is left out.
    QCOMPARE(vrktest::menuOutline(menu),
        (QStringList { u"Bedroom >"_s, u"Kitchen >"_s, u"Living room >"_s, u"Downstairs >"_s,
            u"Reading corner >"_s })); // the hallway has none
    QMenu *living = vrktest::menuEntry(menu, u"Living room"_s)->menu();
    QCOMPARE(vrktest::menuOutline(*living), (QStringList { u"Bright"_s, u"Relax"_s, u"Savanna sunset"_s }));
    vrktest::menuEntry(*living, u"Relax"_s)->trigger();
    QCOMPARE(editor.action().sceneID, std::optional(relax));
    // A scene is stored by its id alone; the room whose submenu it was chosen from is not written
    // as a target.
    QCOMPARE(editor.action().target, std::nullopt);
    QCOMPARE(button->text(), u"Relax \u00b7 Living room"_s);

    // The scene id stays in the action, but Basement cannot name it, so the prompt comes back and
    // the menu has nothing to offer.
    MacAction elsewhere = editor.action();
    elsewhere.bridgeID = "BBB"; // a bridge without scenes
    editor.setAction(elsewhere);
    QCOMPARE(button->text(), u"Choose scene\u2026"_s);
    QVERIFY(opened(button).actions().isEmpty());
}

void TestMacActionEditor::colourField()
{
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({});
    MacActionEditor editor(model);
    editor.setAction(MacAction { .kind = MacAction::Kind::setColor });
    auto *dot = editor.findChild<ColorDot *>(u"colourDot"_s);
    auto *text = editor.findChild<QLineEdit *>(u"colourText"_s);
    QMenu *presets = editor.findChild<QToolButton *>(u"colourPresets"_s)->menu();
    QCOMPARE(presets->actions().size(), 24);
    QCOMPARE(presets->actions().constFirst()->text(), u"Candle"_s);
    // A fully transparent dot stands for no colour, both here, before one is chosen, and later for
    // text that cannot be read as one.
    QCOMPARE(dot->color().alpha(), 0);

    vrktest::menuEntry(*presets, u"Warm White"_s)->trigger();
    QCOMPARE(editor.action().color, std::optional<std::string>("Warm White"));
    QCOMPARE(dot->color(), colorFromRGB(pellanor::ColorSpec::parse("Warm White")->displayRGB()));

    // Changing the kind must not drop the colour, though Toggle has no use for it, so that going
    // back to Set colour finds it again. The numbers are places in the kind picker's list.
    emit picker(editor, "kindPicker")->activated(0); // Toggle
    QCOMPARE(editor.action().color, std::optional<std::string>("Warm White"));
    emit picker(editor, "kindPicker")->activated(6); // Set colour again
    QCOMPARE(text->text(), u"Warm White"_s);

    text->clear();
    // Typed key by key, as QLineEdit sends textEdited for typing and not for setText. The text is
    // incomplete until the last digit.
    QTest::keyClicks(text, u"#ff8800"_s);
    QCOMPARE(editor.action().color, std::optional<std::string>("#ff8800"));
    QCOMPARE(dot->color(), QColor(0xff, 0x88, 0x00));
    QTest::keyClicks(text, u"zz"_s);
    QCOMPARE(dot->color().alpha(), 0); // stored as typed, shown as no colour
    text->selectAll();
    // Emptying the field leaves an empty string in the action and not an empty optional.
    QTest::keyClick(text, Qt::Key_Backspace);
    QCOMPARE(editor.action().color, std::optional<std::string>(""));
}

namespace
{

// Gives back a use that runs later, so the name is captured by value. The widget handed to it has
// to be a MacActionEditor, as the cast does not check. A failed QVERIFY2 leaves only the lambda,
// though the failure is recorded.
testsupport::ControlUse targetNamed(const QString &name)
{
    return [=](QWidget &editor) {
        QMenu &menu = opened(menuButton(static_cast<MacActionEditor &>(editor), "targetMenu"));
        QAction *entry = vrktest::menuEntry(menu, name);
        QVERIFY2(entry, qPrintable(name));
        entry->trigger();
    };
}

// One use of this may send an edit for each character typed, which is why controlsActOnWhatStands
// counts at least two edits and not exactly two.
testsupport::ControlUse typedColour(const QString &text)
{
    return [=](QWidget &editor) {
        auto *field = editor.findChild<QLineEdit *>(u"colourText"_s);
        QVERIFY(field);
        field->clear();
        QTest::keyClicks(field, text);
    };
}

}

// Needed before the table below uses whole actions as columns.
Q_DECLARE_METATYPE(vantrelisk::MacAction)

void TestMacActionEditor::controlsActOnWhatStands_data()
{
    using testsupport::click;
    // Each pair of controls is used in both orders. The second has to build on what the first left
    // behind; one that wrote from a copy taken in setAction would undo the first.
    QTest::addColumn<MacAction>("start");
    QTest::addColumn<testsupport::ControlUse>("first");
    QTest::addColumn<testsupport::ControlUse>("second");
    QTest::addColumn<MacAction>("expected");
    const MacActionTarget bloom { .type = "light", .id = readingBloom };
    const MacAction brighter { .kind = MacAction::Kind::brighter };
    const MacAction colour { .kind = MacAction::Kind::setColor };
    // The step counts from the fallback, 10 + 5 = 15, and choosing a target afterwards must keep
    // that 15.
    QTest::newRow("step, then target") << brighter << click(u"stepUp"_s) << targetNamed(u"Reading bloom"_s)
                                       << MacAction { .kind = MacAction::Kind::brighter, .target = bloom, .value = 15 };
    // The other way round the target is there first, and 10 - 5 = 5 is written beside it.
    QTest::newRow("target, then step") << brighter << targetNamed(u"Reading bloom"_s) << click(u"stepDown"_s)
                                       << MacAction { .kind = MacAction::Kind::brighter, .target = bloom, .value = 5 };
    QTest::newRow("colour, then target") << colour << typedColour(u"#ff8800"_s) << targetNamed(u"Reading bloom"_s)
                                         << MacAction {
                                                .kind = MacAction::Kind::setColor, .target = bloom, .color = "#ff8800"
                                            };
    QTest::newRow("target, then colour") << colour << targetNamed(u"Reading bloom"_s) << typedColour(u"red"_s)
                                         << MacAction {
                                                .kind = MacAction::Kind::setColor, .target = bloom, .color = "red"
                                            };
}

void TestMacActionEditor::controlsActOnWhatStands()
{
    QFETCH(MacAction, start);
    QFETCH(testsupport::ControlUse, first);
    QFETCH(testsupport::ControlUse, second);
    QFETCH(MacAction, expected);
    vrktest::HotkeyWorld world;
    AppModel &model = world.withBridges({ { "AAA", "Attic" } });
    world.loadHome("AAA");
    MacActionEditor editor(model);
    editor.setAction(start);
    // Starts listening after setAction, so the count covers the two uses alone.
    QSignalSpy edited(&editor, &MacActionEditor::actionEdited);
    testsupport::useInTurn(editor, first, second);
    // The hot key or trigger that holds the editor saves what it reads on each edit: both uses.
    QVERIFY(edited.count() >= 2);
    QCOMPARE(editor.action(), expected);
}

VRK_TEST_MAIN(TestMacActionEditor)
#include "TestMacActionEditor.moc"
