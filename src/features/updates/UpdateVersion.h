#pragma once

#include <compare>
#include <optional>
#include <vector>

#include <QString>
#include <QStringView>

namespace vantrelisk
{

// A release's version: dot-separated whole numbers ("0.2.0", "1.10"), compared number by number, missing trailing
// numbers counting as zero, so "1.2" and "1.2.0" are the same version.
class UpdateVersion final
{
public:
    static constexpr int maxParts = 4;

    // Nothing for anything else: letters, signs, empty parts, more than four parts, a part above 999999.
    static std::optional<UpdateVersion> parse(QStringView text);

    // At least three numbers, trailing zeros past the third dropped: "1.2" shows as "1.2.0".
    QString toString() const;

    std::strong_ordering operator<=>(const UpdateVersion &other) const;
    bool operator==(const UpdateVersion &other) const { return (*this <=> other) == 0; }

private:
    std::vector<int> m_parts;
};

}
