/*
 * Turns loose references, typed text or stored type and id pairs, into bridges, resources, write
 * bodies and readable state. The lookups read what the connection holds at that moment, so a
 * resource it lacks comes back as an empty result rather than an error. Typed text is tried as an
 * exact id before fuzzy matching, and resolveScene calls resolveTarget to narrow its search to a
 * room. The waiting functions suspend through pause, and a bridge can be destroyed meanwhile, so
 * they hold it by QPointer. The one thing kept between calls is the list of prepared scene names,
 * stored with the connection's scene bucket.
 */
#include "features/integration/IntegrationSupport.h"

#include <algorithm>
#include <variant>

#include <QObject>

#include "features/integration/ConnectionSource.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/ClockWait.h"
#include "pellanor/integration/ColorSpec.h"
#include "pellanor/integration/FuzzyMatch.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

namespace vantrelisk::IntegrationSupport
{

using pellanor::BridgeConnection;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

// The scenes with their names made ready for matching, kept with the store until the scenes change: preparing
// thousands of names took most of a lookup.
struct PreparedScenes
{
    // Held together with the names because a position in one is only meaningful for this very
    // list.
    pellanor::SharedList<pellanor::HueScene> list;
    std::vector<pellanor::FuzzyMatch::Prepared> names; // by position in the list
};

std::shared_ptr<const PreparedScenes> preparedScenes(BridgeConnection &connection)
{
    // List and names are built in one go from the same snapshot, so index 2 in names belongs to
    // the third scene. Fetching the list again later could pair names with other scenes.
    return connection.bucket(ResourceType::scene).memo<PreparedScenes>("preparedNames", [&connection] {
        PreparedScenes made { .list = connection.scenes(), .names = {} };
        made.names.reserve(made.list->size());
        for (const pellanor::HueScene &scene : *made.list) {
            made.names.push_back(pellanor::FuzzyMatch::prepare(scene.name()));
        }
        return made;
    });
}

// Folds only A to Z, byte by byte, so UTF-8 letters outside ASCII pass through unchanged: "KÜCHE"
// becomes "kÜche".
std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return result;
}

// Strips blanks and tabs only. The result is a view into the caller's text and must not outlive
// it.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone has to leave here, since substr throws when its start is npos. For "
    // ab " first is 2 and last is 3, which gives length 2.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

ResourceRef refOf(const MacActionTarget &target)
{
    return ResourceRef { .rid = target.id, .rtype = ResourceType::fromRawValue(target.type) };
}

// The kinds that are switched and read through a grouped light instead of directly; writeTarget
// and state both branch on this.
bool isGroupType(const ResourceType &type)
{
    return type == ResourceType::room || type == ResourceType::zone || type == ResourceType::bridgeHome;
}

// Joins scene and group name, as in "Relax Kitchen", so that typed text naming both can tell apart
// scenes of the same name.
std::string sceneLabel(BridgeConnection &connection, const pellanor::HueScene &scene)
{
    return scene.name() + " " + pellanor::resourceName(connection, scene.group);
}

}

BridgeConnection *bridge(const ConnectionSource &bridges, std::string_view text)
{
    if (text.empty()) {
        return bridges.current();
    }
    const std::vector<BridgeConnection *> all = bridges.connections();
    const std::string wanted = lower(text);
    // Every id before any host: an id names one bridge for good, a host only where it answers now.
    for (BridgeConnection *connection : all) {
        if (lower(connection->id()) == wanted) {
            return connection;
        }
    }
    for (BridgeConnection *connection : all) {
        if (connection->info().host == text) {
            return connection;
        }
    }
    auto found = pellanor::FuzzyMatch::resolve(
        text, all, [](BridgeConnection *connection) -> const std::string & { return connection->info().name; });
    // An ambiguous name and no match both end in null, so text that fits two bridges picks neither
    // of them.
    if (auto *single = std::get_if<pellanor::FuzzyMatch::Found<BridgeConnection *>>(&found)) {
        return single->item;
    }
    return nullptr;
}

