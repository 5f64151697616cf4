#include "shared/ColumnFit.h"

#include <algorithm>
#include <numeric>

#include <QHeaderView>
#include <QVariantList>

namespace vantrelisk
{

void setLeastSectionSizes(QHeaderView &header, const std::vector<std::pair<int, int>> &logicalAndLeast)
{
    QVariantList least(header.count(), 0);
    for (const auto &[logical, width] : logicalAndLeast) {
        if (logical >= 0 && logical < least.size()) {
            least[logical] = width;
        }
    }
    header.setProperty("leastSectionSizes", least);
}

std::vector<int> columnsWithin(std::vector<int> widths, const std::vector<int> &minimum, int available)
{
    if (widths.size() != minimum.size()) {
        return widths;
    }
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] = std::max(widths[i], minimum[i]);
    }
    const int total = std::accumulate(widths.begin(), widths.end(), 0);
    if (total <= available) {
        return widths;
    }
    int slack = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        slack += std::max(0, widths[i] - minimum[i]);
    }
    const int excess = std::min(total - available, slack);
    if (slack == 0 || excess <= 0) {
        return widths;
    }
    // Each column's share rounded down, the pixels left over taken from the first columns that still have some.
    int taken = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int spare = std::max(0, widths[i] - minimum[i]);
        const int share = int(static_cast<long long>(spare) * excess / slack);
        widths[i] -= share;
        taken += share;
    }
    for (std::size_t i = 0; i < widths.size() && taken < excess; ++i) {
        if (widths[i] > minimum[i]) {
            --widths[i];
            ++taken;
        }
    }
    return widths;
}

}
