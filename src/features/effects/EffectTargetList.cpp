#include "features/effects/EffectTargetList.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/ListFooter.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{
constexpr int refRole = Qt::UserRole + 1;
constexpr int typeRole = Qt::UserRole + 2;
}

std::vector<pellanor::ResourceRef> toggledTargets(
    std::vector<pellanor::ResourceRef> selection, const pellanor::ResourceRef &target, bool on)
{
    if (on) {
        selection.push_back(target);
    } else {
        std::erase(selection, target);
    }
    return selection;
}

QString chosenText(std::size_t count)
{
    return count == 0 ? u"Nothing chosen"_s : QString::number(count) + u" chosen"_s;
}

EffectTargetList::EffectTargetList(
    pellanor::BridgeConnection &bridge, std::vector<pellanor::ResourceRef> selection, QWidget *parent)
    : QFrame(parent)
    , m_bridge(bridge)
    , m_selection(std::move(selection))
    , m_tree(new QTreeWidget(this))
    , m_footer(new ListFooter(this))
{
    setObjectName(u"effectTargetList"_s);
    setFixedSize(300, 440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(2);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->setRootIsDecorated(false);
    column->addWidget(m_tree, 1);
    auto *clear = new QPushButton(u"Clear"_s, m_footer);
    clear->setObjectName(u"clearTargets"_s);
    m_clear = clear;
    connect(clear, &QPushButton::clicked, this, [this] {
        m_selection.clear();
        fill();
        emit selectionEdited(m_selection);
    });
    m_footer->addLeading(clear);
    column->addWidget(m_footer);
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
        if (m_filling || !item->data(0, refRole).isValid()) {
            return;
        }
        const pellanor::ResourceRef target { .rid = item->data(0, refRole).toString().toStdString(),
            .rtype = pellanor::ResourceType::fromRawValue(item->data(0, typeRole).toString().toStdString()) };
        m_selection = toggledTargets(std::move(m_selection), target, item->checkState(0) == Qt::Checked);
        refreshFooter();
        emit selectionEdited(m_selection);
    });
    fill();
}

void EffectTargetList::fill()
{
    m_filling = true;
    m_tree->clear();
    const auto section = [this](const QString &title) {
        auto *header = new QTreeWidgetItem(m_tree, QStringList { title });
        header->setFlags(Qt::ItemIsEnabled);
        QFont font = header->font(0);
        font.setBold(true);
        header->setFont(0, font);
        header->setExpanded(true);
        return header;
    };
    const auto row = [this](QTreeWidgetItem *parent, const pellanor::ResourceRef &target, const QString &name,
                         const QString &symbol, std::optional<std::size_t> count) {
        auto *item = new QTreeWidgetItem(parent, QStringList { name, count ? QString::number(*count) : QString() });
        item->setIcon(0, symbolIcon(symbol));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const bool chosen = std::find(m_selection.begin(), m_selection.end(), target) != m_selection.end();
        item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
        item->setData(0, refRole, QString::fromStdString(target.rid));
        item->setData(0, typeRole, QString::fromUtf8(target.rtype.rawValue()));
    };
    QTreeWidgetItem *rooms = section(u"Rooms"_s);
    for (const pellanor::HueGroup &room : *m_bridge.rooms()) {
        row(rooms, pellanor::ResourceRef { .rid = room.id, .rtype = room.type }, QString::fromStdString(room.name()),
            groupSymbol(room), pellanor::lights(m_bridge, room).size());
    }
    if (!m_bridge.zones()->empty()) {
        QTreeWidgetItem *zones = section(u"Zones"_s);
        for (const pellanor::HueGroup &zone : *m_bridge.zones()) {
            row(zones, pellanor::ResourceRef { .rid = zone.id, .rtype = zone.type },
                QString::fromStdString(zone.name()), groupSymbol(zone), pellanor::lights(m_bridge, zone).size());
        }
    }
    QTreeWidgetItem *lights = section(u"Lights"_s);
    for (const pellanor::Light &light : *m_bridge.lights()) {
        row(lights, pellanor::ResourceRef { .rid = light.id, .rtype = pellanor::ResourceType::light },
            QString::fromStdString(light.name()),
            HueSymbols::symbolForArchetype(light.metadata && light.metadata->archetype ? std::optional<std::string>(*light.metadata->archetype) : std::nullopt), std::nullopt);
    }
    m_tree->expandAll();
    m_filling = false;
    refreshFooter();
}

void EffectTargetList::refreshFooter()
{
    m_footer->setTrailingText(chosenText(m_selection.size()));
    m_clear->setEnabled(!m_selection.empty());
}

}
