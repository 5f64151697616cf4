#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/OptionalBox.h"

namespace pellanor
{

// The bridge's name for a kind of resource. A name outside the known list is kept as `other` and written back
// unchanged, so an unknown type never fails decoding. Equality, ordering and hashing go by the wire name.
class ResourceType final
{
public:
    // Unscoped so that `ResourceType::light` reads as a value; the order is that of allCases().
    enum Case : std::uint8_t
    {
        light,
        groupedLight,
        room,
        zone,
        bridgeHome,
        scene,
        smartScene,
        device,
        bridge,
        devicePower,
        zigbeeConnectivity,
        zgpConnectivity,
        zigbeeDeviceDiscovery,
        deviceSoftwareUpdate,
        motion,
        cameraMotion,
        temperature,
        lightLevel,
        button,
        bellButton,
        relativeRotary,
        contact,
        tamper,
        groupedMotion,
        groupedLightLevel,
        entertainment,
        entertainmentConfiguration,
        behaviorScript,
        behaviorInstance,
        geofenceClient,
        geolocation,
        homekit,
        matter,
        matterFabric,
        motionAreaCandidate,
        motionAreaConfiguration,
        convenienceAreaMotion,
        securityAreaMotion,
        servicegroup,
        serviceGroup,
        privateScene,
        powerOutputConfiguration,
        clip,
        wifiConnectivity,
        speaker,
        sonos,
        other, // any other wire name, held as text
    };
    static constexpr std::size_t namedCaseCount = other;

    // `other` with the empty name, so records can be default-constructed before decoding.
    ResourceType() = default;
    // Implicit so that a case reads as a value (`ResourceRef{.rtype = ResourceType::light}`). `other` here holds
    // the empty name; use fromRawValue() for a given one.
    ResourceType(Case value)
        : m_case(value)
    {
    }
    // Never fails: an exact, case-sensitive hit in the wire-name table gives that case, anything else `other`.
    static ResourceType fromRawValue(std::string_view rawValue);
    // `other` holding exactly this name, even a known one (such a value equals the named case).
    static ResourceType otherNamed(std::string_view name);
    static const std::vector<ResourceType> &allCases();

    Case value() const { return m_case; }
    // The wire name; for `other` it views this value's own text, so keep the value alive while using it.
    std::string_view rawValue() const;
    std::string description() const { return std::string(rawValue()); }
    // Words of the wire name split at "_", each with its first character upper-cased: "Grouped Light".
    std::string displayName() const;
    bool isSensorLike() const;

    // The hash of rawValue(), for a named case without hashing its text again.
    std::size_t hash() const;

    bool operator==(const ResourceType &that) const
    {
        // Named cases are equal by their case alone; a type held as text may still carry a named case's name.
        if (m_case != other && that.m_case != other) {
            return m_case == that.m_case;
        }
        return rawValue() == that.rawValue();
    }
    std::strong_ordering operator<=>(const ResourceType &that) const { return rawValue() <=> that.rawValue(); }

private:
    Case m_case = other;
    // Only an `other` with a name holds one; a reference carries a type, and most types are named cases.
    OptionalBox<std::string> m_other;
};

template <> struct JSONCodec<ResourceType> : JSONRawValueCodec<ResourceType>
{
};

}

template <> struct std::hash<pellanor::ResourceType>
{
    std::size_t operator()(const pellanor::ResourceType &type) const { return type.hash(); }
};
