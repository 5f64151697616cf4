#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUuid>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{
struct HueScene;
struct SmartScene;
}

namespace vantrelisk
{

// What the smart scene editor edits: a name, a room or zone, a transition and day sets of timeslots.
struct SmartSceneSlot
{
    QUuid id = QUuid::createUuid();
    bool sunset = false;
    int minutes = 0; // kept while `sunset` is on, so "Time" gets it back
    std::optional<std::string> sceneID;

    bool operator==(const SmartSceneSlot &) const = default;
    auto hashedFields() const { return std::tie(id, sunset, minutes, sceneID); }
};

struct SmartSceneDaySet
{
    QUuid id = QUuid::createUuid();
    std::set<std::string> recurrence;
    std::vector<SmartSceneSlot> timeslots; // as added or stored; the body sorts them

    bool operator==(const SmartSceneDaySet &) const = default;
    auto hashedFields() const { return std::tie(id, recurrence, timeslots); }
};

struct SmartSceneDraft
{
    QString name = QStringLiteral("Natural Light");
    std::optional<std::string> groupID;
    int transitionSeconds = 60;
    std::vector<SmartSceneDaySet> days;
    bool activate = false;

    bool operator==(const SmartSceneDraft &) const = default;
};

// The editor's plain operations: no store, no clock; the scenes and the sunset come in as arguments.
namespace SmartSceneEditing
{

// "instant", "45 s", "1 min", "1 min 30 s".
QString transitionLabel(int seconds);
// The stepper: 5 s steps below a minute, 30 s from a minute on, each step chosen from the value before it; 0…3600.
int steppedTransition(int seconds, int steps);
// Why it cannot be saved yet, in order; empty when it can.
QStringList issues(const SmartSceneDraft &draft, std::size_t groupSceneCount);
// One day set of every weekday: 07:00, sunset and 22:30, each with a scene picked by its name.
std::vector<SmartSceneDaySet> seedDefaults(const std::vector<pellanor::HueScene> &groupScenes);
// The editor filled from a stored smart scene.
SmartSceneDraft load(const pellanor::SmartScene &smart);
// Two hours after the latest start, at most 23:30; the room's scenes in turn.
void addTimeslot(SmartSceneDaySet &daySet, const std::vector<pellanor::HueScene> &groupScenes);
// The weekdays no day set has yet, one slot at 09:00.
void addDaySet(std::vector<SmartSceneDaySet> &days, const std::vector<pellanor::HueScene> &groupScenes);
bool allDaysUsed(const std::vector<SmartSceneDaySet> &days);
// The weekdays the other day sets hold.
std::set<std::string> usedElsewhere(const std::vector<SmartSceneDaySet> &days, const QUuid &daySet);

// By start, a sunset slot at `sunset`; equal starts keep their order.
std::vector<SmartSceneSlot> sortedSlots(const SmartSceneDaySet &daySet, int sunset);
// "week_timeslots": timeslots without a scene left out, weekdays in week order.
pellanor::JSONValue weekJSON(const std::vector<SmartSceneDaySet> &days, int sunset);
pellanor::JSONValue createBody(const SmartSceneDraft &draft, const pellanor::ResourceRef &group, int sunset);
pellanor::JSONValue updateBody(const SmartSceneDraft &draft, int sunset);

}

}
