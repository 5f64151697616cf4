/*
 * Checks how a schedule's time pattern becomes its next run, how patterns and commands are put
 * into words, and which drafts the templates offer. Each case passes in its own current time, zone
 * and, where it matters, locale, so the results don't depend on the computer's settings. Expected
 * instants are written in UTC while patterns are mostly read on Berlin's clock, which makes a
 * mistaken offset show up as a wrong hour. Dates around the two clock changes of 2026 recur
 * throughout, since a wall-clock time may then be missing or come twice.
 */
#include <QTest>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/schedules/ScheduleText.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::V1Schedule;
using pellanor::V1TimePattern;
using vantrelisk::AutoScheduleMath::nextRun;
namespace ScheduleText = vantrelisk::ScheduleText;

namespace scheduletest
{

// One hour ahead of UTC in winter and two in summer, so both clock changes can be tested with it.
const QTimeZone berlin("Europe/Berlin");

// The text must end in Z: Qt reads an ISO text without an offset as the computer's local time, and
// toUTC would then shift it.
QDateTime at(const char *iso) // UTC
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// Without a starttime the field is left as a new V1Schedule has it, which is how a timer that has
// not started is made.
V1Schedule schedule(const char *localtime, const char *status = "enabled", const char *starttime = nullptr)
{
    V1Schedule made;
    made.localtime = localtime;
    made.status = status;
    if (starttime) {
        made.starttime = starttime;
    }
    return made;
}

}

class TestScheduleText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, and after each row of a data-driven one. The
    // homes are locals of those functions, so they are already destroyed by then.
    void cleanup() { testsupport::drainPostedEvents(); }
    void nextRuns_data();
    void nextRuns();
    void wallClockInstants();
    void durationsAndDays();
    void when_data();
    void when();
    void does();
    void templates();
};

