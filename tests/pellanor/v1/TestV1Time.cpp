/*
 * Checks how v1 time texts are read, printed back and described, from times of day and durations
 * to weekday masks, intervals, schedule patterns and bridge timestamps. The tables work in pairs:
 * a _data slot fills the rows, then QTest runs the slot of the same name once per row, which
 * fetches the columns by name. A row gives the input and the normal form expected back, often with
 * the wording shown to people. An empty expected text, -1 seconds or an invalid date stands for
 * input that must be refused. The tests share no state, so one can be run alone.
 */
#include <QTest>

#include "pellanor/v1/V1TestSupport.h"
#include "pellanor/v1/V1Time.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

// QTest finds the tests through the private slots. A table and its test are tied by name alone, so
// timesOfDay_data() and timesOfDay() have to be renamed together; otherwise QFETCH finds no column
// and the test stops at run time.
class TestV1Time : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs a slot named cleanup() after each test function, and in a table after each row,
    // so events left over from one row don't reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void timesOfDay_data();
    void timesOfDay();
    void timeOfDayFromNumbers();
    void durations_data();
    void durations();
    void weekdays();
    void intervals_data();
    void intervals();
    void intervalContains();
    void patterns_data();
    void patterns();
    void oneOffDescriptionUsesTheZone();
    void timeStamps_data();
    void timeStamps();
    void formatsInTheBridgeZone();
};

void TestV1Time::timesOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("v1"); // empty: not a time
    QTest::addColumn<QString>("described");
    // v1() pads to two digits and prints the seconds even when the input has none, while the
    // description leaves out zero seconds: "7:5" gives 07:05:00 and 07:05.
    QTest::newRow("short numbers") << u"7:5"_qs << u"07:05:00"_qs << u"07:05"_qs;
    QTest::newRow("with T") << u"T07:05"_qs << u"07:05:00"_qs << u"07:05"_qs;
    QTest::newRow("seconds") << u"07:05:09"_qs << u"07:05:09"_qs << u"07:05:09"_qs;
    // Empty pieces are dropped before the rest is read, so "07::30" is the two pieces 07 and 30,
    // not hour 7, minute 0, second 30.
    QTest::newRow("empty piece dropped") << u"07::30"_qs << u"07:30:00"_qs << u"07:30"_qs;
    QTest::newRow("hour 24") << u"24:00"_qs << QString() << QString();
    QTest::newRow("minute 60") << u"07:60"_qs << QString() << QString();
    // Two or three pieces make a time. With one or with four the text is refused, not filled up or
    // cut.
    QTest::newRow("hour only") << u"07"_qs << QString() << QString();
    QTest::newRow("four pieces") << u"07:05:09:00"_qs << QString() << QString();
    QTest::newRow("sign") << u"-1:00"_qs << QString() << QString();
}

void TestV1Time::timesOfDay()
{
    QFETCH(QString, text);
    QFETCH(QString, v1);
    QFETCH(QString, described);
    const auto time = V1TimeOfDay::parse(text.toStdString());
    QCOMPARE(time.has_value(), !v1.isEmpty());
    if (time) {
        QCOMPARE(QString::fromStdString(time->v1()), v1);
        QCOMPARE(QString::fromStdString(time->description()), described);
    }
}

