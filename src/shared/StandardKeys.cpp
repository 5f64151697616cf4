/*
 * Resolves a standard command to key sequences, then puts them on actions, buttons and shortcuts
 * or compares a key press with them. Every route goes through `standardKeys`, which asks Qt's
 * bindings first and falls back to a built-in table when they hold nothing usable. The keys are
 * looked up anew on each call, while those already set on a control stay until it is set again.
 */
#include "shared/StandardKeys.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QShortcut>

namespace vantrelisk
{

namespace
{

// The keys most desktops give these commands.
QList<QKeySequence> usualKeys(QKeySequence::StandardKey key)
{
    switch (key) {
    case QKeySequence::Quit:
        return { QKeySequence(Qt::CTRL | Qt::Key_Q) };
    case QKeySequence::Preferences:
        return { QKeySequence(Qt::CTRL | Qt::Key_Comma) };
    case QKeySequence::Close:
        return { QKeySequence(Qt::CTRL | Qt::Key_W) };
    case QKeySequence::New:
        return { QKeySequence(Qt::CTRL | Qt::Key_N) };
    case QKeySequence::Open:
        return { QKeySequence(Qt::CTRL | Qt::Key_O) };
    case QKeySequence::Save:
        return { QKeySequence(Qt::CTRL | Qt::Key_S) };
    case QKeySequence::Copy:
        return { QKeySequence(Qt::CTRL | Qt::Key_C) };
    case QKeySequence::Cut:
        return { QKeySequence(Qt::CTRL | Qt::Key_X) };
    case QKeySequence::Paste:
        return { QKeySequence(Qt::CTRL | Qt::Key_V) };
    case QKeySequence::SelectAll:
        return { QKeySequence(Qt::CTRL | Qt::Key_A) };
    case QKeySequence::Undo:
        return { QKeySequence(Qt::CTRL | Qt::Key_Z) };
    case QKeySequence::Redo:
        return { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) };
    case QKeySequence::Find:
        return { QKeySequence(Qt::CTRL | Qt::Key_F) };
    case QKeySequence::Refresh:
        return { QKeySequence(Qt::Key_F5) };
    case QKeySequence::Delete:
        return { QKeySequence(Qt::Key_Delete) };
    case QKeySequence::Cancel:
        return { QKeySequence(Qt::Key_Escape) };
    default:
        return {};
    }
}

}

QList<QKeySequence> standardKeys(QKeySequence::StandardKey key)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    // An empty sequence left in the list would make it count as filled and keep the fallback from
    // being used.
    keys.removeAll(QKeySequence());
    return keys.isEmpty() ? usualKeys(key) : keys;
}

void setStandardShortcut(QAction *action, QKeySequence::StandardKey key)
{
    action->setShortcuts(standardKeys(key));
    action->setProperty("standardKey", int(key));
}

void setStandardShortcut(QAbstractButton *button, QKeySequence::StandardKey key)
{
    // A button holds one shortcut, so only the first key is used; with no keys `value(0)` yields
    // an empty sequence and the button gets none.
    button->setShortcut(standardKeys(key).value(0));
}

void setStandardShortcut(QShortcut *shortcut, QKeySequence::StandardKey key)
{
    shortcut->setKeys(standardKeys(key));
}

bool isStandardKey(const QKeyEvent *event, QKeySequence::StandardKey key)
{
    // Modifiers count in the comparison: Ctrl+Shift+Z matches the usual key of Redo but not Ctrl+Z
    // of Undo.
    const QKeySequence pressed(event->keyCombination());
    const QList<QKeySequence> keys = standardKeys(key);
    return std::any_of(keys.begin(), keys.end(), [&pressed](const QKeySequence &one) { return one == pressed; });
}

}
