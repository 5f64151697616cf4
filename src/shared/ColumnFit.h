#pragma once

#include <vector>

namespace vantrelisk
{

// The widths of a table's columns brought within `available` pixels: each column gives up width in proportion to
// what it has above its minimum, and none is narrower than its minimum (the table then scrolls). Widths that fit
// come back as they are, raised to their minimums.
std::vector<int> columnsWithin(std::vector<int> widths, const std::vector<int> &minimum, int available);

}
