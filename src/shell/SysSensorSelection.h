#pragma once

#include <string>
#include <variant>

#include "pellanor/core/Hashing.h"

namespace vantrelisk
{

// What the Sensors screen shows: one sensor device, one motion area, the overview or the home.
struct SysSensorSelection
{
    struct Device
    {
        std::string id;
        bool operator==(const Device &) const = default;
        auto hashedFields() const { return std::tie(id); }
    };
    struct Area
    {
        std::string id;
        bool operator==(const Area &) const = default;
        auto hashedFields() const { return std::tie(id); }
    };
    struct Overview
    {
        bool operator==(const Overview &) const = default;
        auto hashedFields() const { return std::tie(); }
    };
    struct Home
    {
        bool operator==(const Home &) const = default;
        auto hashedFields() const { return std::tie(); }
    };

    std::variant<Device, Area, Overview, Home> value;

    static SysSensorSelection device(std::string id) { return { Device { std::move(id) } }; }
    static SysSensorSelection area(std::string id) { return { Area { std::move(id) } }; }
    static SysSensorSelection overview() { return { Overview {} }; }
    static SysSensorSelection home() { return { Home {} }; }

    // Same case and, for a device or an area, the same id.
    bool operator==(const SysSensorSelection &) const = default;
    auto hashedFields() const { return std::tie(value); }
};

}
