#pragma once

#include <optional>

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

class BridgeSimulator;

// What a bridge does after a change, beyond the resource a write names: grouped lights follow their lights, a
// write to a grouped light reaches every light of its group, a scene whose lights are set otherwise (a light or
// grouped-light write, another scene's recall, a device's own change) is no longer active, smart scenes recall
// the scene of their time slot, command members act without being stored, a new room or zone gets its grouped
// light, and requests beyond the bridge's few in flight are turned away with 429. Tests may switch all of it off
// or change the limit.
class Consequences final
{
public:
    static constexpr int defaultInFlightLimit = 3;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Requests being answered at once before the next gets 429; 0 or less: no limit.
    int inFlightLimit() const { return m_inFlightLimit; }
    void setInFlightLimit(int limit) { m_inFlightLimit = limit; }

    // Whether a request arriving while `answering` others are being answered is turned away.
    bool refuses(int answering) const;

    // A PUT this handles (light, grouped light, smart scene, a command-only device write); nullopt leaves it to
    // the ordinary handling.
    std::optional<HttpResponse> write(
        BridgeSimulator &simulator, const QString &type, const QString &id, const QJsonObject &body);
    // Called with every light change: its groups' grouped lights are recomputed, and the active scenes that set
    // the light are no longer active, now or when the batch ends.
    void lightChanged(BridgeSimulator &simulator, const QString &lightId, const QJsonObject &patch);
    // A scene whose recall is changing its lights: it stays active through those changes, until the batch ends.
    void sceneRecalled(const QString &sceneId) { m_recalled.insert(sceneId); }
    // Any change of a scene resource: which scenes are active is looked up again when next needed.
    void scenesChanged() { m_activeScenesByLight.reset(); }

    // Holds grouped-light recomputation and the ending of scenes until the outermost batch ends, so one request
    // moves each once.
    class Batch
    {
    public:
        Batch(Consequences &consequences, BridgeSimulator &simulator);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        Consequences &m_consequences;
        BridgeSimulator &m_simulator;
    };

private:
    void recompute(BridgeSimulator &simulator, const QSet<QString> &lightIds);
    void endScenes(BridgeSimulator &simulator, const QSet<QString> &lightIds);

    bool m_enabled = true;
    int m_inFlightLimit = defaultInFlightLimit;
    int m_batchDepth = 0;
    QSet<QString> m_pending;
    QSet<QString> m_sceneLights; // lights whose active scenes end when the batch ends
    QSet<QString> m_recalled;
    // The active scenes that set each light, in the state's order; built on first use after a scene changed, so
    // a burst of light changes does not scan the scenes again and again.
    std::optional<QHash<QString, QStringList>> m_activeScenesByLight;
};

}
