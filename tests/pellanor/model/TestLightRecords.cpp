/*
 * Checks how JSON light, grouped light and group records decode, how absent values differ from
 * empty ones, and what is derived from the result. Most tests splice JSON blocks into one minimal
 * light record, decode it through a shared helper, and compare fields or derived values. The
 * table-driven tests come in pairs: a slot ending in _data adds rows, and Qt Test then runs the
 * slot of the same base name once per row. Expected failures go through the decoding table,
 * because the shared helper ends the program when its record is rejected.
 */
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "support/Json.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using vrktest::decode;
using vrktest::encoded;
using vrktest::json;

namespace
{

// A light object with the given blocks after its required keys.
std::string lightRecord(std::string_view blocks = {})
{
    // The object is left open here so that blocks can follow. They must be comma-separated members
    // without a leading or trailing comma.
    std::string text = R"({"id": "l1", "owner": {"rid": "d1", "rtype": "device"}, "type": "light")";
    // Without this check an empty argument would leave a comma before the closing brace, which is
    // not valid JSON.
    if (!blocks.empty()) {
        text += ", ";
        text += blocks;
    }
    return text + "}";
}

// Use this just for blocks that must decode. A rejected record ends the run in qFatal, so the
// dereference below it is reached with a value present.
Light lightWith(std::string_view blocks)
{
    const std::optional<Light> decoded = decode<Light>(lightRecord(blocks));
    if (!decoded) {
        // A string_view need not end in a null character, which %s requires, hence the copy into a
        // std::string.
        qFatal("light fixture does not decode: %s", std::string(blocks).c_str());
    }
    return *decoded;
}

using Decodes = std::function<bool(const JSONValue &)>;

// Maps the text in the "record" column to a decoder, so one test body can serve three record types
// that share no common base here.
const std::map<QString, Decodes> &lightDecoders()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::map<QString, Decodes> table {
        { u"Light"_qs, [](const JSONValue &j) { return j.decode<Light>().has_value(); } },
        { u"GroupedLight"_qs, [](const JSONValue &j) { return j.decode<GroupedLight>().has_value(); } },
        { u"HueGroup"_qs, [](const JSONValue &j) { return j.decode<HueGroup>().has_value(); } },
    };
    return table;
}

}

// Table columns below hold these types, and Qt Test stores column values through the meta-type
// system. The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(std::vector<std::string>)

class TestLightRecords final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds this slot by its name and runs it after each test function, and after each row
    // of a table-driven one.
    void cleanup() { testsupport::drainPostedEvents(); }
    void decoding_data();
    void decoding();
    void blocksKeepWhatTheyRead();
    void absentDiffersFromEmpty();
    void writingLeavesAbsentFieldsOut();
    void lightNameAndDefaults();
    void gamut_data();
    void gamut();
    void activeEffect_data();
    void activeEffect();
    void availableEffects_data();
    void availableEffects();
    void displayRGB_data();
    void displayRGB();
    void groupDerivedValues();
};

