#pragma once

#include <functional>
#include <memory>
#include <string>

#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/OfflineHome.h"
#include "support/TemporaryProfile.h"

namespace vantrelisk::bench
{

// An offline generated home beside an application model on a temporary profile: what a screen is handed. The
// connection is null, and `error` says why, when the home could not be made.
struct OfflineWorld : TemporaryProfile
{
    pellanor::ManualClock clock;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    std::string error;

    explicit OfflineWorld(
        const homegen::Options &options, const std::function<void(pellanor::JSONArray &)> &adjust = {})
        : model(std::make_unique<AppModel>(modelDependencies(clock)))
    {
        connection = offlineHome(options, clock, error, adjust);
    }

    ScreenContext context(const ScreenRegistry *screens = nullptr)
    {
        return ScreenContext { *connection, *model, clock, settings, screens };
    }
};

}
