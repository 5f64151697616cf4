#include "shared/PageShortcut.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Every key a page has ever offered: most keys typed into a field are none of them, and need no search of the
// window's shortcuts.
QSet<int> &offeredKeys()
{
    static QSet<int> keys;
    return keys;
}

bool editsText(const QWidget *focus)
{
    const auto *combo = qobject_cast<const QComboBox *>(focus);
    return qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QTextEdit *>(focus)
        || qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus)
        || (combo && combo->isEditable());
}

// Gives the focused control a key it uses before a page's shortcut of that key would take it: Qt asks the focus
// first with a shortcut override, which text fields answer for their typing but buttons and sliders not for their
// Space.
class FocusKeepsKeys final : public QObject
{
public:
    static void install()
    {
        static QPointer<FocusKeepsKeys> installed;
        if (!installed) {
            installed = new FocusKeepsKeys(qApp);
            qApp->installEventFilter(installed);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride || watched != QApplication::focusWidget()) {
            return false;
        }
        auto *key = static_cast<QKeyEvent *>(event);
        const auto *focus = static_cast<QWidget *>(watched);
        if (!focusUsesKey(focus, key->keyCombination()) || !offeredByAPage(focus, key->keyCombination())) {
            return false;
        }
        key->accept(); // the key press goes to the control
        return true;
    }

private:
    using QObject::QObject;

    static bool offeredByAPage(const QWidget *focus, QKeyCombination combination)
    {
        if (!offeredKeys().contains(combination.toCombined())) {
            return false;
        }
        const QKeySequence keys(combination);
        const auto shortcuts = focus->window()->findChildren<QShortcut *>(QString::fromLatin1(pageShortcutName));
        return std::any_of(shortcuts.begin(), shortcuts.end(),
            [&](const QShortcut *shortcut) { return shortcut->isEnabled() && shortcut->keys().contains(keys); });
    }
};

}

bool focusUsesKey(const QWidget *focus, QKeyCombination key)
{
    if (!focus) {
        return false;
    }
    const Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key.keyboardModifiers() & chords) {
        return false; // a text field's own chords (copy, undo) are told to Qt by the field itself
    }
    if (editsText(focus)) {
        return true;
    }
    const bool space = key.key() == Qt::Key_Space || key.key() == Qt::Key_Select;
    return space
        && (qobject_cast<const QAbstractButton *>(focus) || qobject_cast<const QComboBox *>(focus)
            || qobject_cast<const QAbstractSlider *>(focus));
}

QShortcut *addPageShortcut(QWidget *page, const QKeySequence &keys, std::function<void()> act)
{
    FocusKeepsKeys::install();
    for (int i = 0; i < keys.count(); ++i) {
        offeredKeys().insert(keys[i].toCombined());
    }
    auto *shortcut = new QShortcut(keys, page);
    shortcut->setObjectName(QString::fromLatin1(pageShortcutName));
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, page, std::move(act));
    return shortcut;
}

}
