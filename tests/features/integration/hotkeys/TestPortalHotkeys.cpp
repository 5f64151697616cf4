/*
 * Runs PortalKeyGrabber and HotkeyCenter against a fake GlobalShortcuts portal over a real D-Bus
 * daemon private to each test. A reload makes the client create a session, bind the enabled
 * bindings and list the session's shortcuts; the fake records each step and answers as the test
 * chose. Presses are sent back as Activated signals on the portal's connection. Nearly everything
 * crosses the bus asynchronously, so tests wait with the QTRY macros. The order in which
 * connections are opened matters, because tests later pick them out of m_connections by position.
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

#include "features/integration/IntegrationSettings.h"
#include "features/integration/IntegrationWorld.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "pellanor/core/Clock.h"
#include "platform/PortalShortcuts.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/FakePortal.h"
#include "support/PrivateBus.h"
#include "support/Profile.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
namespace home = vrktest::homeIDs;

// One shortcut as it travels on the bus: a structure of an id and a map of options, used both for
// what the client asks and for what the portal answers.
struct FakeShortcut
{
    QString id;
    QVariantMap options;
};
Q_DECLARE_METATYPE(FakeShortcut)

QDBusArgument &operator<<(QDBusArgument &argument, const FakeShortcut &shortcut)
{
    // The fields must be written in the same order as they are read below, because the D-Bus
    // signature follows from the order of writing.
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

// Extraction takes a const argument, because Qt reads a received message through the const
// overloads.
const QDBusArgument &operator>>(const QDBusArgument &argument, FakeShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

namespace
{

using vrktest::portalPath;
const QString shortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;

// Stays in the portal's session map after Close(), so a test can still look up an old session and
// see that it was closed.
class FakeSession final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    bool closed = false;

public slots:
    void Close() { closed = true; }
};

// The portal's GlobalShortcuts as a desktop answers it; each Response goes out before the method's reply, as
// the fastest portal may send it.
class FakeGlobalShortcuts final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    // How the fake treats a bind request. The "second" cases touch only index 1 of the list, so
    // the first binding shows that the others are left alone.
    enum class Answer
    {
        bindAll,
        cancel,
        secondWithoutKeys,
        secondLeftOut,
        secondClearedInTheList // the bind's answer echoes every key asked for; the session's list has none for it
    };

    explicit FakeGlobalShortcuts(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    // Reaches the bus as the interface's version property, since startPortal exports properties as
    // well as slots.
    uint version() const { return 1; }

    Answer answer = Answer::bindAll;
    // Owns the session objects by object path; nothing is removed during a test, so earlier
    // sessions stay available.
    std::map<QString, std::unique_ptr<FakeSession>> sessions;
    QString lastSession;
    QList<FakeShortcut> lastBound;
    // What the last bind answered, kept so that ListShortcuts can repeat it.
    QList<FakeShortcut> lastAnswered;
    // Counts of calls received. They go up before the answer is sent, so a test that sees a new
    // count may still have to wait for the client to take in the answer.
    int binds = 0;
    int lists = 0;

public slots:
    QDBusObjectPath CreateSession(const QVariantMap &options)
    {
        // The request path is built from the caller's name and its own token, so the client can
        // know it beforehand and listen for a Response that arrives before this method returns.
        const QString request = vrktest::portalRequestPath(message(), options.value(u"handle_token"_s).toString());
        // The sender's name loses its colon and its dots become underscores: ":1.5" with token "t"
        // gives "/session/1_5/t" under the portal path.
        const QString session = portalPath + u"/session/"_s + message().service().mid(1).replace(u'.', u'_') + u'/'
            + options.value(u"session_handle_token"_s).toString();
        auto object = std::make_unique<FakeSession>();
        // Put on the bus before the handle is announced, so the client can call Close on it from
        // the first moment it knows the path.
        m_bus.registerObject(session, object.get(), QDBusConnection::ExportAllSlots);
        sessions[session] = std::move(object);
        lastSession = session;
        respond(request, 0, { { u"session_handle"_s, session } });
        return QDBusObjectPath(request);
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<FakeShortcut> &shortcuts, const QString &,
        const QVariantMap &options)
    {
        ++binds;
        const QString request = vrktest::portalRequestPath(message(), options.value(u"handle_token"_s).toString());
        lastBound = shortcuts;
        QList<FakeShortcut> answered;
        // Builds the answer by echoing each preferred trigger as the trigger now in force, except
        // where the chosen answer changes the second entry.
        for (qsizetype i = 0; i < shortcuts.size(); ++i) {
            QString trigger = shortcuts[i].options.value(u"preferred_trigger"_s).toString();
            // The shortcut is missing from the answer altogether, unlike the next case, where it
            // is listed with an empty trigger.
            if (i == 1 && answer == Answer::secondLeftOut) {
                continue;
            }
            if (i == 1 && answer == Answer::secondWithoutKeys) {
                trigger.clear();
            }
            answered.append({ shortcuts[i].id, { { u"trigger_description"_s, trigger } } });
        }
        Q_UNUSED(session);
        lastAnswered = answered;
        // A cancelled dialog is response code 1 with no results; code 0 carries the answered list.
        respond(request, answer == Answer::cancel ? 1 : 0,
            answer == Answer::cancel ? QVariantMap()
                                     : QVariantMap { { u"shortcuts"_s, QVariant::fromValue(answered) } });
        return QDBusObjectPath(request);
    }

    QDBusObjectPath ListShortcuts(const QDBusObjectPath &, const QVariantMap &options)
    {
        ++lists;
        const QString request = vrktest::portalRequestPath(message(), options.value(u"handle_token"_s).toString());
        // A copy, so clearing a trigger below leaves the recorded bind answer as it was.
        QList<FakeShortcut> listed = lastAnswered;
        // The size check covers a bind of fewer than two shortcuts, where there is no second entry
        // to clear.
        if (answer == Answer::secondClearedInTheList && listed.size() > 1) {
            listed[1].options[u"trigger_description"_s] = QString();
        }
        respond(request, 0, { { u"shortcuts"_s, QVariant::fromValue(listed) } });
        return QDBusObjectPath(request);
    }

private:
    void respond(const QString &request, uint code, const QVariantMap &results)
    {
        vrktest::sendPortalResponse(m_bus, request, code, results);
    }

    QDBusConnection m_bus;
};

// Like a recorded toggle of the living room. The default modifiers are the stored bits for ctrl
// and alt, so 'l' is asked for as "CTRL+ALT+l".
HotkeyBinding portalBinding(std::uint32_t keysym, std::uint32_t modifiers = KeyCombo::command | KeyCombo::option)
{
    HotkeyBinding made;
    made.combo = KeyCombo { .keyCode = keysym, .carbonModifiers = modifiers, .keyLabel = "K" };
    made.action = MacAction { .kind = MacAction::Kind::toggle,
        .target = MacActionTarget { .type = "room", .id = home::livingRoom },
        .transitionMs = 0 };
    return made;
}

}

// Hot keys bound through the desktop portal on a private bus: what is bound, which bindings the desktop's answer
// leaves unavailable, a press reaching the bridge's write queue, and a desktop without the portal.
class TestPortalHotkeys final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void triggersAreWrittenInThePortalsKeyNames_data();
    void triggersAreWrittenInThePortalsKeyNames();
    void bindsEachBindingAndAPressReachesTheWriteQueue();
    void theDesktopsAnswerDecidesWhatIsUnavailable_data();
    void theDesktopsAnswerDecidesWhatIsUnavailable();
    void aChangedListIsBoundInAFreshSessionAndTeardownClosesIt();
    void withoutThePortalEveryBindingIsUnavailable();
    void aHeldShortcutActsOnceUntilItIsReleased();

private:
    void startPortal(FakeGlobalShortcuts::Answer answer = FakeGlobalShortcuts::Answer::bindAll);
    QDBusConnection connect(const QString &role);

    std::unique_ptr<vrktest::PrivateBus> m_bus;
    // Names in the order of opening. After startPortal the portal's own connection is at the
    // front, and the client's is at the back if it was opened last.
    std::vector<QString> m_connections;
    std::unique_ptr<FakeGlobalShortcuts> m_portal;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    pellanor::ManualClock m_clock;
    // Holds raw pointers to connections owned by the running test, so cleanup() empties the list.
    vrktest::FixedConnections m_bridges;
    std::unique_ptr<IntegrationSettings> m_settings;
    std::unique_ptr<MacActionRunner> m_runner;
};

void TestPortalHotkeys::initTestCase()
{
    // Qt can marshal these types only once they are registered, so this comes before any test puts
    // them in a message.
    qDBusRegisterMetaType<FakeShortcut>();
    qDBusRegisterMetaType<QList<FakeShortcut>>();
}

void TestPortalHotkeys::init()
{
    // A fresh daemon for each test, so no service name, session or signal carries over from the
    // one before.
    m_bus = std::make_unique<vrktest::PrivateBus>();
    if (m_bus->address().isEmpty()) {
        QSKIP("dbus-daemon could not be started");
    }
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_settings = std::make_unique<IntegrationSettings>(m_profile->settings, m_bridges);
    m_runner = std::make_unique<MacActionRunner>(
        m_bridges, m_clock, [] { return 0; }, nullptr);
}

void TestPortalHotkeys::cleanup()
{
    // Taken down in reverse: what uses the settings and profile goes first, the fake portal next
    // while its bus still runs, then the connections, and the daemon last.
    m_runner.reset();
    m_settings.reset();
    m_profile.reset();
    m_portal.reset();
    for (const QString &name : m_connections) {
        // Drops Qt's own hold on the named connection, which would otherwise live on after the
        // last local copy is gone.
        QDBusConnection::disconnectFromBus(name);
    }
    m_connections.clear();
    m_bus.reset();
    m_bridges.list.clear();
    testsupport::drainPostedEvents(); // the test's connection queued the end of its requests as it went
}

QDBusConnection TestPortalHotkeys::connect(const QString &role)
{
    // Counts across all tests, because connectToBus with a name already in use hands back the
    // existing connection. Names come out as "portal-1", "ours-2" and so on.
    static int round = 0;
    const QString name = u"%1-%2"_s.arg(role).arg(++round);
    m_connections.push_back(name);
    return QDBusConnection::connectToBus(m_bus->address(), name);
}

void TestPortalHotkeys::startPortal(FakeGlobalShortcuts::Answer answer)
{
    // The portal gets a connection of its own, so it has a different unique name on the bus from
    // the client, as a separate process would.
    QDBusConnection bus = connect(u"portal"_s);
    m_portal = std::make_unique<FakeGlobalShortcuts>(bus);
    m_portal->answer = answer;
    // The object is registered before the service name is taken, so whoever finds the name also
    // finds the object.
    QVERIFY(bus.registerObject(
        portalPath, m_portal.get(), QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService(u"org.freedesktop.portal.Desktop"_s));
}

void TestPortalHotkeys::triggersAreWrittenInThePortalsKeyNames_data()
{
    QTest::addColumn<uint>("keysym");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QString>("trigger");
    // Modifiers are written in a fixed order, CTRL, ALT, SHIFT, LOGO, followed by the key's name
    // without its modifiers' effect: the letter stays "l".
    QTest::newRow("ctrl alt letter") << uint('l') << true << true << false << false << u"CTRL+ALT+l"_s;
    QTest::newRow("function key, shift and logo") << 0xffc2u << false << false << true << true << u"SHIFT+LOGO+F5"_s;
    QTest::newRow("every modifier") << uint(' ') << true << true << true << true << u"CTRL+ALT+SHIFT+LOGO+space"_s;
    QTest::newRow("no modifier") << 0xff0du << false << false << false << false << u"Return"_s;
    // Without a key there is no trigger at all, even though ctrl is set; a lone "CTRL+" must not
    // come out.
    QTest::newRow("no key") << 0u << true << false << false << false << QString();
    // A keysym with no name cannot be written as a trigger, so the result is empty too.
    QTest::newRow("unnamed keysym") << 0x0fffffffu << true << false << false << false << QString();
}

void TestPortalHotkeys::triggersAreWrittenInThePortalsKeyNames()
{
    QFETCH(uint, keysym);
    QFETCH(bool, ctrl);
    QFETCH(bool, alt);
    QFETCH(bool, shift);
    QFETCH(bool, logo);
    QFETCH(QString, trigger);
    QCOMPARE(portalTrigger(keysym, ctrl, alt, shift, logo), trigger);
}

void TestPortalHotkeys::bindsEachBindingAndAPressReachesTheWriteQueue()
{
    startPortal();
    auto connection = vrktest::syncedConnection(m_clock);
    m_bridges.list = { connection.get() };
    // The function supplies the description sent along with each shortcut; the test looks for its
    // "Living room " prefix in the bind request.
    PortalKeyGrabber grabber(
        std::make_unique<PortalShortcuts>(connect(u"ours"_s)), [](const HotkeyBinding &bound) -> QString {
            return u"Living room "_s + QString::fromStdString(bound.combo->display());
        });
    HotkeyCenter center(&grabber, *m_settings, *m_runner);
    const HotkeyBinding toggle = portalBinding('l');
    // The stored control bit stands for the logo key, so this binding is asked for as
    // "SHIFT+LOGO+F5".
    HotkeyBinding other = portalBinding(0xffc2, KeyCombo::control | KeyCombo::shift);
    HotkeyBinding disabled = portalBinding('x');
    disabled.enabled = false;
    // The disabled binding sits in the middle on purpose of order: toggle and other must arrive as
    // entries 0 and 1, with nothing sent for it.
    m_settings->setHotkeys({ toggle, disabled, other });
    center.reload();

    QTRY_COMPARE(m_portal->lastBound.size(), 2);
    // The shortcut id is the binding's UUID without braces; a press comes back with the same text
    // and is matched by it.
    QCOMPARE(m_portal->lastBound[0].id, toggle.id.toString(QUuid::WithoutBraces));
    QCOMPARE(m_portal->lastBound[0].options.value(u"preferred_trigger"_s).toString(), u"CTRL+ALT+l"_s);
    QVERIFY(m_portal->lastBound[0].options.value(u"description"_s).toString().startsWith(u"Living room "_s));
    QCOMPARE(m_portal->lastBound[1].options.value(u"preferred_trigger"_s).toString(), u"SHIFT+LOGO+F5"_s);
    // The fake records the bind before the client has its answer, so the test also waits until the
    // client holds the session, since signals are sent for that session.
    QTRY_COMPARE(grabber.portal().sessionHandle(), m_portal->lastSession);
    QVERIFY(center.conflicts().empty());
    QVERIFY(connection->groupedLight(home::livingGrouped)->isOn());

    QSignalSpy fired(&center, &HotkeyCenter::lastFiredChanged);
    QSignalSpy finished(&center, &HotkeyCenter::actionFinished);
    // Builds the portal's Activated signal: session handle, shortcut id, timestamp and an options
    // map.
    const auto activated = [&](const QString &id) {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface, u"Activated"_s);
        signal.setArguments(
            { QVariant::fromValue(QDBusObjectPath(m_portal->lastSession)), id, qulonglong(1), QVariantMap() });
        return signal;
    };
    // Someone other than the portal claiming our session's shortcut is not believed; it reaches us first.
    QDBusConnection rival = connect(u"rival"_s);
    QVERIFY(rival.send(activated(other.id.toString(QUuid::WithoutBraces))));
    // A blocking call on the same connection. Once it is answered the bus has handled the rival's
    // earlier signal too, so that one is ahead of the portal's.
    QVERIFY(rival
                .call(QDBusMessage::createMethodCall(
                    u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"GetId"_s))
                .type()
        == QDBusMessage::ReplyMessage);
    // The front name is the portal's own connection, so this signal comes from the owner of the
    // portal's service name.
    QVERIFY(QDBusConnection(m_connections.front()).send(activated(toggle.id.toString(QUuid::WithoutBraces))));

    QTRY_COMPARE(finished.count(), 1);
    // The rival's signal named the other binding and came first, so a single firing, with toggle's
    // id, shows that it was ignored.
    QCOMPARE(fired.count(), 1);
    QCOMPARE(center.lastFired()->binding, toggle.id);
    QCOMPARE(finished.first().at(0).toString(), QString());
    // Shown at once; the write waits in the scheduler's queue.
    QVERIFY(!connection->groupedLight(home::livingGrouped)->isOn());
    QCOMPARE(connection->overlays().size(), std::size_t(1));
}

void TestPortalHotkeys::theDesktopsAnswerDecidesWhatIsUnavailable_data()
{
    QTest::addColumn<FakeGlobalShortcuts::Answer>("answer");
    QTest::addColumn<bool>("firstUnavailable");
    QTest::addColumn<bool>("secondUnavailable");
    QTest::newRow("all bound") << FakeGlobalShortcuts::Answer::bindAll << false << false;
    // Cancelling gives no shortcut its keys, so both bindings are unavailable, not just the
    // second.
    QTest::newRow("dialog cancelled") << FakeGlobalShortcuts::Answer::cancel << true << true;
    QTest::newRow("left without keys") << FakeGlobalShortcuts::Answer::secondWithoutKeys << false << true;
    QTest::newRow("left out of the answer") << FakeGlobalShortcuts::Answer::secondLeftOut << false << true;
    // The bind's answer still shows keys for the second shortcut here, so this row passes only if
    // the later list is what counts.
    QTest::newRow("cleared in the session's list")
        << FakeGlobalShortcuts::Answer::secondClearedInTheList << false << true;
}

void TestPortalHotkeys::theDesktopsAnswerDecidesWhatIsUnavailable()
{
    QFETCH(FakeGlobalShortcuts::Answer, answer);
    QFETCH(bool, firstUnavailable);
    QFETCH(bool, secondUnavailable);
    startPortal(answer);
    PortalKeyGrabber grabber(std::make_unique<PortalShortcuts>(connect(u"ours"_s)), {});
    HotkeyCenter center(&grabber, *m_settings, *m_runner);
    const HotkeyBinding first = portalBinding('a');
    const HotkeyBinding second = portalBinding('b');
    m_settings->setHotkeys({ first, second });
    // Attached after the list is set and before the reload, so it counts only what the desktop's
    // answer changes.
    QSignalSpy changed(&center, &HotkeyCenter::conflictsChanged);
    center.reload();
    QTRY_COMPARE(m_portal->binds, 1);
    std::set<QUuid> expected;
    if (firstUnavailable) {
        expected.insert(first.id);
    }
    if (secondUnavailable) {
        expected.insert(second.id);
    }
    if (!expected.empty()) {
        // One signal is expected even when both bindings become unavailable, since the answer is
        // taken as a whole.
        QTRY_COMPARE(changed.count(), 1);
    }
    QTRY_COMPARE(center.conflicts(), expected);
}

void TestPortalHotkeys::aChangedListIsBoundInAFreshSessionAndTeardownClosesIt()
{
    startPortal();
    // Held by pointer so that the test can destroy it partway and watch what happens to the
    // session.
    auto grabber = std::make_unique<PortalKeyGrabber>(
        std::make_unique<PortalShortcuts>(connect(u"ours"_s)), std::function<QString(const HotkeyBinding &)>());
    HotkeyCenter center(grabber.get(), *m_settings, *m_runner);
    const HotkeyBinding first = portalBinding('a');
    m_settings->setHotkeys({ first });
    center.reload();
    QTRY_COMPARE(m_portal->binds, 1);
    // Kept aside, because the next CreateSession overwrites lastSession.
    const QString firstSession = m_portal->lastSession;

    // The same list again: the session stays, nothing is bound anew.
    center.reload();
    QCOMPARE(m_portal->binds, 1);

    m_settings->setHotkeys({ first, portalBinding('b') });
    center.reload();
    // Adding a binding binds the whole list again in a new session: two entries are sent, not just
    // the added one, and the first session is closed.
    QTRY_COMPARE(m_portal->binds, 2);
    QTRY_VERIFY(m_portal->sessions.at(firstSession)->closed);
    QCOMPARE(m_portal->lastBound.size(), 2);
    QTRY_COMPARE(grabber->portal().sessionHandle(), m_portal->lastSession);
    const QString secondSession = m_portal->lastSession;
    QVERIFY(secondSession != firstSession);

    grabber.reset();
    // The session object is still in the fake's map, and Close arrives over the bus, hence the
    // wait.
    QTRY_VERIFY(m_portal->sessions.at(secondSession)->closed);
}

void TestPortalHotkeys::withoutThePortalEveryBindingIsUnavailable()
{
    // startPortal is not called here, so nothing on the private bus owns the portal's service
    // name.
    PortalKeyGrabber grabber(std::make_unique<PortalShortcuts>(connect(u"ours"_s)), {});
    HotkeyCenter center(&grabber, *m_settings, *m_runner);
    const HotkeyBinding first = portalBinding('a');
    const HotkeyBinding second = portalBinding('b');
    m_settings->setHotkeys({ first, second });
    center.reload();
    // That the portal is absent is learned from the bus, so the first result has to be waited for.
    QTRY_COMPARE(center.conflicts(), (std::set<QUuid> { first.id, second.id }));
    QCOMPARE(grabber.portal().state(), PortalShortcuts::State::unavailable);
    // A later reload answers at once.
    m_settings->setHotkeys({ first });
    center.reload();
    // Compared without waiting: the grabber already knows there is no portal and reports the
    // conflict during reload().
    QCOMPARE(center.conflicts(), std::set<QUuid> { first.id });
}

void TestPortalHotkeys::aHeldShortcutActsOnceUntilItIsReleased()
{
    startPortal();
    auto connection = vrktest::syncedConnection(m_clock);
    m_bridges.list = { connection.get() };
    PortalKeyGrabber grabber(std::make_unique<PortalShortcuts>(connect(u"ours"_s)), {});
    HotkeyCenter center(&grabber, *m_settings, *m_runner);
    const HotkeyBinding toggle = portalBinding('l');
    m_settings->setHotkeys({ toggle });
    center.reload();
    // The list request follows the bind, so waiting for it lets the whole exchange get through
    // before any press is sent.
    QTRY_COMPARE(m_portal->lists, 1);
    QTRY_COMPARE(grabber.portal().sessionHandle(), m_portal->lastSession);
    QSignalSpy fired(&center, &HotkeyCenter::lastFiredChanged);
    const auto shortcutSignal = [&](const QString &name) {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface, name);
        signal.setArguments({ QVariant::fromValue(QDBusObjectPath(m_portal->lastSession)),
            toggle.id.toString(QUuid::WithoutBraces), qulonglong(1), QVariantMap() });
        return signal;
    };
    // Makes a handle to the portal's open connection by its name; it does not open a new one.
    QDBusConnection portal(m_connections.front());
    // Held down, the desktop repeats the press; released and pressed again, it acts again.
    for (const QString &name : { u"Activated"_s, u"Activated"_s, u"Activated"_s, u"Deactivated"_s, u"Activated"_s }) {
        // Five signals give two firings: the first press acts, the two repeats do not, the release
        // re-arms the shortcut, and the last press acts again.
        QVERIFY(portal.send(shortcutSignal(name)));
    }
    QTRY_COMPARE(fired.count(), 2);
    // Whatever else was sent has arrived once a later call to the same connection is answered.
    QDBusConnection ours(m_connections.back());
    // The bus delivers to a connection in order, so when this reply arrives the signals sent
    // before it have arrived as well.
    QVERIFY(ours.call(QDBusMessage::createMethodCall(
                          u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"GetId"_s))
                .type()
        == QDBusMessage::ReplyMessage);
    // The blocking call can leave received signals queued for their receivers; they are delivered
    // here, so a late extra firing would show in the count below.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(fired.count(), 2);
}

VRK_TEST_MAIN(TestPortalHotkeys)
#include "TestPortalHotkeys.moc"
