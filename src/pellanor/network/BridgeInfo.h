#pragma once

#include <optional>
#include <string>

#include "pellanor/json/JSONValue.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// What the system knows about one bridge. Persisted as JSON with the keys "id", "name", "host", "modelId",
// "swVersion", "apiVersion" and "certificateSHA256".
struct BridgeInfo
{
    std::string id;
    std::string name;
    std::string host; // IPv4, IPv6 or a host name, optionally with ":port", as HueClient accepts it
    std::optional<std::string> modelId;
    std::optional<std::string> swVersion;
    std::optional<std::string> apiVersion;
    std::optional<std::string> certificateSHA256; // pin form (see BridgeTrustEvaluator); absent until learnt

    // Stores the id in upper case; nothing else is changed.
    static BridgeInfo make(const std::string &id, std::string name, std::string host,
        std::optional<std::string> modelId = std::nullopt, std::optional<std::string> swVersion = std::nullopt,
        std::optional<std::string> apiVersion = std::nullopt,
        std::optional<std::string> certificateSHA256 = std::nullopt);

    std::string modelName() const;

    JSONValue json() const;
    // The id is kept as stored. nullopt when a required member is missing or any member has another JSON type.
    static std::optional<BridgeInfo> decode(const JSONValue &json);

    bool operator==(const BridgeInfo &) const = default;
    auto hashedFields() const { return std::tie(id, name, host, modelId, swVersion, apiVersion, certificateSHA256); }
};

// What pairing yields; both are secrets of the user's bridge.
struct BridgeCredentials
{
    std::string appKey;
    std::optional<std::string> clientKey; // the entertainment stream's pre-shared key

    JSONValue json() const;
    static std::optional<BridgeCredentials> decode(const JSONValue &json);

    bool operator==(const BridgeCredentials &) const = default;
    auto hashedFields() const { return std::tie(appKey, clientKey); }
};

// The answer of "/api/config", which a bridge gives without a key.
struct BridgePublicConfig
{
    std::string name;
    std::string bridgeid;
    std::optional<std::string> modelid;
    std::optional<std::string> swversion;
    std::optional<std::string> apiversion;
    std::optional<std::string> mac;
    std::optional<bool> factorynew;

    static std::optional<BridgePublicConfig> decode(const JSONValue &json);

    bool operator==(const BridgePublicConfig &) const = default;
};

// Upper case as the bridge ids are compared everywhere.
std::string upperCased(const std::string &text);

}