void TestScheduleText::nextRuns_data()
{
    QTest::addColumn<QString>("localtime");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("starttime");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("expected"); // UTC, or empty for none

    // Friday 2026-03-06 in Berlin (UTC+1).
    const QString friday = u"2026-03-06T09:00:00Z"_s;
    QTest::newRow("one-off ahead") << u"2026-03-06T12:00:00"_s << u"enabled"_s << QString() << friday
                                   << u"2026-03-06T11:00:00Z"_s;
    QTest::newRow("one-off disabled") << u"2026-03-06T12:00:00"_s << u"disabled"_s << QString() << friday << QString();
    QTest::newRow("status case matters") << u"2026-03-06T12:00:00"_s << u"Enabled"_s << QString() << friday
                                         << QString();
    // 10:00 in Berlin is 09:00 UTC, the very moment of now. A next run has to lie strictly later,
    // so there is none.
    QTest::newRow("one-off exactly now") << u"2026-03-06T10:00:00"_s << u"enabled"_s << QString() << friday
                                         << QString();
    // The part after A is a random spread of up to half an hour. It can't be known beforehand, so
    // the base time counts: 10:00:01 in Berlin is 09:00:01 UTC.
    QTest::newRow("one-off random offset ignored")
        << u"2026-03-06T10:00:01A00:30:00"_s << u"enabled"_s << QString() << friday << u"2026-03-06T09:00:01Z"_s;
    QTest::newRow("unreadable") << u"soon"_s << u"enabled"_s << QString() << friday << QString();
    // The number after W is a set of day bits from Monday 64 down to Sunday 1, so 4 is Friday. It
    // is 10:00 in Berlin and 11:00 is still to come.
    QTest::newRow("today's weekday, later")
        << u"W4/T11:00:00"_s << u"enabled"_s << QString() << friday << u"2026-03-06T10:00:00Z"_s;
    QTest::newRow("today's weekday, passed: a week on")
        << u"W4/T07:00:00"_s << u"enabled"_s << QString() << friday << u"2026-03-13T06:00:00Z"_s;
    // 124 is 64 + 32 + 16 + 8 + 4, Monday to Friday. Friday's 07:00 has passed and the weekend's
    // bits are not set, so the search goes on to Monday the 9th.
    QTest::newRow("weekdays from Friday")
        << u"W124/T07:00:00"_s << u"enabled"_s << QString() << friday << u"2026-03-09T06:00:00Z"_s;
    QTest::newRow("Sunday is the lowest bit")
        << u"W1/T07:00:00"_s << u"enabled"_s << QString() << friday << u"2026-03-08T06:00:00Z"_s;
    QTest::newRow("no days") << u"W0/T07:00:00"_s << u"enabled"_s << QString() << friday << QString();
    // Sunday 2026-03-29: 02:00 becomes 03:00; 2026-10-25: 03:00 becomes 02:00.
    QTest::newRow("weekly in the gap") << u"W1/T02:30:00"_s << u"enabled"_s << QString() << u"2026-03-28T12:00:00Z"_s
                                       << u"2026-03-29T01:00:00Z"_s;
    // 02:30 comes twice that night, at 00:30 UTC in summer time and again at 01:30 UTC in winter
    // time. The earlier one is taken.
    QTest::newRow("weekly in the overlap: the first")
        << u"W1/T02:30:00"_s << u"enabled"_s << QString() << u"2026-10-24T12:00:00Z"_s << u"2026-10-25T00:30:00Z"_s;
    // 02:30 does not exist that night. The run moves to the end of the gap, 03:00 in summer time
    // or 01:00 UTC, and not to 03:30.
    QTest::newRow("one-off in the gap") << u"2026-03-29T02:30:00"_s << u"enabled"_s << QString()
                                        << u"2026-03-28T12:00:00Z"_s << u"2026-03-29T01:00:00Z"_s;
    // Unlike localtime, starttime is in UTC: 08:50 plus 30 minutes is 09:20 UTC. Read on Berlin's
    // clock, the timer would already have ended.
    QTest::newRow("timer running") << u"PT00:30:00"_s << u"enabled"_s << u"2026-03-06T08:50:00"_s << friday
                                   << u"2026-03-06T09:20:00Z"_s;
    // A repeating timer starts its next round at each run: a start read before two runs still gives the next.
    QTest::newRow("timer repeating without end, two runs since its start")
        << u"R/PT00:05:00"_s << u"enabled"_s << u"2026-03-06T08:50:00"_s << friday << u"2026-03-06T09:05:00Z"_s;
    // 24 hours and 8 minutes are 1448 minutes, or 289 full rounds of five. Round 290 ends 1450
    // minutes after the start, at 09:02.
    QTest::newRow("timer repeating without end, a day on")
        << u"R/PT00:05:00"_s << u"enabled"_s << u"2026-03-05T08:52:00"_s << friday << u"2026-03-06T09:02:00Z"_s;
    // The three runs fall at 08:55, 09:00 and 09:05. The one at 09:00 is due exactly now and no
    // longer counts, which leaves the third.
    QTest::newRow("counted timer, runs left")
        << u"R03/PT00:05:00"_s << u"enabled"_s << u"2026-03-06T08:50:00"_s << friday << u"2026-03-06T09:05:00Z"_s;
    // The same start with two runs ends at 09:00, exactly now, so nothing is left.
    QTest::newRow("counted timer after its last run")
        << u"R02/PT00:05:00"_s << u"enabled"_s << u"2026-03-06T08:50:00"_s << friday << QString();
    QTest::newRow("counted timer before its first run")
        << u"R02/PT00:30:00"_s << u"enabled"_s << u"2026-03-06T08:50:00"_s << friday << u"2026-03-06T09:20:00Z"_s;
    QTest::newRow("once timer passed") << u"PT00:05:00"_s << u"enabled"_s << u"2026-03-06T08:50:00"_s << friday
                                       << QString();
    QTest::newRow("timer not started") << u"PT00:30:00"_s << u"enabled"_s << QString() << friday << QString();
    QTest::newRow("timer start none") << u"PT00:30:00"_s << u"enabled"_s << u"none"_s << friday << QString();
    // A length that can't be added to the start has to give no run at all, not a date that has
    // wrapped round.
    QTest::newRow("timer too long to add")
        << u"PT9999999999:00:00"_s << u"enabled"_s << u"2026-03-06T08:50:00"_s << friday << QString();
}

