/*
 * Parses, prints and orders versions as lists of numbers. The list keeps the parts as written;
 * padding with zeros happens only when printing or comparing.
 */
#include "features/updates/UpdateVersion.h"

#include <algorithm>

#include <QList>

namespace vantrelisk
{

std::optional<UpdateVersion> UpdateVersion::parse(QStringView text)
{
    UpdateVersion version;
    for (QStringView part : text.split(u'.')) {
        // split keeps empty parts, so "", "1." and "1..2" end here. Six digits at most keep the
        // value within an int.
        if (part.isEmpty() || part.size() > 6 || version.m_parts.size() == maxParts) {
            return std::nullopt;
        }
        int value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9') {
                return std::nullopt;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        version.m_parts.push_back(value);
    }
    return version;
}

QString UpdateVersion::toString() const
{
    std::vector<int> parts = m_parts;
    while (parts.size() > 3 && parts.back() == 0) {
        parts.pop_back();
    }
    parts.resize(std::max<std::size_t>(parts.size(), 3), 0);
    QString text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += u'.';
        }
        text += QString::number(parts[i]);
    }
    return text;
}

std::strong_ordering UpdateVersion::operator<=>(const UpdateVersion &other) const
{
    const std::size_t count = std::max(m_parts.size(), other.m_parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int a = i < m_parts.size() ? m_parts[i] : 0;
        const int b = i < other.m_parts.size() ? other.m_parts[i] : 0;
        // The first difference decides: 1.10 is above 1.9, as 10 is above 9.
        if (a != b) {
            return a <=> b;
        }
    }
    return std::strong_ordering::equal;
}

}
