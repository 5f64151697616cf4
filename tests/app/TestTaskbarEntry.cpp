#include <algorithm>
#include <memory>

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "app/TaskbarEntry.h"
#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "support/Profile.h"
#include "support/X11TestDisplay.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

const std::string skip = "_NET_WM_STATE_SKIP_TASKBAR";

vrktest::VirtualDisplay &virtualDisplay()
{
    static vrktest::VirtualDisplay display;
    return display;
}

// A session bus address where no bus listens, for this process and the program it starts: the virtual display
// has no session of its own.
QString noBusAddress()
{
    static const QTemporaryDir dir;
    return u"unix:path="_s + dir.filePath(u"no-bus"_s);
}

bool listedIn(const std::vector<std::string> &states)
{
    return std::find(states.begin(), states.end(), skip) == states.end();
}

class NoBridges final : public ConnectionSource
{
public:
    std::vector<pellanor::BridgeConnection *> connections() const override { return {}; }
    pellanor::BridgeConnection *current() const override { return nullptr; }
};

}

// The main window's taskbar entry on a real X11 window of Qt's, on a virtual display of the test's own with a
// window manager that keeps EWMH's states; the program itself started there.
class TestTaskbarEntry final : public QObject
{
    Q_OBJECT

public:
    // The application runs on the virtual display, so Qt's own windows are X11 windows. On xcb the first shown
    // window starts Qt's accessibility bridge, which looks for the session bus; with no address libdbus would try
    // to start a bus for the display with dbus-launch, and where that fails it loses the message it read back.
    static void initMain()
    {
        if (virtualDisplay().start()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            qputenv("DISPLAY", virtualDisplay().name().toLocal8Bit());
            qputenv("DBUS_SESSION_BUS_ADDRESS", noBusAddress().toLocal8Bit());
        }
    }

private slots:
    void initTestCase();
    void theStateIsInPlaceWhenTheWindowIsFirstMapped_data();
    void theStateIsInPlaceWhenTheWindowIsFirstMapped();
    void aShownWindowFollowsTheSettings();
    void aHiddenWindowTakesTheStateAtItsNextShow();
    void theProgramAppliesTheSettingAtStart_data();
    void theProgramAppliesTheSettingAtStart();

private:
    // Shows or hides the window and waits for the window manager to map or withdraw it.
    bool showAndMap(QWidget &window);
    bool hideAndWithdraw(QWidget &window);
    std::vector<std::string> states(QWidget &window);
    // The skip-taskbar requests sent for the window, from the given one of all requests on.
    std::size_t requestsFor(xcb_window_t window, std::size_t from = 0) const;

    std::unique_ptr<vrktest::FakeWindowManager> m_wm;
};

void TestTaskbarEntry::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb") {
        QSKIP("No Xvfb to run an X server on: the taskbar state needs one.");
    }
    m_wm = std::make_unique<vrktest::FakeWindowManager>(virtualDisplay().name());
    QVERIFY(m_wm->isRunning());
}