void TestV1Time::timeOfDayFromNumbers()
{
    // Seconds wrap around the day in both directions: 86,400 is one full day and lands on
    // midnight, and -1 is the last second of the day before. The remainder operator of C++ keeps
    // the sign of -1, so the negative case needs its own care.
    QCOMPARE(V1TimeOfDay::fromSeconds(86'400), (V1TimeOfDay { 0, 0, 0 }));
    QCOMPARE(V1TimeOfDay::fromSeconds(-1), (V1TimeOfDay { 23, 59, 59 }));
    // Each part is clamped by itself, without carrying: 30 becomes 23, -4 becomes 0 and 75 seconds
    // become 59, not one more minute.
    QCOMPARE(V1TimeOfDay::clamped(30, -4, 75), (V1TimeOfDay { 23, 0, 59 }));
    // The hour decides first. Minute and second are both larger on the left here, so a comparison
    // in any other order would fail.
    QVERIFY((V1TimeOfDay { 6, 59, 59 }) < (V1TimeOfDay { 7, 0, 0 }));
}

void TestV1Time::durations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds"); // -1: not a duration
    QTest::addColumn<QString>("v1");
    QTest::addColumn<QString>("described");
    // P, T, both or neither may stand before the three pieces; the printed form has PT in these
    // four rows.
    QTest::newRow("PT") << u"PT01:00:00"_qs << qint64(3600) << u"PT01:00:00"_qs << u"1 h"_qs;
    QTest::newRow("T only") << u"T01:00:00"_qs << qint64(3600) << u"PT01:00:00"_qs << u"1 h"_qs;
    QTest::newRow("P only") << u"P01:00:00"_qs << qint64(3600) << u"PT01:00:00"_qs << u"1 h"_qs;
    QTest::newRow("bare") << u"00:01:30"_qs << qint64(90) << u"PT00:01:30"_qs << u"1 min 30 s"_qs;
    // A part may exceed its usual range and is carried when printed: 90 minutes are 5,400 seconds,
    // which print as 01:30:00.
    QTest::newRow("minutes past 59") << u"00:90:00"_qs << qint64(5400) << u"PT01:30:00"_qs << u"1 h 30 min"_qs;
    QTest::newRow("zero") << u"PT00:00:00"_qs << qint64(0) << u"PT00:00:00"_qs << u"0 s"_qs;
    // Hours are the largest unit and have no upper limit of two digits: 360,000 s / 3,600 = 100 h,
    // with no days split off.
    QTest::newRow("hours past 99") << u"PT100:00:00"_qs << qint64(360'000) << u"PT100:00:00"_qs << u"100 h"_qs;
    QTest::newRow("all parts") << u"PT01:01:01"_qs << qint64(3661) << u"PT01:01:01"_qs << u"1 h 1 min 1 s"_qs;
    QTest::newRow("two pieces") << u"PT01:00"_qs << qint64(-1) << QString() << QString();
    // The hour count itself fits into 64 bits, but times 3,600 it is about 3.6e19, above the limit
    // of about 9.2e18. The text must be refused, not wrapped to some other duration.
    QTest::newRow("overflow") << u"PT9999999999999999:00:00"_qs << qint64(-1) << QString() << QString();
    QTest::newRow("letters") << u"PT0a:00:00"_qs << qint64(-1) << QString() << QString();
}

void TestV1Time::durations()
{
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    QFETCH(QString, v1);
    QFETCH(QString, described);
    const auto duration = V1Duration::parse(text.toStdString());
    // Zero is a valid duration, as the "zero" row shows, so the marker for refused text has to be
    // negative.
    QCOMPARE(duration.has_value(), seconds >= 0);
    if (duration) {
        QCOMPARE(duration->seconds, seconds);
        QCOMPARE(QString::fromStdString(duration->v1()), v1);
        QCOMPARE(QString::fromStdString(duration->description()), described);
    }
    // Negative seconds become zero here, unlike V1TimeOfDay::fromSeconds(), which wraps. The check
    // doesn't depend on the row.
    QCOMPARE(V1Duration::fromSeconds(-5).seconds, std::int64_t(0));
}

void TestV1Time::weekdays()
{
    // Only the low seven bits count, so 255 is cut to 127.
    QCOMPARE(V1Weekdays(255).rawValue, 127);
    QCOMPARE(V1Weekdays::of({ V1Weekdays::saturday, V1Weekdays::sunday }).description(), std::string("weekends"));
    // Days are listed from Monday on, although Monday is the highest bit and Sunday the lowest.
    QCOMPARE(V1Weekdays::of({ V1Weekdays::monday, V1Weekdays::sunday }).description(), std::string("Mon, Sun"));
    // 124 = 64 + 32 + 16 + 8 + 4, Monday to Friday. That leaves 2 for Saturday and 1 for Sunday.
    QCOMPARE(V1Weekdays(124).description(), std::string("weekdays"));
    QCOMPARE(V1Weekdays(0).description(), std::string("never"));
    QCOMPARE(V1Weekdays(127).description(), std::string("every day"));
    V1Weekdays days(V1Weekdays::weekdays);
    days.insert(V1Weekdays::saturday);
    days.remove(V1Weekdays::monday);
    // 124 plus Saturday (2) is 126, and without Monday (64) it is 62.
    QCOMPARE(days.rawValue, 62);
    QVERIFY(V1Weekdays(V1Weekdays::weekend).isDisjoint(V1Weekdays(V1Weekdays::weekdays)));
    QVERIFY(V1Weekdays(V1Weekdays::weekend).isSubset(V1Weekdays(V1Weekdays::all)));
}

void TestV1Time::intervals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("v1"); // empty: not an interval
    QTest::addColumn<QString>("described");
    QTest::addColumn<bool>("crossesMidnight");
    QTest::newRow("over midnight") << u"T22:00:00/T06:00:00"_qs << u"T22:00:00/T06:00:00"_qs << u"22:00–06:00"_qs
                                   << true;
    QTest::newRow("weekdays") << u"W124/T08:00:00/T17:00:00"_qs << u"W124/T08:00:00/T17:00:00"_qs
                              << u"08:00–17:00 on weekdays"_qs << false;
    // A mask of all seven days is the same as no mask, so W127 is dropped from the interval. A
    // weekly pattern keeps its W127, as the "weekly masked" row in patterns_data() shows.
    QTest::newRow("every day prints plain")
        << u"W127/T08:00:00/T17:00:00"_qs << u"T08:00:00/T17:00:00"_qs << u"08:00–17:00"_qs << false;
    QTest::newRow("W without number") << u"W/T08:00:00/T17:00:00"_qs << QString() << QString() << false;
    // The T is required here, though V1TimeOfDay::parse() also takes times without it.
    QTest::newRow("times need T") << u"08:00:00/T17:00:00"_qs << QString() << QString() << false;
    QTest::newRow("one time") << u"T08:00:00"_qs << QString() << QString() << false;
}

void TestV1Time::intervals()
{
    QFETCH(QString, text);
    QFETCH(QString, v1);
    QFETCH(QString, described);
    QFETCH(bool, crossesMidnight);
    const auto interval = V1TimeInterval::parse(text.toStdString());
    QCOMPARE(interval.has_value(), !v1.isEmpty());
    if (interval) {
        QCOMPARE(QString::fromStdString(interval->v1()), v1);
        QCOMPARE(QString::fromStdString(interval->description()), described);
        QCOMPARE(interval->crossesMidnight(), crossesMidnight);
    }
}

void TestV1Time::intervalContains()
{
    const auto night = *V1TimeInterval::parse("T22:00:00/T06:00:00");
    // The interval starts on one day and ends on the next, so a time is inside if it is after the
    // start or before the end: 23:30 meets the first, 05:59 the second.
    QVERIFY(night.contains({ 23, 30, 0 }));
    QVERIFY(night.contains({ 5, 59, 0 }));
    // The end is not part of the interval.
    QVERIFY(!night.contains({ 6, 0, 0 }));
    QVERIFY(!night.contains({ 12, 0, 0 }));
    // Equal start and end mean an empty interval, not a whole day.
    const auto empty = *V1TimeInterval::parse("T08:00:00/T08:00:00");
    QVERIFY(!empty.contains({ 8, 0, 0 }));
}

void TestV1Time::patterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("v1"); // empty: no pattern
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("described"); // empty: not compared
    QTest::newRow("weekly with random") << u"W124/T07:00:00A00:15:00"_qs << u"W124/T07:00:00A00:15:00"_qs
                                        << u"Weekly"_qs << u"07:00 weekdays (± up to 15 min)"_qs;
    // Empty pieces are dropped in a weekly pattern but not in a timer, where "R//PT00:05:00" below
    // is refused.
    QTest::newRow("weekly, empty piece") << u"W124//T07:00:00"_qs << u"W124/T07:00:00"_qs << u"Weekly"_qs
                                         << u"07:00 weekdays"_qs;
    QTest::newRow("weekly masked") << u"W255/T07:00"_qs << u"W127/T07:00:00"_qs << u"Weekly"_qs
                                   << u"07:00 every day"_qs;
    QTest::newRow("endless timer") << u"R/PT00:05:00"_qs << u"R/PT00:05:00"_qs << u"Repeating timer"_qs
                                   << u"every 5 min"_qs;
    QTest::newRow("counted timer") << u"R03/PT00:05:00"_qs << u"R03/PT00:05:00"_qs << u"Repeating timer"_qs
                                   << u"every 5 min, 3×"_qs;
    QTest::newRow("long count") << u"R120/PT00:05:00"_qs << u"R120/PT00:05:00"_qs << u"Repeating timer"_qs << QString();
    QTest::newRow("one-shot timer") << u"PT00:10:00A00:01:00"_qs << u"PT00:10:00A00:01:00"_qs << u"Timer"_qs
                                    << u"in 10 min (± up to 1 min)"_qs;
    // An unreadable count doesn't refuse the text. The repeat part is lost, and what remains is a
    // timer that runs once.
    QTest::newRow("count not a number") << u"Rx/PT00:05:00"_qs << u"PT00:05:00"_qs << u"Timer"_qs << u"in 5 min"_qs;
    QTest::newRow("zero random not printed")
        << u"PT00:10:00A00:00:00"_qs << u"PT00:10:00"_qs << u"Timer"_qs << u"in 10 min"_qs;
    QTest::newRow("one-off") << u"2025-03-01T06:30:00"_qs << u"2025-03-01T06:30:00"_qs << u"One-off"_qs << QString();
    QTest::newRow("one-off cut to 19") << u"2025-03-01T06:30:00.123"_qs << u"2025-03-01T06:30:00"_qs << u"One-off"_qs
                                       << QString();
    // The pattern parser doesn't check that a one-off is a real date. This text has a T and is
    // exactly 19 characters long, so it survives the cut, and the description falls back to the
    // text itself.
    QTest::newRow("interval text reads as a date")
        << u"T08:00:00/T17:00:00"_qs << u"T08:00:00/T17:00:00"_qs << u"One-off"_qs << u"T08:00:00/T17:00:00"_qs;
    QTest::newRow("timer with empty piece") << u"R//PT00:05:00"_qs << QString() << QString() << QString();
    // Nothing stands before the random part, so there is no time for it to vary.
    QTest::newRow("leading A") << u"A00:10:00"_qs << QString() << QString() << QString();
    QTest::newRow("date without T") << u"2025-03-01 06:30"_qs << QString() << QString() << QString();
    QTest::newRow("weekly without time") << u"W124"_qs << QString() << QString() << QString();
}

