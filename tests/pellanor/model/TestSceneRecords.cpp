/*
 * Decodes scene records from JSON text, encodes them back and checks the colours, names and states
 * derived from them. Small helpers build a minimal valid object and splice in raw JSON members, so
 * a test spells out just the part it is about. That text goes through the decoder, and the
 * resulting record is compared with literal text, another record or a colour computed by HueColor.
 * Table-driven tests get their input from the matching _data slot, whose column names and types
 * have to agree with what the test fetches.
 */
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "support/ColorCompare.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/model/HueScene.h"
#include "support/Json.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using vrktest::decode;
using vrktest::encoded;
using vrktest::json;

Q_DECLARE_METATYPE(std::optional<RGB>)

namespace
{

// Expected wherever a light that is not off names no usable colour. 366 mirek is 1,000,000 / 366,
// about 2732 K. The end of previewColors() pins the channels to literal numbers.
const RGB warmWhite = HueColor::rgbFromMirek(366);

// Builds a scene that lacks just "actions", so scene() alone does not decode. The argument is raw
// JSON members without outer braces or a leading comma: passing "speed": "fast" ends the object in
// "type": "scene", "speed": "fast"}.
std::string scene(std::string_view rest = {})
{
    std::string text = R"({"id": "s1", "group": {"rid": "r1", "rtype": "room"}, "type": "scene")";
    if (!rest.empty()) {
        text += ", ";
        text += rest;
    }
    return text + "}";
}

HueScene sceneWith(std::string_view rest)
{
    const std::optional<HueScene> decoded = decode<HueScene>(scene(rest));
    // Ends the test program and names the fixture. QVERIFY is no option here, because it leaves
    // through a bare return and this function has to return a value.
    if (!decoded) {
        qFatal("scene fixture does not decode: %s", std::string(rest).c_str());
    }
    return *decoded;
}

// Makes one element of the "actions" array. The action must be a full JSON value, braces included;
// the caller adds the brackets and commas around it.
std::string entry(std::string_view action)
{
    return R"({"target": {"rid": "l1", "rtype": "light"}, "action": )" + std::string(action) + "}";
}

}

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself but fills the table for the slot of the same name without that suffix.
class TestSceneRecords final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each table row, so events posted in
    // one run do not reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void decoding_data();
    void decoding();
    void untypedEffectsKeepTheirKind();
    void writing();
    void actionDisplayRGB_data();
    void actionDisplayRGB();
    void paletteEmptiness_data();
    void paletteEmptiness();
    void sceneNameAndActiveState_data();
    void sceneNameAndActiveState();
    void previewColors();
};

// A wrong type in a typed field, however deep, fails the entire scene. Unknown resource types and
// the contents of the raw effect lists are let through.
void TestSceneRecords::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    const auto row = [](const char *name, const std::string &text, bool decodes) {
        QTest::newRow(name) << QByteArray::fromStdString(text) << decodes;
    };
    row("id, group and no actions", scene(R"("actions": [])"), true);
    row("no actions", scene(), false);
    row("no group", R"({"id": "s1", "actions": []})", false);
    row("actions as an object", scene(R"("actions": {})"), false);
    row("entry without target", scene(R"("actions": [{"action": {}}])"), false);
    row("entry with a null action",
        scene(R"("actions": [{"target": {"rid": "l1", "rtype": "light"}, "action": null}])"), false);
    row("target of an unknown type", scene(R"("actions": [{"target": {"rid": "x", "rtype": "lamp"}, "action": {}}])"),
        true);
    // Mirek is judged by value and not by spelling: 153.5 is no whole number and fails, while
    // 153.0 in the next row is read as the integer 153.
    row("fractional mirek fails the scene",
        scene(R"("actions": [)" + entry(R"({"color_temperature": {"mirek": 153.5}})") + "]"), false);
    row("mirek written as 153.0", scene(R"("actions": [)" + entry(R"({"color_temperature": {"mirek": 153.0}})") + "]"),
        true);
    // A colour must carry its xy, whereas an empty color_temperature is legal, as the rows of
    // actionDisplayRGB_data() show.
    row("colour without xy", scene(R"("actions": [)" + entry(R"({"color": {}})") + "]"), false);
    row("fractional duration", scene(R"("actions": [)" + entry(R"({"dynamics": {"duration": 0.5}})") + "]"), false);
    row("one faulty palette white", scene(R"("actions": [], "palette": {"color_temperature": [{"dimming": {}}]})"),
        false);
    row("palette colour as text", scene(R"("actions": [], "palette": {"color": ["red"]})"), false);
    // These entries are stored as raw JSON, so neither null nor a number is an error.
    row("null palette effect entries", scene(R"("actions": [], "palette": {"effects": [null, 1]})"), true);
    row("speed as text", scene(R"("actions": [], "speed": "fast")"), false);
    row("auto dynamic as a number", scene(R"("actions": [], "auto_dynamic": 1)"), false);
    row("status of another kind", scene(R"("actions": [], "status": "active")"), false);
    row("metadata with a numeric name", scene(R"("actions": [], "metadata": {"name": 3})"), false);
}

