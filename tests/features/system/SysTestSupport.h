#pragma once

#include <string_view>

#include <QtGlobal>

#include "pellanor/json/JSONValue.h"

// A value from a test's own JSON text; a typo there stops the run at once instead of testing nothing.
inline pellanor::JSONValue json(std::string_view text)
{
    auto value = pellanor::JSONValue::parse(text);
    if (!value) {
        qFatal("bad fixture");
    }
    return *value;
}