// The rows pin one rule at several depths: a missing required key or a value of the wrong kind
// rejects the whole record, even deep inside an optional block.
void TestLightRecords::decoding_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");

    // Values must be streamed in the order of the columns and with their exact types, which is why
    // the text is converted to QString and QByteArray first.
    const auto row = [](const char *name, const char *record, const std::string &text, bool decodes) {
        QTest::newRow(name) << QString::fromLatin1(record) << QByteArray::fromStdString(text) << decodes;
    };
    row("bare light", "Light", lightRecord(), true);
    // Covers two depths: "identify" is ignored at the top level and "x_y" inside a block that is
    // otherwise read.
    row("unknown keys ignored", "Light", lightRecord(R"("identify": {}, "dimming": {"brightness": 5, "x_y": 1})"),
        true);
    row("light without owner", "Light", R"({"id": "l1"})", false);
    row("owner without rtype", "Light", R"({"id": "l1", "owner": {"rid": "d1"}})", false);
    // Null counts as absent, so it fails for a required key such as this one but passes for the
    // optional blocks in "null block is absent".
    row("null id", "Light", R"({"id": null, "owner": {"rid": "d1", "rtype": "device"}})", false);
    // The block itself is optional, but once present it must be complete; the decoder does not
    // drop it and keep the rest of the light.
    row("on block without on", "Light", lightRecord(R"("on": {})"), false);
    row("on as a number", "Light", lightRecord(R"("on": {"on": 1})"), false);
    row("null block is absent", "Light", lightRecord(R"("on": null, "dimming": null)"), true);
    row("optional text of another kind", "Light", lightRecord(R"("mode": 3)"), false);
    // Integers are judged by value, not spelling: 0.5 has a fraction and is refused, while 2.0 in
    // the next row equals 2 and is accepted.
    row("fractional service id", "Light", lightRecord(R"("service_id": 0.5)"), false);
    row("integral service id written as 2.0", "Light", lightRecord(R"("service_id": 2.0)"), true);
    row("mirek schema missing its maximum", "Light",
        lightRecord(R"("color_temperature": {"mirek_schema": {"mirek_minimum": 153}})"), false);
    row("null mirek", "Light", lightRecord(R"("color_temperature": {"mirek": null})"), true);
    row("gradient point without color", "Light", lightRecord(R"("gradient": {"points": [{}]})"), false);
    row("gradient colour without xy", "Light", lightRecord(R"("gradient": {"points": [{"color": {}}]})"), false);
    row("gamut missing a corner", "Light",
        lightRecord(R"("color": {"gamut": {"red": {"x": 1, "y": 0}, "green": {"x": 0, "y": 1}}})"), false);
    row("image that is no reference", "Light", lightRecord(R"("metadata": {"image": "img"})"), false);
    row("control id as text", "Light", lightRecord(R"("metadata": {"control_id": "1"})"), false);
    row("a number among effect names", "Light", lightRecord(R"("effects": {"effect_values": ["candle", 3]})"), false);
    row("effect values not a list", "Light", lightRecord(R"("effects_v2": {"action": {"effect_values": "candle"}})"),
        false);
    // None of these five blocks has a required member, unlike "on", where an empty object is
    // rejected.
    row("empty effect blocks", "Light",
        lightRecord(R"("alert": {}, "signaling": {}, "effects": {}, "effects_v2": {}, "timed_effects": {})"), true);
    // This block is kept as plain JSON, so an array of mixed kinds passes.
    row("powerup of any kind", "Light", lightRecord(R"("powerup": [1, "x"])"), true);
    row("grouped light without owner", "GroupedLight", R"({"id": "g1", "on": {"on": true}})", false);
    row("grouped light with a broken on", "GroupedLight",
        R"({"id": "g1", "owner": {"rid": "r1", "rtype": "room"}, "on": {"on": "yes"}})", false);
    // The list of children is required even when there are none; "room of an unknown type" passes
    // with an empty one.
    row("room without children", "HueGroup", R"({"id": "r1", "type": "room"})", false);
    row("room without type", "HueGroup", R"({"id": "r1", "children": []})", false);
    // Group types are an open set: unknown text is accepted here, and groupDerivedValues() checks
    // that it is preserved.
    row("room of an unknown type", "HueGroup", R"({"id": "r1", "type": "floor", "children": []})", true);
    // The child lacks its rtype. One bad element rejects the group instead of being skipped.
    row("room with a broken child", "HueGroup", R"({"id": "r1", "type": "room", "children": [{"rid": "x"}]})", false);
}

void TestLightRecords::decoding()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    // The local variable json hides the helper function of that name, so the call needs its
    // namespace. A record name missing from the table makes at() throw instead of adding an empty
    // decoder.
    QCOMPARE(lightDecoders().at(record)(vrktest::json(json.toStdString())), decodes);
}

