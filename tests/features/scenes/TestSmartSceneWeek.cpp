/*
 * Checks how a smart scene's weekly timetable becomes what one day shows: labels for sets of days,
 * day names, clock texts, sunset minutes and the segments of a day. The segment tests write a week
 * as short text; week() parses it into DayTimeslots, SmartSceneWeek::segments lays one day out in
 * minutes from midnight, and described() turns the result back into text to compare. The day name
 * and clock tests change the process-wide default QLocale and end by setting it to the C locale.
 */
#include <QLocale>
#include <QTest>

#include "features/scenes/SmartSceneWeek.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/BridgeResource.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::SmartScene;
using Segment = SmartSceneWeek::Segment;

Q_DECLARE_METATYPE(std::vector<Segment>)

namespace
{

// A week from "days: slot, slot; days: …" where a slot is "HH:MM=scene" or "sunset=scene".
std::vector<SmartScene::DayTimeslots> week(const QString &text)
{
    // Hour and minute are split at a dot, because colons and commas already part days and slots:
    // "friday: 22.30=night" gives one day with one slot at hour 22, minute 30. Each slot needs its
    // "=", or pair[1] would index past the end.
    std::vector<SmartScene::DayTimeslots> result;
    for (const QString &entry : text.split(u';', Qt::SkipEmptyParts)) {
        // The cut is at the first colon. Without a colon section() gives an empty text, so parts
        // has two items either way.
        const QStringList parts = entry.split(u':').mid(0, 1) + QStringList { entry.section(u':', 1) };
        SmartScene::DayTimeslots day;
        for (const QString &name : parts[0].trimmed().split(u',', Qt::SkipEmptyParts)) {
            day.recurrence.push_back(name.trimmed().toStdString());
        }
        for (const QString &slot : parts[1].split(u',', Qt::SkipEmptyParts)) {
            const QStringList pair = slot.trimmed().split(u'=');
            SmartScene::Timeslot made;
            made.target = { .rid = pair[1].toStdString(), .rtype = pellanor::ResourceType::scene };
            if (pair[0] == u"sunset"_s) {
                made.startTime.kind = "sunset";
            } else if (pair[0] == u"none"_s) {
                // The kind says time, but startTime.time stays unset, which the "slot without a
                // time" row relies on.
                made.startTime.kind = "time";
            } else {
                made.startTime.kind = "time";
                // No range check here, so even the hour 9223372036854775807, the largest long
                // long, reaches segments() unchanged.
                made.startTime.time = SmartScene::TimeOfDay { .hour = pair[0].section(u'.', 0, 0).toLongLong(),
                    .minute = pair[0].section(u'.', 1, 1).toLongLong(),
                    .second = std::nullopt };
            }
            day.timeslots.push_back(made);
        }
        result.push_back(day);
    }
    return result;
}

// "start-end scene #slot" per segment, "~" marking the carry-over.
QStringList described(const std::vector<Segment> &segments)
{
    QStringList texts;
    for (const Segment &segment : segments) {
        // Id -1, minutes 0 to 420, scene eve and slot index -1 give "~0-420 eve #-1".
        texts << (segment.id < 0 ? u"~"_s : QString())
                + u"%1-%2 %3 #%4"_s.arg(segment.start).arg(segment.end).arg(QString::fromStdString(segment.target.rid))
                      .arg(segment.slotIndex);
    }
    return texts;
}

// The text is copied into a std::string, so the caller may pass a pointer into a temporary.
pellanor::Geolocation sunset(const char *text)
{
    pellanor::Geolocation geo;
    geo.id = "g";
    geo.sunToday = pellanor::Geolocation::SunToday { .sunsetTime = std::string(text), .dayType = std::nullopt };
    return geo;
}

}

// Qt Test runs the private slots in declared order and calls a slot once for each row of the _data
// slot that shares its name. As the Q_OBJECT class lives in a .cpp, its .moc has to be included
// after it.
class TestSmartSceneWeek : public QObject
{
    Q_OBJECT

private slots:
    void recurrenceLabels_data();
    void recurrenceLabels();
    void weekdays();
    void clockTexts();
    void sunsets_data();
    void sunsets();
    void segments_data();
    void segments();
    void segmentIdsAndSlotIndexes();
};

