/*
 * Decodes sensor, button, dial and motion area records from JSON text and checks the readings they
 * report, their equality and the text they encode to. One helper supplies the id and owner that
 * the service records share, and a second decodes the result into whichever record type the caller
 * names. A table of decoders keyed by record name lets a single data-driven test cover seven
 * types. Several accessors follow one pattern that the tests pin down: a value inside the nested
 * report wins over the plain one beside it, and the plain one is used when the report lacks it.
 */
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QTest>

#include "support/ColorCompare.h"
#include "pellanor/model/ButtonRecords.h"
#include "pellanor/model/MotionAreaConfiguration.h"
#include "support/Json.h"
#include "pellanor/model/SensorRecords.h"
#include "support/DrainPostedEvents.h"

using namespace vrktest;

using namespace pellanor;
using vrktest::decode;
using vrktest::encoded;
using vrktest::json;

// Lets the optional serve as a test data column, since addColumn and QFETCH match values by
// metatype. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<double>)

namespace
{

// A sensor, button or dial object with the given keys after its id and owner.
std::string sensorService(std::string_view rest = {})
{
    // There is no "type" here. MotionSensor requires one, so its callers must pass it in rest,
    // while the other service records decode without it.
    std::string text = R"({"id": "s1", "owner": {"rid": "d1", "rtype": "device"})";
    if (!rest.empty()) {
        text += ", ";
        text += rest;
    }
    return text + "}";
}

// T cannot be deduced from the argument, so callers name it. A fixture that does not decode ends
// the program with its text, which keeps a broken fixture from looking like a wrong reading.
template <class T> T sensorDecoded(std::string_view rest)
{
    const std::optional<T> value = decode<T>(sensorService(rest));
    if (!value) {
        qFatal("service fixture does not decode: %s", std::string(rest).c_str());
    }
    return *value;
}

// Each entry hides a record type behind the same signature, so a row can choose its decoder by a
// name held as data. A new record type needs an entry here before a row can use it; at() throws
// std::out_of_range for an unknown name.
const std::map<QString, std::function<bool(const JSONValue &)>> &sensorDecoders()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::map<QString, std::function<bool(const JSONValue &)>> table {
        { u"MotionSensor"_qs, [](const JSONValue &j) { return j.decode<MotionSensor>().has_value(); } },
        { u"TemperatureSensor"_qs, [](const JSONValue &j) { return j.decode<TemperatureSensor>().has_value(); } },
        { u"LightLevelSensor"_qs, [](const JSONValue &j) { return j.decode<LightLevelSensor>().has_value(); } },
        { u"ContactSensor"_qs, [](const JSONValue &j) { return j.decode<ContactSensor>().has_value(); } },
        { u"ButtonResource"_qs, [](const JSONValue &j) { return j.decode<ButtonResource>().has_value(); } },
        { u"RelativeRotary"_qs, [](const JSONValue &j) { return j.decode<RelativeRotary>().has_value(); } },
        { u"MotionAreaConfiguration"_qs,
            [](const JSONValue &j) { return j.decode<MotionAreaConfiguration>().has_value(); } },
    };
    return table;
}

}

class TestSensorRecords final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void decoding_data();
    void decoding();
    void isMotion_data();
    void isMotion();
    void celsius_data();
    void celsius();
    void lightLevel_data();
    void lightLevel();
    void isOpen_data();
    void isOpen();
    void motionTypes();
    void nestedValuesWriteTheirPresentKeys();
    void buttonControlIdAndLastEvent();
    void rotaryKeepsItsTree();
    void motionAreas();
};

