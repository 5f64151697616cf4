#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>

#include "app/AppCommands.h"
#include "app/AppContext.h"
#include "app/RootView.h"
#include "app/SectionShortcuts.h"
#include "features/integration/tray/MenuBarModel.h"
#include "features/integration/tray/MenuBarPanel.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/AccessibleTree.h"
#include "shared/TabLeavesViews.h"
#include "shared/Theme.h"
#include "shared/WheelGuard.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

Q_LOGGING_CATEGORY(vrkTrayLog, "io.zerkavo.vantrelisk.tray")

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

std::optional<QRect> restoredPlacement(const QRect &stored, const QList<QRect> &screens)
{
    // Enough of the title bar above the content to take hold of it.
    constexpr int grabWidth = 100;
    constexpr int grabHeight = 40;
    if (!stored.isValid()) {
        return std::nullopt;
    }
    const QRect topBand(stored.left(), stored.top() - grabHeight, stored.width(), 2 * grabHeight);
    for (const QRect &screen : screens) {
        if (const QRect shown = screen & topBand; shown.width() >= std::min(grabWidth, stored.width())
            && shown.height() >= grabHeight / 2) {
            return stored;
        }
    }
    return std::nullopt;
}

QString mainWindowTitle(const AppModel &model)
{
    return model.connections().empty() ? u"Vantrelisk"_s : sectionTitle(model.shownSection());
}

MainWindow::MainWindow(AppContext &context, LaunchServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_root(new RootView(context, this))
    , m_commands(nullptr)
{
    installWheelGuard();
    installTabLeavesViews();
    installAccessibleTree();
    setObjectName(u"main"_s);
    const auto followSection = [this] { setWindowTitle(mainWindowTitle(m_context.model)); };
    connect(&context.model, &AppModel::selectedSectionChanged, this, followSection);
    connect(&context.model, &AppModel::connectionsChanged, this, followSection);
    followSection();
    setUnifiedTitleAndToolBarOnMac(true);
    setCentralWidget(m_root);
    m_root->setMinimumSize(minimumContentSize);
    resize(1100, 720);
    restorePlacement();
    m_commands = new AppCommands(*this, context.model, services);
}

// A quit with the window open saves here; closing it first saves in closeEvent.
MainWindow::~MainWindow()
{
    if (isVisible()) {
        savePlacement();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    savePlacement();
    QMainWindow::closeEvent(event);
}

void MainWindow::restorePlacement()
{
    QSettings &store = m_context.model.settings();
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens()) {
        screens << screen->availableGeometry();
    }
    if (const std::optional<QRect> placed = restoredPlacement(settings::mainWindowFrame.read(store), screens)) {
        setGeometry(*placed);
    }
    if (settings::mainWindowMaximized.read(store)) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void MainWindow::savePlacement()
{
    QSettings &store = m_context.model.settings();
    // A maximised or full-screen window keeps the geometry it returns to.
    const bool spread = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    settings::mainWindowFrame.write(store, spread ? normalGeometry() : geometry());
    settings::mainWindowMaximized.write(store, bool(windowState() & Qt::WindowMaximized));
}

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

void WindowOpener::openSettings()
{
    if (m_window) {
        m_window->commands().showSettings();
    }
}

MenuBarExtra::MenuBarExtra(
    WindowOpener &opener, AppModel &model, IntegrationSettings &settings, bool shown, QObject *parent)
    : QObject(parent)
    , m_opener(opener)
    , m_model(model)
    , m_settings(settings)
    , m_bridges(model)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this] { showPanel(); });
    connect(&m_model, &AppModel::connectionsChanged, this, [this] {
        watchBridges();
        if (m_panel) {
            m_panel->refresh();
        }
    });
    connect(&m_model, &AppModel::selectedBridgeIDChanged, this, [this] {
        if (m_panel) {
            m_panel->refresh();
        }
    });
    watchBridges();
    setShown(shown);
}

MenuBarExtra::~MenuBarExtra()
{
    delete m_panel;
}

void MenuBarExtra::setShown(bool shown)
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (shown && !available) {
        qCInfo(vrkTrayLog) << "This desktop has no system tray: the tray icon and its panel are unavailable.";
    }
    m_icon->setVisible(shown && available);
}

bool MenuBarExtra::isShown() const
{
    return m_icon->isVisible();
}

void MenuBarExtra::watchBridges()
{
    m_watchers.clear();
    for (pellanor::BridgeConnection *connection : m_model.connections()) {
        auto watcher = std::make_unique<pellanor::ConnectionWatcher>(*connection,
            std::vector<pellanor::ResourceType> { pellanor::ResourceType::groupedLight,
                pellanor::ResourceType::bridgeHome });
        connect(watcher.get(), &pellanor::ConnectionWatcher::changed, this, &MenuBarExtra::updateIcon);
        m_watchers.push_back(std::move(watcher));
    }
    updateIcon();
}

void MenuBarExtra::updateIcon()
{
    const bool on = homeIsOn(m_model.connections());
    const QPalette palette = QApplication::palette();
    m_icon->setIcon(symbolIcon(on ? u"lightbulb.fill"_s : u"lightbulb"_s,
        on ? Theme::color(Theme::yellow, palette) : Theme::color(Theme::secondaryLabel, palette)));
    m_icon->setToolTip(on ? u"Vantrelisk \u2014 lights on"_s : u"Vantrelisk \u2014 all off"_s);
}

void MenuBarExtra::showPanel()
{
    if (!m_panel) {
        m_panel = new MenuBarPanel(m_bridges, m_settings,
            MenuBarActions { .chooseBridge = [this](const std::string &id) { m_model.chooseBridge(id); },
                .addBridge = [this] { m_model.setAddingBridge(true); },
                .openMain = [this] { m_opener.openMain(); },
                .openSettings = [this] { m_opener.openSettings(); },
                .quit = [] { QApplication::quit(); } });
        m_panel->setWindowFlags(Qt::Popup);
    }
    m_panel->refresh();
    m_panel->adjustSize();
    // Beside the pointer, which is on the tray icon, kept on the screen.
    const QPoint pointer = QCursor::pos();
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (QScreen *screen = QGuiApplication::screenAt(pointer)) {
        area = screen->availableGeometry();
    }
    QPoint topLeft(pointer.x() - m_panel->width() / 2, pointer.y());
    if (topLeft.y() + m_panel->height() > area.bottom()) {
        topLeft.setY(pointer.y() - m_panel->height());
    }
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - m_panel->width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - m_panel->height())));
    m_panel->move(topLeft);
    m_panel->show();
}

}
