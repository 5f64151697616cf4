/*
 * Checks HueDTLSConnection against peers on the local machine: OpenSSL's server for real
 * handshakes, and a plain UDP socket that never answers for timeouts, cancelling and name lookup.
 * connect() is a coroutine that reports failure by throwing ConnectError. Some tests run it to its
 * end through connectError(); others start it and go on turning the event loop, so that they can
 * move the clock or cancel while it waits. The logged states show which changes a caller would
 * see.
 */
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include "pellanor/core/Clock.h"
#include "pellanor/entertainment/HueDTLSConnection.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace pellanor;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using State = HueDTLSConnection::State;
using ConnectError = HueDTLSConnection::ConnectError;

// Lets QCOMPARE print both states when they differ. Qt Test frees the text with delete[], so it
// has to come from qstrdup().
template <> char *QTest::toString(const HueDTLSConnection::State &state)
{
    return qstrdup((QString::number(int(state.kind())) + u' ' + state.text()).toUtf8().constData());
}

namespace
{

const QString identity = u"3a8c2f4e-0b1d-4e6f-9a7b-5c3d2e1f0a9b"_s;
const QString key = u"0123456789ABCDEF0123456789ABCDEF"_s;

// Binding to port 0 lets the system choose a free port. The socket closes on return, so the server
// can then bind the same number.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// OpenSSL's own DTLS 1.2 server with one pre-shared key, as a peer independent of Qt.
struct OpenSSLServer
{
    QProcess process;
    quint16 port = 0;
    // Everything read so far: readAll() empties the process's buffer, and a text may arrive in
    // several pieces, so searches run over the collected output.
    QByteArray output;