void TestScheduleText::nextRuns()
{
    QFETCH(QString, localtime);
    QFETCH(QString, status);
    QFETCH(QString, starttime);
    QFETCH(QString, now);
    QFETCH(QString, expected);
    V1Schedule item = scheduletest::schedule("", "");
    item.localtime = localtime.toStdString();
    item.status = status.toStdString();
    // An empty column leaves starttime unset. That is a different case from the text "none", which
    // is stored as it stands; both have to give no next run.
    if (!starttime.isEmpty()) {
        item.starttime = starttime.toStdString();
    }
    const QDateTime from = scheduletest::at(now.toLatin1().constData());
    const auto next = nextRun(item, from, scheduletest::berlin);
    if (expected.isEmpty()) {
        QVERIFY2(!next, qPrintable(next ? next->toString(Qt::ISODate) : QString()));
    } else {
        QVERIFY(next);
        QCOMPARE(next->toUTC(), scheduletest::at(expected.toLatin1().constData()));
        // Holds for every row that has a run, so a mistyped expected time in the past can't pass
        // unnoticed.
        QVERIFY(*next > from);
    }
}

// Every time inside the spring gap maps to the same instant as 03:00, the first that exists after
// it. In autumn 02:00 is taken in summer time and 03:00 in winter time, so these two lie two hours
// apart in UTC.
void TestScheduleText::wallClockInstants()
{
    using vantrelisk::AutoScheduleMath::instant;
    const QTimeZone &zone = scheduletest::berlin;
    QCOMPARE(instant({ 2026, 3, 29 }, { 2, 0 }, zone), scheduletest::at("2026-03-29T01:00:00Z"));
    QCOMPARE(instant({ 2026, 3, 29 }, { 2, 59, 59 }, zone), scheduletest::at("2026-03-29T01:00:00Z"));
    QCOMPARE(instant({ 2026, 3, 29 }, { 3, 0 }, zone), scheduletest::at("2026-03-29T01:00:00Z"));
    QCOMPARE(instant({ 2026, 10, 25 }, { 2, 0 }, zone), scheduletest::at("2026-10-25T00:00:00Z"));
    QCOMPARE(instant({ 2026, 10, 25 }, { 3, 0 }, zone), scheduletest::at("2026-10-25T02:00:00Z"));
    QCOMPARE(instant({ 2026, 7, 1 }, { 12, 0 }, QTimeZone::utc()), scheduletest::at("2026-07-01T12:00:00Z"));
    // An empty date gives an invalid QDateTime, which callers have to test for with isValid.
    QVERIFY(!instant({}, { 12, 0 }, zone).isValid());
}

void TestScheduleText::durationsAndDays()
{
    // Hours are used only when they come out even: 3600 is 1 hr, but 5400 stays 90 min and 3725 is
    // 62 min 5 s. Zero reads as minutes, and a negative length keeps its sign.
    const std::vector<std::pair<std::int64_t, QString>> durations { { 0, u"0 min"_s }, { 45, u"45 s"_s },
        { 59, u"59 s"_s }, { 60, u"1 min"_s }, { 90, u"1 min 30 s"_s }, { 3599, u"59 min 59 s"_s }, { 3600, u"1 hr"_s },
        { 3725, u"62 min 5 s"_s }, { 5400, u"90 min"_s }, { 86400, u"24 hr"_s }, { -30, u"-30 s"_s } };
    for (const auto &[seconds, text] : durations) {
        QCOMPARE(ScheduleText::minutes(seconds), text);
    }
    // The smallest 64-bit number has no positive counterpart, so turning its sign round would
    // overflow. Only the presence of a text is checked here, not its wording.
    QVERIFY(!ScheduleText::minutes(INT64_MIN).isEmpty());
    // 127 sets all seven days, 3 is Saturday 2 plus Sunday 1, and 84 is 64 + 16 + 4. Full sets
    // have their own words, other sets are listed from Monday on, and no days give an empty text.
    const std::vector<std::pair<int, QString>> days { { 127, u"Every day"_s }, { 124, u"Weekdays"_s },
        { 3, u"Weekends"_s }, { 65, u"Mon, Sun"_s }, { 84, u"Mon, Wed, Fri"_s }, { 0, QString() } };
    for (const auto &[bits, text] : days) {
        QCOMPARE(ScheduleText::days(pellanor::V1Weekdays(bits)), text);
    }
    // Colour temperature is stored as a million divided by kelvin: 1000000 / 366 is about 2732,
    // shown to the hundred as 2700. Zero gives what 1 would, so nothing is divided by zero.
    QCOMPARE(ScheduleText::kelvin(366), u"2700 K"_s);
    QCOMPARE(ScheduleText::kelvin(0), u"1000000 K"_s);
}

