/*
 * Sets up a paired bridge simulator for tests and reads back what it recorded. A SimulatedBridge
 * has to go through start() first, which stores the credentials that bridgeCredentials() and
 * connect() hand to the client. The counting functions walk the simulator's request record afresh
 * on each call, so their results grow as a test goes on.
 */
#include "support/Simulator.h"

#include <QFile>
#include <QJsonDocument>

#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"

namespace vrktest
{

vantrelisk::sim::BridgeSimulator::Options seedOptions()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = vantrelisk::sim::BridgeSimulator::seedStateFile();
    return options;
}

QString hostOf(vantrelisk::sim::SimulatorFixture &bridge)
{
    return bridge.host() + u':' + QString::number(bridge.port());
}

QString bridgeIDOf(vantrelisk::sim::SimulatorFixture &bridge)
{
    return bridge->bridgeId().toUpper();
}

QStringList recordedWrites(vantrelisk::sim::SimulatorFixture &bridge, int fromPiece)
{
    QStringList seen;
    for (const auto &request : bridge->requests()) {
        if (request.method != u"GET") {
            // The leading slash makes piece 0 empty, so "/clip/v2/resource/light/1" has "clip" as
            // piece 1 and "light" as piece 4. A body that does not parse as JSON leaves nothing
            // after the space.
            const QString path = fromPiece > 0 ? request.path.section(u'/', fromPiece) : request.path;
            seen << path + u' '
                    + QString::fromUtf8(QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact));
        }
    }
    return seen;
}

SimulatedBridge::SimulatedBridge(vantrelisk::sim::BridgeSimulator::Options options)
    : sim(std::move(options))
{
}

bool SimulatedBridge::start()
{
    if (!sim.start()) {
        return false;
    }
    // The flag is read here alone, so a test has to set it before start().
    sim.simulator().consequences().setEnabled(consequences);
    credentials = sim.pair();
    return true;
}

QString SimulatedBridge::restartWithNewCertificate()
{
    sim.stop();
    const QString pin = sim->presentNewCertificate();
    return sim.start() ? pin : QString();
}

std::unique_ptr<SimulatedBridge> startSeededBridge(const QTemporaryDir &dir, const char *json)
{
    const QString state = dir.filePath(QStringLiteral("seeded-home.json"));
    QFile file(state);
    // The flush brings out a write error still hidden in the buffer, before the simulator is
    // pointed at the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0 || !file.flush()) {
        return nullptr;
    }
    file.close();
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = state;
    auto bridge = std::make_unique<SimulatedBridge>(options);
    if (!bridge->start()) {
        return nullptr;
    }
    return bridge;
}

pellanor::BridgeInfo SimulatedBridge::info(bool pinned)
{
    pellanor::BridgeInfo info = pellanor::BridgeInfo::make(
        pellanor::toStdString(sim.simulator().bridgeId()), "Bridge", pellanor::toStdString(sim.hostAndPort()));
    if (pinned) {
        info.certificateSHA256 = pellanor::toStdString(sim.certificateSha256());
    }
    return info;
}

pellanor::BridgeCredentials SimulatedBridge::bridgeCredentials() const
{
    return pellanor::BridgeCredentials { .appKey = pellanor::toStdString(credentials.username),
        .clientKey = pellanor::toStdString(credentials.clientKey) };
}

std::unique_ptr<pellanor::BridgeConnection> SimulatedBridge::connect(
    pellanor::Clock &clock, pellanor::BridgeRegistry *registry, bool pinned)
{
    return std::make_unique<pellanor::BridgeConnection>(info(pinned), bridgeCredentials(), registry, clock);
}

int SimulatedBridge::count(const QString &method, const QString &pathPrefix)
{
    int n = 0;
    for (const auto &request : sim->requests()) {
        // The conditional covers the whole "&&" test, so each match adds 1. The prefix is plain
        // text: ".../light" also counts ".../light/1" and ".../light_level".
        n += request.method == method && request.path.startsWith(pathPrefix) ? 1 : 0;
    }
    return n;
}

int SimulatedBridge::syncs()
{
    int n = 0;
    for (const auto &request : sim->requests()) {
        // The path must match whole, so reading one resource type, as in
        // "/clip/v2/resource/light", is no sync.
        n += request.method == QStringLiteral("GET") && request.path == QStringLiteral("/clip/v2/resource") ? 1 : 0;
    }
    return n;
}

}
