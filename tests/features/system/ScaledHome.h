#pragma once

#include <memory>
#include <string>

#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"

namespace vrktest
{

// A large home made by home-gen (2,000 lights), loaded into an offline connection, and the context a screen of it
// is handed: for the layouts at sizes that long counts and names reach.
struct ScaledHome : ModelWorld
{
    std::unique_ptr<pellanor::BridgeConnection> connection;
    std::unique_ptr<vantrelisk::ScreenContext> context;
    std::string error;

    // `extra` joins the generated resources: what the generator makes none of (switches, say).
    bool start(int lights = 2000, pellanor::JSONArray extra = {})
    {
        loadModel();
        const std::string bytes = vantrelisk::homegen::scaledFixture({ .lights = std::size_t(lights), .scenes = 2000, .seed = 1 }, &error);
        std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::parse(bytes);
        pellanor::JSONValue *data = tree && tree->asObject() ? tree->asObject()->find("data") : nullptr;
        if (!data || !data->asArray()) {
            return false;
        }
        connection = std::make_unique<pellanor::BridgeConnection>(
            bridgeInfo("SCALED", "Hue Bridge Simulator"), keyFor("SCALED"), nullptr, clock);
        pellanor::JSONArray resources = std::move(*data->asArray());
        for (pellanor::JSONValue &resource : extra) {
            resources.push_back(std::move(resource));
        }
        connection->loadOffline(std::move(resources));
        context = std::make_unique<vantrelisk::ScreenContext>(
            vantrelisk::ScreenContext { .connection = *connection, .model = *model, .clock = clock, .settings = settings });
        return true;
    }
};

}
