/*
 * Holds the rules for editing a device's name and the texts shown around it. A typed name is
 * trimmed first; the trimmed form is what gets counted, compared and put into the rename.
 * `deviceEditRename` only describes the request, choosing between the light and the device, and
 * leaves sending it to the caller. Room texts rely on `sysRoom`, so they follow its rule for which
 * room counts.
 */
#include "features/system/SysDeviceEdit.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "features/system/SysConnectionQueries.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/qt/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/RoomMembership.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::Device;
using pellanor::HueGroup;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// The category takes in the no-break space as well as the plain one. Tabs and line feeds are
// control characters, so the tab needs its own test and line feeds do not match.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

}

QString deviceEditTrimmed(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isHorizontalSpace(name.at(begin))) {
        ++begin;
    }
    // Stopping at `begin` makes a name of nothing but spaces come out empty, which
    // `deviceEditCanSave` then refuses.
    while (end > begin && isHorizontalSpace(name.at(end - 1))) {
        --end;
    }
    return name.mid(begin, end - begin);
}

int deviceEditCharacterCount(const QString &text)
{
    // The root locale keeps the count the same whatever language the user has set.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the UTF-16 length stands in, which can be higher: an emoji outside the
    // basic plane counts as 2.
    if (U_FAILURE(status) || !breaks) {
        return static_cast<int>(text.size());
    }
    // The iterator walks this string, so it has to stay alive and unchanged until the loop ends.
    const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    breaks->setText(unicode);
    int count = 0;
    // Each `next` reaches the end of one character: "e" plus a combining accent gives one step, so
    // 1. Empty text gives DONE at once, so 0.
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

bool deviceEditCanSave(const QString &name, bool busy)
{
    if (busy) {
        return false;
    }
    const int count = deviceEditCharacterCount(deviceEditTrimmed(name));
    return count >= 1 && count <= deviceNameMaxCharacters;
}

QString deviceEditDisplayName(BridgeConnection &bridge, const Device &device, const std::optional<std::string> &lightID)
{
    if (lightID) {
        // A light the bridge no longer has falls through to the device's name.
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
    return pellanor::toQString(device.name()) + u" has "_s + QString::number(count)
        + u" lights; they move to a room together."_s;
}

QString deviceNameAndRoomSubtitle(BridgeConnection &bridge, const Device &device, const std::optional<QString> &detail)
{
    const auto room = sysRoom(bridge, device);
    QString text = room ? pellanor::toQString(room->name()) : u"Not in a room"_s;
    if (detail) {
        text += u" \u00B7 "_s + *detail;
    }
    return text;
}

std::optional<DeviceRename> deviceEditRename(
    const QString &name, const QString &displayName, const Device &device, const std::optional<std::string> &lightID)
{
    const QString trimmed = deviceEditTrimmed(name);
    if (trimmed == displayName) {
        return std::nullopt;
    }
    // With three lights, opening from one of them renames that light; with a single light the
    // device is renamed even when a light id was passed.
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
    // Rethrowing is how the stored exception's type becomes visible. The empty catch-all lets
    // every other error reach the general description below.
    try {
        std::rethrow_exception(error);
    } catch (const pellanor::DeviceMoveError &e) {
        return e.description();
    } catch (...) {
    }
    return pellanor::describeError(error);
}

}
