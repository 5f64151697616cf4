#pragma once

#include "pellanor/color/XY.h"
#include "pellanor/json/JSONRecord.h"

namespace pellanor
{

// The triangle of a light's primaries. The corner order red, green, blue is the order the inside test and
// the clamp walk the triangle in.
struct Gamut
{
    XY red;
    XY green;
    XY blue;

    // JSON form {"red": {xy}, "green": {xy}, "blue": {xy}}, all required.
    static constexpr auto fields
        = pellanor::fields(field("red", &Gamut::red), field("green", &Gamut::green), field("blue", &Gamut::blue));

    bool operator==(const Gamut &) const = default;
};

}
