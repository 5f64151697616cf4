#pragma once

#include <utility>
#include <vector>

class QHeaderView;

namespace vantrelisk
{

// The least width of each column (by logical index) kept on its header as the property "leastSectionSizes", so that
// what lays the table out and what judges it read the same minimums.
void setLeastSectionSizes(QHeaderView &header, const std::vector<int> &logicals, const std::vector<int> &least);

// The widths of a table's columns brought within `available` pixels: each column gives up width in proportion to
// what it has above its minimum, and none is narrower than its minimum (the table then scrolls). Widths that fit
// come back as they are, raised to their minimums.
std::vector<int> columnsWithin(std::vector<int> widths, const std::vector<int> &minimum, int available);

// Keeps the columns' least widths on the header, then sizes the columns (by logical index) to their widths brought
// within `available` pixels.
void fitSections(QHeaderView &header, const std::vector<int> &logicals, const std::vector<int> &widths,
    const std::vector<int> &minimum, int available);

}
