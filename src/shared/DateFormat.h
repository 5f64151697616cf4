#pragma once

#include <optional>

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include "pellanor/core/ShortPattern.h"

namespace vantrelisk::DateFormat
{

// A bridge's RFC 3339 date and time, with fractional seconds or without, zone "Z" or "+hh:mm"; nothing else is
// accepted (no local-time default, no lenient forms). In UTC, to the millisecond.
std::optional<QDateTime> internetDate(QStringView text);

// The older interface's zone-less "yyyy-MM-ddTHH:mm:ss", read as UTC.
std::optional<QDateTime> olderInterfaceDate(QStringView text);

// Which dates read "just now" rather than a relative phrase.
enum class JustNow
{
    withinFiveSeconds, // less than 5 s from now, either way
    lastMinuteOrAhead, // less than 60 s before now, or any time after it
};

// How a relative phrase reads past "just now".
enum class RelativeStyle
{
    abbreviated, // "in 2 hr.", "1 day ago"
    abbreviatedNamed, // "tomorrow", "in 2 hr.": a word where the language has one, else abbreviated units
    wideNamed, // "tomorrow", "in 2 hours", "next week": a word where the language has one, else full units
};

// "just now" by `rule`, else the locale's relative phrase of `date` seen from `now` in `style` ("5 min. ago",
// "in 2 hr."). Absent for an invalid date, or when the locale has no relative formatter.
std::optional<QString> relative(const QDateTime &date, const QDateTime &now, JustNow rule,
    RelativeStyle style = RelativeStyle::abbreviated);

// The date in the locale's best form for an ICU skeleton ("EEEdMMM" is "Fri, 6 Mar" in en_GB, "yMMMd"), on the
// wall clock of `zone`. Empty for an invalid date.
QString skeleton(const QDateTime &date, const QString &skeleton, const QTimeZone &zone, const QLocale &locale = {});

// The locale's abbreviated date alone ("Mar 6, 2026" in en_US, "6 Mar 2026" in en_GB).
QString abbreviatedDate(const QDateTime &date, const QTimeZone &zone, const QLocale &locale = {});
// The locale's abbreviated date and shortened time ("Mar 6, 2026, 14:05" in en_US with a 24-hour clock).
QString abbreviatedDateTime(const QDateTime &date, const QTimeZone &zone, const QLocale &locale = {});

// The locale's short time, date or both as a pattern for a QDateTimeEdit, a chart axis or QLocale::toString: with
// no language set too, it carries no seconds. The bridge library formats through the same function.
using pellanor::ShortPattern;
inline QString shortPattern(ShortPattern which, const QLocale &locale = {})
{
    return pellanor::shortPattern(which, locale);
}

}
