/*
 * Builds the list of spoken shortcuts, each with a fixed key, a title and the phrases that trigger
 * it. The names of the current targets, scenes and sensors are fetched first, then set into phrase
 * patterns together with the application's name. Each shortcut also gets at least one phrase that
 * needs no such name, so none is left empty when no bridge is paired. The phrases are a snapshot,
 * and a renamed room shows up only after another call.
 */
#include "features/integration/intents/AppShortcuts.h"

#include "features/integration/intents/AppIntents.h"

namespace vantrelisk
{

namespace
{

const std::string applicationName = "Vantrelisk";

// A phrase with no slot, or one phrase per value of its slot (none without values).
std::vector<std::string> fill(const std::string &before, const std::vector<std::string> &values, const std::string &after)
{
    std::vector<std::string> filled;
    for (const std::string &value : values) {
        // The spaces belong to the surrounding pieces: "Toggle " + "Kitchen" + " with Vantrelisk".
        filled.push_back(before + value + after);
    }
    return filled;
}

// Order and duplicates are kept, so two rooms of the same name give the same phrase twice.
std::vector<std::string> names(const std::vector<IntentEntity> &entities)
{
    std::vector<std::string> result;
    for (const IntentEntity &entity : entities) {
        result.push_back(entity.name);
    }
    return result;
}

template<typename Enum>
std::vector<std::string> titles(const std::vector<IntentValue<Enum>> &all)
{
    std::vector<std::string> result;
    for (const IntentValue<Enum> &entry : all) {
        result.emplace_back(entry.title);
    }
    return result;
}

// Takes its source by value so the strings can be moved out of it; callers pass the temporary that
// fill returns.
void append(std::vector<std::string> &to, std::vector<std::string> more)
{
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}

// The intents object is held by reference across three waits and must live until the task ends.
QCoro::Task<std::vector<AppShortcut>> appShortcuts(const AppIntents &intents)
{
    // The suggested list leaves out single lights, so phrases name homes, rooms and zones only,
    // which keeps their number down.
    const std::vector<std::string> targets = names(co_await intents.suggested(IntentEntityKind::lightTarget));
    const std::vector<std::string> scenes = names(co_await intents.suggested(IntentEntityKind::scene));
    const std::vector<std::string> sensors = names(co_await intents.suggested(IntentEntityKind::temperatureSensor));
    const std::string with = " with " + applicationName;

    std::vector<AppShortcut> list;
    list.push_back({ "all-off", "All Lights Off",
        { "Turn off all lights" + with, "All lights off in " + applicationName, "Lights out" + with } });
    AppShortcut power { "power", "Turn Lights On or Off", {} };
    // Two targets give two phrases here and two on the next line, followed by one for each power
    // state.
    append(power.phrases, fill("Toggle ", targets, with));
    append(power.phrases, fill("Switch ", targets, with));
    append(power.phrases, fill("Turn lights ", titles(allLightPowerStates()), with));
    list.push_back(std::move(power));
    AppShortcut scene { "scene", "Recall Scene", {} };
    append(scene.phrases, fill("Recall ", scenes, with));
    append(scene.phrases, fill("Set the ", scenes, " scene in " + applicationName));
    // Has no slot, so it is added directly; through fill it would vanish when there are no scenes.
    scene.phrases.push_back("Set " + applicationName + " scene");
    list.push_back(std::move(scene));
    AppShortcut brightness { "brightness", "Set Brightness", {} };
    append(brightness.phrases, fill("Set ", targets, " brightness" + with));
    brightness.phrases.push_back("Dim the lights" + with);
    list.push_back(std::move(brightness));
    AppShortcut adjust { "adjust", "Brighter or Dimmer", {} };
    append(adjust.phrases, fill("Make ", targets, " brighter" + with));
    // The slot here is a direction, not a target, so these phrases exist even without any bridge.
    append(adjust.phrases, fill("Make the lights ", titles(allBrightnessDirections()), with));
    list.push_back(std::move(adjust));
    AppShortcut color { "color", "Set Colour", {} };
    append(color.phrases, fill("Change ", targets, " colour" + with));
    color.phrases.push_back("Change the light colour" + with);
    list.push_back(std::move(color));
    AppShortcut temperature { "read-temperature", "Get Temperature", {} };
    append(temperature.phrases, fill("What's the temperature at ", sensors, " in " + applicationName));
    temperature.phrases.push_back("Get the temperature" + with);
    list.push_back(std::move(temperature));
    co_return list;
}

}
