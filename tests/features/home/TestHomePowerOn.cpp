/*
 * Checks how a light's power-on behaviour is parsed, described, filtered, written back and applied
 * in bulk. Most cases build a light by pasting JSON members into a minimal light resource and
 * decoding it, so the real decoder sits in front of the functions under test. The data-driven
 * tests pair a slot with its _data slot, and the rows carry plain strings and numbers that the
 * test body turns into lights and settings. The last test leaves pure functions behind and sends
 * real writes to a simulated home, then inspects the failures, the write log and the stored state.
 */
#include <QTest>

#include "features/home/HomePowerOn.h"
#include "pellanor/model/Light.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

namespace
{

// The members go in as raw text after the owner, with the joining comma added here. Pass complete
// "key": value pairs without a leading or trailing comma, or an empty string for a light with only
// id, type and owner. The decoded result is dereferenced at once, so the text must decode.
Light lightForPowerOn(const std::string &members)
{
    const std::string text = R"({"id": "l", "type": "light", "owner": {"rid": "d", "rtype": "device"})"
        + (members.empty() ? std::string() : ", " + members) + "}";
    return *vrktest::decode<Light>(text);
}

// The powerup text must be a complete JSON value, since it is pasted in as the last member; an
// empty string would leave broken JSON. That is why the tests below call lightForPowerOn({}) for a
// light without powerup. The name is not escaped either, so keep quotes and backslashes out of it.
Light withPowerup(const std::string &powerup, const std::string &name = "L")
{
    return lightForPowerOn(R"("metadata": {"name": ")" + name + R"("}, "powerup": )" + powerup);
}

// A fragment of members without outer braces, meant for lightForPowerOn. Having dimming, a colour
// temperature range and powerup lets the custom rows in body_data show which parts are sent and
// how 153 to 454 limits the mirek value.
const std::string dimmableWhite = R"("dimming": {"brightness": 50},
    "color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}, "powerup": {"preset": "safety"})";

}

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// slot named like another plus _data supplies its rows, so both must be renamed together.
class TestHomePowerOn final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, and for data-driven ones after each row, not
    // just once at the end.
    void cleanup() { testsupport::drainPostedEvents(); }

    void presetsByWireName();
    void text_data();
    void text();
    void filter_data();
    void filter();
    void body_data();
    void body();
    void bulkTexts();

    void appliesOneAfterAnotherNamingFailures();
};

void TestHomePowerOn::presetsByWireName()
{
    QCOMPARE(powerOnPreset("last_on_state"), PowerOnPreset::lastOnState);
    // Matching is exact: a different case or a leading space gives no preset instead of a near
    // match.
    QCOMPARE(powerOnPreset("Safety"), std::nullopt);
    QCOMPARE(powerOnPreset(" custom"), std::nullopt);
    // Round trip over the whole list, so a preset whose wire name is written but not read back
    // fails here.
    for (PowerOnPreset preset : allPowerOnPresets) {
        QCOMPARE(powerOnPreset(rawValue(preset)), preset);
    }
}

