/*
 * Escapes ampersands and wraps non-empty names in invisible direction marks, each time in a new
 * string.
 */
#include "shared/DisplayText.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

QString menuText(const QString &text)
{
    QString doubled = text;
    return doubled.replace(u'&', u"&&"_s);
}

QString isolated(const QString &name)
{
    if (name.isEmpty()) {
        return name;
    }
    return QChar(0x2068) + name + QChar(0x2069);
}

}
