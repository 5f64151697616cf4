#include "features/sensors/SensorUnits.h"

#include <algorithm>
#include <map>

#include <QCollator>

#include "features/system/SysConnectionQueries.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/store/BridgeConnection.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

template <class T>
std::optional<T> first(pellanor::BridgeConnection &connection, const pellanor::Device &device, pellanor::ResourceType type)
{
    std::vector<T> found = connection.services<T>(device, type);
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

}

QString SysSensorUnit::symbol() const
{
    if (motion) {
        return u"figure.walk.motion"_s;
    }
    if (contact) {
        return u"door.left.hand.open"_s;
    }
    if (temperature) {
        return u"thermometer.medium"_s;
    }
    return u"sensor"_s;
}

bool SysSensorUnit::lowBattery() const
{
    if (!power || !power->powerState) {
        return false;
    }
    const auto &state = *power->powerState;
    return (state.batteryLevel && *state.batteryLevel < 25) || state.batteryState == "low";
}

QString SysMotionArea::label() const
{
    return (config.name ? pellanor::toQString(*config.name) : u"Motion area"_s) + u" (MotionAware)"_s;
}

std::vector<SysSensorUnit> sysSensorUnits(pellanor::BridgeConnection &connection)
{
    using pellanor::ResourceType;
    std::vector<SysSensorUnit> units;
    const auto devices = connection.devices();
    for (const pellanor::Device &device : *devices) {
        SysSensorUnit unit { .device = device, .motion = {}, .temperature = {}, .light = {}, .contact = {}, .tamperIDs = {},
            .power = {}, .zigbee = {}, .room = {} };
        unit.motion = first<pellanor::MotionSensor>(connection, device, ResourceType::motion);
        if (!unit.motion) {
            unit.motion = first<pellanor::MotionSensor>(connection, device, ResourceType::cameraMotion);
        }
        unit.temperature = first<pellanor::TemperatureSensor>(connection, device, ResourceType::temperature);
        unit.light = first<pellanor::LightLevelSensor>(connection, device, ResourceType::lightLevel);
        unit.contact = first<pellanor::ContactSensor>(connection, device, ResourceType::contact);
        unit.tamperIDs = device.serviceIds(ResourceType::tamper);
        if (!unit.motion && !unit.temperature && !unit.light && !unit.contact && unit.tamperIDs.empty()) {
            continue;
        }
        unit.power = first<pellanor::DevicePower>(connection, device, ResourceType::devicePower);
        unit.zigbee = first<pellanor::ZigbeeConnectivity>(connection, device, ResourceType::zigbeeConnectivity);
        unit.room = sysRoom(connection, device);
        units.push_back(std::move(unit));
    }
    return units;
}

std::vector<SysMotionArea> sysMotionAreas(pellanor::BridgeConnection &connection)
{
    using pellanor::ResourceType;
    pellanor::ResourceBucket &configs = connection.bucket(ResourceType::motionAreaConfiguration);
    std::vector<pellanor::MotionAreaConfiguration> sorted = *configs.all<pellanor::MotionAreaConfiguration>();
    const QCollator collator = pellanor::nameCollator();
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) {
        return collator.compare(pellanor::toQString(a.name.value_or("")), pellanor::toQString(b.name.value_or(""))) < 0;
    });
    std::vector<SysMotionArea> areas;
    for (pellanor::MotionAreaConfiguration &config : sorted) {
        SysMotionArea area { .config = config,
            .raw = configs.value(config.id).value_or(pellanor::JSONValue()),
            .convenience = {},
            .convenienceRaw = {},
            .security = {},
            .securityRaw = {} };
        const auto find = [&](ResourceType type) -> std::optional<std::string> {
            for (const pellanor::ResourceRef &ref : config.services.value_or(std::vector<pellanor::ResourceRef> {})) {
                if (ref.rtype == type) {
                    return ref.rid;
                }
            }
            return std::nullopt;
        };
        if (const auto id = find(ResourceType::convenienceAreaMotion)) {
            pellanor::ResourceBucket &bucket = connection.bucket(ResourceType::convenienceAreaMotion);
            if (const auto decoded = bucket.decoded<pellanor::MotionSensor>(*id)) {
                area.convenience = *decoded;
            }
            area.convenienceRaw = bucket.value(*id);
        }
        if (const auto id = find(ResourceType::securityAreaMotion)) {
            pellanor::ResourceBucket &bucket = connection.bucket(ResourceType::securityAreaMotion);
            if (const auto decoded = bucket.decoded<pellanor::MotionSensor>(*id)) {
                area.security = *decoded;
            }
            area.securityRaw = bucket.value(*id);
        }
        areas.push_back(std::move(area));
    }
    return areas;
}

std::vector<QString> sysUnitLabels(const std::vector<SysSensorUnit> &units)
{
    std::vector<QString> labels;
    std::map<QString, int> uses;
    for (const SysSensorUnit &unit : units) {
        const QString name = pellanor::toQString(unit.device.name());
        labels.push_back(name);
        ++uses[name];
    }
    // Shared names take their room; any still alike are numbered in unit order.
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (uses[labels[i]] > 1 && units[i].room) {
            labels[i] += u" ("_s + pellanor::toQString(units[i].room->name()) + u')';
        }
    }
    std::map<QString, int> counts;
    for (const QString &label : labels) {
        ++counts[label];
    }
    std::map<QString, int> seen;
    for (QString &label : labels) {
        if (counts[label] > 1) {
            const int n = ++seen[label];
            if (n > 1) {
                label += u' ' + QString::number(n);
            }
        }
    }
    return labels;
}

namespace SysSensorText
{

QString sensitivity(std::int64_t level, std::int64_t maximum)
{
    const std::int64_t v = std::max<std::int64_t>(level, 0);
    if (maximum == 2) {
        static const QStringList names { u"Low"_s, u"Medium"_s, u"High"_s };
        return names[static_cast<int>(std::min<std::int64_t>(v, 2))];
    }
    if (maximum == 4) {
        static const QStringList names { u"Lowest"_s, u"Low"_s, u"Medium"_s, u"High"_s, u"Highest"_s };
        return names[static_cast<int>(std::min<std::int64_t>(v, 4))];
    }
    return QString::number(level);
}

Health health(const std::optional<std::string> &value)
{
    if (!value) {
        return { u"Unknown"_s, Theme::secondaryLabel };
    }
    if (*value == "healthy") {
        return { u"Healthy"_s, Theme::green };
    }
    if (*value == "degraded" || *value == "partially_healthy") {
        return { u"Degraded"_s, Theme::orange };
    }
    if (*value == "unhealthy" || *value == "unavailable") {
        return { u"Unhealthy"_s, Theme::red };
    }
    if (value->empty()) {
        return { u"\u2014"_s, Theme::secondaryLabel };
    }
    QString text = pellanor::toQString(*value).replace(u'_', u' ');
    text[0] = text[0].toUpper();
    return { text, Theme::secondaryLabel };
}

}

}
