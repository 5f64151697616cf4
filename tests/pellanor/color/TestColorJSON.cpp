/*
 * Checks how colour values travel to and from JSON: XY, RGB and Gamut are encoded, decoded and
 * compared with fixed text or with known gamuts. Decoding and encoding both return an optional, so
 * the tests cover the failing side as well, including the error message a failed decode must
 * leave. Fixture text goes through parsed(), which ends the program on malformed JSON, so a
 * failing decode is never mistaken for a bad fixture.
 */
#include <limits>
#include <optional>
#include <string>

#include <QTest>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"
#include "support/DrainPostedEvents.h"

using pellanor::Gamut;
using pellanor::JSONError;
using pellanor::JSONValue;
using pellanor::RGB;
using pellanor::XY;

using namespace Qt::StringLiterals;

namespace
{

JSONValue parsed(std::string_view text)
{
    const auto value = JSONValue::parse(text);
    if (!value) {
        // QVERIFY cannot be used here, since it returns without a value. The length is passed
        // along because a string_view need not end in a null character.
        qFatal("fixture does not parse: %.*s", int(text.size()), text.data());
    }
    return *value;
}

}

class TestColorJSON final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void xyJSON();
    void decodeBridgeGamut();
    void decodeFailures_data();
    void decodeFailures();
    void encodeRoundTrip();
};

void TestColorJSON::xyJSON()
{
    const XY point { .x = 0.3127, .y = 0.329 };
    QCOMPARE(point.json(), JSONValue::object({ { "x", 0.3127 }, { "y", 0.329 } }));
    // Pins the exact text, so a change in key order or number formatting shows up here.
    QCOMPARE(point.json().compactString(), std::string(R"({"x":0.3127,"y":0.329})"));
    QCOMPARE(JSONValue::encode(point), std::optional(point.json()));
}

void TestColorJSON::decodeBridgeGamut()
{
    // A light's colour block as the bridge sends it; integers fill doubles and unknown keys are ignored.
    const JSONValue gamut = parsed(R"({"red": {"x": 0.6915, "y": 0.3083}, "green": {"x": 0.17, "y": 0.7},
        "blue": {"x": 0.1532, "y": 0.0475}, "gamut_type": "C"})");
    // Comparing with an optional means a failed decode is reported as a mismatch instead of being
    // dereferenced.
    QCOMPARE(gamut.decode<Gamut>(), std::optional(pellanor::HueColor::gamutC));
    QCOMPARE(parsed(R"({"x": 1, "y": 0})").decode<XY>(), std::optional(XY { .x = 1, .y = 0 }));
    QCOMPARE(parsed(R"({"r": 1, "g": 0.5, "b": 0, "a": 1})").decode<RGB>(), std::optional(RGB { 1, 0.5, 0 }));
}

void TestColorJSON::decodeFailures_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    // Every row must be well-formed JSON with a single defect in its structure, because parsed()
    // aborts on anything else. A missing key and a null are separate rows: neither may turn into
    // 0.
    QTest::newRow("xy: y missing") << u"xy"_s << QByteArray(R"({"x": 0.3})");
    QTest::newRow("xy: y null") << u"xy"_s << QByteArray(R"({"x": 0.3, "y": null})");
    QTest::newRow("xy: y a string") << u"xy"_s << QByteArray(R"({"x": 0.3, "y": "0.3"})");
    QTest::newRow("xy: an array") << u"xy"_s << QByteArray(R"([0.3, 0.3])");
    QTest::newRow("gamut: blue missing") << u"gamut"_s
                                         << QByteArray(
                                                R"({"red": {"x": 0.7, "y": 0.3}, "green": {"x": 0.2, "y": 0.7}})");
    QTest::newRow("gamut: a corner without y")
        << u"gamut"_s
        << QByteArray(R"({"red": {"x": 0.7, "y": 0.3}, "green": {"x": 0.2}, "blue": {"x": 0.1, "y": 0.1}})");
    QTest::newRow("rgb: b missing") << u"rgb"_s << QByteArray(R"({"r": 1, "g": 0})");
    // A boolean must not pass as the number 1.
    QTest::newRow("rgb: a boolean channel") << u"rgb"_s << QByteArray(R"({"r": true, "g": 0, "b": 0})");
}

void TestColorJSON::decodeFailures()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    const JSONValue value = parsed(std::string_view(json.constData(), std::size_t(json.size())));
    JSONError error;
    bool decoded = true;
    // A record name other than these two is decoded as RGB, so a new type in the table needs its
    // own branch here.
    if (record == u"xy") {
        decoded = value.decode<XY>(&error).has_value();
    } else if (record == u"gamut") {
        decoded = value.decode<Gamut>(&error).has_value();
    } else {
        decoded = value.decode<RGB>(&error).has_value();
    }
    QVERIFY(!decoded);
    // Failure must also fill in the message, or the caller could not tell what was wrong.
    QVERIFY(!error.message.empty());
}

void TestColorJSON::encodeRoundTrip()
{
    // These channels are exact in binary, so the round trip can be compared for equality.
    const RGB colour { 1, 0.5, 0.25 };
    const auto encoded = JSONValue::encode(colour);
    QVERIFY(encoded);
    // The keys come out in alphabetical order, not in the r, g, b order of the initialiser, and a
    // whole number has no decimal point.
    QCOMPARE(encoded->compactString(), std::string(R"({"b":0.25,"g":0.5,"r":1})"));
    QCOMPARE(encoded->decode<RGB>(), std::optional(colour));

    const auto gamut = JSONValue::encode(pellanor::HueColor::gamutA);
    QVERIFY(gamut);
    QCOMPARE(gamut->decode<Gamut>(), std::optional(pellanor::HueColor::gamutA));
    // The path steps from the green object into its x.
    QCOMPARE(gamut->findPath("green.x")->doubleValue(), std::optional(0.2151));

    // JSON has no NaN: writing such a value fails instead of producing text a peer cannot read.
    QVERIFY(!JSONValue::encode(XY { .x = std::numeric_limits<double>::quiet_NaN(), .y = 0 }));
}

VRK_TEST_GUILESS_MAIN(TestColorJSON)
#include "TestColorJSON.moc"
