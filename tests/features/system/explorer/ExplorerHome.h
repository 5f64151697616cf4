#pragma once

#include <memory>

#include "pellanor/store/BridgeConnection.h"
#include "support/AppWorld.h"
#include "support/Json.h"

namespace vrktest
{

// A small home for the explorer's lists: names that sort by number, a resource with no name of its own, a
// device whose services point at its light, and the bridge's "clip" resource declaring a type it holds none of.
inline pellanor::JSONArray explorerHome()
{
    return *json(R"([
        {"id": "l-10", "id_v1": "/lights/10", "type": "light", "metadata": {"name": "Lamp 10"},
         "owner": {"rid": "d-1", "rtype": "device"}},
        {"id": "l-2", "id_v1": "/lights/2", "type": "light", "metadata": {"name": "Lamp 2"}},
        {"id": "l-3", "id_v1": "/lights/3", "type": "light", "metadata": {"name": "desk"}},
        {"id": "d-1", "id_v1": "/lights/10", "type": "device", "metadata": {"name": "Lamp 10"},
         "services": [{"rid": "l-10", "rtype": "light"}, {"rid": "l-10", "rtype": "light"}, {"rid": "d-1", "rtype": "device"}]},
        {"id": "gl-1", "id_v1": "/groups/1", "type": "grouped_light", "owner": {"rid": "r-1", "rtype": "room"}},
        {"id": "r-1", "id_v1": "/groups/1", "type": "room", "metadata": {"name": "Desk room"},
         "children": [{"rid": "d-1", "rtype": "device"}], "note": "l-3"},
        {"id": "home-1", "id_v1": "/groups/0", "type": "bridge_home"},
        {"id": "lvl-1", "type": "light_level", "owner": {"rid": "d-1", "rtype": "device"}},
        {"id": "clip-1", "type": "clip", "resources": ["light", "behavior_script", 7, "room"]}
    ])").asArray();
}

inline std::unique_ptr<pellanor::BridgeConnection> explorerConnection(pellanor::Clock &clock)
{
    auto connection
        = std::make_unique<pellanor::BridgeConnection>(bridgeInfo("EXPLORER", "Explorer"), keyFor("EXPLORER"), nullptr, clock);
    connection->loadOffline(explorerHome());
    return connection;
}

}