void TestSensorRecords::decoding_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    const auto row = [](const char *name, const char *record, const std::string &text, bool decodes) {
        QTest::newRow(name) << QString::fromLatin1(record) << QByteArray::fromStdString(text) << decodes;
    };
    // This row and the next use the same text. It fails as a motion sensor because the type is
    // missing and passes as a temperature sensor, which does not ask for one.
    row("motion without type", "MotionSensor", sensorService(), false);
    row("same object as a temperature sensor", "TemperatureSensor", sensorService(), true);
    row("motion of an unknown type", "MotionSensor", sensorService(R"("type": "radar_motion")"), true);
    row("no owner", "ContactSensor", R"({"id": "c1", "type": "contact"})", false);
    // For an optional field null means absent and is accepted, but a value of the wrong kind, such
    // as the text "true" in the next row, fails the record.
    row("enabled null", "ContactSensor", sensorService(R"("enabled": null)"), true);
    row("enabled as text", "ContactSensor", sensorService(R"("enabled": "true")"), false);
    row("light level as text", "LightLevelSensor", sensorService(R"("light": {"light_level": "18000"})"), false);
    row("temperature as text", "TemperatureSensor", sensorService(R"("temperature": {"temperature": "21"})"), false);
    // The type is given so that 2.5, which is not a whole number, is the sole reason to fail.
    row("sensitivity fraction", "MotionSensor",
        sensorService(R"("type": "motion", "sensitivity": {"sensitivity_max": 2.5})"), false);
    row("button without owner", "ButtonResource", R"({"id": "b1", "button": {}})", false);
    row("button id_v1 as a number", "ButtonResource", sensorService(R"("id_v1": 8)"), false);
    row("repeat interval as text", "ButtonResource", sensorService(R"("button": {"repeat_interval": "800"})"), false);
    row("event values as one text", "ButtonResource", sensorService(R"("button": {"event_values": "initial_press"})"),
        false);
    row("broken metadata", "ButtonResource", sensorService(R"("metadata": {"control_id": 1.5})"), false);
    // The dial's state is kept as raw JSON, so it may be missing or of any shape, even a list. The
    // owner is still required.
    row("rotary without its state", "RelativeRotary", sensorService(), true);
    row("rotary state of any kind", "RelativeRotary", sensorService(R"("relative_rotary": [1, "two"])"), true);
    row("rotary without owner", "RelativeRotary", R"({"id": "r1", "relative_rotary": {}})", false);
    // An area needs nothing but its id. Its participants are stricter: one without a resource
    // fails the whole area, while one without a status is fine.
    row("area holding only id", "MotionAreaConfiguration", R"({"id": "a1"})", true);
    row("area without id", "MotionAreaConfiguration", R"({"name": "Hall"})", false);
    row("participant without resource", "MotionAreaConfiguration",
        R"({"id": "a1", "participants": [{"status": {"health": "healthy"}}]})", false);
    row("participant without status", "MotionAreaConfiguration",
        R"({"id": "a1", "participants": [{"resource": {"rid": "l1", "rtype": "light"}}]})", true);
}

void TestSensorRecords::decoding()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    // The fetched column is a local variable named json that hides the function of the same name,
    // so the call has to be qualified.
    QCOMPARE(sensorDecoders().at(record)(vrktest::json(json.toStdString())), decodes);
}

// A motion value in the report decides even when it is false and the plain one is true. A report
// that lacks the value gives way to the plain one, and with neither the answer is false. The
// motion_valid flag is not consulted.
void TestSensorRecords::isMotion_data()
{
    QTest::addColumn<QByteArray>("motion");
    QTest::addColumn<bool>("expected");
    QTest::newRow("no motion block") << QByteArray() << false;
    QTest::newRow("empty motion block") << QByteArray(R"("motion": {})") << false;
    QTest::newRow("reported false beats plain true")
        << QByteArray(R"("motion": {"motion": true, "motion_report": {"motion": false}})") << false;
    QTest::newRow("report without motion falls back")
        << QByteArray(R"("motion": {"motion": true, "motion_report": {"changed": "t"}})") << true;
    QTest::newRow("not valid still counts")
        << QByteArray(R"("motion": {"motion": true, "motion_valid": false})") << true;
}

