/*
 * Runs one DTLS handshake over UDP, then carries encrypted datagrams until the link fails or is
 * closed. `connect` builds a `DtlsLink`, hands it to the I/O thread and suspends on a `Pending`;
 * the link reports back through `Shared`, which holds the state, the callbacks and the waiting
 * handshake under one mutex. Handshake result, timeout, cancellation and destruction all compete
 * through `Shared::resolve`, where the first answer wins. The link itself is used and deleted on
 * its own thread, so `closeLink` hops there when called from elsewhere.
 */
#include "pellanor/entertainment/HueDTLSConnection.h"

#include <coroutine>
#include <optional>

#include <QDtls>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslPreSharedKeyAuthenticator>
#include <QThread>
#include <QUdpSocket>

#include "pellanor/core/Clock.h"
#include "pellanor/core/Overloaded.h"
#include "pellanor/entertainment/HueStreamPacket.h"

using namespace Qt::StringLiterals;

namespace pellanor
{

namespace
{

// The awaited handshake; resumed on the thread that awaits it.
struct Pending
{
    // Receiver of the queued answer. It is created inside `connect`, so it belongs to that thread
    // and the coroutine resumes there.
    QObject context;
    std::coroutine_handle<> handle;
    // Read by `await_ready`: an answer delivered before the await finds no handle to resume, and
    // this flag then prevents a suspension that nothing would end.
    bool done = false;
    std::optional<HueDTLSConnection::ConnectError> error;
};

class DtlsLink;

}

struct HueDTLSConnection::Shared
{
    // Guards the fields below. It is not recursive, so it must be released before a callback runs.
    mutable QMutex mutex;
    State state = State::idle();
    // Owned here from `connect` until `closeLink` takes it out under the lock, so that only one
    // caller gets to delete it.
    DtlsLink *link = nullptr;
    std::shared_ptr<Pending> pending;
    std::function<void(const State &)> onStateChange;
    std::function<void(const QString &)> onSendError;

    // The callback is copied under the lock and called after it is released, because it may call
    // back into `state` or `cancel`, which take the same mutex and would deadlock.
    void setState(const State &next)
    {
        std::function<void(const State &)> callback;
        {
            QMutexLocker lock(&mutex);
            state = next;
            callback = onStateChange;
        }
        if (callback) {
            callback(next);
        }
    }

    // Answers the awaited handshake once; false when it was already answered.
    bool resolve(std::optional<ConnectError> error)
    {
        std::shared_ptr<Pending> taken;
        {
            QMutexLocker lock(&mutex);
            // Taking the pointer out is what makes the answer unique: a later timeout, failure or
            // cancel finds null and returns false.
            taken = std::exchange(pending, nullptr);
        }
        if (!taken) {
            return false;
        }
        // Queued even when the caller is already on the right thread, so the coroutine never
        // resumes inside the caller's stack. The lambda's copy of `taken` keeps the context alive
        // until then.
        QMetaObject::invokeMethod(
            &taken->context,
            [taken, error] {
                taken->done = true;
                taken->error = error;
                // The handle is cleared before resuming, since the resumed coroutine may run to
                // its end and drop its own hold on `Pending`.
                if (auto handle = std::exchange(taken->handle, {})) {
                    handle.resume();
                }
            },
            Qt::QueuedConnection);
        return true;
    }

    void reportSendError(const QString &text)
    {
        std::function<void(const QString &)> callback;
        {
            QMutexLocker lock(&mutex);
            callback = onSendError;
        }
        if (callback) {
            callback(text);
        }
    }

    // Defined after `DtlsLink`, because it calls members of that class and needs the full type.
    void closeLink();
};

namespace
{

// The socket and the DTLS state of one attempt, on the I/O thread.
class DtlsLink final : public QObject
{
public:
    DtlsLink(
        std::shared_ptr<HueDTLSConnection::Shared> shared, QString host, quint16 port, QString identity, QByteArray key)
        : m_shared(std::move(shared))
        , m_host(std::move(host))
        , m_port(port)
        , m_identity(std::move(identity))
        , m_key(std::move(key))
    {
    }

    ~DtlsLink() override
    {
        m_key.fill('\0');
        // -1 means that no lookup is running; the lookup callback resets it before doing anything
        // else.
        if (m_lookup >= 0) {
            QHostInfo::abortHostLookup(m_lookup);
        }
    }

