#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/replace/LightCapabilities.h"
#include "pellanor/replace/ReplaceTestSupport.h"

using namespace pellanor;
using replacetest::parsed;

namespace
{

// Light resources of each kind the adaptation has to fit.
const char *const colourWhiteGradient = R"({"dimming":{},"color":{"gamut_type":"C"},
    "color_temperature":{"mirek_schema":{"mirek_minimum":153,"mirek_maximum":500}},"gradient":{"points_capable":5},
    "effects":{"effect_values":["candle","no_effect"]},"effects_v2":{"action":{"effect_values":["fire"]}}})";
const char *const whiteAmbiance = R"({"dimming":{},"color_temperature":{"mirek_schema":{"mirek_minimum":153,"mirek_maximum":454}},
    "effects":{"effect_values":["no_effect"]}})";
const char *const colourOnly = R"({"dimming":{},"color":{"gamut_type":"A"}})";
const char *const twoPointGradient = R"({"dimming":{},"color":{"gamut_type":"C"},"gradient":{"points_capable":2}})";
const char *const onOff = R"({"on":{"on":true}})";

QByteArray notesOf(const std::vector<std::string> &notes)
{
    QByteArray text;
    for (const std::string &note : notes) {
        text += (text.isEmpty() ? "" : "|") + QByteArray::fromStdString(note);
    }
    return text;
}

}

class TestLightCapabilities : public QObject
{
    Q_OBJECT

private slots:
    void readingAndSummary();
    void losses();
    void adapt_data();
    void adapt();
    void powerup_data();
    void powerup();
    void classicStates_data();
    void classicStates();
};

void TestLightCapabilities::readingAndSummary()
{
    const auto full = LightCapabilities::read(parsed(colourWhiteGradient));
    QVERIFY(full.dimmable && full.color);
    QCOMPARE(full.mirekRange, std::optional(LightCapabilities::MirekRange { 153, 500 }));
    QCOMPARE(full.effects, (std::set<std::string, std::less<>> { "candle", "fire", "no_effect" }));
    QCOMPARE(full.summary(), std::string("Colour + white, gradient (5 points)"));
    QCOMPARE(LightCapabilities::read(parsed(onOff)).summary(), std::string("On/off"));
    QCOMPARE(LightCapabilities::read(parsed(whiteAmbiance)).summary(), std::string("White ambiance"));

    // A colour light names its gamut type, gives the corners themselves or neither (gamut C).
    QCOMPARE(LightCapabilities::read(parsed(R"({"color":{}})")).gamut, std::optional(HueColor::gamutC));
    QCOMPARE(LightCapabilities::read(parsed(R"({"color":{"gamut_type":"A","gamut":{"red":{"x":0.6,"y":0.3},
        "green":{"x":0.2,"y":0.7},"blue":{"x":0.1,"y":0.1}}}})")).gamut->red.x, 0.6);
    QVERIFY(!LightCapabilities::read(parsed(onOff)).gamut);

    // A schema running backwards is no range; equal bounds are a range of one.
    QVERIFY(!LightCapabilities::read(parsed(
        R"({"color_temperature":{"mirek_schema":{"mirek_minimum":500,"mirek_maximum":153}}})")).mirekRange);
    QCOMPARE(LightCapabilities::read(parsed(
                 R"({"color_temperature":{"mirek_schema":{"mirek_minimum":300,"mirek_maximum":300}}})"))
                 .mirekRange->maximum,
        300);
}

void TestLightCapabilities::losses()
{
    const auto old = LightCapabilities::read(parsed(colourWhiteGradient));
    QCOMPARE(LightCapabilities::read(parsed(whiteAmbiance)).losses(old),
        (std::vector<std::string> { "colour (converted to the nearest white)", "gradient (uses its first colour)",
            "effects: candle, fire" }));
    QCOMPARE(LightCapabilities::read(parsed(onOff)).losses(old),
        (std::vector<std::string> { "colour", "white temperature", "gradient (uses its first colour)", "dimming",
            "effects: candle, fire" }));
    QCOMPARE(LightCapabilities::read(parsed(colourOnly)).losses(LightCapabilities::read(parsed(whiteAmbiance))),
        (std::vector<std::string> { "white temperature (converted to colour)" }));
    QVERIFY(old.losses(old).empty());
}

