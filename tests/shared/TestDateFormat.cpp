/*
 * Checks the date formatter against fixed instants: relative phrases, the parsing of two date text
 * forms, abbreviated dates and short patterns. The moment taken as now is passed in, so no phrase
 * depends on the clock. The default locale is state of the whole process; it is set to American
 * English before each row and given back to the system's afterwards, and a test that needs another
 * one sets it or passes it itself.
 */
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;
using vantrelisk::DateFormat::JustNow;

Q_DECLARE_METATYPE(JustNow)
Q_DECLARE_METATYPE(vantrelisk::DateFormat::ShortPattern)

class TestDateFormat final : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }
    void justNowByRule_data();
    void justNowByRule();
    void datesOfBothInterfaces_data();
    void datesOfBothInterfaces();
    void sessionWithoutALanguageReadsEnglish();
    void namedDaysAreCalendarDays_data();
    void namedDaysAreCalendarDays();
    void abbreviatedDateFollowsTheLocale_data();
    void abbreviatedDateFollowsTheLocale();
    void shortPatternsHaveNoSeconds_data();
    void shortPatternsHaveNoSeconds();
};

// The System screens' rule and the Home screens' rule through the one formatter: they part at the edges.
void TestDateFormat::justNowByRule_data()
{
    QTest::addColumn<JustNow>("rule");
    QTest::addColumn<qint64>("offsetSeconds"); // date minus now
    QTest::addColumn<QString>("text");
    const JustNow system = JustNow::withinFiveSeconds;
    const JustNow home = JustNow::lastMinuteOrAhead;
    // The two sides of this rule's edge: 4 seconds away is still "just now", while exactly 5
    // seconds is already counted out.
    QTest::newRow("system, 4 s ahead") << system << qint64(4) << u"just now"_s;
    QTest::newRow("system, 5 s ago") << system << qint64(-5) << u"5 sec. ago"_s;
    QTest::newRow("system, 30 s ahead") << system << qint64(30) << u"in 30 sec."_s;
    // This rule is one-sided. In the past it ends between 59 and 60 seconds; ahead it has no such
    // edge, so even 7200 seconds to come read "just now".
    QTest::newRow("home, 59 s ago") << home << qint64(-59) << u"just now"_s;
    QTest::newRow("home, 60 s ago") << home << qint64(-60) << u"1 min. ago"_s;
    QTest::newRow("home, 2 hours ahead") << home << qint64(7200) << u"just now"_s;
    // Far from the edges the rule no longer matters: this row runs the first rule and the next row
    // the second, with the same text expected.
    QTest::newRow("both, 3 days ago") << system << qint64(-3 * 86400) << u"3 days ago"_s;
    QTest::newRow("home, 3 days ago") << home << qint64(-3 * 86400) << u"3 days ago"_s;
}

void TestDateFormat::justNowByRule()
{
    QFETCH(JustNow, rule);
    QFETCH(qint64, offsetSeconds);
    QFETCH(QString, text);
    const QDateTime now(QDate(2024, 5, 1), QTime(7, 30, 12), Qt::UTC);
    QCOMPARE(vantrelisk::DateFormat::relative(now.addSecs(offsetSeconds), now, rule), std::optional(text));
    // A date that is not valid gives no text at all, under either rule, rather than an empty or
    // odd phrase.
    QVERIFY(!vantrelisk::DateFormat::relative(QDateTime(), now, rule));
}

void TestDateFormat::datesOfBothInterfaces_data()
{
    // Each text goes to both parsers, and an invalid QDateTime in a column means that this parser
    // must refuse it. No row is accepted by both.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("internet");
    QTest::addColumn<QDateTime>("older");
    const QDateTime instant(QDate(2024, 5, 1), QTime(6, 30, 12), Qt::UTC);
    QTest::newRow("fraction and Z") << u"2024-05-01T06:30:12.345Z"_s << instant.addMSecs(345) << QDateTime();
    // 08:30:12 at two hours ahead of UTC is 06:30:12 UTC. QDateTime compares instants, so the
    // result may keep its offset and still equal the expected date.
    QTest::newRow("offset") << u"2024-05-01T08:30:12+02:00"_s << instant << QDateTime();
    // Without a zone the text is read as UTC, not as local time, and just by the older form's
    // parser.
    QTest::newRow("no zone: the older form") << u"2024-05-01T06:30:12"_s << QDateTime() << instant;
    // A space in place of the T is refused by both, although the rest of the text is well formed.
    QTest::newRow("lenient space") << u"2024-05-01 06:30:12Z"_s << QDateTime() << QDateTime();
}

void TestDateFormat::datesOfBothInterfaces()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, internet);
    QFETCH(QDateTime, older);
    // Turns a refusal into an invalid date, so that one column can state both outcomes.
    QCOMPARE(vantrelisk::DateFormat::internetDate(text).value_or(QDateTime()), internet);
    QCOMPARE(vantrelisk::DateFormat::olderInterfaceDate(text).value_or(QDateTime()), older);
}


void TestDateFormat::sessionWithoutALanguageReadsEnglish()
{
    // Replaces the locale set before the test with the C locale, which has no language. The
    // phrases must still be English with the right plural: "1 day ago" but "2 days ago".
    QLocale::setDefault(QLocale::c());
    const QDateTime now(QDate(2024, 5, 1), QTime(7, 30, 12), Qt::UTC);
    QCOMPARE(vantrelisk::DateFormat::relative(now.addDays(-1), now, JustNow::withinFiveSeconds),
        std::optional(u"1 day ago"_s));
    QCOMPARE(vantrelisk::DateFormat::relative(now.addDays(-2), now, JustNow::withinFiveSeconds),
        std::optional(u"2 days ago"_s));
}

