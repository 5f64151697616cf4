#pragma once

#include <QLocale>
#include <QString>

namespace pellanor
{

// What a short pattern covers.
enum class ShortPattern
{
    time,
    date,
    dateAndTime,
};

// The locale's short pattern in Qt's letters, for a widget's display format, a chart axis or a text. The C locale
// (no language set) alone puts seconds in its short time; they are left out, as every other locale does.
QString shortPattern(ShortPattern which, const QLocale &locale = {});

}