void TestLightRecords::blocksKeepWhatTheyRead()
{
    const Light full = lightWith(R"(
        "id_v1": "/lights/3", "service_id": 2,
        "metadata": {"name": "Desk", "archetype": "desk_lamp", "function": "functional",
                     "image": {"rid": "i1", "rtype": "public_image"}, "control_id": 0},
        "dimming": {"brightness": 50},
        "color_temperature": {"mirek": null, "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}},
        "color": {"xy": {"x": 0.3, "y": 0.4}, "gamut_type": "B"},
        "dynamics": {"status": "none", "status_values": ["none"], "speed": 0.5, "speed_valid": true},
        "signaling": {"signal_values": ["on_off"], "status": {"signal": "on_off", "estimated_end": "later"}},
        "gradient": {"points": [], "mode": "random_pixelated", "points_capable": 5, "mode_values": [], "pixel_count": 24},
        "powerup": {"preset": "custom"})");

    QCOMPARE(full.idV1, std::optional<std::string>("/lights/3"));
    QCOMPARE(full.serviceId, std::optional<std::int64_t>(2));
    // A control id of 0 must arrive as a present value, distinct from the two last fields, whose
    // keys are missing.
    RECORD_COMPARE(full.metadata,
        (std::optional(HueMetadata { .name = "Desk",
            .archetype = "desk_lamp",
            .function = "functional",
            .image = ResourceRef { .rid = "i1", .rtype = ResourceType::fromRawValue("public_image") },
            .controlId = 0,
            .category = std::nullopt,
            .appdata = std::nullopt })));
    RECORD_COMPARE(full.dimming, std::optional(Dimming { .brightness = 50, .minDimLevel = std::nullopt }));
    // A null mirek and a missing mirek_valid both end as nullopt, and the null does not disturb
    // the schema beside it.
    RECORD_COMPARE(full.colorTemperature,
        std::optional(ColorTemperature {
            .mirek = std::nullopt, .mirekValid = std::nullopt, .mirekSchema = MirekSchema { 153, 500 } }));
    // Type "B" does not fill in the stored corners; the gamut field stays empty and gamut()
    // resolves the type when asked.
    RECORD_COMPARE(
        full.color, std::optional(ColorState { .xy = XY { 0.3, 0.4 }, .gamut = std::nullopt, .gamutType = "B" }));
    QCOMPARE(full.dynamics->statusValues, std::optional(std::vector<std::string> { "none" }));
    // Both sides are parsed JSON, so spacing in the source text plays no part in the comparison.
    QCOMPARE(full.signaling->status, std::optional(json(R"({"signal": "on_off", "estimated_end": "later"})")));
    QCOMPARE(full.gradient->points, std::optional(std::vector<GradientPoint>())); // present and empty
    QCOMPARE(full.gradient->pixelCount, std::optional<std::int64_t>(24));
    QCOMPARE(full.powerup, std::optional(json(R"({"preset": "custom"})")));

    // An untyped status keeps any kind of value; null leaves it absent.
    for (const char *status : { R"("busy")", "3", "true", "[1, {\"a_b\": 2}]", R"({"x_y": null})" }) {
        const Light l = lightWith(std::string(R"("signaling": {"status": )") + status + "}");
        QCOMPARE(l.signaling->status, std::optional(json(status)));
        // The round trip must return the value with its inner keys and inner nulls intact, and
        // leave out the absent signal fields. For the status 3 the text is {"status":3}.
        QCOMPARE(encoded(*l.signaling), R"({"status":)" + json(status).compactString() + "}");
    }
    // Null directly under the key means absent, whereas the null nested in {"x_y": null} above is
    // kept as data.
    QCOMPARE(lightWith(R"("signaling": {"status": null})").signaling->status, std::nullopt);
}

void TestLightRecords::absentDiffersFromEmpty()
{
    // Both lights have the block; they differ in a missing list against an empty one. Equality
    // must see this, as availableEffects() treats the two differently for the newer block.
    const Light none = lightWith(R"("effects": {})");
    const Light empty = lightWith(R"("effects": {"effect_values": []})");
    QVERIFY(none != empty);
    QVERIFY(lightWith(R"("effects_v2": {"action": {}})") != lightWith(R"("effects_v2": {})"));
    QVERIFY(lightWith(R"("effects_v2": {"action": {}})").effectsV2->action);

    // Order of the points matters; the order of keys in the JSON does not.
    const char *ab
        = R"("gradient": {"points": [{"color": {"xy": {"x": 0.1, "y": 0.2}}}, {"color": {"xy": {"x": 0.3, "y": 0.4}}}]})";
    const char *ba
        = R"("gradient": {"points": [{"color": {"xy": {"x": 0.3, "y": 0.4}}}, {"color": {"xy": {"x": 0.1, "y": 0.2}}}]})";
    QVERIFY(lightWith(ab) != lightWith(ba));
    // Reverses the top-level keys and those of the owner while keeping the points in the order of
    // ab.
    const std::optional<Light> reordered = decode<Light>(
        std::string(R"({"type": "light", )") + ab + R"(, "owner": {"rtype": "device", "rid": "d1"}, "id": "l1"})");
    QVERIFY(reordered);
    RECORD_COMPARE(*reordered, lightWith(ab));
    // Equal records must hash equally, or a lookup in an unordered container could miss one.
    QCOMPARE(std::hash<Light>()(*reordered), std::hash<Light>()(lightWith(ab)));
}

void TestLightRecords::writingLeavesAbsentFieldsOut()
{
    QCOMPARE(encoded(Dimming { .brightness = 50, .minDimLevel = std::nullopt }), R"({"brightness":50})");
    // The on flag is not optional, so its default false is written; decoding an "on" block without
    // the key would fail.
    QCOMPARE(encoded(OnState {}), R"({"on":false})");
    // The text is compared exactly, so key order counts: keys come out sorted, with mirek_maximum
    // before mirek_minimum although the initialiser gives 153 first.
    QCOMPARE(encoded(ColorTemperature { .mirek = 153, .mirekValid = true, .mirekSchema = MirekSchema { 153, 500 } }),
        R"({"mirek":153,"mirek_schema":{"mirek_maximum":500,"mirek_minimum":153},"mirek_valid":true})");
    QCOMPARE(encoded(GradientPoint(XY { 0.5, 0.25 })), R"({"color":{"xy":{"x":0.5,"y":0.25}}})");
    // An empty action that is present is written as {}, while the absent status disappears.
    // Otherwise the difference checked in absentDiffersFromEmpty() would be lost on writing.
    QCOMPARE(encoded(EffectsV2 { .action = EffectsV2::Action {}, .status = std::nullopt }), R"({"action":{}})");
    QCOMPARE(encoded(LightGradient { .points = std::vector<GradientPoint> {},
                 .mode = std::nullopt,
                 .pointsCapable = 5,
                 .modeValues = std::nullopt,
                 .pixelCount = std::nullopt }),
        R"({"points":[],"points_capable":5})");
}

void TestLightRecords::lightNameAndDefaults()
{
    // With no optional blocks at all, the light reads as off and as not dimmable, yet its
    // brightness is 100.
    const Light bare = lightWith({});
    QCOMPARE(bare.name(), "Light");
    QVERIFY(!bare.isOn());
    QCOMPARE(bare.brightness(), 100.0);
    QVERIFY(!bare.isDimmable());
    QVERIFY(!bare.supportsColor() && !bare.supportsColorTemperature() && !bare.supportsGradient());
    QCOMPARE(lightWith(R"("metadata": {"archetype": "x"})").name(), "Light");
    // An empty name is still a name; the fallback "Light" applies when the name or the whole
    // metadata block is absent.
    QCOMPARE(lightWith(R"("metadata": {"name": ""})").name(), "");
    // Being dimmable depends on the block being present, not on a level in it, and a missing level
    // still reads as 100.
    QCOMPARE(lightWith(R"("dimming": {})").brightness(), 100.0);
    QVERIFY(lightWith(R"("dimming": {})").isDimmable());
    // Support is decided by the schema: a current mirek of 300 is not enough, while the bounds 1
    // and 2 in the next check are.
    QVERIFY(!lightWith(R"("color_temperature": {"mirek": 300})").supportsColorTemperature());
    QVERIFY(lightWith(R"("color_temperature": {"mirek_schema": {"mirek_minimum": 1, "mirek_maximum": 2}})")
                .supportsColorTemperature());
    QVERIFY(lightWith(R"("mode": "streaming")").isStreaming());
    // The mode is compared with case, so "Streaming" does not match.
    QVERIFY(!lightWith(R"("mode": "Streaming")").isStreaming());

    // Grouped lights default differently: brightness is 0 where a single light gives 100, both
    // without a dimming block and with an empty one.
    const std::string owner = R"("id": "g1", "owner": {"rid": "r1", "rtype": "room"})";
    const GroupedLight group = *decode<GroupedLight>("{" + owner + "}");
    QVERIFY(!group.isOn());
    QCOMPARE(group.brightness(), 0.0);
    QCOMPARE(decode<GroupedLight>("{" + owner + R"(, "dimming": {}})")->brightness(), 0.0);
    QCOMPARE(decode<GroupedLight>("{" + owner + R"(, "dimming": {"brightness": 12.5}})")->brightness(), 12.5);
}

// The order of choice is stored corners, then the type letter, then gamut C as the fallback.
void TestLightRecords::gamut_data()
{
    QTest::addColumn<QByteArray>("blocks");
    QTest::addColumn<Gamut>("expected");
    // Must equal the corners in the JSON of the "stored gamut" row, in the order red, green, blue.
    // That row also names type A, so choosing by type first would give a different result.
    const Gamut stored { { 0.7, 0.3 }, { 0.2, 0.7 }, { 0.1, 0.1 } };
    QTest::newRow("no colour") << QByteArray() << HueColor::gamutC;
    QTest::newRow("stored gamut beats its type")
        << QByteArray(R"("color": {"gamut": {"red": {"x": 0.7, "y": 0.3}, "green": {"x": 0.2, "y": 0.7},
                      "blue": {"x": 0.1, "y": 0.1}}, "gamut_type": "A"})")
        << stored;
    QTest::newRow("type A") << QByteArray(R"("color": {"gamut_type": "A"})") << HueColor::gamutA;
    QTest::newRow("type B") << QByteArray(R"("color": {"gamut_type": "B"})") << HueColor::gamutB;
    // Type letters are matched with case, so "a" is unknown and falls back to C.
    QTest::newRow("lower-case a") << QByteArray(R"("color": {"gamut_type": "a"})") << HueColor::gamutC;
    QTest::newRow("colour without gamut or type") << QByteArray(R"("color": {})") << HueColor::gamutC;
}

