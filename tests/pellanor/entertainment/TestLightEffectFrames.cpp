#include <cmath>

#include <QDateTime>
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/entertainment/LightEffectFrames.h"
#include "pellanor/entertainment/LightEffects.h"
#include "pellanor/model/Light.h"
#include "support/Json.h"
#include "support/TestMain.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

namespace
{

Light lightOf(const char *json)
{
    return vrktest::json(json).decode<Light>().value();
}

// Colour with a reported gamut (A), colour with only a gamut type, white ambiance, dimmable only.
const char *const colourA = R"({"id": "a", "type": "light", "owner": {"rid": "dev", "rtype": "device"}, "on": {"on": true}, "dimming": {"brightness": 50},
    "color": {"xy": {"x": 0.3, "y": 0.3}, "gamut_type": "A", "gamut": {"red": {"x": 0.704, "y": 0.296},
    "green": {"x": 0.2151, "y": 0.7106}, "blue": {"x": 0.138, "y": 0.08}}}})";
const char *const colourB = R"({"id": "b", "type": "light", "owner": {"rid": "dev", "rtype": "device"}, "on": {"on": true}, "dimming": {"brightness": 50},
    "color": {"xy": {"x": 0.3, "y": 0.3}, "gamut_type": "B"}})";
const char *const colourNoType = R"({"id": "c", "type": "light", "owner": {"rid": "dev", "rtype": "device"}, "on": {"on": true}, "dimming": {"brightness": 50},
    "color": {"xy": {"x": 0.3, "y": 0.3}}})";
const char *const ambiance = R"({"id": "w", "type": "light", "owner": {"rid": "dev", "rtype": "device"}, "on": {"on": false}, "dimming": {"brightness": 50},
    "color_temperature": {"mirek": 300, "mirek_valid": true,
    "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}})";
const char *const dimmable = R"({"id": "d", "type": "light", "owner": {"rid": "dev", "rtype": "device"}, "on": {"on": true}, "dimming": {"brightness": 50}})";
// An on/off plug.
const char *const plug = R"({"id": "p", "type": "light", "owner": {"rid": "dev", "rtype": "device"}, "on": {"on": true}})";

LightEffectConfig frameConfig(LightEffectKind kind, double brightness = 70)
{
    LightEffectConfig config;
    config.kind = kind;
    config.brightness = brightness;
    return config;
}

Frame frameOf(const LightEffectConfig &config, const Light &light, std::int64_t tick = 0, double step = 1,
    std::size_t index = 0, std::size_t count = 1, std::optional<double> progress = {}, double elapsed = 0)
{
    return effectFrame(FrameInput { .config = config,
                           .lightCount = count,
                           .progress = progress,
                           .index = index,
                           .tick = tick,
                           .elapsed = elapsed,
                           .step = step,
                           .now = QDateTime(QDate(2026, 6, 1), QTime(12, 30), Qt::UTC) },
        light);
}

double number(const JSONValue &body, const char *path)
{
    const JSONValue *value = body.findPath(path);
    return value ? value->doubleValue().value_or(-1) : -1;
}

JSONValue xyBody(const XY &xy, double brightness, std::int64_t ms)
{
    return JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) },
        { "dimming", JSONValue::object({ { "brightness", brightness } }) },
        { "dynamics", JSONValue::object({ { "duration", ms } }) },
        { "color", JSONValue::object({ { "xy", xy.json() } }) } });
}

}

class TestLightEffectFrames final : public QObject
{
    Q_OBJECT

private slots:
    void bodiesByCapability_data();
    void bodiesByCapability();
    void brightnessClampedAndBreathing_data();
    void brightnessClampedAndBreathing();
    void flickerTransitions_data();
    void flickerTransitions();
    void colourWaveSpreadsThePalette();
    void warmWhites_data();
    void warmWhites();
    void dawnAtItsStart();
    void circadianFollowsTheCurve();
    void gamutFromTheTypeWhenNoneIsReported();
    void restoreBodies_data();
    void restoreBodies();
};

