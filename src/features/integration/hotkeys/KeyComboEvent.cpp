/*
 * Turns a Qt key event into a storable key combination with a label to show for it.
 * keyComboFromEvent first drops modifier keys, then asks eventKeysym for the X11 keysym, and last
 * builds the label from the name table, the keysym's own character or the event's text, in that
 * order. The native keysym wins, and the mapping from Qt's key codes runs only when the event
 * carries none. Both ways end in the same lower-case letters and the same Tab, so one physical key
 * gives one stored code. The functions keep no state.
 */
#include "features/integration/hotkeys/KeyComboEvent.h"

#include <array>
#include <utility>

#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr std::uint32_t isoLeftTab = 0xfe20; // what Shift+Tab reports
// Keysyms beyond Latin-1 are this bit plus the code point: U+20AC becomes 0x010020ac.
constexpr std::uint32_t unicodeKeysym = 0x01000000;

// As the desktop names these keys in its own shortcut settings.
constexpr std::array<std::pair<std::uint32_t, const char *>, 17> namedKeys { {
    { 0x0020, "Space" },
    { 0xff0d, "Return" },
    { 0xff09, "Tab" },
    { keysyms::backSpace, "Backspace" },
    { keysyms::deleteKey, "Delete" },
    { keysyms::escape, "Escape" },
    { 0xff51, "Left" },
    { 0xff53, "Right" },
    { 0xff52, "Up" },
    { 0xff54, "Down" },
    { 0xff50, "Home" },
    { 0xff57, "End" },
    { 0xff55, "Page Up" },
    { 0xff56, "Page Down" },
    { 0xff8d, "Enter" },
    { 0xffab, "Num+" },
    { 0xffad, "Num\u2212" },
} };

// Qt's codes for these keys, Space aside, lie above 0x10ffff, so the character ranges in
// keysymFromQtKey can't catch them. Backtab shares Tab's keysym, as Shift is stored apart.
constexpr std::array<std::pair<int, std::uint32_t>, 14> qtSpecialKeys { {
    { Qt::Key_Space, 0x0020 },
    { Qt::Key_Return, 0xff0d },
    { Qt::Key_Tab, 0xff09 },
    { Qt::Key_Backtab, 0xff09 },
    { Qt::Key_Backspace, keysyms::backSpace },
    { Qt::Key_Delete, keysyms::deleteKey },
    { Qt::Key_Escape, keysyms::escape },
    { Qt::Key_Left, 0xff51 },
    { Qt::Key_Right, 0xff53 },
    { Qt::Key_Up, 0xff52 },
    { Qt::Key_Down, 0xff54 },
    { Qt::Key_Home, 0xff50 },
    { Qt::Key_End, 0xff57 },
    { Qt::Key_Enter, 0xff8d },
} };

std::uint32_t keysymFromQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Both numberings run without gaps: F5 is 4 past F1, so 0xffbe + 4 = 0xffc2. F35 ends at
    // 0xffe0, just below the modifier keysyms.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return keysyms::f1 + std::uint32_t(key - Qt::Key_F1);
    }
    if (key == Qt::Key_PageUp) {
        return 0xff55;
    }
    if (key == Qt::Key_PageDown) {
        return 0xff56;
    }
    // The keypad's plus and minus have keysyms of their own and must be caught before the
    // character range, which would return the main keyboard's 0x2b and 0x2d.
    if (modifiers & Qt::KeypadModifier) {
        if (key == Qt::Key_Plus) {
            return 0xffab;
        }
        if (key == Qt::Key_Minus) {
            return 0xffad;
        }
    }
    for (const auto &[qtKey, keysym] : qtSpecialKeys) {
        if (key == qtKey) {
            return keysym;
        }
    }
    // Qt numbers letters by their capitals, so this must come before the Latin-1 range, which
    // would give 'A' (0x41) where a grab takes 'a' (0x61).
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return std::uint32_t('a' + (key - Qt::Key_A));
    }
    if ((key > 0x20 && key < 0x7f) || (key >= 0xa0 && key <= 0xff)) {
        return std::uint32_t(key); // Latin-1 keysyms are the characters themselves
    }
    if (key > 0xff && key <= 0x10ffff) {
        return unicodeKeysym | std::uint32_t(key);
    }
    // Zero stands for no known keysym. Special keys left out of the table and the control codes
    // 0x7f to 0x9f end here.
    return 0;
}

