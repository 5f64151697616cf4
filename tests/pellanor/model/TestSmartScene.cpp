/*
 * Checks which smart scene objects decode, how missing parts differ from empty ones, and that
 * nested timetable values survive encoding and decoding. The helpers nest text from the inside
 * out: a start time is wrapped into a one-day timetable, which is then spliced into a minimal
 * scene. A failure at the innermost level therefore has to travel through timeslot, day and
 * timetable before it shows as a scene that does not decode.
 */
#include <optional>
#include <string>
#include <vector>

#include <QTest>

#include "support/Json.h"
#include "pellanor/model/SmartScene.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using vrktest::decode;
using vrktest::encoded;

namespace
{

// Complete as it stands: id and group are enough to decode. The argument is raw members without
// outer braces or a leading comma.
std::string smartScene(std::string_view rest = {})
{
    std::string text = R"({"id": "ss1", "group": {"rid": "r1", "rtype": "room"}, "type": "smart_scene")";
    if (!rest.empty()) {
        text += ", ";
        text += rest;
    }
    return text + "}";
}

// One day timetable holding one timeslot that starts as given.
std::string week(std::string_view startTime, std::string_view recurrence = R"(["monday"])")
{
    // Both arguments are pasted in as raw JSON, so a start time brings its own braces and a
    // recurrence its own brackets. The result is a bare "week_timeslots" member, ready to be
    // passed to smartScene().
    return R"("week_timeslots": [{"timeslots": [{"start_time": )" + std::string(startTime)
        + R"(, "target": {"rid": "s1", "rtype": "scene"}}], "recurrence": )" + std::string(recurrence) + "}]";
}

}

class TestSmartScene final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void decoding_data();
    void decoding();
    void absentAndEmptyDiffer();
    void name();
    void nestedValuesRoundTrip();
};

void TestSmartScene::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    const auto row = [](const char *name, const std::string &text, bool decodes) {
        QTest::newRow(name) << QByteArray::fromStdString(text) << decodes;
    };
    row("id and group only", smartScene(), true);
    row("no group", R"({"id": "ss1", "state": "active"})", false);
    row("time without second", smartScene(week(R"({"kind": "time", "time": {"hour": 7, "minute": 30}})")), true);
    // Hour and minute are required and the second is optional. The missing minute is not confined
    // to its timeslot, but makes the entire scene fail.
    row("time without minute fails the whole scene", smartScene(week(R"({"kind": "time", "time": {"hour": 7}})")),
        false);
    row("sunset without time", smartScene(week(R"({"kind": "sunset"})")), true);
    // The kind is required even when a time is given. It is not checked against a list of words,
    // so "sunrise" in the next row passes.
    row("start without kind", smartScene(week(R"({"time": {"hour": 7, "minute": 0}})")), false);
    row("kind outside the known words", smartScene(week(R"({"kind": "sunrise"})")), true);
    // The recurrence must be there, though the next row shows that it may be empty.
    row("day without recurrence", smartScene(R"("week_timeslots": [{"timeslots": []}])"), false);
    row("day with no timeslots", smartScene(R"("week_timeslots": [{"timeslots": [], "recurrence": []}])"), true);
    row("hour as text", smartScene(week(R"({"kind": "time", "time": {"hour": "7", "minute": 0}})")), false);
    // A whole number may be written with a fraction of zero, so 60000.0 passes where 0.5 does not.
    row("transition duration written as 60000.0", smartScene(R"("transition_duration": 60000.0)"), true);
    row("fractional transition duration", smartScene(R"("transition_duration": 0.5)"), false);
    row("active timeslot with neither key", smartScene(R"("active_timeslot": {})"), true);
    row("state as a boolean", smartScene(R"("state": true)"), false);
}

void TestSmartScene::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QCOMPARE(decode<SmartScene>(json.toStdString()).has_value(), decodes);
}

// Absent members become empty optionals, while [] and {} become present, empty values. Equality
// has to keep the two apart, or a change from one to the other would go unnoticed.
void TestSmartScene::absentAndEmptyDiffer()
{
    const SmartScene bare = *decode<SmartScene>(smartScene());
    QCOMPARE(bare.weekTimeslots, std::nullopt);
    QCOMPARE(bare.transitionDuration, std::nullopt);
    QCOMPARE(bare.activeTimeslot, std::nullopt);
    QCOMPARE(bare.state, std::nullopt);
    const SmartScene empty = *decode<SmartScene>(smartScene(R"("week_timeslots": [])"));
    QCOMPARE(empty.weekTimeslots, std::optional(std::vector<SmartScene::DayTimeslots>()));
    QVERIFY(bare != empty);
    const SmartScene active = *decode<SmartScene>(smartScene(R"("active_timeslot": {})"));
    RECORD_COMPARE(active.activeTimeslot, std::optional(SmartScene::ActiveTimeslot {}));
    QVERIFY(active != bare);

    const SmartScene sunset = *decode<SmartScene>(smartScene(week(R"({"kind": "sunset"})")));
    // A start tied to sunset has no clock time, so code reading the time has to check for it
    // first.
    QCOMPARE(sunset.weekTimeslots->front().timeslots.front().startTime.time, std::nullopt);
}

// The default name steps in when the metadata or its name is missing. An empty name is a value of
// its own and is returned unchanged.
void TestSmartScene::name()
{
    QCOMPARE(decode<SmartScene>(smartScene())->name(), "Smart scene");
    QCOMPARE(decode<SmartScene>(smartScene(R"("metadata": {})"))->name(), "Smart scene");
    QCOMPARE(decode<SmartScene>(smartScene(R"("metadata": {"name": ""})"))->name(), "");
    QCOMPARE(decode<SmartScene>(smartScene(R"("metadata": {"name": "Evenings"})"))->name(), "Evenings");
}

// Each value is compared as exact text, and the day and the active timeslot are also decoded
// again. Keys are written alphabetically, so "recurrence" precedes "timeslots" although it is set
// last, and the unset second and sunset time leave no key behind.
void TestSmartScene::nestedValuesRoundTrip()
{
    const SmartScene::TimeOfDay noSecond { .hour = 7, .minute = 30, .second = std::nullopt };
    QCOMPARE(encoded(noSecond), R"({"hour":7,"minute":30})");
    const SmartScene::DayTimeslots day {
        .timeslots = { SmartScene::Timeslot { .startTime = { .kind = "time", .time = noSecond },
                           .target = { .rid = "s1", .rtype = ResourceType::scene } },
            SmartScene::Timeslot { .startTime = { .kind = "sunset", .time = std::nullopt },
                .target = { .rid = "s2", .rtype = ResourceType::scene } } },
        .recurrence = { "saturday", "sunday" },
    };
    const std::string text = encoded(day);
    QCOMPARE(text,
        R"({"recurrence":["saturday","sunday"],"timeslots":[{"start_time":{"kind":"time","time":)"
        R"({"hour":7,"minute":30}},"target":{"rid":"s1","rtype":"scene"}},{"start_time":{"kind":"sunset"},)"
        R"("target":{"rid":"s2","rtype":"scene"}}]})");
    RECORD_COMPARE(*decode<SmartScene::DayTimeslots>(text), day);
    const SmartScene::ActiveTimeslot active { .timeslotId = 2, .weekday = "friday" };
    QCOMPARE(encoded(active), R"({"timeslot_id":2,"weekday":"friday"})");
    RECORD_COMPARE(*decode<SmartScene::ActiveTimeslot>(encoded(active)), active);
}

VRK_TEST_GUILESS_MAIN(TestSmartScene)
#include "TestSmartScene.moc"