void TestHomePowerOn::text_data()
{
    QTest::addColumn<QString>("powerup"); // empty: none
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QString() << u"—"_s;
    QTest::newRow("no preset") << u"{}"_s << u"—"_s;
    QTest::newRow("unknown preset") << uR"({"preset": "night"})"_s << u"—"_s;
    QTest::newRow("preset not a text") << uR"({"preset": 3})"_s << u"—"_s;
    // Only the custom preset spells out its parts; here the "on" member is present but does not
    // show in the text.
    QTest::newRow("powerfail") << uR"({"preset": "powerfail", "on": {"mode": "on"}})"_s << u"Power-loss recovery"_s;
    // Kelvin is 1000000 divided by mirek, rounded: 1000000 / 370 = 2702.7, shown as 2703.
    QTest::newRow("custom in full")
        << uR"({"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "dimming", "dimming": {"brightness": 80}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": 370}}})"_s
        << u"Custom · On, 80%, 2703 K"_s;
    QTest::newRow("on without a value") << uR"({"preset": "custom", "on": {"mode": "on"}})"_s << u"Custom · On"_s;
    QTest::newRow("off") << uR"({"preset": "custom", "on": {"mode": "on", "on": {"on": false}}})"_s
                         << u"Custom · Off"_s;
    // Three parts set to previous collapse into a single "As before" instead of being listed one
    // by one.
    QTest::newRow("as before") << uR"({"preset": "custom", "on": {"mode": "previous"}, "dimming": {"mode": "previous"},
                                      "color": {"mode": "previous"}})"_s
                               << u"Custom · As before"_s;
    QTest::newRow("toggle") << uR"({"preset": "custom", "on": {"mode": "toggle"}})"_s << u"Custom · Toggle"_s;
    QTest::newRow("colour") << uR"({"preset": "custom", "color": {"mode": "color"}})"_s << u"Custom · colour"_s;
    QTest::newRow("nothing set") << uR"({"preset": "custom"})"_s << u"Custom · "_s;
    // Mirek is a divisor, so values below 1 are raised to 1, which gives 1000000 / 1 = 1000000 K.
    QTest::newRow("mirek 0 counts as 1") << uR"({"preset": "custom", "color": {"mode": "color_temperature",
                                                "color_temperature": {"mirek": 0}}})"_s
                                         << u"Custom · 1000000 K"_s;
    // 54.5 tells the rounding modes apart: half to even would give 54, half away from zero gives
    // 55.
    QTest::newRow("half a percent rounds up") << uR"({"preset": "custom", "dimming": {"mode": "dimming",
                                                     "dimming": {"brightness": 54.5}}})"_s
                                              << u"Custom · 55%"_s;
    // Both numbers are outside the 64-bit integer range, so a plain integer conversion would not
    // do. The long percentage is the exact value of the double nearest to 1e30, and the huge
    // negative mirek is raised to 1 as in the row for 0.
    QTest::newRow("numbers past 64 bits")
        << uR"({"preset": "custom", "dimming": {"mode": "dimming", "dimming": {"brightness": 1e30}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": -1e300}}})"_s
        << u"Custom · 1000000000000000019884624838656%, 1000000 K"_s;
}

void TestHomePowerOn::text()
{
    QFETCH(QString, powerup);
    QFETCH(QString, text);
    // An empty column means the powerup member is absent altogether, which differs from the "{}"
    // row, where the object exists but has no preset.
    const Light light = powerup.isEmpty() ? lightForPowerOn({}) : withPowerup(powerup.toStdString());
    QCOMPARE(powerOnText(light), text);
}

void TestHomePowerOn::filter_data()
{
    QTest::addColumn<QString>("powerup");
    QTest::addColumn<QList<int>>("matching"); // presets 0…3, then any (4) and unsupported (5)
    // Without a powerup object the light counts as unsupported and still matches any. With an
    // empty object or an unknown preset it matches any alone, as the next two rows show.
    QTest::newRow("none") << QString() << QList<int> { 4, 5 };
    QTest::newRow("no preset") << u"{}"_s << QList<int> { 4 };
    QTest::newRow("unknown preset") << uR"({"preset": "night"})"_s << QList<int> { 4 };
    QTest::newRow("last on state") << uR"({"preset": "last_on_state"})"_s << QList<int> { 2, 4 };
}

void TestHomePowerOn::filter()
{
    QFETCH(QString, powerup);
    QFETCH(QList<int>, matching);
    const Light light = powerup.isEmpty() ? lightForPowerOn({}) : withPowerup(powerup.toStdString());
    QList<int> found;
    // Each filter is tried on the same light, so a row also proves which filters must not match.
    // The numbers are collected in a fixed order, presets first, then 4, then 5, and the expected
    // lists have to follow it.
    for (PowerOnPreset preset : allPowerOnPresets) {
        if (PowerOnFilter::of(preset).matches(light)) {
            found.append(int(preset));
        }
    }
    if (PowerOnFilter { .kind = PowerOnFilter::Kind::any }.matches(light)) {
        found.append(4);
    }
    if (PowerOnFilter { .kind = PowerOnFilter::Kind::unsupported }.matches(light)) {
        found.append(5);
    }
    QCOMPARE(found, matching);
}

