/*
 * Holds the decoded form of a device and of the battery, radio and update services that belong to
 * it. Each record pairs its members with a `fields` list that maps them to JSON, so a new member
 * has to be added in both places. Names, service lookups and the bridge check are computed from
 * the members on demand and never stored. Optional members stay empty when a value is not given,
 * and equality treats empty and present as different.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/HueMetadata.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/ResourceType.h"

// A physical device and the services that describe its battery, radio link and firmware. A device lists its
// services; each service names the device as its owner.
namespace pellanor
{

struct ProductData
{
    std::optional<std::string> modelId;
    std::optional<std::string> manufacturerName;
    std::optional<std::string> productName;
    std::optional<std::string> productArchetype;
    std::optional<bool> certified;
    std::optional<std::string> softwareVersion;
    std::optional<std::string> hardwarePlatformType;

    // The call is qualified because plain `fields` would mean the member being declared here, not
    // the function. The members it points to have to be declared above it.
    static constexpr auto fields = pellanor::fields(field("modelId", &ProductData::modelId),
        field("manufacturerName", &ProductData::manufacturerName), field("productName", &ProductData::productName),
        field("productArchetype", &ProductData::productArchetype), field("certified", &ProductData::certified),
        field("softwareVersion", &ProductData::softwareVersion),
        field("hardwarePlatformType", &ProductData::hardwarePlatformType));
    // Compares all members, so a member type added here needs its own operator==; without one this
    // operator is deleted and comparisons stop compiling.
    bool operator==(const ProductData &) const = default;
};

// "device"
struct Device
{
    std::string id;
    std::optional<std::string> idV1;
    std::optional<ProductData> productData;
    std::optional<HueMetadata> metadata;
    // Order counts in equality: the same references in another order make two devices unequal.
    std::vector<ResourceRef> services; // in the bridge's order
    // Kept as a raw JSON tree; nothing in this record interprets it.
    std::optional<JSONValue> usertest;

    static constexpr auto fields = pellanor::fields(field("id", &Device::id), field("idV1", &Device::idV1),
        field("productData", &Device::productData), field("metadata", &Device::metadata),
        field("services", &Device::services), field("usertest", &Device::usertest));
    bool operator==(const Device &) const = default;

    std::string name() const; // the name, else the product name, else "Device"
    // The ids of the services of one type, in list order.
    std::vector<std::string> serviceIds(const ResourceType &type) const;
    // Decided by the service list alone, not by the product data, so a device with no services is
    // not a bridge.
    bool isBridge() const; // carries the bridge service
};

// "device_power": a device's battery.
struct DevicePower
{
    struct PowerState
    {
        std::optional<std::string> batteryState;
        // Empty means no reading was given, which differs from a reported 0. The range is not
        // checked here.
        std::optional<std::int64_t> batteryLevel; // percent

        static constexpr auto fields = pellanor::fields(
            field("batteryState", &PowerState::batteryState), field("batteryLevel", &PowerState::batteryLevel));
        bool operator==(const PowerState &) const = default;
    };

    std::string id;
    ResourceRef owner;
    std::optional<PowerState> powerState;

    static constexpr auto fields = pellanor::fields(field("id", &DevicePower::id), field("owner", &DevicePower::owner),
        field("powerState", &DevicePower::powerState));
    bool operator==(const DevicePower &) const = default;
};

// "zigbee_connectivity"
struct ZigbeeConnectivity
{
    struct Channel
    {
        std::optional<std::string> status;
        // The number is not split out here, so a caller that wants 25 has to parse the text.
        std::optional<std::string> value; // "channel_25", as sent

        static constexpr auto fields
            = pellanor::fields(field("status", &Channel::status), field("value", &Channel::value));
        bool operator==(const Channel &) const = default;
    };

    std::string id;
    ResourceRef owner;
    std::optional<std::string> status;
    std::optional<std::string> macAddress;
    std::optional<Channel> channel;

    static constexpr auto fields = pellanor::fields(field("id", &ZigbeeConnectivity::id),
        field("owner", &ZigbeeConnectivity::owner), field("status", &ZigbeeConnectivity::status),
        field("macAddress", &ZigbeeConnectivity::macAddress), field("channel", &ZigbeeConnectivity::channel));
    bool operator==(const ZigbeeConnectivity &) const = default;

    // An absent status never equals the word, so an unknown state counts as not connected. The
    // match is exact, case included.
    bool isConnected() const { return status == "connected"; }
};

// "device_software_update"
struct DeviceSoftwareUpdate
{
    std::string id;
    ResourceRef owner;
    std::optional<std::string> state;
    // An absent list and an empty one are distinct and compare unequal.
    std::optional<std::vector<std::string>> problems;

    static constexpr auto fields
        = pellanor::fields(field("id", &DeviceSoftwareUpdate::id), field("owner", &DeviceSoftwareUpdate::owner),
            field("state", &DeviceSoftwareUpdate::state), field("problems", &DeviceSoftwareUpdate::problems));
    bool operator==(const DeviceSoftwareUpdate &) const = default;
};

}
