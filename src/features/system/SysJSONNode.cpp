#include "features/system/SysJSONNode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "features/system/SysJSON.h"
#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk::SysJSONNode
{

namespace
{

constexpr std::array<std::string_view, 6> leadingKeys { "id", "type", "id_v1", "owner", "metadata", "name" };

QString displayName(const ResourceType &type)
{
    return pellanor::toQString(type.displayName());
}

}

bool isContainer(const JSONValue &value)
{
    return value.kind() == JSONValue::Kind::array || value.kind() == JSONValue::Kind::object;
}

QString numberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    // Shortest round trip, with an exponent for large and small magnitudes; an integral value keeps a fraction
    // so it never reads as an integer.
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e')) {
        text += u".0"_s;
    }
    return text;
}

std::optional<Scalar> scalar(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return Scalar { u'"' + pellanor::toQString(*value.asString()) + u'"', Theme::red };
    case JSONValue::Kind::number:
        return Scalar { numberText(*value.doubleValue()), Theme::blue };
    case JSONValue::Kind::boolean:
        return Scalar { *value.boolValue() ? u"true"_s : u"false"_s, Theme::orange };
    case JSONValue::Kind::null:
        return Scalar { u"null"_s, Theme::secondaryLabel };
    case JSONValue::Kind::array:
    case JSONValue::Kind::object:
        break;
    }
    return std::nullopt;
}

QString summary(const JSONValue &value)
{
    if (const auto *array = value.asArray()) {
        return array->empty() ? u"[]"_s : u'[' + QString::number(array->size()) + u']';
    }
    if (const auto *object = value.asObject()) {
        return object->empty() ? u"{}"_s : u'{' + QString::number(object->size()) + u'}';
    }
    return {};
}

std::optional<QString> callerName(const ResourceRef &ref, const SysJSONTreeContext &context)
{
    if (!context.nameForRef) {
        return std::nullopt;
    }
    try {
        return context.nameForRef(ref);
    } catch (...) {
        return std::nullopt; // drawing must go on; the caller reports its own failures
    }
}

std::optional<QString> preview(const JSONValue &value, const SysJSONTreeContext &context)
{
    const JSONValue *type = value.find("type");
    if (!value.asObject() || !type || !type->asString()) {
        return std::nullopt;
    }
    const QString typeText = pellanor::toQString(*type->asString());
    std::optional<QString> name;
    const JSONValue *metadata = value.find("metadata");
    const JSONValue *metadataName = metadata ? metadata->find("name") : nullptr;
    const JSONValue *plainName = value.find("name");
    const JSONValue *id = value.find("id");
    if (metadataName && metadataName->asString()) {
        name = pellanor::toQString(*metadataName->asString());
    } else if (plainName && plainName->asString()) {
        name = pellanor::toQString(*plainName->asString());
    } else if (id && id->asString() && context.nameForRef) {
        const ResourceType resourceType = ResourceType::fromRawValue(*type->asString());
        const auto found = callerName(ResourceRef { .rid = *id->asString(), .rtype = resourceType }, context);
        if (found && *found != displayName(resourceType)) {
            name = found;
        }
    }
    if (!name) {
        return typeText;
    }
    return typeText + u" \u201C"_s + *name + u"\u201D"_s;
}

std::vector<std::string> keyOrder(const pellanor::JSONObject &object)
{
    std::vector<std::string> keys;
    keys.reserve(object.size());
    for (std::string_view key : leadingKeys) {
        if (object.contains(key)) {
            keys.emplace_back(key);
        }
    }
    // The object keeps its keys in byte order, which for UTF-8 is the order of Unicode scalar values.
    for (const auto &member : object) {
        if (std::find(leadingKeys.begin(), leadingKeys.end(), member.first) == leadingKeys.end()) {
            keys.push_back(member.first);
        }
    }
    return keys;
}

std::vector<Child> children(const JSONValue &value, const QString &path)
{
    std::vector<Child> result;
    auto childPath = [&](const QString &label) { return path.isEmpty() ? label : path + u'.' + label; };
    if (const auto *array = value.asArray()) {
        result.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            const QString label = QString::number(i);
            result.push_back({ label, &(*array)[i], childPath(label) });
        }
    } else if (const auto *object = value.asObject()) {
        result.reserve(object->size());
        for (const std::string &key : keyOrder(*object)) {
            const QString label = pellanor::toQString(key);
            result.push_back({ label, object->find(key), childPath(label) });
        }
    }
    return result;
}

std::optional<RefLink> refLink(const ResourceRef &ref, const SysJSONTreeContext &context)
{
    if (context.openRef) {
        const QString name = callerName(ref, context).value_or(displayName(ref.rtype));
        return RefLink { RefLink::Kind::link, name,
            u"Open "_s + pellanor::toQString(ref.rtype.rawValue()) + u'/' + pellanor::toQString(ref.rid) };
    }
    if (context.nameForRef) {
        return RefLink { RefLink::Kind::text, u"\u2192 "_s + callerName(ref, context).value_or(QString()), {} };
    }
    return std::nullopt;
}

std::vector<MenuEntry> menu(const JSONValue &value, const QString &path, const SysJSONTreeContext &context)
{
    std::vector<MenuEntry> entries;
    const QString copyValue
        = value.asString() ? pellanor::toQString(*value.asString()) : pellanor::toQString(value.prettyString());
    entries.push_back({ MenuEntry::Action::copy, u"Copy Value"_s, copyValue });
    if (!path.isEmpty()) {
        entries.push_back({ MenuEntry::Action::copy, u"Copy Path ("_s + path + u')', path });
    }
    entries.push_back(
        { MenuEntry::Action::copy, u"Copy as Compact JSON"_s, pellanor::toQString(value.compactString()) });
    if (const auto reference = SysJSON::ref(value); reference && context.openRef) {
        entries.push_back({ MenuEntry::Action::divider, {}, {} });
        entries.push_back({ MenuEntry::Action::open, u"Open "_s + displayName(reference->rtype), {} });
    }
    return entries;
}

}