void TestSensorRecords::isMotion()
{
    QFETCH(QByteArray, motion);
    QFETCH(bool, expected);
    std::string rest = R"("type": "motion")";
    if (!motion.isEmpty()) {
        rest += ", " + motion.toStdString();
    }
    QCOMPARE(sensorDecoded<MotionSensor>(rest).isMotion(), expected);
}

// The same precedence as for motion: 21.5 from the report beats the plain 20.0. Without a reading
// the result is an empty optional and not zero, which would be a real temperature.
void TestSensorRecords::celsius_data()
{
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("no reading") << QByteArray() << std::optional<double>();
    QTest::newRow("report wins") << QByteArray(
        R"("temperature": {"temperature": 20.0, "temperature_report": {"temperature": 21.5}})")
                                 << std::optional(21.5);
    QTest::newRow("report without temperature")
        << QByteArray(R"("temperature": {"temperature": 20.0, "temperature_report": {"changed": "t"}})")
        << std::optional(20.0);
    QTest::newRow("empty block") << QByteArray(R"("temperature": {})") << std::optional<double>();
}

void TestSensorRecords::celsius()
{
    QFETCH(QByteArray, rest);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(sensorDecoded<TemperatureSensor>(rest.toStdString()).celsius(), expected);
}

// Lux is 10 to the power of (level - 1) / 10000. Level 10001 gives 10^1 = 10 and level 30001 gives
// 10^3 = 1000. Levels below 1 are not clamped: 0 gives 10^-0.0001, just under 1, and -9999 gives
// 10^-1 = 0.1.
void TestSensorRecords::lightLevel_data()
{
    QTest::addColumn<QByteArray>("light");
    QTest::addColumn<std::optional<double>>("lux");
    QTest::newRow("level 1") << QByteArray(R"({"light_level": 1})") << std::optional(1.0);
    QTest::newRow("level 10001") << QByteArray(R"({"light_level": 10001})") << std::optional(10.0);
    QTest::newRow("level 30001") << QByteArray(R"({"light_level": 30001})") << std::optional(1000.0);
    QTest::newRow("level 0, just under 1")
        << QByteArray(R"({"light_level": 0})") << std::optional(std::pow(10.0, -0.0001));
    QTest::newRow("negative level") << QByteArray(R"({"light_level": -9999})") << std::optional(0.1);
    QTest::newRow("report wins") << QByteArray(R"({"light_level": 1, "light_level_report": {"light_level": 20001}})")
                                 << std::optional(100.0);
    QTest::newRow("no level") << QByteArray(R"({"light_level_valid": true})") << std::optional<double>();
}

void TestSensorRecords::lightLevel()
{
    QFETCH(QByteArray, light);
    QFETCH(std::optional<double>, lux);
    const LightLevelSensor sensor = sensorDecoded<LightLevelSensor>(R"("light": )" + light.toStdString());
    // Presence is compared first. QCOMPARE leaves the test on a mismatch, so the dereference below
    // is reached only when both optionals hold a value.
    QCOMPARE(sensor.lux().has_value(), lux.has_value());
    QCOMPARE(sensor.rawLevel().has_value(), lux.has_value());
    if (lux) {
        // The tolerance grows with the expected value, 1e-9 at 1000 lux, because the rounding
        // error of a power does too.
        COLOR_COMPARE_NEAR(*sensor.lux(), *lux, *lux * 1e-12);
    }
    // The row without a level still has a light block; here the block itself is missing, with the
    // same result.
    QCOMPARE(sensorDecoded<LightLevelSensor>("").lux(), std::nullopt);
}

// Open needs exactly the word "no_contact". Capitals, a report without a state and a missing
// report all read as closed, so a false answer does not prove contact.
void TestSensorRecords::isOpen_data()
{
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<bool>("open");
    QTest::newRow("no_contact") << QByteArray(R"("contact_report": {"state": "no_contact"})") << true;
    QTest::newRow("contact") << QByteArray(R"("contact_report": {"state": "contact"})") << false;
    QTest::newRow("capitals") << QByteArray(R"("contact_report": {"state": "NO_CONTACT"})") << false;
    QTest::newRow("report without state") << QByteArray(R"("contact_report": {"changed": "t"})") << false;
    QTest::newRow("no report") << QByteArray() << false;
}