    // False means that the server cannot be used here, and the callers then skip their test.
    bool start(const QString &serverKey)
    {
        const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
        if (openssl.isEmpty()) {
            return false;
        }
        port = freeUdpPort();
        // readAll() returns only the current channel, so standard error is merged in to have all
        // messages searched.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Its standard input stays open: at end of input s_server would quit.
        process.start(openssl,
            { u"s_server"_s, u"-dtls1_2"_s, u"-accept"_s, QString::number(port), u"-psk"_s, serverKey,
                u"-psk_identity"_s, identity, u"-nocert"_s, u"-cipher"_s, u"PSK-AES128-GCM-SHA256"_s });
        if (!process.waitForStarted(5000)) {
            return false;
        }
        // A started process is not yet a listening one; s_server prints ACCEPT when it is ready
        // for clients.
        return QTest::qWaitFor(
            [&] {
                output += process.readAll();
                return output.contains("ACCEPT");
            },
            10'000);
    }

    bool received(const QByteArray &text)
    {
        output += process.readAll();
        return output.contains(text);
    }

    // The server would not end by itself. Waiting after the kill keeps the QProcess from being
    // destroyed while its program still runs.
    ~OpenSSLServer()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

struct StateLog
{
    QList<State> states;
    void attach(HueDTLSConnection &connection)
    {
        connection.setOnStateChange([this](const State &state) { states.append(state); });
    }
};

// Gives the error that connect() threw, or nothing when it succeeded. Other exceptions pass
// through and are not mistaken for a failed connection.
std::optional<ConnectError> connectError(
    HueDTLSConnection &connection, const QString &clientKey, std::chrono::milliseconds timeout = 5000ms)
{
    try {
        vrktest::finish(connection.connect(identity, clientKey, timeout), 15'000);
    } catch (const ConnectError &error) {
        return error;
    }
    return std::nullopt;
}

}

class TestHueDTLSConnection final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void preparedHost_data();
    void preparedHost();
    void handshakesWithOpenSSLAndSends();
    void wrongKeyFailsTheHandshake();
    void invalidKeyChangesNothing();
    void silentPeerTimesOut();
    void cancelEndsAWaitingHandshake();
    void cancelBeforeConnectStaysIdle();
    void aNameIsLookedUpWithoutHoldingTheThread_data();
    void aNameIsLookedUpWithoutHoldingTheThread();
};

void TestHueDTLSConnection::preparedHost_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("host");
    QTest::newRow("spaces and tabs") << u" \t192.168.1.2 \t"_s << u"192.168.1.2"_s;
    QTest::newRow("bracketed IPv6") << u"[fe80::1]"_s << u"fe80::1"_s;
    // Only spaces and tabs are trimmed, so other whitespace stays part of the host.
    QTest::newRow("newline kept") << u"bridge.local\n"_s << u"bridge.local\n"_s;
    QTest::newRow("HTTPS port dropped") << u"127.0.0.1:8443"_s << u"127.0.0.1"_s;
    QTest::newRow("bracketed IPv6 with port") << u"[::1]:8443"_s << u"::1"_s;
    // Without brackets, several colons mean an IPv6 address, so ":2" is not cut off as a port.
    QTest::newRow("bare IPv6 keeps its last group") << u"fe80::1:2"_s << u"fe80::1:2"_s;
}

void TestHueDTLSConnection::preparedHost()
{
    QFETCH(QString, given);
    QFETCH(QString, host);
    QCOMPARE(HueDTLSConnection::preparedHost(given), host);
    // The constructor has to apply the same clean-up, whatever port it is given.
    QCOMPARE(HueDTLSConnection(given, 2100).host(), host);
}

void TestHueDTLSConnection::handshakesWithOpenSSLAndSends()
{
    OpenSSLServer server;
    if (!server.start(key)) {
        QSKIP("openssl s_server could not be started");
    }
    HueDTLSConnection connection(u"127.0.0.1"_s, server.port);
    StateLog log;
    log.attach(connection);
    connection.send("before the handshake"); // nothing, silently

    QCOMPARE(connectError(connection, key), std::nullopt);
    QCOMPARE(connection.state(), State::ready());
    // The whole list is compared, so a repeated or additional state change fails the test too.
    QCOMPARE(log.states, (QList<State> { State::connecting(), State::ready() }));
    QString sendError;
    connection.setOnSendError([&](const QString &text) { sendError = text; });
    connection.send("HueStream frame one\n");
    // The datagram and the server's output both take time, so this polls. Only once the later text
    // has arrived does the absence of the earlier one mean anything.
    QTRY_VERIFY(server.received("HueStream frame one"));
    QVERIFY(!server.received("before the handshake"));
    QVERIFY(sendError.isEmpty());

    connection.cancel();
    QCOMPARE(connection.state(), State::cancelled());
}

void TestHueDTLSConnection::wrongKeyFailsTheHandshake()
{
    OpenSSLServer server;
    // Well formed and as long as the client's key, so that only its value is wrong.
    if (!server.start(u"FFEEDDCCBBAA99887766554433221100"_s)) {
        QSKIP("openssl s_server could not be started");
    }
    HueDTLSConnection connection(u"127.0.0.1"_s, server.port);
    // DTLS drops records it cannot authenticate, so a wrong key may end in an alert or in silence.
    const std::optional<ConnectError> error = connectError(connection, key, 2000ms);
    QVERIFY(error);
    QVERIFY(std::holds_alternative<ConnectError::Failed>(error->value())
        || std::holds_alternative<ConnectError::Timeout>(error->value()));
    // Compared without regard to case, because hex digits written in the other case would reveal
    // the key just as well.
    QVERIFY2(!error->description().contains(key, Qt::CaseInsensitive), "the key must never be shown");
    QVERIFY(connection.state().kind() != State::Kind::ready);
    connection.cancel();
    QCOMPARE(connection.state(), State::cancelled());
}

void TestHueDTLSConnection::invalidKeyChangesNothing()
{
    HueDTLSConnection connection(u"127.0.0.1"_s, 9);
    StateLog log;
    log.attach(connection);
    // Three digits do not make whole bytes. The key is judged before anything starts, so the state
    // stays idle and no change is reported.
    QCOMPARE(connectError(connection, u"abc"_s), ConnectError(ConnectError::InvalidClientKey {}));
    QCOMPARE(connection.state(), State::idle());
    QVERIFY(log.states.isEmpty());
}

void TestHueDTLSConnection::silentPeerTimesOut()
{
    // Bound but never read: the hello is accepted and stays pending, and no reply or "port
    // unreachable" message comes back.
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    ManualClock clock;
    HueDTLSConnection connection(u"127.0.0.1"_s, silent.localPort(), nullptr, &clock);
    StateLog log;
    log.attach(connection);
    auto outcome = std::make_shared<std::optional<ConnectError>>();
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and takes all it needs as parameters. A coroutine keeps its
    // parameters in its own frame, whereas captures would be gone with the temporary lambda at its
    // first suspension.
    [](HueDTLSConnection *c, std::shared_ptr<std::optional<ConnectError>> out,
        std::shared_ptr<bool> finished) -> QCoro::Task<> {
        try {
            co_await c->connect(identity, key, 6000ms);
        } catch (const ConnectError &error) {
            *out = error;
        }
        *finished = true;
    }(&connection, outcome, done);
    QTRY_VERIFY(silent.hasPendingDatagrams()); // the hello went out
    // One millisecond short of the limit of 6000 ms; turning the event loop gives a timeout that
    // is too early the chance to show.
    clock.advance(5999ms);
    QCoreApplication::processEvents();
    QVERIFY(!*done);
    clock.advance(1ms);
    QTRY_VERIFY(*done);
    QCOMPARE(*outcome, std::optional(ConnectError(ConnectError::Timeout {})));
    // The caller gets Timeout as the error, yet the connection itself ends in the cancelled state.
    QCOMPARE(log.states, (QList<State> { State::connecting(), State::cancelled() }));
}

void TestHueDTLSConnection::cancelEndsAWaitingHandshake()
{
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    HueDTLSConnection connection(u"127.0.0.1"_s, silent.localPort());
    auto outcome = std::make_shared<std::optional<ConnectError>>();
    auto done = std::make_shared<bool>(false);
    [](HueDTLSConnection *c, std::shared_ptr<std::optional<ConnectError>> out,
        std::shared_ptr<bool> finished) -> QCoro::Task<> {
        try {
            // The limit of a minute is far longer than the test waits, so only cancel() can end
            // the handshake in time.
            co_await c->connect(identity, key, 60'000ms);
        } catch (const ConnectError &error) {
            *out = error;
        }
        *finished = true;
    }(&connection, outcome, done);
    QTRY_VERIFY(silent.hasPendingDatagrams());
    connection.cancel();
    QTRY_VERIFY(*done);
    QCOMPARE(*outcome, std::optional(ConnectError(ConnectError::Cancelled {})));
    QCOMPARE(connection.state(), State::cancelled());
}

void TestHueDTLSConnection::cancelBeforeConnectStaysIdle()
{
    HueDTLSConnection connection(u"127.0.0.1"_s, 2100);
    connection.cancel();
    QCOMPARE(connection.state(), State::idle());
}

void TestHueDTLSConnection::aNameIsLookedUpWithoutHoldingTheThread_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("lookedUp");
    QTest::newRow("an address needs no lookup") << u"127.0.0.1"_s << false;
    QTest::newRow("a name is looked up beside the thread") << u"localhost"_s << true;
}

// The I/O thread here is the test's own: a turn of its event loop queued right behind the link's start shows whether
// that start waited for the name (the hello would already be out) or left the lookup to Qt's resolver threads.
void TestHueDTLSConnection::aNameIsLookedUpWithoutHoldingTheThread()
{
    QFETCH(QString, host);
    QFETCH(bool, lookedUp);
    QUdpSocket peer;
    // Bound to all addresses, because "localhost" may resolve to the IPv6 loopback as well as to
    // 127.0.0.1.
    QVERIFY(peer.bind(QHostAddress::Any, 0));
    HueDTLSConnection connection(host, peer.localPort());
    auto done = std::make_shared<bool>(false);
    [](HueDTLSConnection *c, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        try {
            co_await c->connect(identity, key, 60'000ms);
        } catch (const ConnectError &) {
        }
        *finished = true;
    }(&connection, done);
    std::optional<bool> helloInTheSameTurn;
    QMetaObject::invokeMethod(
        this, [&] { helloInTheSameTurn = peer.hasPendingDatagrams(); }, Qt::QueuedConnection);
    QTRY_VERIFY(helloInTheSameTurn.has_value());
    // For an address the hello is already waiting in that turn; for a name it must not be, as the
    // lookup is still under way.
    QCOMPARE(*helloInTheSameTurn, !lookedUp);
    QTRY_VERIFY(peer.hasPendingDatagrams()); // resolved, and the hello went out
    QCOMPARE(connection.state(), State::connecting());
    // The peer never answers, so the handshake is ended here, and the coroutine must finish before
    // the connection it points to is destroyed.
    connection.cancel();
    QTRY_VERIFY(*done);
}

VRK_TEST_GUILESS_MAIN(TestHueDTLSConnection)
#include "TestHueDTLSConnection.moc"
