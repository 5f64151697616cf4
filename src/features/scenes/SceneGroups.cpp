#include "features/scenes/SceneGroups.h"

#include <QStandardItemModel>

#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace SceneGroups
{

std::optional<pellanor::HueGroup> group(pellanor::BridgeConnection &bridge, const std::optional<std::string> &id)
{
    if (!id) {
        return std::nullopt;
    }
    if (auto room = bridge.room(*id)) {
        return *room;
    }
    if (auto zone = bridge.zone(*id)) {
        return *zone;
    }
    return std::nullopt;
}

std::vector<pellanor::Light> lightsIn(pellanor::BridgeConnection &bridge, const pellanor::HueGroup &group)
{
    std::vector<pellanor::Light> lights;
    for (const std::string &id : pellanor::lightIDs(bridge, group.ref())) {
        if (auto light = bridge.light(id)) {
            lights.push_back(*light);
        }
    }
    return lights;
}

std::string nameKey(std::string_view name)
{
    return pellanor::toStdString(
        pellanor::toQString(name).normalized(QString::NormalizationForm_C).toLower().normalized(
            QString::NormalizationForm_C));
}

std::string uniqueName(std::string_view wanted, const std::unordered_set<std::string> &takenKeys)
{
    const std::string base = pellanor::SceneTools::clampName(wanted);
    if (!takenKeys.contains(nameKey(base))) {
        return base;
    }
    const QString text = pellanor::toQString(base);
    for (int n = 2; n <= 99; ++n) {
        const QString suffix = u" "_s + QString::number(n);
        const QString candidate = pellanor::firstCharacters(text, 32 - std::size_t(suffix.size())) + suffix;
        std::string result = pellanor::toStdString(candidate);
        if (!takenKeys.contains(nameKey(result))) {
            return result;
        }
    }
    return base;
}

std::string uniqueName(
    std::string_view wanted, const std::optional<std::string> &groupID, pellanor::BridgeConnection &bridge)
{
    std::unordered_set<std::string> taken;
    if (groupID) {
        for (const pellanor::HueScene &scene : *bridge.scenes()) {
            if (scene.group.rid == *groupID) {
                taken.insert(nameKey(scene.name()));
            }
        }
    }
    return uniqueName(wanted, taken);
}

}

namespace
{
constexpr int idRole = Qt::UserRole + 1;
}

SceneGroupPicker::SceneGroupPicker(pellanor::BridgeConnection &bridge, const QString &title, QWidget *parent)
    : QComboBox(parent)
    , m_bridge(bridge)
    , m_title(title)
{
    setObjectName(u"sceneGroupPicker"_s);
    setAccessibleName(title);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const pellanor::ResourceType &type :
        std::initializer_list<pellanor::ResourceType> { pellanor::ResourceType::room, pellanor::ResourceType::zone }) {
        connect(&bridge.bucket(type), &pellanor::ResourceBucket::rawChanged, this, [this] { rebuild(); });
    }
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant id = itemData(index, idRole);
        if (!id.isValid()) {
            return;
        }
        m_selection = id.toString().toStdString();
        rebuild();
        emit chosen(m_selection);
    });
    rebuild();
}

void SceneGroupPicker::setSelection(std::optional<std::string> id)
{
    if (id == m_selection) {
        return;
    }
    m_selection = std::move(id);
    rebuild();
}

void SceneGroupPicker::rebuild()
{
    clear();
    auto *items = qobject_cast<QStandardItemModel *>(model());
    auto heading = [&](const QString &text) {
        addItem(text);
        if (items) {
            QStandardItem *item = items->item(count() - 1);
            item->setFlags(Qt::NoItemFlags);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
    };
    if (!m_selection) {
        addItem(u"Choose\u2026"_s);
    }
    int chosenIndex = -1;
    heading(u"Rooms"_s);
    for (const pellanor::HueGroup &room : *m_bridge.rooms()) {
        addItem(symbolIcon(groupSymbol(room)), pellanor::toQString(room.name()));
        setItemData(count() - 1, QString::fromStdString(room.id), idRole);
        if (m_selection == room.id) {
            chosenIndex = count() - 1;
        }
    }
    heading(u"Zones"_s);
    for (const pellanor::HueGroup &zone : *m_bridge.zones()) {
        addItem(symbolIcon(groupSymbol(zone)), pellanor::toQString(zone.name()));
        setItemData(count() - 1, QString::fromStdString(zone.id), idRole);
        if (m_selection == zone.id) {
            chosenIndex = count() - 1;
        }
    }
    // A chosen group that is gone shows nothing chosen.
    setCurrentIndex(m_selection ? chosenIndex : 0);
}

QStringList SceneGroupPicker::entryTexts() const
{
    QStringList texts;
    for (int i = 0; i < count(); ++i) {
        const bool isHeading = !itemData(i, idRole).isValid() && itemText(i) != u"Choose\u2026"_s;
        texts << (isHeading ? u"-- "_s + itemText(i) : itemText(i));
    }
    return texts;
}

}
