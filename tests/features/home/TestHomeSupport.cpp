/*
 * Pins down the display rules for home lights and groups: state text, capabilities, colours,
 * reachability, timestamps and the fixed name, effect and preset tables. Fixtures are written as
 * bridge JSON and decoded into light records, or loaded into an offline bridge connection where a
 * rule needs rooms and devices, and then handed to the helper under test. Many tests are data
 * driven: a function ending in _data fills a table and the test of the same name runs once per
 * row, fetching columns by name. Tests build their own records, so apart from the default locale
 * set in the timestamps test they do not depend on running order.
 */
#include <QtTest>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSupport.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/Json.h"
#include "support/Profile.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

namespace
{

// A light record; the owner every light has is filled in when the fixture leaves it out.
Light light(const char *text)
{
    pellanor::JSONValue tree = vrktest::json(text);
    // An owner given by the fixture is kept, which matters only to tests that look a light up
    // through its device.
    if (!tree.find("owner")) {
        tree.set("owner", vrktest::json(R"({"rid":"device","rtype":"device"})"));
    }
    std::optional<Light> decoded = tree.decode<Light>();
    // Dereferencing an empty optional would be undefined, so a broken fixture stops the whole run
    // here instead of failing some later comparison for a misleading reason.
    if (!decoded) {
        qFatal("light fixture does not decode");
    }
    return *decoded;
}

// A small home: one room of three lights (red at 100, blue at 5, one off), devices with and without radio links.
struct SmallHome
{
    // Initialised before the constructor body runs, so the body can load records straight into it.
    // Nothing connects to the address; the records come from loadOffline.
    pellanor::BridgeConnection bridge { pellanor::BridgeInfo::make("001788FFFE000001", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt } };

    // Passing a string replaces all three default lights, while the room, devices, links and
    // grouped light stay. The string is pasted after the last fixed record, so it must begin with
    // a comma and must not close the array. Devices still list services l1 to l3 even if the
    // replacement leaves one out.
    explicit SmallHome(const char *lights = nullptr)
    {
        const std::string text = std::string(R"([
            {"id":"room","type":"room","metadata":{"name":"Den","archetype":"living_room"},
             "children":[{"rid":"d1","rtype":"device"},{"rid":"d2","rtype":"device"},{"rid":"d3","rtype":"device"}],
             "services":[{"rid":"g1","rtype":"grouped_light"}]},
            {"id":"d1","type":"device","metadata":{"name":"A"},"services":[{"rid":"l1","rtype":"light"},
              {"rid":"z1","rtype":"zigbee_connectivity"}]},
            {"id":"d2","type":"device","metadata":{"name":"B"},"services":[{"rid":"l2","rtype":"light"},
              {"rid":"z2","rtype":"zigbee_connectivity"}]},
            {"id":"d3","type":"device","metadata":{"name":"C"},"services":[{"rid":"l3","rtype":"light"}]},
            {"id":"z1","type":"zigbee_connectivity","owner":{"rid":"d1","rtype":"device"},"status":"connected"},
            {"id":"z2","type":"zigbee_connectivity","owner":{"rid":"d2","rtype":"device"},
             "status":"connectivity_issue"},
            {"id":"g1","type":"grouped_light","owner":{"rid":"room","rtype":"room"},"on":{"on":true}})")
            + (lights ? lights : R"(,
            {"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},"metadata":{"name":"A"},
             "on":{"on":true},"dimming":{"brightness":100},"color":{"xy":{"x":0.6915,"y":0.3083}}},
            {"id":"l2","type":"light","owner":{"rid":"d2","rtype":"device"},"metadata":{"name":"B"},
             "on":{"on":true},"dimming":{"brightness":5},"color":{"xy":{"x":0.1532,"y":0.0475}}},
            {"id":"l3","type":"light","owner":{"rid":"d3","rtype":"device"},"metadata":{"name":"C"},
             "on":{"on":false},"dimming":{"brightness":80}})")
            + "]";
        // The dereference relies on the assembled text being a JSON array, so a missing comma in a
        // replacement fragment breaks it here.
        bridge.loadOffline(*vrktest::json(text).asArray());
    }

