#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "pellanor/model/ResourceType.h"

namespace pellanor
{
class BridgeConnection;
struct Device;
}

namespace vantrelisk
{

inline constexpr int deviceNameMaxCharacters = 32;

// Removes Unicode space separators and tabs at both ends; line breaks stay.
QString deviceEditTrimmed(const QString &name);
// Characters as a reader sees them (extended grapheme clusters).
int deviceEditCharacterCount(const QString &text);
// Save is offered for a trimmed name of 1 to 32 characters while no save runs.
bool deviceEditCanSave(const QString &name, bool busy);

// The light's name when the sheet was opened from a light the bridge still has ("Light" without a name), else the
// device's name.
QString deviceEditDisplayName(
    pellanor::BridgeConnection &bridge, const pellanor::Device &device, const std::optional<std::string> &lightID);
// The id of the device's room as the sheet shows it; nullopt when no room lists the device or its lights.
std::optional<std::string> deviceEditCurrentRoomID(pellanor::BridgeConnection &bridge, const pellanor::Device &device);
int deviceLightCount(const pellanor::Device &device);
// Empty unless the device has two or more lights.
QString deviceEditHint(const pellanor::Device &device);

// The line under a device's name: its room ("Not in a room" without one), then the detail, joined by " · ".
QString deviceNameAndRoomSubtitle(
    pellanor::BridgeConnection &bridge, const pellanor::Device &device, const std::optional<QString> &detail);

// The PUT that renames what the sheet edits.
struct DeviceRename
{
    pellanor::ResourceType type;
    std::string id;
    std::string name;
    bool operator==(const DeviceRename &) const = default;
};
// Nothing when the trimmed name equals the display name; a multi-light device opened from one of its lights
// renames that light, anything else renames the device resource.
std::optional<DeviceRename> deviceEditRename(const QString &name, const QString &displayName,
    const pellanor::Device &device, const std::optional<std::string> &lightID);

// A move that failed, with what the bridge holds now.
class DeviceMoveError
{
public:
    // The chosen room is not on the bridge; no request was sent.
    static DeviceMoveError roomGone();
    // `failure` is the failed request's sentence. `restored` are the rooms the device was put back in,
    // `notRestored` those it was taken from and could not be put back in, `untouched` those still listing it.
    static DeviceMoveError writeFailed(
        QString failure, QStringList restored, QStringList notRestored, QStringList untouched);

    QString description() const { return m_description; }

private:
    explicit DeviceMoveError(QString description)
        : m_description(std::move(description))
    {
    }
    QString m_description;
};

// Moves the device out of every room that lists it (by id) and into the target room, or out of every room when
// there is no target. The target is looked up before anything is written: when it is gone nothing is sent and
// DeviceMoveError is thrown. When a later write fails, each room the device was taken from gets its old children
// list back and DeviceMoveError says where the device is. Requests go one at a time; main thread.
QCoro::Task<> moveDevice(
    QPointer<pellanor::BridgeConnection> bridge, std::string deviceID, std::optional<std::string> roomID);

// The sentence to show for a failure of a save: a DeviceMoveError's or the bridge client's.
QString deviceEditErrorText(const std::exception_ptr &error);

}
