/*
 * Settles whether this process is the first for its key and user, and carries texts between two
 * processes over a local socket. handOver() tries to connect to the name built in the constructor;
 * if the messages are not delivered it starts listening itself. Both directions use one frame, a
 * big-endian 32-bit length followed by a serialised QStringList, written by framed() and cut out
 * by takeFrame(). On the listening side accept() reads one frame per connection and parks the
 * socket in m_waiting under a number, until answer() sends the verdicts back to the process
 * blocked in waitForAnswer().
 */
#include "platform/SingleInstance.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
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
    // The name goes into the socket name, so two starts only find each other when they see the
    // same USER.
    const QByteArray user = qgetenv("USER");
    return user.isEmpty() ? u"user"_s : QString::fromLocal8Bit(user);
}

// A size-prefixed list of texts, as both sides write them.
QByteArray framed(const QStringList &texts)
{
    // The payload is serialised first because its size leads the frame. An empty list is 4 bytes
    // (a count of 0), so its frame is 8 bytes.
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << texts;
    QByteArray frame;
    QDataStream(&frame, QIODevice::WriteOnly) << quint32(payload.size());
    return frame + payload;
}

// The list of a complete frame at the start of `buffer`, which it then leaves; none while the frame is incomplete.
// `oversized` is set for a frame announcing more than the limit.
std::optional<QStringList> takeFrame(QByteArray &buffer, bool &oversized)
{
    // An incomplete frame leaves the buffer untouched, so the caller can append the next read and
    // try again.
    if (buffer.size() < qsizetype(sizeof(quint32))) {
        return std::nullopt;
    }
    const quint32 size = qFromBigEndian<quint32>(buffer.constData());
    if (size > maxMessageBytes) {
        oversized = true;
        return std::nullopt;
    }
    if (buffer.size() < qsizetype(sizeof(quint32) + size)) {
        return std::nullopt;
    }
    QDataStream in(buffer.mid(sizeof(quint32), size));
    buffer.remove(0, qsizetype(sizeof(quint32) + size));
    QStringList texts;
    in >> texts;
    // A payload that does not decode counts as an empty list, which accept() handles like a start
    // without messages.
    if (in.status() != QDataStream::Ok) {
        return QStringList();
    }
    return texts;
}

}

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
{
    // The separator keeps key "ab" with user "c" apart from key "a" with user "bc". Hashing gives
    // the name a fixed length whatever the key contains.
    const QByteArray digest
        = QCryptographicHash::hash((key + u"\u001f"_s + userName()).toUtf8(), QCryptographicHash::Sha256).toHex();
    m_name = u"vantrelisk-"_s + QString::fromLatin1(digest.left(24));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QStringList &messages, int timeoutMs, QStringList *failures, int answerTimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(timeoutMs)) {
        socket.write(framed(messages));
        if (socket.waitForBytesWritten(timeoutMs)) {
            // One empty text per message is put in place first, so the list has the right length
            // even when the wait ends without a verdict.
            if (failures) {
                *failures = QStringList(messages.size());
                if (!messages.isEmpty()) {
                    waitForAnswer(socket, messages.size(), answerTimeoutMs, *failures);
                }
            }
            socket.disconnectFromServer();
            return true;
        }
    }
    listen();
    return false;
}

void SingleInstance::waitForAnswer(QLocalSocket &socket, qsizetype count, int timeoutMs, QStringList &failures)
{
    // This start has nothing else to do: it blocks on its socket until the running copy has followed the links.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray buffer;
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        // The time left can reach 0 after the loop's check, so at least 1 ms is passed on.
        if (!socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            break;
        }
        buffer += socket.readAll();
        bool oversized = false;
        if (const std::optional<QStringList> answer = takeFrame(buffer, oversized)) {
            // Bounded by both sizes: a shorter answer leaves the remaining texts empty, a longer
            // one is cut.
            for (qsizetype i = 0; i < count && i < answer->size(); ++i) {
                failures[i] = answer->at(i);
            }
            return;
        }
        if (oversized) {
            return;
        }
    }
}

void SingleInstance::answer(quint64 handOver, const QStringList &failures)
{
    // Numbers start at 1, so 0 is not found here; nor is a number already answered, since its
    // entry is erased below.
    const auto found = m_waiting.find(handOver);
    if (found == m_waiting.end()) {
        return;
    }
    const QPointer<QLocalSocket> socket = found->second;
    m_waiting.erase(found);
    if (!socket) {
        return; // the other start gave up waiting
    }
    socket->write(framed(failures));
    // Closes only after the pending answer is written; the disconnected signal then deletes the
    // socket.
    socket->disconnectFromServer();
}

void SingleInstance::listen()
{
    if (m_server) {
        return;
    }
    m_server = new QLocalServer(this);
    // Has to be set before listen() to take effect; it limits the socket to the same user.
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
        struct Reading
        {
            QByteArray buffer;
            bool done = false;
        };
        // Shared with the lambda, so a frame that arrives in pieces is collected across several
        // readyRead signals.
        auto reading = std::make_shared<Reading>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reading] {
            if (reading->done) {
                socket->readAll(); // nothing more is expected after the messages
                return;
            }
            // Reads no further than one largest frame: with 10,000 bytes buffered, at most 55,540
            // more are taken.
            reading->buffer += socket->read(qint64(sizeof(quint32)) + maxMessageBytes - reading->buffer.size());
            bool oversized = false;
            const std::optional<QStringList> messages = takeFrame(reading->buffer, oversized);
            if (oversized) {
                socket->abort();
                return;
            }
            if (!messages) {
                return;
            }
            reading->done = true;
            if (messages->isEmpty()) {
                socket->disconnectFromServer();
                emit messagesReceived(*messages, 0);
                return;
            }
            // Registered before the signal goes out, so a receiver may call answer() from within
            // its slot. The QPointer turns null if the other side disconnects first and the socket
            // is deleted.
            const quint64 handOver = ++m_lastHandOver;
            m_waiting.emplace(handOver, QPointer<QLocalSocket>(socket));
            emit messagesReceived(*messages, handOver);
        });
    }
}

}