    // The room record is part of the fixed text and cannot be replaced through the constructor,
    // which is why the lookup is dereferenced unchecked.
    const pellanor::HueGroup &room() { return *bridge.room("room"); }
};

}

// Qt Test finds the tests through the private slots and pairs each _data slot with its test by
// name, so both halves of a pair must be renamed together.
class TestHomeSupport final : public QObject
{
    Q_OBJECT

private slots:
    void stateText_data();
    void stateText();
    void capabilities_data();
    void capabilities();
    void capabilityRawValuesAreCaseSensitive();
    void transitionSetting_data();
    void transitionSetting();
    void lightColors();
    void groupColorsAndTint();
    void groupWithNothingLit();
    void reachability();
    void timestamps_data();
    void timestamps();
    void archetypeNames_data();
    void archetypeNames();
    void effectTables();
    void fixedTables();
};

void TestHomeSupport::stateText_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("text");
    // Takes the JSON as UTF-8 and stores it as QString, because that is the declared column type;
    // a value of another type would not match the column.
    const auto row = [](const char *name, const char *json, const QString &text) {
        QTest::newRow(name) << QString::fromUtf8(json) << text;
    };
    // Streaming is decided before the on state is looked at, so this light does not read "Off".
    row("streaming wins even when off", R"({"id":"l","on":{"on":false},"mode":"streaming"})", u"Streaming"_s);
    row("off", R"({"id":"l","on":{"on":false},"dimming":{"brightness":40}})", u"Off"_s);
    // A missing on block counts as off, and off hides the brightness: 40 does not appear in the
    // text.
    row("no on block is off", R"({"id":"l","dimming":{"brightness":40}})", u"Off"_s);
    row("halves round away from zero", R"({"id":"l","on":{"on":true},"dimming":{"brightness":49.5}})", u"50%"_s);
    // A lit light may read 0%: 0.4 rounds down and is not raised to 1%.
    row("under a half is 0%", R"({"id":"l","on":{"on":true},"dimming":{"brightness":0.4}})", u"0%"_s);
    // An empty dimming block still marks the light as dimmable, with full brightness assumed.
    // Without the block, as in the plug row, no percentage is shown at all.
    row("dimming without brightness is 100%", R"({"id":"l","on":{"on":true},"dimming":{}})", u"100%"_s);
    row("plug", R"({"id":"l","on":{"on":true}})", u"On"_s);
    // Kelvin is 1,000,000 divided by mirek, rounded: 1000000 / 370 = 2702.7, shown as 2703.
    row("white mode", R"({"id":"l","on":{"on":true},"dimming":{"brightness":100},
        "color_temperature":{"mirek":370,"mirek_valid":true}})",
        u"100% · 2703 K"_s);
    row("mirek 366", R"({"id":"l","on":{"on":true},"dimming":{"brightness":100},
        "color_temperature":{"mirek":366,"mirek_valid":true}})",
        u"100% · 2732 K"_s);
    // Zero would divide by zero, so it is raised to 1, which gives 1000000 / 1.
    row("mirek 0 counts as 1", R"({"id":"l","on":{"on":true},"dimming":{"brightness":100},
        "color_temperature":{"mirek":0,"mirek_valid":true}})",
        u"100% · 1000000 K"_s);
    // With mirek_valid false the stored mirek 300 is ignored and the light counts as showing a
    // colour.
    row("colour", R"({"id":"l","on":{"on":true},"dimming":{"brightness":80},"color":{"xy":{"x":0.3,"y":0.3}},
        "color_temperature":{"mirek":300,"mirek_valid":false}})",
        u"80% · Colour"_s);
    // A running effect outranks the colour. Its identifier is split at the underscore and both
    // words are capitalised. In effects_v2 the name sits inside a status object, while the older
    // effects block in the next row has it as a plain string.
    row("effect words capitalised", R"({"id":"l","on":{"on":true},"dimming":{"brightness":42},
        "effects_v2":{"status":{"effect":"golden_hour"}},"color":{"xy":{"x":0.3,"y":0.3}}})",
        u"42% · Golden Hour"_s);
    row("no_effect is no effect", R"({"id":"l","on":{"on":true},"dimming":{"brightness":42},
        "effects":{"status":"no_effect"}})",
        u"42%"_s);
    // Gradient points outrank the single colour that the same record also carries.
    row("gradient", R"({"id":"l","on":{"on":true},"dimming":{"brightness":10},"color":{"xy":{"x":0.3,"y":0.3}},
        "gradient":{"points":[{"color":{"xy":{"x":0.3,"y":0.3}}},{"color":{"xy":{"x":0.2,"y":0.2}}}]}})",
        u"10% · Gradient"_s);
    row("white-only dimmable", R"({"id":"l","on":{"on":true},"dimming":{"brightness":61}})", u"61%"_s);
    // 1e300 fits no integer type, and converting it to one would be undefined. The expected text
    // is therefore built with the same floating-point formatting, with no decimals, instead of
    // being typed out.
    row("huge brightness is no integer", R"({"id":"l","on":{"on":true},"dimming":{"brightness":1e300}})",
        QString::number(1e300, 'f', 0) + u'%');
}