void TestSmartSceneWeek::recurrenceLabels_data()
{
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QString>("label");
    // Eight names with monday twice still make a whole week, so neither order nor duplicates
    // count.
    QTest::newRow("every day, shuffled and doubled")
        << QStringList { u"sunday"_s, u"monday"_s, u"tuesday"_s, u"wednesday"_s, u"thursday"_s, u"friday"_s,
               u"saturday"_s, u"monday"_s }
        << u"Every day"_s;
    QTest::newRow("weekdays") << QStringList { u"friday"_s, u"thursday"_s, u"wednesday"_s, u"tuesday"_s, u"monday"_s }
                              << u"Weekdays"_s;
    QTest::newRow("weekends") << QStringList { u"sunday"_s, u"saturday"_s } << u"Weekends"_s;
    // The label follows the week from Monday on, not the order of the input.
    QTest::newRow("week order") << QStringList { u"friday"_s, u"monday"_s } << u"Mon, Fri"_s;
    QTest::newRow("weekend and monday") << QStringList { u"saturday"_s, u"sunday"_s, u"monday"_s }
                                        << u"Mon, Sat, Sun"_s;
    // Matching is case-sensitive: "Monday" is as unknown as "funday", which leaves just Tue.
    QTest::newRow("unknown names left out") << QStringList { u"Monday"_s, u"funday"_s, u"tuesday"_s } << u"Tue"_s;
    // A name that is no day is left out of the list, and keeps a set from reading as a whole week or weekdays.
    QTest::newRow("weekdays and another") << QStringList { u"monday"_s, u"tuesday"_s, u"wednesday"_s, u"thursday"_s,
        u"friday"_s, u"holiday"_s } << u"Mon, Tue, Wed, Thu, Fri"_s;
    // All seven days are present, but the capitalised "Sunday" is an extra unknown name, so the
    // days are listed out.
    QTest::newRow("every day and another") << QStringList { u"monday"_s, u"tuesday"_s, u"wednesday"_s, u"thursday"_s,
        u"friday"_s, u"saturday"_s, u"sunday"_s, u"Sunday"_s }
                                           << u"Mon, Tue, Wed, Thu, Fri, Sat, Sun"_s;
    QTest::newRow("six days and another") << QStringList { u"monday"_s, u"tuesday"_s, u"wednesday"_s, u"thursday"_s,
        u"friday"_s, u"saturday"_s, u"holiday"_s }
                                          << u"Mon, Tue, Wed, Thu, Fri, Sat"_s;
    QTest::newRow("weekend and another") << QStringList { u"saturday"_s, u"sunday"_s, u"holiday"_s } << u"Sat, Sun"_s;
    QTest::newRow("empty") << QStringList {} << QString();
}

void TestSmartSceneWeek::recurrenceLabels()
{
    QFETCH(QStringList, days);
    QFETCH(QString, label);
    std::vector<std::string> names;
    for (const QString &day : days) {
        names.push_back(day.toStdString());
    }
    QCOMPARE(SmartSceneWeek::recurrenceLabel(names), label);
}

void TestSmartSceneWeek::weekdays()
{
    // 20 December 2026 is a Sunday, which makes the 21st a Monday and the 26th a Saturday.
    QCOMPARE(SmartSceneWeek::dayName(QDate(2026, 12, 20)), std::string("sunday"));
    QCOMPARE(SmartSceneWeek::dayName(QDate(2026, 12, 21)), std::string("monday"));
    QCOMPARE(SmartSceneWeek::dayName(QDate(2026, 12, 26)), std::string("saturday"));
    // A locale whose week starts on Sunday changes nothing.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(SmartSceneWeek::dayName(QDate(2026, 12, 21)), std::string("monday"));
    QLocale::setDefault(QLocale::c());
}