void TestLightEffectFrames::bodiesByCapability_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("members");
    QTest::newRow("colour light gets xy") << colourA << "color,dimming,dynamics,on";
    QTest::newRow("white ambiance gets mirek") << ambiance << "color_temperature,dimming,dynamics,on";
    QTest::newRow("dimmable only gets brightness") << dimmable << "dimming,dynamics,on";
    QTest::newRow("on/off plug gets no brightness") << plug << "dynamics,on";
}

void TestLightEffectFrames::bodiesByCapability()
{
    QFETCH(QString, light);
    QFETCH(QString, members);
    const Light target = lightOf(light.toUtf8().constData());
    for (LightEffectKind kind : { LightEffectKind::colorLoop, LightEffectKind::fireplace, LightEffectKind::disco }) {
        const JSONValue body = frameOf(frameConfig(kind), target).body.value();
        QStringList keys;
        for (const auto &[key, value] : *body.asObject()) {
            keys << QString::fromStdString(key.str());
        }
        QCOMPARE(keys.join(u','), members);
        QCOMPARE(body.findPath("on/on")->boolValue(), true);
        if (const JSONValue *xy = body.findPath("color/xy")) {
            const XY point = *xy->decode<XY>();
            const XY inside = HueColor::clamp(point, target.gamut());
            QVERIFY(std::abs(point.x - inside.x) < 1e-9 && std::abs(point.y - inside.y) < 1e-9);
        }
        if (body.findPath("color_temperature")) {
            const double mirek = number(body, "color_temperature/mirek");
            QVERIFY(mirek >= 153 && mirek <= 454);
        }
    }
    // The colour loop shows the palette position at the end of the transition; a white light gets red − blue.
    const LightEffectConfig loop = frameConfig(LightEffectKind::colorLoop);
    const RGB colour = EntertainmentPalette::rainbow().colorAt(10.0 / 40 + 1.0 / 40);
    if (target.supportsColor()) {
        QCOMPARE(frameOf(loop, target, 0, 1, 0, 1, {}, 10).body.value(),
            xyBody(HueColor::clamp(HueColor::xy(colour).xy, target.gamut()), 70, 1000));
    } else if (target.supportsColorTemperature()) {
        QCOMPARE(number(*frameOf(loop, target, 0, 1, 0, 1, {}, 10).body, "color_temperature/mirek"),
            std::clamp(double(std::int64_t((colour.r - colour.b) * 150 + 300)), 153.0, 454.0));
    }
}

void TestLightEffectFrames::brightnessClampedAndBreathing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<qint64>("tick");
    QTest::addColumn<double>("sent");
    QTest::newRow("150 sent as 100") << int(LightEffectKind::colorLoop) << 150.0 << qint64(0) << 100.0;
    QTest::newRow("0 sent as 1") << int(LightEffectKind::disco) << 0.0 << qint64(3) << 1.0;
    QTest::newRow("breathe even cycle full") << int(LightEffectKind::breathe) << 5.0 << qint64(2) << 5.0;
    QTest::newRow("breathe odd cycle at least 1") << int(LightEffectKind::breathe) << 5.0 << qint64(1) << 1.0;
    QTest::newRow("breathe odd cycle 12 %") << int(LightEffectKind::breathe) << 50.0 << qint64(1) << 6.0;
}

void TestLightEffectFrames::brightnessClampedAndBreathing()
{
    QFETCH(int, kind);
    QFETCH(double, brightness);
    QFETCH(qint64, tick);
    QFETCH(double, sent);
    const Frame frame = frameOf(frameConfig(LightEffectKind(kind), brightness), lightOf(colourA), tick);
    QVERIFY(std::abs(number(*frame.body, "dimming/brightness") - sent) < 1e-9);
}

