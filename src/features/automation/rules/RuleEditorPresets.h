#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "features/automation/AutomationContext.h"
#include "pellanor/v1/V1Models.h"

class QMenu;

namespace vantrelisk
{

// One entry of an add menu: what it appends to the draft. An entry without a label is a divider.
struct ConditionPreset
{
    QString label;
    std::function<std::vector<pellanor::V1Condition>()> make;
};
struct ActionPreset
{
    QString label;
    std::function<pellanor::V1Action()> make;
};

// The ready-made conditions and actions, with the bridge's first fitting sensor or group picked when the menu is
// made; an entry whose sensor the bridge lacks is left out, and a missing switch or group falls back to an id.
std::vector<ConditionPreset> conditionPresets(const AutomationContext &ctx);
std::vector<ActionPreset> actionPresets(const AutomationContext &ctx);

}
