#pragma once

#include <QString>
#include <QUrl>

#include "bridge-sim/BridgeSimulator.h"

class QNetworkAccessManager;

namespace vantrelisk::sim
{

// A simulator for one test: started on an ephemeral loopback port by `start()`, stopped when the fixture goes.
//
//     SimulatorFixture bridge;
//     QVERIFY2(bridge.start(), qPrintable(bridge.errorString()));
//     const Credentials paired = bridge.pair();
//     bridge->failNextRequests(BridgeSimulator::Failure::unavailable, 1);
class SimulatorFixture final
{
    Q_DISABLE_COPY_MOVE(SimulatorFixture)

public:
    // The seed or home fixture (see `BridgeSimulator::defaultStateFile()`), a fresh certificate, 127.0.0.1.
    explicit SimulatorFixture(BridgeSimulator::Options options = {});
    ~SimulatorFixture();

    bool start();
    void stop();
    QString errorString() const { return m_simulator.errorString(); }

    BridgeSimulator &simulator() { return m_simulator; }
    BridgeSimulator *operator->() { return &m_simulator; }

    QString host() const; // "127.0.0.1"
    QString hostAndPort() const; // "127.0.0.1:<port>", the form a client takes for a bridge off port 443
    quint16 port() const { return m_simulator.port(); }
    QUrl baseUrl() const; // "https://127.0.0.1:<port>"
    QString certificateSha256() const { return m_simulator.certificateSha256(); }

    // A valid application key and client key, as if the link button had been pressed for this test.
    Credentials pair(const QString &deviceType = QStringLiteral("vantrelisk#test"));

    // Makes `manager` accept the certificate the simulator presents at the time of the handshake, and only that
    // one: a reply whose peer certificate has another digest fails. Note for pinning clients: once a reply has
    // ignored its SSL errors, QNetworkAccessManager ignores them silently on that connection's later handshakes,
    // so a pin must be checked on every handshake (QNetworkAccessManager::encrypted), not only in sslErrors.
    void acceptCertificate(QNetworkAccessManager &manager);

private:
    BridgeSimulator m_simulator;
};

// Whether a network access manager's thread of this process is still running. Such a thread frees its OpenSSL
// state (error queue, random generators) only as it ends, after its manager has stopped waiting for it: a test
// program that ends at once races it and may leave that state behind, so its last test waits for this to be false.
bool networkThreadsRunning();
}
