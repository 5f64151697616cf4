#pragma once

#include <chrono>
#include <string>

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

}
