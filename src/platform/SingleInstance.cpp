#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Larger hand-overs are refused: a few URLs are all a start carries.
constexpr qint64 maxMessageBytes = 64 * 1024;

QString userName()
{
    const QByteArray user = qgetenv("USER");
    return user.isEmpty() ? u"user"_s : QString::fromLocal8Bit(user);
}

}

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
{
    const QByteArray digest
        = QCryptographicHash::hash((key + u"\u001f"_s + userName()).toUtf8(), QCryptographicHash::Sha256).toHex();
    m_name = u"vantrelisk-"_s + QString::fromLatin1(digest.left(24));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QStringList &messages, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(timeoutMs)) {
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        out << messages;
        QDataStream(&socket) << quint32(payload.size());
        socket.write(payload);
        if (socket.waitForBytesWritten(timeoutMs)) {
            socket.disconnectFromServer();
            return true;
        }
    }
    listen();
    return false;
}

void SingleInstance::listen()
{
    if (m_server) {
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Left behind by a copy that crashed: nobody answered above, so it can go.
        QLocalServer::removeServer(m_name);
        m_server->listen(m_name);
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < qint64(sizeof(quint32))) {
                return;
            }
            quint32 size = 0;
            socket->peek(reinterpret_cast<char *>(&size), sizeof size);
            size = qFromBigEndian(size);
            if (size > maxMessageBytes) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < qint64(sizeof(quint32) + size)) {
                return;
            }
            socket->skip(sizeof(quint32));
            QDataStream in(socket->read(size));
            QStringList messages;
            in >> messages;
            if (in.status() == QDataStream::Ok) {
                emit messagesReceived(messages);
            }
            socket->disconnectFromServer();
        });
    }
}

}