void TestLightRecords::gamut()
{
    QFETCH(QByteArray, blocks);
    QFETCH(Gamut, expected);
    // lightWith() takes a view, and the temporary string behind it lives until the whole
    // comparison has finished.
    QCOMPARE(lightWith(blocks.toStdString()).gamut(), expected);
}

// The effect named in the newer block decides whenever it is present; the older block is consulted
// only without one. In either block "no_effect" is reported as no value.
void TestLightRecords::activeEffect_data()
{
    QTest::addColumn<QByteArray>("blocks");
    QTest::addColumn<std::optional<std::string>>("expected");
    QTest::newRow("nothing") << QByteArray() << std::optional<std::string>();
    QTest::newRow("older block only") << QByteArray(R"("effects": {"status": "candle"})")
                                      << std::optional<std::string>("candle");
    QTest::newRow("older block plays nothing")
        << QByteArray(R"("effects": {"status": "no_effect"})") << std::optional<std::string>();
    QTest::newRow("newer no_effect wins over older candle")
        << QByteArray(R"("effects_v2": {"status": {"effect": "no_effect"}}, "effects": {"status": "candle"})")
        << std::optional<std::string>();
    // The newer status lists "fire" as a possible value but names no current effect, so the answer
    // comes from the older block: "candle".
    QTest::newRow("newer status without effect falls back")
        << QByteArray(R"("effects_v2": {"status": {"effect_values": ["fire"]}}, "effects": {"status": "candle"})")
        << std::optional<std::string>("candle");
    QTest::newRow("newer effect") << QByteArray(
        R"("effects_v2": {"status": {"effect": "fire"}}, "effects": {"status": "candle"})")
                                  << std::optional<std::string>("fire");
}