    // Must run on the I/O thread, after the move: the socket and the DTLS object are created from
    // here and take the thread they are created on. A literal address skips the lookup and opens
    // at once.
    void begin()
    {
        const QHostAddress address(m_host);
        if (!address.isNull()) {
            open(address);
            return;
        }
        // A name is looked up on Qt's resolver threads: a slow name server must not stall the stream thread.
        m_lookup = QHostInfo::lookupHost(m_host, this, [this](const QHostInfo &info) {
            m_lookup = -1;
            if (m_finished) {
                return;
            }
            if (info.addresses().isEmpty()) {
                fail(info.errorString());
                return;
            }
            // Only the first resolved address is tried; there is no fallback to the others.
            open(info.addresses().constFirst());
        });
    }

private:
    void open(const QHostAddress &address)
    {
        m_socket = new QUdpSocket(this);
        QObject::connect(m_socket, &QUdpSocket::readyRead, this, [this] { readDatagrams(); });
        QObject::connect(m_socket, &QUdpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_socket) {
                fail(m_socket->errorString());
            }
        });
        // A connected socket hears "port unreachable", so a closed port fails at once instead of timing out.
        m_socket->connectToHost(address, m_port);

        QSslConfiguration configuration = QSslConfiguration::defaultDtlsConfiguration();
        configuration.setProtocol(QSsl::DtlsV1_2);
        // A pre-shared-key suite involves no certificate, so there is none to check; the peer
        // proves itself by knowing the key. This is why `handshake` insists on the negotiated
        // suite.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        configuration.setCiphers({ QSslCipher(HueDTLSConnection::cipherName) });
        m_dtls = new QDtls(QSslSocket::SslClientMode, this);
        // QDtls accepts a peer and a configuration only before the handshake has started, so both
        // come ahead of `doHandshake`.
        m_dtls->setPeer(address, m_port);
        m_dtls->setDtlsConfiguration(configuration);
        // Emitted during the handshake, when the TLS backend asks for the credentials.
        QObject::connect(m_dtls, &QDtls::pskRequired, this, [this](QSslPreSharedKeyAuthenticator *authenticator) {
            authenticator->setIdentity(m_identity.toUtf8());
            authenticator->setPreSharedKey(m_key);
        });
        // UDP may lose a handshake message and QDtls does not resend by itself: `handleTimeout`
        // has to be called to retransmit.
        QObject::connect(m_dtls, &QDtls::handshakeTimeout, this, [this] {
            if (m_dtls && m_socket && !m_dtls->handleTimeout(m_socket)) {
                fail(m_dtls->dtlsErrorString());
            }
        });
        // Without a datagram argument this sends the client's first message. The replies arrive
        // through `readDatagrams`.
        if (!m_dtls->doHandshake(m_socket)) {
            fail(m_dtls->dtlsErrorString());
        }
    }

public:
    // Frames that come before encryption is up are dropped, not queued. A failed write is reported
    // through the send-error callback and leaves the state as it is.
    void write(const QByteArray &datagram)
    {
        if (!m_dtls || !m_socket || !m_dtls->isConnectionEncrypted()) {
            return;
        }
        if (m_dtls->writeDatagramEncrypted(m_socket, datagram) < 0) {
            m_shared->reportSendError(m_dtls->dtlsErrorString());
        }
    }

