#include "features/effects/EffectTargetList.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/Relations.h"
#include "shared/ListFooter.h"
#include "shared/Theme.h"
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
    // Follows the bridge while open: a light renamed, added or taken out of a room shows at once.
    auto *watcher = new pellanor::ConnectionWatcher(bridge,
        { pellanor::ResourceType::light, pellanor::ResourceType::room, pellanor::ResourceType::zone,
            pellanor::ResourceType::device },
        {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, [this] { fill(); });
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
    struct Row
    {
        QString section;
        pellanor::ResourceRef target;
        QString name;
        QString symbol;
        std::optional<std::size_t> count;
    };
    std::vector<Row> rows;
    for (const pellanor::HueGroup &room : *m_bridge.rooms()) {
        rows.push_back({ u"Rooms"_s, { .rid = room.id, .rtype = room.type }, QString::fromStdString(room.name()),
            groupSymbol(room), pellanor::lights(m_bridge, room).size() });
    }
    for (const pellanor::HueGroup &zone : *m_bridge.zones()) {
        rows.push_back({ u"Zones"_s, { .rid = zone.id, .rtype = zone.type }, QString::fromStdString(zone.name()),
            groupSymbol(zone), pellanor::lights(m_bridge, zone).size() });
    }
    for (const pellanor::Light &light : *m_bridge.lights()) {
        rows.push_back({ u"Lights"_s, { .rid = light.id, .rtype = pellanor::ResourceType::light },
            QString::fromStdString(light.name()),
            HueSymbols::symbolForArchetype(light.metadata && light.metadata->archetype
                    ? std::optional<std::string>(*light.metadata->archetype)
                    : std::nullopt),
            std::nullopt });
    }
    // Only a change of what is listed rebuilds, and the list keeps its scroll position.
    QStringList shown;
    for (const Row &row : rows) {
        const bool chosen = std::find(m_selection.begin(), m_selection.end(), row.target) != m_selection.end();
        shown << row.section + u'|' + QString::fromStdString(row.target.rid) + u'|' + row.name + u'|' + row.symbol
                + u'|' + (row.count ? QString::number(*row.count) : QString()) + (chosen ? u"|x"_s : u"|-"_s);
    }
    if (m_tree->topLevelItemCount() > 0 && shown == m_shown) {
        refreshFooter();
        return;
    }
    m_shown = shown;
    m_filling = true;
    const int scrolled = m_tree->verticalScrollBar()->value();
    m_tree->clear();
    QStringList sections { u"Rooms"_s };
    if (!m_bridge.zones()->empty()) {
        sections << u"Zones"_s;
    }
    sections << u"Lights"_s;
    for (const QString &title : sections) {
        auto *section = new QTreeWidgetItem(m_tree, QStringList { title });
        section->setFlags(Qt::ItemIsEnabled);
        QFont font = section->font(0);
        font.setBold(true);
        section->setFont(0, font);
        for (const Row &row : rows) {
            if (row.section != title) {
                continue;
            }
            auto *item = new QTreeWidgetItem(
                section, QStringList { row.name, row.count ? QString::number(*row.count) : QString() });
            item->setIcon(0, symbolIcon(row.symbol));
            // A room's or zone's count at the trailing edge, in the caption with equal-width digits.
            item->setFont(1, figureFont(TextStyle::caption));
            item->setForeground(1, Theme::color(Theme::secondaryLabel, m_tree->palette()));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            const bool chosen = std::find(m_selection.begin(), m_selection.end(), row.target) != m_selection.end();
            item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
            item->setData(0, refRole, QString::fromStdString(row.target.rid));
            item->setData(0, typeRole, QString::fromUtf8(row.target.rtype.rawValue()));
        }
    }
    m_tree->expandAll();
    m_tree->verticalScrollBar()->setValue(scrolled);
    m_filling = false;
    refreshFooter();
}

void EffectTargetList::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_shown.clear(); // the counts take their colour from the palette: drawn again in the new one
        fill();
    }
}

void EffectTargetList::refreshFooter()
{
    m_footer->setTrailingText(chosenText(m_selection.size()));
    m_clear->setEnabled(!m_selection.empty());
}

}