// Polls instead of listening for a signal. After the first suspension only the QPointer may be
// used, as the reference can dangle by then; the clock has to outlive the whole wait.
QCoro::Task<bool> waitForSync(BridgeConnection &connection, pellanor::Clock &clock, pellanor::Clock::Duration timeout)
{
    const pellanor::Clock::Instant deadline = clock.now() + timeout;
    QPointer<BridgeConnection> alive(&connection);
    // A connection that is already running is not started twice. An offline one is not started
    // here either, but is still waited for until the deadline.
    if (!connection.hasRunTask() && !connection.isOffline()) {
        connection.connectToBridge();
    }
    // The pointer is tested first, because the other conditions read through it or follow from it.
    // The deadline is checked only between polls, so a 200 ms timeout with 150 ms polls ends after
    // about 300 ms.
    while (alive && !alive->lastFullSync() && clock.now() < deadline) {
        if (alive->status().kind() == BridgeConnection::Status::Kind::failed) {
            co_return false;
        }
        const bool waited = co_await pause(clock, syncPoll, alive);
        if (!waited) {
            co_return false; // the connection is gone
        }
    }
    // The loop may have ended by sync, deadline or destruction, so the answer is read afresh. A
    // sync that arrives during the last poll still counts as success.
    co_return alive && alive->lastFullSync().has_value();
}

QCoro::Task<std::vector<BridgeConnection *>> syncedConnections(
    const ConnectionSource &bridges, pellanor::Clock &clock, pellanor::Clock::Duration timeout)
{
    // Weak pointers, because waiting for one bridge gives others time to be removed; those are
    // then skipped.
    std::vector<QPointer<BridgeConnection>> present;
    for (BridgeConnection *connection : bridges.connections()) {
        present.emplace_back(connection);
    }
    // The timeout applies to each bridge separately: three silent bridges at 6 seconds each can
    // take 18 seconds.
    for (const QPointer<BridgeConnection> &connection : present) {
        if (connection) {
            co_await waitForSync(*connection, clock, timeout);
        }
    }
    // Asked for again instead of returning the list from the start, so removed bridges are gone.
    // One added during the wait is included without having been waited for.
    co_return bridges.connections();
}

std::vector<NamedTarget> targets(BridgeConnection &connection, bool includeHome)
{
    std::vector<NamedTarget> result;
    if (includeHome) {
        if (std::shared_ptr<const pellanor::HueGroup> home = connection.home()) {
            result.push_back(
                { .target = { .type = "bridge_home", .id = home->id }, .name = "All lights", .kindLabel = "Home" });
        }
    }
    // These handles keep each list alive while its elements are copied into the result.
    const auto rooms = connection.rooms();
    const auto zones = connection.zones();
    const auto lights = connection.lights();
    result.reserve(result.size() + rooms->size() + zones->size() + lights->size());
    for (const pellanor::HueGroup &room : *rooms) {
        result.push_back({ .target = { .type = "room", .id = room.id }, .name = room.name(), .kindLabel = "Room" });
    }
    for (const pellanor::HueGroup &zone : *zones) {
        result.push_back({ .target = { .type = "zone", .id = zone.id }, .name = zone.name(), .kindLabel = "Zone" });
    }
    for (const pellanor::Light &light : *lights) {
        result.push_back({ .target = { .type = "light", .id = light.id }, .name = light.name(), .kindLabel = "Light" });
    }
    return result;
}

std::optional<ResourceRef> writeTarget(const MacActionTarget &target, BridgeConnection &connection)
{
    const ResourceRef ref = refOf(target);
    if (isGroupType(ref.rtype)) {
        // A group is written through its grouped light: a room "r1" whose grouped light is "g7"
        // yields "g7". A group that is unknown or has no grouped light yields nothing.
        std::shared_ptr<const pellanor::HueGroup> group = connection.group(ref);
        std::optional<std::string> grouped = group ? group->groupedLightID() : std::nullopt;
        if (!grouped) {
            return std::nullopt;
        }
        return ResourceRef { .rid = *grouped, .rtype = ResourceType::groupedLight };
    }
    if (ref.rtype == ResourceType::light && connection.light(target.id)) {
        return ref;
    }
    return std::nullopt;
}