void TestHomeSupport::stateText()
{
    QFETCH(QString, light);
    QFETCH(QString, text);
    // The leading :: is needed because QFETCH declares a local variable named light that hides the
    // fixture function.
    QCOMPARE(homeStateText(::light(light.toUtf8().constData())), text);
}

void TestHomeSupport::capabilities_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<QStringList>("classes");
    // Colour takes the place of ambiance: this light has a full mirek schema too, yet only "color"
    // is expected next to "all".
    QTest::newRow("colour") << uR"({"id":"l","dimming":{},"color":{},"color_temperature":{"mirek_schema":
        {"mirek_minimum":153,"mirek_maximum":500}}})"_s
                            << QStringList { u"all"_s, u"color"_s };
    QTest::newRow("ambiance") << uR"({"id":"l","dimming":{},"color_temperature":{"mirek_schema":
        {"mirek_minimum":153,"mirek_maximum":500}}})"_s
                              << QStringList { u"all"_s, u"ambiance"_s };
    QTest::newRow("gradient") << uR"({"id":"l","dimming":{},"color":{},"gradient":{}})"_s
                              << QStringList { u"all"_s, u"color"_s, u"gradient"_s };
    // Colour temperature counts as ambiance only with a mirek schema; without one the light falls
    // back to plain dimmable.
    QTest::newRow("white without schema is dimmable")
        << uR"({"id":"l","dimming":{},"color_temperature":{}})"_s << QStringList { u"all"_s, u"dimmable"_s };
    QTest::newRow("plug") << uR"({"id":"l"})"_s << QStringList { u"all"_s, u"onOff"_s };
    // onOff follows from the missing dimming block, so it can appear together with colour.
    QTest::newRow("colour without dimming")
        << uR"({"id":"l","color":{}})"_s << QStringList { u"all"_s, u"color"_s, u"onOff"_s };
}

void TestHomeSupport::capabilities()
{
    QFETCH(QString, light);
    QFETCH(QStringList, classes);
    const Light record = ::light(light.toUtf8().constData());
    QStringList found;
    // Matches are collected in the order of allHomeCapabilities(), so the comparison checks that
    // order as well as membership.
    for (const HomeCapability capability : allHomeCapabilities()) {
        if (matches(capability, record)) {
            found << rawValue(capability);
        }
    }
    QCOMPARE(found, classes);
}

void TestHomeSupport::capabilityRawValuesAreCaseSensitive()
{
    // Raw values must match exactly; wrong case and empty text both give no capability instead of
    // a default.
    QCOMPARE(homeCapabilityFromRaw(u"onOff"), HomeCapability::onOff);
    QCOMPARE(homeCapabilityFromRaw(u"onoff"), std::nullopt);
    QCOMPARE(homeCapabilityFromRaw(u""), std::nullopt);
}

