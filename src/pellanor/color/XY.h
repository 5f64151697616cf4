#pragma once

#include "pellanor/json/JSONRecord.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{

// A CIE 1931 chromaticity point. Nothing is range-checked: coordinates outside 0…1 stay as given.
struct XY
{
    double x = 0;
    double y = 0;

    // JSON form {"x": …, "y": …}, both keys required; hashing comes from this list (0 and -0 alike).
    static constexpr auto fields = pellanor::fields(field("x", &XY::x), field("y", &XY::y));

    JSONValue json() const; // the xy object that request bodies embed

    bool operator==(const XY &) const = default; // a NaN field makes the point unequal even to itself
};

}
