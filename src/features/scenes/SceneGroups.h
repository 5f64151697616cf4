#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QComboBox>

namespace pellanor
{
class BridgeConnection;
struct HueGroup;
struct Light;
}

namespace vantrelisk
{

// Where a new scene goes and what it is called.
namespace SceneGroups
{

// The room with this id, else the zone; none for none or another kind.
std::optional<pellanor::HueGroup> group(pellanor::BridgeConnection &bridge, const std::optional<std::string> &id);
// A room's or zone's lights in the order of its children (a device gives its lights), each once.
std::vector<pellanor::Light> lightsIn(pellanor::BridgeConnection &bridge, const pellanor::HueGroup &group);
// The key a name clashes under: NFC, lower case.
std::string nameKey(std::string_view name);
// The clamped name, or with " 2" … " 99" when its key is taken (the base cut to leave room, so never over 32
// characters); the base itself when every one is taken.
std::string uniqueName(std::string_view wanted, const std::unordered_set<std::string> &takenKeys);
// Against the scenes of that room or zone only; nothing is taken without one.
std::string uniqueName(
    std::string_view wanted, const std::optional<std::string> &groupID, pellanor::BridgeConnection &bridge);

}

// The room-and-zone pop-up of every creating screen: "Choose…" while nothing is chosen, then the rooms and the
// zones under their headings. Follows the bridge's rooms and zones while shown.
class SceneGroupPicker final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneGroupPicker)

public:
    SceneGroupPicker(pellanor::BridgeConnection &bridge, const QString &title, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const std::optional<std::string> &selection() const { return m_selection; }
    void setSelection(std::optional<std::string> id); // signals nothing
    // The entries as shown: "Choose…", "-- Rooms", names, "-- Zones", names.
    QStringList entryTexts() const;

signals:
    void chosen(const std::optional<std::string> &id);

private:
    void rebuild();

    pellanor::BridgeConnection &m_bridge;
    QString m_title;
    std::optional<std::string> m_selection;
};

}
