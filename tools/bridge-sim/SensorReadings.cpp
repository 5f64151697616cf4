#include "bridge-sim/SensorReadings.h"

#include <cmath>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTimer>

#include "bridge-sim/Answers.h"
#include "bridge-sim/BridgeSimulator.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

const QStringList motionTypes { u"motion"_s, u"camera_motion"_s, u"convenience_area_motion"_s,
    u"security_area_motion"_s };
const QStringList switchedTypes { u"motion"_s, u"camera_motion"_s, u"convenience_area_motion"_s,
    u"security_area_motion"_s, u"temperature"_s, u"light_level"_s, u"grouped_motion"_s, u"grouped_light_level"_s,
    u"motion_area_configuration"_s, u"contact"_s, u"tamper"_s };

// The sensitivity settings of one simulator, kept beside it as a child object.
class SensitivityClock final : public QObject
{
public:
    explicit SensitivityClock(BridgeSimulator &simulator)
        : QObject(&simulator)
        , m_simulator(simulator)
    {
        setObjectName(u"bridge-sim-sensitivity"_s);
    }

    static SensitivityClock &of(BridgeSimulator &simulator)
    {
        if (auto *found = simulator.findChild<SensitivityClock *>(u"bridge-sim-sensitivity"_s, Qt::FindDirectChildrenOnly)) {
            return *found;
        }
        return *new SensitivityClock(simulator);
    }

    void changing(const QString &type, const QString &id)
    {
        const QString key = type + u'/' + id;
        const quint64 generation = ++m_generation;
        m_waiting.insert(key, generation);
        if (delayMs >= 0) {
            QTimer::singleShot(delayMs, this, [this, type, id, key, generation] {
                if (m_waiting.value(key) == generation) {
                    settle(type, id);
                }
            });
        }
    }

    void settleAll()
    {
        const QStringList keys = m_waiting.keys();
        for (const QString &key : keys) {
            settle(key.section(u'/', 0, 0), key.section(u'/', 1));
        }
    }

    int delayMs = 1000;

private:
    void settle(const QString &type, const QString &id)
    {
        m_waiting.remove(type + u'/' + id);
        m_simulator.changeResource(type, id, QJsonObject { { u"sensitivity"_s, QJsonObject { { u"status"_s, u"set"_s } } } });
    }

    BridgeSimulator &m_simulator;
    QHash<QString, quint64> m_waiting;
    quint64 m_generation = 0;
};

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Motion on any motion service of the devices given, or of any device when `devices` is absent.
bool anyMotion(const BridgeSimulator &simulator, const std::optional<QStringList> &devices)
{
    for (const QString &type : { u"motion"_s, u"camera_motion"_s }) {
        for (const QJsonValue &value : simulator.store().ofType(type)) {
            const QJsonObject sensor = value.toObject();
            if (devices && !devices->contains(sensor[u"owner"_s][u"rid"_s].toString())) {
                continue;
            }
            if (sensor.value(u"enabled"_s).toBool(true) && sensor[u"motion"_s][u"motion"_s].toBool()) {
                return true;
            }
        }
    }
    return false;
}

// A grouped motion follows its members: the home's every motion service, a room's those of its devices.
void followGroupedMotion(BridgeSimulator &simulator)
{
    for (const QJsonValue &value : simulator.store().ofType(u"grouped_motion"_s)) {
        const QJsonObject group = value.toObject();
        std::optional<QStringList> devices;
        if (group[u"owner"_s][u"rtype"_s].toString() == u"room"_s) {
            devices = QStringList();
            const auto room = simulator.resource(u"room"_s, group[u"owner"_s][u"rid"_s].toString());
            for (const QJsonValue &child : room ? room->value(u"children"_s).toArray() : QJsonArray()) {
                devices->append(child[u"rid"_s].toString());
            }
        }
        const bool motion = anyMotion(simulator, devices);
        const QJsonObject state = group.value(u"motion"_s).toObject();
        const bool reported = state.contains(u"motion_report"_s) ? state[u"motion_report"_s][u"motion"_s].toBool()
                                                                  : state.value(u"motion"_s).toBool();
        if (!group.value(u"enabled"_s).toBool(true) || reported == motion) {
            continue;
        }
        simulator.changeResource(u"grouped_motion"_s, group.value(u"id"_s).toString(),
            QJsonObject { { u"motion"_s,
                QJsonObject { { u"motion"_s, motion }, { u"motion_valid"_s, true },
                    { u"motion_report"_s, QJsonObject { { u"changed"_s, now() }, { u"motion"_s, motion } } } } } });
    }
}

std::optional<QString> checkWrite(const QString &type, const QJsonObject &stored, const QJsonObject &body)
{
    if (body.contains(u"enabled"_s) && !body.value(u"enabled"_s).isBool()) {
        return u"invalid value for enabled: not a boolean"_s;
    }
    if (!motionTypes.contains(type)) {
        return std::nullopt;
    }
    if (body.contains(u"sensitivity"_s)) {
        const QJsonValue level = body[u"sensitivity"_s][u"sensitivity"_s];
        const int maximum = stored[u"sensitivity"_s][u"sensitivity_max"_s].toInt(4);
        if (!level.isDouble() || level.toDouble() != std::floor(level.toDouble()) || level.toDouble() < 0
            || level.toDouble() > maximum) {
            return u"invalid value for sensitivity: outside 0 to %1"_s.arg(maximum);
        }
    }
    if (body.contains(u"algorithm_mode"_s)) {
        const QJsonValue mode = body[u"algorithm_mode"_s][u"mode"_s];
        const QJsonArray listed = stored[u"algorithm_mode"_s][u"mode_values"_s].toArray();
        if (!mode.isString() || !listed.contains(mode)) {
            return u"invalid value for algorithm_mode: not one the sensor offers"_s;
        }
    }
    return std::nullopt;
}

}

