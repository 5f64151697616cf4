/*
 * Formats bridge values as display text: dates, durations, light, temperature, fingerprints and
 * raw identifiers. The functions keep no state and can be called in any order, though lux and
 * temperature follow the default locale at the time of the call. Most absent values become the
 * shared dash, so callers need no check of their own.
 */
#include "features/system/SysFormat.h"

#include <array>
#include <charconv>
#include <cmath>

#include <QLocale>
#include <QTextBoundaryFinder>

#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::SysFormat
{

std::optional<QDateTime> date(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || *text == u"none"_s) {
        return std::nullopt;
    }
    // The strict internet form goes first; the older form, which carries no zone, is tried only
    // when that fails.
    if (auto result = DateFormat::internetDate(*text)) {
        return result;
    }
    return DateFormat::olderInterfaceDate(*text);
}

QString relative(const std::optional<QDateTime> &date, const QDateTime &now, Relative form)
{
    if (!date) {
        return dash;
    }
    const DateFormat::RelativeStyle style = form == Relative::wide ? DateFormat::RelativeStyle::wideNamed
        : form == Relative::named                                  ? DateFormat::RelativeStyle::abbreviatedNamed
                                                                   : DateFormat::RelativeStyle::abbreviated;
    return DateFormat::relative(*date, now, DateFormat::JustNow::withinFiveSeconds, style).value_or(dash);
}

namespace
{

// "%.1f" as printf writes it in the C locale: the exact binary value rounded half to even, always a point.
QString oneDecimal(double value)
{
    // The largest finite double has 309 digits before the point, so 400 characters hold any finite
    // value with its sign and one decimal.
    std::array<char, 400> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

}

QString noResults(const QString &search)
{
    if (search.trimmed().isEmpty()) {
        return u"No Results"_s;
    }
    return u"No Results for \u201C"_s + search + u"\u201D"_s;
}

QString ms(std::optional<double> value)
{
    if (!value || !std::isfinite(*value)) {
        return dash;
    }
    // The limit is tested before rounding: 9.96 still takes this branch and reads "10.0 ms", while
    // 12.5 reads "13 ms".
    if (*value < 10) {
        return oneDecimal(*value) + u" ms"_s;
    }
    return QString::number(std::round(*value), 'f', 0) + u" ms"_s;
}

QString lux(std::optional<double> value)
{
    if (!value || !std::isfinite(*value)) {
        return dash;
    }
    if (*value < 10) {
        return oneDecimal(*value) + u" lx"_s;
    }
    QLocale locale;
    // Clearing the omit flag turns digit grouping on even if the default locale has it off, so
    // 1234 reads "1,234 lx" in US English.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(std::round(*value), 'f', 0) + u" lx"_s;
}

QString temperature(std::optional<double> celsius)
{
    if (!celsius) {
        return dash;
    }
    if (QLocale().measurementSystem() == QLocale::ImperialUSSystem) {
        return oneDecimal(*celsius * 9 / 5 + 32) + u"\u00B0F"_s;
    }
    return oneDecimal(*celsius) + u"\u00B0C"_s;
}

QString fingerprint(const std::optional<QString> &hex)
{
    if (!hex || hex->isEmpty()) {
        return u"Not yet pinned"_s;
    }
    // Pieces of two user-perceived characters, as the text is shown; nothing is checked or dropped.
    QStringList pieces;
    // Walks grapheme boundaries and cuts after every second one, so "a1b2c" becomes "A1:B2:C"; the
    // odd remainder is added after the loop.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *hex);
    qsizetype start = 0;
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == 2) {
            pieces.append(hex->mid(start, finder.position() - start).toUpper());
            start = finder.position();
            count = 0;
        }
    }
    if (start < hex->size()) {
        pieces.append(hex->mid(start).toUpper());
    }
    return pieces.join(u':');
}

QString humanize(const std::optional<QString> &raw)
{
    if (!raw || raw->isEmpty()) {
        return dash;
    }
    QString text = *raw;
    text.replace(u'_', u' ');
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Capitalises the whole first grapheme, which may span several code units. The minimum of 1
    // covers the -1 returned when no boundary is found.
    const qsizetype first = std::max<qsizetype>(finder.toNextBoundary(), 1);
    return text.left(first).toUpper() + text.mid(first);
}

}
