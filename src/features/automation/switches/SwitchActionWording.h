#pragma once

#include <QString>

#include "pellanor/v1/SwitchConfiguration.h"

namespace vantrelisk
{

struct AutomationContext;

// A switch action in one line, as the button cards and the take-over sheet tell it: groups and scenes by their
// names in the current classic state ("Deleted scene", "Group 7" for what it lacks). Never fails.
QString plain(const AutomationContext &ctx, const pellanor::SwitchAction &action);

}
