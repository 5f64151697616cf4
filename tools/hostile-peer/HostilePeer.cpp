#include "hostile-peer/HostilePeer.h"

#include <algorithm>
#include <memory>

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

namespace vantrelisk::hostile
{

namespace
{

QByteArray chunk(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

QByteArray head(const QByteArray &statusLine, const QByteArray &fields)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + fields + "\r\n";
}

// Taken for a success, it would empty the client's copy of the bridge.
const QByteArray emptyAnswer = R"({"errors":[],"data":[]})";

// The most a flood keeps queued on its socket, so that the peer's own memory stays small and what it has written
// is about what the client has taken.
constexpr qint64 writeAhead = 512 * 1024;

QByteArray jsonAnswer(const QByteArray &body)
{
    return head("200 OK",
               "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")
        + body;
}

QByteArray deviceId(int index)
{
    return QStringLiteral("f1000de0-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0')).toLatin1();
}

// What follows the brightness in an event's item for the light `index`.
QByteArray itemTail(int index)
{
    return R"(},"id":")" + HostilePeer::floodLightId(index).toLatin1() + R"(","id_v1":"/lights/)"
        + QByteArray::number(index + 1) + R"(","owner":{"rid":")" + deviceId(index)
        + R"(","rtype":"device"},"type":"light"})";
}

// The lights the events change, as "/clip/v2/resource" lists them.
QByteArray floodResources()
{
    QByteArray data;
    for (int i = 0; i < HostilePeer::largeEventItems; ++i) {
        data += QByteArray(i > 0 ? "," : "") + R"({"dimming":{"brightness":50.0},"id":")"
            + HostilePeer::floodLightId(i).toLatin1() + R"(","id_v1":"/lights/)" + QByteArray::number(i + 1)
            + R"(","metadata":{"archetype":"classic_bulb","name":"Flood )" + QByteArray::number(i + 1)
            + R"("},"on":{"on":true},"owner":{"rid":")" + deviceId(i) + R"(","rtype":"device"},"type":"light"})";
    }
    return R"({"errors":[],"data":[)" + data + "]}";
}

}

HostilePeer::HostilePeer(Fault fault, QObject *parent)
    : QObject(parent)
    , m_fault(fault)
{
}

QString HostilePeer::floodLightId(int index)
{
    return QStringLiteral("f1000d00-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
}

HostilePeer::~HostilePeer()
{
    for (const QPointer<QSslSocket> &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->abort();
        }
    }
}

bool HostilePeer::start()
{
    std::optional<sim::TlsIdentity> identity = sim::makeSelfSignedIdentity(bridgeId, &m_error);
    if (!identity) {
        return false;
    }
    m_identity = *identity;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_identity.certificate);
    configuration.setPrivateKey(m_identity.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (m_server->hasPendingConnections()) {
            serve(qobject_cast<QSslSocket *>(m_server->nextPendingConnection()));
        }
    });
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_error = m_server->errorString();
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

QString HostilePeer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QString HostilePeer::certificateSha256() const
{
    return sim::sha256Hex(m_identity.certificate);
}

