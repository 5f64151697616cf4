#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include "pellanor/color/RGB.h"
#include "pellanor/core/Clock.h"
#include "pellanor/entertainment/LightEffects.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{

class BridgeConnection;
struct ResourceRef;

// The effects one bridge plays: the ones the program animates cycle by cycle (budgeted together so that they
// hand the connection at most eight light states a second), the lights' own effects and the bridge's timed ones,
// and the light states saved before them. Every write goes through the connection, except the restores at quit.
// Main thread only.
class LightEffectsEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LightEffectsEngine)

public:
    using WallClock = std::function<QDateTime()>;
    using Effect = std::shared_ptr<RunningLightEffect>;

    // Seconds between cycles per light that the animated effects drive together.
    static constexpr double secondsPerLight = 0.125;
    static constexpr double shortestInterval = 0.25;
    // How many PUTs may be in flight at once (the bridge refuses a fourth), and how long a quitting program waits
    // for the last answers beyond the pace of its writes.
    static constexpr int quitRestoresInFlight = 3;
    static constexpr std::chrono::milliseconds quitRestoreWait { 1500 };

    // `clock` times the cycles (monotonic); `wall` gives start times and the time of day (the clock's when empty).
    // Registers for the application's quit, when there is an application, to put lights back.
    explicit LightEffectsEngine(
        BridgeConnection &bridge, Clock &clock = Clock::system(), WallClock wall = {}, QObject *parent = nullptr);
    ~LightEffectsEngine() override;

    BridgeConnection *bridge() const { return m_bridgeAlive ? m_bridge : nullptr; } // null once it is gone
    const std::vector<Effect> &running() const { return m_running; }
    const std::map<std::string, JSONValue> &nativeSnapshots() const { return m_nativeSnapshots; }

    // The light ids of the targets, in order, each once.
    std::vector<std::string> lightIDs(const std::vector<ResourceRef> &targets) const;
    // "No lights", "Kitchen", "Kitchen & Hall", "Kitchen + 2 more".
    std::string describe(const std::vector<ResourceRef> &targets) const;

    // Starts an animated effect on the lights given (as they are), else on the config's targets. Nothing happens
    // and nullptr comes back when there is no light.
    Effect start(const LightEffectConfig &config, const std::optional<std::vector<std::string>> &lightIDs = {});
    // Without `restore`, the effect's own restoreOnStop decides.
    void stop(const Effect &effect, std::optional<bool> restore = std::nullopt);
    // Every effect of the bridge: the animated ones, the lights' own and the timed ones.
    void stopAll();
    // New options for a playing effect, keeping its kind; they reach the lights from the next cycle on.
    void retune(const Effect &effect, LightEffectConfig config);

    // "45 s", "12 min": whole seconds below a minute, else whole minutes.
    static QString remaining(double seconds);

    // The lights' own effect on those that offer it, after saving their states; how many offer it.
    int playNative(const std::string &effect, const std::vector<std::string> &lightIDs,
        std::optional<double> speed = std::nullopt, std::optional<RGB> color = std::nullopt,
        std::optional<double> brightness = std::nullopt);
    // Ends the lights' own effects; with `restore`, each light's saved state follows its end by at least 0.6 s.
    void stopNative(const std::vector<std::string> &lightIDs, bool restore);
    // The bridge's timed effect on the lights that offer it, for `minutes`; how many offer it.
    int playTimed(const std::string &effect, const std::vector<std::string> &lightIDs, double minutes);
    // Lights (in the bridge's name order) that run their own effect / a timed effect now.
    std::vector<std::string> playingNativeLights() const;
    std::vector<std::string> playingTimedLights() const;

    // Lights of Stops whose writes have not all left yet: how many of them are done, of how many. Zero of zero
    // once every Stop's last write has gone.
    struct Stopping
    {
        std::size_t done = 0;
        std::size_t total = 0;
    };
    Stopping stopping() const;
    // "Stopping… 62 of 250 lights"; empty when no Stop is under way.
    static QString stoppingText(const Stopping &stopping);

    // Takes the lights over from whatever this engine plays on them, ending their own and timed effects, and hands
    // back the states saved before those.
    std::map<std::string, JSONValue> release(const std::vector<std::string> &lightIDs);
    // Sends the saved states of a stopped effect through the connection.
    void restore(const RunningLightEffect &effect);
    // The quit path: ends the effects, puts back the lights of those that restore on stop, and sends everything
    // still waiting for the bridge (sendWaitingBlocking). Returns how many writes were sent.
    std::size_t restoreAllSynchronously();
    // Goes on with what `previous` plays on the same bridge through an older connection: its running effects, with
    // the states saved before them, and the states saved before the lights' own effects. `previous` ends empty.
    void adopt(LightEffectsEngine &previous);

signals:
    void runningChanged();
    void stoppingChanged();

private:
    // A command of the user's switched these lights off or recalled a scene on them: the program's effects let go
    // of them (without putting them back), and effects left with no light end. A time-of-day effect that leaves
    // lights that are off alone keeps them through a switch-off, and takes them up again once they are on.
    void takeBack(const std::vector<std::string> &lightIDs, bool switchedOff);
    void rebudget();
    // A Stop's writes for these lights are on their way.
    void track(std::vector<std::string> lightIDs);
    void pruneStopping();
    void schedule(const Effect &effect, Clock::Instant when, std::function<void(const Effect &)> step);
    void cycle(const Effect &effect, std::int64_t tick);
    void finish(const Effect &effect);
    void cancel(RunningLightEffect &effect);
    void removeFromRunning(const RunningLightEffect &effect);
    QDateTime wallNow() const;
    double secondsSince(Clock::Instant start) const;

    BridgeConnection *m_bridge;
    QPointer<QObject> m_bridgeAlive;
    Clock &m_clock;
    WallClock m_wall;
    std::vector<Effect> m_running;
    std::map<std::string, JSONValue> m_nativeSnapshots;
    quint64 m_nextTask = 0;
    bool m_ownCommand = false; // the engine's own commands take nothing back from it
    std::vector<std::vector<std::string>> m_stopping; // each Stop's lights, until its last write has left
};

// For a program that ends: every write still waiting for the bridge (commands first, then the put-backs; frames
// are left) sent with blocking PUTs from a worker, one at a time at the bridge's pace, however many there are.
// Returns how many were sent.
std::size_t sendWaitingBlocking(BridgeConnection &connection);

// One engine per bridge for as long as the registry lives; a connection that was replaced gets a new engine, which
// takes over what the old one played.
class LightEffectsEngines final
{
public:
    explicit LightEffectsEngines(Clock &clock = Clock::system(), LightEffectsEngine::WallClock wall = {});
    ~LightEffectsEngines();
    LightEffectsEngines(const LightEffectsEngines &) = delete;
    LightEffectsEngines &operator=(const LightEffectsEngines &) = delete;

    LightEffectsEngine &shared(BridgeConnection &bridge);
    // A bridge that has an engine on another connection: a new engine on this one takes over its effects.
    void follow(BridgeConnection &bridge);

private:
    Clock &m_clock;
    LightEffectsEngine::WallClock m_wall;
    std::map<std::string, std::unique_ptr<LightEffectsEngine>, std::less<>> m_engines;
};

}
