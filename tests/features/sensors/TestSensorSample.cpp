#include <cmath>
#include <limits>

#include <QTest>

#include "features/sensors/history/SensorSample.h"
#include "pellanor/json/JSONValue.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using Kind = SysHistorySample::Kind;

namespace sampletest
{

constexpr double fallback = 1'700'000'000;
const double reportTime = *parseSensorTime("2024-03-01T12:00:05.250Z");

pellanor::JSONValue json(const char *text)
{
    auto parsed = pellanor::JSONValue::parse(text);
    if (!parsed) {
        qFatal("bad JSON in test: %s", text);
    }
    return *parsed;
}

}

using namespace sampletest;

class TestSensorSample : public QObject
{
    Q_OBJECT

private slots:
    void extracts_data();
    void extracts();
    void absurdLightLevelGivesNoSample();
    void readsTimeStamps_data();
    void readsTimeStamps();
    void decodesLines_data();
    void decodesLines();
    void writtenLinesReadBackEqual();
    void fileNameStaysInTheFolder();
};

void TestSensorSample::extracts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("some");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("time");
    const auto row = [](const char *name, const char *object, std::optional<std::tuple<Kind, double, double>> sample) {
        QTest::newRow(name) << QString::fromUtf8(object) << sample.has_value()
                            << (sample ? static_cast<int>(std::get<0>(*sample)) : 0) << (sample ? std::get<1>(*sample) : 0)
                            << (sample ? std::get<2>(*sample) : 0);
    };
    row("motion report wins over plain",
        R"({"id":"m","type":"motion","motion":{"motion":false,"motion_report":{"changed":"2024-03-01T12:00:05.250Z","motion":true}}})",
        std::tuple { Kind::motion, 1.0, reportTime });
    row("plain motion flagged invalid", R"({"id":"m","type":"motion","motion":{"motion":true,"motion_valid":false}})",
        std::nullopt);
    row("plain motion without a flag", R"({"id":"m","type":"camera_motion","motion":{"motion":true}})",
        std::tuple { Kind::motion, 1.0, fallback });
    row("report without changed", R"({"id":"m","type":"motion","motion":{"motion_report":{"motion":false}}})",
        std::tuple { Kind::motion, 0.0, fallback });
    row("report changed none", R"({"id":"m","type":"motion","motion":{"motion_report":{"changed":"none","motion":true}}})",
        std::tuple { Kind::motion, 1.0, fallback });
    row("report changed unreadable",
        R"({"id":"m","type":"grouped_motion","motion":{"motion_report":{"changed":"yesterday","motion":true}}})",
        std::tuple { Kind::motion, 1.0, fallback });
    row("motion without a state", R"({"id":"m","type":"motion","enabled":true})", std::nullopt);
    row("temperature string falls back to plain",
        R"({"id":"t","type":"temperature","temperature":{"temperature":21.5,"temperature_report":{"changed":"2024-03-01T12:00:05.250Z","temperature":"hot"}}})",
        std::tuple { Kind::temperature, 21.5, fallback });
    row("temperature report", R"({"id":"t","type":"temperature","temperature":{"temperature_report":{"changed":"2024-03-01T12:00:05.250Z","temperature":19.25}}})",
        std::tuple { Kind::temperature, 19.25, reportTime });
    row("temperature invalid", R"({"id":"t","type":"temperature","temperature":{"temperature":20,"temperature_valid":false}})",
        std::nullopt);
    row("light level 0", R"({"id":"l","type":"light_level","light":{"light_level":0}})",
        std::tuple { Kind::lux, 1.0, fallback });
    row("light level 1", R"({"id":"l","type":"light_level","light":{"light_level":1}})",
        std::tuple { Kind::lux, 1.0, fallback });
    row("light level 10001", R"({"id":"l","type":"grouped_light_level","light":{"light_level":10001}})",
        std::tuple { Kind::lux, 10.0, fallback });
    row("light level 20000 rounds", R"({"id":"l","type":"light_level","light":{"light_level_report":{"light_level":20000}}})",
        std::tuple { Kind::lux, 100.0, fallback });
    row("a light is not a light level", R"({"id":"l","type":"light","light":{"light_level":100}})", std::nullopt);
    row("contact", R"({"id":"c","type":"contact","contact_report":{"state":"contact"}})",
        std::tuple { Kind::contact, 0.0, fallback });
    row("no contact is open", R"({"id":"c","type":"contact","contact_report":{"changed":"2024-03-01T12:00:05.250Z","state":"no_contact"}})",
        std::tuple { Kind::contact, 1.0, reportTime });
    row("contact without report", R"({"id":"c","type":"contact","enabled":true})", std::nullopt);
    row("last tamper report counts",
        R"({"id":"x","type":"tamper","tamper_reports":[{"state":"tampered"},{"state":"not_tampered"}]})",
        std::tuple { Kind::tamper, 0.0, fallback });
    row("empty tamper reports", R"({"id":"x","type":"tamper","tamper_reports":[]})", std::nullopt);
    row("battery", R"({"id":"p","type":"device_power","power_state":{"battery_level":87,"battery_state":"normal"}})",
        std::tuple { Kind::battery, 87.0, fallback });
    row("mains powered", R"({"id":"p","type":"device_power","power_state":{}})", std::nullopt);
    row("numeric id", R"({"id":5,"type":"motion","motion":{"motion":true}})", std::nullopt);
    row("no type", R"({"id":"m","motion":{"motion":true}})", std::nullopt);
}