void TestLightCapabilities::adapt_data()
{
    QTest::addColumn<QByteArray>("light");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("notes");

    const QByteArray gradient3 = R"({"gradient":{"mode":"interpolated","points":[{"color":{"xy":{"x":0.6,"y":0.3}}},
        {"color":{"xy":{"x":0.2,"y":0.6}}},{"color":{"xy":{"x":0.3,"y":0.3}}}]}})";
    QTest::newRow("gradient that fits") << QByteArray(colourWhiteGradient) << gradient3 << gradient3 << QByteArray();
    QTest::newRow("gradient cut to two points")
        << QByteArray(twoPointGradient) << gradient3
        << QByteArray(R"({"gradient":{"mode":"interpolated","points":[{"color":{"xy":{"x":0.6,"y":0.3}}},
            {"color":{"xy":{"x":0.2,"y":0.6}}}]}})")
        << QByteArray("Gradient reduced to 2 points");
    QTest::newRow("gradient to its first colour")
        << QByteArray(colourOnly) << gradient3 << QByteArray(R"({"color":{"xy":{"x":0.6,"y":0.3}}})")
        << QByteArray("Gradient replaced by its first colour");
    QTest::newRow("gradient beside a colour keeps the colour")
        << QByteArray(colourOnly)
        << QByteArray(R"({"color":{"xy":{"x":0.3,"y":0.3}},"gradient":{"points":[{"color":{"xy":{"x":0.6,"y":0.3}}}]}})")
        << QByteArray(R"({"color":{"xy":{"x":0.3,"y":0.3}}})") << QByteArray("Gradient replaced by its first colour");
    QTest::newRow("colour outside gamut A is clamped quietly")
        << QByteArray(colourOnly) << QByteArray(R"({"color":{"xy":{"x":0.17,"y":0.7}}})")
        << QByteArray("clamped") << QByteArray();
    QTest::newRow("colour and temperature to a white light")
        << QByteArray(whiteAmbiance)
        << QByteArray(R"({"on":{"on":true},"color":{"xy":{"x":0.4578,"y":0.4101}},"color_temperature":{"mirek":100}})")
        << QByteArray(R"({"on":{"on":true},"color_temperature":{"mirek":367}})")
        << QByteArray("Colour converted to the nearest white");
    QTest::newRow("cold colour clamped to the range")
        << QByteArray(whiteAmbiance) << QByteArray(R"({"color":{"xy":{"x":0.25,"y":0.25}}})")
        << QByteArray(R"({"color_temperature":{"mirek":153}})") << QByteArray("Colour converted to the nearest white");
    QTest::newRow("temperature out of range") << QByteArray(whiteAmbiance)
                                              << QByteArray(R"({"color_temperature":{"mirek":600.7}})")
                                              << QByteArray(R"({"color_temperature":{"mirek":454}})") << QByteArray();
    QTest::newRow("temperature of zero on a colour light")
        << QByteArray(colourOnly) << QByteArray(R"({"color_temperature":{"mirek":0}})") << QByteArray("colour")
        << QByteArray("White temperature converted to colour");
    QTest::newRow("on/off light keeps only on")
        << QByteArray(onOff)
        << QByteArray(R"({"on":{"on":true},"dimming":{"brightness":40},"color":{"xy":{"x":0.3,"y":0.3}},
            "color_temperature":{"mirek":300},"effects":{"effect":"candle"},"effects_v2":{"action":{"effect":"no_effect"}}})")
        << QByteArray(R"({"on":{"on":true},"effects_v2":{"action":{"effect":"no_effect"}}})")
        << QByteArray("Colour dropped (light is white only)|White temperature dropped|Brightness dropped (light can't "
                      "dim)|Effect \xE2\x80\x9C" "candle\xE2\x80\x9D isn't supported");
    QTest::newRow("not an object") << QByteArray(onOff) << QByteArray("[1]") << QByteArray("[1]") << QByteArray();
}

void TestLightCapabilities::adapt()
{
    QFETCH(QByteArray, light);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, notes);
    const auto capabilities = LightCapabilities::read(parsed(light.constData()));
    const AdaptedBody fitted = capabilities.adapt(parsed(body.constData()));
    QCOMPARE(notesOf(fitted.notes), notes);
    if (expected == "clamped") {
        const auto xy = fitted.body.at("color.xy")->decode<XY>();
        QVERIFY(xy);
        QVERIFY(HueColor::isInside(*xy, *capabilities.gamut));
        QVERIFY(xy->x != 0.17);
    } else if (expected == "colour") {
        QVERIFY(fitted.body.at("color.xy.x"));
        QVERIFY(!fitted.body.find("color_temperature"));
    } else {
        QCOMPARE(fitted.body, parsed(expected.constData()));
    }
}

