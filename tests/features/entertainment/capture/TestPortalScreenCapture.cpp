/*
 * Checks screen capture through the desktop portal by playing the portal's side on a private D-Bus
 * daemon. Each test gets a fresh bus, on which a fake ScreenCast object is exported from one
 * connection while the source talks through another. The fake records the calls, the chosen
 * options and the sessions, and the tests compare these with the permission, error and running
 * state of the source. Portal and source share the test's thread, so the exchange advances only
 * while the event loop runs, which is why the outcomes are awaited with QTRY macros.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QTest>

#include "features/entertainment/capture/ScreenCaptureSource.h"
#include "support/FakePortal.h"
#include "support/PrivateBus.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

// Travels as a D-Bus structure of two integers, nested in the property map of a FakeStream. Both
// stream operators must handle the fields in the same order, since the order alone tells them
// apart on the wire.
struct FakeStreamSize
{
    int width = 0;
    int height = 0;
};
Q_DECLARE_METATYPE(FakeStreamSize)

struct FakeStream
{
    // Unsigned on purpose: the C++ type decides the D-Bus type in the message, and a signed
    // integer would give the structure another signature.
    uint node = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(FakeStream)

QDBusArgument &operator<<(QDBusArgument &argument, const FakeStreamSize &size)
{
    argument.beginStructure();
    argument << size.width << size.height;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FakeStreamSize &size)
{
    argument.beginStructure();
    argument >> size.width >> size.height;
    argument.endStructure();
    return argument;
}

// Without the begin and end calls the two fields would be written as separate arguments instead of
// one structure that can be an element of a list.
QDBusArgument &operator<<(QDBusArgument &argument, const FakeStream &stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

// Registering a type with Qt D-Bus takes both directions, so the reading operator is needed even
// though the fake only sends streams.
const QDBusArgument &operator>>(const QDBusArgument &argument, FakeStream &stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

namespace
{

using vrktest::portalPath;

class FakeCastSession final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    // The object stays in the portal's map after Close(), so a test can still read this flag then.
    bool closed = false;

public slots:
    void Close() { closed = true; }
};

// The portal's ScreenCast as a desktop with a chooser answers it; each Response goes out before the method's
// reply. The remote it hands over is one end of a socket pair whose other end the test holds.
class FakeScreenCast final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableSourceTypes READ sourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ cursorModes)

public:
    explicit FakeScreenCast(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    ~FakeScreenCast() override
    {
        // A test that closes this end itself sets the field to -1, which keeps the descriptor from
        // being closed twice.
        if (farEnd >= 0) {
            ::close(farEnd);
        }
    }
    uint version() const { return 4; }
    // Two bits are offered here and for the cursor modes, so a selection of 1 alone shows that the
    // source chose rather than echoed what was on offer.
    uint sourceTypes() const { return 1 | 2; }
    uint cursorModes() const { return 1 | 2; }

    bool userPicksAScreen = true;
    // Method names in the order they arrived, which lets a test check the whole sequence as well
    // as calls that must not happen.
    QStringList calls;
    QVariantMap selected;
    // Keyed by object path. The bus holds plain pointers to these objects, so they live on the
    // heap and keep their address as the map grows.
    std::map<QString, std::unique_ptr<FakeCastSession>> sessions;
    QString lastSession;
    int farEnd = -1;

public slots:
    QDBusObjectPath CreateSession(const QVariantMap &options)
    {
        calls << u"CreateSession"_s;
        // The path is made of the caller's bus name and its own token. A caller :1.42 with token
        // abc gets /session/1_42/abc below the portal's path.
        const QString session
            = portalPath + u"/session/"_s + sender() + u'/' + options.value(u"session_handle_token"_s).toString();
        auto object = std::make_unique<FakeCastSession>();
        // Exported before the response names the path, so the client can call Close() as soon as
        // it learns of the session.
        m_bus.registerObject(session, object.get(), QDBusConnection::ExportAllSlots);
        sessions[session] = std::move(object);
        lastSession = session;
        return respond(options, 0, { { u"session_handle"_s, session } });
    }

    QDBusObjectPath SelectSources(const QDBusObjectPath &, const QVariantMap &options)
    {
        calls << u"SelectSources"_s;
        selected = options;
        return respond(options, 0, {});
    }

    QDBusObjectPath Start(const QDBusObjectPath &, const QString &, const QVariantMap &options)
    {
        calls << u"Start"_s;
        // Response code 1 with no results stands for the user dismissing the chooser; code 0, used
        // elsewhere, means success.
        if (!userPicksAScreen) {
            return respond(options, 1, {});
        }
        const QList<FakeStream> streams { { 47,
            { { u"size"_s, QVariant::fromValue(FakeStreamSize { 2560, 1440 }) }, { u"source_type"_s, 1u } } } };
        return respond(options, 0, { { u"streams"_s, QVariant::fromValue(streams) } });
    }

    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath &, const QVariantMap &)
    {
        calls << u"OpenPipeWireRemote"_s;
        int ends[2];
        // On failure an invalid descriptor is returned and farEnd stays at -1, so a test waiting
        // for it times out instead of using a bad number.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            return {};
        }
        farEnd = ends[1];
        // QDBusUnixFileDescriptor keeps a duplicate, so the original has to be closed here.
        // Otherwise this end of the pair would stay open after the client had closed its own.
        QDBusUnixFileDescriptor handed(ends[0]);
        ::close(ends[0]);
        return handed;
    }

private:
    // Turns :1.42 into 1_42, because an object path element may not contain colons or dots. The
    // message is there only while a D-Bus call is being handled.
    QString sender() const { return message().service().mid(1).replace(u'.', u'_'); }
    // The request path is worked out from the caller's token, so a client can know it beforehand.
    // One that subscribed only after reading the returned path would miss the signal.
    QDBusObjectPath respond(const QVariantMap &options, uint code, const QVariantMap &results)
    {
        const QString request = vrktest::portalRequestPath(message(), options.value(u"handle_token"_s).toString());
        vrktest::sendPortalResponse(m_bus, request, code, results);
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
};

}

// Screen capture through the desktop portal on a private bus: the chooser's grant and cancel, a desktop without
// the portal, and a stream that cannot run.
class TestPortalScreenCapture final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theChoosersGrantIsAskedForOneMonitorWithoutCursor();
    void aCancelledChooserDenies();
    void withoutThePortalCaptureIsDeniedNamingIt();
    void aStreamThatCannotRunEndsWithItsReasonAndClosesTheSession();

private:
    void startPortal();
    QDBusConnection connect(const QString &role);

    std::unique_ptr<vrktest::PrivateBus> m_bus;
    // Names of the connections opened by connect(). Qt keeps a named connection until it is
    // disconnected by name, so cleanup() needs the list.
    std::vector<QString> m_connections;
    std::unique_ptr<FakeScreenCast> m_portal;
};

void TestPortalScreenCapture::initTestCase()
{
    // Has to come before a stream is put in a message: Qt D-Bus cannot marshal a custom type
    // inside a QVariant until it is registered. The list is a type of its own and needs its own
    // registration.
    qDBusRegisterMetaType<FakeStreamSize>();
    qDBusRegisterMetaType<FakeStream>();
    qDBusRegisterMetaType<QList<FakeStream>>();
}

void TestPortalScreenCapture::init()
{
    m_bus = std::make_unique<vrktest::PrivateBus>();
    if (m_bus->address().isEmpty()) {
        QSKIP("dbus-daemon could not be started");
    }
}

void TestPortalScreenCapture::cleanup()
{
    // Taken down in reverse order of use: the exported object first, then the connections, and the
    // daemon they talk to last.
    m_portal.reset();
    for (const QString &name : m_connections) {
        QDBusConnection::disconnectFromBus(name);
    }
    m_connections.clear();
    m_bus.reset();
}

QDBusConnection TestPortalScreenCapture::connect(const QString &role)
{
    // Asking for a name already in use would return the existing connection. The counter runs on
    // across tests, giving names such as portal-1 and ours-2.
    static int round = 0;
    const QString name = u"%1-%2"_s.arg(role).arg(++round);
    m_connections.push_back(name);
    return QDBusConnection::connectToBus(m_bus->address(), name);
}

void TestPortalScreenCapture::startPortal()
{
    QDBusConnection bus = connect(u"portal"_s);
    m_portal = std::make_unique<FakeScreenCast>(bus);
    // The object is exported before the service name is claimed, so nobody can find the name while
    // there is nothing behind it.
    QVERIFY(bus.registerObject(
        portalPath, m_portal.get(), QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(bus.registerService(u"org.freedesktop.portal.Desktop"_s));
}

void TestPortalScreenCapture::theChoosersGrantIsAskedForOneMonitorWithoutCursor()
{
    startPortal();
    ScreenCaptureSource source;
    const QDBusConnection ours = connect(u"ours"_s);
    source.usePortal(ours);
    QCOMPARE(source.permission(), CapturePermission::unknown);
    source.requestPermission();
    QCOMPARE(source.permission(), CapturePermission::unknown); // until the user answers the chooser
    QTRY_COMPARE(source.permission(), CapturePermission::granted);
    // Comparing the whole list also proves that no step was repeated or added.
    QCOMPARE(
        m_portal->calls, (QStringList { u"CreateSession"_s, u"SelectSources"_s, u"Start"_s, u"OpenPipeWireRemote"_s }));
    QCOMPARE(m_portal->selected.value(u"types"_s).toUInt(), 1u);
    QCOMPARE(m_portal->selected.value(u"multiple"_s).toBool(), false);
    QCOMPARE(m_portal->selected.value(u"cursor_mode"_s).toUInt(), 1u);
    QVERIFY(!source.error());
    QVERIFY(!source.isRunning());
    // Asking again while the grant waits for a start opens no second chooser.
    source.requestPermission();
    // Anything it sent reaches the portal before the answer to a call sent after it.
    QDBusMessage probe = QDBusMessage::createMethodCall(
        u"org.freedesktop.portal.Desktop"_s, portalPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    probe.setArguments({ u"org.freedesktop.portal.ScreenCast"_s, u"version"_s });
    // Sent without blocking, because the portal that must answer lives in this same thread and
    // replies only from the event loop.
    const QDBusPendingCall pending = ours.asyncCall(probe);
    QTRY_VERIFY(pending.isFinished());
    QCOMPARE(m_portal->calls.count(u"CreateSession"_s), 1);
}

void TestPortalScreenCapture::aCancelledChooserDenies()
{
    startPortal();
    m_portal->userPicksAScreen = false;
    ScreenCaptureSource source;
    source.usePortal(connect(u"ours"_s));
    source.start(std::nullopt, 30); // a start without a grant opens the chooser
    QTRY_COMPARE(source.permission(), CapturePermission::denied);
    QVERIFY(!source.isRunning());
    // A cancel is the user's decision and not a failure, so the permission changes but no error is
    // told.
    QVERIFY(!source.error());
    QVERIFY(!m_portal->calls.contains(u"OpenPipeWireRemote"_s));
    // The session was created before the user cancelled, so the source still has to close it.
    QTRY_VERIFY(m_portal->sessions.at(m_portal->lastSession)->closed);
}

void TestPortalScreenCapture::withoutThePortalCaptureIsDeniedNamingIt()
{
    ScreenCaptureSource source;
    // No portal was put on this bus, so the first call meets a service name without an owner.
    source.usePortal(connect(u"ours"_s));
    source.start(std::nullopt, 30);
    QTRY_COMPARE(source.permission(), CapturePermission::denied);
    QVERIFY(source.error());
    QVERIFY(source.error()->contains(u"xdg-desktop-portal"_s));
    QVERIFY(!source.isRunning());
}

void TestPortalScreenCapture::aStreamThatCannotRunEndsWithItsReasonAndClosesTheSession()
{
    startPortal();
    ScreenCaptureSource source;
    source.usePortal(connect(u"ours"_s));
    source.start(std::nullopt, 30);
    // The far end exists only once OpenPipeWireRemote has been called, so this waits for the whole
    // portal exchange to get that far.
    QTRY_VERIFY(m_portal->farEnd >= 0);
    QTRY_COMPARE(source.permission(), CapturePermission::granted);
    // No PipeWire daemon answers on the far end (and without PipeWire's client files the stream does not even
    // start): the source says why, stops, and gives the grant back.
    ::close(std::exchange(m_portal->farEnd, -1));
    QTRY_VERIFY(source.error().has_value());
    QVERIFY(!source.isRunning());
    // Giving the grant back shows as Close() on the session, which arrives through the event loop.
    QTRY_VERIFY(m_portal->sessions.at(m_portal->lastSession)->closed);
}

VRK_TEST_MAIN(TestPortalScreenCapture)
#include "TestPortalScreenCapture.moc"