void TestHomeSupport::transitionSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<int>>("transition");
    QTest::newRow("missing") << QVariant() << std::optional<int>();
    // Zero is a real setting, an immediate change, and must stay distinct from "no transition", so
    // callers cannot test the number for truth.
    QTest::newRow("zero is sent") << QVariant(0) << std::optional<int>(0);
    QTest::newRow("400") << QVariant(400) << std::optional<int>(400);
    // Numbers may come back from a settings file as text, so text that is a whole number has to be
    // accepted.
    QTest::newRow("text of a number") << QVariant(u"400"_s) << std::optional<int>(400);
    // Negative values mean no transition. They are not clamped to 0, which would be sent.
    QTest::newRow("minus one") << QVariant(-1) << std::optional<int>();
    QTest::newRow("any negative") << QVariant(-250) << std::optional<int>();
    QTest::newRow("text") << QVariant(u"slow"_s) << std::optional<int>();
    QTest::newRow("fraction") << QVariant(u"4.5"_s) << std::optional<int>();
    // 99999999999 is above the int maximum of 2147483647, and must give nothing instead of a
    // wrapped number.
    QTest::newRow("beyond int") << QVariant(u"99999999999"_s) << std::optional<int>();
}

void TestHomeSupport::transitionSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(std::optional<int>, transition);
    vrktest::TemporaryProfile profile;
    // The "missing" row holds an invalid QVariant. Skipping the write leaves the key absent, which
    // is the case it stands for.
    if (stored.isValid()) {
        profile.settings.setValue(settings::homeTransitionMs.key(), stored);
        // Flushes the value to disk before a second QSettings is opened on the same file name.
        profile.settings.sync();
    }
    // Read back through a file, as the program does: the file keeps no types.
    QSettings reread(profile.settings.fileName(), QSettings::IniFormat);
    QCOMPARE(homeTransitionMs(profile.settings), transition);
    QCOMPARE(homeTransitionMs(reread), transition);
}

void TestHomeSupport::lightColors()
{
    // %1 takes the mirek_valid literal and %2 an optional extra member. That member must bring its
    // own trailing comma, so that the JSON is valid with or without it.
    const char *gradient = R"({"id":"l","on":{"on":true},"color":{"xy":{"x":0.3,"y":0.3}},
        "color_temperature":{"mirek":300,"mirek_valid":%1},%2
        "gradient":{"points":[{"color":{"xy":{"x":0.6915,"y":0.3083}}},{"color":{"xy":{"x":0.17,"y":0.7}}},
        {"color":{"xy":{"x":0.1532,"y":0.0475}}}]}})";
    const auto make = [&](const char *valid, const char *effect) {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while light() parses it.
        return light(QString::fromUtf8(gradient).arg(QLatin1String(valid), QLatin1String(effect)).toUtf8().constData());
    };
    // With no valid white temperature and no effect, the three gradient points give three colours,
    // in order. The next check compares the first with a plain light at the same xy.
    QCOMPARE(homeColors(make("false", "")).size(), 3u);
    QCOMPARE(homeColors(make("false", "")).front(), homeDisplayColor(light(R"({"id":"x",
        "color":{"xy":{"x":0.6915,"y":0.3083}}})")));
    // White mode outranks the gradient: the points are ignored and the one display colour remains.
    QCOMPARE(homeColors(make("true", "")), std::vector<QColor> { homeDisplayColor(make("true", "")) });
    // A running effect also reduces the result to a single colour, although the gradient is still
    // in the record.
    QCOMPARE(homeColors(make("false", R"("effects":{"status":"candle"},)")).size(), 1u);

    // Valid without a mirek is not white mode: the colour comes from xy.
    const Light noMirek = light(R"({"id":"l","color":{"xy":{"x":0.6915,"y":0.3083}},
        "color_temperature":{"mirek_valid":true}})");
    QCOMPARE(homeDisplayColor(noMirek).redF(), 1.0f);
    const Light bare = light(R"({"id":"l"})");
    // A light with neither colour nor temperature is drawn as white at mirek 366, which is about
    // 2732 K.
    const pellanor::RGB white = pellanor::HueColor::rgbFromKelvin(1'000'000.0 / 366);
    QCOMPARE(homeDisplayColor(bare), QColor::fromRgbF(float(white.r), float(white.g), float(white.b)));
}

