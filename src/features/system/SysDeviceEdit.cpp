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

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool listsDevice(const HueGroup &room, const std::string &deviceID)
{
    return std::ranges::any_of(room.children, [&](const ResourceRef &child) { return child.rid == deviceID; });
}

// Built outside co_await expressions: g++ 12 miscompiles brace lists there.
JSONValue childrenBody(const std::vector<ResourceRef> &children)
{
    pellanor::JSONArray list;
    list.reserve(children.size());
    for (const ResourceRef &child : children) {
        list.push_back(child.json());
    }
    return JSONValue::object({ { "children", JSONValue(std::move(list)) } });
}

std::vector<ResourceRef> withoutDevice(const std::vector<ResourceRef> &children, const std::string &deviceID)
{
    std::vector<ResourceRef> kept;
    std::ranges::copy_if(children, std::back_inserter(kept), [&](const ResourceRef &c) { return c.rid != deviceID; });
    return kept;
}

std::vector<ResourceRef> withDevice(std::vector<ResourceRef> children, const std::string &deviceID)
{
    children.push_back(ResourceRef { .rid = deviceID, .rtype = ResourceType::device });
    return children;
}

QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names) {
        quoted.append(u"\u201C"_s + name + u"\u201D"_s);
    }
    if (quoted.size() <= 1) {
        return quoted.value(0);
    }
    const QString last = quoted.takeLast();
    return quoted.join(u", "_s) + u" and "_s + last;
}

QString asSentence(const QString &text)
{
    if (text.isEmpty() || text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?')) {
        return text;
    }
    return text + u'.';
}

struct TakenRoom
{
    std::string id;
    QString name;
    std::vector<ResourceRef> children; // as they were before the device was taken out
};

}

QString deviceEditTrimmed(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isHorizontalSpace(name.at(begin))) {
        ++begin;
    }
    while (end > begin && isHorizontalSpace(name.at(end - 1))) {
        --end;
    }
    return name.mid(begin, end - begin);
}

int deviceEditCharacterCount(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return static_cast<int>(text.size());
    }
    const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    breaks->setText(unicode);
    int count = 0;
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
    if (lightID && deviceLightCount(device) >= 2) {
        return DeviceRename { .type = ResourceType::light, .id = *lightID, .name = pellanor::toStdString(trimmed) };
    }
    return DeviceRename { .type = ResourceType::device, .id = device.id, .name = pellanor::toStdString(trimmed) };
}

namespace
{
const QString roomGoneText = u"The chosen room is no longer on the bridge."_s;
}

DeviceMoveError DeviceMoveError::roomGone()
{
    return DeviceMoveError(roomGoneText + u" Nothing was changed."_s);
}

DeviceMoveError DeviceMoveError::writeFailed(
    QString failure, QStringList restored, QStringList notRestored, QStringList untouched)
{
    QString text = asSentence(failure);
    if (restored.isEmpty() && notRestored.isEmpty()) {
        return DeviceMoveError(text + u" Nothing was changed."_s);
    }
    if (notRestored.isEmpty()) {
        return DeviceMoveError(text + u" The device was put back in "_s + quotedList(restored) + u"."_s);
    }
    const QStringList now = restored + untouched;
    text += u" The device could not be put back in "_s + quotedList(notRestored);
    text += now.isEmpty() ? u" and is now in no room."_s : u" and is now only in "_s + quotedList(now) + u"."_s;
    return DeviceMoveError(text);
}

QCoro::Task<> moveDevice(QPointer<BridgeConnection> bridge, std::string deviceID, std::optional<std::string> roomID)
{
    if (!bridge) {
        co_return;
    }
    const pellanor::SharedList<HueGroup> rooms = bridge->rooms(); // read once: the order of the writes
    if (roomID && !bridge->room(*roomID)) {
        throw DeviceMoveError::roomGone();
    }

    std::vector<TakenRoom> taken;
    QStringList untouched; // rooms still listing the device
    for (const HueGroup &room : *rooms) {
        if (listsDevice(room, deviceID) && (!roomID || room.id != *roomID)) {
            untouched.append(pellanor::toQString(room.name()));
        }
    }

    std::exception_ptr failure;
    bool targetVanished = false;
    try {
        for (const HueGroup &room : *rooms) {
            if ((roomID && room.id == *roomID) || !listsDevice(room, deviceID)) {
                continue;
            }
            JSONValue body = childrenBody(withoutDevice(room.children, deviceID));
            co_await bridge->put(ResourceType::room, room.id, std::move(body));
            if (!bridge) {
                co_return;
            }
            untouched.removeOne(pellanor::toQString(room.name()));
            taken.push_back(
                TakenRoom { .id = room.id, .name = pellanor::toQString(room.name()), .children = room.children });
        }
        if (roomID) {
            const std::shared_ptr<const HueGroup> target = bridge->room(*roomID);
            if (!target) {
                targetVanished = true; // deleted while the device was being taken out
            } else if (!listsDevice(*target, deviceID)) {
                JSONValue body = childrenBody(withDevice(target->children, deviceID));
                co_await bridge->put(ResourceType::room, target->id, std::move(body));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !targetVanished) {
        co_return;
    }
    if (taken.empty()) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        throw DeviceMoveError::roomGone();
    }
    const QString failureText = failure ? deviceEditErrorText(failure) : roomGoneText;

    QStringList restored;
    QStringList notRestored;
    for (const TakenRoom &room : taken) {
        bool ok = false;
        if (bridge) {
            try {
                JSONValue body = childrenBody(room.children);
                co_await bridge->put(ResourceType::room, room.id, std::move(body));
                ok = true;
            } catch (...) {
                ok = false;
            }
        }
        (ok ? restored : notRestored).append(room.name);
    }
    throw DeviceMoveError::writeFailed(failureText, restored, notRestored, untouched);
}

QString deviceEditErrorText(const std::exception_ptr &error)
{
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const DeviceMoveError &e) {
        return e.description();
    } catch (...) {
    }
    return pellanor::describeError(error);
}

}