void TestSensorRecords::isOpen()
{
    QFETCH(QByteArray, rest);
    QFETCH(bool, open);
    QCOMPARE(sensorDecoded<ContactSensor>(rest.toStdString()).isOpen(), open);
}

void TestSensorRecords::motionTypes()
{
    QCOMPARE(sensorDecoded<MotionSensor>(R"("type": "camera_motion")").type, ResourceType(ResourceType::cameraMotion));
    // An unknown type keeps its own word, and a key the record does not know is ignored instead of
    // failing it.
    const MotionSensor unknown = sensorDecoded<MotionSensor>(R"("type": "radar_motion", "unknown_key": 1)");
    QCOMPARE(unknown.type.rawValue(), std::string_view("radar_motion"));
    QCOMPARE(unknown.enabled, std::nullopt);
    QCOMPARE(sensorDecoded<ContactSensor>(R"("enabled": null)").enabled, std::nullopt);
    // -0 and 0 are one reading, so they compare and hash alike.
    const TemperatureSensor zero = sensorDecoded<TemperatureSensor>(R"("temperature": {"temperature": 0.0})");
    // The two zeros differ in their sign bit, so a hash taken over the raw bits would differ
    // although == calls them equal. Unordered containers rely on equal values having equal hashes.
    const TemperatureSensor minusZero = sensorDecoded<TemperatureSensor>(R"("temperature": {"temperature": -0.0})");
    RECORD_COMPARE(zero, minusZero);
    QCOMPARE(std::hash<TemperatureSensor>()(zero), std::hash<TemperatureSensor>()(minusZero));
}

// Compares the exact text of nested values: keys in alphabetical order, with unset fields left
// out.
void TestSensorRecords::nestedValuesWriteTheirPresentKeys()
{
    const TemperatureSensor::State state {
        .temperature = 20.5, .temperatureValid = true, .temperatureReport = std::nullopt
    };
    QCOMPARE(encoded(state), R"({"temperature":20.5,"temperature_valid":true})");
    QCOMPARE(encoded(MotionSensor::Sensitivity { .status = std::nullopt, .sensitivity = 2, .sensitivityMax = 4 }),
        R"({"sensitivity":2,"sensitivity_max":4})");
    // The plain level is unset and disappears, while the report next to it is still written in
    // full.
    const LightLevelSensor::State light { .lightLevel = std::nullopt,
        .lightLevelValid = std::nullopt,
        .lightLevelReport = LightLevelSensor::Report { .changed = "t", .lightLevel = 7 } };
    QCOMPARE(encoded(light), R"({"light_level_report":{"changed":"t","light_level":7}})");
    // The report and the event list are present but empty, so they appear as {} and []. Decoding
    // must bring both back as present, which the comparison below checks.
    const ButtonResource::State button { .lastEvent = "repeat",
        .buttonReport = ButtonResource::Report {},
        .repeatInterval = 800,
        .eventValues = std::vector<std::string> {} };
    const std::string text = encoded(button);
    QCOMPARE(text, R"({"button_report":{},"event_values":[],"last_event":"repeat","repeat_interval":800})");
    RECORD_COMPARE(*decode<ButtonResource::State>(text), button);
    QCOMPARE(encoded(MotionAreaConfiguration::Participant { .resource = { .rid = "l1", .rtype = ResourceType::light },
                 .status = MotionAreaConfiguration::Participant::Status {} }),
        R"({"resource":{"rid":"l1","rtype":"light"},"status":{}})");
}

