#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pellanor/json/JSONValue.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// One write of a replacement: the body that moves a role of the old light onto the new one and, where the
// previous state is known, the body that puts it back.
struct ReplacementChange
{
    // Declaration order is the order of the review list's sections.
    enum class Category
    {
        oldLight,
        room,
        zone,
        scene,
        entertainment,
        automation,
        motionArea,
        rule,
        schedule,
        resourceLink,
        legacyGroup,
        legacyScene,
        newLight
    };
    static const std::array<Category, 13> &allCategories();
    static std::string_view rawValue(Category category);
    // Exactly the thirteen raw values, case included.
    static std::optional<Category> categoryNamed(std::string_view rawValue);
    static std::string_view sectionTitle(Category category);

    // A resource of the resource interface, by its type name as the bridge spells it.
    struct V2Target
    {
        std::string type;
        std::string id;
        bool operator==(const V2Target &) const = default;
        auto hashedFields() const { return std::tie(type, id); }
    };
    // A record of the older interface, by its path below the application key ("/rules/3").
    struct V1Target
    {
        std::string path;
        bool operator==(const V1Target &) const = default;
        auto hashedFields() const { return std::tie(path); }
    };
    using Target = std::variant<V2Target, V1Target>;
    // "room/<id>" for a resource, the path for a classic record: the part of a change's id after its category.
    static std::string targetKey(const Target &target);
    static std::string makeID(Category category, const Target &target);

    std::string id;
    Category category = Category::oldLight;
    Target target;
    std::string title;
    std::string summary;
    JSONValue body;
    std::optional<JSONValue> undo;
    std::vector<std::string> notes;
    bool fromBackup = false;
    // What the bridge changes by itself once this change is written (a device that leaves a room leaves that
    // room's scenes), captured before any write: each as the state the bridge leaves (`body`) and the one that
    // puts it back (`undo`). Never written on apply; undone right after this change, so that a run cut short
    // before its own scene changes still gets them back.
    std::vector<ReplacementChange> sideEffects;

    bool operator==(const ReplacementChange &) const = default;
    auto hashedFields() const
    {
        return std::tie(id, category, target, title, summary, body, undo, notes, fromBackup, sideEffects);
    }

    // The stored form (the replacement journal keeps applied changes in it).
    JSONValue toJSON() const;
    // Never repairs: a missing or mistyped member fails the whole change, with the reason in `error`.
    static std::optional<ReplacementChange> fromJSON(JSONValue json, std::string *error = nullptr);
    static JSONValue targetToJSON(const Target &target);
    static std::optional<Target> targetFromJSON(const JSONValue &json, std::string *error = nullptr);
};

// A mention of the old light that no pass can rewrite; shown to the user instead.
struct UnhandledReference
{
    std::string type;
    std::string resourceID;
    std::string name;
    std::vector<std::string> paths;

    std::string id() const { return type + "/" + resourceID; }
    bool operator==(const UnhandledReference &) const = default;
    auto hashedFields() const { return std::tie(type, resourceID, name, paths); }

    JSONValue toJSON() const;
    static std::optional<UnhandledReference> fromJSON(const JSONValue &json);
};

enum class ReplacementError
{
    oldNotFound,
    newNotFound,
    sameDevice,
    newIsNotALight
};
std::string_view describe(ReplacementError error);

}
