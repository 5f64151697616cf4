/*
 * Builds a window of fixed size with one tab per settings page and hands each page the shared
 * objects it works on. All of this happens in the constructor, in the order the tabs appear.
 * General, Bridges and Performance are added unconditionally; Hotkeys and Computer Triggers only
 * when their center is given.
 */
#include "features/settings/SettingsWindow.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "features/settings/BridgesSettingsTab.h"
#include "features/settings/HotkeysTab.h"
#include "features/settings/MacTriggersTab.h"
#include "features/settings/PerformanceSettingsTab.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

SettingsWindow::SettingsWindow(SettingsServices services, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget(this))
{
    setObjectName(u"settingsWindow"_s);
    // Built anew at each opening, so the login toggle reads the entry again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Settings"_s);
    setFixedSize(fixedSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(false);
    // The tabs share the window's fixed width, which a larger desktop font would overrun: they keep the program's
    // own text size.
    m_tabs->tabBar()->setFont(textFont(TextStyle::body));

    // The model and the settings are dereferenced without a check, so both must be set. The
    // Performance tab keeps a reference to the settings, which must therefore outlive the window.
    QSettings &store = services.model->settings();
    m_tabs->addTab(new GeneralSettingsTab(store, *services.settings, std::move(services.general), m_tabs),
        symbolIcon(u"gearshape"), u"General"_s);
    m_tabs->addTab(new BridgesSettingsTab(*services.model, std::move(services.openMain), m_tabs),
        symbolIcon(u"server.rack"), u"Bridges"_s);
    // A null center leaves its tab out, and the later tabs move up by one, so a tab's index isn't
    // fixed.
    if (services.hotkeys) {
        m_tabs->addTab(new HotkeysTab(*services.model, *services.settings, *services.hotkeys, m_tabs),
            symbolIcon(u"keyboard"), u"Hotkeys"_s);
    }
    if (services.triggers) {
        m_tabs->addTab(new MacTriggersTab(*services.model, *services.settings, *services.triggers, nullptr, m_tabs),
            symbolIcon(u"laptopcomputer.and.arrow.down"), u"Computer Triggers"_s);
    }
    m_tabs->addTab(new PerformanceSettingsTab(*services.settings, m_tabs), symbolIcon(u"speedometer"),
        u"Performance"_s);
}

}
