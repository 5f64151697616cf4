/*
 * Moves a device between rooms by sending whole children lists to the bridge. A write replaces a
 * room's entire list, so it starts from the list already held and drops or appends one reference.
 * moveDevice keeps the old list of each room it has changed; when a later step fails, restoreRooms
 * writes those lists back and the outcome becomes the text of a DeviceMoveError. The bridge object
 * may be destroyed while a request is awaited, which is why it is held through a QPointer and
 * tested again afterwards.
 */
#include "pellanor/store/RoomMembership.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>

#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"

using namespace Qt::StringLiterals;

namespace pellanor
{

namespace
{

const QString roomGoneText = u"The chosen room is no longer on the bridge."_s;

// Joins the names for use inside a sentence: none gives an empty string, one stands alone, and A,
// B and C become “A”, “B” and “C”.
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

// Callers append further sentences to the result, so a text without a closing mark gets a full
// stop; an empty one stays empty.
QString asSentence(const QString &text)
{
    if (text.isEmpty() || text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?')) {
        return text;
    }
    return text + u'.';
}

}

bool listsDevice(const HueGroup &room, std::string_view deviceID)
{
    return std::ranges::any_of(room.children, [&](const ResourceRef &child) { return child.rid == deviceID; });
}

std::vector<ResourceRef> childrenWithoutDevice(const std::vector<ResourceRef> &children, std::string_view deviceID)
{
    std::vector<ResourceRef> kept;
    std::ranges::copy_if(children, std::back_inserter(kept), [&](const ResourceRef &c) { return c.rid != deviceID; });
    return kept;
}

std::vector<ResourceRef> childrenWithDevice(std::vector<ResourceRef> children, const std::string &deviceID)
{
    children.push_back(ResourceRef { .rid = deviceID, .rtype = ResourceType::device });
    return children;
}

JSONValue childrenBody(const std::vector<ResourceRef> &children)
{
    JSONArray list;
    list.reserve(children.size());
    for (const ResourceRef &child : children) {
        list.push_back(child.json());
    }
    return JSONValue::object({ { "children", JSONValue(std::move(list)) } });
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
    // Rooms put back and rooms never written both still list the device. If A could not be put
    // back and B was untouched, the text says the device is now only in “B”.
    const QStringList now = restored + untouched;
    text += u" The device could not be put back in "_s + quotedList(notRestored);
    text += now.isEmpty() ? u" and is now in no room."_s : u" and is now only in "_s + quotedList(now) + u"."_s;
    return DeviceMoveError(text);
}

DeviceMoveError DeviceMoveError::membersNotSaved(QString failure, const RoomsRestored &rollBack)
{
    // Either, both or neither of the two sentences below may follow; with both lists empty the
    // failure stands alone.
    QString text = asSentence(failure);
    if (!rollBack.restored.isEmpty()) {
        text += u" The devices taken from "_s + quotedList(rollBack.restored) + u" were put back."_s;
    }
    if (!rollBack.notRestored.isEmpty()) {
        text += u" The devices taken from "_s + quotedList(rollBack.notRestored)
            + u" could not be put back and are now in no room."_s;
    }
    return DeviceMoveError(text);
}

QCoro::Task<RoomsRestored> restoreRooms(QPointer<BridgeConnection> bridge, std::vector<RoomChildren> rooms)
{
    RoomsRestored outcome;
    for (const RoomChildren &room : rooms) {
        bool ok = false;
        // Tested for each room, because the bridge can go away during the previous await; the
        // rooms left over then count as not restored.
        if (bridge) {
            try {
                JSONValue body = childrenBody(room.children);
                co_await bridge->put(ResourceType::room, room.id, std::move(body));
                ok = true;
            } catch (...) {
                ok = false;
            }
        }
        (ok ? outcome.restored : outcome.notRestored).append(room.name);
    }
    co_return outcome;
}

QCoro::Task<> moveDevice(QPointer<BridgeConnection> bridge, std::string deviceID, std::optional<std::string> roomID)
{
    if (!bridge) {
        co_return;
    }
    const SharedList<HueGroup> rooms = bridge->rooms(); // read once: the order of the writes
    if (roomID && !bridge->room(*roomID)) {
        throw DeviceMoveError::roomGone();
    }

    std::vector<RoomChildren> taken;
    QStringList untouched; // rooms still listing the device
    // The target is left out: it is not written in the loop below, and the device is meant to stay
    // there if already listed.
    for (const HueGroup &room : *rooms) {
        if (listsDevice(room, deviceID) && (!roomID || room.id != *roomID)) {
            untouched.append(toQString(room.name()));
        }
    }

    // C++ allows no co_await inside a catch handler, so the exception is kept here and the
    // roll-back runs after the handler has ended.
    std::exception_ptr failure;
    bool targetVanished = false;
    try {
        for (const HueGroup &room : *rooms) {
            if ((roomID && room.id == *roomID) || !listsDevice(room, deviceID)) {
                continue;
            }
            // Bodies are built outside co_await expressions: g++ 12 miscompiles brace lists there.
            JSONValue body = childrenBody(childrenWithoutDevice(room.children, deviceID));
            co_await bridge->put(ResourceType::room, room.id, std::move(body));
            if (!bridge) {
                co_return;
            }
            // Reached only once the write has succeeded, so a room whose write failed stays in
            // untouched. removeOne drops a single entry, which leaves the name of a second room
            // called the same. The children stored are those from before the write.
            untouched.removeOne(toQString(room.name()));
            taken.push_back(RoomChildren { .id = room.id, .name = toQString(room.name()), .children = room.children });
        }
        if (roomID) {
            // Looked up afresh, since the target may have changed or gone while earlier requests
            // were awaited, and the list sent below replaces whatever the bridge holds.
            const std::shared_ptr<const HueGroup> target = bridge->room(*roomID);
            if (!target) {
                targetVanished = true; // deleted while the device was being taken out
            } else if (!listsDevice(*target, deviceID)) {
                JSONValue body = childrenBody(childrenWithDevice(target->children, deviceID));
                co_await bridge->put(ResourceType::room, target->id, std::move(body));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !targetVanished) {
        co_return;
    }
    // No room was changed, so there is nothing to roll back: the request's own exception goes on
    // to the caller as it is.
    if (taken.empty()) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        throw DeviceMoveError::roomGone();
    }
    const QString failureText = failure ? describeError(failure) : roomGoneText;

    // With the device in A and B and the write to B failing, taken holds A and untouched holds B,
    // so only A is written again.
    const RoomsRestored rollBack = co_await restoreRooms(bridge, std::move(taken));
    throw DeviceMoveError::writeFailed(failureText, rollBack.restored, rollBack.notRestored, untouched);
}

}
