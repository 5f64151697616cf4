/*
 * Converts bridge records to and from JSON and gives ids and model names their form. The decode
 * methods share one scheme: a value that is no object gives nullopt, readString() then demands the
 * required members, readOptionalString() lets the others be absent or null, and the first failure
 * drops the whole record. When writing, writeOptional() leaves out the key of an absent value,
 * which readOptionalString() takes as absent again.
 */
#include "pellanor/network/BridgeInfo.h"

#include "pellanor/core/Text.h"

namespace pellanor
{

namespace
{

// Reads an optional string member: absent or null gives nullopt; another kind fails.
bool readOptionalString(const JSONValue &object, std::string_view key, std::optional<std::string> &out)
{
    const JSONValue *member = object.find(key);
    if (!member || member->isNull()) {
        out.reset();
        return true;
    }
    if (const std::string *text = member->asString()) {
        out = *text;
        return true;
    }
    return false;
}

bool readString(const JSONValue &object, std::string_view key, std::string &out)
{
    const JSONValue *member = object.find(key);
    // A missing member and one that is no string fail alike, and `out` then keeps what it held.
    const std::string *text = member ? member->asString() : nullptr;
    if (!text) {
        return false;
    }
    out = *text;
    return true;
}

void writeOptional(JSONObject &object, std::string key, const std::optional<std::string> &value)
{
    if (value) {
        object.insert_or_assign(std::move(key), JSONValue(*value));
    }
}

}

std::string upperCased(const std::string &text)
{
    // The way through QString raises letters outside ASCII as well, which a byte by byte
    // conversion of UTF-8 would not.
    return toStdString(toQString(text).toUpper());
}

BridgeInfo BridgeInfo::make(const std::string &id, std::string name, std::string host,
    std::optional<std::string> modelId, std::optional<std::string> swVersion, std::optional<std::string> apiVersion,
    std::optional<std::string> certificateSHA256)
{
    // decode() does not raise the id and comparison is exact, so "ab12" read from JSON and "AB12"
    // made here count as different bridges.
    return BridgeInfo {
        .id = upperCased(id),
        .name = std::move(name),
        .host = std::move(host),
        .modelId = std::move(modelId),
        .swVersion = std::move(swVersion),
        .apiVersion = std::move(apiVersion),
        .certificateSHA256 = std::move(certificateSHA256),
    };
}

// A bridge whose model is not known gets the same name as a BSB002. A code without a name here is
// returned as it stands: "BSB009" gives "BSB009".
std::string BridgeInfo::modelName() const
{
    if (!modelId || *modelId == "BSB002") {
        return "Hue Bridge";
    }
    if (*modelId == "BSB001") {
        return "Hue Bridge (v1)";
    }
    if (*modelId == "BSB003") {
        return "Hue Bridge Pro";
    }
    return *modelId;
}

JSONValue BridgeInfo::json() const
{
    JSONObject object { { "id", id }, { "name", name }, { "host", host } };
    writeOptional(object, "modelId", modelId);
    writeOptional(object, "swVersion", swVersion);
    writeOptional(object, "apiVersion", apiVersion);
    writeOptional(object, "certificateSHA256", certificateSHA256);
    return JSONValue(std::move(object));
}

std::optional<BridgeInfo> BridgeInfo::decode(const JSONValue &json)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    BridgeInfo info;
    // The chain stops at the first member that fails. By then `info` may be partly filled, but it
    // is local and nothing of it reaches the caller.
    if (!readString(json, "id", info.id) || !readString(json, "name", info.name) || !readString(json, "host", info.host)
        || !readOptionalString(json, "modelId", info.modelId) || !readOptionalString(json, "swVersion", info.swVersion)
        || !readOptionalString(json, "apiVersion", info.apiVersion)
        || !readOptionalString(json, "certificateSHA256", info.certificateSHA256)) {
        return std::nullopt;
    }
    return info;
}

JSONValue BridgeCredentials::json() const
{
    JSONObject object { { "appKey", appKey } };
    writeOptional(object, "clientKey", clientKey);
    return JSONValue(std::move(object));
}

std::optional<BridgeCredentials> BridgeCredentials::decode(const JSONValue &json)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    BridgeCredentials credentials;
    if (!readString(json, "appKey", credentials.appKey)
        || !readOptionalString(json, "clientKey", credentials.clientKey)) {
        return std::nullopt;
    }
    return credentials;
}

std::optional<BridgePublicConfig> BridgePublicConfig::decode(const JSONValue &json)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    BridgePublicConfig config;
    // These keys are spelled in lower case, unlike those BridgeInfo stores: "modelid" here,
    // "modelId" there. The two forms cannot be decoded in each other's place.
    if (!readString(json, "name", config.name) || !readString(json, "bridgeid", config.bridgeid)
        || !readOptionalString(json, "modelid", config.modelid)
        || !readOptionalString(json, "swversion", config.swversion)
        || !readOptionalString(json, "apiversion", config.apiversion) || !readOptionalString(json, "mac", config.mac)) {
        return std::nullopt;
    }
    // Absent or null leaves factorynew unset, a third answer beside true and false.
    if (const JSONValue *factoryNew = json.find("factorynew"); factoryNew && !factoryNew->isNull()) {
        if (!factoryNew->boolValue()) {
            return std::nullopt;
        }
        config.factorynew = factoryNew->boolValue();
    }
    return config;
}

}
