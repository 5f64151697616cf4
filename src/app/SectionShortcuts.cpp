#include "app/SectionShortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "shell/AppModel.h"

namespace vantrelisk
{

namespace
{

QPointer<SectionShortcuts> installed;

constexpr quint32 x11LockMask = 0x2;

KeyWindowState keyWindowState()
{
    KeyWindowState state;
    QWidget *window = QApplication::activeWindow();
    state.hasKeyWindow = window != nullptr;
    if (!window) {
        return state;
    }
    state.isPanel = qobject_cast<QDialog *>(window) != nullptr || window->windowType() == Qt::Tool
        || window->windowType() == Qt::Popup;
    QWidget *modal = QApplication::activeModalWidget();
    state.hasSheet = modal != nullptr && modal != window;
    QWidget *focus = QApplication::focusWidget();
    state.editingText = qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus)
        || qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus);
    return state;
}

}

std::optional<AppSection> sectionForKey(
    int key, Qt::KeyboardModifiers modifiers, bool capsLock, const KeyWindowState &window)
{
    if (modifiers != (Qt::ShiftModifier | Qt::ControlModifier) || capsLock) {
        return std::nullopt;
    }
    if (key < Qt::Key_A || key > Qt::Key_Z) {
        return std::nullopt;
    }
    const QChar letter(char16_t(u'a' + (key - Qt::Key_A)));
    const auto &table = sectionShortcutTable();
    const auto found = table.find(letter);
    if (found == table.end()) {
        return std::nullopt;
    }
    if (!window.hasKeyWindow || window.hasSheet || window.isPanel) {
        return std::nullopt;
    }
    if (letter == u'z' && window.editingText) {
        return std::nullopt; // redo in the text being edited
    }
    return found->second;
}

SectionShortcuts *SectionShortcuts::install(AppModel &model)
{
    if (!installed) {
        installed = new SectionShortcuts(model);
        qApp->installEventFilter(installed);
    }
    return installed;
}

SectionShortcuts *SectionShortcuts::monitor()
{
    return installed;
}

SectionShortcuts::SectionShortcuts(AppModel &model)
    : QObject(&model)
    , m_model(model)
{
}

std::optional<AppSection> SectionShortcuts::sectionFor(const QKeyEvent &event) const
{
    const bool capsLock = QGuiApplication::platformName() == u"xcb" && (event.nativeModifiers() & x11LockMask) != 0;
    return sectionForKey(event.key(), event.modifiers(), capsLock, keyWindowState());
}

bool SectionShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    // A key press counts only as it comes from the window system, not when a widget sends one on. The shortcut
    // override that precedes it is taken however it is sent (Qt sends it itself in some paths): accepting it is what
    // keeps the "Go" menu's own shortcut from firing as well, and it changes nothing by itself.
    const bool keyPress = event->type() == QEvent::KeyPress && event->spontaneous();
    const bool shortcutOverride = event->type() == QEvent::ShortcutOverride;
    if ((!keyPress && !shortcutOverride) || !watched->isWidgetType()) {
        return QObject::eventFilter(watched, event);
    }
    auto *key = static_cast<QKeyEvent *>(event);
    const std::optional<AppSection> section = sectionFor(*key);
    if (!section) {
        return QObject::eventFilter(watched, event);
    }
    key->accept();
    if (keyPress) {
        m_model.setSelectedSection(*section);
    }
    return true;
}

}
