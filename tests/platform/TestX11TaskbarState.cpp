/*
 * Checks how X11TaskbarState::setListed() takes a window off the taskbar and puts it back, against
 * a fake window manager on a virtual display. A Client plays the program: it owns the connection
 * that X11TaskbarState works on, and its window starts unmapped. The tests expect the window's own
 * property to be edited while it is withdrawn, and a request to the window manager once it is
 * managed. They call pump() before reading what the window manager saw, and compare request counts
 * with an earlier reading because one window manager serves the whole run.
 */
#include <memory>

#include <QTest>

#include <xcb/xcb.h>

#include "platform/X11TaskbarState.h"
#include "support/X11TestDisplay.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// Decides which path is expected: withdrawn means never mapped, while shown and minimised are both
// managed.
enum class Phase
{
    withdrawn,
    shown,
    minimised
};

// EWMH numbers its state actions 0 for remove and 1 for add, so -1 can stand for no request at
// all.
constexpr int noRequest = -1;
constexpr int removeRequest = 0;
constexpr int addRequest = 1;

const QString above = u"_NET_WM_STATE_ABOVE"_s;
const QString skip = u"_NET_WM_STATE_SKIP_TASKBAR"_s;

// Keeps the order of the atoms, so the comparisons also check that the skip state is added at the
// end and the others stay in place.
QStringList names(const std::vector<std::string> &states)
{
    QStringList list;
    for (const std::string &state : states) {
        list << QString::fromStdString(state);
    }
    return list;
}

// The program's side: a connection of its own with one top-level window on it.
struct Client
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
    std::vector<xcb_window_t> windows;

    explicit Client(const QString &display)
    {
        connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        window = createWindow();
    }
    xcb_window_t createWindow()
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t created = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, created, screen->root, 0, 0, 200, 100, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // The id is made up on the client's side. After this the window exists on the server, and
        // other connections can use the id.
        sync();
        windows.push_back(created);
        return created;
    }
    // Gone before the connection closes, so the window manager hears of it before the next test's windows, which
    // may have the same ids.
    ~Client()
    {
        // The list may hold a window that a test has destroyed already. The request then only
        // brings an error event, which xcb queues without ending the program.
        for (xcb_window_t created : windows) {
            xcb_destroy_window(connection, created);
        }
        sync();
        xcb_disconnect(connection);
    }
    // A round trip: the reply comes after the server has handled all earlier requests on this
    // connection, so other clients can see their effect.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
    // Replaces the whole list, so an empty one leaves a property of length zero. Used before
    // mapping, which keeps these writes out of the count of client writes while managed.
    void writeStates(const vrktest::FakeWindowManager &wm, const QStringList &states)
    {
        std::vector<xcb_atom_t> atoms;
        for (const QString &state : states) {
            atoms.push_back(wm.atom(state.toLatin1().constData()));
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wm.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
            std::uint32_t(atoms.size()), atoms.data());
        sync();
    }
    void map()
    {
        // A window manager that redirects its root's children receives this as a request and does
        // the mapping itself, so the tests pump it before they treat the window as managed.
        xcb_map_window(connection, window);
        sync();
    }
};

}

// The skip-taskbar state of a raw X11 window on a virtual display, under a window manager that applies EWMH's
// state requests.
class TestX11TaskbarState final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void stateFollowsTheWindowsPhase_data();
    void stateFollowsTheWindowsPhase();
    void aManagedWindowIsLeftToItsWindowManager();
    void aWindowThatIsGoneIsRefused();

private:
    vrktest::VirtualDisplay m_display;
    // Declared after the display, so it is destroyed first, while the server still runs.
    std::unique_ptr<vrktest::FakeWindowManager> m_wm;
};

void TestX11TaskbarState::initTestCase()
{
    if (!m_display.start()) {
        QSKIP("No Xvfb to run an X server on: window states need one.");
    }
    m_wm = std::make_unique<vrktest::FakeWindowManager>(m_display.name());
    QVERIFY(m_wm->isRunning());
}

void TestX11TaskbarState::init()
{
    // Runs before each test function and each data row. This undoes the setting of the test that
    // makes the window manager ignore requests, and pump() clears what the last client left
    // behind.
    m_wm->setAppliesRequests(true);
    m_wm->pump();
}