// A target that is missing or of another type reads as off at 0 percent, so callers cannot tell it
// from one that is really off.
TargetState state(const MacActionTarget &target, BridgeConnection &connection)
{
    const ResourceRef ref = refOf(target);
    if (ref.rtype == ResourceType::light) {
        if (std::shared_ptr<const pellanor::Light> light = connection.light(target.id)) {
            return { .isOn = light->isOn(), .brightness = light->brightness() };
        }
        return {};
    }
    if (!isGroupType(ref.rtype)) {
        return {};
    }
    if (std::shared_ptr<const pellanor::HueGroup> group = connection.group(ref)) {
        if (auto grouped = pellanor::groupedLight(connection, *group)) {
            return { .isOn = grouped->isOn(), .brightness = grouped->brightness() };
        }
    }
    return {};
}

JSONValue colorBody(const pellanor::ColorSpec &color, const MacActionTarget &target, BridgeConnection &connection)
{
    JSONValue body = JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) } });
    // Stays null for groups and also for a light the connection does not know; both are then
    // treated alike below.
    std::shared_ptr<const pellanor::Light> light
        = target.type == "light" ? connection.light(target.id) : std::shared_ptr<const pellanor::Light>();
    const std::optional<std::int64_t> mirek = color.mirek();
    const bool lightHasRange = light && light->colorTemperature && light->colorTemperature->mirekSchema;
    // A known light gets a colour temperature only if it reports a range. Otherwise the same
    // colour is sent as an xy point further down.
    if (mirek && (!light || lightHasRange)) {
        std::int64_t value = *mirek;
        if (!light) {
            // Without a light there is no reported range to go by, so fixed bounds apply: 600
            // becomes 500 and 100 becomes 153.
            value = std::clamp<std::int64_t>(value, 153, 500);
        } else {
            const pellanor::MirekSchema &range = *light->colorTemperature->mirekSchema;
            // Not std::clamp, whose behaviour is undefined when the minimum exceeds the maximum.
            // With a range of 153 to 454, a value of 500 becomes 454.
            value = std::max(std::min(value, range.mirekMaximum), range.mirekMinimum); // an inverted range: min wins
        }
        body.set("color_temperature", JSONValue::object({ { "mirek", value } }));
        return body;
    }
    const pellanor::XY point = color.xy();
    // A group has no gamut of its own here, so gamut C stands in; the point is then clamped to
    // whichever gamut was chosen.
    const pellanor::Gamut gamut = light ? light->gamut() : pellanor::HueColor::gamutC;
    const pellanor::XY clamped = pellanor::HueColor::clamp(point, gamut);
    body.set("color", JSONValue::object({ { "xy", JSONValue::object({ { "x", clamped.x }, { "y", clamped.y } }) } }));
    return body;
}

std::optional<MacActionTarget> resolveTarget(
    std::string_view text, std::optional<std::string_view> kind, BridgeConnection &connection)
{
    const std::string_view wanted = trimmed(text);
    const std::string word = lower(wanted);
    // These words are tried before `kind` is looked at, so they give the home even when a room was
    // asked for. If the bridge has no home, the word is searched for like any other name.
    if (word == "all" || word == "home" || word == "everything" || word == "*") {
        if (std::shared_ptr<const pellanor::HueGroup> home = connection.home()) {
            return MacActionTarget { .type = "bridge_home", .id = home->id };
        }
    }
    std::vector<NamedTarget> candidates = targets(connection, false);
    if (kind) {
        // Filtering comes before matching so that other types cannot make a name ambiguous: with
        // "room" given, a light called "Kitchen" no longer competes with the room.
        std::erase_if(candidates, [&](const NamedTarget &candidate) { return candidate.target.type != *kind; });
    }
    // Ids are compared exactly, case included, and win over any name.
    for (const NamedTarget &candidate : candidates) {
        if (candidate.target.id == wanted) {
            return candidate.target;
        }
    }
    const auto nameOf = [](const NamedTarget &candidate) -> const std::string & { return candidate.name; };
    auto found = pellanor::FuzzyMatch::resolve(wanted, candidates, nameOf);
    if (auto *single = std::get_if<pellanor::FuzzyMatch::Found<NamedTarget>>(&found)) {
        return single->item.target;
    }
    // Unlike the bridge lookup, several matches do not fail here: the best ranked one is taken.
    if (auto *several = std::get_if<pellanor::FuzzyMatch::Ambiguous<NamedTarget>>(&found)) {
        auto ranked = pellanor::FuzzyMatch::rank(wanted, several->items, nameOf);
        if (!ranked.empty()) {
            return ranked.front().item.target;
        }
    }
    return std::nullopt;
}

