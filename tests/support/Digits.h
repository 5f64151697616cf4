#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QString>

namespace vrktest
{

// Whether a font's ten digits are of one width, with no kerning between them: judged here on its own, not through
// the program's figure font that the tests hold to it.
inline bool digitsOfOneWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) != zero) {
            return false;
        }
    }
    return metrics.horizontalAdvance(QStringLiteral("1111")) == metrics.horizontalAdvance(QStringLiteral("8888"));
}

// An installed family whose digits differ in width, as a desktop's interface font may have; empty when none is.
inline QString proportionalDigitsFamily()
{
    for (const QString &family : QFontDatabase::families()) {
        QFont font(family);
        font.setPixelSize(13);
        if (QFontInfo(font).family() == family && !digitsOfOneWidth(font)) {
            return family;
        }
    }
    return {};
}

}