void TestHomeSupport::groupColorsAndTint()
{
    SmallHome home;
    const std::vector<QColor> colors = homeColors(home.bridge, home.room());
    // Only the two lit lights contribute; the third is off and adds no colour.
    QCOMPARE(colors.size(), 2u);
    QCOMPARE(colors[0].alphaF(), 1.0f);
    // Opacity runs from 0.55 to 1 with brightness: at 5% it is 0.55 + 0.45 * 0.05 = 0.5725, so a
    // dim light remains visible.
    QCOMPARE(colors[1].alphaF(), float(0.55 + 0.45 * 0.05));

    // Red weighted 1 and blue weighted 0.05, then scaled so the largest channel is 1.
    const QColor tint = homeTint(home.bridge, home.room());
    const pellanor::RGB red = pellanor::HueColor::rgb({ 0.6915, 0.3083 }, 1, true);
    const pellanor::RGB blue = pellanor::HueColor::rgb({ 0.1532, 0.0475 }, 1, true);
    const double r = (red.r + 0.05 * blue.r) / 1.05;
    const double g = (red.g + 0.05 * blue.g) / 1.05;
    const double b = (red.b + 0.05 * blue.b) / 1.05;
    // Dividing by the largest channel keeps the hue and drops the darkness of the average. It also
    // cancels the shared divisor 1.05.
    const double m = std::max({ r, g, b });
    // The tolerance allows for the rounding of channels when they are stored in a QColor.
    QVERIFY(qAbs(tint.redF() - r / m) < 1e-3);
    QVERIFY(qAbs(tint.greenF() - g / m) < 1e-3);
    QVERIFY(qAbs(tint.blueF() - b / m) < 1e-3);

    // A lit light without dimming counts fully; brightness 0 gives the lowest opacity and weight.
    SmallHome other(R"(,
        {"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},"on":{"on":true},
         "color":{"xy":{"x":0.6915,"y":0.3083}}},
        {"id":"l2","type":"light","owner":{"rid":"d2","rtype":"device"},"on":{"on":true},"dimming":{"brightness":0},
         "color":{"xy":{"x":0.6915,"y":0.3083}}})");
    const std::vector<QColor> faded = homeColors(other.bridge, other.room());
    QCOMPARE(faded.size(), 2u);
    // The two lights differ only in brightness, so taking the minimum and maximum checks both
    // opacities without relying on their order.
    QCOMPARE(std::min(faded[0].alphaF(), faded[1].alphaF()), 0.55f);
    QCOMPARE(std::max(faded[0].alphaF(), faded[1].alphaF()), 1.0f);
    // Both lights are the same red, so the tint is full red whatever their weights are.
    QCOMPARE(homeTint(other.bridge, other.room()).redF(), 1.0f);
}