bool TestTaskbarEntry::showAndMap(QWidget &window)
{
    window.resize(300, 200);
    window.show();
    const auto id = xcb_window_t(window.winId());
    return QTest::qWaitFor([&] { return m_wm->pump(), m_wm->manages(id); }, 10'000);
}

bool TestTaskbarEntry::hideAndWithdraw(QWidget &window)
{
    const auto id = xcb_window_t(window.winId());
    window.hide();
    return QTest::qWaitFor([&] { return m_wm->pump(), !m_wm->manages(id); }, 10'000);
}

std::vector<std::string> TestTaskbarEntry::states(QWidget &window)
{
    m_wm->pump();
    return m_wm->states(xcb_window_t(window.winId()));
}

std::size_t TestTaskbarEntry::requestsFor(xcb_window_t window, std::size_t from) const
{
    // Qt asks for states of its own when it maps a window.
    const xcb_atom_t skipAtom = m_wm->atom(skip.c_str());
    return std::size_t(std::count_if(m_wm->requests().begin() + std::ptrdiff_t(from), m_wm->requests().end(),
        [window, skipAtom](const vrktest::FakeWindowManager::StateRequest &request) {
            return request.window == window
                && std::find(request.states.begin(), request.states.end(), skipAtom) != request.states.end();
        }));
}

void TestTaskbarEntry::theStateIsInPlaceWhenTheWindowIsFirstMapped_data()
{
    QTest::addColumn<bool>("asked"); // of the policy
    QTest::addColumn<bool>("trayIcon"); // shown
    QTest::addColumn<bool>("listed");
    QTest::newRow("left out") << false << true << false;
    QTest::newRow("listed") << true << true << true;
    QTest::newRow("left out, but no tray icon shows") << false << false << true;
}

void TestTaskbarEntry::theStateIsInPlaceWhenTheWindowIsFirstMapped()
{
    QFETCH(bool, asked);
    QFETCH(bool, trayIcon);
    QFETCH(bool, listed);
    QWidget window;
    TaskbarEntry entry(window, asked);
    entry.setTrayIconShown([trayIcon] { return trayIcon; });
    QVERIFY(showAndMap(window));
    const auto id = xcb_window_t(window.winId());
    QCOMPARE(listedIn(m_wm->statesAtMap(id)), listed);

    // The launch applies the policy again right after the first show: no request, so no flicker in the taskbar.
    entry.setListed(asked);
    QCOMPARE(listedIn(states(window)), listed);
    QCOMPARE(requestsFor(id), 0u);
    QCOMPARE(m_wm->clientWritesWhileManaged(id), 0);
}

void TestTaskbarEntry::aShownWindowFollowsTheSettings()
{
    vrktest::TemporaryProfile profile;
    NoBridges bridges;
    IntegrationSettings settings(profile.settings, bridges);
    QWidget window;
    TaskbarEntry entry(window, settings.wantsTaskbarEntry());
    bool trayIconShows = true;
    entry.setTrayIconShown([&trayIconShows] { return trayIconShows; });
    settings.setActivationPolicyHandler([&entry](bool listed) { entry.setListed(listed); });
    QVERIFY(showAndMap(window));
    const auto id = xcb_window_t(window.winId());
    QVERIFY(listedIn(states(window)));

    struct Step
    {
        const char *what;
        bool dock;
        bool tray; // the setting
        bool trayIconShows; // whether the desktop has a tray for it
        bool listed;
    };
    const Step steps[] = {
        { "taskbar off, tray shown", false, true, true, false },
        { "tray hidden: the taskbar entry returns", false, false, false, true },
        { "tray shown again", false, true, true, false },
        { "the desktop's tray goes: the entry returns though the setting asks for the icon", false, true, false, true },
        { "a tray comes back", false, true, true, false },
        { "taskbar on", true, true, true, true },
        { "tray hidden with the taskbar on", true, false, false, true },
        { "taskbar off on a desktop without a tray", false, true, false, true },
    };
    std::size_t requests = 0;
    bool wasListed = true;
    for (const Step &step : steps) {
        profile.settings.setValue(IntegrationSettings::showMenuBarIconKey, step.tray);
        trayIconShows = step.trayIconShows;
        if (step.dock != settings.showDockIcon()) {
            settings.setShowDockIcon(step.dock);
        } else {
            settings.applyActivationPolicy();
        }
        QVERIFY2(listedIn(states(window)) == step.listed, step.what);
        requests += step.listed != wasListed ? 1 : 0;
        QVERIFY2(requestsFor(id) == requests, step.what);
        wasListed = step.listed;
    }
    QCOMPARE(m_wm->clientWritesWhileManaged(id), 0);
}

void TestTaskbarEntry::aHiddenWindowTakesTheStateAtItsNextShow()
{
    QWidget window;
    TaskbarEntry entry(window, false);
    QVERIFY(showAndMap(window));
    const auto id = xcb_window_t(window.winId());
    QVERIFY(!listedIn(states(window)));

    // The window manager drops the states of a withdrawn window; the next show must bring ours back.
    QVERIFY(hideAndWithdraw(window));
    QVERIFY(listedIn(states(window)));
    QVERIFY(showAndMap(window));
    QVERIFY(!listedIn(m_wm->statesAtMap(id)));

    // A change while hidden is asked of nobody and is in place at the next map.
    QVERIFY(hideAndWithdraw(window));
    entry.setListed(true);
    QVERIFY(showAndMap(window));
    QVERIFY(listedIn(m_wm->statesAtMap(id)));
    entry.setListed(false);
    QVERIFY(!listedIn(states(window)));
    QCOMPARE(requestsFor(id), 1u);
    QCOMPARE(m_wm->clientWritesWhileManaged(id), 0);
}

void TestTaskbarEntry::theProgramAppliesTheSettingAtStart_data()
{
    QTest::addColumn<QString>("stored"); // "VRKShowDockIcon" in the settings file, if any
    QTest::addColumn<bool>("tray"); // the desktop has one
    QTest::addColumn<bool>("listed");
    QTest::newRow("taskbar off") << u"false"_s << true << false;
    QTest::newRow("taskbar off on a desktop without a tray") << u"false"_s << false << true;
    QTest::newRow("nothing stored") << QString() << true << true;
}

void TestTaskbarEntry::theProgramAppliesTheSettingAtStart()
{
    QFETCH(QString, stored);
    QFETCH(bool, tray);
    QFETCH(bool, listed);
    m_wm->setSystemTray(tray);
    const auto noTray = qScopeGuard([this] { m_wm->setSystemTray(false); });
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(u"config"_s);
    if (!stored.isEmpty()) {
        QSettings file(config + u"/zerkavo/vantrelisk.taskbartest.conf"_s, QSettings::IniFormat);
        file.setValue(IntegrationSettings::showDockIconKey, stored);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, virtualDisplay().name());
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, config);
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    environment.insert(u"TMPDIR"_s, home.path());
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, noBusAddress());
    environment.insert(u"QT_LOGGING_RULES"_s, u"io.zerkavo.vantrelisk.hotkeys.info=true"_s); // read below

    m_wm->pump();
    const std::size_t mappedBefore = m_wm->mappings().size();
    const std::size_t requestsBefore = m_wm->requests().size();
    const std::size_t docksBefore = m_wm->dockRequests().size();
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VRK_PROGRAM), { u"--profile"_s, u"taskbartest"_s });
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT((m_wm->pump(), m_wm->mappings().size() > mappedBefore), 30'000);
    // Its main window, the one window it shows at start, carried the state when it was first mapped.
    QCOMPARE(m_wm->mappings().size(), mappedBefore + 1);
    const xcb_window_t main = m_wm->mappings().back().window;
    QCOMPARE(listedIn(m_wm->mappings().back().states), listed);
    // The launch's own application of the policy, which comes before the hot keys are registered, changed nothing.
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += program.readAllStandardError(), log.contains("registered 0 hotkeys")), 30'000);
    m_wm->pump();
    QCOMPARE(listedIn(m_wm->states(main)), listed);
    QCOMPARE(requestsFor(main, requestsBefore), 0u);
    QCOMPARE(m_wm->clientWritesWhileManaged(main), 0);
    // The tray icon, the other way back to the window, reached the tray wherever there was one.
    QCOMPARE(m_wm->dockRequests().size() > docksBefore, tray);

    program.terminate();
    QVERIFY(program.waitForFinished(10'000));
}

VRK_TEST_MAIN(TestTaskbarEntry)
#include "TestTaskbarEntry.moc"
