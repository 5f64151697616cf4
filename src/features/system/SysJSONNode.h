#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "shared/Theme.h"

namespace vantrelisk
{

// What a screen hands to a JSON viewer. Copied into every node.
struct SysJSONTreeContext
{
    int expandDepth = 1; // nodes with depth below this start expanded; the root has depth 0
    std::function<QString(const pellanor::ResourceRef &)> nameForRef; // absent: references named by their type
    std::function<void(const pellanor::ResourceRef &)> openRef; // absent: references are not clickable
};

// The texts of one row of the JSON tree, computed from the node's value alone so they can be checked without
// drawing.
namespace SysJSONNode
{

struct Scalar
{
    QString text;
    Theme::Role tint = Theme::secondaryLabel; // strings draw at 0.9 opacity, null in the secondary style
    bool operator==(const Scalar &) const = default;
};

struct Child
{
    QString label;
    const pellanor::JSONValue *value;
    QString path;
};

// A reference shown after the summary: a link that opens it, or a plain "→ name" text.
struct RefLink
{
    enum class Kind
    {
        link,
        text
    };
    Kind kind;
    QString text;
    QString help; // the link's help tag: "Open " + type + "/" + rid
    bool operator==(const RefLink &) const = default;
};

struct MenuEntry
{
    enum class Action
    {
        copy,
        divider,
        open
    };
    Action action;
    QString title;
    QString copyText; // what a copy entry puts on the clipboard
    bool operator==(const MenuEntry &) const = default;
};

bool isContainer(const pellanor::JSONValue &value);
// Integral values below 10^15 in magnitude as integers, anything else in the shortest text that reads back.
QString numberText(double value);
std::optional<Scalar> scalar(const pellanor::JSONValue &value);
QString summary(const pellanor::JSONValue &value); // "[3]", "{12}", "[]", "{}"; empty for scalars
std::optional<QString> preview(const pellanor::JSONValue &value, const SysJSONTreeContext &context);
// "id", "type", "id_v1", "owner", "metadata", "name" first, then the rest by code point.
std::vector<std::string> keyOrder(const pellanor::JSONObject &object);
std::vector<Child> children(const pellanor::JSONValue &value, const QString &path);
std::optional<RefLink> refLink(const pellanor::ResourceRef &ref, const SysJSONTreeContext &context);
std::vector<MenuEntry> menu(const pellanor::JSONValue &value, const QString &path, const SysJSONTreeContext &context);
// The caller's name for a reference; an exception from the caller counts as no name.
std::optional<QString> callerName(const pellanor::ResourceRef &ref, const SysJSONTreeContext &context);

}

}