void TestLightRecords::activeEffect()
{
    QFETCH(QByteArray, blocks);
    QFETCH(std::optional<std::string>, expected);
    QCOMPARE(lightWith(blocks.toStdString()).activeEffect(), expected);
}

// A list in the newer block's action wins even when it is empty. "no_effect" is removed from
// whichever list is used.
void TestLightRecords::availableEffects_data()
{
    QTest::addColumn<QByteArray>("blocks");
    QTest::addColumn<std::vector<std::string>>("expected");
    using List = std::vector<std::string>;
    QTest::newRow("nothing") << QByteArray() << List {};
    // Filtering keeps order and repeats: five entries lose two "no_effect" and leave candle, fire,
    // candle.
    QTest::newRow("older list without no_effect")
        << QByteArray(R"("effects": {"effect_values": ["no_effect", "candle", "no_effect", "fire", "candle"]})")
        << List { "candle", "fire", "candle" };
    QTest::newRow("newer empty list wins")
        << QByteArray(R"("effects_v2": {"action": {"effect_values": []}}, "effects": {"effect_values": ["candle"]})")
        << List {};
    // Here the action exists but has no list, which counts as absent, so the older list is used.
    QTest::newRow("newer action without list falls back")
        << QByteArray(R"("effects_v2": {"action": {}}, "effects": {"effect_values": ["candle"]})") << List { "candle" };
    QTest::newRow("newer list") << QByteArray(R"("effects_v2": {"action": {"effect_values": ["prism", "no_effect"]}})")
                                << List { "prism" };
}