void TestLightCapabilities::powerup_data()
{
    QTest::addColumn<QByteArray>("light");
    QTest::addColumn<QByteArray>("powerup");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("notes");
    QTest::newRow("on/off light")
        << QByteArray(onOff)
        << QByteArray(R"({"configured":true,"dimming":{"mode":"previous"},"color":{"mode":"color_temperature","color_temperature":{"mirek":366}}})")
        << QByteArray(R"({"color":null})") << QByteArray();
    QTest::newRow("colour to white")
        << QByteArray(whiteAmbiance)
        << QByteArray(R"({"preset":"custom","color":{"mode":"color","color":{"xy":{"x":0.4578,"y":0.4101}}}})")
        << QByteArray(R"({"preset":"custom","color":{"mode":"color_temperature","color_temperature":{"mirek":367}}})")
        << QByteArray("Colour converted to the nearest white");
    QTest::newRow("white clamped, written even in range")
        << QByteArray(whiteAmbiance) << QByteArray(R"({"color":{"mode":"color_temperature","color_temperature":{"mirek":500}}})")
        << QByteArray(R"({"color":{"mode":"color_temperature","color_temperature":{"mirek":454}}})") << QByteArray();
    QTest::newRow("white to colour")
        << QByteArray(colourOnly) << QByteArray(R"({"color":{"mode":"color_temperature","color_temperature":{"mirek":250}}})")
        << QByteArray("colour") << QByteArray("Power-on white converted to colour");
    QTest::newRow("previous kept") << QByteArray(colourOnly) << QByteArray(R"({"on":{"mode":"on"},"color":{"mode":"previous"}})")
                                   << QByteArray(R"({"on":{"mode":"on"},"color":{"mode":"previous"}})") << QByteArray();
}

void TestLightCapabilities::powerup()
{
    QFETCH(QByteArray, light);
    QFETCH(QByteArray, powerup);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, notes);
    const AdaptedBody fitted = LightCapabilities::read(parsed(light.constData())).adaptPowerup(parsed(powerup.constData()));
    QCOMPARE(notesOf(fitted.notes), notes);
    if (expected == "colour") {
        QCOMPARE(fitted.body.at("color.mode")->stringValue(), std::optional<std::string>("color"));
        QVERIFY(fitted.body.at("color.color.xy.y"));
    } else {
        QCOMPARE(fitted.body, parsed(expected.constData()));
    }
}

void TestLightCapabilities::classicStates_data()
{
    QTest::addColumn<QByteArray>("light");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("notes");
    QTest::newRow("white clamped") << QByteArray(whiteAmbiance) << QByteArray(R"({"on":true,"bri":254,"ct":600})")
                                   << QByteArray(R"({"on":true,"bri":254,"ct":454})") << QByteArray();
    QTest::newRow("dimmest survives the percent") << QByteArray(whiteAmbiance) << QByteArray(R"({"bri":1,"transitiontime":4})")
                                                  << QByteArray(R"({"bri":1})") << QByteArray();
    QTest::newRow("hue and saturation carried on a colour light")
        << QByteArray(colourOnly) << QByteArray(R"({"on":true,"hue":1000,"sat":200,"effect":"colorloop"})")
        << QByteArray(R"({"on":true,"hue":1000,"sat":200,"effect":"colorloop"})")
        << QByteArray("Effect \xE2\x80\x9C" "colorloop\xE2\x80\x9D isn't supported");
    QTest::newRow("colour state for a white light")
        << QByteArray(whiteAmbiance) << QByteArray(R"({"xy":[0.4578,0.4101],"hue":1,"sat":2,"effect":"none"})")
        << QByteArray(R"({"ct":367,"effect":"none"})") << QByteArray("Colour converted to the nearest white");
}

void TestLightCapabilities::classicStates()
{
    QFETCH(QByteArray, light);
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, notes);
    const AdaptedBody fitted
        = V1LightState::adapt(parsed(state.constData()), LightCapabilities::read(parsed(light.constData())));
    QCOMPARE(fitted.body, parsed(expected.constData()));
    QCOMPARE(notesOf(fitted.notes), notes);
    QCOMPARE(V1LightState::toV2(parsed("[]")), JSONValue(JSONObject {}));
}

VRK_TEST_GUILESS_MAIN(TestLightCapabilities)
#include "TestLightCapabilities.moc"
