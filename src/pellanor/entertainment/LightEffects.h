#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include "pellanor/core/Clock.h"
#include "pellanor/entertainment/LightingCurves.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

// The effects the program animates itself, in their fixed order.
enum class LightEffectKind
{
    colorLoop,
    colorWave,
    candle,
    fireplace,
    breathe,
    disco,
    sunrise,
    sunset,
    circadian
};

namespace LightEffectKinds
{
const std::vector<LightEffectKind> &allCases();
std::string_view rawValue(LightEffectKind kind);
std::optional<LightEffectKind> fromRawValue(std::string_view text); // case-sensitive
bool restoresByDefault(LightEffectKind kind);
bool usesSpeed(LightEffectKind kind);
bool usesPalette(LightEffectKind kind);
bool usesDuration(LightEffectKind kind);
}

// Everything the user can set for one animated effect.
struct LightEffectConfig
{
    LightEffectKind kind = LightEffectKind::colorLoop;
    std::vector<ResourceRef> targets;
    double speed = 1.0; // multiplier
    double brightness = 70.0; // percent
    std::string paletteID = "rainbow";
    double durationMinutes = 20.0;
    CircadianCurve curve = CircadianCurve::standard();
    bool onlyLightsThatAreOn = true;
    bool restoreOnStop = true;
    std::optional<std::vector<double>> colorRGB; // red, green, blue 0…1

    // Field names as keys; "colorRGB" only when present. nullopt when a number is not finite.
    std::optional<JSONValue> encode() const;
    // Every key but "colorRGB" required (null or missing there: no colour); other keys ignored.
    static std::optional<LightEffectConfig> decode(const JSONValue &json);

    bool operator==(const LightEffectConfig &) const = default;
};

// The stored options of every catalogue effect: a JSON object from effect id to a config. Read member by member, so
// one value that does not read loses only itself; it is kept as it stood and written back unless replaced.
struct EffectOptions
{
    std::map<std::string, LightEffectConfig> configs;
    std::map<std::string, JSONValue> unreadable;

    static EffectOptions decode(std::string_view utf8); // not JSON or not an object: nothing
    // Compact JSON of both maps (a config wins over an unreadable value of the same id); nullopt when a number
    // is not finite.
    std::optional<std::string> encode() const;
};

// One effect the engine is playing. Only the engine changes it; it stays readable after it was removed.
class RunningLightEffect final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunningLightEffect)

public:
    RunningLightEffect(LightEffectConfig config, std::vector<std::string> lightIDs, std::string targetName,
        QDateTime startedAt, Clock::Instant startedOn, QObject *parent = nullptr);

    const QUuid &id() const { return m_id; }
    const LightEffectConfig &config() const { return m_config; }
    const std::vector<std::string> &lightIDs() const { return m_lightIDs; }
    const QDateTime &startedAt() const { return m_startedAt; } // wall time, for display
    Clock::Instant startedOn() const { return m_startedOn; } // monotonic, for elapsed time and progress
    const std::string &targetName() const { return m_targetName; }
    std::optional<double> progress() const { return m_progress; }
    const QString &detail() const { return m_detail; }
    int updatesSent() const { return m_updatesSent; }
    double interval() const { return m_interval; } // seconds
    bool finished() const { return m_finished; }
    bool isRunning() const { return m_task != 0; }
    const std::map<std::string, JSONValue> &snapshot() const { return m_snapshot; }

signals:
    void changed(); // any observable field

private:
    friend class LightEffectsEngine;

    void setConfig(LightEffectConfig config);
    void setProgress(double progress);
    void setDetail(QString detail);
    void setInterval(double interval);
    void setFinished();
    void countUpdate();

    QUuid m_id;
    LightEffectConfig m_config;
    std::vector<std::string> m_lightIDs;
    QDateTime m_startedAt;
    Clock::Instant m_startedOn;
    std::string m_targetName;
    std::optional<double> m_progress;
    QString m_detail;
    int m_updatesSent = 0;
    double m_interval = 1.0;
    bool m_finished = false;
    quint64 m_task = 0; // the run's generation; 0 once cancelled
    std::int64_t m_nextTick = 0; // the cycle it plays next, so an engine taking it over goes on where it was
    std::map<std::string, JSONValue> m_snapshot;
};

}
