/*
 * Shrinks table columns to an available width without going below their minimums. fitSections
 * records the minimums on the header, has columnsWithin compute the widths from numbers alone, and
 * then resizes the sections. The vectors run in parallel: entry i of the widths and minimums
 * belongs to the section named by entry i of the logical indexes.
 */
#include "shared/ColumnFit.h"

#include <algorithm>
#include <numeric>

#include <QHeaderView>
#include <QVariantList>

namespace vantrelisk
{

void setLeastSectionSizes(QHeaderView &header, const std::vector<int> &logicals, const std::vector<int> &least)
{
    // Starts at 0 for each section and replaces the whole property, so a section not listed has a
    // least width of 0.
    QVariantList kept(header.count(), 0);
    for (std::size_t i = 0; i < logicals.size() && i < least.size(); ++i) {
        if (logicals[i] >= 0 && logicals[i] < kept.size()) {
            kept[logicals[i]] = least[i];
        }
    }
    header.setProperty("leastSectionSizes", kept);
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
    // When the minimums alone exceed the available width, only the slack is taken and the columns
    // end at their minimums.
    const int excess = std::min(total - available, slack);
    if (slack == 0 || excess <= 0) {
        return widths;
    }
    // Each column's share rounded down, the pixels left over taken from the first columns that still have some.
    int taken = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int spare = std::max(0, widths[i] - minimum[i]);
        // Widths 100, 80 and 60 with minimums of 50 and 200 available have an excess of 40 and a
        // slack of 90. The shares are 22, 13 and 4, and the missing pixel comes from the first
        // column: 77, 67 and 56. The product is formed in long long so that it cannot overflow
        // int.
        const int share = int(static_cast<long long>(spare) * excess / slack);
        widths[i] -= share;
        taken += share;
    }
    // One pass is enough: rounding loses less than a pixel per column, and a column whose share
    // was rounded down still has a pixel to spare.
    for (std::size_t i = 0; i < widths.size() && taken < excess; ++i) {
        if (widths[i] > minimum[i]) {
            --widths[i];
            ++taken;
        }
    }
    return widths;
}

void fitSections(QHeaderView &header, const std::vector<int> &logicals, const std::vector<int> &widths,
    const std::vector<int> &minimum, int available)
{
    setLeastSectionSizes(header, logicals, minimum);
    const std::vector<int> fitted = columnsWithin(widths, minimum, available);
    for (std::size_t i = 0; i < logicals.size() && i < fitted.size(); ++i) {
        if (header.sectionSize(logicals[i]) != fitted[i]) {
            header.resizeSection(logicals[i], fitted[i]);
        }
    }
}

}