void TestScheduleText::when_data()
{
    QTest::addColumn<QString>("localtime");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("cLocale"); // no language set: the times still take the short form, without seconds
    QTest::newRow("unreadable") << u"soon"_s << u"Unknown timing"_s << false;
    // It is 13:00 in Berlin, so 07:00 has already passed. The wording goes by the calendar day
    // alone and still says today.
    QTest::newRow("today") << u"2026-03-04T07:00:00"_s << u"Today at 07:00"_s << false;
    QTest::newRow("today, C locale") << u"2026-03-04T07:00:00"_s << u"Today at 7:00\u202FAM"_s << true;
    QTest::newRow("earlier today") << u"2026-03-04T01:00:00"_s << u"Today at 01:00"_s << false;
    QTest::newRow("tomorrow with random")
        << u"2026-03-05T22:30:00A00:15:00"_s << u"Tomorrow at 22:30, give or take 15 min"_s << false;
    QTest::newRow("later day") << u"2026-03-06T07:00:00"_s << u"Fri, 6 Mar at 07:00"_s << false; // ICU's en_GB form of "EEEdMMM"
    // The text has the shape of a date, but February has no 30th. With no day to name, the pattern
    // itself is shown.
    QTest::newRow("no such date") << u"2026-02-30T07:00:00"_s << u"2026-02-30T07:00:00"_s << false;
    QTest::newRow("weekdays") << u"W124/T07:00:00"_s << u"Weekdays at 07:00"_s << false;
    // 80 is 64 + 16, Monday and Wednesday.
    QTest::newRow("weekly random") << u"W80/T18:30:00A00:30:00"_s << u"Mon, Wed at 18:30, give or take 30 min"_s << false;
    QTest::newRow("seconds hidden") << u"W127/T06:05:30"_s << u"Every day at 06:05"_s << false;
    QTest::newRow("random of 90 s") << u"W127/T06:05:00A00:01:30"_s << u"Every day at 06:05, give or take 1 min 30 s"_s << false;
    // A spread of zero adds nothing to the time, so the phrase about it is left out.
    QTest::newRow("random of 0 s") << u"W127/T06:05:00A00:00:00"_s << u"Every day at 06:05"_s << false;
    QTest::newRow("timer") << u"PT00:10:00"_s << u"In 10 min"_s << false;
    QTest::newRow("short timer") << u"PT00:00:45"_s << u"In 45 s"_s << false;
    QTest::newRow("endless") << u"R/PT00:30:00"_s << u"Every 30 min"_s << false;
    QTest::newRow("counted") << u"R02/PT01:00:00"_s << u"Every 1 hr, 2 times"_s << false;
    QTest::newRow("once is plural too") << u"R01/PT01:00:00"_s << u"Every 1 hr, 1 times"_s << false;
}