void TestSensorSample::extracts()
{
    QFETCH(QString, object);
    QFETCH(bool, some);
    const auto sample = extractSensorSample(json(object.toUtf8().constData()), fallback);
    QCOMPARE(sample.has_value(), some);
    if (some) {
        QFETCH(int, kind);
        QFETCH(double, value);
        QFETCH(double, time);
        QCOMPARE(static_cast<int>(sample->k), kind);
        QCOMPARE(sample->v, value);
        QCOMPARE(sample->t, time);
        QVERIFY(!sample->r.empty());
    }
}

void TestSensorSample::absurdLightLevelGivesNoSample()
{
    QVERIFY(!extractSensorSample(json(R"({"id":"l","type":"light_level","light":{"light_level":1e12}})"), fallback));
    QVERIFY(!extractSensorSample(json(R"({"id":"l","type":"light_level","light":{"light_level":4000000}})"), fallback));
}

void TestSensorSample::readsTimeStamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds"); // NaN for none
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("fractions") << u"2024-03-01T12:00:05.250Z"_s << 1709294405.25;
    QTest::newRow("no fractions") << u"2024-03-01T12:00:05Z"_s << 1709294405.0;
    QTest::newRow("offset") << u"2024-03-01T13:00:05+01:00"_s << 1709294405.0;
    QTest::newRow("older interface, UTC") << u"2024-03-01T12:00:05"_s << 1709294405.0;
    QTest::newRow("fraction without zone") << u"2024-03-01T12:00:05.5"_s << nan;
    QTest::newRow("date only") << u"2024-03-01"_s << nan;
    QTest::newRow("bad month") << u"2024-13-01T12:00:05Z"_s << nan;
    QTest::newRow("none") << u"none"_s << nan;
    QTest::newRow("empty") << QString() << nan;
}

void TestSensorSample::readsTimeStamps()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    const auto parsed = parseSensorTime(text.toStdString());
    if (std::isnan(seconds)) {
        QVERIFY(!parsed);
    } else {
        QVERIFY(parsed);
        QCOMPARE(*parsed, seconds);
    }
}

