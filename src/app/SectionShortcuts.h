#pragma once

#include <optional>

#include <QObject>

#include "shell/AppSection.h"

class QKeyEvent;

namespace vantrelisk
{

class AppModel;

// Where a key press happens, as far as the section shortcuts care.
struct KeyWindowState
{
    bool hasKeyWindow = false;
    bool hasSheet = false; // a sheet or other modal dialog over the key window
    bool isPanel = false; // the key window is a dialog, a tool window or a popup
    bool editingText = false; // the focus is in a text field
};

// The section a key press selects: exactly Shift and Ctrl with a section's letter, in a main window without a
// sheet; Shift+Ctrl+Z stays redo while text is edited. `capsLock` fails the match as any other modifier would.
std::optional<AppSection> sectionForKey(
    int key, Qt::KeyboardModifiers modifiers, bool capsLock, const KeyWindowState &window);

// The key monitor of the section shortcuts, installed once for the process on the application object. It takes
// the key before the menus do, so the "Go" menu's own shortcut does not fire as well.
class SectionShortcuts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SectionShortcuts)

public:
    // Installs the monitor unless one is installed; returns the one in place.
    static SectionShortcuts *install(AppModel &model);
    static SectionShortcuts *monitor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SectionShortcuts(AppModel &model);
    std::optional<AppSection> sectionFor(const QKeyEvent &event) const;

    AppModel &m_model;
};

}