void TestHomePowerOn::body_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("power");
    QTest::addColumn<double>("brightness"); // negative: absent
    QTest::addColumn<int>("kelvin"); // -1: absent
    QTest::addColumn<QString>("body");
    const QString white = QString::fromStdString(dimmableWhite);
    const QString bare = uR"("powerup": {"preset": "safety"})"_s;
    // A named preset is sent alone, even though the setting also carries power, brightness and
    // kelvin.
    QTest::newRow("preset ignores the rest") << bare << int(PowerOnPreset::safety) << u"on"_s << 100.0 << 2700
                                             << uR"({"powerup": {"preset": "safety"}})"_s;
    // 1000000 / 2700 = 370.4, rounded to 370, which lies inside 153 to 454 and is sent unchanged.
    QTest::newRow("custom on, 2700 K on 153…454")
        << white << int(PowerOnPreset::custom) << u"on"_s << 100.0 << 2700
        << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "dimming", "dimming": {"brightness": 100}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": 370}}}})"_s;
    QTest::newRow("off sends only on") << white << int(PowerOnPreset::custom) << u"off"_s << 100.0 << 2700
                                       << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": false}}}})"_s;
    // Only "on" and "off" are special; another power value is sent as mode previous, and dimming
    // and colour are left out just as for off.
    QTest::newRow("other power is previous") << white << int(PowerOnPreset::custom) << u"toggle"_s << 100.0 << 2700
                                             << uR"({"powerup": {"preset": "custom", "on": {"mode": "previous"}}})"_s;
    // Absent brightness and kelvin are still sent, as mode previous, because the light has both
    // abilities.
    QTest::newRow("as before twice")
        << white << int(PowerOnPreset::custom) << u"on"_s << -1.0 << -1
        << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "previous"}, "color": {"mode": "previous"}}})"_s;
    // 1000000 / 6500 = 153.8, which rounds to 154, and 54.5 rounds up to 55.
    QTest::newRow("6500 K and 54.5 %")
        << white << int(PowerOnPreset::custom) << u"on"_s << 54.5 << 6500
        << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "dimming", "dimming": {"brightness": 55}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": 154}}}})"_s;
    // Zero cannot be used as a divisor, so it maps to the largest mirek in the range, 454. A
    // million kelvin in the next row would be mirek 1 and is raised to the minimum, 153.
    QTest::newRow("0 K is the warm end") << white << int(PowerOnPreset::custom) << u"on"_s << 100.0 << 0
                                         << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "dimming", "dimming": {"brightness": 100}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": 454}}}})"_s;
    QTest::newRow("a million K is the cool end")
        << white << int(PowerOnPreset::custom) << u"on"_s << 100.0 << 1000000
        << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "dimming", "dimming": {"brightness": 100}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": 153}}}})"_s;
    // The maximum, 200, is below the minimum, 300, so the range becomes 300 to 301. 2000 K is
    // mirek 500 and is cut to 301. The light has no dimming member, so the body has no dimming
    // part either.
    QTest::newRow("a one-value range widens by one")
        << uR"("color_temperature": {"mirek_schema": {"mirek_minimum": 300, "mirek_maximum": 200}},
               "powerup": {"preset": "custom"})"_s
        << int(PowerOnPreset::custom) << u"on"_s << 100.0 << 2000
        << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": 301}}}})"_s;
    // The light has colour but no colour temperature, so the requested 2700 K cannot be expressed
    // and the colour part goes out as previous.
    QTest::newRow("colour without white")
        << uR"("color": {"xy": {"x": 0.3, "y": 0.3}}, "powerup": {"preset": "custom"})"_s << int(PowerOnPreset::custom)
        << u"on"_s << 100.0 << 2700
        << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "color": {"mode": "previous"}}})"_s;
    // With neither dimming nor colour on the light, the requested brightness and kelvin are
    // dropped and only the on part is left.
    QTest::newRow("plug") << bare << int(PowerOnPreset::custom) << u"on"_s << 100.0 << 2700
                          << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}}}})"_s;
}

void TestHomePowerOn::body()
{
    QFETCH(QString, light);
    QFETCH(int, preset);
    QFETCH(QString, power);
    QFETCH(double, brightness);
    QFETCH(int, kelvin);
    QFETCH(QString, body);
    // Negative column values become nullopt here, as a row cannot leave a cell out. Kelvin 0 is
    // therefore a real request, not an absent one.
    const PowerOnSetting setting { .preset = PowerOnPreset(preset),
        .power = power.toStdString(),
        .brightness = brightness < 0 ? std::nullopt : std::optional(brightness),
        .kelvin = kelvin < 0 ? std::nullopt : std::optional(kelvin) };
    // The expected text is parsed and printed again in compact form, so the line breaks and
    // spacing in the rows do not matter.
    QCOMPARE(setting.body(lightForPowerOn(light.toStdString())).compactString(), vrktest::json(body.toStdString()).compactString());
}