void TestSensorSample::decodesLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("standard") << QByteArray(R"({"k":"temp","r":"a","t":1.5,"v":21.25})") << true;
    QTest::newRow("reordered, extra member, blanks, CR")
        << QByteArray("{ \"v\" : 1, \"x\": [1], \"t\":2 ,\"r\":\"a\",\"k\":\"motion\" }\r") << true;
    QTest::newRow("unknown kind") << QByteArray(R"({"k":"humidity","r":"a","t":1,"v":2})") << false;
    QTest::newRow("no v") << QByteArray(R"({"k":"lux","r":"a","t":1})") << false;
    QTest::newRow("t as string") << QByteArray(R"({"k":"lux","r":"a","t":"1","v":2})") << false;
    QTest::newRow("not an object") << QByteArray(R"([1,2])") << false;
    QTest::newRow("torn") << QByteArray(R"({"k":"lux","r":"a","t":1,)") << false;
    QTest::newRow("number too large") << QByteArray(R"({"k":"lux","r":"a","t":1,"v":1e999})") << false;
    // The standard form read without a parser must refuse what JSON refuses, and leave escapes to the parser.
    QTest::newRow("leading zero") << QByteArray(R"({"k":"lux","r":"a","t":01,"v":2})") << false;
    QTest::newRow("bare point") << QByteArray(R"({"k":"lux","r":"a","t":1.,"v":2})") << false;
    QTest::newRow("not UTF-8") << QByteArray("{\"k\":\"lux\",\"r\":\"\xff\",\"t\":1,\"v\":2}") << false;
    QTest::newRow("escaped quote") << QByteArray(R"({"k":"lux","r":"a\"b","t":1,"v":2})") << true;
    QTest::newRow("trailing text") << QByteArray(R"({"k":"lux","r":"a","t":1,"v":2}x)") << false;
    QByteArray longLine = R"({"k":"lux","r":")" + QByteArray(5000, 'a') + R"(","t":1,"v":2})";
    QTest::newRow("over 4 KB") << longLine << false;
}

void TestSensorSample::decodesLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);
    QCOMPARE(SensorHistoryLine::decode(line.toStdString()).has_value(), accepted);
}

void TestSensorSample::writtenLinesReadBackEqual()
{
    const std::vector<SysHistorySample> samples {
        { .t = 1709294405.123456789, .r = "quote\"back\\slash\nline\x01", .k = Kind::temperature, .v = 0.1 + 0.2 },
        { .t = 0, .r = "", .k = Kind::tamper, .v = -0.0 },
        { .t = 1e15, .r = "ü", .k = Kind::battery, .v = 87 },
    };
    for (const SysHistorySample &sample : samples) {
        std::string line;
        QVERIFY(SensorHistoryLine::append(line, sample));
        QCOMPARE(line.back(), '\n');
        QCOMPARE(std::count(line.begin(), line.end(), '\n'), 1);
        line.pop_back();
        const auto read = SensorHistoryLine::decode(line);
        QVERIFY2(read, line.c_str());
        QCOMPARE(*read, sample);
    }
    std::string standard;
    SensorHistoryLine::append(standard, { .t = 2, .r = "a", .k = Kind::temperature, .v = 21.5 });
    QCOMPARE(standard, std::string(R"({"k":"temp","r":"a","t":2,"v":21.5})"
                                   "\n"));
    std::string none;
    QVERIFY(!SensorHistoryLine::append(none, { .t = 2, .r = "a", .k = Kind::lux, .v = INFINITY }));
    QVERIFY(none.empty());
}

void TestSensorSample::fileNameStaysInTheFolder()
{
    QCOMPARE(sensorHistoryFileName("001788fffe5a1b2c"), u"001788FFFE5A1B2C.jsonl"_s);
    for (const char *id : { "../../etc/passwd", "/abs", "001788fffe5a1b2", "", "001788fffe5a1b2cz" }) {
        const QString name = sensorHistoryFileName(id);
        QVERIFY2(!name.contains(u'/') && !name.startsWith(u'.') && name.endsWith(u".jsonl"_s), qPrintable(name));
        QCOMPARE(name.size(), 32 + 6);
    }
    QVERIFY(sensorHistoryFileName("a") != sensorHistoryFileName("b"));
}

VRK_TEST_GUILESS_MAIN(TestSensorSample)
#include "TestSensorSample.moc"
