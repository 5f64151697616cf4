#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include "bridge-sim/StreamMessage.h"

class QTimer;
class QUdpSocket;

namespace vantrelisk::sim
{

class BridgeSimulator;

// The bridge's entertainment side: {"action": "start" | "stop"} on an area, and a DTLS 1.2 server on loopback UDP
// (OpenSSL's, one pre-shared-key suite) that takes the active streamer's HueStream messages, records them and
// moves the area's lights, at most 25 times a second as the bridge's lights follow.
class EntertainmentEndpoint final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntertainmentEndpoint)

public:
    enum class Outcome
    {
        accepted,
        refused, // told to refuse: 503
        busy, // another application streams, or another area: an error answer
    };

    static constexpr quint16 preferredPort = 2100;

    explicit EntertainmentEndpoint(BridgeSimulator &simulator, QObject *parent = nullptr);
    ~EntertainmentEndpoint() override;

    // Binds 2100 when it is free, else any port; keeps the port it has.
    bool listen(const QHostAddress &address);
    quint16 port() const;

    // An area action from the application whose id and client key are given.
    Outcome action(const QString &areaId, const QString &action, const QString &applicationId, const QString &clientKey);

    // Controls.
    QList<StreamFrame> frames() const { return m_frames; }
    int badMessages() const { return m_badMessages; }
    int handshakes() const { return m_handshakes; }
    int appliedFrames() const { return m_appliedFrames; }
    void clearRecord();
    std::optional<QString> activeArea() const { return m_activeArea; }
    // As after silence: the area turns inactive and the sessions are dropped, with a closing alert when asked.
    void endStream(bool alert = false);
    void takeOver(const QString &otherApplicationId); // the area now streams for another application
    void refuseStarts(int count); // the next `count` starts are answered 503
    void setSilent(bool silent); // every datagram is dropped unanswered
    void setIdleLimitMs(int ms); // how long without data ends the stream; 10 s as on the bridge
    // The control port's entertainment commands; nullopt for any other command.
    std::optional<QJsonObject> control(const QJsonObject &command);

signals:
    void frameRecorded();
    void streamEnded();

private:
    struct Peer;

    void readDatagrams();
    void handleDatagram(const QByteArray &datagram, const QHostAddress &address, quint16 port);
    void flush(Peer &peer);
    void received(const QByteArray &message);
    void applyToLights(const StreamFrame &frame);
    void markInactive();
    void dropPeers(bool alert);
    QStringList lightsOfChannel(const QJsonObject &area, int channel) const;

    BridgeSimulator &m_simulator;
    QUdpSocket *m_socket = nullptr;
    QTimer *m_idle = nullptr;
    void *m_context = nullptr; // SSL_CTX
    std::map<QString, std::unique_ptr<Peer>> m_peers; // by "address|port"

    std::optional<QString> m_activeArea;
    QString m_applicationId;
    QByteArray m_key;
    std::map<int, QStringList> m_channelLights;
    qint64 m_lastApplied = -1;

    QList<StreamFrame> m_frames;
    int m_badMessages = 0;
    int m_handshakes = 0;
    int m_appliedFrames = 0;
    int m_refusals = 0;
    bool m_silent = false;

public:
    // For the PSK callback.
    std::optional<QByteArray> keyFor(const QByteArray &identity) const;
};

}
