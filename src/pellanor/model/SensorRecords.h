/*
 * Models four kinds of sensor service as plain records built on one pattern: id, owner, an enabled
 * flag and a block of readings. Nested optionals keep a part that was absent distinct from one
 * that was given, and the reading methods flatten them into one answer. The `fields` tables must
 * follow the members they name, because a static member's initializer sees only what is declared
 * above it.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/ResourceType.h"

// Sensor services. Each reading prefers the latest report over the plain value; the valid flags are kept but
// no reading consults them. Timestamps stay text.
namespace pellanor
{

// "motion", "camera_motion" and the two motion services of a motion area; `type` tells them apart.
struct MotionSensor
{
    // A reading with its own time. Defaulted equality includes `changed`, so the same motion
    // reported at two times makes unequal records.
    struct Report
    {
        std::optional<std::string> changed;
        std::optional<bool> motion;

        static constexpr auto fields
            = pellanor::fields(field("changed", &Report::changed), field("motion", &Report::motion));
        bool operator==(const Report &) const = default;
    };

    // Holds the plain flag and the report side by side; isMotion() uses the plain one only when
    // the report carries no motion value.
    struct MotionState
    {
        std::optional<bool> motion;
        std::optional<bool> motionValid;
        std::optional<Report> motionReport;

        static constexpr auto fields = pellanor::fields(field("motion", &MotionState::motion),
            field("motionValid", &MotionState::motionValid), field("motionReport", &MotionState::motionReport));
        bool operator==(const MotionState &) const = default;
    };

    struct Sensitivity
    {
        std::optional<std::string> status;
        std::optional<std::int64_t> sensitivity;
        // Kept beside the current setting as given; nothing here clamps one to the other.
        std::optional<std::int64_t> sensitivityMax;

        static constexpr auto fields = pellanor::fields(field("status", &Sensitivity::status),
            field("sensitivity", &Sensitivity::sensitivity), field("sensitivityMax", &Sensitivity::sensitivityMax));
        bool operator==(const Sensitivity &) const = default;
    };

    std::string id;
    // The other sensor records have no such member, as they serve one type each.
    // Default-constructed, it is `other` with an empty name.
    ResourceType type;
    ResourceRef owner;
    std::optional<bool> enabled;
    std::optional<MotionState> motion;
    std::optional<Sensitivity> sensitivity;

    static constexpr auto fields = pellanor::fields(field("id", &MotionSensor::id), field("type", &MotionSensor::type),
        field("owner", &MotionSensor::owner), field("enabled", &MotionSensor::enabled),
        field("motion", &MotionSensor::motion), field("sensitivity", &MotionSensor::sensitivity));
    bool operator==(const MotionSensor &) const = default;

    // False can mean no motion or no reading at all; look at `motion` to tell them apart.
    // `enabled` is not consulted either.
    bool isMotion() const;
};

// "temperature"
struct TemperatureSensor
{
    struct Report
    {
        std::optional<std::string> changed;
        std::optional<double> temperature; // °C

        static constexpr auto fields
            = pellanor::fields(field("changed", &Report::changed), field("temperature", &Report::temperature));
        bool operator==(const Report &) const = default;
    };

    // Equality compares the doubles exactly, so even a tiny change in temperature makes two states
    // unequal.
    struct State
    {
        std::optional<double> temperature; // °C
        std::optional<bool> temperatureValid;
        std::optional<Report> temperatureReport;

        static constexpr auto fields = pellanor::fields(field("temperature", &State::temperature),
            field("temperatureValid", &State::temperatureValid), field("temperatureReport", &State::temperatureReport));
        bool operator==(const State &) const = default;
    };

    std::string id;
    ResourceRef owner;
    std::optional<bool> enabled;
    std::optional<State> temperature;

    static constexpr auto fields
        = pellanor::fields(field("id", &TemperatureSensor::id), field("owner", &TemperatureSensor::owner),
            field("enabled", &TemperatureSensor::enabled), field("temperature", &TemperatureSensor::temperature));
    bool operator==(const TemperatureSensor &) const = default;

    // Absent when neither the report nor the plain field holds a number. A report that lacks one
    // does not hide the plain field.
    std::optional<double> celsius() const;
};

// "light_level"
struct LightLevelSensor
{
    struct Report
    {
        std::optional<std::string> changed;
        // On the same logarithmic scale as State::lightLevel, since rawLevel() hands either one to
        // lux().
        std::optional<std::int64_t> lightLevel;

        static constexpr auto fields
            = pellanor::fields(field("changed", &Report::changed), field("lightLevel", &Report::lightLevel));
        bool operator==(const Report &) const = default;
    };

    struct State
    {
        std::optional<std::int64_t> lightLevel; // 10000 × log10(lux) + 1
        std::optional<bool> lightLevelValid;
        std::optional<Report> lightLevelReport;

        static constexpr auto fields = pellanor::fields(field("lightLevel", &State::lightLevel),
            field("lightLevelValid", &State::lightLevelValid), field("lightLevelReport", &State::lightLevelReport));
        bool operator==(const State &) const = default;
    };

    std::string id;
    ResourceRef owner;
    std::optional<bool> enabled;
    std::optional<State> light;

    static constexpr auto fields
        = pellanor::fields(field("id", &LightLevelSensor::id), field("owner", &LightLevelSensor::owner),
            field("enabled", &LightLevelSensor::enabled), field("light", &LightLevelSensor::light));
    bool operator==(const LightLevelSensor &) const = default;

    // The logarithmic level, not lux. lux() is derived from it and is absent exactly when this is.
    std::optional<std::int64_t> rawLevel() const;
    std::optional<double> lux() const; // unclamped
};

// "contact"
struct ContactSensor
{
    struct Report
    {
        std::optional<std::string> changed;
        std::optional<std::string> state; // "no_contact" means open

        static constexpr auto fields
            = pellanor::fields(field("changed", &Report::changed), field("state", &Report::state));
        bool operator==(const Report &) const = default;
    };

    std::string id;
    ResourceRef owner;
    std::optional<bool> enabled;
    // No plain state stands beside the report, so without it isOpen() has nothing to fall back on
    // and gives false.
    std::optional<Report> contactReport;

    static constexpr auto fields
        = pellanor::fields(field("id", &ContactSensor::id), field("owner", &ContactSensor::owner),
            field("enabled", &ContactSensor::enabled), field("contactReport", &ContactSensor::contactReport));
    bool operator==(const ContactSensor &) const = default;

    // The match is exact and case-sensitive, so any state but "no_contact" counts as not open.
    bool isOpen() const;
};

}
