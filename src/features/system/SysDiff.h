#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "pellanor/json/JSONValue.h"
#include "pellanor/core/Hashing.h"

namespace vantrelisk
{

// One field that differs; the values as compact JSON text, absent on the side where the field does not exist.
struct SysFieldDiff
{
    std::string path;
    std::optional<std::string> old;
    std::optional<std::string> now;
    bool operator==(const SysFieldDiff &) const = default;
    auto hashedFields() const { return std::tie(path, old, now); }
};

// One resource that was added, removed or changed between two backups.
struct SysDiffEntry
{
    enum class Change
    {
        added,
        removed,
        changed
    };

    std::string api; // "v2" or "v1"
    std::string section; // the resource type, or the datastore section
    std::string key; // the id, the object's key in its section, or "config"
    std::string name;
    Change change = Change::changed;
    std::vector<SysFieldDiff> fields;

    std::string id() const { return api + "/" + section + "/" + key; }
    bool operator==(const SysDiffEntry &) const = default;
    auto hashedFields() const { return std::tie(api, section, key, name, change, fields); }
};

QString changeTitle(SysDiffEntry::Change change); // "Added", "Removed", "Changed"
std::optional<SysDiffEntry::Change> changeFromTitle(const QString &title);

namespace SysDiff
{

// Every resource that differs: the resource interface's types, then the older interface's sections, each in
// code-point order, resources by key. With `ignoreVolatile`, fields holding live state do not count as changes.
std::vector<SysDiffEntry> compare(const pellanor::JSONValue &before, const pellanor::JSONValue &after, bool ignoreVolatile);

// The leaves of a value as (path, compact text): members in key order, arrays holding containers element by
// element ("[i]"), other arrays and empty objects as one text.
std::vector<std::pair<std::string, std::string>> flatten(const pellanor::JSONValue &value, const std::string &prefix = {});

// Whether the field holds state that changes on its own (readings, timestamps, a light's on/brightness/colour).
bool isVolatile(std::string_view api, std::string_view section, std::string_view path);

}

}
