#pragma once

#include <optional>
#include <variant>
#include <vector>

#include <QString>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"

namespace vantrelisk
{

// Why a typed JSON text was refused; screens show `message` as it is.
struct SysJSONError
{
    QString message;
    bool operator==(const SysJSONError &) const = default;
};

using SysJSONResult = std::variant<pellanor::JSONValue, SysJSONError>;

namespace SysJSON
{

// JSON typed by the user: trimmed, then read with a readable error ("Empty body", "Unsupported JSON" for valid
// JSON the value type cannot hold, else the reader's syntax message).
SysJSONResult parse(const QString &text);
// Whether any string inside the value equals `string` exactly; member names are not searched.
bool contains(const pellanor::JSONValue &value, const std::string &string);
// An object with string members "rid" and "rtype" is a reference; other members are ignored.
std::optional<pellanor::ResourceRef> ref(const pellanor::JSONValue &value);
// Every reference inside the value, depth first, each kept once at its first occurrence.
std::vector<pellanor::ResourceRef> refs(const pellanor::JSONValue &value);
// The pretty writer's text as UTF-8 bytes, written once into them; empty when the value cannot be written.
QByteArray prettyUTF8(const pellanor::JSONValue &value);

}

}
