#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "bridge-sim/Certificate.h"

class QSslServer;
class QSslSocket;
class QTimer;

namespace vantrelisk::hostile
{

// A TLS server on loopback that answers every request with one fault, to see that the client neither hangs nor
// takes a broken answer for a good one. Its certificate names the bridge id, like a bridge's.
class HostilePeer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostilePeer)

public:
    enum class Fault
    {
        endlessLine, // 200 "text/event-stream", then one line that never ends, as fast as it goes
        endlessBody, // 200 with a chunked body that never ends, as fast as it goes
        slowBody, // 200 with a chunked body of one byte every `slowIntervalMs`, never ending
        htmlOk, // 200 with an HTML page
        invalidUtf8Ok, // 200 with JSON holding bytes that are not UTF-8
        deepNestingOk, // 200 with JSON nested far past any reader's limit
        emptyRedirect, // 302 with a Location and an empty body
        notModified, // 304 with an empty body
        negativeLength, // 200 with "Content-Length: -1" and an empty resource answer, then the connection closed
        conflictingLengths, // 200 with an empty resource answer and two Content-Length fields, the first its length
    };
    Q_ENUM(Fault)

    static inline const QString bridgeId = QStringLiteral("001788fffe0badee");

    explicit HostilePeer(Fault fault, QObject *parent = nullptr);
    ~HostilePeer() override;

    bool start(); // 127.0.0.1, an ephemeral port; false with `errorString()`
    QString errorString() const { return m_error; }
    QString hostAndPort() const;
    QString certificateSha256() const;
    int requestCount() const { return m_requests; }
    // Connections the client has made that neither side has closed yet.
    int openConnections() const;
    void setSlowInterval(int ms) { m_slowIntervalMs = ms; }

    // The whole answer of the one-shot faults (for tests that check what is sent).
    static QByteArray answer(Fault fault);

private:
    void serve(QSslSocket *socket);
    void respond(QSslSocket *socket);

    Fault m_fault;
    QString m_error;
    QSslServer *m_server = nullptr;
    sim::TlsIdentity m_identity;
    QList<QPointer<QSslSocket>> m_sockets;
    int m_requests = 0;
    int m_slowIntervalMs = 250;
};

}
