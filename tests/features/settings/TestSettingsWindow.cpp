#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "bridge-sim/BridgeSimulator.h"
#include "features/settings/HotkeysTab.h"
#include "features/settings/MacTriggersTab.h"
#include "features/settings/SettingsWindow.h"
#include "features/settings/SettingsWorld.h"
#include "shared/Buttons.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

// The window around the tabs: their order, its fixed size, and each tab drawn in light and dark.
class TestSettingsWindow final : public QObject
{
    Q_OBJECT

private slots:
    // Runs what the test left queued (a connection's run loop ending, its answers cancelled), which is never freed
    // otherwise.
    void cleanup() { testsupport::drainPostedEvents(); }
    void tabsInOrderAtAFixedSize();
    void everyTabDrawsWhole();
};

void TestSettingsWindow::tabsInOrderAtAFixedSize()
{
    settingstest::SettingsWorld world;
    SettingsWindow window(world.services());
    QStringList labels;
    for (int i = 0; i < window.tabs()->count(); ++i) {
        labels << window.tabs()->tabText(i);
    }
    QCOMPARE(
        labels, (QStringList { u"General"_s, u"Bridges"_s, u"Hotkeys"_s, u"Computer Triggers"_s, u"Performance"_s }));
    QCOMPARE(window.size(), QSize(680, 500));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(qobject_cast<HotkeysTab *>(window.tabs()->widget(2)));
    QVERIFY(qobject_cast<MacTriggersTab *>(window.tabs()->widget(3)));
}

void TestSettingsWindow::everyTabDrawsWhole()
{
    vrktest::SimulatedBridge live(vrktest::seedOptions());
    QVERIFY2(live.start(), qPrintable(live.sim->errorString()));
    settingstest::SettingsWorld world;
    world.app.addPairedBridge(live.info(), live.bridgeCredentials());
    world.app.addPairedBridge(
        vrktest::bridgeInfo("001788FFFE0000AA", "Garden house"), vrktest::keyFor("001788FFFE0000AA"));
    world.app.connections().back()->disconnectFromBridge();
    world.app.chooseBridge(world.app.connections().front()->id());
    QTRY_VERIFY(world.app.connections().front()->lastFullSync().has_value());
    world.integration.setWriteLimits({ .globalMs = 80, .lightMs = 120, .groupMs = 350 });
    HotkeyBinding hotkey;
    hotkey.combo = KeyCombo { .keyCode = 'l', .carbonModifiers = KeyCombo::control | KeyCombo::option, .keyLabel = "L" };
    hotkey.action = MacAction { .kind = MacAction::Kind::brighter, .value = 15.0 };
    world.integration.setHotkeys({ hotkey });
    world.integration.setTriggers({ MacTriggerRule {} });
    SettingsServices services = world.services();
    services.general = { .canCheckForUpdates = [] { return true; } };
    SettingsWindow window(std::move(services));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList names { u"general"_s, u"bridges"_s, u"hotkeys"_s, u"triggers"_s, u"performance"_s };
    // The buttons set in the small control size, by tab: all of one size, the platform's small one.
    const std::vector<QStringList> small { { u"tryLink"_s }, { u"makeCurrent"_s, u"reconnect"_s, u"remove"_s }, {},
        { u"test"_s }, {} };
    for (int i = 0; i < window.tabs()->count(); ++i) {
        window.tabs()->setCurrentIndex(i);
        QCoreApplication::sendPostedEvents(); // the new tab's layout settles
        VERIFY_NO_CLIPPED_TEXT(window);
        QStringList smallSeen;
        for (const QPushButton *button : window.tabs()->currentWidget()->findChildren<QPushButton *>()) {
            if (button->font() == controlFont(ControlSize::small)) {
                smallSeen << button->objectName();
            }
        }
        smallSeen.removeDuplicates();
        smallSeen.sort();
        QStringList wanted = small[std::size_t(i)];
        wanted.sort();
        QCOMPARE(smallSeen, wanted);
        // Every button stays inside the window, however long a row's texts are.
        for (const QPushButton *button : window.tabs()->currentWidget()->findChildren<QPushButton *>()) {
            if (button->isVisible()) {
                const QRect shown(button->mapTo(&window, QPoint(0, 0)), button->size());
                QVERIFY2(window.rect().contains(shown), qPrintable(button->text()));
            }
        }
        vrktest::saveShot(window, u"settings-"_s + names[i]);
    }
}

VRK_TEST_MAIN(TestSettingsWindow)
#include "TestSettingsWindow.moc"
