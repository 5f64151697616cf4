/*
 * Works out the list of changes that lets a new light take over from an old one, each with the
 * body to send and, for most, the body that undoes it. plan() checks the two device ids and hands
 * both lights to a Builder, which pairs their services by type and runs one pass per kind of
 * resource. The passes mostly find uses of the old light in the source snapshot and edit the lists
 * of the current one, so later changes by the user survive. Passes share the id maps and add to
 * one ordered change list; the final scan reports references no pass handled.
 */
#include "pellanor/replace/LightReplacementPlanner.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "pellanor/replace/BridgeSnapshot.h"
#include "pellanor/replace/ReplacementJournal.h"

namespace pellanor
{

namespace
{

// A power-on body as the bridge takes it back: without its read-only "configured", and for any preset but
// "custom" the preset alone, since the bridge refuses the settings of a preset it defines itself.
JSONValue writablePowerup(JSONValue powerup)
{
    // A body that is not an object has no members to strip, so it goes back unchanged.
    if (!powerup.asObject()) {
        return powerup;
    }
    powerup.set("configured", std::nullopt);
    // For example {"preset": "safety", "configured": true, "on": …} becomes {"preset": "safety"},
    // while a "custom" body, or one without a preset, loses only "configured".
    const JSONValue *preset = powerup.find("preset");
    if (preset && preset->asString() && *preset->asString() != "custom") {
        return JSONValue::object({ { "preset", *preset } });
    }
    return powerup;
}

using Category = ReplacementChange::Category;
using IDSet = std::set<std::string, std::less<>>;

const std::string quoteOpen = "\u201C";
const std::string quoteClose = "\u201D";

// Passes null through, so lookups can be chained, as in planMember(planMember(service,
// "segments"), "max_segments"), with one check at the end instead of one per level.
const JSONValue *planMember(const JSONValue *value, std::string_view key)
{
    return value ? value->find(key) : nullptr;
}

// Gives null both for a missing value and for one that is not text. The pointer refers into the
// value, so it must not outlive it.
const std::string *planString(const JSONValue *value)
{
    return value ? value->asString() : nullptr;
}

// Returns a reference into the value, or to one shared empty array when the value is missing or
// not an array. Callers can therefore loop without a check, but must keep the value alive while
// they use the result.
const JSONArray &planArray(const JSONValue *value)
{
    static const JSONArray empty;
    const JSONArray *array = value ? value->asArray() : nullptr;
    return array ? *array : empty;
}

// The string items of an array, in order.
std::vector<std::string> stringItems(const JSONValue *value)
{
    std::vector<std::string> items;
    for (const JSONValue &item : planArray(value)) {
        if (const std::string *text = item.asString()) {
            items.push_back(*text);
        }
    }
    return items;
}

JSONValue textArray(const std::vector<std::string> &items)
{
    JSONArray array;
    array.reserve(items.size());
    for (const std::string &item : items) {
        array.emplace_back(item);
    }
    return JSONValue(std::move(array));
}

JSONValue refArray(const std::vector<ResourceRef> &refs)
{
    JSONArray array;
    array.reserve(refs.size());
    for (const ResourceRef &ref : refs) {
        array.push_back(ref.json());
    }
    return JSONValue(std::move(array));
}

// Nested calls build the small bodies sent here: planObject("metadata", planObject("name", x))
// gives {"metadata": {"name": x}}.
JSONValue planObject(std::string_view key, JSONValue value)
{
    JSONValue object = JSONObject {};
    object.set(key, std::move(value));
    return object;
}

bool containsText(const std::vector<std::string> &items, std::string_view text)
{
    return std::find(items.begin(), items.end(), text) != items.end();
}

// Whole characters, not bytes: the cut never splits a character's UTF-8 sequence.
std::string firstCharacters(const std::string &text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t taken = 0; at < text.size() && taken < count; ++taken) {
        ++at;
        // Bytes whose top two bits are 10 continue a UTF-8 sequence and belong to the character
        // just taken. For "é", stored as C3 A9, the second byte gives A9 & C0 = 80, so both bytes
        // count as one character.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
    }
    return text.substr(0, at);
}

std::string joined(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string text;
    for (const std::string &part : parts) {
        // The separator goes in only once there is text, so the result neither starts nor ends
        // with one.
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

// Serves for one plan: the constructor settles which id replaces which, build() runs the passes,
// and finish() moves the result out, after which the object is spent.
class Builder
{
public:
    Builder(const BridgeSnapshot &source, const BridgeSnapshot &current, ReplacementLight old,
        ReplacementLight replacement, ReplacementOptions options)
        : m_source(source)
        , m_current(current)
        , m_old(std::move(old))
        , m_new(std::move(replacement))
        , m_options(options)
        , m_oldIDs(m_old.allIDs())
    {
        // The device itself is mapped as well as its services, since rooms and some configurations
        // refer to the device id.
        m_idMap.emplace(m_old.deviceID, ResourceRef { m_new.deviceID, ResourceType::fromRawValue("device") });
        std::map<std::string, std::vector<ResourceRef>> newByType;
        for (const ResourceRef &service : m_new.services) {
            newByType[std::string(service.rtype.rawValue())].push_back(service);
        }
        std::map<std::string, std::size_t> counters;
        // Pairs the k-th old service of a type with the k-th new service of the same type. With
        // old lights A and B and a single new light N, A maps to N and B gets no entry; passes
        // that look B up must then drop it or leave a note.
        for (const ResourceRef &service : m_old.services) {
            const std::string type(service.rtype.rawValue());
            const std::size_t k = counters[type]++;
            const auto &candidates = newByType[type];
            if (k < candidates.size()) {
                m_idMap.emplace(service.rid, candidates[k]);
            }
        }
        for (const auto &[from, to] : m_idMap) {
            m_stringMap.emplace(from, to.rid);
        }
        // Tested against the current snapshot only: the old light was read from the source, so it
        // can be missing here while all its settings are still known.
        m_oldGone = m_current.resource("device", m_old.deviceID) == nullptr;
    }

    // The order of the passes is the order of the changes. The old light is renamed before the new
    // one takes its name, and rooms come before scenes because leaving a room also takes a light
    // out of that room's scenes, which the scene changes then fill in again. The scan for
    // leftovers must come last, since it relies on what the other passes recorded as handled.
    void build()
    {
        // Capabilities can be missing for either light, and a comparison needs both.
        if (m_old.capabilities && m_new.capabilities) {
            if (auto losses = m_new.capabilities->losses(*m_old.capabilities); !losses.empty()) {
                m_warnings.push_back(m_new.name + " can't do everything " + m_old.name + " could: "
                    + joined(losses, "; ") + ".");
            }
        }
        const auto oldLights = m_old.lightServices().size();
        const auto newLights = m_new.lightServices().size();
        if (oldLights != newLights) {
            m_warnings.push_back(m_old.name + " has " + std::to_string(oldLights) + " light outputs and " + m_new.name
                + " has " + std::to_string(newLights) + ". They're matched in order; any extra are left out.");
        }
        if (m_oldGone) {
            m_warnings.push_back(m_old.name + " is no longer on the bridge, so its settings come from the backup.");
        }
        renameOld();
        rooms();
        zones();
        scenes();
        entertainment();
        automations();
        motionAreas();
        // The passes in this block dereference both numbers without a check of their own, so they
        // must stay behind this test.
        if (m_old.v1ID && m_new.v1ID) {
            v1Rules();
            v1Schedules();
            v1ResourceLinks();
            v1Groups();
            v1Scenes();
        }
        newLightSettings();
        scanUnhandled();
    }

    // Callable only on an rvalue, as in std::move(builder).finish(), because it empties the
    // members it returns.
    ReplacementPlan finish() &&
    {
        ReplacementPlan plan;
        plan.old = std::move(m_old);
        plan.replacement = std::move(m_new);
        plan.changes = std::move(m_changes);
        plan.unhandled = std::move(m_unhandled);
        plan.warnings = std::move(m_warnings);
        plan.fromBackup = m_oldGone;
        // The member map uses a transparent comparator and so has a different type from the plan's
        // map; the entries have to be copied over instead of moved.
        plan.idMap = std::map<std::string, std::string>(m_stringMap.begin(), m_stringMap.end());
        return plan;
    }

private:
    // Ids come from the bridge, but one that could leave the address it goes into is never written to.
    void append(Category category, ReplacementChange::Target target, std::string title, std::string summary,
        JSONValue body, std::optional<JSONValue> undo, std::vector<std::string> notes = {}, bool fromBackup = false)
    {
        ReplacementChange change;
        change.category = category;
        change.target = std::move(target);
        // Built from change.target, because the parameter has already been moved from at this
        // point.
        change.id = ReplacementChange::makeID(category, change.target);
        change.title = std::move(title);
        change.summary = std::move(summary);
        change.body = std::move(body);
        change.undo = std::move(undo);
        change.notes = std::move(notes);
        change.fromBackup = fromBackup;
        // A rejected change is left out without a warning and is not marked as handled, so
        // scanUnhandled() can still report its resource. Callers must not assume that a call added
        // something to m_changes.
        if (!isPlannedTarget(change)) {
            return;
        }
        // Only resources of the newer interface are recorded, since scanUnhandled() walks only
        // those.
        if (const auto *v2 = std::get_if<ReplacementChange::V2Target>(&change.target)) {
            m_handled.insert(v2->type + "/" + v2->id);
        }
        m_changes.push_back(std::move(change));
    }

    static ReplacementChange::Target v2(std::string type, std::string id)
    {
        return ReplacementChange::V2Target { std::move(type), std::move(id) };
    }
    static ReplacementChange::Target v1(std::string path) { return ReplacementChange::V1Target { std::move(path) }; }

    // False for a missing value or one that is not text, so a true result guarantees that the
    // value can be dereferenced as a string. The scene and entertainment passes depend on that.
    bool isOldID(const JSONValue *value) const
    {
        const std::string *text = planString(value);
        return text && m_oldIDs.contains(*text);
    }

    // Null means that the new light has no counterpart for this id. The pointer stays valid for
    // the Builder's life, because m_idMap is filled only in the constructor.
    const ResourceRef *mapped(std::string_view oldID) const
    {
        auto found = m_idMap.find(std::string(oldID));
        return found == m_idMap.end() ? nullptr : &found->second;
    }

    // Looks at the pairs that were made, so it is true only when both lights have a service of
    // this type.
    bool idMapHasType(std::string_view type) const
    {
        return std::any_of(
            m_idMap.begin(), m_idMap.end(), [&](const auto &entry) { return entry.second.rtype.rawValue() == type; });
    }

    // The rename serves only to free the name, so it is skipped when the name is not being copied
    // or when the old light is no longer on the bridge.
    void renameOld()
    {
        if (!m_options.renameOld || !m_options.copyName || m_oldGone) {
            return;
        }
        const JSONValue *device = m_current.resource("device", m_old.deviceID);
        if (!device) {
            return;
        }
        // "Old – " takes 6 of the 32 characters, which leaves room for the first 26 of the old
        // name. The dash counts as one character although it is several bytes long.
        const std::string newName = firstCharacters("Old \u2013 " + m_old.name, 32);
        const JSONValue *present = planMember(device->find("metadata"), "name");
        // The undo uses the name the bridge holds now and falls back to the one read from the
        // source when the metadata has none.
        append(Category::oldLight, v2("device", m_old.deviceID), m_old.name,
            "Rename to " + quoteOpen + newName + quoteClose + " so the new light can take its name",
            planObject("metadata", planObject("name", newName)),
            planObject("metadata", planObject("name", present ? *present : JSONValue(m_old.name))));
    }

    static bool holdsRid(const std::vector<ResourceRef> &refs, std::string_view rid)
    {
        return std::any_of(refs.begin(), refs.end(), [&](const ResourceRef &ref) { return ref.rid == rid; });
    }

    // Moves the new light into the room the source gives for the old one. It leaves other rooms
    // first, since a light can be in only one, and then takes the old light's place in the list.
    // Rooms are matched by device id, unlike zones, which are matched by any of the old light's
    // ids.
    void rooms()
    {
        // The room and the position come from the source, so they are known even when the old
        // light has already left the bridge. An empty oldRoom after the loop means that no room
        // listed it.
        std::string oldRoom;
        std::size_t oldIndex = 0;
        for (const JSONValue &room : m_source.all("room")) {
            const std::string *id = planString(room.find("id"));
            if (!id) {
                continue;
            }
            const auto children = refList(room.find("children") ? *room.find("children") : JSONValue());
            auto at = std::find_if(
                children.begin(), children.end(), [&](const ResourceRef &ref) { return ref.rid == m_old.deviceID; });
            if (at != children.end()) {
                oldRoom = *id;
                oldIndex = std::size_t(at - children.begin());
                break;
            }
        }
        const auto childrenOf = [](const JSONValue &room) {
            const JSONValue *children = room.find("children");
            return children ? refList(*children) : std::vector<ResourceRef> {};
        };
        // Without a room to take over, the new light is not moved; the warning only tells the user
        // where it stays.
        if (oldRoom.empty()) {
            for (const JSONValue &room : m_current.all("room")) {
                if (holdsRid(childrenOf(room), m_new.deviceID)) {
                    const std::string *name = planString(planMember(room.find("metadata"), "name"));
                    m_warnings.push_back(m_old.name + " wasn't in a room, so " + m_new.name + " stays in " + quoteOpen
                        + (name ? *name : "its room") + quoteClose + ".");
                    break;
                }
            }
            return;
        }
        // The old light's room is passed over here, because the swap below rewrites its whole list
        // anyway.
        for (const JSONValue &room : m_current.all("room")) {
            const std::string *id = planString(room.find("id"));
            const auto children = childrenOf(room);
            if (!id || *id == oldRoom || !holdsRid(children, m_new.deviceID)) {
                continue;
            }
            std::vector<ResourceRef> without;
            std::copy_if(children.begin(), children.end(), std::back_inserter(without),
                [&](const ResourceRef &ref) { return ref.rid != m_new.deviceID; });
            // The undo carries the full list as it stands now, including devices that have nothing
            // to do with the replacement.
            append(Category::room, v2("room", *id), m_current.name("room", *id),
                "Take " + m_new.name + " out (a light can only be in one room)", planObject("children", refArray(without)),
                planObject("children", refArray(children)),
                { "The bridge also removes " + m_new.name + " from this room's scenes." });
        }
        const JSONValue *room = m_current.resource("room", oldRoom);
        if (!room) {
            m_warnings.push_back(m_old.name + "'s room no longer exists.");
            return;
        }
        const auto children = childrenOf(*room);
        // Both lights are taken out before the new one goes in, so it ends up listed once even if
        // it was already in this room.
        std::vector<ResourceRef> list;
        std::copy_if(children.begin(), children.end(), std::back_inserter(list),
            [&](const ResourceRef &ref) { return ref.rid != m_old.deviceID && ref.rid != m_new.deviceID; });
        // The index is capped at the list's length, because the room may have shrunk since the
        // source was taken. With oldIndex 3 and two devices left, the new light goes to the end.
        list.insert(list.begin() + std::ptrdiff_t(std::min(oldIndex, list.size())),
            ResourceRef { m_new.deviceID, ResourceType::fromRawValue("device") });
        // Equal lists mean that the old light is out and the new one already stands in its place,
        // so there is nothing to write.
        if (list == children) {
            return;
        }
        // The old light may have left this room since the source was taken. Then the change only
        // adds the new light, and no scene loses the old one's actions because of it.
        const bool oldLeaves = holdsRid(children, m_old.deviceID);
        const std::string summary = oldLeaves ? "Swap " + m_old.name + " for " + m_new.name : "Add " + m_new.name;
        // append() can turn the change down. Comparing the count makes sure that back() is this
        // room change and that the side effects are not attached to an earlier one.
        const std::size_t count = m_changes.size();
        append(Category::room, v2("room", oldRoom), m_current.name("room", oldRoom), summary,
            planObject("children", refArray(list)), planObject("children", refArray(children)));
        if (oldLeaves && m_changes.size() > count) {
            m_changes.back().sideEffects = scenesLeft(oldRoom);
        }
    }

    // The room's scenes as they are before any write, each with the old light's actions taken out as the bridge
    // takes them out when the old light leaves the room: should a run stop before the scene changes, undoing the
    // room change still puts the old light's settings back.
    std::vector<ReplacementChange> scenesLeft(const std::string &room) const
    {
        std::vector<ReplacementChange> effects;
        const auto scenes = m_current.v2().find("scene");
        // No scenes in the snapshot means no side effects.
        if (scenes == m_current.v2().end()) {
            return effects;
        }
        // Read in place: a copy of every scene would cost as much as the scene pass itself.
        for (const auto &[key, scene] : scenes->second) {
            const std::string *id = planString(scene.find("id"));
            const std::string *group = planString(planMember(scene.find("group"), "rid"));
            if (!id || !group || *group != room) {
                continue;
            }
            const JSONValue *actions = scene.find("actions");
            JSONArray kept;
            for (const JSONValue &action : planArray(actions)) {
                if (!isOldID(planMember(action.find("target"), "rid"))) {
                    kept.push_back(action);
                }
            }
            // Equal sizes mean that no action targeted the old light, so the bridge has nothing to
            // take out of this scene.
            if (kept.size() == planArray(actions).size()) {
                continue;
            }
            ReplacementChange effect;
            effect.category = Category::scene;
            effect.target = v2("scene", *id);
            effect.id = ReplacementChange::makeID(effect.category, effect.target);
            effect.title = sceneTitle(m_current.name("scene", *id), scene);
            effect.summary = "The bridge takes " + m_old.name + " out of this scene";
            effect.body = planObject("actions", JSONValue(std::move(kept)));
            // Safe to dereference: an action was removed above, so the scene does have an
            // "actions" array.
            effect.undo = planObject("actions", *actions);
            // These effects do not go through append(), so the target test is repeated here. They
            // are not marked as handled either; that is left to the scene's own change.
            if (isPlannedTarget(effect)) {
                effects.push_back(std::move(effect));
            }
        }
        return effects;
    }

    // "Scene · Room" when the scene names its group.
    std::string sceneTitle(std::string name, const JSONValue &scene) const
    {
        const JSONValue *group = scene.find("group");
        const std::string *groupID = planString(planMember(group, "rid"));
        const std::string *groupType = planString(planMember(group, "rtype"));
        if (groupID && groupType) {
            name += " \u00B7 " + m_current.name(*groupType, *groupID);
        }
        return name;
    }

    // The source tells which zones held the old light and where; the edit is made to the live
    // list, so lights added to the zone since then stay in it.
    void zones()
    {
        for (const JSONValue &zone : m_source.all("zone")) {
            const std::string *id = planString(zone.find("id"));
            if (!id) {
                continue;
            }
            // Each old id is kept with its index in the source list. Going through them in rising
            // order restores the layout: from [A, L1, B, L2] the stripped list is [A, B], N1 goes
            // in at 1 and N2 at 3, which gives [A, N1, B, N2].
            std::vector<std::pair<ResourceRef, std::size_t>> hits;
            const JSONValue *sourceChildren = zone.find("children");
            const auto sourceList = sourceChildren ? refList(*sourceChildren) : std::vector<ResourceRef> {};
            for (std::size_t i = 0; i < sourceList.size(); ++i) {
                if (m_oldIDs.contains(sourceList[i].rid)) {
                    hits.emplace_back(sourceList[i], i);
                }
            }
            if (hits.empty()) {
                continue;
            }
            const JSONValue *live = m_current.resource("zone", *id);
            if (!live) {
                m_warnings.push_back("Zone " + quoteOpen + m_source.name("zone", *id) + quoteClose + " no longer exists.");
                continue;
            }
            const JSONValue *liveChildren = live->find("children");
            const auto children = liveChildren ? refList(*liveChildren) : std::vector<ResourceRef> {};
            std::vector<ResourceRef> list;
            std::copy_if(children.begin(), children.end(), std::back_inserter(list),
                [&](const ResourceRef &ref) { return !m_oldIDs.contains(ref.rid); });
            std::vector<std::string> notes;
            for (const auto &[hit, position] : hits) {
                if (const ResourceRef *to = mapped(hit.rid)) {
                    // The new light may already be in the zone; a second entry for the same
                    // service is not added, and the existing one keeps its position.
                    if (std::find(list.begin(), list.end(), *to) == list.end()) {
                        list.insert(list.begin() + std::ptrdiff_t(std::min(position, list.size())), *to);
                    }
                } else {
                    notes.push_back(m_new.name + " has no matching " + std::string(hit.rtype.rawValue()) + " to add");
                }
            }
            // Nothing is planned when the live zone already looks as it should.
            if (list == children) {
                continue;
            }
            append(Category::zone, v2("zone", *id), m_current.name("zone", *id),
                "Swap " + m_old.name + " for " + m_new.name, planObject("children", refArray(list)),
                planObject("children", refArray(children)), std::move(notes));
        }
    }

    // Takes the old light's actions from the source, fits each to the new light and puts it into
    // the live scene. Actions of other lights are carried over as they are now.
    void scenes()
    {
        for (const JSONValue &scene : m_source.all("scene")) {
            const std::string *id = planString(scene.find("id"));
            if (!id) {
                continue;
            }
            // Holds pointers into the source scene's actions, with their indexes; they are used
            // only within this round of the loop.
            std::vector<std::pair<const JSONValue *, std::size_t>> hits;
            const JSONArray &sourceActions = planArray(scene.find("actions"));
            for (std::size_t i = 0; i < sourceActions.size(); ++i) {
                if (isOldID(planMember(sourceActions[i].find("target"), "rid"))) {
                    hits.emplace_back(&sourceActions[i], i);
                }
            }
            if (hits.empty()) {
                continue;
            }
            const std::string sceneName = m_source.name("scene", *id);
            const JSONValue *live = m_current.resource("scene", *id);
            if (!live) {
                m_warnings.push_back("Scene " + quoteOpen + sceneName + quoteClose + " no longer exists.");
                continue;
            }
            // The old light's live actions are dropped even where nothing takes their place, so
            // the scene no longer refers to it.
            const JSONValue *liveActions = live->find("actions");
            JSONArray list;
            for (const JSONValue &action : planArray(liveActions)) {
                if (!isOldID(planMember(action.find("target"), "rid"))) {
                    list.push_back(action);
                }
            }
            std::vector<std::string> notes;
            std::vector<std::string> descriptions;
            for (const auto &[hit, position] : hits) {
                // The dereference relies on isOldID() having accepted this target, which it does
                // only for text.
                const ResourceRef *to = mapped(*planString(planMember(hit->find("target"), "rid")));
                // The light is looked up in the current snapshot, since its present resource tells
                // what it can show. Both a missing pair and a missing resource lead to the note
                // below.
                const JSONValue *light = to ? m_current.resource("light", to->rid) : nullptr;
                if (!light) {
                    notes.push_back("No matching light output on " + m_new.name + "; this part is dropped.");
                    continue;
                }
                const JSONValue *state = hit->find("action");
                // An action without a state is treated as an empty object. What the new light
                // cannot show is taken out here and explained in the notes.
                AdaptedBody fitted = LightCapabilities::read(*light).adapt(state ? *state : JSONValue(JSONObject {}));
                notes.insert(notes.end(), fitted.notes.begin(), fitted.notes.end());
                descriptions.push_back(LightReplacementPlanner::describe(fitted.body));
                JSONValue action = JSONValue::object({ { "target", to->json() }, { "action", fitted.body } });
                // A scene should hold one action per light. If the new light already has one, it
                // is overwritten where it stands, and the old light's position is not used.
                auto own = std::find_if(list.begin(), list.end(), [&](const JSONValue &existing) {
                    const std::string *rid = planString(planMember(existing.find("target"), "rid"));
                    return rid && *rid == to->rid;
                });
                if (own != list.end()) {
                    *own = std::move(action);
                    notes.push_back("Replaces " + m_new.name + "'s own setting in this scene");
                } else {
                    list.insert(list.begin() + std::ptrdiff_t(std::min(position, list.size())), std::move(action));
                }
            }
            // When no action could be carried over there are no descriptions, and the change is
            // then presented as a plain removal.
            append(Category::scene, v2("scene", *id), sceneTitle(sceneName, *live),
                descriptions.empty() ? "Remove " + m_old.name : joined(descriptions, ", "),
                planObject("actions", JSONValue(std::move(list))),
                planObject("actions", liveActions ? *liveActions : JSONValue(JSONArray {})),
                LightReplacementPlanner::unique(notes));
        }
    }

    static const JSONValue *serviceLocations(const JSONValue &area)
    {
        return planMember(area.find("locations"), "service_locations");
    }

    // Used for the body and for the undo, so both are reduced to the members that
    // sanitizeLocation() keeps.
    static JSONValue sanitizedList(const JSONArray &locations)
    {
        JSONArray list;
        list.reserve(locations.size());
        for (const JSONValue &location : locations) {
            list.push_back(LightReplacementPlanner::sanitizeLocation(location));
        }
        return planObject("locations", planObject("service_locations", JSONValue(std::move(list))));
    }

    // Gives the new light the old one's place in each entertainment area. Positions come from the
    // source, and the other lights' locations from the live area.
    void entertainment()
    {
        const bool takesPosition = idMapHasType("entertainment");
        for (const JSONValue &area : m_source.all("entertainment_configuration")) {
            const std::string *id = planString(area.find("id"));
            if (!id) {
                continue;
            }
            std::vector<std::pair<const JSONValue *, std::size_t>> hits;
            const JSONArray &sourceLocations = planArray(serviceLocations(area));
            for (std::size_t i = 0; i < sourceLocations.size(); ++i) {
                if (isOldID(planMember(sourceLocations[i].find("service"), "rid"))) {
                    hits.emplace_back(&sourceLocations[i], i);
                }
            }
            if (hits.empty()) {
                continue;
            }
            const JSONValue *live = m_current.resource("entertainment_configuration", *id);
            if (!live) {
                m_warnings.push_back("Entertainment area " + quoteOpen + m_source.name("entertainment_configuration", *id)
                    + quoteClose + " no longer exists.");
                continue;
            }
            const JSONArray &liveLocations = planArray(serviceLocations(*live));
            JSONArray list;
            for (const JSONValue &location : liveLocations) {
                if (!isOldID(planMember(location.find("service"), "rid"))) {
                    list.push_back(location);
                }
            }
            std::vector<std::string> notes;
            for (const auto &[hit, position] : hits) {
                const ResourceRef *to = mapped(*planString(planMember(hit->find("service"), "rid")));
                if (!to) {
                    notes.push_back(m_new.name + " can't take part in entertainment, so it's left out of this area.");
                    continue;
                }
                // The number of positions the new service takes, 1 unless it states more. The
                // value is kept between 1 and 1e9 before it becomes a count: 7 stays 7, 0 becomes
                // 1, and 5e12 becomes 1e9.
                std::int64_t limit = 1;
                const JSONValue *service = m_current.resource("entertainment", to->rid);
                if (const JSONValue *max = planMember(planMember(service, "segments"), "max_segments")) {
                    if (auto number = max->doubleValue()) {
                        limit = *number >= 1e9 ? std::int64_t(1e9) : std::max<std::int64_t>(std::int64_t(*number), 1);
                    }
                }
                JSONArray positions;
                if (const JSONArray *stored = hit->find("positions") ? hit->find("positions")->asArray() : nullptr) {
                    // Only the leading positions are kept when the new light has fewer segments: 7
                    // stored positions with a limit of 3 leave the first 3.
                    const auto count = std::min<std::size_t>(stored->size(), std::size_t(limit));
                    positions.assign(stored->begin(), stored->begin() + std::ptrdiff_t(count));
                } else if (const JSONValue *single = hit->find("position")) {
                    positions.push_back(*single);
                }
                JSONValue location = JSONValue::object(
                    { { "service", to->json() }, { "positions", JSONValue(std::move(positions)) } });
                if (const JSONValue *factor = hit->find("equalization_factor")) {
                    location.set("equalization_factor", *factor);
                }
                // Here the new light's own location is removed and the old light's position wins,
                // whereas a scene overwrites its entry in place. The index is capped only
                // afterwards, since the removal can shorten the list.
                std::erase_if(list, [&](const JSONValue &existing) {
                    const std::string *rid = planString(planMember(existing.find("service"), "rid"));
                    return rid && *rid == to->rid;
                });
                list.insert(list.begin() + std::ptrdiff_t(std::min(position, list.size())), std::move(location));
            }
            // The change is planned even while the area streams; the note only tells the user what
            // to do first.
            if (const std::string *status = planString(live->find("status")); status && *status == "active") {
                notes.push_back("This area is streaming right now. Stop it first or the change will fail.");
            }
            append(Category::entertainment, v2("entertainment_configuration", *id),
                m_current.name("entertainment_configuration", *id),
                takesPosition ? m_new.name + " takes " + m_old.name + "'s position" : "Remove " + m_old.name,
                sanitizedList(list), sanitizedList(liveLocations), std::move(notes));
        }
    }

    // An automation's configuration has no fixed layout here, so the old ids are looked for and
    // replaced as strings anywhere in it, not at known members.
    void automations()
    {
        for (const JSONValue &instance : m_source.all("behavior_instance")) {
            const std::string *id = planString(instance.find("id"));
            const JSONValue *configuration = instance.find("configuration");
            if (!id || !configuration || !SnapshotJSON::containsString(*configuration, m_oldIDs)) {
                continue;
            }
            const std::string title = m_source.name("behavior_instance", *id);
            const JSONValue *live = m_current.resource("behavior_instance", *id);
            if (!live) {
                m_warnings.push_back("Automation " + quoteOpen + title + quoteClose + " no longer exists.");
                continue;
            }
            const JSONValue *liveMember = live->find("configuration");
            const JSONValue liveConfiguration = liveMember ? *liveMember : JSONValue(JSONObject {});
            std::vector<std::string> notes;
            bool fromBackup = false;
            // Points at whichever configuration is rewritten, normally the live one, so that later
            // edits by the user are kept.
            const JSONValue *base = &liveConfiguration;
            // The live configuration no longer names the old light, so there is nothing in it to
            // replace. The source's version still shows where the light belonged and is used
            // instead, at the cost of later edits, which the note and the fromBackup flag make
            // known.
            if (!SnapshotJSON::containsString(liveConfiguration, m_oldIDs)) {
                base = configuration;
                fromBackup = true;
                notes.push_back("Restored from the backup: changes made to this automation since then will be lost.");
            }
            // Only paired ids are in m_stringMap. An old service without a counterpart keeps its
            // id, and the test below turns that into a note.
            JSONValue rewritten = SnapshotJSON::replacingStrings(*base, m_stringMap);
            if (SnapshotJSON::containsString(rewritten, m_oldIDs)) {
                notes.push_back("Some parts refer to things " + m_new.name
                    + " doesn't have; they still point at the old light.");
            }
            // The undo restores the live configuration, even when the new body was built from the
            // source.
            append(Category::automation, v2("behavior_instance", *id), title,
                "Point at " + m_new.name + " instead of " + m_old.name, planObject("configuration", std::move(rewritten)),
                planObject("configuration", liveConfiguration), std::move(notes), fromBackup);
        }
    }

    // Swaps the old light for the new one among the participants of each motion area. The
    // replacement is added at the end, not at the old index.
    void motionAreas()
    {
        const bool senses = idMapHasType("motion_area_candidate");
        for (const JSONValue &configuration : m_source.all("motion_area_configuration")) {
            const std::string *id = planString(configuration.find("id"));
            if (!id) {
                continue;
            }
            const JSONArray &sourceParticipants = planArray(configuration.find("participants"));
            const auto namesOld = [&](const JSONValue &participant) {
                return isOldID(planMember(participant.find("resource"), "rid"));
            };
            if (std::none_of(sourceParticipants.begin(), sourceParticipants.end(), namesOld)) {
                continue;
            }
            const JSONValue *live = m_current.resource("motion_area_configuration", *id);
            if (!live) {
                continue;
            }
            // Participants wrap their reference in a "resource" member. The references are
            // unwrapped for comparing and wrapped again below, so the body and the undo carry only
            // that member of each participant.
            JSONArray liveResources;
            for (const JSONValue &participant : planArray(live->find("participants"))) {
                if (const JSONValue *resource = participant.find("resource")) {
                    liveResources.push_back(*resource);
                }
            }
            JSONArray kept;
            for (const JSONValue &resource : liveResources) {
                if (!isOldID(resource.find("rid"))) {
                    kept.push_back(resource);
                }
            }
            // The source participants are walked, not the live ones, so that the new light is
            // added even if the old one has already dropped out. Participants that are other
            // devices, or that have no counterpart, are passed over.
            for (const JSONValue &participant : sourceParticipants) {
                const std::string *rid = planString(planMember(participant.find("resource"), "rid"));
                const ResourceRef *to = rid && m_oldIDs.contains(*rid) ? mapped(*rid) : nullptr;
                if (!to) {
                    continue;
                }
                // Keeps the new light from being listed twice when it already takes part.
                const bool present = std::any_of(kept.begin(), kept.end(), [&](const JSONValue &resource) {
                    const std::string *keptRid = planString(resource.find("rid"));
                    return keptRid && *keptRid == to->rid;
                });
                if (!present) {
                    kept.push_back(to->json());
                }
            }
            const auto wrapped = [](const JSONArray &resources) {
                JSONArray participants;
                for (const JSONValue &resource : resources) {
                    participants.push_back(planObject("resource", resource));
                }
                return planObject("participants", JSONValue(std::move(participants)));
            };
            std::vector<std::string> notes;
            if (!senses) {
                notes.push_back(m_new.name + " can't sense motion, so it's just removed.");
            }
            append(Category::motionArea, v2("motion_area_configuration", *id),
                m_current.name("motion_area_configuration", *id),
                "Use " + m_new.name + " for motion sensing instead of " + m_old.name, wrapped(kept),
                wrapped(liveResources), std::move(notes));
        }
    }

    // Both address helpers need the classic numbers to be present, which the test in build()
    // ensures.
    std::string oldAddress() const { return "/lights/" + *m_old.v1ID; }
    std::string newAddress() const { return "/lights/" + *m_new.v1ID; }

    // Sets the flag when an address was swapped but never clears it, so a caller can pass several
    // lists with the same flag and learn whether any of them changed.
    JSONArray swappedAddresses(const JSONArray &items, bool &changed) const
    {
        JSONArray rewritten;
        rewritten.reserve(items.size());
        for (const JSONValue &item : items) {
            JSONValue copy = item;
            if (const std::string *address = planString(item.find("address"))) {
                std::string swapped = LightReplacementPlanner::swapAddress(*address, *m_old.v1ID, *m_new.v1ID);
                if (swapped != *address) {
                    copy.set("address", JSONValue(std::move(swapped)));
                    changed = true;
                }
            }
            rewritten.push_back(std::move(copy));
        }
        return rewritten;
    }

    static std::string recordName(const JSONValue &record, const std::string &fallback)
    {
        const std::string *name = planString(record.find("name"));
        return name ? *name : fallback;
    }

    // Works on the live rules alone. Both lists are sent even if only one changed, and the undo
    // likewise holds both as they were.
    void v1Rules()
    {
        const std::string summary = oldAddress() + " \u2192 " + newAddress();
        for (const auto &[id, rule] : m_current.v1Section("rules")) {
            const JSONArray &conditions = planArray(rule.find("conditions"));
            const JSONArray &actions = planArray(rule.find("actions"));
            bool changed = false;
            JSONArray newConditions = swappedAddresses(conditions, changed);
            JSONArray newActions = swappedAddresses(actions, changed);
            if (!changed) {
                continue;
            }
            append(Category::rule, v1("/rules/" + id), recordName(rule, "Rule " + id), summary,
                JSONValue::object({ { "conditions", JSONValue(std::move(newConditions)) },
                    { "actions", JSONValue(std::move(newActions)) } }),
                JSONValue::object({ { "conditions", JSONValue(conditions) }, { "actions", JSONValue(actions) } }));
        }
    }

    // The address in a schedule's command may carry an "/api/" and key prefix, so it goes through
    // swapCommandAddress() instead of swapAddress().
    void v1Schedules()
    {
        const std::string summary = oldAddress() + " \u2192 " + newAddress();
        for (const auto &[id, schedule] : m_current.v1Section("schedules")) {
            const JSONValue *command = schedule.find("command");
            const std::string *address = planString(planMember(command, "address"));
            if (!address || command->asObject()->empty()) {
                continue;
            }
            std::string swapped = LightReplacementPlanner::swapCommandAddress(*address, *m_old.v1ID, *m_new.v1ID);
            if (swapped == *address) {
                continue;
            }
            // The whole command is sent back with only its address changed, which keeps its other
            // members.
            JSONValue rewritten = *command;
            rewritten.set("address", JSONValue(std::move(swapped)));
            append(Category::schedule, v1("/schedules/" + id), recordName(schedule, "Schedule " + id), summary,
                planObject("command", std::move(rewritten)), planObject("command", *command));
        }
    }

    void v1ResourceLinks()
    {
        const auto sourceLinks = m_source.v1Section("resourcelinks");
        for (const auto &[id, link] : m_current.v1Section("resourcelinks")) {
            const std::vector<std::string> liveList = stringItems(link.find("links"));
            std::vector<std::string> list;
            for (const std::string &item : liveList) {
                list.push_back(LightReplacementPlanner::swapAddress(item, *m_old.v1ID, *m_new.v1ID));
            }
            // The live list may have lost the old light while the source still has it. The new
            // light is then added at the end, unless the swap has already brought it in.
            if (auto before = sourceLinks.find(id); before != sourceLinks.end()) {
                if (containsText(stringItems(before->second.find("links")), oldAddress())
                    && !containsText(list, newAddress())) {
                    list.push_back(newAddress());
                }
            }
            // If a list held both lights, the swap leaves the new address in it twice: with 3
            // replaced by 9, ["/lights/3", "/lights/9"] becomes "/lights/9" two times. It is
            // reduced before the comparison, so the list that is compared is the one that would be
            // sent.
            list = LightReplacementPlanner::unique(list);
            if (list == liveList) {
                continue;
            }
            append(Category::resourceLink, v1("/resourcelinks/" + id), recordName(link, "Link " + id),
                "Link " + m_new.name + " instead of " + m_old.name, planObject("links", textArray(list)),
                planObject("links", textArray(liveList)),
                { "Resource links are how other apps keep track of what they set up." });
        }
    }

    // Records of `current`'s section of that type which list the old number, live or in `source`.
    template <class Visit> void visitClassicLists(std::string_view section, std::string_view type, Visit visit)
    {
        // Kept in a local for the whole loop, because the visitor is handed a pointer to a record
        // in it.
        const auto sourceRecords = m_source.v1Section(section);
        for (const auto &[id, record] : m_current.v1Section(section)) {
            const std::string *recordType = planString(record.find("type"));
            // Records of another type, or without one, are not touched.
            if (!recordType || *recordType != type) {
                continue;
            }
            const std::vector<std::string> liveList = stringItems(record.find("lights"));
            const auto before = sourceRecords.find(id);
            // Being listed in the source is enough, so a record that the old light has already
            // dropped out of still gets the new one.
            const bool listedBefore = before != sourceRecords.end()
                && containsText(stringItems(before->second.find("lights")), *m_old.v1ID);
            if (listedBefore || containsText(liveList, *m_old.v1ID)) {
                visit(id, record, liveList, before == sourceRecords.end() ? nullptr : &before->second);
            }
        }
    }

    void v1Groups()
    {
        const std::string &oldID = *m_old.v1ID;
        const std::string &newID = *m_new.v1ID;
        visitClassicLists("groups", "LightGroup",
            [&](const std::string &id, const JSONValue &group, const std::vector<std::string> &liveList,
                const JSONValue *) {
                std::vector<std::string> list = liveList;
                // Replacing in place keeps the old light's position. When only the source listed
                // the old light there is nothing to replace, and the new number is added at the
                // end.
                std::replace(list.begin(), list.end(), oldID, newID);
                if (!containsText(list, newID)) {
                    list.push_back(newID);
                }
                list = LightReplacementPlanner::unique(list);
                if (list == liveList) {
                    return;
                }
                append(Category::legacyGroup, v1("/groups/" + id), recordName(group, "Group " + id),
                    "Swap light " + oldID + " for " + newID, planObject("lights", textArray(list)),
                    planObject("lights", textArray(liveList)));
            });
    }

    // Plans up to two changes per scene: first the list of lights, then the new light's state,
    // whose path names the light within the scene and so needs it to be a member already.
    void v1Scenes()
    {
        const std::string &oldID = *m_old.v1ID;
        const std::string &newID = *m_new.v1ID;
        // Read from the new light's first light service, and left empty when that resource is not
        // in the current snapshot; no state is planned then.
        std::optional<LightCapabilities> capabilities;
        if (const auto lights = m_new.lightServices(); !lights.empty()) {
            if (const JSONValue *light = m_current.resource("light", lights.front().rid)) {
                capabilities = LightCapabilities::read(*light);
            }
        }
        visitClassicLists("scenes", "LightScene",
            [&](const std::string &id, const JSONValue &scene, const std::vector<std::string> &liveList,
                const JSONValue *before) {
                std::vector<std::string> list;
                std::copy_if(liveList.begin(), liveList.end(), std::back_inserter(list),
                    [&](const std::string &item) { return item != oldID; });
                // Everything before the first match is also in the filtered list, so the index
                // fits both: from ["1", "5", "8"] with 5 replaced by 9, the filtered ["1", "8"]
                // takes "9" at index 1.
                if (auto first = std::find(liveList.begin(), liveList.end(), oldID); first != liveList.end()) {
                    list.insert(list.begin() + (first - liveList.begin()), newID);
                } else {
                    list.push_back(newID);
                }
                list = LightReplacementPlanner::unique(list);
                // The source's state is preferred, and the live scene is asked only when the
                // source has none for the old light. The scene's live entry may be gone along with
                // the light.
                const JSONValue *state = planMember(before ? before->find("lightstates") : nullptr, oldID);
                if (!state) {
                    state = planMember(scene.find("lightstates"), oldID);
                }
                const std::string title = recordName(scene, "Scene " + id);
                std::vector<std::string> notes;
                if (!state) {
                    notes.push_back(m_new.name + " joins with its current colour; set it in the scene afterwards.");
                }
                append(Category::legacyScene, v1("/scenes/" + id), title, "Swap light " + oldID + " for " + newID,
                    planObject("lights", textArray(list)), planObject("lights", textArray(liveList)), std::move(notes));
                if (state && capabilities) {
                    AdaptedBody fitted = V1LightState::adapt(*state, *capabilities);
                    // The state is converted to the newer form for the text only; the body that is
                    // sent stays in the older form.
                    const std::string summary
                        = m_new.name + ": " + LightReplacementPlanner::describe(V1LightState::toV2(fitted.body));
                    // Passes no undo body for the state; only the change to the list of lights
                    // above carries one.
                    append(Category::legacyScene, v1("/scenes/" + id + "/lightstates/" + newID), title, summary,
                        std::move(fitted.body), std::nullopt, std::move(fitted.notes));
                }
            });
    }

    // Copies name, icon, function and power-on behaviour to the new light. Only values that differ
    // are written, and each one has a matching entry in the undo body.
    void newLightSettings()
    {
        const JSONValue *device = m_current.resource("device", m_new.deviceID);
        if (!device) {
            return;
        }
        const JSONValue *metadata = device->find("metadata");
        JSONValue body = JSONObject {};
        JSONValue undo = JSONObject {};
        std::vector<std::string> parts;
        // The name and the icon are controlled by separate options but share the device's
        // metadata, so they are gathered into one change.
        if (m_options.copyName && m_old.name != m_new.name) {
            body.set("name", JSONValue(m_old.name));
            const JSONValue *name = planMember(metadata, "name");
            undo.set("name", name ? *name : JSONValue(m_new.name));
            parts.push_back("Name " + quoteOpen + m_old.name + quoteClose);
        }
        if (m_options.copySettings && m_old.archetype && m_new.archetype != m_old.archetype) {
            body.set("archetype", JSONValue(*m_old.archetype));
            const JSONValue *archetype = planMember(metadata, "archetype");
            // An icon the new device does not report still needs a value for the undo, hence the
            // fallback.
            undo.set("archetype", archetype ? *archetype : JSONValue("unknown_archetype"));
            parts.push_back("icon");
        }
        if (!parts.empty()) {
            append(Category::newLight, v2("device", m_new.deviceID), m_new.name, joined(parts, ", "),
                planObject("metadata", std::move(body)), planObject("metadata", std::move(undo)));
        }
        if (!m_options.copySettings) {
            return;
        }
        const auto oldLights = m_old.lightServices();
        const auto newLights = m_new.lightServices();
        // Lights are paired by index up to the shorter list: with 3 old outputs and 2 new ones,
        // the third old one's settings are not copied.
        for (std::size_t i = 0; i < oldLights.size() && i < newLights.size(); ++i) {
            // The old light's settings come from the source, the new light's from the current
            // snapshot, so this also works once the old light is gone.
            const JSONValue *oldLight = m_source.resource("light", oldLights[i].rid);
            const JSONValue *newLight = m_current.resource("light", newLights[i].rid);
            if (!oldLight || !newLight) {
                continue;
            }
            const LightCapabilities capabilities = LightCapabilities::read(*newLight);
            JSONValue lightBody = JSONObject {};
            JSONValue lightUndo = JSONObject {};
            std::vector<std::string> lightParts;
            std::vector<std::string> notes;
            const std::string *oldFunction = planString(planMember(oldLight->find("metadata"), "function"));
            const JSONValue *newFunction = planMember(newLight->find("metadata"), "function");
            // Also true when the new light reports no function at all, so that case is written
            // too.
            if (oldFunction && !(planString(newFunction) && *planString(newFunction) == *oldFunction)) {
                lightBody.set("metadata", planObject("function", *oldFunction));
                lightUndo.set("metadata", planObject("function", newFunction ? *newFunction : JSONValue("mixed")));
                lightParts.push_back("function " + quoteOpen + *oldFunction + quoteClose);
            }
            const JSONValue *oldPowerup = oldLight->find("powerup");
            const JSONValue *newPowerup = newLight->find("powerup");
            // Both lights must have power-on settings: the old one's are the values to copy, and
            // the new one's are needed to compare and to undo.
            if (oldPowerup && newPowerup) {
                AdaptedBody fitted = capabilities.adaptPowerup(*oldPowerup);
                // Fitted to the light first and then reduced to what can be written. The present
                // settings are reduced in the same way, so a differing "configured" alone does not
                // count as a change.
                fitted.body = writablePowerup(std::move(fitted.body));
                const JSONValue present = writablePowerup(*newPowerup);
                if (!(fitted.body == present)) {
                    const std::string *preset = planString(oldPowerup->find("preset"));
                    std::string presetText = preset ? *preset : "custom";
                    // For the text only: "last_on_state" reads as "last on state".
                    std::replace(presetText.begin(), presetText.end(), '_', ' ');
                    lightBody.set("powerup", std::move(fitted.body));
                    lightUndo.set("powerup", std::move(present));
                    lightParts.push_back("power-on: " + presetText);
                    notes.insert(notes.end(), fitted.notes.begin(), fitted.notes.end());
                }
            }
            if (!lightParts.empty()) {
                append(Category::newLight, v2("light", newLights[i].rid), m_new.name, joined(lightParts, ", "),
                    std::move(lightBody), std::move(lightUndo), std::move(notes));
            }
        }
    }

    // Finds resources that mention the old light but that no pass changed, so that the user can be
    // told about them.
    void scanUnhandled()
    {
        // Once the old light has left the bridge, the current snapshot may no longer mention it,
        // so the source is searched instead.
        const BridgeSnapshot &scanned = m_oldGone ? m_source : m_current;
        for (const auto &[type, resources] : scanned.v2()) {
            if (type == "bridge_home" || type == "behavior_script") {
                continue;
            }
            for (const auto &[id, resource] : resources) {
                // The old light's own resources naturally name it, and handled ones already have a
                // change in the plan. The key must have the same "type/id" form that append()
                // stores.
                if (m_oldIDs.contains(id) || m_handled.contains(type + "/" + id)) {
                    continue;
                }
                const std::string *owner = planString(planMember(resource.find("owner"), "rid"));
                if (owner && *owner == m_old.deviceID) {
                    continue;
                }
                // Most resources never name the old light: a plain search first, paths only for those that do.
                if (!SnapshotJSON::containsString(resource, m_oldIDs)) {
                    continue;
                }
                std::vector<std::string> paths = SnapshotJSON::paths(resource, m_oldIDs);
                // A path beginning with "owner" only says which device a resource belongs to. If
                // nothing else names the old light, there is nothing to report.
                std::erase_if(paths, [](const std::string &path) { return path.starts_with("owner"); });
                if (paths.empty()) {
                    continue;
                }
                m_unhandled.push_back(UnhandledReference { type, id, scanned.name(type, id), std::move(paths) });
            }
        }
    }

    // Both snapshots are held by reference and must outlive the Builder.
    const BridgeSnapshot &m_source;
    const BridgeSnapshot &m_current;
    ReplacementLight m_old;
    ReplacementLight m_new;
    ReplacementOptions m_options;
    // Has to stay declared after m_old, because the constructor fills it from that member and
    // members are initialised in the order of declaration.
    IDSet m_oldIDs;
    // From an old id to the new reference, type included, for passes that write references. Ids
    // without a counterpart are absent.
    std::map<std::string, ResourceRef> m_idMap;
    // The same pairs with the bare id as the value, for replacing strings in automations and for
    // the finished plan.
    std::map<std::string, std::string, std::less<>> m_stringMap;
    std::set<std::string, std::less<>> m_handled;
    bool m_oldGone = false;
    std::vector<ReplacementChange> m_changes;
    std::vector<UnhandledReference> m_unhandled;
    std::vector<std::string> m_warnings;
};

}

// Hands out a raw pointer, so the text describe() gives for an error has to outlive this call and
// end with a null character.
const char *ReplacementRefused::what() const noexcept
{
    return describe(m_error).data();
}

namespace LightReplacementPlanner
{

// The old light is looked up in the source and the new one in the current snapshot, so a light
// that has already left the bridge can still be replaced from a backup. Throws ReplacementRefused,
// before anything is planned, when the ids are equal, either device cannot be read, or the new
// device has no light service.
ReplacementPlan plan(const BridgeSnapshot &source, const BridgeSnapshot &current, const std::string &oldDeviceID,
    const std::string &newDeviceID, ReplacementOptions options)
{
    if (oldDeviceID == newDeviceID) {
        throw ReplacementRefused(ReplacementError::sameDevice);
    }
    auto old = ReplacementLight::read(oldDeviceID, source);
    if (!old) {
        throw ReplacementRefused(ReplacementError::oldNotFound);
    }
    auto replacement = ReplacementLight::read(newDeviceID, current);
    if (!replacement) {
        throw ReplacementRefused(ReplacementError::newNotFound);
    }
    if (replacement->lightServices().empty()) {
        throw ReplacementRefused(ReplacementError::newIsNotALight);
    }
    Builder builder(source, current, std::move(*old), std::move(*replacement), options);
    builder.build();
    return std::move(builder).finish();
}

// Sums up a light state in one line. On, a brightness of 49.6 and a mirek of 366 give "On · 50% ·
// 2732 K", since 1,000,000 / 366 is about 2732.2. A body with nothing recognisable reads "No
// change".
std::string describe(const JSONValue &body)
{
    std::vector<std::string> parts;
    if (auto on = body["on"] ? (*body["on"])["on"] : std::nullopt; on && on->boolValue()) {
        parts.push_back(*on->boolValue() ? "On" : "Off");
    }
    const auto wholeNumber = [](const JSONValue *value) -> std::optional<std::int64_t> {
        auto number = value ? value->doubleValue() : std::nullopt;
        // The limit lies just below 2^63, about 9.22e18. Converting a double beyond the range of
        // the integer type is undefined, so such values, infinities and NaN are turned away first.
        if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18) {
            return std::nullopt; // no bridge sends such a number
        }
        return std::int64_t(*number);
    };
    if (const JSONValue *brightness = planMember(body.find("dimming"), "brightness"); brightness) {
        if (auto number = brightness->doubleValue(); number && std::isfinite(*number) && std::fabs(*number) < 9.2e18) {
            parts.push_back(std::to_string(std::int64_t(std::round(*number))) + "%");
        }
    }
    // Only one of the three is named: a gradient comes before a single colour, and a colour before
    // a temperature, if a body has more than one.
    if (body.find("gradient")) {
        parts.push_back("gradient");
    } else if (planMember(body.find("color"), "xy")) {
        parts.push_back("colour");
    } else if (auto mirek = wholeNumber(planMember(body.find("color_temperature"), "mirek"))) {
        // The lower bound of 1 keeps a mirek of 0 from dividing by zero.
        parts.push_back(std::to_string(std::llround(1'000'000.0 / double(std::max<std::int64_t>(*mirek, 1)))) + " K");
    }
    // The effect may sit in either of two places; "effects_v2" is read only when "effects" gives
    // no text.
    const std::string *effect = planString(planMember(body.find("effects"), "effect"));
    if (!effect) {
        effect = planString(planMember(planMember(body.find("effects_v2"), "action"), "effect"));
    }
    if (effect && *effect != "no_effect") {
        std::string name = *effect;
        std::replace(name.begin(), name.end(), '_', ' ');
        parts.push_back(name);
    }
    return parts.empty() ? "No change" : joined(parts, " \u00B7 ");
}

// Matches the light's own address or one below it, and requires a slash after the number so that
// light 1 does not match "/lights/12". With 1 replaced by 14, "/lights/1/state" becomes
// "/lights/14/state", and any other address comes back unchanged.
std::string swapAddress(std::string_view address, std::string_view oldID, std::string_view newID)
{
    const std::string prefix = "/lights/" + std::string(oldID);
    if (address == prefix) {
        return "/lights/" + std::string(newID);
    }
    if (address.starts_with(prefix + "/")) {
        return "/lights/" + std::string(newID) + std::string(address.substr(prefix.size()));
    }
    return std::string(address);
}

// Accepts an address with or without the "/api/" and key prefix and leaves that prefix as it is.
std::string swapCommandAddress(std::string_view address, std::string_view oldID, std::string_view newID)
{
    if (address.starts_with("/api/")) {
        // The search starts after the 5 characters of "/api/" and finds the slash that ends the
        // key. The part handed on begins with that slash, as swapAddress() expects. Without such a
        // slash there is no light address to swap.
        const auto keyEnd = address.find('/', 5);
        if (keyEnd == std::string_view::npos) {
            return std::string(address);
        }
        return std::string(address.substr(0, keyEnd)) + swapAddress(address.substr(keyEnd), oldID, newID);
    }
    return swapAddress(address, oldID, newID);
}

// Builds a new location from the members that are to be sent: the service, the positions and, if
// present, the equalization factor. Any other member is dropped.
JSONValue sanitizeLocation(const JSONValue &location)
{
    const JSONValue *service = location.find("service");
    JSONValue clean = JSONValue::object({ { "service", service ? *service : JSONValue() } });
    if (const JSONValue *positions = location.find("positions")) {
        clean.set("positions", *positions);
    } else if (const JSONValue *position = location.find("position")) {
        clean.set("positions", JSONValue::array({ *position }));
    }
    if (const JSONValue *factor = location.find("equalization_factor")) {
        clean.set("equalization_factor", *factor);
    }
    return clean;
}

}

}