void TestLightEffectFrames::flickerTransitions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("ms");
    QTest::newRow("candle at 1 s") << int(LightEffectKind::candle) << 1.0 << 950.0;
    QTest::newRow("fireplace at 0.25 s") << int(LightEffectKind::fireplace) << 0.25 << 200.0;
    QTest::newRow("candle never below 150") << int(LightEffectKind::candle) << 0.2 << 150.0;
    QTest::newRow("disco snaps in 100 ms") << int(LightEffectKind::disco) << 3.0 << 100.0;
    QTest::newRow("colour wave takes the interval") << int(LightEffectKind::colorWave) << 1.5 << 1500.0;
}

void TestLightEffectFrames::flickerTransitions()
{
    QFETCH(int, kind);
    QFETCH(double, step);
    QFETCH(double, ms);
    QCOMPARE(number(*frameOf(frameConfig(LightEffectKind(kind)), lightOf(ambiance), 4, step).body, "dynamics/duration"),
        ms);
}

void TestLightEffectFrames::colourWaveSpreadsThePalette()
{
    const Light light = lightOf(colourNoType);
    const LightEffectConfig wave = frameConfig(LightEffectKind::colorWave);
    for (std::size_t index = 0; index < 4; ++index) {
        const RGB colour = EntertainmentPalette::rainbow().colorAt(3.0 / 30 + double(index) / 4);
        QCOMPARE(frameOf(wave, light, 0, 1, index, 4, {}, 3).body.value(),
            xyBody(HueColor::clamp(HueColor::xy(colour).xy, HueColor::gamutC), 70, 1000));
    }
}

void TestLightEffectFrames::warmWhites_data()
{
    QTest::addColumn<double>("kelvin");
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("expected"); // "mirek N" or "xy"
    QTest::newRow("colour light below 2000 K gets xy") << 1900.0 << colourA << "xy";
    QTest::newRow("ambiance below 2000 K gets 500 clamped") << 1900.0 << ambiance << "mirek 454";
    QTest::newRow("ambiance at 2700 K") << 2700.0 << ambiance << "mirek 370";
    QTest::newRow("colour light prefers xy only without a range") << 2700.0 << colourB << "xy";
}

void TestLightEffectFrames::warmWhites()
{
    QFETCH(double, kelvin);
    QFETCH(QString, light);
    QFETCH(QString, expected);
    const Light target = lightOf(light.toUtf8().constData());
    const JSONValue body = warmBody(target, kelvin, 50, 400);
    if (expected == u"xy") {
        QCOMPARE(*body.findPath("color/xy")->decode<XY>(),
            HueColor::clamp(HueColor::xyFromKelvin(std::max(kelvin, 1700.0)), target.gamut()));
        QVERIFY(!body.find("color_temperature"));
    } else {
        QCOMPARE(u"mirek "_s + QString::number(number(body, "color_temperature/mirek")), expected);
    }
}

void TestLightEffectFrames::dawnAtItsStart()
{
    const LightEffectConfig sunrise = frameConfig(LightEffectKind::sunrise);
    const Light colour = lightOf(colourA);
    QCOMPARE(frameOf(sunrise, colour, 0, 5, 0, 1, 0.0).body.value(),
        xyBody(HueColor::clamp(XY { 0.675, 0.322 }, colour.gamut()), 1, 5000));
    QCOMPARE(number(*frameOf(sunrise, lightOf(ambiance), 0, 5, 0, 1, 0.0).body, "color_temperature/mirek"), 454.0);
    // No progress yet counts as the start; a sunset at its start is at the configured brightness.
    QCOMPARE(number(*frameOf(sunrise, colour).body, "dimming/brightness"), 1.0);
    QCOMPARE(number(*frameOf(frameConfig(LightEffectKind::sunset), colour, 0, 5, 0, 1, 0.0).body, "dimming/brightness"),
        70.0);
}