void TestV1Time::patterns()
{
    QFETCH(QString, text);
    QFETCH(QString, v1);
    QFETCH(QString, kind);
    QFETCH(QString, described);
    const auto pattern = V1TimePattern::parse(text.toStdString());
    QCOMPARE(pattern.has_value(), !v1.isEmpty());
    if (!pattern) {
        return;
    }
    QCOMPARE(QString::fromStdString(pattern->v1()), v1);
    QCOMPARE(QString::fromStdString(pattern->kindLabel()), kind);
    if (!described.isEmpty()) {
        QCOMPARE(QString::fromStdString(pattern->description()), described);
    }
    QCOMPARE(QString::fromStdString(V1TimePattern::parse(pattern->v1())->v1()), v1); // printed forms are stable
}

void TestV1Time::oneOffDescriptionUsesTheZone()
{
    // Amsterdam is one hour ahead of UTC on this date, so reading the text as UTC or printing it
    // in UTC would shift the hour.
    const auto pattern = *V1TimePattern::parse("2025-03-01T06:30:00A00:00:30");
    const QString described = QString::fromStdString(pattern.description(QTimeZone("Europe/Amsterdam")));
    QVERIFY2(described.endsWith(u" (± up to 30 s)"_s), qPrintable(described));
    // "6:30" without a leading zero matches both a 24-hour "06:30" and a 12-hour "6:30".
    QVERIFY2(described.contains(u"6:30"_s), qPrintable(described)); // 06:30 in Amsterdam, not 05:30 UTC
    QVERIFY2(!described.contains(u"6:30:00"_s), qPrintable(described)); // short, without seconds
}

