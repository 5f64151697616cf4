#include "app/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QSystemTrayIcon>

#include "app/AppCommands.h"
#include "app/AppContext.h"
#include "app/RootView.h"
#include "app/SectionShortcuts.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QWidget *findSearchField(QWidget *root)
{
    if (root->property(WindowSearch::searchFieldProperty).toBool() && root->isVisible()) {
        return root;
    }
    for (QObject *child : root->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow()) {
            if (QWidget *found = findSearchField(widget)) {
                return found;
            }
        }
    }
    return nullptr;
}

}

bool WindowSearch::focus(QWidget *mainWindow)
{
    QWidget *window = QApplication::activeWindow();
    if (!window) {
        window = mainWindow;
    }
    if (!window) {
        return false; // no window to search: nothing to say either
    }
    if (QWidget *field = findSearchField(window)) {
        field->setFocus(Qt::ShortcutFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(field)) {
            edit->selectAll();
        }
        return true;
    }
    QApplication::beep();
    return false;
}

MainWindow::MainWindow(AppContext &context, LaunchServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_root(new RootView(context, this))
    , m_commands(nullptr)
{
    setObjectName(u"main"_s);
    setWindowTitle(u"Vantrelisk"_s);
    setUnifiedTitleAndToolBarOnMac(true);
    setCentralWidget(m_root);
    m_root->setMinimumSize(minimumContentSize);
    resize(1100, 720);
    m_commands = new AppCommands(*this, context.model, services);
}

MainWindow::~MainWindow() = default;

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    SectionShortcuts::install(m_context.model);
    emit shown();
}

WindowOpener::WindowOpener(MainWindow &window, AppModel &model)
    : m_window(&window)
    , m_model(model)
{
}

void WindowOpener::openMain(std::optional<AppSection> section)
{
    if (section) {
        m_model.setSelectedSection(*section);
    }
    if (!m_window) {
        return;
    }
    // Out of the taskbar if minimised, but a maximised or full-screen window stays so.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

MenuBarExtra::MenuBarExtra(WindowOpener &opener, bool shown, QObject *parent)
    : QObject(parent)
    , m_opener(opener)
    , m_icon(new QSystemTrayIcon(QApplication::windowIcon(), this))
{
    m_icon->setToolTip(u"Vantrelisk"_s);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this] { m_opener.openMain(); });
    setShown(shown);
}

void MenuBarExtra::setShown(bool shown)
{
    m_icon->setVisible(shown && QSystemTrayIcon::isSystemTrayAvailable());
}

bool MenuBarExtra::isShown() const
{
    return m_icon->isVisible();
}

}