void TestSceneRecords::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QCOMPARE(decode<HueScene>(json.toStdString()).has_value(), decodes);
}

void TestSceneRecords::untypedEffectsKeepTheirKind()
{
    const SceneLightAction empty = *decode<SceneLightAction>("{}");
    RECORD_COMPARE(empty, SceneLightAction {});
    // A null member reads as absent, but text in the same place is kept as text, since this field
    // is not tied to an object.
    QCOMPARE(decode<SceneLightAction>(R"({"effects_v2": null})")->effectsV2, std::nullopt);
    QCOMPARE(decode<SceneLightAction>(R"({"effects_v2": "x"})")->effectsV2, std::optional(JSONValue("x")));
    QCOMPARE(decode<SceneLightAction>(R"({"color_temperature": {"mirek": 153.0}})")->colorTemperature->mirek,
        std::optional<std::int64_t>(153));

    // Inside a list null is an element like the others, so two entries come back, the first a null
    // value. The empty effects_v2 list stays present and is not turned into a missing one.
    const ScenePalette palette = *decode<ScenePalette>(R"({"effects": [null, {"effect": "fire"}], "effects_v2": []})");
    QCOMPARE(palette.effects, std::optional(std::vector<JSONValue> { JSONValue(), json(R"({"effect": "fire"})") }));
    QCOMPARE(palette.effectsV2, std::optional(std::vector<JSONValue>()));

    const std::optional<HueScene> other
        = decode<HueScene>(scene(R"("actions": [{"target": {"rid": "x", "rtype": "lamp"}, "action": {}}])"));
    QCOMPARE(other->actions.front().target.rtype.rawValue(), std::string_view("lamp"));
}

// The exact text is compared, so key order counts: keys come out alphabetically, "color" before
// "on" although on is assigned first. An unset field is left out, while one that is set but empty,
// like the colorTemperature below, is written as {}.
void TestSceneRecords::writing()
{
    SceneLightAction action;
    QCOMPARE(encoded(action), "{}");
    action.on = OnState { true };
    action.color = SceneLightAction::XYColor { XY { 0.5, 0.4 } };
    QCOMPARE(encoded(action), R"({"color":{"xy":{"x":0.5,"y":0.4}},"on":{"on":true}})");

    action.colorTemperature = SceneLightAction::Mirek {};
    action.dynamics = SceneLightAction::DynamicsAction { .duration = 400, .speed = std::nullopt };
    action.effectsV2 = json(R"({"action": {"effect": "candle"}})");
    action.gradient = LightGradient { .points = std::vector { GradientPoint(XY { 0.1, 0.2 }) },
        .mode = "interpolated_palette",
        .pointsCapable = std::nullopt,
        .modeValues = std::nullopt,
        .pixelCount = std::nullopt };
    const SceneAction entry { .target = ResourceRef { .rid = "l1", .rtype = ResourceType::light }, .action = action };
    const std::string text = encoded(entry);
    QCOMPARE(text,
        R"({"action":{"color":{"xy":{"x":0.5,"y":0.4}},"color_temperature":{},"dynamics":{"duration":400},)"
        R"("effects_v2":{"action":{"effect":"candle"}},"gradient":{"mode":"interpolated_palette",)"
        R"("points":[{"color":{"xy":{"x":0.1,"y":0.2}}}]},"on":{"on":true}},"target":{"rid":"l1","rtype":"light"}})");
    RECORD_COMPARE(*decode<SceneAction>(text), entry);

    // Two kinds of absence side by side: dimming and effects are unset and vanish from the text,
    // whereas effectsV2 holds an empty list and appears as [].
    const ScenePalette palette { .color = std::vector { ScenePalette::PColor {
                                     .color = { XY { 0.6, 0.3 } }, .dimming = Dimming { 80, std::nullopt } } },
        .dimming = std::nullopt,
        .colorTemperature = std::vector { ScenePalette::PTemp {} },
        .effects = std::nullopt,
        .effectsV2 = std::vector<JSONValue> {} };
    QCOMPARE(encoded(palette),
        R"({"color":[{"color":{"xy":{"x":0.6,"y":0.3}},"dimming":{"brightness":80}}],)"
        R"("color_temperature":[{"color_temperature":{}}],"effects_v2":[]})");
    QCOMPARE(encoded(HueScene::Status {}), "{}");
    QCOMPARE(encoded(HueScene::Status { .active = "static", .lastRecall = "2024-05-12T08:00:00Z" }),
        R"({"active":"static","last_recall":"2024-05-12T08:00:00Z"})");

    // JSON has no notation for NaN. Encoding gives no value at all instead of dropping speed, so
    // one such number costs the entire action.
    SceneLightAction notANumber;
    notANumber.dynamics = SceneLightAction::DynamicsAction { .duration = std::nullopt, .speed = std::nan("") };
    QCOMPARE(JSONValue::encode(notANumber), std::nullopt);
}

