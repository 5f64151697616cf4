/*
 * Gives a replacement change and an unhandled reference a JSON form and reads both back, and
 * supplies the fixed texts for categories and errors. One constant table ties each category to its
 * stored word and its section title; writing looks up by enum value, reading searches by word.
 * Writing a change goes from toJSON through targetToJSON and recurses into its side effects, and
 * fromJSON mirrors that path. Reading is all or nothing: the first part that doesn't fit ends it
 * with nullopt, and for a change also with a message in the caller's optional error string.
 */
#include "pellanor/replace/ReplacementChange.h"

namespace pellanor
{

namespace
{

// One row of the category table. The views point at string literals, so they stay valid for the
// whole run and can be handed out freely.
struct CategoryInfo
{
    ReplacementChange::Category category;
    // The word stored in JSON and used as the prefix of change ids. Altering one makes changes
    // stored under the old word unreadable, because categoryNamed no longer finds it.
    std::string_view raw;
    std::string_view title;
};

// Rows must stand in the order of the enumerators' numeric values, since infoOf uses the value as
// an index. A row out of place would give a category another one's word and title without any
// compile error. A row too few is silent as well: the array fills up with empty texts.
constexpr std::array<CategoryInfo, 13> categories {{
    { ReplacementChange::Category::oldLight, "oldLight", "Old light" },
    { ReplacementChange::Category::room, "room", "Room" },
    { ReplacementChange::Category::zone, "zone", "Zones" },
    { ReplacementChange::Category::scene, "scene", "Scenes" },
    { ReplacementChange::Category::entertainment, "entertainment", "Entertainment areas" },
    { ReplacementChange::Category::automation, "automation", "Automations" },
    { ReplacementChange::Category::motionArea, "motionArea", "MotionAware" },
    { ReplacementChange::Category::rule, "rule", "Rules" },
    { ReplacementChange::Category::schedule, "schedule", "Schedules" },
    { ReplacementChange::Category::resourceLink, "resourceLink", "App links" },
    { ReplacementChange::Category::legacyGroup, "legacyGroup", "Light groups (v1)" },
    { ReplacementChange::Category::legacyScene, "legacyScene", "Light scenes (v1)" },
    { ReplacementChange::Category::newLight, "newLight", "New light" },
}};

// There is no bounds check, so the category has to be a real enumerator with a row in the table.
// Values read from JSON meet this because they come through categoryNamed.
const CategoryInfo &infoOf(ReplacementChange::Category category)
{
    return categories[static_cast<std::size_t>(category)];
}

// Error may be null when the caller doesn't want the reason; the message is then dropped.
bool fail(std::string *error, std::string message)
{
    if (error) {
        *error = std::move(message);
    }
    return false;
}

// An absent key gives nullopt instead of an error, so callers can fetch several members first and
// test them together.
std::optional<std::string> stringMember(const JSONValue &object, std::string_view key)
{
    const JSONValue *value = object.find(key);
    return value ? value->stringValue() : std::nullopt;
}

// Takes a pointer so that the result of find can be passed straight in; null counts as "not a
// list". An empty array gives an empty list, which is different from nullopt.
std::optional<std::vector<std::string>> stringList(const JSONValue *value)
{
    const JSONArray *array = value ? value->asArray() : nullptr;
    if (!array) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    list.reserve(array->size());
    for (const JSONValue &element : *array) {
        const std::string *text = element.asString();
        if (!text) {
            // One element that isn't a string rejects the whole list, so entries are never dropped
            // unnoticed.
            return std::nullopt;
        }
        list.push_back(*text);
    }
    return list;
}

JSONValue stringArray(const std::vector<std::string> &list)
{
    JSONArray array;
    array.reserve(list.size());
    for (const std::string &text : list) {
        array.emplace_back(text);
    }
    return JSONValue(std::move(array));
}

}

const std::array<ReplacementChange::Category, 13> &ReplacementChange::allCategories()
{
    // Built from the table on the first call and kept, which makes the returned reference valid
    // for good. The order is the table's.
    static const std::array<Category, 13> all = [] {
        std::array<Category, 13> list {};
        for (std::size_t i = 0; i < categories.size(); ++i) {
            list[i] = categories[i].category;
        }
        return list;
    }();
    return all;
}

std::string_view ReplacementChange::rawValue(Category category)
{
    return infoOf(category).raw;
}

// The match is exact, including case: "room" is found, "Room" is not.
std::optional<ReplacementChange::Category> ReplacementChange::categoryNamed(std::string_view rawValue)
{
    for (const CategoryInfo &info : categories) {
        if (info.raw == rawValue) {
            return info.category;
        }
    }
    return std::nullopt;
}

std::string_view ReplacementChange::sectionTitle(Category category)
{
    return infoOf(category).title;
}

// The variant's alternative decides the form: a V2Target with type "scene" and id "42" gives
// "scene/42", a V1Target gives its path unchanged.
std::string ReplacementChange::targetKey(const Target &target)
{
    if (const auto *v2 = std::get_if<V2Target>(&target)) {
        return v2->type + "/" + v2->id;
    }
    return std::get<V1Target>(target).path;
}

// Depends only on category and target, so two changes with the same pair get the same id. For
// example, rule with the path "/rules/3" becomes "rule:/rules/3".
std::string ReplacementChange::makeID(Category category, const Target &target)
{
    return std::string(rawValue(category)) + ":" + targetKey(target);
}

// The single outer key, "v2" or "v1", records which alternative was held; targetFromJSON chooses
// by it.
JSONValue ReplacementChange::targetToJSON(const Target &target)
{
    if (const auto *v2 = std::get_if<V2Target>(&target)) {
        return JSONValue::object({ { "v2", JSONValue::object({ { "type", v2->type }, { "id", v2->id } }) } });
    }
    return JSONValue::object({ { "v1", JSONValue::object({ { "path", std::get<V1Target>(target).path } }) } });
}

std::optional<ReplacementChange::Target> ReplacementChange::targetFromJSON(const JSONValue &json, std::string *error)
{
    if (!json.asObject()) {
        fail(error, "The target isn't an object.");
        return std::nullopt;
    }
    const JSONValue *v2 = json.find("v2");
    const JSONValue *v1 = json.find("v1");
    // True when both keys are missing or both are present. Past this point exactly one pointer is
    // set, which is why v1 can be dereferenced below without a test of its own.
    if ((v2 == nullptr) == (v1 == nullptr)) {
        fail(error, "Invalid number of keys found, expected one.");
        return std::nullopt;
    }
    if (v2) {
        auto type = stringMember(*v2, "type");
        auto id = stringMember(*v2, "id");
        if (!type || !id) {
            fail(error, "The target's type or id isn't a string.");
            return std::nullopt;
        }
        return V2Target { std::move(*type), std::move(*id) };
    }
    auto path = stringMember(*v1, "path");
    if (!path) {
        fail(error, "The target's path isn't a string.");
        return std::nullopt;
    }
    return V1Target { std::move(*path) };
}

JSONValue ReplacementChange::toJSON() const
{
    JSONObject object {
        { "id", id },
        { "category", std::string(rawValue(category)) },
        { "target", targetToJSON(target) },
        { "title", title },
        { "summary", summary },
        { "body", body },
        { "notes", stringArray(notes) },
        { "fromBackup", fromBackup },
    };
    // The two optional parts are left out when there is nothing to store, and fromJSON reads a
    // missing key as "none". The members above are always written, because fromJSON insists on
    // them.
    if (undo) {
        object.insert_or_assign("undo", *undo);
    }
    if (!sideEffects.empty()) {
        JSONArray effects;
        effects.reserve(sideEffects.size());
        for (const ReplacementChange &effect : sideEffects) {
            effects.push_back(effect.toJSON());
        }
        object.insert_or_assign("sideEffects", JSONValue(std::move(effects)));
    }
    return JSONValue(std::move(object));
}

// Takes the JSON by value so that the large parts can be moved out of it. The id is taken as
// stored; it isn't compared with what makeID would give for the category and target.
std::optional<ReplacementChange> ReplacementChange::fromJSON(JSONValue json, std::string *error)
{
    if (!json.asObject()) {
        fail(error, "A change isn't an object.");
        return std::nullopt;
    }
    ReplacementChange change;
    auto id = stringMember(json, "id");
    auto categoryName = stringMember(json, "category");
    auto title = stringMember(json, "title");
    auto summary = stringMember(json, "summary");
    if (!id || !categoryName || !title || !summary) {
        fail(error, "A change lacks its id, category, title or summary.");
        return std::nullopt;
    }
    auto category = ReplacementChange::categoryNamed(*categoryName);
    if (!category) {
        fail(error, "A change has the unknown category \u201C" + *categoryName + "\u201D.");
        return std::nullopt;
    }
    const JSONValue *targetValue = json.find("target");
    if (!targetValue) {
        fail(error, "A change lacks its target.");
        return std::nullopt;
    }
    auto target = targetFromJSON(*targetValue, error);
    if (!target) {
        // targetFromJSON has already put the precise reason in error, so no message is added here.
        return std::nullopt;
    }
    // Looked up through the object itself to get a pointer that can be modified, which the move
    // further down needs.
    JSONValue *body = json.asObject()->find("body");
    auto notes = stringList(json.find("notes"));
    const JSONValue *fromBackup = json.find("fromBackup");
    auto fromBackupFlag = fromBackup ? fromBackup->boolValue() : std::nullopt;
    // For the body only its presence is checked, not its kind. An empty notes list passes, a
    // missing one doesn't.
    if (!body || !notes || !fromBackupFlag) {
        fail(error, "A change lacks its body, notes or backup flag.");
        return std::nullopt;
    }
    change.id = std::move(*id);
    change.category = *category;
    change.target = std::move(*target);
    change.title = std::move(*title);
    change.summary = std::move(*summary);
    change.body = std::move(*body); // the bodies are the bulk of a journal: taken, not copied
    // A null undo is read like a missing one: the change then has no undo.
    if (JSONValue *undo = json.asObject()->find("undo"); undo && !undo->isNull()) {
        change.undo = std::move(*undo);
    }
    change.notes = std::move(*notes);
    change.fromBackup = *fromBackupFlag;
    if (JSONValue *effects = json.asObject()->find("sideEffects")) {
        if (!effects->asArray()) {
            fail(error, "A change's side effects aren't a list.");
            return std::nullopt;
        }
        // The elements are taken by non-const reference because each is moved into the recursive
        // call. The test for nested effects comes first, so the recursion ends after one step;
        // even an empty nested list is refused, which toJSON never writes. One bad effect rejects
        // the whole change.
        for (JSONValue &element : *effects->asArray()) {
            // One level: what the bridge does by itself has no further effects of its own.
            if (element.find("sideEffects")) {
                fail(error, "A side effect has side effects of its own.");
                return std::nullopt;
            }
            auto effect = fromJSON(std::move(element), error);
            if (!effect) {
                return std::nullopt;
            }
            change.sideEffects.push_back(std::move(*effect));
        }
    }
    return change;
}

JSONValue UnhandledReference::toJSON() const
{
    return JSONValue::object({
        { "type", type },
        { "resourceID", resourceID },
        { "name", name },
        { "paths", stringArray(paths) },
    });
}

// All four members are required, though paths may be empty. Unlike for a change, the caller learns
// only that reading failed, not why.
std::optional<UnhandledReference> UnhandledReference::fromJSON(const JSONValue &json)
{
    auto type = stringMember(json, "type");
    auto resourceID = stringMember(json, "resourceID");
    auto name = stringMember(json, "name");
    auto paths = stringList(json.find("paths"));
    if (!type || !resourceID || !name || !paths) {
        return std::nullopt;
    }
    // The values are matched to the fields by position, so this order has to follow the struct's
    // declaration; two swapped strings would still compile.
    return UnhandledReference { std::move(*type), std::move(*resourceID), std::move(*name), std::move(*paths) };
}

// The views refer to literals and can be kept. With no default case, compilers can warn when a new
// error has no sentence here.
std::string_view describe(ReplacementError error)
{
    switch (error) {
    case ReplacementError::oldNotFound:
        return "The light being replaced wasn't found.";
    case ReplacementError::newNotFound:
        return "The new light isn't on the bridge.";
    case ReplacementError::sameDevice:
        return "Pick two different lights.";
    case ReplacementError::newIsNotALight:
        return "The new device isn't a light.";
    }
    // Reached only by a value outside the cases above, which gets an empty text.
    return {};
}

}
