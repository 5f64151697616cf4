#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QTcpServer;

namespace vantrelisk::sim
{

class BridgeSimulator;

// Out-of-process control of a simulator: plain HTTP on loopback, one command per POST, the command a JSON object
// {"command": name, ...arguments}; the answer is a JSON object with "ok" and, when it failed, "error".
// README.md lists the commands.
class ControlServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlServer)

public:
    explicit ControlServer(BridgeSimulator &simulator, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port); // loopback only; false with `errorString()`
    quint16 port() const;
    QString errorString() const { return m_error; }

    QJsonObject execute(const QJsonObject &command);

signals:
    void quitRequested(); // the "quit" command; the program decides what quitting means

private:
    QJsonObject status() const;

    BridgeSimulator &m_simulator;
    QTcpServer *m_server = nullptr;
    QString m_error;
};

}
