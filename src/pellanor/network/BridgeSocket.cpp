/*
 * Prepares TLS sockets for bridge connections, builds the text sent first on them, and maps their
 * failures to the codes that TransportError describes. The functions keep no state of their own.
 * EventStream sets up its socket before connecting, changes the wake threshold while it paces its
 * reads, and translates socket errors through transportCode().
 */
#include "pellanor/network/BridgeSocket.h"

#include <algorithm>

#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

#include <QNetworkProxy>
#include <QSslSocket>

#include "pellanor/network/BridgeTrustEvaluator.h"

namespace pellanor
{

void setUpBridgeSocket(QSslSocket &socket, qint64 readBuffer)
{
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.setSslConfiguration(BridgeTrustEvaluator::sslConfiguration());
    socket.setReadBufferSize(readBuffer);
}

void setWakeThreshold(QAbstractSocket &socket, int bytes)
{
#ifdef Q_OS_UNIX
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor >= 0) {
        // A zero or negative request becomes 1, so data of any size still wakes the reader.
        const int value = std::max(1, bytes);
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_RCVLOWAT, &value, sizeof value);
    }
#else
    Q_UNUSED(socket);
    Q_UNUSED(bytes);
#endif
}

QByteArray requestHead(const QByteArray &method, const QByteArray &target, const QString &host, quint16 port,
    const QList<std::pair<QByteArray, QByteArray>> &fields, std::optional<qsizetype> bodyLength)
{
    // An IPv6 literal has colons of its own, so brackets keep them apart from the port's:
    // "fe80::1" with port 8443 gives "[fe80::1]:8443".
    QByteArray name = host.contains(u':') ? '[' + host.toLatin1() + ']' : host.toLatin1();
    if (port != 443) {
        name += ':' + QByteArray::number(port);
    }
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\n";
    head += "Host: " + name + "\r\n";
    for (const auto &[field, value] : fields) {
        head += field + ": " + value + "\r\n";
    }
    // A length of 0 still writes "Content-Length: 0"; only an absent length leaves the field out.
    if (bodyLength) {
        head += "Content-Length: " + QByteArray::number(*bodyLength) + "\r\n";
    }
    head += "Connection: keep-alive\r\n\r\n";
    return head;
}

QNetworkReply::NetworkError transportCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::TemporaryError:
        return QNetworkReply::TemporaryNetworkFailureError;
    // Anything not listed ends as UnknownNetworkError, which TransportError words as "A network
    // error occurred (code 99)."
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

}