std::optional<HttpResponse> sensorWrite(
    BridgeSimulator &simulator, const QByteArray &method, const QString &type, const QString &id, const QByteArray &body)
{
    if (method != "PUT" || !switchedTypes.contains(type)) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> stored = simulator.resource(type, id);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!stored || !document.isObject()) {
        return std::nullopt; // the ordinary handling answers 404 or 400
    }
    QJsonObject patch = document.object();
    patch.remove(u"id"_s);
    patch.remove(u"type"_s);
    if (const std::optional<QString> problem = checkWrite(type, *stored, patch)) {
        return resourceError(400, *problem);
    }
    const bool newSensitivity = patch.contains(u"sensitivity"_s);
    if (newSensitivity) {
        QJsonObject sensitivity = patch.value(u"sensitivity"_s).toObject();
        sensitivity.insert(u"status"_s, u"changing"_s);
        patch.insert(u"sensitivity"_s, sensitivity);
    }
    simulator.changeResource(type, id, patch);
    if (newSensitivity) {
        SensitivityClock::of(simulator).changing(type, id);
    }
    if (type == u"motion"_s || type == u"camera_motion"_s) {
        followGroupedMotion(simulator);
    }
    return resourceReference(id, type);
}

std::optional<QJsonObject> sensorControl(BridgeSimulator &simulator, const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    if (name == u"setSensitivityDelay"_s) {
        SensitivityClock::of(simulator).delayMs = command.value(u"ms"_s).toInt(1000);
        return QJsonObject { { u"ok"_s, true } };
    }
    if (name == u"settleSensitivity"_s) {
        SensitivityClock::of(simulator).settleAll();
        return QJsonObject { { u"ok"_s, true } };
    }
    if (name != u"sensorReading"_s) {
        return std::nullopt;
    }
    const QString type = command.value(u"rtype"_s).toString();
    const QString id = command.value(u"rid"_s).toString();
    const std::optional<QJsonObject> stored = simulator.resource(type, id);
    if (!stored) {
        return QJsonObject { { u"ok"_s, false }, { u"error"_s, u"no such resource"_s } };
    }
    if (!stored->value(u"enabled"_s).toBool(true)) {
        return QJsonObject { { u"ok"_s, true }, { u"reported"_s, false } }; // a disabled service reports nothing
    }
    // A reading the bridge passes on late: its event is dated that many seconds back, and it carries the value
    // alone, without the report that would date it.
    const double late = command.value(u"late"_s).toDouble(0);
    const QString created = late > 0
        ? QDateTime::currentDateTimeUtc().addMSecs(-static_cast<qint64>(late * 1000)).toString(Qt::ISODate)
        : QString();
    const QString changed = late > 0 ? created : now();
    QJsonObject patch;
    if (motionTypes.contains(type) && command.value(u"motion"_s).isBool()) {
        const bool motion = command.value(u"motion"_s).toBool();
        patch.insert(u"motion"_s,
            QJsonObject { { u"motion"_s, motion }, { u"motion_valid"_s, true },
                { u"motion_report"_s, QJsonObject { { u"changed"_s, changed }, { u"motion"_s, motion } } } });
    } else if (type == u"temperature"_s && command.value(u"temperature"_s).isDouble()) {
        const double celsius = command.value(u"temperature"_s).toDouble();
        patch.insert(u"temperature"_s,
            QJsonObject { { u"temperature"_s, celsius }, { u"temperature_valid"_s, true },
                { u"temperature_report"_s, QJsonObject { { u"changed"_s, changed }, { u"temperature"_s, celsius } } } });
    } else if (type == u"light_level"_s && command.value(u"light_level"_s).isDouble()) {
        const int level = command.value(u"light_level"_s).toInt();
        patch.insert(u"light"_s,
            QJsonObject { { u"light_level"_s, level }, { u"light_level_valid"_s, true },
                { u"light_level_report"_s, QJsonObject { { u"changed"_s, changed }, { u"light_level"_s, level } } } });
    } else if (type == u"contact"_s && command.value(u"contact"_s).isString()) {
        patch.insert(u"contact_report"_s,
            QJsonObject { { u"changed"_s, changed }, { u"state"_s, command.value(u"contact"_s).toString() } });
    } else if (type == u"tamper"_s && command.value(u"tamper"_s).isString()) {
        QJsonArray reports = stored->value(u"tamper_reports"_s).toArray();
        reports.append(QJsonObject { { u"changed"_s, changed }, { u"source"_s, u"battery_door"_s },
            { u"state"_s, command.value(u"tamper"_s).toString() } });
        patch.insert(u"tamper_reports"_s, reports);
    } else if (type == u"device_power"_s && command.value(u"battery_level"_s).isDouble()) {
        patch.insert(u"power_state"_s, QJsonObject { { u"battery_level"_s, command.value(u"battery_level"_s).toInt() } });
    } else {
        return QJsonObject { { u"ok"_s, false }, { u"error"_s, u"no reading of this sensor in the command"_s } };
    }
    if (late > 0) {
        for (const auto &[member, report] : { std::pair { u"motion"_s, u"motion_report"_s },
                 std::pair { u"temperature"_s, u"temperature_report"_s }, std::pair { u"light"_s, u"light_level_report"_s } }) {
            if (patch.contains(member)) {
                QJsonObject state = patch.value(member).toObject();
                state.remove(report);
                patch.insert(member, state);
            }
        }
    }
    simulator.changeResource(type, id, patch, created);
    if (type == u"motion"_s || type == u"camera_motion"_s) {
        followGroupedMotion(simulator);
    }
    return QJsonObject { { u"ok"_s, true }, { u"reported"_s, true }, { u"changed"_s, changed } };
}

}
