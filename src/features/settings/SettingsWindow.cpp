#include "features/settings/SettingsWindow.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "features/settings/BridgesSettingsTab.h"
#include "features/settings/PerformanceSettingsTab.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QWidget *placeholderPage(const QString &name, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    auto *dots = new QLabel(u"\u2026"_s, page);
    dots->setAlignment(Qt::AlignCenter);
    column->addWidget(dots);
    return page;
}

}

QWidget *makeHotkeysPage(QWidget *parent)
{
    return placeholderPage(u"hotkeysPage"_s, parent);
}

QWidget *makeMacTriggersPage(QWidget *parent)
{
    return placeholderPage(u"macTriggersPage"_s, parent);
}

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

    QSettings &store = services.model->settings();
    m_tabs->addTab(new GeneralSettingsTab(store, *services.settings, std::move(services.general), m_tabs),
        symbolIcon(u"gearshape"), u"General"_s);
    m_tabs->addTab(new BridgesSettingsTab(*services.model, std::move(services.openMain), m_tabs),
        symbolIcon(u"server.rack"), u"Bridges"_s);
    m_tabs->addTab(makeHotkeysPage(m_tabs), symbolIcon(u"keyboard"), u"Hotkeys"_s);
    m_tabs->addTab(makeMacTriggersPage(m_tabs), symbolIcon(u"laptopcomputer.and.arrow.down"), u"Computer Triggers"_s);
    m_tabs->addTab(
        new PerformanceSettingsTab(*services.settings, m_tabs), symbolIcon(u"speedometer"), u"Performance"_s);
}

}
