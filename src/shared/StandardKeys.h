#pragma once

#include <QKeySequence>
#include <QList>

class QAbstractButton;
class QAction;
class QKeyEvent;
class QShortcut;

namespace vantrelisk
{

// The keys of a standard command: the platform theme's, or the usual one where the theme gives none (qt6ct, for
// one, leaves Quit empty). Empty only for a command that has no usual key.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key);

// The action, button or shortcut answers to the standard command's keys. An action remembers the command in its
// "standardKey" property, so a walk over the menus can tell which ones must have a key.
void setStandardShortcut(QAction *action, QKeySequence::StandardKey key);
void setStandardShortcut(QAbstractButton *button, QKeySequence::StandardKey key);
void setStandardShortcut(QShortcut *shortcut, QKeySequence::StandardKey key);
// Whether a key press is one of the standard command's keys.
bool isStandardKey(const QKeyEvent *event, QKeySequence::StandardKey key);

}