void TestX11TaskbarState::stateFollowsTheWindowsPhase_data()
{
    // Each row gives the window's phase, the states it has beforehand, the value passed to
    // setListed(), the states expected afterwards and the action asked of the window manager.
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QStringList>("earlier");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("request");

    // A withdrawn window: its own property, every other state kept, and no word to the window manager.
    QTest::newRow("withdrawn, leaves") << Phase::withdrawn << QStringList { above } << false
                                       << QStringList { above, skip } << noRequest;
    QTest::newRow("withdrawn, returns") << Phase::withdrawn << QStringList { skip, above } << true
                                        << QStringList { above } << noRequest;
    QTest::newRow("withdrawn, last state goes")
        << Phase::withdrawn << QStringList { skip } << true << QStringList {} << noRequest;
    // This row and the next ask for what already holds: the state must not be listed twice, nor
    // anything else change.
    QTest::newRow("withdrawn, already out")
        << Phase::withdrawn << QStringList { skip } << false << QStringList { skip } << noRequest;
    QTest::newRow("withdrawn, already in") << Phase::withdrawn << QStringList {} << true << QStringList {} << noRequest;
    // A managed window: asked of the window manager, which changes the property.
    QTest::newRow("shown, leaves") << Phase::shown << QStringList { above } << false << QStringList { above, skip }
                                   << addRequest;
    QTest::newRow("shown, returns") << Phase::shown << QStringList { skip } << true << QStringList {} << removeRequest;
    QTest::newRow("minimised, leaves") << Phase::minimised << QStringList {} << false << QStringList { skip }
                                       << addRequest;
}

void TestX11TaskbarState::stateFollowsTheWindowsPhase()
{
    QFETCH(Phase, phase);
    QFETCH(QStringList, earlier);
    QFETCH(bool, listed);
    QFETCH(QStringList, expected);
    QFETCH(int, request);

    Client client(m_display.name());
    // Written before the window is mapped, while the property is still the program's to change.
    client.writeStates(*m_wm, earlier);
    if (phase != Phase::withdrawn) {
        client.map();
        m_wm->pump();
        QVERIFY(m_wm->manages(client.window));
    }
    if (phase == Phase::minimised) {
        m_wm->iconify(client.window);
    }
    const std::size_t requestsBefore = m_wm->requests().size();

    X11TaskbarState state(client.connection);
    // For a managed window the property has not changed yet; that happens when the window manager
    // handles the request in pump().
    QVERIFY(state.setListed(client.window, listed));
    m_wm->pump();
    QCOMPARE(names(m_wm->states(client.window)), expected);

    if (request == noRequest) {
        // An unchanged count proves that the change came from a direct write. Mapping then shows
        // that the window manager finds the same states when it takes the window over.
        QCOMPARE(m_wm->requests().size(), requestsBefore);
        // What the window manager reads when the window is mapped.
        client.map();
        m_wm->pump();
        QCOMPARE(names(m_wm->statesAtMap(client.window)), expected);
        return;
    }
    // Exactly one more, so back() below is the request this call sent.
    QCOMPARE(m_wm->requests().size(), requestsBefore + 1);
    const vrktest::FakeWindowManager::StateRequest &sent = m_wm->requests().back();
    QCOMPARE(sent.window, client.window);
    QCOMPARE(int(sent.action), request);
    // Names the skip state alone, even where the window has others such as above.
    QCOMPARE(sent.states, std::vector<xcb_atom_t> { m_wm->atom("_NET_WM_STATE_SKIP_TASKBAR") });
    QCOMPARE(sent.source, 1u); // a normal application
    // The property did change, so with no client writes counted the change came from the window
    // manager.
    QCOMPARE(m_wm->clientWritesWhileManaged(client.window), 0);
}

void TestX11TaskbarState::aManagedWindowIsLeftToItsWindowManager()
{
    // One that knows no such state ignores the request: the program must not write the property behind its back.
    m_wm->setAppliesRequests(false);
    Client client(m_display.name());
    client.map();
    m_wm->pump();
    const std::size_t requestsBefore = m_wm->requests().size();

    X11TaskbarState state(client.connection);
    // True although nothing will change: the result tells that the request went out, not that it
    // was applied.
    QVERIFY(state.setListed(client.window, false));
    m_wm->pump();
    QCOMPARE(m_wm->requests().size(), requestsBefore + 1);
    // With the request ignored, a skip state here could only have come from the program.
    QCOMPARE(names(m_wm->states(client.window)), QStringList {});
    QCOMPARE(m_wm->clientWritesWhileManaged(client.window), 0);
}

void TestX11TaskbarState::aWindowThatIsGoneIsRefused()
{
    Client client(m_display.name());
    const xcb_window_t gone = client.window;
    xcb_destroy_window(client.connection, gone);
    // Makes sure the server has destroyed the window before setListed() is asked about it.
    client.sync();

    X11TaskbarState state(client.connection);
    QVERIFY(!state.setListed(gone, false));
    // Both directions are tried, as returning a window that has no skip state might otherwise pass
    // for nothing to do.
    QVERIFY(!state.setListed(gone, true));
    // The connection stays good for the next window.
    const xcb_window_t next = client.createWindow();
    // The new window was never mapped, so this takes the direct path, and the property can be read
    // back without any request.
    QVERIFY(state.setListed(next, false));
    m_wm->pump();
    QCOMPARE(names(m_wm->states(next)), QStringList { skip });
}

VRK_TEST_GUILESS_MAIN(TestX11TaskbarState)
#include "TestX11TaskbarState.moc"
