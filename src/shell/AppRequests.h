#pragma once

#include <optional>
#include <string>

#include <QString>
#include <QStringView>
#include <QUuid>

namespace vantrelisk
{

// The tab the Scenes screen opens on.
enum class ScenesTab
{
    scenes,
    smart
};
QString rawValue(ScenesTab tab);
std::optional<ScenesTab> scenesTabFromRaw(QStringView raw);

// Which repair sheet to show, for which bridge.
struct BridgeRepair
{
    enum class Kind
    {
        changeAddress,
        pairAgain
    };
    Kind kind = Kind::changeAddress;
    std::string bridgeID;

    static BridgeRepair changeAddress(std::string bridgeID) { return { Kind::changeAddress, std::move(bridgeID) }; }
    static BridgeRepair pairAgain(std::string bridgeID) { return { Kind::pairAgain, std::move(bridgeID) }; }
    // "address-" or "pair-" and the bridge id: one sheet per identity.
    QString id() const;
    bool operator==(const BridgeRepair &) const = default;
};

// Asks the main window for the device edit sheet.
struct DeviceEditRequest
{
    std::string deviceID;
    std::optional<std::string> lightID; // the light through which the user reached the device

    // The light id when there is one, else the device id: one sheet per identity.
    std::string id() const { return lightID.value_or(deviceID); }
    bool operator==(const DeviceEditRequest &) const = default;
};

// Asks the main window for the replace-light sheet; every request is new, even for the same devices.
struct ReplaceLightRequest
{
    QUuid id;
    std::optional<std::string> oldDeviceID;
    std::optional<std::string> newDeviceID;

    bool operator==(const ReplaceLightRequest &) const = default;
};

}
