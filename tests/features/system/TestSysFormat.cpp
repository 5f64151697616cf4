/*
 * Pins the exact text and values SysFormat produces for timestamps, relative times, durations,
 * light levels, temperatures, search messages, fingerprints and state names. Table-driven checks
 * come in pairs, where a _data function lists rows and the function of the same name runs once per
 * row. The current time is passed in for relative times, so results don't depend on the clock.
 * What the tests do share is the default QLocale, which several of them change and cleanup() puts
 * back.
 */
#include <QLocale>
#include <QTest>

#include "features/system/SysFormat.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestSysFormat : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after each test function, and after each data row, so a locale set by one
    // test can't leak into the next. Expected strings such as "1,235 lx" and "in 2 hr." rely on US
    // English.
    void cleanup()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        testsupport::drainPostedEvents();
    }
    // cleanup() hasn't run yet when the first test starts, so the locale is set here too;
    // otherwise that test would run under the machine's own locale.
    void initTestCase() { cleanup(); }

    void date_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime none;
        const QDateTime base(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
        QTest::newRow("never") << u"none"_s << none;
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("milliseconds and Z") << u"2024-03-05T10:20:30.123Z"_s << base.addMSecs(123);
        QTest::newRow("one fraction digit") << u"2024-03-05T10:20:30.5Z"_s << base.addMSecs(500);
        // Digits past the third are dropped, not rounded: .123999 gives 123 ms, where rounding
        // would give 124.
        QTest::newRow("microseconds cut to ms") << u"2024-03-05T10:20:30.123999Z"_s << base.addMSecs(123);
        QTest::newRow("without fraction") << u"2024-03-05T10:20:30Z"_s << base;
        QTest::newRow("positive offset") << u"2024-03-05T12:20:30+02:00"_s << base;
        // 05:50:30.250 at -04:30 is 10:20:30.250 UTC, so the offset is subtracted and the fraction
        // kept.
        QTest::newRow("negative offset with fraction") << u"2024-03-05T05:50:30.250-04:30"_s << base.addMSecs(250);
        QTest::newRow("offset across midnight") << u"2024-03-06T00:20:30+14:00"_s << base;
        QTest::newRow("older interface, read as UTC") << u"2024-03-05T10:20:30"_s << base;
        QTest::newRow("leap day") << u"2024-02-29T00:00:00Z"_s << QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC);
        // Forms Qt's ISO reader would take, and the bridge never sends.
        QTest::newRow("date only") << u"2024-03-05"_s << none;
        QTest::newRow("space for T") << u"2024-03-05 10:20:30Z"_s << none;
        QTest::newRow("lower-case z") << u"2024-03-05T10:20:30z"_s << none;
        QTest::newRow("single-digit month") << u"2024-3-05T10:20:30Z"_s << none;
        QTest::newRow("no such day") << u"2023-02-29T10:20:30Z"_s << none;
        QTest::newRow("hour 24") << u"2024-03-05T24:00:00Z"_s << none;
        QTest::newRow("leap second") << u"2024-03-05T23:59:60Z"_s << none;
        QTest::newRow("empty fraction") << u"2024-03-05T10:20:30.Z"_s << none;
        QTest::newRow("fraction without zone") << u"2024-03-05T10:20:30.123"_s << none;
        QTest::newRow("offset without colon") << u"2024-03-05T10:20:30+0200"_s << none;
        QTest::newRow("offset hours only") << u"2024-03-05T10:20:30+02"_s << none;
        QTest::newRow("minutes without seconds") << u"2024-03-05T10:20Z"_s << none;
        QTest::newRow("trailing text") << u"2024-03-05T10:20:30Zx"_s << none;
        QTest::newRow("trailing text without zone") << u"2024-03-05T10:20:30 "_s << none;
        QTest::newRow("non-ASCII digits") << u"\u0662024-03-05T10:20:30Z"_s << none;
    }

    void date()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // The null text of the "empty" row goes in as a present but empty string; the absent case
        // is checked apart at the end.
        const auto result = SysFormat::date(text.isNull() ? std::optional<QString>(u""_s) : text);
        QCOMPARE(result.has_value(), expected.isValid());
        if (result) {
            QCOMPARE(result->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
            // Equal instants can carry different time specs, so UTC is checked on its own; a text
            // with an offset must come out converted.
            QCOMPARE(result->timeSpec(), Qt::UTC);
        }
        QVERIFY(!SysFormat::date(std::nullopt));
    }

    void relative_data()
    {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<QString>("expected");
        // The smallest qint64 marks the row without a date; relative() maps it to nullopt instead
        // of adding it to now.
        QTest::newRow("absent") << std::numeric_limits<qint64>::min() << u"\u2014"_s;
        QTest::newRow("same instant") << qint64(0) << u"just now"_s;
        QTest::newRow("4.9 s ahead") << qint64(4900) << u"just now"_s;
        QTest::newRow("4.9 s behind") << qint64(-4900) << u"just now"_s;
        QTest::newRow("5 s behind") << qint64(-5000) << u"5 sec. ago"_s;
        QTest::newRow("5 s ahead") << qint64(5000) << u"in 5 sec."_s;
        // 239 s is 3.98 minutes and prints as 3, so units are cut, not rounded.
        QTest::newRow("minutes, truncated") << qint64(-(3 * 60 + 59) * 1000) << u"3 min. ago"_s;
        QTest::newRow("hours") << qint64(2 * 3600 * 1000 + 10) << u"in 2 hr."_s;
        QTest::newRow("days") << qint64(-3LL * 86400 * 1000) << u"3 days ago"_s;
        // 15 days are 2.14 weeks and print as 2 wk., while the three days above are still counted
        // in days.
        QTest::newRow("weeks") << qint64(-15LL * 86400 * 1000) << u"2 wk. ago"_s;
    }

    void relative()
    {
        QFETCH(qint64, offsetMs);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
        const std::optional<QDateTime> date
            = offsetMs == std::numeric_limits<qint64>::min() ? std::nullopt : std::optional(now.addMSecs(offsetMs));
        QCOMPARE(SysFormat::relative(date, now), expected);
    }

    void relativeNamedAndWide_data()
    {
        QTest::addColumn<qint64>("offsetS");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("wide");
        QTest::newRow("within 5 s") << qint64(3) << u"just now"_s << u"just now"_s;
        QTest::newRow("seconds ahead") << qint64(40) << u"in 40 sec."_s << u"in 40 seconds"_s;
        QTest::newRow("one hour ahead") << qint64(3600) << u"in 1 hr."_s << u"in 1 hour"_s;
        QTest::newRow("hours behind") << qint64(-3 * 3600) << u"3 hr. ago"_s << u"3 hours ago"_s;
        QTest::newRow("one day ahead") << qint64(86400) << u"tomorrow"_s << u"tomorrow"_s;
        QTest::newRow("one day behind") << qint64(-86400 - 60) << u"yesterday"_s << u"yesterday"_s;
        QTest::newRow("days ahead") << qint64(3 * 86400) << u"in 3 days"_s << u"in 3 days"_s;
        // Eight days truncate to one week, so the named week is used rather than "in 8 days".
        QTest::newRow("one week ahead") << qint64(8 * 86400) << u"next wk."_s << u"next week"_s;
    }

    void relativeNamedAndWide()
    {
        QFETCH(qint64, offsetS);
        QFETCH(QString, named);
        QFETCH(QString, wide);
        const QDateTime now(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
        QCOMPARE(SysFormat::relative(now.addSecs(offsetS), now, SysFormat::Relative::named), named);
        QCOMPARE(SysFormat::relative(now.addSecs(offsetS), now, SysFormat::Relative::wide), wide);
        QCOMPARE(SysFormat::relative(std::nullopt, now, SysFormat::Relative::wide), u"\u2014"_s);
    }

    void relativeFollowsTheLocale()
    {
        // No locale is passed to relative(), so it takes the default one at the time of the call;
        // cleanup() restores US English.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QDateTime now(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
        QCOMPARE(SysFormat::relative(now.addSecs(-120), now), u"vor 2 Min."_s);
    }

    void durationsAndLight_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("ms");
        QTest::addColumn<QString>("lux");
        QTest::newRow("zero") << 0.0 << u"0.0 ms"_s << u"0.0 lx"_s;
        QTest::newRow("rounds down below 10") << 9.94 << u"9.9 ms"_s << u"9.9 lx"_s;
        // The limit of 10 is tested on the unrounded value: 9.96 still takes the one-decimal form
        // and rounds up to 10.0, while an exact 10 prints as 10.
        QTest::newRow("rounds up to 10.0") << 9.96 << u"10.0 ms"_s << u"10.0 lx"_s;
        // A negative value is below 10 whatever its size, so it keeps a decimal. -12.25 is exact
        // in binary and a true tie, which goes to the even digit 2.
        QTest::newRow("negative, half to even as printf") << -12.25 << u"-12.2 ms"_s << u"-12.2 lx"_s;
        QTest::newRow("exactly 10") << 10.0 << u"10 ms"_s << u"10 lx"_s;
        // From 10 on, ties go away from zero: 10.5 gives 11, where half to even would give 10.
        QTest::newRow("half away from zero") << 10.5 << u"11 ms"_s << u"11 lx"_s;
        QTest::newRow("milliseconds never grouped") << 1234.5 << u"1235 ms"_s << u"1,235 lx"_s;
        QTest::newRow("large") << 12000.5 << u"12001 ms"_s << u"12,001 lx"_s;
    }

    void durationsAndLight()
    {
        QFETCH(double, value);
        QFETCH(QString, ms);
        QFETCH(QString, lux);
        QCOMPARE(SysFormat::ms(value), ms);
        QCOMPARE(SysFormat::lux(value), lux);
    }

    void absentAndOddValues()
    {
        QCOMPARE(SysFormat::ms(std::nullopt), u"\u2014"_s);
        QCOMPARE(SysFormat::lux(std::nullopt), u"\u2014"_s);
        QCOMPARE(SysFormat::temperature(std::nullopt), u"\u2014"_s);
        QCOMPARE(SysFormat::ms(std::numeric_limits<double>::quiet_NaN()), u"\u2014"_s);
        QCOMPARE(SysFormat::lux(std::numeric_limits<double>::infinity()), u"\u2014"_s);
    }

    void luxGroupsAsTheLocaleDoes()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The German thousands separator is a point, so 12000.5 rounds to 12001 and prints as
        // 12.001.
        QCOMPARE(SysFormat::lux(12000.5), u"12.001 lx"_s);
        QCOMPARE(SysFormat::lux(2.25), u"2.2 lx"_s); // one decimal with a point, whatever the locale
        QCOMPARE(SysFormat::ms(1234.5), u"1235 ms"_s);
    }

    void temperature_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<QString>("expected");
        const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        // 21.45 has no exact binary form and the nearest double lies just below it, so one decimal
        // gives 21.4, not 21.5.
        QTest::newRow("Celsius locale") << uk << 21.45 << u"21.4\u00B0C"_s;
        QTest::newRow("point even where the locale uses a comma") << de << 21.45 << u"21.4\u00B0C"_s;
        // 21.45 * 1.8 + 32 = 70.61, so conversion comes before rounding: converting the rounded
        // 21.4 would give 70.5.
        QTest::newRow("Fahrenheit locale") << us << 21.45 << u"70.6\u00B0F"_s;
        QTest::newRow("freezing in Fahrenheit") << us << 0.0 << u"32.0\u00B0F"_s;
        QTest::newRow("below zero") << uk << -3.96 << u"-4.0\u00B0C"_s;
    }

    void temperature()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, celsius);
        QFETCH(QString, expected);
        QLocale::setDefault(locale);
        QCOMPARE(SysFormat::temperature(celsius), expected);
    }

    void noResults()
    {
        QCOMPARE(SysFormat::noResults(QString()), u"No Results"_s);
        QCOMPARE(SysFormat::noResults(u"  "_s), u"No Results"_s);
        QCOMPARE(SysFormat::noResults(u"hall"_s), u"No Results for \u201Chall\u201D"_s);
    }

    void fingerprint_data()
    {
        QTest::addColumn<std::optional<QString>>("hex");
        QTest::addColumn<QString>("expected");
        const QString digest = u"0123456789abcdef"_s.repeated(4);
        QTest::newRow("absent") << std::optional<QString>() << u"Not yet pinned"_s;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << u"Not yet pinned"_s;
        // Sixteen hex digits repeated four times make 64, or 32 pairs. The last colon is chopped
        // because colons stand between pairs, not after them.
        QTest::newRow("SHA-256") << std::optional(digest) << u"01:23:45:67:89:AB:CD:EF:"_s.repeated(4).chopped(1);
        QTest::newRow("odd length") << std::optional<QString>(u"abc"_s) << u"AB:C"_s;
        // The text is cut into "a:", "b " and "c" and upper-cased; characters that aren't hex
        // digits are kept.
        QTest::newRow("nothing removed") << std::optional<QString>(u"a:b c"_s) << u"A::B :C"_s;
        // Each emoji takes two UTF-16 code units. Counted as characters, the first pair is emoji
        // plus "a"; cutting by code units would split the second emoji in half.
        QTest::newRow("pairs of characters, not code units")
            << std::optional<QString>(u"\U0001F600a\U0001F600"_s) << u"\U0001F600A:\U0001F600"_s;
    }

    void fingerprint()
    {
        QFETCH(std::optional<QString>, hex);
        QFETCH(QString, expected);
        QCOMPARE(SysFormat::fingerprint(hex), expected);
    }

    void humanize_data()
    {
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << std::optional<QString>() << u"\u2014"_s;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << u"\u2014"_s;
        QTest::newRow("snake case") << std::optional<QString>(u"pending_discovery"_s) << u"Pending discovery"_s;
        QTest::newRow("rest unchanged") << std::optional<QString>(u"some_NEW_state"_s) << u"Some NEW state"_s;
        // The leading underscore becomes a space and takes the place of the first letter, so the x
        // stays small.
        QTest::newRow("leading underscore") << std::optional<QString>(u"_x"_s) << u" x"_s;
        // Upper-casing this letter gives two, so the result is one character longer than the
        // input.
        QTest::newRow("first letter expands") << std::optional<QString>(u"\u00DFtate"_s) << u"SState"_s;
    }

    void humanize()
    {
        QFETCH(std::optional<QString>, raw);
        QFETCH(QString, expected);
        QCOMPARE(SysFormat::humanize(raw), expected);
    }
};

VRK_TEST_GUILESS_MAIN(TestSysFormat)
#include "TestSysFormat.moc"
