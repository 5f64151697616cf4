/*
 * Builds a page of sections, fills their controls from two stores and connects each control back
 * to the store it came from. The tray flag is kept in the QSettings store, while login, taskbar
 * and fade time go through IntegrationSettings, whose change signals bring the taskbar toggle and
 * the fade list back in line. User input arrives through clicked and activated, which Qt does not
 * emit for changes made in code, so refreshing a control cannot write back. The tray flag also
 * decides whether the taskbar toggle can be used, so a change to it ends in refreshDock. Every
 * hook may be left empty and is tested before it is called.
 */
#include "features/settings/GeneralSettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

#include "features/integration/IntegrationSettings.h"
#include "shared/Buttons.h"
#include "shared/SettingsForm.h"
#include "shell/AppSettings.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// The order matters beyond display: a position here is also the index in the combo box, both when
// showing the stored value and when storing a pick.
const std::array<TransitionOption, 6> &transitionOptions()
{
    static const std::array<TransitionOption, 6> options {
        TransitionOption { u"Bridge default"_s, 0 },
        TransitionOption { u"Quick (0.1 s)"_s, 100 },
        TransitionOption { u"Smooth (0.4 s)"_s, 400 },
        TransitionOption { u"Slow (1 s)"_s, 1000 },
        TransitionOption { u"Gentle (2 s)"_s, 2000 },
        TransitionOption { u"Very slow (5 s)"_s, 5000 },
    };
    return options;
}

// Matches exactly, with no rounding to the nearest option: 400 gives index 2, 450 gives none.
std::optional<std::size_t> transitionOption(std::int64_t ms)
{
    for (std::size_t i = 0; i < transitionOptions().size(); ++i) {
        if (transitionOptions()[i].ms == ms) {
            return i;
        }
    }
    return std::nullopt;
}

// Locks in one case out of four: tray hidden and taskbar shown. With both off the toggle stays
// usable, so the user can still bring the taskbar entry back.
bool dockToggleEnabled(bool showMenuBarIcon, bool showDockIcon)
{
    return showMenuBarIcon || !showDockIcon;
}