    // Setting `m_finished` silences `fail`, so errors that arrive after a deliberate close neither
    // change the state nor answer the handshake.
    void close()
    {
        if (m_dtls && m_socket && m_dtls->isConnectionEncrypted()) {
            m_dtls->shutdown(m_socket);
        }
        m_finished = true;
    }

private:
    void readDatagrams()
    {
        while (m_socket && m_socket->hasPendingDatagrams()) {
            const qint64 size = m_socket->pendingDatagramSize();
            // `pendingDatagramSize` can return -1, hence the floor of 0. An empty datagram still
            // has to be read, or it would stay at the head of the queue.
            QByteArray datagram(size > 0 ? size : 0, Qt::Uninitialized);
            const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size());
            // After a failure or a close the loop goes on reading, which empties the socket
            // without handing anything to DTLS.
            if (read < 0 || m_finished) {
                continue;
            }
            datagram.resize(read);
            if (m_dtls->handshakeState() == QDtls::HandshakeInProgress) {
                handshake(datagram);
            } else if (m_dtls->isConnectionEncrypted()) {
                // Nothing is expected from the bridge, but an alert ends the stream.
                m_dtls->decryptDatagram(m_socket, datagram);
                // Only a close or a fatal error ends the link. Other errors, such as a datagram
                // that can't be decrypted, are passed over.
                const QDtlsError error = m_dtls->dtlsError();
                if (error == QDtlsError::RemoteClosedConnectionError || error == QDtlsError::TlsFatalError) {
                    fail(m_dtls->dtlsErrorString());
                }
            }
        }
    }

    void handshake(const QByteArray &datagram)
    {
        if (!m_dtls->doHandshake(m_socket, datagram)) {
            fail(m_dtls->dtlsErrorString());
            return;
        }
        if (m_dtls->handshakeState() == QDtls::PeerVerificationFailed) {
            m_dtls->abortHandshake(m_socket);
            fail(u"The bridge's DTLS peer could not be verified."_s);
            return;
        }
        // A handshake takes several round trips; a successful step that doesn't complete it just
        // waits for the next datagram.
        if (m_dtls->handshakeState() != QDtls::HandshakeComplete) {
            return;
        }
        if (m_dtls->sessionCipher().name() != HueDTLSConnection::cipherName) {
            // Only the pre-shared-key suite is acceptable; anything else is not the bridge we mean to talk to.
            m_dtls->shutdown(m_socket);
            fail(u"the peer chose the cipher suite "_s + m_dtls->sessionCipher().name());
            return;
        }
        // The state goes first, so that `send` already accepts frames when the awaiting coroutine
        // resumes.
        m_shared->setState(HueDTLSConnection::State::ready());
        m_shared->resolve(std::nullopt);
    }

    // Reports the first failure only. Once the handshake was answered, `resolve` has nothing left
    // to do and the owner learns of the failure through the state alone. The link stays in
    // `Shared` until `closeLink` removes it.
    void fail(const QString &text)
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_shared->setState(HueDTLSConnection::State::failed(text));
        m_shared->resolve(HueDTLSConnection::ConnectError(HueDTLSConnection::ConnectError::Failed { text }));
    }

    std::shared_ptr<HueDTLSConnection::Shared> m_shared;
    QString m_host;
    quint16 m_port;
    QString m_identity;
    QByteArray m_key;
    QUdpSocket *m_socket = nullptr;
    QDtls *m_dtls = nullptr;
    int m_lookup = -1;
    bool m_finished = false;
};

// Carries no result of its own: `connect` reads `pending->error` after resuming and throws from
// there.
struct PendingAwaiter
{
    std::shared_ptr<Pending> pending;

    bool await_ready() const { return pending->done; }
    void await_suspend(std::coroutine_handle<> handle) { pending->handle = handle; }
    void await_resume() const { }
};

}

void HueDTLSConnection::Shared::closeLink()
{
    DtlsLink *taken = nullptr;
    {
        QMutexLocker lock(&mutex);
        taken = std::exchange(link, nullptr);
    }
    if (!taken) {
        return;
    }
    if (taken->thread() == QThread::currentThread()) {
        taken->close();
        // Deferred because this may be called from a callback that the link itself is running, for
        // example `fail` to `setState` to `cancel`. Deleting at once would destroy an object whose
        // method is still on the stack.
        taken->deleteLater();
    } else {
        QMetaObject::invokeMethod(
            taken,
            [taken] {
                taken->close();
                delete taken;
            },
            Qt::QueuedConnection);
    }
}

QString HueDTLSConnection::ConnectError::description() const
{
    return std::visit(
        Overloaded {
            [](const InvalidClientKey &) { return u"The stored Entertainment client key isn't valid hex."_s; },
            [](const Timeout &) { return u"The bridge didn't complete the DTLS handshake in time."_s; },
            [](const Failed &e) -> QString { return u"DTLS connection failed: "_s + e.text; },
            [](const Cancelled &) { return u"The connection was cancelled."_s; },
        },
        m_case);
}

HueDTLSConnection::HueDTLSConnection(const QString &host, quint16 port, QThread *ioThread, Clock *clock)
    : m_host(preparedHost(host))
    , m_port(port)
    , m_thread(ioThread ? ioThread : QThread::currentThread())
    , m_clock(clock ? clock : &Clock::system())
    , m_shared(std::make_shared<Shared>())
{
}

// The callbacks go first, so that closing and cancelling below can't start a call into an owner
// that is being torn down. A coroutine still waiting is then answered with `Cancelled`.
HueDTLSConnection::~HueDTLSConnection()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->onStateChange = nullptr;
        m_shared->onSendError = nullptr;
    }
    m_shared->closeLink();
    m_shared->resolve(ConnectError(ConnectError::Cancelled {}));
}