// The key's own character, without what the modifiers make of it.
QString keysymText(std::uint32_t keysym)
{
    if ((keysym > 0x20 && keysym < 0x7f) || (keysym >= 0xa0 && keysym <= 0xff)) {
        return QString(QChar(char16_t(keysym)));
    }
    // The top byte marks a Unicode keysym and the low 24 bits hold the code point. These can
    // exceed 0x10ffff, hence the range check before Qt is asked about it.
    if ((keysym & 0xff000000) == unicodeKeysym) {
        const char32_t point = keysym & 0x00ffffff;
        if (point <= 0x10ffff && QChar::isPrint(point)) {
            return QString::fromUcs4(&point, 1);
        }
    }
    return {};
}

}

std::string specialKeyLabel(std::uint32_t keysym)
{
    if (keysym >= keysyms::f1 && keysym <= keysyms::f20) {
        // Appended rather than `"F" + …`: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
        std::string label = "F";
        // F5 is 0xffc2, and 0xffc2 - 0xffbe + 1 = 5.
        label += std::to_string(keysym - keysyms::f1 + 1);
        return label;
    }
    for (const auto &[code, label] : namedKeys) {
        if (code == keysym) {
            return label;
        }
    }
    return {};
}

std::uint32_t eventKeysym(const QKeyEvent &event)
{
    std::uint32_t keysym = event.nativeVirtualKey();
    if (keysym == 0) {
        keysym = keysymFromQtKey(event.key(), event.modifiers());
    }
    // The native keysym follows Shift and Caps Lock, so the same key may arrive as 'A' or 'a'.
    // Folding it keeps the stored code independent of both.
    if (keysym >= 'A' && keysym <= 'Z') {
        keysym += 'a' - 'A';
    } else if (keysym == isoLeftTab) {
        keysym = 0xff09;
    }
    return keysym;
}

bool isModifierKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        break;
    }
    // Catches modifiers that Qt reports under a key code not listed above; without native data
    // this is 0 and matches neither range.
    const std::uint32_t keysym = event.nativeVirtualKey();
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe0f); // modifiers, ISO levels
}

std::optional<KeyCombo> keyComboFromEvent(const QKeyEvent &event)
{
    if (isModifierKey(event)) {
        return std::nullopt;
    }
    const Qt::KeyboardModifiers flags = event.modifiers();
    std::uint32_t modifiers = 0;
    modifiers |= (flags & Qt::ControlModifier) ? KeyCombo::command : 0;
    modifiers |= (flags & Qt::AltModifier) ? KeyCombo::option : 0;
    modifiers |= (flags & Qt::MetaModifier) ? KeyCombo::control : 0;
    modifiers |= (flags & Qt::ShiftModifier) ? KeyCombo::shift : 0;

    const std::uint32_t keysym = eventKeysym(event);
    std::string label = specialKeyLabel(keysym);
    const bool functionKey = keysym >= keysyms::f1 && keysym <= keysyms::f20;
    // Shift is masked out before the test: Shift+A leaves 0 and is refused, Ctrl+Shift+A leaves
    // the command bit and passes, and Shift+F5 passes as a function key.
    if ((modifiers & ~KeyCombo::shift) == 0 && !functionKey) {
        return std::nullopt;
    }
    if (label.empty()) {
        // The keysym comes before the event's text because Ctrl+C carries the text U+0003, while
        // its keysym 'c' still gives the label "C".
        QString text = keysymText(keysym);
        if (text.isEmpty()) {
            text = event.text();
            if (text.size() != 1 || !text.at(0).isPrint()) {
                text.clear(); // Ctrl turns letters into control characters
            }
        }
        // The question mark keeps the label from being empty when neither source has a printable
        // character; the key code still identifies the key.
        label = text.isEmpty() ? "?" : text.toUpper().toStdString();
    }
    return KeyCombo { .keyCode = keysym, .carbonModifiers = modifiers, .keyLabel = std::move(label) };
}

}
