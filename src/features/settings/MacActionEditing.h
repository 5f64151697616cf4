#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "features/integration/IntegrationSupport.h"
#include "features/integration/MacAction.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;

// What the action editor shows, worked out without drawing it.

QString kindTitle(MacAction::Kind kind);
QString kindSymbol(MacAction::Kind kind);

// The percentage stepper of the kinds that carry a value.
struct ValueStepper
{
    double minimum;
    double maximum;
    double step;
    double fallback; // shown, and stepped from, while the action has no value
};
std::optional<ValueStepper> valueStepper(MacAction::Kind kind);
// One step up (+1) or down (-1) from the shown value, kept inside the range.
double steppedValue(const MacAction &action, int direction);
// "12%": cut toward zero; a value with no whole-number form shows as the bound it lies beyond (NaN as 0).
QString valueLabel(double value);

// The bridge the target and scene menus work on: the action's own when it is paired, else the current one.
pellanor::BridgeConnection *editorConnection(const MacAction &action, const AppModel &model);

// The target menu, one section per kind of target in the order home, rooms, zones, lights; empty ones left out.
struct TargetSection
{
    QString title; // empty above the home
    std::vector<IntegrationSupport::NamedTarget> entries;
};
std::vector<TargetSection> targetSections(pellanor::BridgeConnection &connection);
QString targetTitle(const MacAction &action, pellanor::BridgeConnection &connection);

// The scene menu: one submenu per room and then zone that has scenes.
struct SceneChoice
{
    std::string id;
    QString name;
};
struct SceneSubmenu
{
    QString title;
    std::vector<SceneChoice> scenes;
};
std::vector<SceneSubmenu> sceneSubmenus(pellanor::BridgeConnection &connection);
QString sceneTitle(const MacAction &action, pellanor::BridgeConnection &connection);

}
