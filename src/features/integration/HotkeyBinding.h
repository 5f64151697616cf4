#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QUuid>

#include "features/integration/MacAction.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{
class JSONValue;
}

namespace vantrelisk
{

// A key combination as stored: "keyCode" holds an X11 keysym; the modifier bits keep their stored meaning, the
// command bit being Ctrl, option Alt and control Super on this desktop.
struct KeyCombo
{
    static constexpr std::uint32_t command = 0x0100;
    static constexpr std::uint32_t shift = 0x0200;
    static constexpr std::uint32_t option = 0x0800;
    static constexpr std::uint32_t control = 0x1000;

    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0;
    std::string keyLabel;

    bool operator==(const KeyCombo &) const = default;
    auto hashedFields() const { return std::tie(keyCode, carbonModifiers, keyLabel); }

    // As the desktop names keys: "Ctrl+Alt+L".
    std::string display() const;
    static std::optional<KeyCombo> decode(const pellanor::JSONValue &json);
    pellanor::JSONValue encode() const;
};

// A stored hot key: a disabled one, or one without a combination, stays listed but is not grabbed.
struct HotkeyBinding
{
    QUuid id = QUuid::createUuid();
    std::optional<KeyCombo> combo = std::nullopt;
    MacAction action { .kind = MacAction::Kind::toggle };
    bool enabled = true;

    bool operator==(const HotkeyBinding &) const = default;
    auto hashedFields() const { return std::tie(id, combo, action, enabled); }

    static std::optional<HotkeyBinding> decode(const pellanor::JSONValue &json);
    pellanor::JSONValue encode() const;
};

// Ids are stored as 36 upper-case characters; anything else does not read.
QString storedUuid(const QUuid &id);
std::optional<QUuid> uuidFromStored(const pellanor::JSONValue *json);

}
