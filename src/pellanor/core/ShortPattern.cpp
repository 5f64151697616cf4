/*
 * Asks the locale for its short time, date or combined pattern, then cuts ":ss" from a C-locale
 * one, so "HH:mm:ss" would become "HH:mm".
 */
#include "pellanor/core/ShortPattern.h"

namespace pellanor
{

QString shortPattern(ShortPattern which, const QLocale &locale)
{
    QString pattern = which == ShortPattern::time ? locale.timeFormat(QLocale::ShortFormat)
        : which == ShortPattern::date             ? locale.dateFormat(QLocale::ShortFormat)
                                                  : locale.dateTimeFormat(QLocale::ShortFormat);
    if (locale.language() == QLocale::C) {
        pattern.remove(QStringLiteral(":ss"));
    }
    return pattern;
}

}
