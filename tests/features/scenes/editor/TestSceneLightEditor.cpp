/*
 * Checks the editor for a single light of a scene, together with the free functions that fit a
 * draft to a light, without a simulated bridge. Lights are decoded from short JSON texts and
 * drafts come from one helper, so that two drafts differ in just the fields a case is about. The
 * table cases call the free functions or one editor operation. The others build an editor from a
 * connection, a draft, an optional light and a list of colours, work its controls, and compare its
 * draft and the draftEdited signals. The editors are locals and so are gone before cleanup() drops
 * the connection they were given.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "shared/BrightnessSlider.h"
#include "shared/ColorTemperatureSlider.h"

#include "features/scenes/editor/SceneLightEditor.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/ControlUses.h"
#include "support/DrainPostedEvents.h"
#include "support/KeyboardRoad.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using namespace vantrelisk::SceneLightEditing;
using pellanor::SceneLightDraft;
using pellanor::SceneLightMode;
using pellanor::XY;

namespace
{

// The text has to decode, since the result is taken without a check. Each text here carries an ID
// and an owner, and what a case leaves out counts as a capability the light lacks.
pellanor::Light light(const char *json)
{
    return pellanor::JSONValue::parse(json)->decode<pellanor::Light>().value();
}

// A white light with a range of its own, 153 to 454, narrower at the warm end than the fallback
// range, which lets 455 through.
const char *const white454 = R"({"id": "w", "owner": {"rid": "d", "rtype": "device"}, "dimming": {"brightness": 50},
    "color_temperature": {"mirek": 300, "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}})";
// Offers two effects besides "no_effect", with opal first. The order matters, as the first real
// effect is the one taken for an unsupported choice.
const char *const opalFire = R"({"id": "e", "owner": {"rid": "d", "rtype": "device"}, "color": {"xy": {"x": 0.3, "y": 0.3}},
    "effects": {"effect_values": ["no_effect", "opal", "fire"], "status_values": [], "effect": "no_effect"}})";
// No dimming, colour or effects: the light with the least to edit.
const char *const onOff = R"({"id": "p", "owner": {"rid": "d", "rtype": "device"}, "metadata": {"name": "Plug"}})";

// Returns an optional so that it fits the table column and the editor's argument directly. No
// gamut is given, and the cases expect gamut C for such a light.
std::optional<pellanor::Light> gradientLight(int points)
{
    return light(QStringLiteral(R"({"id": "g", "owner": {"rid": "d", "rtype": "device"}, "color": {"xy": {"x": 0.3,
        "y": 0.3}}, "gradient": {"points": [], "points_capable": %1, "mode_values": ["interpolated_palette",
        "random_pixelated"]}})")
                     .arg(points)
                     .toStdString()
                     .c_str());
}

// ID and brightness are the same in each draft made here, so comparing whole drafts fails just for
// the fields that a case set itself.
SceneLightDraft action(SceneLightMode mode)
{
    SceneLightDraft draft = SceneLightDraft::fresh("x", 70);
    draft.mode = mode;
    return draft;
}

// The light's own controls, used as a drag or a key press ends.
testsupport::ControlUse brightnessTo(double percent)
{
    // Captures by value, because the table keeps the function long after this call has returned.
    return [=](QWidget &editor) {
        auto *slider = editor.findChild<BrightnessSlider *>(u"lightBrightness"_s);
        // Inside a lambda a failed QVERIFY leaves the lambda only. The failure is recorded, but
        // the calling test carries on.
        QVERIFY(slider);
        slider->setValue(percent);
        // The signal is sent by hand, since setting the value from code is not the user's edit
        // that the editor listens for.
        emit slider->valueEdited(percent);
    };
}

testsupport::ControlUse mirekTo(int mirek)
{
    return [=](QWidget &editor) {
        auto *slider = editor.findChild<ColorTemperatureSlider *>(u"lightTemperature"_s);
        QVERIFY(slider);
        slider->setMirek(mirek);
        emit slider->mirekEdited(mirek);
    };
}

// This toggles instead of setting a value, so the outcome depends on the state before: a light
// that is on goes off.
testsupport::ControlUse switchOnOff()
{
    return [](QWidget &editor) {
        auto *on = editor.findChild<HueSwitch *>(u"lightOn"_s);
        QVERIFY(on);
        QTest::keyClick(on, Qt::Key_Space);
    };
}

// Equal steps along one straight line, so that p1 is exactly the midpoint of p0 and p2, and a
// resampled gradient can be written with the same names.
const XY p0 { .x = 0.1, .y = 0.1 }, p1 { .x = 0.2, .y = 0.2 }, p2 { .x = 0.3, .y = 0.3 }, p3 { .x = 0.4, .y = 0.4 },
    p4 { .x = 0.5, .y = 0.5 };

}

Q_DECLARE_METATYPE(pellanor::SceneLightDraft)

class TestSceneLightEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void prepare_data();
    void prepare();
    void seedingWrapsHueAndLiftsSaturation();
    void presets_data();
    void presets();
    void gradientEdits_data();
    void gradientEdits();
    void styleLabels();
    void unknownLight();
    void effectTilesFillTheWidth_data();
    void effectTilesFillTheWidth();
    void sectionsFollowTheDraft();
    void controlsActOnWhatStands_data();
    void controlsActOnWhatStands();
    void modeChangedByThePageIsFitted();
    void picksAreClampedToTheGamut();
    void gradientControls();

private:
    // Made anew for each case, so nothing one editor did to the connection reaches the next.
    std::unique_ptr<pellanor::BridgeConnection> m_bridge;
};

void TestSceneLightEditor::init()
{
    m_bridge = std::make_unique<pellanor::BridgeConnection>(vrktest::bridgeInfo("b1", "Bridge"), vrktest::keyFor("b1"));
}

void TestSceneLightEditor::cleanup()
{
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestSceneLightEditor::prepare_data()
{
    QTest::addColumn<SceneLightDraft>("before");
    QTest::addColumn<std::optional<pellanor::Light>>("light");
    QTest::addColumn<SceneLightDraft>("after");

    auto mirek = [](std::int64_t value) {
        SceneLightDraft draft = action(SceneLightMode::temperature);
        draft.mirek = value;
        return draft;
    };
    // 100 lies below the light's minimum of 153 and 500 above its maximum of 454; each moves to
    // the nearer end.
    QTest::newRow("white below the schema") << mirek(100) << std::optional(light(white454)) << mirek(153);
    QTest::newRow("white above the schema") << mirek(500) << std::optional(light(white454)) << mirek(454);
    // Without a light there is no range to hold the value to, so it passes through unchanged.
    QTest::newRow("unknown light keeps 500") << mirek(500) << std::optional<pellanor::Light>() << mirek(500);

    auto effect = [](const std::string &value) {
        SceneLightDraft draft = action(SceneLightMode::effect);
        draft.effect = value;
        return draft;
    };
    // The light has opal and fire but no candle. The replacement is the first entry that is a real
    // effect, so "no_effect" at the head of the list is passed over.
    QTest::newRow("effect the light lacks: its first") << effect("candle") << std::optional(light(opalFire))
                                                       << effect("opal");
    QTest::newRow("effect it offers stays") << effect("fire") << std::optional(light(opalFire)) << effect("fire");
    QTest::newRow("unknown light: candle, even for fire") << effect("fire") << std::optional<pellanor::Light>()
                                                          << effect("candle");
    QTest::newRow("light without effects: candle") << effect("opal") << std::optional(light(onOff)) << effect("candle");

    auto gradient = [](std::vector<XY> points) {
        SceneLightDraft draft = action(SceneLightMode::gradient);
        draft.gradientPoints = std::move(points);
        return draft;
    };
    const pellanor::Gamut c = pellanor::HueColor::gamutC;
    // Fewer than two points make no gradient, so a new one is seeded, with five points or as many
    // as the light can take, but at least two: 7 gives 5 and 1 gives 2. The expected points come
    // from the same seeding function, so these rows check the count and the base colour; the
    // colours themselves are checked in the seeding case.
    QTest::newRow("one point on a 7-point light: five seeded")
        << gradient({ p1 }) << gradientLight(7) << gradient(seededGradient(SceneLightDraft::defaultXY, 5, c));
    QTest::newRow("a 1-point light: two seeded")
        << gradient({}) << gradientLight(1) << gradient(seededGradient(SceneLightDraft::defaultXY, 2, c));
    // Two points are already a gradient and are kept, even though the light could take seven.
    QTest::newRow("two points stay") << gradient({ p1, p2 }) << gradientLight(7) << gradient({ p1, p2 });
    QTest::newRow("colour changes nothing") << action(SceneLightMode::color) << std::optional(light(white454))
                                            << action(SceneLightMode::color);
}

void TestSceneLightEditor::prepare()
{
    QFETCH(SceneLightDraft, before);
    QFETCH(std::optional<pellanor::Light>, light);
    QFETCH(SceneLightDraft, after);
    // The namespace is spelled out because this class has a slot named prepare too, which would
    // hide the function. A null pointer stands for a light that is not known.
    QCOMPARE(SceneLightEditing::prepare(before, before.mode, light ? &*light : nullptr), after);
}

void TestSceneLightEditor::seedingWrapsHueAndLiftsSaturation()
{
    // The triangle takes in every xy pair with x and y from 0 up and a sum of at most 1, so no
    // seeded point is clamped and the hues below can be checked as computed.
    const pellanor::Gamut everything { .red = { .x = 1, .y = 0 }, .green = { .x = 0, .y = 1 }, .blue = { .x = 0, .y = 0 } };
    const auto hsvOf = [](const XY &xy) { return pellanor::HueColor::rgb(xy, 1, true).hsv(); };

    const XY reddish = pellanor::HueColor::xy(pellanor::RGB::fromHSV(0.98, 0.9, 1)).xy;
    const std::vector<XY> wrapped = seededGradient(reddish, 4, everything);
    QCOMPARE(wrapped.size(), 4U);
    // The hue moves on by 0.06 a point and wraps at 1: 0.98 + 0.06 = 1.04 becomes 0.04, and the
    // next is 0.10. The tolerance covers the way from HSV to xy and back.
    QVERIFY(std::abs(hsvOf(wrapped[1]).h - 0.04) < 1e-3);
    QVERIFY(std::abs(hsvOf(wrapped[2]).h - 0.10) < 1e-3);

    // Grey has no saturation, and turning its hue alone would give the same grey at each point.
    // Seeding lifts the saturation to 0.6 so that the points differ.
    const XY grey = pellanor::HueColor::xy(pellanor::RGB { 0.5, 0.5, 0.5 }).xy;
    for (const XY &point : seededGradient(grey, 3, everything)) {
        QVERIFY(std::abs(hsvOf(point).s - 0.6) < 1e-3);
    }
}

void TestSceneLightEditor::presets_data()
{
    QTest::addColumn<int>("kelvin");
    QTest::addColumn<MirekRange>("range");
    QTest::addColumn<int>("mirek");
    // A million divided by 2200 is 454.5, which rounds to 455. This light ends at 454, so the
    // value is held there, while the fallback range in the next row lets 455 stand.
    QTest::newRow("2200 K held at 454") << 2200 << MirekRange { .lower = 153, .upper = 454 } << 454;
    QTest::newRow("2200 K on the fallback") << 2200 << MirekRange {} << 455;
    // A million divided by 6500 is 153.8. Rounding gives 154, where cutting would give 153.
    QTest::newRow("6500 K rounds to 154") << 6500 << MirekRange {} << 154;
    QTest::newRow("4000 K") << 4000 << MirekRange {} << 250;
}

void TestSceneLightEditor::presets()
{
    QFETCH(int, kelvin);
    QFETCH(MirekRange, range);
    QFETCH(int, mirek);
    QCOMPARE(presetMirek(kelvin, range), mirek);
}

void TestSceneLightEditor::gradientEdits_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<std::vector<XY>>("points");
    QTest::addColumn<int>("selected");
    QTest::addColumn<std::vector<XY>>("result");
    QTest::addColumn<int>("selectedAfter");
    const std::vector<XY> five { p0, p1, p2, p3, p4 };
    // The new points are spread evenly over the old ones: three from five take positions 0, 2 and
    // 4. The selected point was at 4 and is now at 2, so the selection moves with it.
    QTest::newRow("five to three keeps every other, selection follows") << u"count 3"_s << five << 4
                                                                         << std::vector<XY> { p0, p2, p4 } << 2;
    QTest::newRow("two to three adds the midpoint")
        << u"count 3"_s << std::vector<XY> { p0, p2 } << 0 << std::vector<XY> { p0, p1, p2 } << 0;
    // There is nothing to interpolate from. It also shows that the editor does not seed an empty
    // gradient it is built with; that happens on a change of mode.
    QTest::newRow("empty stays empty") << u"count 4"_s << std::vector<XY> {} << 0 << std::vector<XY> {} << 0;
    QTest::newRow("mirror two") << u"mirror"_s << std::vector<XY> { p0, p1 } << 1 << std::vector<XY> { p0, p0 } << 1;
    // The first half takes every other point and the second runs back through it: positions 0, 2,
    // 4, then 2 and 0. Four points give 0, 2, 2, 0, and two give 0, 0, so the count stays the
    // same.
    QTest::newRow("mirror five") << u"mirror"_s << five << 0 << std::vector<XY> { p0, p2, p4, p2, p0 } << 0;
    QTest::newRow("mirror four") << u"mirror"_s << std::vector<XY> { p0, p1, p2, p3 } << 0
                                 << std::vector<XY> { p0, p2, p2, p0 } << 0;
    // The selection stays at index 0, which now holds the colour that was last, p2.
    QTest::newRow("reverse keeps the index") << u"reverse"_s << std::vector<XY> { p0, p1, p2 } << 0
                                             << std::vector<XY> { p2, p1, p0 } << 0;
}

void TestSceneLightEditor::gradientEdits()
{
    QFETCH(QString, operation);
    QFETCH(std::vector<XY>, points);
    QFETCH(int, selected);
    QFETCH(std::vector<XY>, result);
    QFETCH(int, selectedAfter);

    SceneLightDraft draft = action(SceneLightMode::gradient);
    draft.gradientPoints = points;
    SceneLightEditor editor(*m_bridge, draft, gradientLight(5), {});
    // The point is selected before the spy is attached, so that the count below is about the
    // operation alone.
    editor.selectPoint(selected);
    QSignalSpy edited(&editor, &SceneLightEditor::draftEdited);
    if (operation.startsWith(u"count"_s)) {
        editor.setPointCount(operation.section(u' ', 1).toInt());
    } else if (operation == u"mirror"_s) {
        editor.mirrorPoints();
    } else {
        editor.reversePoints();
    }
    const auto near = [](const std::vector<XY> &a, const std::vector<XY> &b) {
        // The sizes are compared first because std::equal is given no end for the second list and
        // would read past it if that were shorter.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const XY &x, const XY &y) {
            return std::abs(x.x - y.x) < 1e-9 && std::abs(x.y - y.y) < 1e-9;
        });
    };
    QVERIFY(near(editor.draft().gradientPoints, result));
    QCOMPARE(editor.selectedPoint(), selectedAfter);
    // An operation that leaves the points as they were is not reported. In the table this is the
    // empty gradient; the other rows expect one signal.
    QCOMPARE(edited.count(), points == editor.draft().gradientPoints ? 0 : 1);
}

void TestSceneLightEditor::styleLabels()
{
    // The two palette styles have labels of their own. The two after them read as the bridge's
    // value with spaces for underscores and a capital on each word.
    QCOMPARE(gradientStyleLabel("interpolated_palette"), u"Palette"_s);
    QCOMPARE(gradientStyleLabel("interpolated_palette_mirrored"), u"Palette Mirrored"_s);
    QCOMPARE(gradientStyleLabel("random_pixelated"), u"Random Pixelated"_s);
    QCOMPARE(gradientStyleLabel("segmented_palette"), u"Segmented Palette"_s);
    // Four decimals are written even when they are zeros, so 0.41 becomes 0.4100 and the text
    // keeps its length while a point is moved.
    QCOMPARE(coordinates(XY { .x = 0.4573, .y = 0.41 }), u"x 0.4573  y 0.4100"_s);
}

void TestSceneLightEditor::unknownLight()
{
    // No light is passed, as for a scene that names one the bridge no longer has. The action can
    // still be edited, but there is nothing to blink and there are no capabilities to list.
    SceneLightEditor editor(*m_bridge, action(SceneLightMode::brightness), std::nullopt, {});
    editor.resize(800, 600);
    editor.show();
    QCOMPARE(editor.findChild<QLabel *>(u"lightName"_s)->text(), u"Unknown light"_s);
    QVERIFY(!editor.findChild<QLabel *>(u"lightCapabilities"_s));
    QVERIFY(!editor.findChild<QPushButton *>(u"blinkLight"_s));
    QVERIFY(editor.findChild<QWidget *>(u"lightBrightness"_s)->isVisible());
    QStringList modes;
    for (QPushButton *button : editor.findChild<QWidget *>(u"lightModePicker"_s)->findChildren<QPushButton *>()) {
        modes << button->text();
    }
    // With no light to rule a mode out, all five are offered. The list also fixes their order in
    // the picker.
    QCOMPARE(modes, (QStringList { u"Dim"_s, u"Colour"_s, u"White"_s, u"Gradient"_s, u"Effect"_s }));
    QSignalSpy edited(&editor, &SceneLightEditor::draftEdited);
    editor.chooseMode(SceneLightMode::effect);
    QCOMPARE(editor.draft().effect, "candle");
    QCOMPARE(editor.findChildren<QPushButton *>(QRegularExpression(u"^effect_"_s)).size(), 3);
    editor.chooseMode(SceneLightMode::gradient);
    QCOMPARE(editor.draft().gradientPoints.size(), 5U);
    // Two mode changes, two signals: filling in the effect or the gradient points is part of the
    // same edit and is not told separately.
    QCOMPARE(edited.count(), 2);
    editor.chooseMode(SceneLightMode::effect);
    editor.show();
    testsupport::verifyKeyboardButton(editor.findChild<QPushButton *>(u"effect_fire"_s));
    QCOMPARE(editor.draft().effect, "fire");
}

void TestSceneLightEditor::effectTilesFillTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("the detail pane at its narrowest") << 440;
    QTest::newRow("the detail pane at its widest") << 760;
}

void TestSceneLightEditor::effectTilesFillTheWidth()
{
    QFETCH(int, width);
    // Eight values but seven effects, as "no_effect" gets no tile. The number is enough to need
    // more than one row at the narrow width.
    const pellanor::Light seven = light(R"({"id": "e", "owner": {"rid": "d", "rtype": "device"},
        "color": {"xy": {"x": 0.3, "y": 0.3}}, "effects": {"effect_values": ["no_effect", "candle", "fire", "prism",
        "sparkle", "opal", "glisten", "underwater"], "status_values": [], "effect": "no_effect"}})");
    SceneLightEditor editor(*m_bridge, action(SceneLightMode::effect), seven, {});
    // heightForWidth gives a negative value when the layout's height does not depend on its width,
    // and 900 is used then.
    editor.resize(width, editor.heightForWidth(width) > 0 ? editor.heightForWidth(width) : 900);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *grid = editor.findChild<QWidget *>(u"effectGrid"_s);
    QVERIFY(grid && grid->isVisible());
    const QList<QPushButton *> tiles = grid->findChildren<QPushButton *>(QRegularExpression(u"^effect_"_s));
    QCOMPARE(tiles.size(), 7);
    // The first row holds as many tiles of at least 110 as fit with 8 between them; none runs past the grid.
    const int fit = std::max(1, (grid->width() + 8) / 118);
    // A row of n tiles with gaps needs 118n - 8, which is where the 8 and the 118 above come from:
    // a grid 440 wide gives 448 / 118, so 3 tiles. The first row is then found as the tiles that
    // share the first one's top edge.
    const int top = tiles.front()->geometry().top();
    const auto firstRow
        = std::count_if(tiles.begin(), tiles.end(), [&](QPushButton *tile) { return tile->geometry().top() == top; });
    QCOMPARE(int(firstRow), std::min(fit, 7));
    for (QPushButton *tile : tiles) {
        QVERIFY(tile->width() >= 110);
        // QRect::right() is the last pixel inside the tile, one less than x plus width, so a tile
        // that ends exactly at the grid's edge still passes.
        QVERIFY(tile->geometry().right() < grid->width());
    }
    VERIFY_NO_CLIPPED_TEXT(editor);
    vrktest::saveShot(editor, u"scene-light-effects-%1"_s.arg(width));
}

void TestSceneLightEditor::sectionsFollowTheDraft()
{
    // An on/off plug in the brightness mode shows the header and the switch only.
    SceneLightEditor plug(*m_bridge, action(SceneLightMode::brightness), light(onOff), {});
    plug.resize(800, 600);
    plug.show();
    // The controls exist but are hidden, so they can be found and asked. The capabilities label of
    // an unknown light, by contrast, is not there at all.
    QVERIFY(!plug.findChild<QWidget *>(u"lightBrightness"_s)->isVisible());
    QVERIFY(!plug.findChild<QWidget *>(u"lightModePicker"_s)->isVisible());
    QCOMPARE(plug.findChild<QLabel *>(u"lightCapabilities"_s)->text(), u"On/off"_s);

    // Off hides everything below the switch and keeps the values for when it is on again.
    SceneLightDraft white = action(SceneLightMode::temperature);
    white.mirek = 300;
    SceneLightEditor editor(*m_bridge, white, light(white454), {});
    editor.resize(800, 600);
    editor.show();
    QVERIFY(editor.findChild<QWidget *>(u"lightTemperature"_s)->isVisible());
    // The "On" switch, used by keyboard as a user would.
    auto *on = editor.findChild<HueSwitch *>(u"lightOn"_s);
    QVERIFY(on && on->isOn());
    QTest::keyClick(on, Qt::Key_Space);
    QCOMPARE(editor.draft().on, false);
    QVERIFY(!on->isOn());
    QVERIFY(!editor.findChild<QWidget *>(u"lightBrightness"_s)->isVisible());
    QVERIFY(!editor.findChild<QWidget *>(u"lightTemperature"_s)->isVisible());
    QTest::keyClick(on, Qt::Key_Space);
    QVERIFY(editor.findChild<QWidget *>(u"lightTemperature"_s)->isVisible());
    // The whole draft is compared: switching off and on again must leave brightness and mirek just
    // as they were.
    QCOMPARE(editor.draft(), white);

    editor.findChild<QPushButton *>(u"preset2200"_s)->click();
    // The preset comes out at 455 and is held to the 454 this light ends at.
    QCOMPARE(editor.draft().mirek, 454);
}

void TestSceneLightEditor::controlsActOnWhatStands_data()
{
    QTest::addColumn<testsupport::ControlUse>("first");
    QTest::addColumn<testsupport::ControlUse>("second");
    QTest::addColumn<SceneLightDraft>("expected");
    SceneLightDraft white = action(SceneLightMode::temperature);
    white.mirek = 300;
    // Starts from the same draft as the test itself, so a field that a row does not name, such as
    // the 300 in the last one, has to come through untouched.
    const auto with = [&](double brightness, int mirek, bool on = true) {
        SceneLightDraft made = white;
        made.brightness = brightness;
        made.mirek = mirek;
        made.on = on;
        return made;
    };
    // The second control must work on the draft as the first left it. Had the preset kept the
    // draft from when it was built, the brightness would fall from 40 back to 70.
    QTest::newRow("brightness, then preset")
        << brightnessTo(40) << testsupport::click(u"preset2200"_s) << with(40, 454);
    QTest::newRow("preset, then brightness")
        << testsupport::click(u"preset4000"_s) << brightnessTo(40) << with(40, 250);
    QTest::newRow("white, then brightness") << mirekTo(200) << brightnessTo(40) << with(40, 200);
    QTest::newRow("brightness, then white") << brightnessTo(40) << mirekTo(200) << with(40, 200);
    // Off keeps the values set before it; only the switch changes.
    QTest::newRow("brightness, then off") << brightnessTo(40) << switchOnOff() << with(40, 300, false);
}

void TestSceneLightEditor::controlsActOnWhatStands()
{
    QFETCH(testsupport::ControlUse, first);
    QFETCH(testsupport::ControlUse, second);
    QFETCH(SceneLightDraft, expected);
    SceneLightDraft white = action(SceneLightMode::temperature);
    white.mirek = 300;
    SceneLightEditor editor(*m_bridge, white, light(white454), {});
    // Holds the draft of the latest signal, so it must already contain the effect of both uses. It
    // stays empty if nothing was told, which is checked before it is read.
    std::optional<SceneLightDraft> told;
    connect(&editor, &SceneLightEditor::draftEdited, &editor, [&](const SceneLightDraft &draft) { told = draft; });
    testsupport::useInTurn(editor, first, second);
    // The scene editor is told, and saves, both uses.
    QVERIFY(told);
    QCOMPARE(*told, expected);
    QCOMPARE(editor.draft(), expected);
}

void TestSceneLightEditor::modeChangedByThePageIsFitted()
{
    SceneLightDraft colour = action(SceneLightMode::color);
    // Out of the light's range, yet harmless in colour mode, where the mirek is not used. It comes
    // to matter when the mode changes.
    colour.mirek = 600;
    SceneLightEditor editor(*m_bridge, colour, light(white454), {});
    QSignalSpy edited(&editor, &SceneLightEditor::draftEdited);
    SceneLightDraft reverted = colour;
    reverted.mode = SceneLightMode::temperature; // as Revert would bring it back
    // A draft handed in with a new mode is fitted as if the user had chosen it: 600 becomes 454.
    // The editor has to report this, since the caller's own copy still says 600.
    editor.setDraft(reverted);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(editor.draft().mirek, 454);
    editor.setDraft(editor.draft()); // the same mode: nothing to fit
    // A draft in the mode already shown is taken over silently. Reporting it would send the page's
    // own update straight back to it.
    QCOMPARE(edited.count(), 1);
}

void TestSceneLightEditor::picksAreClampedToTheGamut()
{
    const pellanor::Light gamutA = light(R"({"id": "a", "owner": {"rid": "d", "rtype": "device"},
        "color": {"xy": {"x": 0.3, "y": 0.3}, "gamut_type": "A"}})");
    SceneLightEditor editor(*m_bridge, action(SceneLightMode::color), gamutA, { { 0, 0, 1 } });
    const pellanor::RGB blue { 0, 0, 1 };
    editor.pickSwatch(blue);
    QCOMPARE(editor.draft().xy, pellanor::HueColor::clamp(pellanor::HueColor::xy(blue).xy, pellanor::HueColor::gamutA));
    // Makes sure that the colour picked really lies outside gamut A. For one inside, the
    // comparison above would hold even if nothing were clamped.
    QVERIFY(!pellanor::HueColor::isInside(pellanor::HueColor::xy(blue).xy, pellanor::HueColor::gamutA));
}

void TestSceneLightEditor::gradientControls()
{
    SceneLightDraft draft = action(SceneLightMode::gradient);
    draft.gradientPoints = { p0, p1, p2 };
    SceneLightEditor editor(*m_bridge, draft, gradientLight(3), { { 1, 0, 0 } });
    editor.resize(900, 700);
    editor.show();
    // One stepper, labelled by the count; its arrows are the keyboard's.
    auto *count = editor.findChild<QSpinBox *>(u"gradientCountStepper"_s);
    QCOMPARE(count->text(), u"Points: 3"_s);
    // The upper end follows the number of points this light can take, three here.
    QCOMPARE(count->maximum(), 3);
    QCOMPARE(QAccessible::queryAccessibleInterface(count)->text(QAccessible::Name), u"Points"_s);
    QVERIFY(!editor.findChild<QLabel *>(u"gradientCount"_s));
    QCOMPARE(editor.findChild<QComboBox *>(u"gradientStyle"_s)->currentText(), u"Palette"_s); // none chosen yet
    // The box shows the default style, but showing it is no edit: the draft stays without a mode
    // until the user picks one.
    QVERIFY(!editor.draft().gradientMode);

    // A handle is known by its index written as text. The ID is turned into a number first and
    // then checked against the list, so "one" and "7" both leave the points alone.
    editor.movePoint(u"1"_s, p4);
    QCOMPARE(editor.draft().gradientPoints[1], p4);
    editor.movePoint(u"one"_s, p3); // ids that are no number are ignored
    editor.movePoint(u"7"_s, p3);
    QCOMPARE(editor.draft().gradientPoints, (std::vector<XY> { p0, p4, p2 }));

    editor.selectPoint(2);
    editor.pickSwatch({ 1, 0, 0 });
    // The colour goes to the selected point and is clamped to gamut C, as the light names no
    // gamut.
    QCOMPARE(editor.draft().gradientPoints[2], pickedXY({ 1, 0, 0 }, pellanor::HueColor::gamutC));
    // isVisibleTo asks about the field relative to the editor, so the answer does not depend on
    // the window having reached the screen.
    QVERIFY(editor.findChild<QWidget *>(u"gradientPointHex"_s)->isVisibleTo(&editor));
    editor.selectPoint(5); // outside the list: no hex field, picks change nothing
    QVERIFY(!editor.findChild<QWidget *>(u"gradientPointHex"_s)->isVisibleTo(&editor));
    const std::vector<XY> before = editor.draft().gradientPoints;
    editor.pickSwatch({ 0, 1, 0 });
    QCOMPARE(editor.draft().gradientPoints, before);

    editor.chooseStyle("random_pixelated");
    QCOMPARE(editor.draft().gradientMode, std::optional<std::string>("random_pixelated"));
    // Selects a real point again, which brings the hex field back for the text check and the
    // picture.
    editor.selectPoint(0);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.findChild<QPushButton *>(u"gradientMirror"_s)->font(), textFont(TextStyle::callout)); // small
    VERIFY_NO_CLIPPED_TEXT(editor);
    vrktest::saveShot(editor, u"scene-light-gradient"_s);
    // A key press on the stepper takes the same way as a click on its arrow, and lowers the count
    // from 3 to 2.
    QTest::keyClick(count, Qt::Key_Down);
    QCOMPARE(editor.draft().gradientPoints.size(), std::size_t(2));
    QCOMPARE(count->text(), u"Points: 2"_s);
    // The change of count shows in the point buttons once the event loop has run, hence the retry.
    // Looking the button up again for the keyboard check avoids holding a pointer across that
    // change.
    QTRY_VERIFY(testsupport::shownControl<QToolButton>(editor, u"gradientPoint1"_s));
    testsupport::verifyKeyboardButton(testsupport::shownControl<QToolButton>(editor, u"gradientPoint1"_s));
}

VRK_TEST_MAIN(TestSceneLightEditor)
#include "TestSceneLightEditor.moc"