void TestScheduleText::when()
{
    QFETCH(QString, localtime);
    QFETCH(QString, expected);
    QFETCH(bool, cLocale);
    // Both locales are named outright, because the default one would make the expected times
    // depend on the computer.
    const QLocale locale = cLocale ? QLocale::c() : QLocale(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime now = scheduletest::at("2026-03-04T12:00:00Z"); // a Wednesday
    const QString text
        = ScheduleText::when(V1TimePattern::parse(localtime.toStdString()), now, scheduletest::berlin, locale);
    QCOMPARE(text, expected);
}

void TestScheduleText::does()
{
    editortest::OfflineHome home;
    const auto ctx = home.context();
    // Builds a command for a group, by default group 1, which is Kitchen in the sample home. Group
    // 0 stands for all lights.
    const auto action = [](const char *body, const char *group = "1") {
        return pellanor::V1Action::make(
            std::string("/api/key/groups/") + group + "/action", "PUT", vrktest::json(body));
    };
    // Brightness is a share of 254: 203 is 79.9 %, shown as 80, and 102 is 40.2 %, shown as 40.
    // Transition times count tenths of a second, so 300 is 30 s. A scene or group the home doesn't
    // know still gets a readable text, "a scene" or "Group 42".
    const std::vector<std::pair<pellanor::V1Action, QString>> rows {
        { action(R"({"scene": "relax"})"), u"Show Relax in Kitchen"_s },
        { action(R"({"scene": "gone"})"), u"Show a scene in Kitchen"_s },
        { action(R"({"on": true, "bri": 203, "ct": 366})"), u"Kitchen at 80% · 2700 K"_s },
        { action(R"({"on": true, "bri": 203, "ct": 153})"), u"Kitchen at 80% · 6500 K"_s },
        { action(R"({"on": true, "bri": 102})"), u"Kitchen at 40%"_s },
        { action(R"({"on": true, "transitiontime": 300})"), u"Turn Kitchen on, fading over 30 s"_s },
        { action(R"({"on": false, "transitiontime": 0})"), u"Turn Kitchen off"_s },
        { action(R"({"on": true, "transitiontime": 4})"), u"Turn Kitchen on"_s }, // 0.4 s reads as no fade
        { action(R"({"alert": "select"})", "0"), u"Blink All lights"_s },
        { action(R"({"on": true})", "42"), u"Turn Group 42 on"_s },
    };
    for (const auto &[command, text] : rows) {
        QCOMPARE(ScheduleText::does(ctx, command), text);
    }
    // Anything else in the describer's words, without the key.
    const QString other = ScheduleText::does(
        ctx, pellanor::V1Action::make("/api/secretkey/lights/1/state", "PUT", vrktest::json(R"({"on": true})")));
    // A light's address is not one of the group commands above, so the exact wording is left open.
    // What must hold is that some text comes back and that the key in the address is not in it.
    QVERIFY(!other.isEmpty());
    QVERIFY2(!other.contains(u"secretkey"_s), qPrintable(other));
}

void TestScheduleText::templates()
{
    const QDateTime now = scheduletest::at("2026-03-28T22:30:00Z"); // 23:30 in Berlin, the night before the change
    {
        editortest::OfflineHome home;
        const auto list = vantrelisk::AutoScheduleTemplate::all(home.context(), now, scheduletest::berlin);
        QStringList lines;
        const std::string key = home.connection->credentials().appKey;
        for (const auto &item : list) {
            // A template is a draft for a new schedule, so it has neither an id nor a creation
            // time yet. Its address already carries this connection's key.
            QVERIFY(item.schedule.id.empty() && item.schedule.status == "enabled" && !item.schedule.created);
            QCOMPARE(item.schedule.command.address.str(), "/api/" + key + "/groups/1/action");
            lines << item.id + u" "_s + QString::fromStdString(item.schedule.localtime.str()) + u" "_s
                    + QString::fromStdString(item.schedule.command.body.compactString()) + u" "_s
                    + (item.schedule.autodelete ? u"autodelete"_s : u"-"_s);
        }
        // The wake-up fade of 6000 tenths of a second lasts ten minutes, so from 06:50 the light
        // is at full brightness by 07:00. The keys of each body stand in alphabetical order, which
        // lets whole lines be compared as text.
        QCOMPARE(lines,
            (QStringList { uR"(wake W124/T06:50:00 {"bri":254,"ct":250,"on":true,"transitiontime":6000} -)"_s,
                uR"(away W127/T18:45:00A00:30:00 {"scene":"relax"} -)"_s,
                uR"(off PT00:30:00 {"on":false,"transitiontime":50} autodelete)"_s,
                // Seven hours after the start of a day that loses one: 08:00 on the wall clock.
                uR"(once 2026-03-29T08:00:00 {"on":true} autodelete)"_s,
                uR"(repeat R04/PT00:15:00 {"alert":"select"} -)"_s }));
    }
    // With no groups or scenes to draw on, all five templates are still offered. The second then
    // addresses group 0 and simply turns the lights on, where the sample home gave it a scene.
    editortest::OfflineHome bare("{}");
    const auto list = vantrelisk::AutoScheduleTemplate::all(bare.context(), now, scheduletest::berlin);
    QCOMPARE(list.size(), std::size_t(5));
    QVERIFY(list.at(1).schedule.command.address.str().ends_with("/groups/0/action"));
    QCOMPARE(list.at(1).schedule.command.body.compactString(), R"({"on":true})");
}

VRK_TEST_MAIN(TestScheduleText)
#include "TestScheduleText.moc"
