#include "hostile-peer/HostilePeer.h"

#include <algorithm>
#include <memory>

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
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

}

HostilePeer::HostilePeer(Fault fault, QObject *parent)
    : QObject(parent)
    , m_fault(fault)
{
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
    return true;
}

QString HostilePeer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_server ? m_server->serverPort() : 0);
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
            received->remove(0, received->indexOf("\r\n\r\n") + 4);
            ++m_requests;
            respond(socket);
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
        return head("200 OK", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n");
    }
    return {};
}

void HostilePeer::respond(QSslSocket *socket)
{
    socket->write(answer(m_fault));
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
