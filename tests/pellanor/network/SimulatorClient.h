#pragma once

#include <memory>

#include <QTest>

#include "bridge-sim/SimulatorFixture.h"
#include "pellanor/network/HueClient.h"

// A simulator on the small seed home, and what a client of it needs.
inline vantrelisk::sim::BridgeSimulator::Options seedOptions()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = vantrelisk::sim::BridgeSimulator::seedStateFile();
    return options;
}

// The host form the client takes for the simulator's ephemeral port.
inline QString hostOf(vantrelisk::sim::SimulatorFixture &bridge)
{
    return bridge.host() + u':' + QString::number(bridge.port());
}

inline QString bridgeIDOf(vantrelisk::sim::SimulatorFixture &bridge)
{
    return bridge->bridgeId().toUpper();
}

namespace seed
{
inline const std::string light = "0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13";
inline const std::string groupedLight = "f5c3b1d9-7e2a-4b4f-8c8d-6a3e9f2b5d02";
}