// The rows pin down which source displayRGB() picks. A light switched off gives nothing; otherwise
// mirek beats xy, xy beats the first gradient point, and warm white is the last resort. Brightness
// plays no part.
void TestSceneRecords::actionDisplayRGB_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<std::optional<RGB>>("expected");
    const char *xy = R"("color": {"xy": {"x": 0.3127, "y": 0.329}})";
    const RGB d65 = HueColor::rgb(XY { 0.3127, 0.329 }, 1, true);
    QTest::newRow("empty: warm white") << QByteArray("{}") << std::optional(warmWhite);
    QTest::newRow("off with a colour") << QByteArray(R"({"on": {"on": false}, )") + xy + "}" << std::optional<RGB>();
    QTest::newRow("on with a colour") << QByteArray(R"({"on": {"on": true}, )") + xy + "}" << std::optional(d65);
    QTest::newRow("colour, dimmed, no on")
        << QByteArray(R"({"dimming": {"brightness": 5}, )") + xy + "}" << std::optional(d65);
    QTest::newRow("mirek beats colour") << QByteArray(R"({"color_temperature": {"mirek": 153}, )") + xy + "}"
                                        << std::optional(HueColor::rgbFromMirek(153));
    // A temperature without a mirek does not end the search: it moves on to xy here, and to warm
    // white in the next row, where nothing else is given.
    QTest::newRow("temperature without mirek: colour")
        << QByteArray(R"({"color_temperature": {}, )") + xy + "}" << std::optional(d65);
    QTest::newRow("temperature without mirek alone")
        << QByteArray(R"({"color_temperature": {}})") << std::optional(warmWhite);
    // Kelvin is 1,000,000 / mirek, so 0 would divide by zero and -20 would give a negative
    // temperature. Both are raised to 1 mirek, hence the expected 1,000,000 K.
    QTest::newRow("mirek 0 as 1") << QByteArray(R"({"color_temperature": {"mirek": 0}})")
                                  << std::optional(HueColor::rgbFromKelvin(1'000'000));
    QTest::newRow("mirek -20 as 1") << QByteArray(R"({"color_temperature": {"mirek": -20}})")
                                    << std::optional(HueColor::rgbFromKelvin(1'000'000));
    QTest::newRow("gradient: first point")
        << QByteArray(R"({"gradient": {"points": [{"color": {"xy": {"x": 0.3127, "y": 0.329}}},
                       {"color": {"xy": {"x": 0.6, "y": 0.3}}}]}})")
        << std::optional(d65);
    QTest::newRow("gradient without points")
        << QByteArray(R"({"gradient": {"points": []}})") << std::optional(warmWhite);
    QTest::newRow("colour beats gradient")
        << QByteArray(R"({"gradient": {"points": [{"color": {"xy": {"x": 0.6, "y": 0.3}}}]}, )") + xy + "}"
        << std::optional(d65);
}

void TestSceneRecords::actionDisplayRGB()
{
    QFETCH(QByteArray, action);
    QFETCH(std::optional<RGB>, expected);
    QCOMPARE(decode<SceneLightAction>(action.toStdString())->displayRGB(), expected);
}

// Just the colour and white lists count towards emptiness; dimming and effects do not, even when
// filled.
void TestSceneRecords::paletteEmptiness_data()
{
    QTest::addColumn<QByteArray>("palette");
    QTest::addColumn<bool>("empty");
    QTest::newRow("no lists") << QByteArray("{}") << true;
    QTest::newRow("empty lists") << QByteArray(R"({"color": [], "color_temperature": []})") << true;
    QTest::newRow("only dimming and effects")
        << QByteArray(R"({"dimming": [{"brightness": 3}], "effects": [{"effect": "fire"}], "effects_v2": [1]})")
        << true;
    QTest::newRow("a white without mirek")
        << QByteArray(R"({"color_temperature": [{"color_temperature": {}}]})") << false;
    QTest::newRow("a colour") << QByteArray(R"({"color": [{"color": {"xy": {"x": 0.1, "y": 0.1}}}]})") << false;
}

void TestSceneRecords::paletteEmptiness()
{
    QFETCH(QByteArray, palette);
    QFETCH(bool, empty);
    QCOMPARE(decode<ScenePalette>(palette.toStdString())->isEmpty(), empty);
    QCOMPARE(sceneWith(R"("actions": [], "palette": )" + palette.toStdString()).supportsDynamic(), !empty);
    // A missing list and an empty one both make isEmpty() true, yet the records are unequal. This
    // check does not depend on the row.
    QVERIFY(*decode<ScenePalette>("{}") != *decode<ScenePalette>(R"({"color": []})"));
}

