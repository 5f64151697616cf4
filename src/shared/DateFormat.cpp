/*
 * Parses two strict date-time forms into UTC and writes dates as localised text through ICU. The
 * parsers build on digits and dateAndTime, and a mismatch at any step gives an empty optional. For
 * relative phrases, relative() settles the "just now" case, takes the unit from largestUnit and
 * passes a signed amount to a cached formatter. Absolute dates go through skeleton(), which keeps
 * its own cache of formatters.
 */
#include "shared/DateFormat.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

using namespace Qt::StringLiterals;

namespace vantrelisk::DateFormat
{

namespace
{

// Reads exactly `count` ASCII digits at `pos`.
std::optional<int> digits(QStringView text, qsizetype pos, int count)
{
    // Callers rely on this bound: once digits succeeds, the characters before the field can be
    // indexed too.
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

struct Parsed
{
    QDate date;
    QTime time;
    qsizetype end = 0; // index after the seconds
};

// "yyyy-MM-ddTHH:mm:ss", every field with its exact number of digits and within its calendar range.
std::optional<Parsed> dateAndTime(QStringView text)
{
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    // The numbers are tested before the separators. A value for second proves there are at least
    // 19 characters, so the indexes up to 16 are in range.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != u'-' || text[7] != u'-' || text[10] != u'T'
        || text[13] != u':' || text[16] != u':') {
        return std::nullopt;
    }
    // QDate rejects days the month does not have, such as 30 February. A leap second written as 60
    // is refused by the next check.
    const QDate date(*year, *month, *day);
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    return Parsed { .date = date, .time = QTime(*hour, *minute, *second), .end = 19 };
}

// RFC 3339 internet date and time; `fractional` says whether the fraction is required or forbidden.
std::optional<QDateTime> internetDateTime(QStringView text, bool fractional)
{
    auto parsed = dateAndTime(text);
    if (!parsed) {
        return std::nullopt;
    }
    qsizetype pos = parsed->end;
    int millis = 0;
    if (fractional) {
        if (pos >= text.size() || text[pos] != u'.') {
            return std::nullopt;
        }
        ++pos;
        const qsizetype first = pos;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            // Digits after the third are consumed but dropped, so ".123987" becomes 123 ms, cut
            // off and not rounded.
            if (pos - first < 3) {
                millis = millis * 10 + (text[pos].unicode() - u'0');
            }
            ++pos;
        }
        if (pos == first) {
            return std::nullopt;
        }
        // Scales short fractions up to milliseconds: ".5" has one digit, so 5 is multiplied by 10
        // twice and becomes 500.
        for (qsizetype n = pos - first; n < 3; ++n) {
            millis *= 10;
        }
    }
    if (pos >= text.size()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (text[pos] == u'Z') {
        ++pos;
    } else if (text[pos] == u'+' || text[pos] == u'-') {
        const int sign = text[pos] == u'-' ? -1 : 1;
        const auto hours = digits(text, pos + 1, 2);
        const auto minutes = digits(text, pos + 4, 2);
        // Minutes were read from pos + 4, so the colon at pos + 3 is known to exist when it is
        // tested.
        if (!hours || !minutes || text[pos + 3] != u':' || *hours > 23 || *minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = sign * (*hours * 3600 + *minutes * 60);
        pos += 6;
    } else {
        // A text with a fraction ends up here when fractional is false, because its "." is no
        // zone.
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    QDateTime result(parsed->date, parsed->time.addMSecs(millis), Qt::UTC);
    // The offset is what local time is ahead of UTC, so it is subtracted: 12:00:00+02:00 becomes
    // 10:00:00 UTC.
    return result.addSecs(-offsetSeconds);
}

std::optional<QDateTime> v1DateTime(QStringView text)
{
    auto parsed = dateAndTime(text);
    if (!parsed || parsed->end != text.size()) {
        return std::nullopt;
    }
    return QDateTime(parsed->date, parsed->time, Qt::UTC);
}

// Calendar components from `from` to `to` (from <= to) in local time, largest unit first, as the platform's
// relative formatter picks them: years, months, weeks, days, hours, minutes, seconds.
std::pair<double, URelativeDateTimeUnit> largestUnit(const QDateTime &from, const QDateTime &to)
{
    // Both ends are in local time so that years, months and days are counted on the local calendar
    // and not as fixed numbers of seconds.
    QDateTime cursor = from.toLocalTime();
    const QDateTime end = to.toLocalTime();
    auto whole = [&](auto step) {
        qint64 n = 0;
        // Each trial adds n + 1 units to the same start instead of stepping from the last result.
        // Two months after 31 January is thus 31 March, where going through the end of February
        // would give an earlier day. It needs from <= to.
        while (step(cursor, n + 1) <= end) {
            ++n;
        }
        if (n > 0) {
            cursor = step(cursor, n);
        }
        return n;
    };
    const qint64 years = whole([](const QDateTime &d, qint64 n) { return d.addYears(int(n)); });
    if (years > 0) {
        return { double(years), UDAT_REL_UNIT_YEAR };
    }
    const qint64 months = whole([](const QDateTime &d, qint64 n) { return d.addMonths(int(n)); });
    if (months > 0) {
        return { double(months), UDAT_REL_UNIT_MONTH };
    }
    const qint64 days = whole([](const QDateTime &d, qint64 n) { return d.addDays(n); });
    if (days >= 7) {
        // Whole weeks, rounded down: 13 days read as one week. Days get here only when there is no
        // whole month.
        return { double(days / 7), UDAT_REL_UNIT_WEEK };
    }
    if (days > 0) {
        return { double(days), UDAT_REL_UNIT_DAY };
    }
    // Reached only when less than a whole calendar day lies between the two. The results are
    // rounded down, so 7199 seconds make one hour.
    const qint64 seconds = cursor.secsTo(end);
    if (seconds >= 3600) {
        return { double(seconds / 3600), UDAT_REL_UNIT_HOUR };
    }
    if (seconds >= 60) {
        return { double(seconds / 60), UDAT_REL_UNIT_MINUTE };
    }
    return { double(seconds), UDAT_REL_UNIT_SECOND };
}

// Building an ICU formatter is costly and relative() runs for every row of a table: keep one per locale.
const icu::RelativeDateTimeFormatter *relativeFormatter(bool wide)
{
    // One slot for the short style and one for the long, so alternating between styles does not
    // rebuild either.
    static std::array<QString, 2> cachedNames;
    static std::array<std::unique_ptr<icu::RelativeDateTimeFormatter>, 2> formatters;
    QString &cachedName = cachedNames[wide ? 1 : 0];
    std::unique_ptr<icu::RelativeDateTimeFormatter> &cached = formatters[wide ? 1 : 0];
    // A session without a language (LANG=C) would get ICU's root plural rules, which read "1 days ago": it gets
    // English, as the name order does.
    const QLocale locale;
    const QString name = locale.language() == QLocale::C ? u"en"_s : locale.name();
    if (!cached || name != cachedName) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale(name.toLatin1().constData()), nullptr, wide ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT,
            UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) {
            // A failure is not cached, so the next call tries again. The slot keeps its earlier
            // formatter and name.
            return nullptr;
        }
        cached = std::move(formatter);
        cachedName = name;
    }
    // The cache keeps ownership; the pointer is good until a call under another locale name
    // replaces this slot's formatter.
    return cached.get();
}

QString fromUnicodeString(const icu::UnicodeString &text)
{
    // The length is passed because ICU's buffer need not end in a null character. Both sides hold
    // UTF-16, so the units are copied as they are.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

}

std::optional<QDateTime> internetDate(QStringView text)
{
    // Each pass takes only one form, with a fraction or without, so a text without one fails the
    // first and is read by the second.
    if (auto result = internetDateTime(text, true)) {
        return result;
    }
    return internetDateTime(text, false);
}

std::optional<QDateTime> olderInterfaceDate(QStringView text)
{
    return v1DateTime(text);
}

std::optional<QString> relative(const QDateTime &date, const QDateTime &now, JustNow rule, RelativeStyle style)
{
    if (!date.isValid()) {
        return std::nullopt;
    }
    const qint64 distance = date.msecsTo(now); // positive for a date in the past
    // A future date has a negative distance, so under the second rule a date one hour ahead, at
    // -3,600,000, is below 60,000 and reads "just now". Under the first rule, exactly 5,000 ms no
    // longer does.
    const bool justNow = rule == JustNow::withinFiveSeconds ? std::abs(distance) < 5'000 : distance < 60'000;
    if (justNow) {
        return u"just now"_s;
    }
    const bool past = distance > 0;
    // largestUnit needs the earlier date first, so the arguments swap for a future date; the
    // direction returns as the sign of the amount below.
    auto [amount, unit] = past ? largestUnit(date, now) : largestUnit(now, date);
    // Only amounts already in days are recounted. From 22:00 to 18:00 the next day stays 20 hours
    // and does not become "tomorrow".
    if (unit == UDAT_REL_UNIT_DAY && style != RelativeStyle::abbreviated) {
        // "tomorrow" and "yesterday" name calendar days: from Saturday morning, Monday at 07:00 is two days
        // ahead although fewer than 48 hours away.
        amount = double(std::abs(now.toLocalTime().date().daysTo(date.toLocalTime().date())));
    }
    const icu::RelativeDateTimeFormatter *formatter = relativeFormatter(style == RelativeStyle::wideNamed);
    if (!formatter) {
        return std::nullopt;
    }
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    if (style == RelativeStyle::abbreviated) {
        // ICU reads a negative amount as the past. For -1 day, formatNumeric gives "1 day ago",
        // while format below may give "yesterday".
        formatter->formatNumeric(past ? -amount : amount, unit, result, status);
    } else {
        formatter->format(past ? -amount : amount, unit, result, status); // "tomorrow" where the language has it
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return fromUnicodeString(result);
}

QString skeleton(const QDateTime &date, const QString &skeleton, const QTimeZone &zone, const QLocale &locale)
{
    if (!date.isValid()) {
        return {};
    }
    QString name = locale.name();
    if (locale.language() == QLocale::C) {
        name = u"en_US"_s;
    }
    const QByteArray zoneID = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    // Making a pattern generator loads the locale's whole calendar data (milliseconds); a table of 100 dates asks
    // for the same few formats over and over. A formatter is not safe to share between threads: one cache each.
    thread_local std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> formats;
    // The key holds everything the formatter depends on: locale, skeleton and zone. The line
    // breaks keep neighbouring parts from running together.
    const QString key = name + u'\n' + skeleton + u'\n' + QString::fromLatin1(zoneID);
    auto found = formats.find(key);
    if (found == formats.end()) {
        const icu::Locale where(name.toLatin1().constData());
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(where, status));
        if (U_FAILURE(status) || !generator) {
            return {};
        }
        // The skeleton only names the wanted fields; the generator supplies the locale's order and
        // punctuation, so "yMMMd" becomes "MMM d, y" in en_US.
        const icu::UnicodeString best = generator->getBestPattern(
            icu::UnicodeString(reinterpret_cast<const UChar *>(skeleton.utf16()), int32_t(skeleton.size())), status);
        if (U_FAILURE(status)) {
            return {};
        }
        auto format = std::make_unique<icu::SimpleDateFormat>(best, where, status);
        if (U_FAILURE(status)) {
            return {};
        }
        // adoptTimeZone takes ownership of the new zone, so it must not be deleted here.
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())));
        // Bounds the cache by emptying it whole. This has to come before the insertion, since
        // clearing afterwards would leave found pointing at a removed entry.
        if (formats.size() >= 64) {
            formats.clear();
        }
        found = formats.emplace(key, std::move(format)).first;
    }
    icu::UnicodeString text;
    found->second->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString abbreviatedDate(const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    return skeleton(date, u"yMMMd"_s, zone, locale);
}

QString abbreviatedDateTime(const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    // Without this check an invalid date would give a lone ", ", because both halves come back
    // empty.
    if (!date.isValid()) {
        return {};
    }
    // The "j" in the skeleton asks ICU for the locale's preferred hour format, 12-hour or 24-hour.
    return abbreviatedDate(date, zone, locale) + u", "_s + skeleton(date, u"jm"_s, zone, locale);
}

}
