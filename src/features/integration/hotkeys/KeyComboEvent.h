#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "features/integration/HotkeyBinding.h"

class QKeyEvent;

namespace vantrelisk
{

// The X11 keysyms the key recorder treats on their own.
namespace keysyms
{
inline constexpr std::uint32_t backSpace = 0xff08;
inline constexpr std::uint32_t escape = 0xff1b;
inline constexpr std::uint32_t deleteKey = 0xffff;
inline constexpr std::uint32_t f1 = 0xffbe;
inline constexpr std::uint32_t f20 = 0xffd1;
}

// The name of a key that has no printable character of its own ("F5", "Space", "Up"); empty for other keys.
std::string specialKeyLabel(std::uint32_t keysym);
// The keysym of a key press: the desktop's own where the event carries one, else worked out from Qt's key, so an
// event without native data (tests, other platforms) names the same key. Letters are kept lower case, as a grab
// takes them.
std::uint32_t eventKeysym(const QKeyEvent &event);
// Shift, Ctrl, Alt, Super and the lock keys, which only ever change another key.
bool isModifierKey(const QKeyEvent &event);
// The combination a key press makes, or none: F1 to F20 count alone, any other key needs Ctrl, Alt or Super
// (Shift alone does not count); a modifier key alone is never a combination. Ctrl is stored as the command bit,
// Alt as option and Super as control.
std::optional<KeyCombo> keyComboFromEvent(const QKeyEvent &event);

}
