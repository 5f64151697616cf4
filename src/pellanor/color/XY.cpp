/*
 * Builds the JSON object for a point from its coordinates.
 */
#include "pellanor/color/XY.h"

namespace pellanor
{

JSONValue XY::json() const
{
    return JSONValue::object({ { "x", x }, { "y", y } });
}

}