void TestDateFormat::namedDaysAreCalendarDays_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("abbreviated");
    // All rows are set against Saturday 09:00. Monday 07:00 is two calendar days on but 24 + 22 =
    // 46 hours, which is one whole elapsed day, so the two styles differ. The times are local:
    // when choosing other dates, keep clear of clock changes, which would alter the hours.
    const QDate saturday(2026, 12, 19);
    QTest::newRow("Monday 07:00, 46 hours on")
        << QDateTime(saturday.addDays(2), QTime(7, 0)) << u"in 2 days"_s << u"in 1 day"_s;
    QTest::newRow("Sunday 10:00, 25 hours on")
        << QDateTime(saturday.addDays(1), QTime(10, 0)) << u"tomorrow"_s << u"in 1 day"_s;
    QTest::newRow("Thursday 11:00, 46 hours back")
        << QDateTime(saturday.addDays(-2), QTime(11, 0)) << u"2 days ago"_s << u"1 day ago"_s;
    // Less than 24 hours away, the named style counts hours too, even though the date falls on the
    // next calendar day.
    QTest::newRow("Sunday 08:00, 23 hours on")
        << QDateTime(saturday.addDays(1), QTime(8, 0)) << u"in 23 hr."_s << u"in 23 hr."_s;
}

// Named phrases count calendar days, as the words mean; the abbreviated form keeps counting elapsed days.
void TestDateFormat::namedDaysAreCalendarDays()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, named);
    QFETCH(QString, abbreviated);
    const QDateTime now(QDate(2026, 12, 19), QTime(9, 0)); // a Saturday, local time
    using vantrelisk::DateFormat::RelativeStyle;
    QCOMPARE(vantrelisk::DateFormat::relative(date, now, JustNow::withinFiveSeconds, RelativeStyle::abbreviatedNamed),
        std::optional(named));
    QCOMPARE(vantrelisk::DateFormat::relative(date, now, JustNow::withinFiveSeconds, RelativeStyle::abbreviated),
        std::optional(abbreviated));
}

// Widgets and chart axes take a pattern: no language set gives the short forms without seconds, as every language
// does; a language's own pattern stays as Qt has it.
void TestDateFormat::shortPatternsHaveNoSeconds_data()
{
    using vantrelisk::DateFormat::ShortPattern;
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<ShortPattern>("which");
    QTest::addColumn<QString>("expected");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("C, time") << QLocale::c() << ShortPattern::time << u"07:05"_s;
    QTest::newRow("C, date") << QLocale::c() << ShortPattern::date << u"6 Mar 2026"_s;
    QTest::newRow("C, both") << QLocale::c() << ShortPattern::dateAndTime << u"6 Mar 2026 07:05"_s;
    // The expected text is asked of Qt itself, since a language's own pattern has to come through
    // unchanged and its exact text may vary with Qt's locale data.
    QTest::newRow("en_US, time") << us << ShortPattern::time << us.toString(QTime(7, 5, 9), QLocale::ShortFormat);
    QTest::newRow("en_US, both") << us << ShortPattern::dateAndTime
                                 << us.toString(QDateTime(QDate(2026, 3, 6), QTime(7, 5, 9)), QLocale::ShortFormat);
    QTest::newRow("de_DE, time") << german << ShortPattern::time << u"07:05"_s;
    QTest::newRow("de_DE, date") << german << ShortPattern::date << u"06.03.26"_s;
    QTest::newRow("de_DE, both") << german << ShortPattern::dateAndTime << u"06.03.26 07:05"_s;
}

void TestDateFormat::shortPatternsHaveNoSeconds()
{
    using vantrelisk::DateFormat::ShortPattern;
    QFETCH(QLocale, locale);
    QFETCH(ShortPattern, which);
    QFETCH(QString, expected);
    // The 9 seconds would show up in the text if a pattern kept them. The one-digit hour and day
    // reveal the padding: "07" for the hour, but "6" or "06" for the day depending on the locale.
    const QDateTime date(QDate(2026, 3, 6), QTime(7, 5, 9));
    const QString pattern = vantrelisk::DateFormat::shortPattern(which, locale);
    // Formats with the part that the pattern describes, a time, a date or both, and in the same
    // locale the pattern was made for.
    const QString shown = which == ShortPattern::time ? locale.toString(date.time(), pattern)
        : which == ShortPattern::date                 ? locale.toString(date.date(), pattern)
                                                      : locale.toString(date, pattern);
    QCOMPARE(shown, expected);
}

// Two test functions are defined after this point; the generated code needs just their
// declarations in the class.
VRK_TEST_GUILESS_MAIN(TestDateFormat)
#include "TestDateFormat.moc"

void TestDateFormat::abbreviatedDateFollowsTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("American English") << u"en_US"_s << u"Mar 6, 2026, 2:05\u202fPM"_s;
    QTest::newRow("German") << u"de_DE"_s << u"6. M\u00e4rz 2026, 14:05"_s;
}

void TestDateFormat::abbreviatedDateFollowsTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // The instant and the display zone are both UTC, so 14:05 stays 14:05 on a machine in any time
    // zone.
    const QDateTime date(QDate(2026, 3, 6), QTime(14, 5), QTimeZone::utc());
    QString shown = vantrelisk::DateFormat::abbreviatedDateTime(date, QTimeZone::utc(), QLocale(locale));
    shown.replace(u'\u202f', u' '); // ICU's narrow spaces vary between versions
    // The expected text is changed in the same way, so the American row matches whether the space
    // before PM came out narrow or plain.
    expected.replace(u'\u202f', u' ');
    QCOMPARE(shown, expected);
}
