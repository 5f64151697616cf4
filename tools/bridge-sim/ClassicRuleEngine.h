#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QTimer;

namespace vantrelisk::sim
{

class BridgeSimulator;
class OlderInterface;

// The bridge's own rule engine on the older interface, with the devices that feed it and a wall clock.
//
// Devices act on both interfaces: a press sets the button's "button_report" (an update event with its owner) and
// the classic sensor's "buttonevent" and "lastupdated"; presence and light level likewise; a dial turn sets
// "rotary_report". Whenever an attribute that a rule's condition names changes (a device, a CLIP sensor write, a
// group's "any_on" or "all_on" after its lights changed), or a "ddx" duration runs out, the enabled rules on it are
// judged on the state of that moment, all of them before any of their actions run; the actions then run in order,
// each rule's after the other's, by rule id. Group and light actions go through the same code that answers a
// client's classic PUT (and reach the lights as a resource write does), CLIP sensor writes may trigger further
// rules. A rule whose sensor, group or light is deleted turns "resourcedeleted".
class ClassicRuleEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicRuleEngine)

public:
    // Below this classic light level a light sensor reports "dark"; from it plus the offset on "daylight".
    static constexpr int darkThreshold = 16000;
    static constexpr int daylightOffset = 7000;

    explicit ClassicRuleEngine(BridgeSimulator &simulator);

    // Devices. `sensorID` is the classic sensor id ("8"); false when no such sensor or button exists.
    // `event` is the resource interface's name: "initial_press", "repeat", "short_release", "long_release",
    // "long_press" (the classic hold, as "repeat"); "buttonevent" becomes button × 1000 + the gesture's code.
    bool press(const QString &sensorID, int button, const QString &event = QStringLiteral("short_release"));
    // A raw "buttonevent", such as the tap switch's 34, 16, 17 and 18.
    bool pressCode(const QString &sensorID, qint64 buttonEvent);
    // A dial turn: "rotary_report" with "clock_wise" or "counter_clock_wise" and its steps.
    bool turn(const QString &sensorID, const QString &direction, int steps,
        const QString &action = QStringLiteral("repeat"));
    bool setPresence(const QString &sensorID, bool presence);
    // A light sensor's level well below or above the dark threshold ("dark", "daylight", "lightlevel").
    bool setDark(const QString &sensorID, bool dark);
    // The bridge's own "Daylight" sensor.
    bool setDaylight(bool daylight);

    // The wall clock: "/config/localtime", "UTC", "lastupdated", "lasttriggered" and the rule timers. By default
    // it is the computer's. `setTime` puts it at `time` (read in the bridge's time zone unless it carries its own),
    // stopped unless `running`; `advance` moves it on, running each timer that falls due in order at its own time.
    void setTime(const QDateTime &time, bool running = false);
    void advance(qint64 ms);
    QDateTime utcNow() const;
    QDateTime localNow() const; // in the bridge's time zone
    QString utcText() const; // "yyyy-MM-ddTHH:mm:ss", the older interface's UTC form

    // A classic group action or light state write with its consequences: the success items the bridge answers.
    QJsonArray groupAction(const QString &groupID, const QJsonObject &body);
    QJsonArray lightState(const QString &lightID, const QJsonObject &body);

    // Control-port commands "press", "turn", "setPresence", "setDark", "setDaylight", "setTime", "advanceTime" and
    // "time"; nullopt for any other.
    std::optional<QJsonObject> control(const QJsonObject &command);

    // Hooks of the simulator: its state was loaded, a resource changed or was deleted.
    void stateLoaded();
    void resourceChanged(const QString &type, const QString &id, const QJsonObject &patch);
    void resourceDeleted(const QString &type, const QString &id);
    // Hooks of the older interface: a client's write to its own objects (`before` is the object ahead of it,
    // empty on creation) and a client's PUT on a light's state or a group's action.
    void ownChanged(const QString &collection, const QString &id, const QJsonObject &before);
    void deviceWrite(const QString &collection, const QString &id, const QJsonObject &body);

private:
    // One moment: the attributes that changed in it, or a rule's ddx duration that ran out.
    struct Moment
    {
        QSet<QString> changed; // "/sensors/8/state/buttonevent", "/groups/1/state/any_on", …
        QString timedRule; // with the index of its ddx condition
        int timedCondition = -1;
    };
    struct Timer
    {
        qint64 dueMs = 0;
        QString rule;
        int condition = 0;
        QString address;
        qint64 changeMs = 0; // the change it measures from
    };

    qint64 wallMs() const;
    void moveClockTo(qint64 ms);
    void scheduleWake();
    void runDue(qint64 untilMs);

    // Queues a moment and, unless one is being worked off, works off the queue.
    void happen(Moment moment);
    void work();
    void judge(const Moment &moment);
    bool holds(const QJsonObject &condition, int index, const QString &rule, const Moment &moment);
    std::optional<QJsonValue> valueAt(const QString &address);
    void runAction(const QJsonObject &action);
    QJsonArray writeGroup(const QString &groupID, const QJsonObject &body);
    QJsonArray writeLight(const QString &lightID, const QJsonObject &body);
    void noteChanges(const QSet<QString> &addresses);
    void settleGroups();
    QHash<QString, std::pair<bool, bool>> groupStates() const;
    void markDeleted();

    // Writes to one of the older interface's own sensors, as a client's PUT does; false when it is none.
    bool writeOwnSensor(const QString &id, const QString &part, const QJsonObject &body);
    std::optional<QJsonObject> service(const QString &sensorID, const QString &type, int controlID = 0) const;
    std::optional<QJsonObject> byClassicID(const QString &path, const QStringList &types) const;
    QString utcMillisText() const;

    BridgeSimulator &m_simulator;
    OlderInterface &m_older;
    QTimer *m_wake = nullptr;
    bool m_frozen = false;
    qint64 m_frozenMs = 0;
    qint64 m_offsetMs = 0;
    QList<Moment> m_queue;
    bool m_working = false;
    QHash<QString, qint64> m_changedAt; // address -> wall ms of its last change
    QList<Timer> m_timers;
    QHash<QString, std::pair<bool, bool>> m_groupStates; // classic group id -> any_on, all_on
    bool m_groupsDirty = false;
    bool m_settleQueued = false;
    std::optional<qint64> m_pendingCode; // a raw code for the button change in progress
    QJsonObject m_derivedSensors; // the older interface's device sensors, while a moment is judged
    bool m_derivedValid = false;
};

}