void TestLightEffectFrames::circadianFollowsTheCurve()
{
    LightEffectConfig circadian = frameConfig(LightEffectKind::circadian, 10);
    const Light off = lightOf(ambiance);
    QVERIFY(!frameOf(circadian, off).body); // only lights that are on
    circadian.onlyLightsThatAreOn = false;
    const Frame first = frameOf(circadian, off);
    // 12:30 on the standard curve: 5000 K and 100 %, whatever the configured brightness.
    QCOMPARE(first.detail, std::optional<QString>(u"5000 K · 100%"_s));
    QCOMPARE(number(*first.body, "dimming/brightness"), 100.0);
    QCOMPARE(number(*first.body, "color_temperature/mirek"), 200.0);
    QCOMPARE(first.body->findPath("on/on")->boolValue(), true);
    QCOMPARE(number(*first.body, "dynamics/duration"), 2000.0);
    QCOMPARE(number(*frameOf(circadian, off, 1).body, "dynamics/duration"), 20000.0);

    // A point at 0 K has no sensible value: the light is left alone.
    circadian.curve = CircadianCurve({ CircadianCurve::Point(0, 0, 50), CircadianCurve::Point(720, 0, 50) });
    QVERIFY(!frameOf(circadian, off).body);
}

void TestLightEffectFrames::gamutFromTheTypeWhenNoneIsReported()
{
    const XY blue { 0.1, 0.02 };
    QCOMPARE(*dawnBody(lightOf(colourB), DawnSimulation::Step { blue, 3000, 50 }, 0).findPath("color/xy")->decode<XY>(),
        HueColor::clamp(blue, HueColor::gamut("B")));
    QCOMPARE(*dawnBody(lightOf(colourNoType), DawnSimulation::Step { blue, 3000, 50 }, 0)
                  .findPath("color/xy")
                  ->decode<XY>(),
        HueColor::clamp(blue, HueColor::gamutC));
}

void TestLightEffectFrames::restoreBodies_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("body");
    QTest::newRow("off is only off")
        << R"({"on": {"on": false}, "dimming": {"brightness": 80}})" << R"({"on":{"on":false}})";
    QTest::newRow("valid mirek wins over xy")
        << R"({"on": {"on": true}, "dimming": {"brightness": 57}, "color": {"xy": {"x": 0.45, "y": 0.41}},
              "color_temperature": {"mirek": 366, "mirek_valid": true}})"
        << R"({"color_temperature":{"mirek":366},"dimming":{"brightness":57},"dynamics":{"duration":400},"on":{"on":true}})";
    QTest::newRow("invalid mirek gives xy")
        << R"({"on": {"on": true}, "color": {"xy": {"x": 0.45, "y": 0.41}},
              "color_temperature": {"mirek": 366, "mirek_valid": false}})"
        << R"({"color":{"xy":{"x":0.45,"y":0.41}},"dynamics":{"duration":400},"on":{"on":true}})";
    QTest::newRow("mirek_valid as text gives xy")
        << R"({"on": {"on": true}, "color": {"xy": {"x": 0.45, "y": 0.41}},
              "color_temperature": {"mirek": 366, "mirek_valid": "true"}})"
        << R"({"color":{"xy":{"x":0.45,"y":0.41}},"dynamics":{"duration":400},"on":{"on":true}})";
    QTest::newRow("on as text gives nothing") << R"({"on": {"on": "yes"}})" << "";
    QTest::newRow("not an object gives nothing") << R"([1, 2])" << "";
}

void TestLightEffectFrames::restoreBodies()
{
    QFETCH(QString, saved);
    QFETCH(QString, body);
    const std::optional<JSONValue> made = restoreBody(vrktest::json(saved.toStdString()));
    QCOMPARE(made ? QString::fromStdString(made->compactString()) : QString(), body);
}

VRK_TEST_GUILESS_MAIN(TestLightEffectFrames)
#include "TestLightEffectFrames.moc"
