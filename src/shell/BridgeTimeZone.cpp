/*
 * Finds a bridge's time zone by trying its possible sources in turn and taking the first name that
 * Qt resolves to a valid zone.
 */
#include "shell/BridgeTimeZone.h"

#include <optional>
#include <string>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/BridgeResource.h"
#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk
{

namespace
{

std::optional<QTimeZone> named(const std::string &name)
{
    if (name.empty() || name == "none") {
        return std::nullopt;
    }
    // An unknown name makes an invalid QTimeZone, turned into nullopt here so that bridgeTimeZone
    // moves on to its next source.
    QTimeZone zone(QByteArray::fromStdString(name));
    return zone.isValid() ? std::optional(zone) : std::nullopt;
}

std::optional<QTimeZone> configured(const pellanor::JSONValue *config)
{
    // A null configuration, a missing member and a value that is not a string all end as nullopt.
    const pellanor::JSONValue *member = config ? config->find("timezone") : nullptr;
    return member && member->asString() ? named(std::string(*member->asString())) : std::nullopt;
}

}

QTimeZone bridgeTimeZone(pellanor::BridgeConnection &bridge, const pellanor::JSONValue *classicConfig)
{
    if (const auto resource = bridge.bridgeResource(); resource && resource->timeZone && resource->timeZone->timeZone) {
        if (const auto zone = named(*resource->timeZone->timeZone)) {
            return *zone;
        }
    }
    if (const auto zone = configured(classicConfig)) {
        return *zone;
    }
    if (const auto zone = configured(bridge.v1Config() ? &*bridge.v1Config() : nullptr)) {
        return *zone;
    }
    return QTimeZone::systemTimeZone();
}

}
