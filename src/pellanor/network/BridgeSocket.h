#pragma once

#include <optional>
#include <utility>

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>

class QSslSocket;

namespace pellanor
{

// What every connection of a client to its bridge shares, the requests' and the event stream's alike.

// No proxy, the bridge's TLS configuration (every handshake reaches the trust evaluator), and at most `readBuffer`
// bytes held: past that the socket stops reading, so a peer that sends faster than the program reads is slowed by
// TCP instead of being held in memory, and one turn of the event loop never decrypts more than that.
void setUpBridgeSocket(QSslSocket &socket, qint64 readBuffer);

// Lets the system wake the socket's reader only once `bytes` have arrived (1: at every arrival); its end and its
// errors wake the reader whatever the amount. Where the system has no such setting, every arrival wakes it.
void setWakeThreshold(QAbstractSocket &socket, int bytes);

// The head of an HTTP/1.1 request on such a connection: the request line, "Host", the fields, the body's length
// when it has one, and "Connection: keep-alive".
QByteArray requestHead(const QByteArray &method, const QByteArray &target, const QString &host, quint16 port,
    const QList<std::pair<QByteArray, QByteArray>> &fields, std::optional<qsizetype> bodyLength);

// A socket's failure as the client reports it.
QNetworkReply::NetworkError transportCode(QAbstractSocket::SocketError error);

}
