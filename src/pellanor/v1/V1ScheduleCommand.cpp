/*
 * Translates between a raw classic API action and a small typed command for one group. fromAction
 * checks method and address, then tries the body shapes in the order scene, alert, brightness,
 * on/off, and gives nullopt when none fits. action goes the other way and builds a PUT to the
 * group's action address. Units change on the way: tenths of a second to whole seconds, brightness
 * steps to percent.
 */
#include "pellanor/v1/V1ScheduleCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Describer.h"

namespace pellanor
{

std::optional<V1ScheduleCommand> V1ScheduleCommand::fromAction(const V1Action &action)
{
    std::string method = action.method;
    // toupper is undefined for a negative char, so each one passes through unsigned char first.
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (method != "PUT") {
        return std::nullopt;
    }
    const V1Address address(V1Describer::stripAPIPrefix(action.address));
    if (address.collection != "groups" || !address.id || address.attribute != "action") {
        return std::nullopt;
    }
    const JSONObject *body = action.body.asObject();
    if (!body) {
        return std::nullopt;
    }
    std::set<std::string> keys;
    for (const auto &[key, value] : *body) {
        keys.insert(key);
    }
    V1ScheduleCommand command { .groupID = *address.id, .what = On {}, .fadeSeconds = std::nullopt };
    // A fade may accompany any of the shapes, so its key leaves the set before they are compared.
    // A transitiontime that is not a number stays in the set and makes every shape below fail. The
    // division drops the remainder: 25 tenths become 2 s.
    if (const JSONValue *fade = body->find("transitiontime"); fade && fade->kind() == JSONValue::Kind::number) {
        const auto tenths = fade->intValue();
        if (!tenths) {
            return std::nullopt;
        }
        command.fadeSeconds = *tenths / 10;
        keys.erase("transitiontime");
    }
    auto only = [&](std::initializer_list<std::string> allowed) { return keys == std::set<std::string>(allowed); };
    const JSONValue *scene = body->find("scene");
    const JSONValue *alert = body->find("alert");
    const JSONValue *bri = body->find("bri");
    const JSONValue *on = body->find("on");
    if (scene && scene->asString() && only({ "scene" })) {
        command.what = Scene { .id = *scene->asString() };
        return command;
    }
    // Both alert values become Blink, which action() writes as "select".
    if (alert && alert->asString() && (*alert->asString() == "select" || *alert->asString() == "lselect")
        && only({ "alert" })) {
        command.what = Blink {};
        return command;
    }
    const bool brightnessKeys = std::all_of(
        keys.begin(), keys.end(), [](const std::string &key) { return key == "bri" || key == "on" || key == "ct"; });
    // A bri beside "on": false is no brightness command. It fails the on/off test below too,
    // because bri is then an extra key, and ends as nullopt.
    if (bri && bri->kind() == JSONValue::Kind::number && brightnessKeys && !(on && on->boolValue() == false)) {
        const auto steps = bri->intValue();
        const JSONValue *ct = body->find("ct");
        const auto mirek = ct && ct->kind() == JSONValue::Kind::number ? ct->intValue() : std::nullopt;
        if (!steps || (ct && ct->kind() == JSONValue::Kind::number && !mirek)) {
            return std::nullopt;
        }
        // 254 steps give 100 %, 127 give 50 %, and 1 step rounds to 0 and is raised to 1.
        const auto percent = static_cast<std::int64_t>(std::round(double(*steps) / 2.54));
        command.what = Brightness { .percent = std::clamp<std::int64_t>(percent, 1, 100), .mirek = mirek };
        return command;
    }
    if (on && on->boolValue() && only({ "on" })) {
        command.what = *on->boolValue() ? What(On {}) : What(Off {});
        return command;
    }
    return std::nullopt;
}

V1Action V1ScheduleCommand::action(std::string_view appKey) const
{
    JSONObject body;
    if (const auto *scene = std::get_if<Scene>(&what)) {
        body.insert_or_assign("scene", scene->id);
    } else if (const auto *brightness = std::get_if<Brightness>(&what)) {
        // Any percent beyond ±1000 gives the same clamped steps; limiting it first keeps the cast defined.
        const double percent = double(std::clamp<std::int64_t>(brightness->percent, -1000, 1000));
        // 50 % becomes 127 steps. 1 % becomes 3 steps, which fromAction reads as 1 % again; the
        // same holds up to 100 %.
        const auto steps = static_cast<std::int64_t>(std::round(percent * 2.54));
        body.insert_or_assign("on", true);
        body.insert_or_assign("bri", std::clamp<std::int64_t>(steps, 1, 254));
        if (brightness->mirek) {
            body.insert_or_assign("ct", *brightness->mirek);
        }
    } else if (std::holds_alternative<On>(what)) {
        body.insert_or_assign("on", true);
    } else if (std::holds_alternative<Off>(what)) {
        body.insert_or_assign("on", false);
    } else {
        body.insert_or_assign("alert", "select");
    }
    // Blink is written without its fade, even if one was read. A negative fade becomes 0, and 4 s
    // become 40 tenths.
    if (fadeSeconds && !std::holds_alternative<Blink>(what)) {
        // A typed fade of any size stays a number the multiplication can hold.
        constexpr std::int64_t longest = std::numeric_limits<std::int64_t>::max() / 10;
        body.insert_or_assign("transitiontime", std::clamp<std::int64_t>(*fadeSeconds, 0, longest) * 10);
    }
    return V1Action::make("/api/" + std::string(appKey) + "/groups/" + groupID + "/action", "PUT", std::move(body));
}

}