// A scene is active when its status has a word and that word is not exactly "inactive". Hence
// "Inactive" with a capital and even an empty word count as active, while a status without the key
// does not.
void TestSceneRecords::sceneNameAndActiveState_data()
{
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("active");
    QTest::newRow("bare") << QByteArray() << u"Scene"_qs << false;
    QTest::newRow("empty metadata, empty status")
        << QByteArray(R"("metadata": {}, "status": {})") << u"Scene"_qs << false;
    // An empty name is returned as it is; "Scene" stands in when the name is missing.
    QTest::newRow("empty name, inactive")
        << QByteArray(R"("metadata": {"name": ""}, "status": {"active": "inactive"})") << QString() << false;
    QTest::newRow("static") << QByteArray(R"("metadata": {"name": "Read"}, "status": {"active": "static"})")
                            << u"Read"_qs << true;
    QTest::newRow("dynamic palette") << QByteArray(R"("status": {"active": "dynamic_palette"})") << u"Scene"_qs << true;
    QTest::newRow("capital Inactive") << QByteArray(R"("status": {"active": "Inactive"})") << u"Scene"_qs << true;
    QTest::newRow("empty word") << QByteArray(R"("status": {"active": ""})") << u"Scene"_qs << true;
}

void TestSceneRecords::sceneNameAndActiveState()
{
    QFETCH(QByteArray, rest);
    QFETCH(QString, name);
    QFETCH(bool, active);
    std::string fields = R"("actions": [])";
    if (!rest.isEmpty()) {
        fields += ", " + rest.toStdString();
    }
    const HueScene s = sceneWith(fields);
    QCOMPARE(s.name(), name.toStdString());
    QCOMPARE(s.isActive(), active);
}

void TestSceneRecords::previewColors()
{
    const auto colors = [](std::string_view rest) { return sceneWith(rest).previewColors(); };
    QVERIFY(colors(R"("actions": [])").empty());

    // Palette colours, then whites with a mirek; the actions are not looked at.
    const std::vector<RGB> palette
        = colors(R"("actions": [)" + entry(R"({"color_temperature": {"mirek": 200}})") + R"(],
        "palette": {"color_temperature": [{"color_temperature": {"mirek": 300}}, {"color_temperature": {}}],
                    "color": [{"color": {"xy": {"x": 0.6, "y": 0.3}}, "dimming": {"brightness": 10}},
                              {"color": {"xy": {"x": 0.6, "y": 0.3}}, "dimming": {"brightness": 90}}]})");
    const RGB red = HueColor::rgb(XY { 0.6, 0.3 }, 1, true);
    QCOMPARE(palette, (std::vector { red, red, HueColor::rgbFromMirek(300) }));

    // A palette that gives nothing falls back to the actions, skipping those switched off.
    const std::string actions = R"("actions": [)"
        + entry(R"({"on": {"on": false}, "color": {"xy": {"x": 0.6, "y": 0.3}}})") + ", "
        + entry(R"({"on": {"on": true}, "color": {"xy": {"x": 0.6, "y": 0.3}}})") + ", " + entry("{}") + "]";
    QCOMPARE(colors(actions + R"(, "palette": {"color": []})"), (std::vector { red, warmWhite }));
    // This palette has an element, so it is not empty and the scene supports dynamic play, but it
    // offers no colour. The fallback therefore depends on the colours found and not on isEmpty().
    const HueScene onlyMirekless
        = sceneWith(actions + R"(, "palette": {"color_temperature": [{"color_temperature": {}}]})");
    QCOMPARE(onlyMirekless.previewColors(), (std::vector { red, warmWhite }));
    QVERIFY(onlyMirekless.supportsDynamic());

    // Forty identical colours must come back as forty, so the preview neither cuts the list at a
    // smaller size nor merges duplicates.
    std::string forty = R"("actions": [], "palette": {"color": [)";
    for (int i = 0; i < 40; ++i) {
        forty += std::string(i ? ", " : "") + R"({"color": {"xy": {"x": 0.3, "y": 0.3}}})";
    }
    QCOMPARE(colors(forty + "]}").size(), std::size_t(40));
    // The fallback white is that of 366 mirek.
    COLOR_COMPARE_NEAR(warmWhite.r, 1.0, 1e-12);
    COLOR_COMPARE_NEAR(warmWhite.g, 0.6584341399240353, 1e-12);
    COLOR_COMPARE_NEAR(warmWhite.b, 0.3529720612681712, 1e-12);
}

VRK_TEST_GUILESS_MAIN(TestSceneRecords)
#include "TestSceneRecords.moc"
