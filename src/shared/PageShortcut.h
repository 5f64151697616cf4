#pragma once

#include <functional>

#include <QKeyCombination>

class QKeySequence;
class QShortcut;
class QWidget;

namespace vantrelisk
{

// Whether the focused control uses the key itself, so that a page's key leaves it to the control: a text field its
// typing and editing (keys without Ctrl, Alt or Meta), a button, a check box, a combo box or a slider its Space.
// Lists and the sidebar use none: their Space chooses nothing worth keeping the key for.
bool focusUsesKey(const QWidget *focus, QKeyCombination key);

// A key that a section's page offers. It acts whenever the page is shown in the active window, wherever the focus
// is there (the sidebar, the toolbar, a control of the page, after an alert or a sheet closed), unless the focused
// control uses the key (`focusUsesKey`); while another section is current the page is not shown, and the key does
// nothing. Held keys do not repeat. The shortcut is the page's child, named `pageShortcutName`.
QShortcut *addPageShortcut(QWidget *page, const QKeySequence &keys, std::function<void()> act);
inline constexpr const char *pageShortcutName = "pageShortcut";

}
