#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceType.h"
#include "pellanor/network/BridgeInfo.h"

namespace pellanor
{

// Sends one PUT on a resource from a worker thread with a client of its own (same host, key and pinned
// certificate) and blocks the calling thread until the bridge answers or the timeout passes. For the quit path,
// where the main thread is blocked and a client living there could never finish. Returns whether the bridge
// answered in time; its answer itself is not judged. The request may still complete after a timeout.
bool putBlocking(const BridgeInfo &info, const BridgeCredentials &credentials, const ResourceType &type,
    const std::string &id, const JSONValue &body, std::chrono::milliseconds timeout);

struct BlockingPut
{
    ResourceType type;
    std::string id;
    JSONValue body;
};

// The same for several PUTs, sent in order with at most `inFlight` waiting for an answer at once (a bridge turns
// away requests beyond its few in flight) and each at least `gap` after the one before. Returns how many were
// answered before the timeout.
std::size_t putEachBlocking(const BridgeInfo &info, const BridgeCredentials &credentials, std::vector<BlockingPut> puts,
    int inFlight, std::chrono::milliseconds timeout, std::chrono::milliseconds gap = std::chrono::milliseconds(0));
}
