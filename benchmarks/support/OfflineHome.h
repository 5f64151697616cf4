#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk::bench
{

// A connection holding the generated home of `options`, synced offline: no bridge is asked. `adjust`, when given,
// changes the home's resources before they are loaded. Null, with `error` saying why, when the home could not be made.
inline std::unique_ptr<pellanor::BridgeConnection> offlineHome(const homegen::Options &options, pellanor::Clock &clock,
    std::string &error, const std::function<void(pellanor::JSONArray &)> &adjust = {})
{
    const std::string bytes = homegen::scaledFixture(options, &error);
    std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::parse(bytes);
    pellanor::JSONValue *data = tree && tree->asObject() ? tree->asObject()->find("data") : nullptr;
    if (!data || !data->asArray()) {
        error = error.empty() ? "the scaled fixture has no data" : error;
        return nullptr;
    }
    if (adjust) {
        adjust(*data->asArray());
    }
    auto connection = std::make_unique<pellanor::BridgeConnection>(
        pellanor::BridgeInfo::make("001788fffe5a1b2c", "Bridge", "127.0.0.1:1"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
    connection->loadOffline(std::move(*data->asArray()));
    return connection;
}

}
