/*
 * Checks the palette part of a scene draft on two levels. The first tests call the free functions
 * of ScenePaletteEditing on a plain SceneDraft and an optional selected id, both of which those
 * functions change in place. The last two put a ScenePaletteEditor on screen and check that its
 * widgets, selection and draft move together. Colours are built from a hue, stored as xy points
 * and read back as a hue, so hue checks allow a small tolerance. The editor remakes swatches and
 * its add button through posted events, so tests wait or drain events before looking widgets up
 * again.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/editor/ScenePaletteEditor.h"
#include "pellanor/color/HueColor.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"
#include "support/DrainPostedEvents.h"
#include "support/KeyboardRoad.h"
#include "support/PageTexts.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using namespace vantrelisk::ScenePaletteEditing;
using pellanor::SceneDraft;
using pellanor::SceneLightDraft;
using pellanor::SceneLightMode;
using pellanor::ScenePaletteDraft;
using pellanor::XY;

namespace
{

// Hue is a fraction of a turn, not degrees. The colour is made at saturation 0.85 and full value,
// and only its xy point is kept; brightness is stored beside it and does not affect the point.
ScenePaletteDraft::ColorEntry colorAt(double hue, double brightness)
{
    ScenePaletteDraft::ColorEntry entry;
    entry.xy = pellanor::HueColor::xy(pellanor::RGB::fromHSV(hue, 0.85, 1)).xy;
    entry.brightness = brightness;
    return entry;
}

// Gives each hue its own entry, in the order listed, all at one brightness. A test that needs
// unequal brightnesses changes an entry afterwards, as addColor() does.
SceneDraft withColors(std::initializer_list<double> hues, double brightness = 60)
{
    SceneDraft draft;
    for (double hue : hues) {
        draft.palette.colors.push_back(colorAt(hue, brightness));
    }
    return draft;
}

// The first point becomes the light's xy in whatever mode is asked for, while the full list is
// kept for gradient mode only. Without points the action keeps the colour that fresh() gave it,
// which suits a temperature light.
SceneLightDraft lightAction(SceneLightMode mode, bool on, double brightness, std::vector<XY> points = {})
{
    SceneLightDraft action = SceneLightDraft::fresh("l", brightness);
    action.mode = mode;
    action.on = on;
    // front() on an empty vector is undefined, so the guard is needed for calls that leave out the
    // points.
    if (!points.empty()) {
        action.xy = points.front();
        if (mode == SceneLightMode::gradient) {
            action.gradientPoints = points;
        }
    }
    return action;
}

// The tolerance absorbs the loss from turning a hue into xy and back. It does not wrap: 0.9999 and
// 0.0001 count as far apart, so expected hues are kept away from the ends of the turn.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-3;
}

}

class TestScenePaletteEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row, so widgets waiting for a deferred
    // delete are gone before the next one starts.
    void cleanup() { testsupport::drainPostedEvents(); }
    void texts();
    void addColor();
    void removeFollowsTheSelection();
    void fillFromLights_data();
    void fillFromLights();
    void fillKeepsWhitesEffectsAndBrightness();
    void generate();
    void whiteBrightnessAndEffect();
    void editorFollowsThePalette();
    void shownTexts();
};

void TestScenePaletteEditor::texts()
{
    QCOMPARE(colorsTitle(withColors({ 0.1, 0.2, 0.3 }).palette), u"Colours (3 of 9)"_s);
    QCOMPARE(brightnessBadge(49.5), u"50"_s);
    // 0.625 is exact in binary, so this is a true tie at 62.5, and it must round up to 63.
    QCOMPARE(speedText(0.625), u"63%"_s);
}

void TestScenePaletteEditor::addColor()
{
    SceneDraft draft;
    std::optional<QUuid> selected;
    // The namespace is spelled out because the test class has a slot of the same name, which would
    // hide the free function. fillFromLights and generate need it for the same reason.
    ScenePaletteEditing::addColor(draft, selected);
    QCOMPARE(draft.palette.colors.size(), 1U);
    // With no colour to start from, the new one takes fixed defaults: hue 0.08, saturation 0.85
    // and brightness 80.
    QVERIFY(near(swatchHue(draft.palette.colors[0].xy), 0.08));
    QVERIFY(near(pellanor::HueColor::rgb(draft.palette.colors[0].xy, 1, true).hsv().s, 0.85));
    QCOMPARE(draft.palette.colors[0].brightness, 80.0);
    QCOMPARE(selected, draft.palette.colors[0].id);

    // From the selected colour, wrapping past one turn, appended after the last.
    draft = withColors({ 0.95, 0.5 });
    // The first colour gets 35 while the last stays at 60, so the 35 expected below proves that
    // the selected colour, not the last one, is the reference.
    draft.palette.colors[0].brightness = 35;
    selected = draft.palette.colors[0].id;
    ScenePaletteEditing::addColor(draft, selected);
    QCOMPARE(draft.palette.colors.size(), 3U);
    // A new colour lies 0.12 of a turn after its reference: 0.95 + 0.12 = 1.07, which wraps to
    // 0.07.
    QVERIFY(near(swatchHue(draft.palette.colors[2].xy), 0.07));
    QCOMPARE(draft.palette.colors[2].brightness, 35.0);
    QCOMPARE(selected, draft.palette.colors[2].id);

    // A selection no colour carries: the last colour is the reference.
    selected = QUuid::createUuid();
    ScenePaletteEditing::addColor(draft, selected);
    // The expected hue is worked out from the stored reference, about 0.07 + 0.12 = 0.19, so the
    // conversion error of the earlier colour does not add to this one's.
    QVERIFY(near(swatchHue(draft.palette.colors[3].xy), std::fmod(swatchHue(draft.palette.colors[2].xy) + 0.12, 1)));
}

void TestScenePaletteEditor::removeFollowsTheSelection()
{
    SceneDraft draft = withColors({ 0.1, 0.4, 0.7 });
    // The ids are copied first because removals shift the indexes and invalidate references into
    // the vector.
    const QUuid first = draft.palette.colors[0].id, second = draft.palette.colors[1].id,
                third = draft.palette.colors[2].id;
    std::optional<QUuid> selected = third;
    removeColor(draft, selected, second); // another colour: the selection stays
    QCOMPARE(selected, third);
    removeColor(draft, selected, third); // the selected one: the first remaining
    QCOMPARE(selected, first);
    // With the last colour gone there is nothing to fall back on, so the selection must become
    // empty and not keep a dead id.
    removeColor(draft, selected, first);
    QCOMPARE(selected, std::nullopt);
    QVERIFY(draft.palette.colors.empty());
}

// In each row, brightness is expected twice: on each filled colour and as the single dimming value
// of the palette.
void TestScenePaletteEditor::fillFromLights_data()
{
    QTest::addColumn<std::vector<SceneLightDraft>>("lights");
    QTest::addColumn<std::vector<XY>>("colors");
    QTest::addColumn<double>("brightness");
    // a and b differ by 0.005 on each axis, close enough to count as one colour; c is far from
    // both.
    const XY a { .x = 0.3, .y = 0.3 }, b { .x = 0.305, .y = 0.305 }, c { .x = 0.6, .y = 0.35 };
    // A light that is off gives neither its colour nor its 40. The palette ends without colours,
    // and the brightness falls back to 80.
    QTest::newRow("nothing on") << std::vector<SceneLightDraft> { lightAction(SceneLightMode::color, false, 40, { a }) }
                                << std::vector<XY> {} << 80.0;
    // The temperature light adds no colour but counts in the mean: (40 + 60 + 20) / 3 = 40, where
    // the two colour lights alone would give 50. Of the two near colours the first one met is
    // kept.
    QTest::newRow("near colours once, mean of every lit light")
        << std::vector<SceneLightDraft> { lightAction(SceneLightMode::color, true, 40, { a }),
               lightAction(SceneLightMode::color, true, 60, { b }), lightAction(SceneLightMode::temperature, true, 20) }
        << std::vector<XY> { a } << 40.0;
    std::vector<XY> five;
    for (int i = 0; i < 5; ++i) {
        five.push_back({ .x = 0.15 + 0.1 * i, .y = 0.2 });
    }
    std::vector<XY> six = five;
    six.push_back(c);
    // The gradient light's xy equals its first point, which must still appear only once. The five
    // points come first and then c, as the lights are listed.
    QTest::newRow("gradient points first, in light order")
        << std::vector<SceneLightDraft> { lightAction(SceneLightMode::gradient, true, 50, five),
               lightAction(SceneLightMode::color, true, 50, { c }) }
        << six << 50.0;
    std::vector<SceneLightDraft> many;
    std::vector<XY> firstNine;
    for (int i = 0; i < 11; ++i) {
        // Eleven points 0.05 apart in x, too far from each other to be merged, so the limit of
        // nine alone decides what is dropped: x from 0.1 to 0.5 stays, 0.55 and 0.6 go.
        const XY point { .x = 0.1 + 0.05 * i, .y = 0.3 };
        many.push_back(lightAction(SceneLightMode::color, true, 70, { point }));
        if (i < 9) {
            firstNine.push_back(point);
        }
    }
    QTest::newRow("at most nine") << many << firstNine << 70.0;
}

void TestScenePaletteEditor::fillFromLights()
{
    QFETCH(std::vector<SceneLightDraft>, lights);
    QFETCH(std::vector<XY>, colors);
    QFETCH(double, brightness);
    // Starts with a selected colour that no light has, to show that filling replaces the old
    // colours and moves the selection off the old id.
    SceneDraft draft = withColors({ 0.2 });
    draft.lights = lights;
    std::optional<QUuid> selected = draft.palette.colors[0].id;
    ScenePaletteEditing::fillFromLights(draft, selected);
    std::vector<XY> got;
    for (const ScenePaletteDraft::ColorEntry &entry : draft.palette.colors) {
        got.push_back(entry.xy);
        QCOMPARE(entry.brightness, brightness);
    }
    // The loop above checks nothing when the palette is empty, so this comparison is what tests
    // the row with no light on.
    QCOMPARE(got, colors);
    QCOMPARE(draft.palette.dimming, std::vector<double> { brightness });
    QCOMPARE(selected, colors.empty() ? std::nullopt : std::optional(draft.palette.colors[0].id));
}

// Complements fillFromLights(), where the palette had no dimming and got the mean. Here a dimming
// of 55 is already set and must survive although the only light is at 30.
void TestScenePaletteEditor::fillKeepsWhitesEffectsAndBrightness()
{
    SceneDraft draft;
    draft.lights = { lightAction(SceneLightMode::color, true, 30, { XY { .x = 0.3, .y = 0.3 } }) };
    setWhite(draft, true);
    setEffect(draft, "fire");
    draft.palette.dimming = { 55 };
    // A copy taken before the fill, since the fill works on the draft in place.
    const auto whites = draft.palette.temperatures;
    std::optional<QUuid> selected;
    ScenePaletteEditing::fillFromLights(draft, selected);
    QCOMPARE(draft.palette.dimming, std::vector<double> { 55 });
    QCOMPARE(draft.palette.temperatures, whites);
    QCOMPARE(draft.palette.effects, std::vector<std::string> { "fire" });
}

void TestScenePaletteEditor::generate()
{
    SceneDraft draft;
    std::optional<QUuid> selected;
    ScenePaletteEditing::generate(draft, selected, pellanor::SceneHarmony::analogous, 7);
    QCOMPARE(draft.palette.colors.size(), 3U);
    // An empty palette gets three colours. The expected hue comes from the harmony code itself,
    // called with the same scheme and the same 7, so the test follows that code instead of
    // repeating its numbers.
    QVERIFY(near(swatchHue(draft.palette.colors[0].xy),
        pellanor::SceneHarmonies::colors(pellanor::SceneHarmony::analogous, 0.6, 0.9, 3, 7)[0].hsv().h));
    for (const ScenePaletteDraft::ColorEntry &entry : draft.palette.colors) {
        QCOMPARE(entry.brightness, 80.0);
    }
    QCOMPARE(selected, draft.palette.colors[0].id);

    draft = withColors({ 0.3, 0.4, 0.5, 0.6, 0.7 }, 45);
    // Kept as a copy because generate() overwrites the draft. An existing palette keeps its number
    // of colours, its brightness of 45 and the hue of its first colour, while the entries get new
    // ids.
    const SceneDraft before = draft;
    ScenePaletteEditing::generate(draft, selected, pellanor::SceneHarmony::triadic, 7);
    QCOMPARE(draft.palette.colors.size(), 5U);
    for (std::size_t i = 0; i < 5; ++i) {
        QCOMPARE(draft.palette.colors[i].brightness, 45.0);
        QVERIFY(draft.palette.colors[i].id != before.palette.colors[i].id);
    }
    QVERIFY(near(swatchHue(draft.palette.colors[0].xy), swatchHue(before.palette.colors[0].xy)));
}

void TestScenePaletteEditor::whiteBrightnessAndEffect()
{
    SceneDraft draft = withColors({ 0.2 }, 42);
    setWhite(draft, true);
    // Moves the white off its starting value, so that finding 366 after switching it off and on
    // proves that a new white was made.
    draft.palette.temperatures[0].mirek = 200;
    setWhite(draft, false);
    QVERIFY(draft.palette.temperatures.empty());
    setWhite(draft, true); // a new white, the earlier mirek forgotten
    QCOMPARE(draft.palette.temperatures.size(), 1U);
    QCOMPARE(draft.palette.temperatures[0].mirek, 366);
    // The new white takes its brightness from the palette's colour, which is at 42.
    QCOMPARE(draft.palette.temperatures[0].brightness, 42.0);

    setPaletteBrightness(draft, true);
    QCOMPARE(draft.palette.dimming, std::vector<double> { 42 });
    setPaletteBrightness(draft, false);
    QVERIFY(draft.palette.dimming.empty());

    setEffect(draft, "fire");
    QCOMPARE(draft.palette.effects, std::vector<std::string> { "fire" });
    setEffect(draft, "");
    QVERIFY(draft.palette.effects.empty());
}

void TestScenePaletteEditor::editorFollowsThePalette()
{
    // The braces matter: with SceneDraft() in their place, the line would declare a function
    // instead of an editor.
    ScenePaletteEditor editor(SceneDraft {});
    editor.resize(760, 900);
    editor.show();
    // Looks the button up anew on each call, because a palette change replaces it and a kept
    // pointer could dangle. Returns null when no visible one is left, which is how a full palette
    // shows.
    const auto addButton = [&]() -> QToolButton * {
        for (QToolButton *button : editor.findChildren<QToolButton *>(u"addPaletteColor"_s)) {
            if (button->isVisibleTo(&editor)) {
                return button; // replaced ones linger hidden until deleted
            }
        }
        return nullptr;
    };
    QVERIFY(addButton());
    QVERIFY(!editor.findChild<QPushButton *>(u"removePaletteColor"_s)->isVisible());
    QVERIFY(!editor.findChild<QPushButton *>(u"clearPalette"_s)->isVisible());
    // Dynamics need something in the palette to play, so with an empty one the box is disabled and
    // the hint shown.
    QVERIFY(!editor.findChild<QCheckBox *>(u"paletteAutoDynamic"_s)->isEnabled());
    QVERIFY(editor.findChild<QLabel *>(u"paletteDynamicHint"_s)->isVisible());

    editor.findChild<QCheckBox *>(u"paletteWhite"_s)->click(); // a white alone enables dynamics
    QVERIFY(editor.findChild<QCheckBox *>(u"paletteAutoDynamic"_s)->isEnabled());
    QVERIFY(!editor.findChild<QLabel *>(u"paletteDynamicHint"_s)->isVisible());

    // Created after the click on the white box, so the count covers just the colours added below.
    QSignalSpy edited(&editor, &ScenePaletteEditor::draftEdited);
    // Eight colours leave one place free, so the add button must still be there; the ninth fills
    // the palette and takes the button away. Both checks retry because the widgets are replaced
    // later than the call.
    for (int i = 0; i < 8; ++i) {
        editor.addColor();
    }
    QCOMPARE(edited.count(), 8);
    QTRY_VERIFY(addButton());
    editor.addColor();
    QTRY_VERIFY(!addButton());
    QCOMPARE(editor.findChild<SceneEditorSection *>(u"paletteColors"_s)->titleLabel()->text(), u"Colours (9 of 9)"_s);
    QVERIFY(editor.findChild<QPushButton *>(u"removePaletteColor"_s)->isVisible());
    // The whole action row is in the small control size.
    for (const QString &name :
        { u"fillFromLights"_s, u"generatePalette"_s, u"removePaletteColor"_s, u"clearPalette"_s }) {
        QCOMPARE(editor.findChild<QPushButton *>(name)->font(), controlFont(ControlSize::small));
    }
    // The Generate menu titles its schemes, the way the menu reads: "Scheme", then one item a scheme.
    const QList<QAction *> generate = editor.findChild<QPushButton *>(u"generatePalette"_s)->menu()->actions();
    QVERIFY(!generate.isEmpty());
    // A titled section of a QMenu is a separator action that carries text, hence the two checks on
    // the same action.
    QVERIFY(generate.first()->isSeparator());
    QCOMPARE(generate.first()->text(), u"Scheme"_s);
    QCOMPARE(generate.at(1)->text(), u"Complementary"_s);

    editor.findChild<QPushButton *>(u"clearPalette"_s)->click();
    QVERIFY(editor.draft().palette.colors.empty());
    QCOMPARE(editor.selected(), std::nullopt);
    QCOMPARE(editor.draft().palette.temperatures.size(), 1U); // whites stay

    // The speed moves by 1 % of its range a key press and 10 % a Page key, as the inspector's does.
    auto *speed = editor.findChild<QSlider *>(u"paletteSpeed"_s);
    // The slider counts thousandths, so 500 is a speed of 0.5. The Right key adds 10 and gives
    // 0.51; Page Up adds 100 and gives 0.61.
    speed->setValue(500);
    speed->setFocus();
    QTest::keyClick(speed, Qt::Key_Right);
    QVERIFY(near(editor.draft().speed, 0.51));
    QTest::keyClick(speed, Qt::Key_PageUp);
    QVERIFY(near(editor.draft().speed, 0.61));
    QCOMPARE(editor.findChild<QLabel *>(u"paletteSpeedText"_s)->text(), u"61%"_s);

    // Coming on screen with nothing selected selects the first colour.
    editor.hide();
    // Set while the editor is hidden and the selection is still empty from Clear All, so it is the
    // showing that must pick the first colour.
    editor.setDraft(withColors({ 0.3, 0.6 }));
    editor.show();
    QCOMPARE(editor.selected(), editor.draft().palette.colors[0].id);

    // The painted swatches and the add button are the keyboard's too: Return picks or adds.
    testsupport::drainPostedEvents(); // the swatches made anew for the new palette
    QTRY_VERIFY(addButton());
    // Pressing the button adds a colour, which is why the palette counts three right after.
    testsupport::verifyKeyboardButton(addButton());
    QCOMPARE(editor.draft().palette.colors.size(), 3U);
    testsupport::drainPostedEvents();
    QAbstractButton *second = nullptr;
    for (QAbstractButton *button : editor.findChildren<QAbstractButton *>()) {
        // A swatch is known to assistive tools by the hex value of its colour at full brightness,
        // which also serves to find it here. The visibility test skips replaced swatches that are
        // not deleted yet.
        if (button->isVisibleTo(&editor) && button->accessibleName() == QString::fromStdString(
                pellanor::HueColor::rgb(editor.draft().palette.colors[1].xy, 1, true).hex())) {
            second = button;
        }
    }
    testsupport::verifyKeyboardButton(second);
    // The colour added above had taken the selection, so finding the second one selected shows
    // that the key press on its swatch worked.
    QCOMPARE(editor.selected(), editor.draft().palette.colors[1].id);
}

void TestScenePaletteEditor::shownTexts()
{
    ScenePaletteEditor editor(withColors({ 0.1, 0.4 }));
    editor.resize(760, 900);
    editor.show();
    QCoreApplication::processEvents(); // swatches rebuilt on showing are shown by a posted call
    QStringList shown;
    // The scheme names searched for below sit in the Generate menu, which is never opened here, so
    // the collected texts must take in menu items as well.
    for (const vrktest::PageText &text : vrktest::pageTexts(editor)) {
        shown << text.text;
    }
    for (const QString &text : { u"Palette & Dynamics"_s,
             u"When recalled in dynamic mode, the bridge slowly cycles the lights through these colours."_s,
             u"Colours (2 of 9)"_s, u"Add a colour"_s, u"Fill from Lights"_s,
             u"Use the colours the scene's lights are set to"_s, u"Generate"_s, u"Complementary"_s, u"Analogous"_s,
             u"Triadic"_s, u"Split Complementary"_s, u"Tetradic"_s, u"Monochromatic"_s, u"Random"_s,
             u"Generate from First Colour"_s, u"Remove"_s, u"Clear All"_s, u"Brightness"_s, u"White"_s,
             u"Include a white for white-only lights"_s, u"Set a palette brightness (used by dimmable-only lights)"_s,
             u"Effect"_s, u"Palette effect"_s, u"None"_s, u"Dynamics"_s, u"Start dynamically when recalled"_s,
             u"60"_s, u"60%"_s }) {
        // The list is searched for whole strings, so "60" and "60%" have to be present separately.
        // The message names the text that was not found.
        QVERIFY2(shown.contains(text), qPrintable(text));
    }
    // The effect picker with its label is at most 280 wide; the speed reads in the caption font.
    QVERIFY(editor.findChild<QWidget *>(u"paletteEffectRow"_s)->width() <= 280);
    QCOMPARE(editor.findChild<QLabel *>(u"paletteSpeedText"_s)->font(), textFont(TextStyle::caption));
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class has no meta-object code and the program does not link.
VRK_TEST_MAIN(TestScenePaletteEditor)
#include "TestScenePaletteEditor.moc"
