/*
 * Holds the rules behind the sheet that renames a device and moves it between rooms. A typed name
 * is trimmed first, and the trimmed form is what gets counted, compared with the shown name and
 * put into the rename. The number of light services on the device decides whether a rename goes to
 * one light or to the device. The functions read from the bridge connection but send nothing
 * themselves; the caller acts on what they return.
 */
#include "features/system/devices/SysDeviceEdit.h"

#include <algorithm>
#include <memory>

#include "features/system/SysConnectionQueries.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/RoomMembership.h"
#include "shared/DisplayText.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::Device;
using pellanor::HueGroup;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk
{

QString deviceEditTrimmed(const QString &name)
{
    return pellanor::trimmed(name, pellanor::Blanks::horizontalSpace);
}

int deviceEditCharacterCount(const QString &text)
{
    return static_cast<int>(pellanor::characterCount(text));
}

bool deviceEditCanSave(const QString &name, bool busy)
{
    if (busy) {
        return false;
    }
    // Counting comes after trimming: a name of spaces alone counts 0 and is refused, while 32
    // letters with a space at each end still count 32 and pass.
    const int count = deviceEditCharacterCount(deviceEditTrimmed(name));
    return count >= 1 && count <= deviceNameMaxCharacters;
}

QString deviceEditDisplayName(BridgeConnection &bridge, const Device &device, const std::optional<std::string> &lightID)
{
    if (lightID) {
        if (const auto light = bridge.light(*lightID)) {
            if (light->metadata && light->metadata->name) {
                return pellanor::toQString(*light->metadata->name);
            }
            return u"Light"_s;
        }
    }
    return pellanor::toQString(device.name());
}

std::optional<std::string> deviceEditCurrentRoomID(BridgeConnection &bridge, const Device &device)
{
    if (const auto room = sysRoom(bridge, device)) {
        return room->id;
    }
    return std::nullopt;
}

int deviceLightCount(const Device &device)
{
    return static_cast<int>(device.serviceIds(ResourceType::light).size());
}

QString deviceEditHint(const Device &device)
{
    const int count = deviceLightCount(device);
    if (count < 2) {
        return {};
    }
    return isolated(pellanor::toQString(device.name())) + u" has "_s + QString::number(count)
        + u" lights; they move to a room together."_s;
}

std::optional<DeviceRename> deviceEditRename(
    const QString &name, const QString &displayName, const Device &device, const std::optional<std::string> &lightID)
{
    const QString trimmed = deviceEditTrimmed(name);
    if (trimmed == displayName) {
        return std::nullopt;
    }
    // A device with two lights, opened from light A, gives a rename of A; with a single light the
    // same call renames the device instead.
    if (lightID && deviceLightCount(device) >= 2) {
        return DeviceRename { .type = ResourceType::light, .id = *lightID, .name = pellanor::toStdString(trimmed) };
    }
    return DeviceRename { .type = ResourceType::device, .id = device.id, .name = pellanor::toStdString(trimmed) };
}

QString deviceEditErrorText(const std::exception_ptr &error)
{
    if (!error) {
        return {};
    }
    // An exception_ptr tells its type only when rethrown. A type other than DeviceMoveError ends
    // in the empty handler and goes on to the general description below.
    try {
        std::rethrow_exception(error);
    } catch (const pellanor::DeviceMoveError &e) {
        return e.description();
    } catch (...) {
    }
    return pellanor::describeError(error);
}

}