// The control id falls back to 0 both when the metadata is missing and when it lacks the key.
// Other values pass through unchanged, including -1.
void TestSensorRecords::buttonControlIdAndLastEvent()
{
    QCOMPARE(sensorDecoded<ButtonResource>("").controlId(), 0);
    QCOMPARE(sensorDecoded<ButtonResource>(R"("metadata": {"name": "x"})").controlId(), 0);
    QCOMPARE(sensorDecoded<ButtonResource>(R"("metadata": {"control_id": 2})").controlId(), 2);
    QCOMPARE(sensorDecoded<ButtonResource>(R"("metadata": {"control_id": -1})").controlId(), -1);

    QCOMPARE(sensorDecoded<ButtonResource>("").lastEvent(), std::nullopt);
    QCOMPARE(sensorDecoded<ButtonResource>(R"("button": {})").lastEvent(), std::nullopt);
    // The event in the report wins over last_event. In the next check the report has just an
    // "updated" key, so last_event is returned.
    QCOMPARE(sensorDecoded<ButtonResource>(
                 R"("button": {"last_event": "initial_press", "button_report": {"event": "short_release"}})")
                 .lastEvent(),
        std::optional<std::string>("short_release"));
    QCOMPARE(
        sensorDecoded<ButtonResource>(R"("button": {"last_event": "initial_press", "button_report": {"updated": "t"}})")
            .lastEvent(),
        std::optional<std::string>("initial_press"));

    // An empty event list and a missing one are different records, so equality must not treat them
    // alike.
    const ButtonResource empty = sensorDecoded<ButtonResource>(R"("button": {"event_values": []})");
    QCOMPARE(empty.idV1, std::nullopt);
    QVERIFY(empty != sensorDecoded<ButtonResource>(R"("button": {})"));
}

// The state is stored as the tree it arrived as, so nested values are reached by a dotted path.
// Null counts as absent, and two dials with different trees are unequal.
void TestSensorRecords::rotaryKeepsItsTree()
{
    const char *state
        = R"({"rotary_report": {"action": "start", "rotation": {"direction": "counter_clock_wise", "steps": 30}}})";
    const RelativeRotary rotary = sensorDecoded<RelativeRotary>(std::string(R"("relative_rotary": )") + state);
    QCOMPARE(rotary.relativeRotary, std::optional(json(state)));
    QVERIFY(rotary.relativeRotary->findPath("rotary_report.rotation.steps"));
    QCOMPARE(sensorDecoded<RelativeRotary>(R"("relative_rotary": null)").relativeRotary, std::nullopt);
    QVERIFY(rotary != sensorDecoded<RelativeRotary>(R"("relative_rotary": {"rotary_report": {"action": "repeat"}})"));
}

void TestSensorRecords::motionAreas()
{
    const MotionAreaConfiguration bare
        = *decode<MotionAreaConfiguration>(R"({"id": "a1", "type": "motion_area_configuration"})");
    QCOMPARE(bare.participants, std::nullopt);
    QCOMPARE(bare.services, std::nullopt);
    QVERIFY(bare != *decode<MotionAreaConfiguration>(R"({"id": "a1", "enabled": false})"));

    // The two participants differ just in their status. {} gives a status that is present without
    // a health value, while null gives none at all, and that alone makes them unequal.
    const MotionAreaConfiguration area = *decode<MotionAreaConfiguration>(R"({"id": "a1", "participants": [
        {"resource": {"rid": "l1", "rtype": "light"}, "status": {}},
        {"resource": {"rid": "l1", "rtype": "light"}, "status": null}]})");
    const auto &participants = *area.participants;
    QVERIFY(participants[0].status && !participants[0].status->health);
    QCOMPARE(participants[1].status, std::nullopt);
    QVERIFY(participants[0] != participants[1]);
}

// A class with Q_OBJECT defined in a .cpp needs its moc output included after it, as the generated
// code must see the full class.
VRK_TEST_GUILESS_MAIN(TestSensorRecords)
#include "TestSensorRecords.moc"