void TestHomeSupport::groupWithNothingLit()
{
    // One light is switched off and the other has no on block; neither counts as lit. With nothing
    // to average, the tint falls back to the standard yellow instead of dividing by a zero weight.
    SmallHome home(R"(,
        {"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},"on":{"on":false}},
        {"id":"l2","type":"light","owner":{"rid":"d2","rtype":"device"}})");
    QVERIFY(homeColors(home.bridge, home.room()).empty());
    QCOMPARE(homeTint(home.bridge, home.room()), homeStandardYellow);
}

void TestHomeSupport::reachability()
{
    // Each light covers one outcome of the walk from light to owning device to radio link. Only a
    // link that is found and reports trouble makes a light unreachable; wherever the walk breaks
    // off, the answer is reachable.
    SmallHome home(R"(,
        {"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"}},
        {"id":"l2","type":"light","owner":{"rid":"d2","rtype":"device"}},
        {"id":"l3","type":"light","owner":{"rid":"d3","rtype":"device"}},
        {"id":"l4","type":"light","owner":{"rid":"gone","rtype":"device"}})");
    QVERIFY(homeIsReachable(home.bridge, "l1"));
    QVERIFY(!homeIsReachable(home.bridge, "l2"));
    QVERIFY(homeIsReachable(home.bridge, "l3")); // no radio link service
    QVERIFY(homeIsReachable(home.bridge, "l4")); // no device
    QVERIFY(homeIsReachable(home.bridge, "unknown"));
    // The link belongs to the device and not to the light, so l2 leads to z2 through d2. Device d3
    // lists no such service.
    QCOMPARE(homeZigbee(home.bridge, "l2")->id, "z2");
    QVERIFY(!homeZigbee(home.bridge, "l3"));
}

void TestHomeSupport::timestamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("relative");
    // Must be the same instant as the one in timestamps(), since the expected relative texts are
    // measured from it.
    const QDateTime now(QDate(2024, 5, 1), QTime(7, 30, 12), Qt::UTC);
    QTest::newRow("whole seconds") << u"2024-05-01T06:30:12Z"_s << now.addSecs(-3600) << u"1 hr. ago"_s;
    // 11.345 s is 655 ms before 12 s, so the milliseconds must survive parsing.
    QTest::newRow("fraction") << u"2024-05-01T07:30:11.345Z"_s << now.addMSecs(-655) << u"just now"_s;
    QTest::newRow("59 s ago") << u"2024-05-01T07:29:13Z"_s << now.addSecs(-59) << u"just now"_s;
    // A time slightly in the future, as when two clocks disagree, reads "just now" and not as a
    // negative age.
    QTest::newRow("ahead of now") << u"2024-05-01T07:30:42Z"_s << now.addSecs(30) << u"just now"_s;
    // 09:25:12 at +02:00 is 07:25:12 UTC, which is 300 s before now.
    QTest::newRow("offset") << u"2024-05-01T09:25:12+02:00"_s << now.addSecs(-300) << u"5 min. ago"_s;
    // Without a zone the instant is ambiguous, so the text is rejected and not taken as local time
    // or UTC.
    QTest::newRow("no zone") << u"2024-05-01T06:30:12"_s << QDateTime() << QString();
    QTest::newRow("not a date") << u"yesterday"_s << QDateTime() << QString();
    QTest::newRow("empty") << QString() << QDateTime() << QString();
}

void TestHomeSupport::timestamps()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, date);
    QFETCH(QString, relative);
    // The relative texts are in English, so the locale is fixed to make them independent of the
    // machine. This sets the default for the whole process and it stays set for later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime now(QDate(2024, 5, 1), QTime(7, 30, 12), Qt::UTC);
    // Only the "empty" row has a null string, and it is turned into an absent input.
    const std::optional<std::string> input = text.isNull() ? std::nullopt : std::optional(text.toStdString());
    QCOMPARE(HomeTime::date(input).value_or(QDateTime()), date);
    QCOMPARE(HomeTime::relative(input, now).value_or(QString()), relative);
}

void TestHomeSupport::archetypeNames_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("tv") << u"tv"_s << u"TV"_s;
    // The expected name has a typographic apostrophe and an s that cannot be derived from the
    // identifier by swapping underscores for spaces.
    QTest::newRow("kids") << u"kids_bedroom"_s << u"Kids’ bedroom"_s;
    QTest::newRow("man cave") << u"man_cave"_s << u"Man cave"_s;
    QTest::newRow("strip tv") << u"hue_lightstrip_tv"_s << u"Hue lightstrip TV"_s;
    QTest::newRow("strip pc") << u"hue_lightstrip_pc"_s << u"Hue lightstrip PC"_s;
    QTest::newRow("unknown") << u"unknown_archetype"_s << u"Unknown"_s;
    QTest::newRow("spelled out") << u"living_room"_s << u"Living room"_s;
    QTest::newRow("hue in front") << u"hue_go"_s << u"Hue go"_s;
    // Only the first letter is raised: the second "up" stays lower case, so capitalising must not
    // be done by replacing the word throughout.
    QTest::newRow("rest unchanged") << u"up_and_down_up"_s << u"Up and down up"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestHomeSupport::archetypeNames()
{
    QFETCH(QString, value);
    QFETCH(QString, name);
    QCOMPARE(HomeArchetypes::displayName(value.toStdString()), name);
}

