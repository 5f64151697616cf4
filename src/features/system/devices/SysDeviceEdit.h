#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <QString>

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

// The sentence to show for a failure of a save: a room move's (pellanor::DeviceMoveError) or the bridge client's.
QString deviceEditErrorText(const std::exception_ptr &error);

}
