#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

namespace vantrelisk::SysFormat
{

// The text of every absent value in the System screens.
inline const QString dash = QStringLiteral("\u2014");

// A bridge date text: RFC 3339 with or without fractional seconds (zone "Z" or "+hh:mm"), else the older
// interface's "yyyy-MM-ddTHH:mm:ss" read as UTC. Nothing else is accepted: no local-time default, no lenient forms.
// "none" (the older interface's never), empty and absent give absent. The result is in UTC, to the millisecond.
std::optional<QDateTime> date(const std::optional<QString> &text);

enum class Relative
{
    abbreviated, // "in 2 hr.", "1 day ago"
    named, // "tomorrow", "in 2 hr.": the language's word for the day or week where it has one
    wide, // "tomorrow", "in 2 hours", "last week": named, with full unit words
};

// "just now" within 5 s either way, else the locale's relative phrase of `date` seen from `now` in `form`.
QString relative(const std::optional<QDateTime> &date, const QDateTime &now, Relative form = Relative::abbreviated);

// "No Results", naming the search when there is one.
QString noResults(const QString &search);

QString ms(std::optional<double> value);
QString lux(std::optional<double> value); // grouped by the default QLocale from 10 lx
QString temperature(std::optional<double> celsius); // in the default QLocale's unit
QString fingerprint(const std::optional<QString> &hex);
QString humanize(const std::optional<QString> &raw);

}
