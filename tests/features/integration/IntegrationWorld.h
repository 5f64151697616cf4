/*
 * Gives integration tests a bridge source they control by hand, and fixed ids for objects in the
 * home they run against. A test fills the list and the selection directly, and both queries read
 * those two fields afresh on each call.
 */
#pragma once

#include <string>
#include <vector>

#include "features/integration/ConnectionSource.h"
#include "pellanor/store/BridgeConnection.h"

namespace vrktest
{

// A fixed list of bridges; the selected one is chosen by id, else the first.
class FixedConnections final : public vantrelisk::ConnectionSource
{
public:
    // Borrowed pointers: nothing here deletes them, so the connections must outlive every use of
    // the list.
    std::vector<pellanor::BridgeConnection *> list;
    std::string selected;

    std::vector<pellanor::BridgeConnection *> connections() const override { return list; }
    pellanor::BridgeConnection *current() const override
    {
        for (pellanor::BridgeConnection *connection : list) {
            if (connection->id() == selected) {
                return connection;
            }
        }
        // An id that matches no entry falls back to the front one. An empty list gives null, so
        // settings can be built with no bridge.
        return list.empty() ? nullptr : list.front();
    }
};

namespace homeIDs
{
// Inline makes each constant one shared object, however many sources include the header.
inline const std::string livingRoom = "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850";
inline const std::string livingGrouped = "3d8bca79-342b-4d8d-803b-265a5cd3308b";
inline const std::string kitchen = "8c1f2c25-287b-4307-a2ac-f73b87c3fc39";
inline const std::string kitchenGrouped = "003c5b15-c762-4dcd-b602-b34d221dc708";
inline const std::string hallway = "f0dc077a-e9a3-48f1-ad1f-d19621e4ab18"; // its grouped light is off
inline const std::string downstairs = "54447f58-364e-4434-b658-d6269a9cc70f";
inline const std::string homeGroup = "2e57380a-156f-4221-b94d-53d5f56dc47b";
inline const std::string homeGrouped = "e3f51a72-420f-48fa-95d4-e0a167c4da9a";
inline const std::string livingCeiling = "4d665e8f-1dfa-460b-a05c-b9983a432e71"; // on at 78.66 %
inline const std::string readingBloom = "7535595d-08e0-4041-9184-cf7347d77905"; // off
inline const std::string relax = "82919a75-79c9-4a5b-82f3-66dbbef2de3c"; // in the living room
inline const std::string concentrate = "b1c00751-c199-42f7-aa5c-8856bee7ff79"; // in the kitchen
}

}