// Both stores are held by reference and must outlive the tab.
GeneralSettingsTab::GeneralSettingsTab(
    QSettings &store, IntegrationSettings &settings, GeneralSettingsHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
{
    auto *presence = new SettingsSection({}, this);
    auto *login = new QWidget;
    auto *loginColumn = new QVBoxLayout(login);
    loginColumn->setContentsMargins(0, 0, 0, 0);
    loginColumn->setSpacing(2);
    m_launchAtLogin = new QCheckBox(u"Open at login"_s, login);
    m_launchAtLogin->setObjectName(u"launchAtLogin"_s);
    m_launchAtLogin->setChecked(IntegrationSettings::launchAtLogin());
    m_loginError = styledLabel({}, TextStyle::caption, Theme::red, login);
    m_loginError->setObjectName(u"loginError"_s);
    m_loginError->setWordWrap(true);
    // A hidden widget takes no space in the layout, so the error line leaves no gap until a change
    // fails.
    m_loginError->hide();
    loginColumn->addWidget(m_launchAtLogin);
    loginColumn->addWidget(m_loginError);
    presence->addRow(login);
    // clicked rather than toggled, because setLaunchAtLogin calls setChecked itself and would
    // otherwise be entered again.
    connect(m_launchAtLogin, &QCheckBox::clicked, this, &GeneralSettingsTab::setLaunchAtLogin);

    m_menuBar = new QCheckBox(u"Show in system tray"_s);
    m_menuBar->setObjectName(u"showMenuBarIcon"_s);
    m_menuBar->setChecked(settings::showMenuBarIcon.read(m_store));
    presence->addRow(m_menuBar);
    connect(m_menuBar, &QCheckBox::clicked, this, &GeneralSettingsTab::setShowMenuBarIcon);

    m_dock = new QCheckBox(u"Show in taskbar"_s);
    m_dock->setObjectName(u"showDockIcon"_s);
    m_dock->setToolTip(u"Vantrelisk always stays in the taskbar when the system tray icon is hidden."_s);
    presence->addRow(m_dock);
    connect(m_dock, &QCheckBox::clicked, this, [this](bool shown) { m_settings.setShowDockIcon(shown); });
    connect(&m_settings, &IntegrationSettings::showDockIconChanged, this, &GeneralSettingsTab::refreshDock);
    // The signal above reports later changes only, so the first state is read here.
    refreshDock();

    auto *fade = new SettingsSection({}, this);
    m_transition = new QComboBox;
    m_transition->setObjectName(u"transition"_s);
    // Added in table order, which keeps the box's index equal to the table's.
    for (const TransitionOption &option : transitionOptions()) {
        m_transition->addItem(option.label, QVariant::fromValue(qint64(option.ms)));
    }
    const auto showTransition = [this] {
        const std::optional<std::size_t> index = transitionOption(m_settings.defaultTransitionMs());
        // A stored fade that is no option shows none chosen and stays until the user picks one.
        m_transition->setCurrentIndex(index ? int(*index) : -1);
    };
    // The same lambda serves the first display and each later change of the setting.
    showTransition();
    // activated comes from a pick by the user, so the index is that of a real item.
    // currentIndexChanged would also report the -1 set for an unlisted value, which must not reach
    // the array.
    connect(m_transition, &QComboBox::activated, this,
        [this](int index) { m_settings.setDefaultTransitionMs(transitionOptions()[std::size_t(index)].ms); });
    connect(&m_settings, &IntegrationSettings::defaultTransitionMsChanged, this, showTransition);
    fade->addRow(u"Transition"_s, m_transition);
    fade->setFooter(u"Fade time used by hotkeys, computer triggers, links and the command line."_s);

    auto *anywhere = new SettingsSection(u"Automation from anywhere"_s, this);
    QLabel *command = styledLabel(u"vantrelisk intent all-off"_s, TextStyle::body, Theme::secondaryLabel);
    command->setObjectName(u"intentCommand"_s);
    command->setFont(monospacedFont(12));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    anywhere->addRow(u"Command line"_s, command);
    auto *links = new QWidget;
    auto *linkLine = new QHBoxLayout(links);
    linkLine->setContentsMargins(0, 0, 0, 0);
    linkLine->setSpacing(8);
    auto *example = new QLabel(u"vantrelisk://scene/Relax"_s, links);
    example->setObjectName(u"linkExample"_s);
    example->setFont(monospacedFont(12));
    example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Fixed, so the label stays at its hinted size and is not stretched when the row is wider.
    example->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *tryLink = new QPushButton(u"Try"_s, links);
    tryLink->setObjectName(u"tryLink"_s);
    setControlSize(tryLink, ControlSize::small);
    connect(tryLink, &QPushButton::clicked, this, [this] {
        if (m_hooks.openUrl) {
            m_hooks.openUrl(QUrl(u"vantrelisk://open"_s));
        }
    });
    linkLine->addWidget(example);
    linkLine->addWidget(tryLink);
    anywhere->addRow(u"Links"_s, links);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // makeUpdatesSection reads m_hooks, which the initializer list has already filled by now.
    layout->addWidget(makeSettingsPage({ presence, fade, makeUpdatesSection(), anywhere }, this));
}

// Stands in for the updater's own section (automatic checks, last check), which takes this place once it exists.
QWidget *GeneralSettingsTab::makeUpdatesSection()
{
    // The hook gets this tab as the parent for its widget, and what it returns replaces the whole
    // section, heading included.
    if (m_hooks.updatesSection) {
        return m_hooks.updatesSection(this);
    }
    auto *updates = new SettingsSection(u"Updates"_s, this);
    auto *check = new QPushButton(u"Check for Updates\u2026"_s);
    check->setObjectName(u"checkForUpdates"_s);
    // Asked once, while the section is built; without the hook the button is disabled.
    check->setEnabled(m_hooks.canCheckForUpdates && m_hooks.canCheckForUpdates());
    connect(check, &QPushButton::clicked, this, [this] {
        if (m_hooks.checkForUpdates) {
            m_hooks.checkForUpdates();
        }
    });
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(check);
    updates->addRow(row);
    return updates;
}

// Success also clears the message of an earlier failed try, so an old error does not stay beside a
// change that worked.
void GeneralSettingsTab::setLaunchAtLogin(bool enabled)
{
    QString error;
    if (m_settings.setLaunchAtLogin(enabled, &error)) {
        m_loginError->clear();
        m_loginError->hide();
    } else {
        m_loginError->setText(error);
        m_loginError->show();
    }
    // What the desktop will do, not what was asked: a failed change leaves the entry as it was.
    m_launchAtLogin->setChecked(IntegrationSettings::launchAtLogin());
}

// The flag is written first because refreshDock reads it back from the store, not from the
// checkbox. The box is set as well, since this method is public and can be called without a click.
void GeneralSettingsTab::setShowMenuBarIcon(bool shown)
{
    settings::showMenuBarIcon.write(m_store, shown);
    m_menuBar->setChecked(shown);
    if (m_hooks.showMenuBarIcon) {
        m_hooks.showMenuBarIcon(shown);
    }
    m_settings.applyActivationPolicy();
    refreshDock();
}

// Sets the tick and the lock together, as the lock depends on both flags: tray off and taskbar on
// gives a ticked, disabled box, and showing the tray icon again frees it.
void GeneralSettingsTab::refreshDock()
{
    const bool dock = m_settings.showDockIcon();
    m_dock->setChecked(dock);
    m_dock->setEnabled(dockToggleEnabled(settings::showMenuBarIcon.read(m_store), dock));
}

}
