#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace pellanor {

// The library keeps text as UTF-8 std::string; Qt starts at the network, settings and views.
inline QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string toStdString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

}