void TestHomeSupport::effectTables()
{
    const auto kelvin = [](double k) {
        const pellanor::RGB c = pellanor::HueColor::rgbFromKelvin(k);
        return QColor::fromRgbF(float(c.r), float(c.g), float(c.b));
    };
    // The second stop is given in mirek: 1000000 / 420 is about 2381 K.
    QCOMPARE(HomeEffects::colors("candle"), (std::vector { kelvin(2000), kelvin(1'000'000.0 / 420) }));
    QCOMPARE(HomeEffects::colors("prism").size(), 5u);
    QCOMPARE(HomeEffects::colors("sunrise"),
        (std::vector { QColor::fromRgbF(0.6f, 0.1f, 0.1f), HomeNamedColors::orange, kelvin(4000) }));
    QCOMPARE(HomeEffects::colors("sunset"),
        (std::vector { kelvin(4000), HomeNamedColors::orange, QColor::fromRgbF(0.4f, 0.05f, 0.1f) }));
    QCOMPARE(HomeEffects::colors("no_effect"), std::vector { HomeNamedColors::gray });
    // Effect names are matched with their case, so "Candle" is unknown and gets the same gray as
    // no_effect.
    QCOMPARE(HomeEffects::colors("Candle"), std::vector { HomeNamedColors::gray });
    QCOMPARE(HomeEffects::symbol("glisten"), u"sparkle"_s);
    QCOMPARE(HomeEffects::symbol("no_effect"), u"nosign"_s);
    // An unknown effect still gets a symbol, and a different one from no_effect.
    QCOMPARE(HomeEffects::symbol("disco"), u"wand.and.rays"_s);
}

void TestHomeSupport::fixedTables()
{
    QStringList whites;
    for (const HomeWhitePreset &preset : HomeWhitePresets::all()) {
        // Joining the fields into one string lets a single comparison cover names, values and
        // order. Kelvin is rounded to the nearest whole number: 1000000 / 233 = 4291.8 gives 4292.
        whites << u"%1 %2 %3 %4"_s.arg(preset.name).arg(preset.mirek).arg(preset.kelvin()).arg(preset.symbol);
    }
    QCOMPARE(whites,
        (QStringList { u"Nightlight 500 2000 moon"_s, u"Relax 447 2237 cup.and.saucer"_s, u"Read 346 2890 book"_s,
            u"Concentrate 233 4292 brain.head.profile"_s, u"Energise 156 6410 bolt"_s }));
    QStringList signalRows;
    for (const HomeSignal &signal : HomeSignals::all()) {
        signalRows << QString::fromLatin1(signal.value) + u' ' + signal.label + u' ' + signal.symbol;
    }
    QCOMPARE(signalRows,
        (QStringList { u"on_off Blink light.max"_s, u"on_off_color Blink colour paintpalette"_s,
            u"alternating Alternate arrow.left.arrow.right"_s }));
    // The count and both ends are checked in place of all 54 entries, so adding an archetype means
    // changing this number.
    QCOMPARE(HomeArchetypes::lights().size(), 54u);
    QCOMPARE(HomeArchetypes::lights().front(), "classic_bulb");
    QCOMPARE(HomeArchetypes::lights().back(), "unknown_archetype");
    QCOMPARE(HomeArchetypes::functions()[2].help, u"Both functional and decorative"_s);
}

// The moc include below has to stay in this source file, because the Q_OBJECT class is declared
// here and not in a header.
VRK_TEST_MAIN(TestHomeSupport)
#include "TestHomeSupport.moc"
