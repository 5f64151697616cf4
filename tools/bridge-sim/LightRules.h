#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class BridgeSimulator;

// What a bridge does with writes to lights and devices beyond merging them: it checks effects, timed effects,
// signals, gradients, power-on objects, archetypes and functions against what the light offers (400 with a
// description), keeps no durations, turns requested effects and signals into their status, ends a timed effect
// or a signal when its duration has passed, confirms a power-on write after a delay, and deletes a device
// together with its services and its places in rooms and zones.
class LightRules final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LightRules)

public:
    // How long a light takes to confirm a power-on write by default.
    static constexpr int defaultPowerupDelayMs = 1000;

    explicit LightRules(BridgeSimulator &simulator);

    // A PUT on a light or device: the 400 answer of a body the bridge refuses, else nullopt with `body` rewritten
    // into what the bridge stores (the caller merges it and then calls `written`).
    std::optional<HttpResponse> check(const QString &type, const QString &id, QJsonObject &body) const;
    // After the rewritten body was merged: starts the clocks of timed effects, signals and power-on writes.
    void written(const QString &type, const QString &id, const QJsonObject &body);
    // Before a device is deleted: deletes its services and takes it and them out of rooms and zones, with events.
    void deviceDeleting(const QString &id);

    // How long until a power-on write reads "configured": true; negative: only when `confirmPowerups()` is called.
    void setPowerupDelay(int ms) { m_powerupDelayMs = ms; }
    int powerupDelay() const { return m_powerupDelayMs; }
    void confirmPowerups(); // every light still waiting
    // The control port's commands "setPowerupDelay" {ms} and "confirmPowerups"; nullopt for any other.
    std::optional<QJsonObject> control(const QJsonObject &command);

private:
    void later(qint64 ms, const QString &key, std::function<void()> action);

    BridgeSimulator &m_simulator;
    int m_powerupDelayMs = defaultPowerupDelayMs;
    QHash<QString, quint64> m_generations; // the newest timer per light and purpose; an older one does nothing
    quint64 m_nextGeneration = 0;
};

}