int HostilePeer::openConnections() const
{
    return int(std::count_if(m_sockets.begin(), m_sockets.end(), [](const QPointer<QSslSocket> &socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void HostilePeer::serve(QSslSocket *socket)
{
    if (!socket) {
        return;
    }
    m_sockets.append(socket);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, received] {
        received->append(socket->readAll());
        if (received->size() > 64 * 1024) {
            socket->abort();
            return;
        }
        // Requests without a body only; the head ends at the first blank line.
        while (received->contains("\r\n\r\n")) {
            const QList<QByteArray> requestLine = received->left(received->indexOf("\r\n")).split(' ');
            received->remove(0, received->indexOf("\r\n\r\n") + 4);
            ++m_requests;
            respond(socket, requestLine.value(1));
        }
    });
}

QByteArray HostilePeer::answer(Fault fault)
{
    switch (fault) {
    case Fault::htmlOk: {
        const QByteArray body = "<html><body><h1>Welcome</h1></body></html>";
        return head("200 OK", "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")
            + body;
    }
    case Fault::invalidUtf8Ok: {
        const QByteArray body = "{\"errors\":[],\"data\":[{\"id\":\"a\",\"type\":\"light\",\"name\":\"\xff\xfe\"}]}";
        return head("200 OK",
                   "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")
            + body;
    }
    case Fault::deepNestingOk: {
        const QByteArray body = "{\"errors\":[],\"data\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
        return head("200 OK",
                   "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")
            + body;
    }
    case Fault::negativeLength:
        return head("200 OK", "Content-Type: application/json\r\nContent-Length: -1\r\n") + emptyAnswer;
    case Fault::conflictingLengths:
        return head("200 OK",
                   "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(emptyAnswer.size())
                       + "\r\nContent-Length: 0\r\n")
            + emptyAnswer;
    case Fault::emptyRedirect:
        return head("302 Found", "Location: /elsewhere\r\nContent-Length: 0\r\n");
    case Fault::notModified:
        return head("304 Not Modified", "");
    case Fault::endlessLine:
        return head("200 OK", "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n");
    case Fault::endlessBody:
    case Fault::slowBody:
    case Fault::bodyFlood:
        return head("200 OK", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n");
    case Fault::eventFlood:
    case Fault::largeEventFlood:
    case Fault::pacedEvents:
        return head("200 OK", "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n") + chunk(": hi\n\n");
    }
    return {};
}

QByteArray HostilePeer::events(qint64 first, qint64 count) const
{
    static const QList<QByteArray> tails = [] {
        QList<QByteArray> all;
        for (int i = 0; i < largeEventItems; ++i) {
            all.append(itemTail(i));
        }
        return all;
    }();
    const int items = m_fault == Fault::largeEventFlood ? largeEventItems : 1;
    QByteArray text;
    for (qint64 n = first; n < first + count; ++n) {
        const QByteArray number = QByteArray::number(n);
        text += "id: " + number + ":0\ndata: [{\"creationtime\":\"2026-01-01T00:00:00Z\",\"data\":[";
        const QByteArray brightness = QByteArray::number(double(n % 100) + 0.5);
        for (int i = 0; i < items; ++i) {
            text
                += (i > 0 ? ",{\"dimming\":{\"brightness\":" : "{\"dimming\":{\"brightness\":") + brightness + tails[i];
        }
        text += "],\"id\":\"" + QStringLiteral("e7e40000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')).toLatin1()
            + "\",\"type\":\"update\"}]\n\n";
    }
    return text;
}

void HostilePeer::flood(QSslSocket *socket)
{
    struct Flood
    {
        QElapsedTimer clock;
        qint64 events = 0;
        bool over = false;
    };
    auto state = std::make_shared<Flood>();
    state->clock.start();
    const bool paced = m_fault == Fault::pacedEvents;
    const bool body = m_fault == Fault::bodyFlood;
    const QByteArray piece = chunk(QByteArray(16 * 1024, '['));
    const auto pump = [this, socket, state, paced, body, piece] {
        if (state->over) {
            return;
        }
        const qint64 elapsed = state->clock.elapsed();
        if (elapsed >= m_floodDurationMs) {
            state->over = true;
            ++m_floodsEnded;
            if (body) {
                QMetaObject::invokeMethod(socket, &QSslSocket::abort, Qt::QueuedConnection);
            } else {
                socket->write("0\r\n\r\n"); // the stream ends cleanly
            }
            return;
        }
        if (paced) {
            const qint64 due = qint64(m_eventsPerSecond) * elapsed / 1000 - state->events;
            if (due > 0) {
                socket->write(chunk(events(state->events + 1, due)));
                state->events += due;
                m_eventsSent += due;
            }
            return;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        // Counted before and after encryption: a TLS socket hands what it has encrypted to a buffer of its own.
        while (socket->bytesToWrite() + socket->encryptedBytesToWrite() < writeAhead) {
            if (body) {
                if (socket->write(piece) < 0) {
                    return;
                }
                m_bodyBytesSent += piece.size();
                continue;
            }
            const qint64 count = m_fault == Fault::largeEventFlood ? 1 : 50;
            if (socket->write(chunk(events(state->events + 1, count))) < 0) {
                return;
            }
            state->events += count;
            m_eventsSent += count;
        }
    };
    if (!paced) {
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
    }
    // Paces the paced flood, and ends every flood on time even when the client has stopped reading.
    auto *timer = new QTimer(socket);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(paced ? 2 : 10);
    timer->callOnTimeout(socket, pump);
    timer->start();
    pump();
}

void HostilePeer::respond(QSslSocket *socket, const QByteArray &path)
{
    const bool stream
        = m_fault == Fault::eventFlood || m_fault == Fault::largeEventFlood || m_fault == Fault::pacedEvents;
    if (stream && !path.startsWith("/eventstream/")) {
        socket->write(jsonAnswer(path == "/clip/v2/resource" ? floodResources() : emptyAnswer));
        return;
    }
    socket->write(answer(m_fault));
    if (stream || m_fault == Fault::bodyFlood) {
        flood(socket);
        return;
    }
    if (m_fault == Fault::negativeLength) {
        socket->disconnectFromHost(); // the end of the connection ends a body of unknown length
        return;
    }
    if (m_fault != Fault::endlessLine && m_fault != Fault::endlessBody && m_fault != Fault::slowBody) {
        return;
    }
    // The body goes on until the client leaves; what is sent never ends a line or a JSON value.
    auto *pump = new QTimer(socket);
    if (m_fault == Fault::slowBody) {
        pump->setInterval(m_slowIntervalMs);
        pump->callOnTimeout(socket, [socket] { socket->write(chunk("[")); });
    } else {
        pump->setInterval(1);
        const QByteArray piece = chunk(QByteArray(16 * 1024, m_fault == Fault::endlessLine ? 'x' : '['));
        pump->callOnTimeout(socket, [socket, piece] {
            if (socket->bytesToWrite() < 1024 * 1024) {
                socket->write(piece);
            }
        });
    }
    pump->start();
}

}

namespace vantrelisk::hostile
{

PeerThread::PeerThread(HostilePeer::Fault fault)
    : m_thread(new QThread)
    , m_peer(new HostilePeer(fault))
{
}

PeerThread::~PeerThread()
{
    if (m_thread->isRunning()) {
        HostilePeer *peer = m_peer;
        QMetaObject::invokeMethod(
            peer, [peer] { delete peer; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    } else {
        delete m_peer;
    }
    delete m_thread;
}

bool PeerThread::start()
{
    m_peer->moveToThread(m_thread);
    m_thread->start();
    bool started = false;
    HostilePeer *peer = m_peer;
    QMetaObject::invokeMethod(
        peer, [peer, &started] { started = peer->start(); }, Qt::BlockingQueuedConnection);
    return started;
}

}
