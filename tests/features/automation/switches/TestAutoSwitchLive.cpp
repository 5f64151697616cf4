/*
 * Feeds parsed event objects one at a time to AutoSwitchLive::take() and checks what it keeps: a
 * feed of lines, the press on show for each device and control, the last turn of each dial, the
 * selected device and a running serial. A Lookup made of two lambdas stands in for the store, and
 * times are counted from a fixed start, so results depend only on the objects and their order.
 * What take() returns for a press is later handed to clear(), which uses it to tell whether that
 * press is still the one on show.
 */
#include <QTest>

#include "features/automation/switches/AutoSwitchLive.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Buttons.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using vantrelisk::AutoSwitchLive;

namespace
{

// The store knows two buttons of the dimmer, a dial, and a button whose control id no int can hold.
AutoSwitchLive::Lookup liveLookup()
{
    AutoSwitchLive::Lookup lookup;
    // Buttons and dials are looked up separately: "rot-1" asked for as a button has no owner, and
    // neither has "btn-1" asked for as a dial.
    lookup.owner = [](const std::string &id, bool isButton) -> std::optional<std::string> {
        if (isButton && (id == "btn-1" || id == "btn-2" || id == "btn-huge")) {
            return "dev-dim";
        }
        if (!isButton && id == "rot-1") {
            return "dev-dial";
        }
        return std::nullopt;
    };
    // 5'000'000'000 is above 2'147'483'647, the most a 32-bit int holds, but fits the 64-bit
    // return type. An unlisted id gives 0.
    lookup.controlID = [](const std::string &id) -> std::int64_t {
        return id == "btn-1" ? 1 : id == "btn-2" ? 2 : id == "btn-huge" ? 5'000'000'000 : 0;
    };
    return lookup;
}

// Writes each entry as device, control and event, such as "dev-x 2 short_release", with " (dial)"
// added for a turn. The last arg() call fills %3 and %4 together, so a percent sign in the event
// text is not taken for a place marker.
QStringList feedLines(const AutoSwitchLive &live)
{
    QStringList lines;
    for (const auto &event : live.feed) {
        lines << u"%1 %2 %3%4"_s.arg(QString::fromStdString(event.deviceID)).arg(event.control).arg(event.event,
                     event.isRotary ? u" (dial)"_s : QString());
    }
    return lines;
}

const QDateTime liveStart(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);

}

class TestAutoSwitchLive : public QObject
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    void pressesAndTheirClearing();
    void feedKeepsTheNewest();
};

void TestAutoSwitchLive::reports_data()
{
    QTest::addColumn<QString>("objects");
    QTest::addColumn<QStringList>("feed");
    QTest::addColumn<QString>("selection");

    // Two sources compete twice here: the report's owner dev-x wins over the store's dev-dim, and
    // button_report wins over last_event. The control number 2 still comes from the store. A short
    // release selects its device.
    QTest::newRow("owner in the report")
        << uR"([{"type": "button", "id": "btn-2", "owner": {"rid": "dev-x", "rtype": "device"},
                 "button": {"button_report": {"event": "short_release"}, "last_event": "repeat"}}])"_s
        << QStringList { u"dev-x 2 short_release"_s } << u"dev-x"_s;
    // The owner's rid is a number, so the lookup supplies dev-dim instead. With no button_report
    // the word comes from last_event, and a long release selects nothing.
    QTest::newRow("owner without a string rid asks the store")
        << uR"([{"type": "button", "id": "btn-1", "owner": {"rid": 7}, "button": {"last_event": "long_release"}}])"_s
        << QStringList { u"dev-dim 1 long_release"_s } << QString();
    // The second object has no event word, yet it is still accepted and listed; it leaves the
    // selection made by the first alone.
    QTest::newRow("initial press selects, no word is ?")
        << uR"([{"type": "button", "id": "btn-1", "button": {"button_report": {"event": "initial_press"}}},
                {"type": "button", "id": "btn-2"}])"_s
        << QStringList { u"dev-dim 1 initial_press"_s, u"dev-dim 2 ?"_s } << u"dev-dim"_s;
    QTest::newRow("control id out of range counts 0")
        << uR"([{"type": "button", "id": "btn-huge", "button": {"last_event": "repeat"}}])"_s
        << QStringList { u"dev-dim 0 repeat"_s } << QString();
    // In order: another type with a known button id, no type, an id that is no string, a button
    // whose owner cannot be found, and a type that is an array. None may reach the feed, the
    // selection or the serial.
    QTest::newRow("skipped objects")
        << uR"([{"type": "light", "id": "btn-1"}, {"id": "btn-1"}, {"type": "button", "id": 4},
                {"type": "button", "id": "unknown"}, {"type": ["button"], "id": "btn-1"}])"_s
        << QStringList {} << QString();
    // One line for each object, in order. rotary_report wins over last_event, so the first gives
    // 3, while the second has only last_event to read. A turn without rotation data counts as
    // clockwise with 0 steps. An unknown direction also reads as clockwise, and 2.7 steps are cut
    // to 2. A number too large for the step count, or steps given as a string, count as 0. Turning
    // a dial never selects it.
    QTest::newRow("dial turns")
        << uR"([{"type": "relative_rotary", "id": "rot-1",
                 "relative_rotary": {"rotary_report": {"rotation": {"direction": "clock_wise", "steps": 3}},
                                     "last_event": {"rotation": {"direction": "counter_clock_wise", "steps": 9}}}},
                {"type": "relative_rotary", "id": "rot-1",
                 "relative_rotary": {"last_event": {"rotation": {"direction": "counter_clock_wise", "steps": 1}}}},
                {"type": "relative_rotary", "id": "rot-1"},
                {"type": "relative_rotary", "id": "rot-1",
                 "relative_rotary": {"rotary_report": {"rotation": {"direction": "sideways", "steps": 2.7}}}},
                {"type": "relative_rotary", "id": "rot-1",
                 "relative_rotary": {"rotary_report": {"rotation": {"steps": 1e300}}}},
                {"type": "relative_rotary", "id": "rot-1",
                 "relative_rotary": {"rotary_report": {"rotation": {"steps": "4"}}}}])"_s
        << QStringList { u"dev-dial 0 ↻ 3 steps (dial)"_s, u"dev-dial 0 ↺ 1 steps (dial)"_s,
               u"dev-dial 0 ↻ 0 steps (dial)"_s, u"dev-dial 0 ↻ 2 steps (dial)"_s, u"dev-dial 0 ↻ 0 steps (dial)"_s,
               u"dev-dial 0 ↻ 0 steps (dial)"_s }
        << QString();
}