std::shared_ptr<const pellanor::HueScene> resolveScene(
    std::string_view text, std::optional<std::string_view> room, BridgeConnection &connection)
{
    // The untrimmed text is tried as a scene id first, in which case `room` is ignored.
    if (auto exact = connection.scene(text)) {
        return exact;
    }
    // Must stay in scope to the end, since the pool below holds raw pointers into its list.
    const std::shared_ptr<const PreparedScenes> prepared = preparedScenes(connection);
    const auto &all = prepared->list;
    std::optional<std::string> groupID;
    if (room) {
        std::optional<MacActionTarget> place = resolveTarget(*room, std::nullopt, connection);
        // A place that is not found, or is a light, sets no filter, so the scenes of every group
        // are searched instead of none.
        if (place && place->type != "light") {
            groupID = place->id;
        }
    }
    std::vector<const pellanor::HueScene *> pool;
    pool.reserve(all->size());
    for (const pellanor::HueScene &scene : *all) {
        if (!groupID || scene.group.rid == *groupID) {
            pool.push_back(&scene);
        }
    }
    const auto byName = [&prepared](const pellanor::HueScene *scene) -> const pellanor::FuzzyMatch::Prepared & {
        // The pointer's distance from the start of the list is its index into names. This holds
        // only for scenes taken from this same list, never for copies.
        return prepared->names[std::size_t(scene - prepared->list->data())];
    };
    const auto byLabel = [&connection](const pellanor::HueScene *scene) { return sceneLabel(connection, *scene); };
    using Found = pellanor::FuzzyMatch::Found<const pellanor::HueScene *>;
    using Ambiguous = pellanor::FuzzyMatch::Ambiguous<const pellanor::HueScene *>;
    // Shares the list's ownership, so the answer stays valid however the bucket changes later.
    const auto keep
        = [&all](const pellanor::HueScene *scene) { return std::shared_ptr<const pellanor::HueScene>(all, scene); };

    auto found = pellanor::FuzzyMatch::resolve(text, pool, byName);
    if (auto *single = std::get_if<Found>(&found)) {
        return keep(single->item);
    }
    // No scene name fits alone, so the text is tried against scene and group name together; "relax
    // kitchen" can find "Relax" that way. Ambiguity at this stage gives null.
    if (std::holds_alternative<pellanor::FuzzyMatch::NoMatch>(found)) {
        auto labelled = pellanor::FuzzyMatch::resolve(text, pool, byLabel);
        if (auto *single = std::get_if<Found>(&labelled)) {
            return keep(single->item);
        }
        return nullptr;
    }
    // Several names fit, so only those are compared by label. If that does not settle it, an
    // active scene wins, then the first in the list.
    const std::vector<const pellanor::HueScene *> &close = std::get<Ambiguous>(found).items;
    auto labelled = pellanor::FuzzyMatch::resolve(text, close, byLabel);
    if (auto *single = std::get_if<Found>(&labelled)) {
        return keep(single->item);
    }
    for (const pellanor::HueScene *scene : close) {
        if (scene->isActive()) {
            return keep(scene);
        }
    }
    return keep(close.front());
}

std::string name(const MacActionTarget &target, BridgeConnection &connection)
{
    // Answered without asking the connection, with the same words that targets uses for the home.
    if (target.type == "bridge_home") {
        return "All lights";
    }
    return pellanor::resourceName(connection, refOf(target));
}

// The duration becomes a fixed instant on the given clock, and ClockWait's result is passed on.
// waitForSync depends on the false to stop before it touches a destroyed connection.
QCoro::Task<bool> pause(pellanor::Clock &clock, pellanor::Clock::Duration duration, QObject *context)
{
    // A named awaiter: g++ 12 mishandles temporaries with destructors inside co_await.
    pellanor::ClockWait wait(clock, clock.now() + duration, context);
    co_return co_await wait;
}

}
