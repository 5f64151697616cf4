/*
 * Opens GeneralSettingsTab on a temporary profile and checks its controls in both directions: what
 * they show for a stored state, and what a click passes on to the settings, the autostart folder
 * or the callbacks handed to the tab. init first points XDG_CONFIG_HOME at an empty folder, which
 * the login tests fill or block. Stored state is prepared before the tab is built, and the tests
 * then look at both the widgets and the store behind them. Data functions supply the rows where
 * one check covers several starting states.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "features/settings/GeneralSettingsTab.h"
#include "features/settings/SettingsWorld.h"
#include "shell/AppSettings.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// A missing child ends the whole run through qFatal, since QVERIFY cannot return from a function
// with a result. Callers may therefore use the pointer unchecked.
template <class T> T *child(const QWidget &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    if (!found) {
        qFatal("no child %s", qPrintable(name));
    }
    return found;
}

}

// The General tab: the login entry as the desktop reads it, tray and taskbar presence, the default fade, and
// the links out of the window.
class TestGeneralSettingsTab final : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so an entry written by one row is gone for
    // the next.
    void init();
    void loginToggleShowsTheEntry_data();
    void loginToggleShowsTheEntry();
    void loginToggleWritesAndRemovesTheEntry();
    void failedLoginChangeShowsWhyAndTheRealState();
    void trayAndTaskbar_data();
    void trayAndTaskbar();
    void fadeTime_data();
    void fadeTime();
    void linksAndUpdates();

private:
    // Valid only after init has made the folder; it names the entry below the same folder that
    // XDG_CONFIG_HOME points at.
    QString autostartEntry() const { return m_config->filePath(u"autostart/vantrelisk.desktop"_s); }
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestGeneralSettingsTab::init()
{
    // The desktop's autostart folder, kept out of the user's own.
    m_config = std::make_unique<QTemporaryDir>();
    // Must be set before a test builds its tab, or the login toggle would read and write the
    // user's real autostart folder.
    qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
}

void TestGeneralSettingsTab::loginToggleShowsTheEntry_data()
{
    QTest::addColumn<QByteArray>("entry"); // empty: none
    QTest::addColumn<bool>("on");
    const QByteArray plain = "[Desktop Entry]\nType=Application\nName=Vantrelisk\nExec=vantrelisk\n";
    QTest::newRow("no entry") << QByteArray() << false;
    QTest::newRow("entry") << plain << true;
    // The file's presence alone does not decide the toggle: here and in the next row the entry
    // stays in place and still counts as off.
    QTest::newRow("hidden by the desktop") << plain + "Hidden=true\n" << false;
    QTest::newRow("switched off in GNOME") << plain + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("switched on in GNOME") << plain + "X-GNOME-Autostart-enabled=true\n" << true;
}

void TestGeneralSettingsTab::loginToggleShowsTheEntry()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, on);
    // An empty entry means no file and no autostart folder, not an empty file.
    if (!entry.isEmpty()) {
        QDir().mkpath(QFileInfo(autostartEntry()).path());
        // The file is local to this block, so its content is flushed and closed before the tab
        // reads it.
        QFile file(autostartEntry());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry);
    }
    settingstest::SettingsWorld world;
    GeneralSettingsTab tab(world.settings, world.integration, {});
    QCOMPARE(child<QCheckBox>(tab, u"launchAtLogin"_s)->isChecked(), on);
}

void TestGeneralSettingsTab::loginToggleWritesAndRemovesTheEntry()
{
    settingstest::SettingsWorld world;
    GeneralSettingsTab tab(world.settings, world.integration, {});
    auto *toggle = child<QCheckBox>(tab, u"launchAtLogin"_s);
    toggle->click();
    QVERIFY(QFile::exists(autostartEntry()));
    QVERIFY(toggle->isChecked());
    // The tab is never shown in this test, so isHidden is the check that says something; isVisible
    // would be false in any case.
    QVERIFY(child<QLabel>(tab, u"loginError"_s)->isHidden());

    // A second tab over the same world finds the entry on disk, which shows that the state is not
    // just remembered by the first tab's checkbox.
    GeneralSettingsTab reopened(world.settings, world.integration, {});
    QVERIFY(child<QCheckBox>(reopened, u"launchAtLogin"_s)->isChecked());
    toggle->click();
    QVERIFY(!QFile::exists(autostartEntry()));
    QVERIFY(!toggle->isChecked());
}

void TestGeneralSettingsTab::failedLoginChangeShowsWhyAndTheRealState()
{
    // A file where the autostart folder belongs: the entry cannot be written.
    QFile blocker(m_config->filePath(u"autostart"_s));
    // Opening for writing creates the file, and a folder of the same name can then no longer be
    // made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settingstest::SettingsWorld world;
    GeneralSettingsTab tab(world.settings, world.integration, {});
    // The error label is checked with isVisible below, which needs a shown window.
    tab.show();
    auto *toggle = child<QCheckBox>(tab, u"launchAtLogin"_s);
    auto *error = child<QLabel>(tab, u"loginError"_s);
    toggle->click();
    // The click would have checked the box; after the failed write it must fall back to what is
    // really on disk.
    QVERIFY(!toggle->isChecked());
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), u"The login item could not be written."_s);

    // With the obstacle gone the same toggle works, and its success also clears the earlier error.
    QVERIFY(blocker.remove());
    toggle->click();
    QVERIFY(toggle->isChecked());
    QVERIFY(!error->isVisible());
}

void TestGeneralSettingsTab::trayAndTaskbar_data()
{
    QTest::addColumn<bool>("trayBefore");
    QTest::addColumn<bool>("taskbar");
    QTest::addColumn<bool>("trayAfter");
    QTest::addColumn<bool>("taskbarEnabled");
    // The rows follow two rules: the taskbar box is enabled exactly when the tray icon is shown,
    // and the program gets a taskbar entry if the box is checked or the tray icon is hidden. With
    // tray on and taskbar off, hiding the tray leaves the box unchecked and locked, yet reports
    // true.
    QTest::addColumn<bool>("taskbarEntry"); // what the program is told after the change

    QTest::newRow("hiding the tray locks the taskbar on") << true << true << false << false << true;
    QTest::newRow("hiding the tray with the taskbar off still gives an entry") << true << false << false << true
                                                                                << true;
    QTest::newRow("showing the tray with the taskbar off drops the entry") << false << false << true << true << false;
    QTest::newRow("showing the tray with the taskbar on") << false << true << true << true << true;
}

void TestGeneralSettingsTab::trayAndTaskbar()
{
    QFETCH(bool, trayBefore);
    QFETCH(bool, taskbar);
    QFETCH(bool, trayAfter);
    QFETCH(bool, taskbarEnabled);
    QFETCH(bool, taskbarEntry);
    settingstest::SettingsWorld world;
    settings::showMenuBarIcon.write(world.settings, trayBefore);
    world.integration.setShowDockIcon(taskbar);
    std::vector<bool> policies;
    // Installed after the stored taskbar choice is set, so the list holds only what the tab
    // causes.
    world.integration.setActivationPolicyHandler([&policies](bool entry) { policies.push_back(entry); });
    std::vector<bool> trays;
    GeneralSettingsTab tab(world.settings, world.integration,
        { .showMenuBarIcon = [&trays](bool shown) { trays.push_back(shown); } });
    QVERIFY(policies.empty()); // showing the tab applies nothing

    child<QCheckBox>(tab, u"showMenuBarIcon"_s)->click();
    QCOMPARE(settings::showMenuBarIcon.read(world.settings), trayAfter);
    // Each list must hold exactly one value: a click that notified twice would fail here.
    QCOMPARE(trays, std::vector<bool> { trayAfter });
    QCOMPARE(policies, std::vector<bool> { taskbarEntry });
    auto *dock = child<QCheckBox>(tab, u"showDockIcon"_s);
    // The box keeps showing the stored choice even while it is locked, so the choice comes back
    // when the tray icon does.
    QCOMPARE(dock->isChecked(), taskbar);
    QCOMPARE(dock->isEnabled(), taskbarEnabled);
    QCOMPARE(dock->toolTip(), u"Vantrelisk always stays in the taskbar when the system tray icon is hidden."_s);
}

void TestGeneralSettingsTab::fadeTime_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing stored") << QVariant() << u"Bridge default"_s;
    QTest::newRow("an option") << QVariant(400) << u"Smooth (0.4 s)"_s;
    // A stored time that matches no option leaves the picker without a selection and its text
    // empty, instead of falling back to the default or the nearest option.
    QTest::newRow("no option") << QVariant(123) << QString();
    // This value does not fit an int; cut to 32 bits it would become -1, so it must be treated as
    // no option and not wrapped into another number.
    QTest::newRow("largest integer") << QVariant(qint64(9223372036854775807LL)) << QString();
    QTest::newRow("negative") << QVariant(-100) << QString();
}

void TestGeneralSettingsTab::fadeTime()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    settingstest::SettingsWorld world;
    if (stored.isValid()) {
        world.settings.setValue(IntegrationSettings::defaultTransitionKey, stored);
    }
    // world.integration was built before the value was stored, so a second IntegrationSettings
    // over the same store reads it afresh.
    IntegrationSettings reread(world.settings, world.bridges);
    GeneralSettingsTab tab(world.settings, reread, {});
    auto *picker = child<QComboBox>(tab, u"transition"_s);
    QStringList labels;
    for (int i = 0; i < picker->count(); ++i) {
        labels << picker->itemText(i);
    }
    QCOMPARE(labels,
        (QStringList { u"Bridge default"_s, u"Quick (0.1 s)"_s, u"Smooth (0.4 s)"_s, u"Slow (1 s)"_s,
            u"Gentle (2 s)"_s, u"Very slow (5 s)"_s }));
    QCOMPARE(picker->currentText(), shown);
    // Opening the tab must not write: an unknown time stays as it was, and a missing one still
    // reads as an invalid QVariant.
    QCOMPARE(world.settings.value(IntegrationSettings::defaultTransitionKey), stored); // kept until a choice

    picker->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it. Index 3 is "Slow (1 s)" and must be stored as 1000.
    emit picker->activated(3);
    QCOMPARE(reread.defaultTransitionMs(), 1000);
    QCOMPARE(world.settings.value(IntegrationSettings::defaultTransitionKey).toLongLong(), 1000);
}

void TestGeneralSettingsTab::linksAndUpdates()
{
    settingstest::SettingsWorld world;
    std::vector<QUrl> opened;
    int checks = 0;
    GeneralSettingsTab tab(world.settings, world.integration,
        { .openUrl = [&opened](const QUrl &url) { opened.push_back(url); },
            .canCheckForUpdates = [] { return true; },
            .checkForUpdates = [&checks] { ++checks; } });
    QCOMPARE(child<QLabel>(tab, u"linkExample"_s)->text(), u"vantrelisk://scene/Relax"_s);
    QCOMPARE(child<QLabel>(tab, u"intentCommand"_s)->text(), u"vantrelisk intent all-off"_s);
    child<QPushButton>(tab, u"tryLink"_s)->click();
    // The button opens the plain "open" link, not the scene link shown as the example.
    QCOMPARE(opened, std::vector<QUrl> { QUrl(u"vantrelisk://open"_s) });
    child<QPushButton>(tab, u"checkForUpdates"_s)->click();
    QCOMPARE(checks, 1);

    // The answer of canCheckForUpdates decides whether the button is enabled; the callbacks left
    // out here stay empty.
    GeneralSettingsTab noFeed(world.settings, world.integration, { .canCheckForUpdates = [] { return false; } });
    QVERIFY(!child<QPushButton>(noFeed, u"checkForUpdates"_s)->isEnabled());
}

VRK_TEST_MAIN(TestGeneralSettingsTab)
#include "TestGeneralSettingsTab.moc"
