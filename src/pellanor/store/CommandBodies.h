#pragma once

#include <algorithm>
#include <optional>

#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/LightCommands.h"

// Pieces of the bodies that the light and group commands share.
namespace pellanor::commandbody
{

inline JSONValue xy(const XY &point)
{
    return JSONValue::object({ { "x", point.x }, { "y", point.y } });
}

inline JSONValue onTrue()
{
    return JSONValue::object({ { "on", true } });
}

// The body with "dynamics" when a transition is given; only objects take one.
inline JSONValue withTransition(JSONValue body, std::optional<int> transitionMs)
{
    if (std::optional<JSONValue> dynamics = transition(transitionMs)) {
        body.set("dynamics", std::move(*dynamics));
    }
    return body;
}

inline double clampedBrightness(double percent)
{
    return std::max(0.0, std::min(percent, 100.0));
}

}