void TestSmartSceneWeek::clockTexts()
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(us);
    // 1080 is 18 * 60. The full text is compared with QLocale's own, and only its start is spelled
    // out, because the space before the AM/PM marker depends on the locale data.
    QCOMPARE(SmartSceneWeek::clock(1080), us.toString(QTime(18, 0), QLocale::ShortFormat));
    QVERIFY(SmartSceneWeek::clock(1080).startsWith(u"6:00"_s));
    QCOMPARE(SmartSceneWeek::clock(0), us.toString(QTime(0, 0), QLocale::ShortFormat));
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    QCOMPARE(SmartSceneWeek::clock(1080), u"18:00"_s);
    QLocale::setDefault(QLocale::c()); // a short format with seconds loses them
    QCOMPARE(SmartSceneWeek::clock(1085), u"18:05"_s);
    // Times no clock has fall back to the current time instead of failing.
    QVERIFY(!SmartSceneWeek::clock(1440 * 1000).isEmpty());
    // The smallest long long can be neither negated nor multiplied by 60 without overflow.
    QVERIFY(!SmartSceneWeek::clock(std::numeric_limits<long long>::min()).isEmpty());
    QLocale::setDefault(QLocale::c());
}

void TestSmartSceneWeek::sunsets_data()
{
    QTest::addColumn<QString>("text"); // empty: no geolocation at all; "-": none without a sunset time
    QTest::addColumn<int>("minutes");
    // 1080, or 18:00, is the fallback when there is no usable sunset.
    QTest::newRow("no geolocation") << QString() << 1080;
    QTest::newRow("no sunset time") << u"-"_s << 1080;
    // 18 * 60 + 32 = 1112; the seconds are ignored.
    QTest::newRow("with seconds") << u"18:32:00"_s << 1112;
    QTest::newRow("short hour") << u"7:05"_s << 425;
    QTest::newRow("one number") << u"18"_s << 1080;
    // Empty pieces don't take a place, so 19 and 10 become hour and minute: 19 * 60 + 10 = 1150.
    QTest::newRow("empty pieces dropped") << u"::19::10:"_s << 1150;
    QTest::newRow("junk pieces skipped") << u"x:20:y:15"_s << 1215;
    // 1 * 60 - 5 = 55.
    QTest::newRow("sign allowed") << u"+1:-5"_s << 55;
    // 30 * 60 + 99 = 1899, past the end of a day; the result is not clamped to 1440.
    QTest::newRow("out of range passed on") << u"30:99"_s << 1899;
    QTest::newRow("huge numbers fall back") << u"99999999999999999999:1"_s << 1080;
    // The hour itself fits an int, but 999999999 * 60 does not.
    QTest::newRow("int overflow falls back") << u"999999999:59"_s << 1080;
}

void TestSmartSceneWeek::sunsets()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    std::vector<pellanor::Geolocation> geos;
    if (text == u"-"_s) {
        pellanor::Geolocation geo;
        geo.id = "g";
        geos.push_back(geo);
    } else if (!text.isEmpty()) {
        geos.push_back(sunset(text.toUtf8().constData()));
        // Using this one instead would give 60, which no row expects.
        geos.push_back(sunset("01:00")); // only the first counts
    }
    QCOMPARE(SmartSceneWeek::sunsetMinutes(geos), minutes);
}

