#pragma once

#include <memory>
#include <string>

#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include "bridge-sim/SimulatorFixture.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/CredentialStore.h"

namespace pellanor
{
class BridgeRegistry;
}

namespace vrktest
{

// The simulator's small seed home in place of the full home fixture.
vantrelisk::sim::BridgeSimulator::Options seedOptions();

// The host form the client takes for the simulator's ephemeral port.
QString hostOf(vantrelisk::sim::SimulatorFixture &bridge);
QString bridgeIDOf(vantrelisk::sim::SimulatorFixture &bridge);

// The writes the simulator took, in order, each as "<path> <body as compact JSON>"; the path starts at its piece
// `fromPiece` ("/clip/v2/resource/light/1" from 4 reads "light/1"), or is whole when that is 0.
QStringList recordedWrites(vantrelisk::sim::SimulatorFixture &bridge, int fromPiece = 0);

namespace seed
{
inline const std::string light = "0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13";
inline const std::string groupedLight = "f5c3b1d9-7e2a-4b4f-8c8d-6a3e9f2b5d02";
}

// A simulated bridge on loopback, paired, with the info a connection to it needs.
struct SimulatedBridge
{
    vantrelisk::sim::SimulatorFixture sim;
    vantrelisk::sim::Credentials credentials;

    explicit SimulatedBridge(vantrelisk::sim::BridgeSimulator::Options options = {});

    // What a bridge does after a change (grouped lights following their lights, and so on) makes extra events;
    // tests that count the events of their own changes go without it.
    bool consequences = false;
    bool start();
    // The bridge stops and starts again on its port with a certificate made anew, as the simulator program makes
    // one at each start; the pin of the new one, or an empty string when it could not start again.
    QString restartWithNewCertificate();
    pellanor::BridgeInfo info(bool pinned = true);
    pellanor::BridgeCredentials bridgeCredentials() const;
    std::unique_ptr<pellanor::BridgeConnection> connect(
        pellanor::Clock &clock, pellanor::BridgeRegistry *registry = nullptr, bool pinned = true);

    // Requests recorded with this method whose path starts with the prefix.
    int count(const QString &method, const QString &pathPrefix);
    // Full syncs begun: reads of the whole resource list.
    int syncs();
};

// A paired simulator whose home is `json` (written into `dir`), or null when it could not start.
std::unique_ptr<SimulatedBridge> startSeededBridge(const QTemporaryDir &dir, const char *json);

}