void TestAutoSwitchLive::reports()
{
    QFETCH(QString, objects);
    QFETCH(QStringList, feed);
    QFETCH(QString, selection);
    AutoSwitchLive live;
    const auto parsed = JSONValue::parse(objects.toStdString());
    // Stops the row before the loop dereferences a failed parse or a value that is no array.
    QVERIFY(parsed && parsed->asArray());
    for (const JSONValue &object : *parsed->asArray()) {
        live.take(object, liveStart, liveLookup());
    }
    QCOMPARE(feedLines(live), feed);
    // No selection is compared as an empty string, which is how the rows write it.
    QCOMPARE(QString::fromStdString(live.selection.value_or("")), selection);
    QCOMPARE(live.serial, static_cast<std::int64_t>(feed.size())); // only accepted reports count
}

void TestAutoSwitchLive::pressesAndTheirClearing()
{
    AutoSwitchLive live;
    // Sends a press of btn-1, which is control 1 of dev-dim, and returns what take() made of it,
    // as clear() needs it later.
    const auto press = [&](const char *word, int seconds) {
        const auto object = JSONValue::parse(
            R"({"type": "button", "id": "btn-1", "button": {"button_report": {"event": ")" + std::string(word) + R"("}}})");
        return live.take(*object, liveStart.addSecs(seconds), liveLookup());
    };
    const auto first = press("initial_press", 0);
    const auto second = press("doubled", 4);
    QVERIFY(first && second);
    QCOMPARE(second->serial, 2);

    // Both presses hit the same control, so the map holds one entry, now the newer one. The
    // reference points into that map and must not be used once the entry is cleared below.
    const auto &shown = live.states.at("dev-dim").at(1);
    QCOMPARE(shown.rawEvent, u"doubled"_s);
    QVERIFY(!shown.event); // a word that is no known kind
    QCOMPARE(shown.date, liveStart.addSecs(4));

    // The older press's clearing leaves the newer one on show; its own clearing takes it off.
    live.clear(*first);
    QCOMPARE(live.states.at("dev-dim").size(), 1u);
    live.clear(*second);
    // Only the control's entry goes. The device keeps an empty map, otherwise at() would throw
    // here.
    QVERIFY(live.states.at("dev-dim").empty());

    press("short_release", 5);
    QCOMPARE(live.states.at("dev-dim").at(1).event, std::optional(ButtonEventKind::shortRelease));

    // A dial turn keeps its serial and direction and is never cleared.
    live.take(*JSONValue::parse(R"({"type": "relative_rotary", "id": "rot-1", "owner": {"rid": "dev-dial"},
        "relative_rotary": {"rotary_report": {"rotation": {"direction": "counter_clock_wise", "steps": 2}}}})"),
        liveStart, liveLookup());
    // The serial is 4 because the three presses took 1 to 3 and clearing uses up none. The false
    // stands for a counter-clockwise turn.
    QCOMPARE(live.rotary.at("dev-dial"), (vantrelisk::AutoRotary { 4, false }));
    // Asks for the newest event of one device, so the dial turn that came later does not hide the
    // dimmer's release.
    QCOMPARE(live.lastEvent("dev-dim")->event, u"short_release"_s);
    QVERIFY(!live.lastEvent("dev-none"));
}

void TestAutoSwitchLive::feedKeepsTheNewest()
{
    AutoSwitchLive live;
    // One more than the feed holds: the turn with 1 step is dropped from the front, leaving 2 to
    // 201. No direction is given, which is why the texts carry the clockwise arrow.
    for (int step = 1; step <= 201; ++step) {
        const auto object = JSONValue::parse(R"({"type": "relative_rotary", "id": "rot-1",
            "relative_rotary": {"rotary_report": {"rotation": {"steps": )" + std::to_string(step) + "}}}}");
        live.take(*object, liveStart, liveLookup());
    }
    QCOMPARE(live.feed.size(), 200u);
    QCOMPARE(live.feed.front().event, u"↻ 2 steps"_s);
    QCOMPARE(live.feed.back().event, u"↻ 201 steps"_s);
}

VRK_TEST_GUILESS_MAIN(TestAutoSwitchLive)
#include "TestAutoSwitchLive.moc"