void TestSmartSceneWeek::segments_data()
{
    QTest::addColumn<QString>("week");
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("sunset");
    QTest::addColumn<QStringList>("expected");

    const QString natural = u"monday,tuesday,wednesday,thursday,friday,saturday,sunday: 7.0=day, sunset=eve"_s;
    // Monday's last scene, eve, runs on until Tuesday's first slot at 7 * 60 = 420. The carried
    // part belongs to none of Tuesday's slots, hence index -1.
    QTest::newRow("carry-over from the day before")
        << natural << u"tuesday"_s << 1080
        << QStringList { u"~0-420 eve #-1"_s, u"420-1080 day #0"_s, u"1080-1440 eve #1"_s };
    QTest::newRow("monday follows sunday")
        << u"sunday: 22.0=late; monday: 8.0=work, 18.0=home"_s << u"monday"_s << 1080
        << QStringList { u"~0-480 late #-1"_s, u"480-1080 work #0"_s, u"1080-1440 home #1"_s };
    // Sunday has no entry, so Monday's own last scene, which starts at 22 * 60 + 30 = 1350, also
    // fills the time before 420.
    QTest::newRow("own last scene when the day before is empty")
        << u"monday,tuesday,wednesday,thursday,friday: 7.0=day, 22.30=night"_s << u"monday"_s << 1080
        << QStringList { u"~0-420 night #-1"_s, u"420-1350 day #0"_s, u"1350-1440 night #1"_s };
    // Friday's last scene could be carried over, but a day with no slots of its own stays empty.
    QTest::newRow("no segments without slots, carry or not")
        << u"monday,tuesday,wednesday,thursday,friday: 7.0=day"_s << u"saturday"_s << 1080 << QStringList {};
    // Sunday's x has no time left to fill, as the first slot already starts at 0.
    QTest::newRow("midnight start: no carry-over")
        << u"monday: 0.0=night, 9.0=day; sunday: 20.0=x"_s << u"monday"_s << 1080
        << QStringList { u"0-540 night #0"_s, u"540-1440 day #1"_s };
    // Slots at the same minute keep their given order, so a ends where it starts and b takes the
    // rest of the day.
    QTest::newRow("same minute: the first is empty")
        << u"friday: 10.0=a, 10.0=b"_s << u"friday"_s << 1080
        << QStringList { u"~0-600 b #-1"_s, u"600-600 a #0"_s, u"600-1440 b #1"_s };
    // With sunset at 1080 the second slot comes before the one at 1200. The number after # is
    // still the place in the input, and the carried scene is the last one after sorting.
    QTest::newRow("sunset sorts by the day's sunset, early")
        << u"friday: 20.0=late, sunset=sun"_s << u"friday"_s << 1080
        << QStringList { u"~0-1080 late #-1"_s, u"1080-1200 sun #1"_s, u"1200-1440 late #0"_s };
    QTest::newRow("sunset sorts by the day's sunset, late")
        << u"friday: sunset=sun, 20.0=late"_s << u"friday"_s << 1260
        << QStringList { u"~0-1200 sun #-1"_s, u"1200-1260 late #1"_s, u"1260-1440 sun #0"_s };
    // The second entry also names friday, but its 10.0=b is not merged in.
    QTest::newRow("only the first entry naming the day")
        << u"friday: 9.0=a; friday, saturday: 10.0=b"_s << u"friday"_s << 1080
        << QStringList { u"~0-540 a #-1"_s, u"540-1440 a #0"_s };
    QTest::newRow("slot without a time starts at midnight")
        << u"friday: 9.0=a, none=b"_s << u"friday"_s << 1080
        << QStringList { u"0-540 b #1"_s, u"540-1440 a #0"_s };
    QTest::newRow("absurd hours start at midnight")
        << u"friday: 9.0=a, 9223372036854775807.0=b"_s << u"friday"_s << 1080
        << QStringList { u"0-540 b #1"_s, u"540-1440 a #0"_s };
    QTest::newRow("unknown day name does not fail") << natural << u"funday"_s << 1080 << QStringList {};
}

void TestSmartSceneWeek::segments()
{
    QFETCH(QString, week);
    QFETCH(QString, day);
    QFETCH(int, sunset);
    QFETCH(QStringList, expected);
    // The fetched variable week hides the helper of the same name, so the helper needs the leading
    // "::".
    const auto result = SmartSceneWeek::segments(day.toStdString(), ::week(week), sunset);
    QCOMPARE(described(result), expected);
    // Whatever the row, a day that has segments is covered from 0 to 1440 with no gap or overlap.
    if (!result.empty()) {
        QCOMPARE(result.front().start, 0);
        QCOMPARE(result.back().end, 1440);
        for (std::size_t i = 1; i < result.size(); ++i) {
            QCOMPARE(result[i].start, result[i - 1].end);
        }
    }
}

void TestSmartSceneWeek::segmentIdsAndSlotIndexes()
{
    // The slots are out of order on purpose: sorted they run a, b, c, with input indexes 1, 2, 0.
    // The carry-over comes on top, which makes four segments.
    const auto result = SmartSceneWeek::segments("monday", week(u"monday: 21.0=c, 6.0=a, 12.0=b"_s), 1080);
    QCOMPARE(result.size(), std::size_t(4));
    QCOMPARE(result[0].id, -1);
    QCOMPARE(result[1].id, 0);
    QCOMPARE(result[1].slotIndex, 1);
    // Ids count the sorted slots from 0, so c, the last of the day, has id 2 while its slot index
    // is 0.
    QCOMPARE(result[3].id, 2);
    QCOMPARE(result[3].slotIndex, 0);
}

VRK_TEST_MAIN(TestSmartSceneWeek)
#include "TestSmartSceneWeek.moc"