void TestLightRecords::availableEffects()
{
    QFETCH(QByteArray, blocks);
    QFETCH(std::vector<std::string>, expected);
    QCOMPARE(lightWith(blocks.toStdString()).availableEffects(), expected);
}

// A mirek marked valid comes first, then xy, then a fixed warm white.
void TestLightRecords::displayRGB_data()
{
    QTest::addColumn<QByteArray>("blocks");
    QTest::addColumn<RGB>("expected");
    const char *xy = R"("color": {"xy": {"x": 0.3127, "y": 0.329}})";
    // Expected colours come from the same HueColor functions, so these rows test which source is
    // chosen and with what input, not the colour arithmetic.
    const RGB xyColor = HueColor::rgb(XY { 0.3127, 0.329 }, 1, true);
    // The first fragment ends in a comma because xy is appended to it; + binds tighter than <<, so
    // the column gets one joined value. Mirek 250 gives 1,000,000 / 250 = 4000 K.
    QTest::newRow("valid mirek beats xy") << QByteArray(R"("color_temperature": {"mirek": 250, "mirek_valid": true}, )")
            + xy << HueColor::rgbFromKelvin(1'000'000.0 / 250);
    // Raising the divisor to at least 1 avoids a division by zero and, in the next row, a negative
    // temperature; both give 1,000,000 K.
    QTest::newRow("mirek 0 counts as 1") << QByteArray(R"("color_temperature": {"mirek": 0, "mirek_valid": true})")
                                         << HueColor::rgbFromKelvin(1'000'000);
    QTest::newRow("negative mirek counts as 1")
        << QByteArray(R"("color_temperature": {"mirek": -20, "mirek_valid": true})")
        << HueColor::rgbFromKelvin(1'000'000);
    QTest::newRow("mirek not valid: xy") << QByteArray(R"("color_temperature": {"mirek": 250, "mirek_valid": false}, )")
            + xy << xyColor;
    // A missing validity flag is treated like false: the mirek of 250 is passed over in favour of
    // xy.
    QTest::newRow("validity unknown: xy") << QByteArray(R"("color_temperature": {"mirek": 250}, )") + xy << xyColor;
    // The flag alone is not enough. With no mirek and no xy the result is the same as for a bare
    // light, 1,000,000 / 366, or about 2732 K.
    QTest::newRow("valid without mirek, no xy")
        << QByteArray(R"("color_temperature": {"mirek_valid": true})") << HueColor::rgbFromKelvin(1'000'000.0 / 366);
    QTest::newRow("nothing: warm white") << QByteArray() << HueColor::rgbFromKelvin(1'000'000.0 / 366);
}

