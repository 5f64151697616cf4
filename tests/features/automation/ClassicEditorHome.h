#pragma once

#include <memory>

#include "features/automation/AutomationContext.h"
#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "support/AppWorld.h"
#include "support/Json.h"

namespace editortest
{

// A small classic home the editors read offline: a room, a zone and a luminaire; two lights; a daylight sensor,
// a motion sensor with its light level, a dimmer, a smart button, a flag and a status sensor; a scene of the room,
// one without a group and one in the recycle bin; a schedule; this program's rule and another app's.
inline const char *classicHome = R"({
  "groups": {
    "1": {"name": "Kitchen", "type": "Room", "lights": ["1"]},
    "2": {"name": "Upstairs", "type": "Zone", "lights": ["2"]},
    "3": {"name": "Lamp", "type": "Luminaire", "lights": ["2"]}
  },
  "lights": {
    "1": {"name": "Spot", "type": "Extended color light"},
    "2": {"name": "Ceiling", "type": "Extended color light"}
  },
  "sensors": {
    "1": {"name": "Daylight", "type": "Daylight", "state": {"daylight": true}},
    "2": {"name": "Hall motion", "type": "ZLLPresence", "modelid": "SML001", "state": {"presence": false, "lastupdated": "none"}},
    "3": {"name": "Hall light", "type": "ZLLLightLevel", "state": {"lightlevel": 100, "dark": true}},
    "5": {"name": "Dimmer", "type": "ZLLSwitch", "modelid": "RWL021", "state": {"buttonevent": 1002}},
    "7": {"name": "VRK: Flag", "type": "CLIPGenericFlag", "state": {"flag": false}},
    "8": {"name": "VRK: Status", "type": "CLIPGenericStatus", "state": {"status": 0}},
    "9": {"name": "Button", "type": "ZLLSwitch", "modelid": "ROM001", "state": {"buttonevent": 1002}}
  },
  "scenes": {
    "relax": {"name": "Relax", "type": "GroupScene", "group": "1", "lights": ["1"]},
    "dim": {"name": "Dim", "type": "LightScene", "lights": ["2"]},
    "old": {"name": "Old", "type": "GroupScene", "group": "1", "lights": ["1"], "recycle": true}
  },
  "schedules": {
    "1": {"name": "Wake", "command": {"address": "/api/k/groups/1/action", "method": "PUT", "body": {"on": true}},
          "localtime": "W124/T07:00:00", "status": "enabled"}
  },
  "rules": {
    "1": {"name": "VRK: Dimmer on", "owner": "ownkey",
          "conditions": [{"address": "/sensors/5/state/buttonevent", "operator": "eq", "value": "1002"},
                         {"address": "/sensors/5/state/lastupdated", "operator": "dx"}],
          "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]},
    "2": {"name": "Hallway", "owner": "otherkey",
          "conditions": [{"address": "/sensors/2/state/presence", "operator": "eq", "value": "true"}],
          "actions": [{"address": "/groups/2/action", "method": "PUT", "body": {"on": true}}]}
  },
  "config": {
    "whitelist": {"otherkey": {"name": "Hue app#iPhone"}, "ownkey": {"name": "vantrelisk#test"}}
  }
})";

// An offline connection and classic store over `classic`, and the context the editors are handed.
struct OfflineHome
{
    pellanor::ManualClock clock;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    pellanor::V1Datastore store { [] { return nullptr; } };

    explicit OfflineHome(const char *classic = classicHome)
    {
        connection = std::make_unique<pellanor::BridgeConnection>(
            vrktest::bridgeInfo("HOME", "Home"), vrktest::keyFor("HOME"), nullptr, clock);
        connection->loadOffline({});
        store.loadOffline(vrktest::json(classic));
    }
    vantrelisk::AutomationContext context() { return { connection.get(), &store, makeV1IDIndex(*connection) }; }
};

}