QString HueDTLSConnection::preparedHost(const QString &host)
{
    qsizetype begin = 0;
    qsizetype end = host.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(host[begin])) {
        ++begin;
    }
    while (end > begin && blank(host[end - 1])) {
        --end;
    }
    QString prepared = host.mid(begin, end - begin);
    // "127.0.0.1:8443" or "[::1]:8443": the port is the HTTPS one, never the stream's.
    const qsizetype colon = prepared.lastIndexOf(u':');
    // "bridge:443" has one colon and a numeric tail, so it becomes "bridge". "::1" also ends in
    // digits but has two colons and no brackets, so it stays whole. "[::1]:8443" is cut to "[::1]"
    // here and loses its brackets below.
    if (colon > 0 && colon + 1 < prepared.size()) {
        const QStringView tail = QStringView(prepared).mid(colon + 1);
        const bool digits = std::all_of(tail.begin(), tail.end(), [](QChar c) { return c.isDigit(); });
        const bool bracketed = prepared.startsWith(u'[') && prepared[colon - 1] == u']';
        if (digits && (prepared.count(u':') == 1 || bracketed)) {
            prepared.truncate(colon);
        }
    }
    if (prepared.size() >= 2 && prepared.startsWith(u'[') && prepared.endsWith(u']')) {
        prepared = prepared.mid(1, prepared.size() - 2);
    }
    return prepared;
}

// A malformed key throws before a link exists or the state changes, so the object stays idle in
// that case.
QCoro::Task<> HueDTLSConnection::connect(QString identity, QString clientKeyHex, std::chrono::milliseconds timeout)
{
    std::optional<QByteArray> key = bytesFromHueHex(clientKeyHex);
    clientKeyHex.fill(u'0');
    if (!key) {
        throw ConnectError(ConnectError::InvalidClientKey {});
    }
    auto pending = std::make_shared<Pending>();
    auto *link = new DtlsLink(m_shared, m_host, m_port, std::move(identity), *key);
    key->fill('\0');
    {
        // Both are stored before `begin` is queued, so that even an immediate failure finds a
        // handshake to answer.
        QMutexLocker lock(&m_shared->mutex);
        m_shared->link = link;
        m_shared->pending = pending;
    }
    // Announced before the link starts; otherwise a quick `ready` or `failed` could be overwritten
    // by `connecting`.
    m_shared->setState(State::connecting());
    link->moveToThread(m_thread);

    std::weak_ptr<Shared> weak = m_shared;
    // The weak pointer keeps the timer from prolonging the life of `Shared`. If the handshake was
    // already answered, `resolve` returns false and the established link is left open.
    m_clock->callAt(m_clock->now() + timeout, &pending->context, [weak] {
        if (auto shared = weak.lock()) {
            if (shared->resolve(ConnectError(ConnectError::Timeout {}))) {
                shared->closeLink();
                QMutexLocker lock(&shared->mutex);
                const bool wasIdle = shared->state.kind() == State::Kind::idle;
                lock.unlock();
                if (!wasIdle) {
                    shared->setState(State::cancelled());
                }
            }
        }
    });
    QMetaObject::invokeMethod(
        link, [link] { link->begin(); }, Qt::QueuedConnection);

    PendingAwaiter handshake { pending }; // named: g++ 12 mishandles temporaries inside co_await
    co_await handshake;
    // From here on only the coroutine's own `pending` is used, not the object, which may have been
    // destroyed while this was waiting.
    if (pending->error) {
        throw *pending->error;
    }
}

void HueDTLSConnection::send(const QByteArray &datagram)
{
    DtlsLink *link = nullptr;
    {
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->state.kind() != State::Kind::ready) {
            return;
        }
        link = m_shared->link;
    }
    if (!link) {
        return;
    }
    // The link is deleted on this same thread, so it can't disappear between the lookup above and
    // this direct write.
    if (link->thread() == QThread::currentThread()) {
        link->write(datagram);
    } else {
        QPointer<DtlsLink> guard(link);
        QMetaObject::invokeMethod(
            link,
            [guard, datagram] {
                if (guard) {
                    guard->write(datagram);
                }
            },
            Qt::QueuedConnection);
    }
}

// An object that never connected stays idle and its callback is not called. From any other state,
// `failed` included, it ends as `cancelled`.
void HueDTLSConnection::cancel()
{
    m_shared->closeLink();
    m_shared->resolve(ConnectError(ConnectError::Cancelled {}));
    bool wasIdle = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        wasIdle = m_shared->state.kind() == State::Kind::idle;
    }
    if (!wasIdle) {
        m_shared->setState(State::cancelled());
    }
}

HueDTLSConnection::State HueDTLSConnection::state() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->state;
}

// The callback is not told the current state, so it has to be set before `connect` to see
// `connecting`.
void HueDTLSConnection::setOnStateChange(std::function<void(const State &)> callback)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->onStateChange = std::move(callback);
}

void HueDTLSConnection::setOnSendError(std::function<void(const QString &)> callback)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->onSendError = std::move(callback);
}

}
