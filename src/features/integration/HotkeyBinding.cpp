/*
 * Turns hot key bindings and key combinations into JSON and back, and spells a combination out as
 * text. Decoding is strict: a bad id, action, flag or combination makes the whole binding
 * unreadable instead of being filled with a default. Encoding writes the same field names that
 * decoding looks up, so the two must change together.
 */
#include "features/integration/HotkeyBinding.h"

#include <limits>

#include "features/integration/JsonFields.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"

namespace vantrelisk
{

using pellanor::JSONObject;
using pellanor::JSONValue;

namespace
{

// The value is range-checked as a signed integer before it is narrowed: 4294967295 passes, while
// -1 and 4294967296 give nothing instead of wrapping.
std::optional<std::uint32_t> unsigned32(const JSONObject &object, std::string_view key)
{
    const auto read = jsonfields::optionalInteger(object, key);
    if (!read.ok || !read.value || *read.value < 0 || *read.value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*read.value);
}

}

// The names follow the order of these tests, not that of the bits: 0x0900 is command plus option,
// so with the label "L" it gives "Ctrl+Alt+L". Bits outside the four are ignored.
std::string KeyCombo::display() const
{
    std::string text;
    if (carbonModifiers & command) {
        text += "Ctrl+";
    }
    if (carbonModifiers & control) {
        text += "Super+";
    }
    if (carbonModifiers & option) {
        text += "Alt+";
    }
    if (carbonModifiers & shift) {
        text += "Shift+";
    }
    return text + keyLabel;
}

std::optional<KeyCombo> KeyCombo::decode(const JSONValue &json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> key = unsigned32(*object, "keyCode");
    const std::optional<std::uint32_t> modifiers = unsigned32(*object, "carbonModifiers");
    const JSONValue *label = object->find("keyLabel");
    if (!key || !modifiers || !label || !label->asString()) {
        return std::nullopt;
    }
    return KeyCombo { .keyCode = *key, .carbonModifiers = *modifiers, .keyLabel = *label->asString() };
}

JSONValue KeyCombo::encode() const
{
    return JSONValue::object({ { "keyCode", JSONValue(keyCode) }, { "carbonModifiers", JSONValue(carbonModifiers) },
        { "keyLabel", JSONValue(keyLabel) } });
}

QString storedUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromStored(const JSONValue *json)
{
    const std::string *text = json ? json->asString() : nullptr;
    // The length test turns away the braced form, 38 characters long, which QUuid would also
    // parse.
    if (!text || text->size() != 36) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(pellanor::toQString(*text));
    // A failed parse gives a null id, so a null result counts as read only when the text is
    // exactly this literal.
    if (id.isNull() && *text != "00000000-0000-0000-0000-000000000000") {
        return std::nullopt;
    }
    return id;
}

std::optional<HotkeyBinding> HotkeyBinding::decode(const JSONValue &json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    const std::optional<QUuid> id = uuidFromStored(object->find("id"));
    const JSONValue *action = object->find("action");
    const auto enabled = jsonfields::optionalBool(*object, "enabled");
    if (!id || !action || !enabled.ok || !enabled.value) {
        return std::nullopt;
    }
    std::optional<MacAction> decoded = MacAction::decode(*action);
    if (!decoded) {
        return std::nullopt;
    }
    HotkeyBinding binding { .id = *id, .combo = std::nullopt, .action = *decoded, .enabled = *enabled.value };
    // A missing or null combination is a valid binding without keys; one that is there but
    // malformed rejects the binding.
    if (const JSONValue *combo = object->find("combo"); combo && !combo->isNull()) {
        binding.combo = KeyCombo::decode(*combo);
        if (!binding.combo) {
            return std::nullopt;
        }
    }
    return binding;
}

JSONValue HotkeyBinding::encode() const
{
    JSONValue json = JSONValue::object({ { "id", JSONValue(pellanor::toStdString(storedUuid(id))) },
        { "action", action.encode() }, { "enabled", enabled } });
    // The field is left out when there is no combination, which decode reads back as none.
    if (combo) {
        json.set("combo", combo->encode());
    }
    return json;
}

}
