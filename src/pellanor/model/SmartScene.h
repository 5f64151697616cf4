#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/HueMetadata.h"
#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

// A time of day of a smart scene's timeslot. Kept outside SmartScene: clang 14 wrongly takes a nested struct with
// default member values as not default-constructible while the enclosing record is still incomplete.
struct SmartSceneTimeOfDay
{
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::optional<std::int64_t> second;

    static constexpr auto fields = pellanor::fields(field("hour", &SmartSceneTimeOfDay::hour),
        field("minute", &SmartSceneTimeOfDay::minute), field("second", &SmartSceneTimeOfDay::second));
    bool operator==(const SmartSceneTimeOfDay &) const = default;
};

// "smart_scene": a weekly timetable by which the bridge recalls scenes in one room or zone. Read only; its
// nested values can be written.
struct SmartScene
{
    using TimeOfDay = SmartSceneTimeOfDay;

    struct StartTime
    {
        std::string kind; // "time" with a `time`, "sunset" without one; other words kept
        std::optional<TimeOfDay> time;

        static constexpr auto fields
            = pellanor::fields(field("kind", &StartTime::kind), field("time", &StartTime::time));
        bool operator==(const StartTime &) const = default;
    };

    struct Timeslot
    {
        StartTime startTime;
        ResourceRef target; // the scene to recall

        static constexpr auto fields
            = pellanor::fields(field("startTime", &Timeslot::startTime), field("target", &Timeslot::target));
        bool operator==(const Timeslot &) const = default;
    };

    struct DayTimeslots
    {
        std::vector<Timeslot> timeslots; // the bridge's order, not necessarily by start
        std::vector<std::string> recurrence; // "monday" … "sunday", compared exactly

        static constexpr auto fields = pellanor::fields(
            field("timeslots", &DayTimeslots::timeslots), field("recurrence", &DayTimeslots::recurrence));
        bool operator==(const DayTimeslots &) const = default;
    };

    struct ActiveTimeslot
    {
        std::optional<std::int64_t> timeslotId;
        std::optional<std::string> weekday;

        static constexpr auto fields = pellanor::fields(
            field("timeslotId", &ActiveTimeslot::timeslotId), field("weekday", &ActiveTimeslot::weekday));
        bool operator==(const ActiveTimeslot &) const = default;
    };

    std::string id;
    std::optional<HueMetadata> metadata;
    ResourceRef group; // the room or zone
    std::optional<std::vector<DayTimeslots>> weekTimeslots;
    std::optional<std::int64_t> transitionDuration; // milliseconds
    std::optional<ActiveTimeslot> activeTimeslot;
    std::optional<std::string> state; // "active" while it runs

    static constexpr auto fields
        = pellanor::fields(field("id", &SmartScene::id), field("metadata", &SmartScene::metadata),
            field("group", &SmartScene::group), field("weekTimeslots", &SmartScene::weekTimeslots),
            field("transitionDuration", &SmartScene::transitionDuration),
            field("activeTimeslot", &SmartScene::activeTimeslot), field("state", &SmartScene::state));
    bool operator==(const SmartScene &) const = default;

    std::string name() const { return nameOr(metadata, "Smart scene"); }
};

}
