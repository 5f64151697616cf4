#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

class BridgeConnection;
class JSONValue;
struct HueGroup;

// Whether the room lists the id among its children, whatever type the reference names.
bool listsDevice(const HueGroup &room, std::string_view deviceID);
// The children without any reference to the id, in their order.
std::vector<ResourceRef> childrenWithoutDevice(const std::vector<ResourceRef> &children, std::string_view deviceID);
// The children with the device appended last.
std::vector<ResourceRef> childrenWithDevice(std::vector<ResourceRef> children, const std::string &deviceID);
// The body of a PUT that sets a room's children.
JSONValue childrenBody(const std::vector<ResourceRef> &children);

// A room's children as they were before a write changed them.
struct RoomChildren
{
    std::string id;
    QString name;
    std::vector<ResourceRef> children;
};

// What a roll-back managed: the names of the rooms put back and of those whose write failed too.
struct RoomsRestored
{
    QStringList restored;
    QStringList notRestored;
};

// Writes each room's old children list back, one request at a time, going on past a failed one.
QCoro::Task<RoomsRestored> restoreRooms(QPointer<BridgeConnection> bridge, std::vector<RoomChildren> rooms);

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

    // A group's save failed after devices had been taken out of other rooms, which were then put back as far
    // as the bridge allowed.
    static DeviceMoveError membersNotSaved(QString failure, const RoomsRestored &rollBack);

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
QCoro::Task<> moveDevice(QPointer<BridgeConnection> bridge, std::string deviceID, std::optional<std::string> roomID);

}