void TestLightRecords::displayRGB()
{
    QFETCH(QByteArray, blocks);
    QFETCH(RGB, expected);
    QCOMPARE(lightWith(blocks.toStdString()).displayRGB(), expected);
}

void TestLightRecords::groupDerivedValues()
{
    // The argument has to supply the required type and, as it follows a comma, cannot be empty.
    // The result is dereferenced unchecked, so the text must decode.
    const auto group = [](std::string_view rest) {
        return *decode<HueGroup>(std::string(R"({"id": "g1", "children": [], )") + std::string(rest) + "}");
    };
    // The fallback name depends on the type: "Home" for bridge_home, "Group" for the room, zone
    // and unknown type tested here. As with lights, an empty stored name is kept.
    QCOMPARE(group(R"("type": "bridge_home")").name(), "Home");
    QCOMPARE(group(R"("type": "room", "metadata": {})").name(), "Group");
    QCOMPARE(group(R"("type": "zone")").name(), "Group");
    QCOMPARE(group(R"("type": "room", "metadata": {"name": ""})").name(), "");
    QCOMPARE(group(R"("type": "room")").archetype(), "other");
    QCOMPARE(group(R"("type": "room", "metadata": {"archetype": "attic"})").archetype(), "attic");

    // The first service of type grouped_light is picked: m1 is skipped for its type, g7 is
    // returned, and g8 is not considered.
    const HueGroup twoGrouped = group(R"("type": "zone", "services": [
        {"rid": "m1", "rtype": "grouped_motion"}, {"rid": "g7", "rtype": "grouped_light"},
        {"rid": "g8", "rtype": "grouped_light"}])");
    QCOMPARE(twoGrouped.groupedLightID(), std::optional<std::string>("g7"));
    // A missing services list stays absent. The ID lookup then gives no value, just as it does for
    // a list without a grouped light.
    QCOMPARE(group(R"("type": "room")").services, std::nullopt);
    QCOMPARE(group(R"("type": "room")").groupedLightID(), std::nullopt);
    QCOMPARE(group(R"("type": "room", "services": [{"rid": "m1", "rtype": "grouped_motion"}])").groupedLightID(),
        std::nullopt);

    const HueGroup unknown = group(R"("type": "floor")");
    // ref() joins the group's own id and type, so the unknown text "floor" must survive decoding.
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(unknown.ref(), (ResourceRef { .rid = "g1", .rtype = ResourceType::fromRawValue("floor") }));
    QCOMPARE(unknown.name(), "Group");
}

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below, after the class definition.
VRK_TEST_GUILESS_MAIN(TestLightRecords)
#include "TestLightRecords.moc"