void TestV1Time::timeStamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("utc");
    QTest::newRow("plain") << u"2026-12-16T21:40:02"_qs
                           << QDateTime(QDate(2026, 12, 16), QTime(21, 40, 2), QTimeZone::utc());
    QTest::newRow("fractions ignored") << u"2026-12-16T21:40:02.512"_qs
                                       << QDateTime(QDate(2026, 12, 16), QTime(21, 40, 2), QTimeZone::utc());
    QTest::newRow("none") << u"none"_qs << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
    QTest::newRow("no month 13") << u"2026-13-16T21:40:02"_qs << QDateTime();
    // The text is padded to 19 characters, the length of a full timestamp, so a check of the
    // length alone would let it through.
    QTest::newRow("single digits") << u"2026-1-6T1:4:2xxxxx"_qs << QDateTime();
    QTest::newRow("space for T") << u"2026-12-16 21:40:02"_qs << QDateTime();
}

void TestV1Time::timeStamps()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, utc);
    const auto parsed = V1Time::parseUTC(text.toStdString());
    // A refused text becomes an invalid QDateTime, which equals the invalid one in the table, so
    // one comparison serves both outcomes.
    QCOMPARE(parsed.value_or(QDateTime()), utc);
    // QDateTime compares moments, not wall clocks, so parseLocal() has to reach the same moment as
    // the UTC column.
    QCOMPARE(V1Time::parseLocal(text.toStdString()).value_or(QDateTime()), utc);
}

void TestV1Time::formatsInTheBridgeZone()
{
    // New York is four hours behind UTC in July, so 12:00:05 UTC is 08:00:05 there. In winter it
    // would be five, so the offset has to come from the date and not from a constant.
    const QTimeZone zone("America/New_York");
    const QDateTime moment(QDate(2026, 7, 1), QTime(12, 0, 5), QTimeZone::utc());
    QCOMPARE(V1Time::formatBridgeLocal(moment, zone), std::string("2026-07-01T08:00:05"));
    QCOMPARE(V1Time::parseBridgeLocal("2026-07-01T08:00:05", zone), moment);
    QVERIFY(!V1Time::parseBridgeLocal("none", zone));
}

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it in
// the same file.
VRK_TEST_GUILESS_MAIN(TestV1Time)
#include "TestV1Time.moc"