void TestHomePowerOn::bulkTexts()
{
    // The two powerfail lights are kept apart by C, so the count of 2 shows that grouping does not
    // depend on neighbours. D has no powerup and lands in the group that can't be changed.
    const std::vector<Light> lights { withPowerup(R"({"preset": "powerfail"})", "A"),
        withPowerup(R"({"preset": "safety"})", "C"), withPowerup(R"({"preset": "powerfail"})", "B"),
        lightForPowerOn(R"("metadata": {"name": "D"})") };
    QCOMPARE(powerOnSummary(lights), u"2 Power-loss recovery · 1 Bright white · 1 can't be changed"_s);
    QCOMPARE(powerOnSummary({ lightForPowerOn({}), lightForPowerOn({}) }), u"2 can't be changed"_s);
    QCOMPARE(powerOnSummary({}), QString());
    // An empty powerup object is counted under the dash, not as a light that can't be changed.
    QCOMPARE(powerOnSummary({ withPowerup("{}") }), u"1 —"_s);
    QCOMPARE(powerOnApplyTitle(3), u"Apply to 3 Lights"_s);
    QCOMPARE(powerOnApplyTitle(1), u"Apply to 1 Light"_s);
    QCOMPARE(powerOnApplyTitle(0), u"Apply to 0 Lights"_s);
    QCOMPARE(powerOnResult(5, {}), (PowerOnResult { u"Saved to 5 lights"_s, false }));
    QCOMPARE(powerOnResult(1, {}), (PowerOnResult { u"Saved to 1 light"_s, false }));
    // Four failures are counted but only the first three names are listed. The flag is true once
    // there are failures, and the total of 5 does not appear in the text.
    QCOMPARE(powerOnResult(5, { u"Desk"_s, u"Hall"_s, u"Porch"_s, u"Attic"_s }),
        (PowerOnResult { u"4 failed: Desk, Hall, Porch"_s, true }));
}

void TestHomePowerOn::appliesOneAfterAnotherNamingFailures()
{
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    std::vector<Light> lights;
    // The lamp stands between the desk and the hall, so skipping it happens in the middle of the
    // failing run and must not use up a refusal. Five writes remain: four refused and one, for the
    // strip, accepted.
    for (const char *id : { "light-desk", "light-lamp", "light-hall", "light-porch", "light-attic", "light-strip" }) {
        lights.push_back(*home.connection->light(id));
    }
    // The first four writes fail; the lamp has no powerup object and is neither sent nor named.
    home.sim().refuseNextWrites(503, 4);
    const PowerOnSetting setting { .preset = PowerOnPreset::lastOnState };
    const QStringList failures = vrktest::finish(applyPowerOn(setting, lights, home.connection.get()));
    // Failures are reported by light name, in the order of the list, and a refused write does not
    // stop the ones after it.
    QCOMPARE(failures, (QStringList { u"Desk"_s, u"Hall"_s, u"Porch"_s, u"Attic"_s }));
    QCOMPARE(powerOnResult(5, failures).text, u"4 failed: Desk, Hall, Porch"_s);
    const QString body = uR"({"powerup":{"preset":"last_on_state"}})"_s;
    // Refused writes appear in the log too, so it shows all five attempts and their order.
    QCOMPARE(home.writes(),
        (QStringList { u"PUT light/light-desk "_s + body, u"PUT light/light-hall "_s + body,
            u"PUT light/light-porch "_s + body, u"PUT light/light-attic "_s + body, u"PUT light/light-strip "_s + body }));
    // Each request went out only after the previous answer: they never overlap.
    QCOMPARE(home.sim().resource(u"light"_s, u"light-strip"_s)->value(u"powerup"_s).toObject().value(u"preset"_s),
        QJsonValue(u"last_on_state"_s));
}

// The Q_OBJECT class is declared in a .cpp, so its moc output has to be included here, after the
// declaration.
VRK_TEST_MAIN(TestHomePowerOn)
#include "TestHomePowerOn.moc"
