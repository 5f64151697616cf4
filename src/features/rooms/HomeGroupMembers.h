#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/rooms/HomeGroupEditorRequest.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"

class QCheckBox;
class QLineEdit;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
}

namespace vantrelisk
{

// Whether `text` holds `search`, ignoring case; an empty search matches everything.
bool memberSearchMatches(const QString &text, const QString &search);

// The second line of a zone's light row: "Gradient", "Colour", "White ambiance", "Dimmable" or "On/off".
QString lightCapabilityWord(const pellanor::Light &light);

// A zone's candidates: the bridge's lights matching the search, grouped under their rooms in name order, then
// "Not in a room".
struct ZoneMemberSection
{
    QString title;
    std::vector<pellanor::Light> lights;
};
std::vector<ZoneMemberSection> zoneMemberSections(pellanor::BridgeConnection &connection, const QString &search);
// "Deselect All" when every light of the section is ticked, else "Select All".
QString zoneSectionButtonTitle(const ZoneMemberSection &section, const std::set<std::string> &members);
// What the section's button does to the ticks.
void toggleZoneSection(const ZoneMemberSection &section, std::set<std::string> &members);

// A room's candidates: "In this room", "Not in a room", then "In <room>" per other room in name order.
struct RoomMemberRow
{
    pellanor::Device device;
    std::optional<pellanor::HueGroup> from; // the room saving takes the device out of
};
struct RoomMemberSection
{
    QString title;
    std::vector<RoomMemberRow> rows;
};
std::vector<RoomMemberSection> roomMemberSections(pellanor::BridgeConnection &connection,
    const std::optional<std::string> &editedRoomID, const std::set<std::string> &members, bool lightsOnly,
    const QString &search);
// The orange note of a ticked row taken from another room, else empty.
QString movesFromNote(const RoomMemberRow &row, bool ticked);

// The right-hand column of the editor: title, "Lights only" (rooms), search and the member sections. It reads and
// changes the editor's state and redraws from it and from the connection.
class HomeGroupMembersColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeGroupMembersColumn)

public:
    HomeGroupMembersColumn(pellanor::BridgeConnection &connection, const HomeGroupEditorRequest &request,
        HomeGroupEditorState &state, QWidget *parent = nullptr);

    void rebuild();

signals:
    void membersChanged();

private:
    void buildZone(QVBoxLayout *layout);
    void buildRoom(QVBoxLayout *layout);
    QWidget *sectionHeader(const QString &title, QWidget *accessory = nullptr);
    QWidget *memberRow(const QString &id, QWidget *badge, const QString &name, const QString &detail,
        const QString &note);
    void setTicked(const std::string &id, bool ticked);

    pellanor::BridgeConnection &m_connection;
    const HomeGroupEditorRequest &m_request;
    HomeGroupEditorState &m_state;
    pellanor::ConnectionWatcher *m_watcher;
    QCheckBox *m_lightsOnly = nullptr;
    QLineEdit *m_search;
    QWidget *m_list;
    int m_rowsBuilt = 0; // since the last rebuild, for the alternating backgrounds
};

}
