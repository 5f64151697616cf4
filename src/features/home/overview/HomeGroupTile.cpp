/*
 * Shows one room or zone as a card and keeps it in step with the bridge connection. Everything
 * drawn passes through refresh(), which updates the scene row first, then compares the
 * connection's stamps with those kept in m_drawn and returns early when they match. The switch and
 * the brightness bar send commands for the whole group through the connection. A double-click, the
 * context menu and the accessibility action of room cards all end in open(), which hands the
 * group's id to its section through the settings.
 */
#include "features/home/overview/HomeGroupTile.h"

#include <utility>

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "features/home/HomeMenus.h"
#include "features/home/HomeSceneChip.h"
#include "features/home/HomeSettings.h"
#include "features/home/HomeSmallViews.h"
#include "features/home/HomeSupport.h"
#include "features/home/overview/HomeLightViews.h"
#include "features/home/overview/HomeOverviewModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/BrightnessSlider.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "shared/TabOrder.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

// A room card is one element that holds its controls and offers the action that opens the room.
class AccessibleRoomCard final : public QAccessibleWidget
{
public:
    explicit AccessibleRoomCard(HomeGroupTile *card)
        : QAccessibleWidget(card, QAccessible::Grouping)
    {
    }

    QStringList actionNames() const override { return { homeRoomCardOpenAction() }; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (name == homeRoomCardOpenAction()) {
            static_cast<HomeGroupTile *>(widget())->open();
        }
    }
};

// Qt offers objects to the installed factories, so this one also meets widgets that are not tiles.
// Null leaves those, and zone tiles, to the other factories.
QAccessibleInterface *roomCardAccessibility(const QString &, QObject *object)
{
    auto *tile = qobject_cast<HomeGroupTile *>(object);
    return tile && tile->kind() == HomeGroupTile::Kind::roomCard ? new AccessibleRoomCard(tile) : nullptr;
}

// metricsFor fills these by position, so a change of their order here must be made in both of its
// initialisers too.
struct TileMetrics
{
    double radius;
    int inset;
    int icon;
    int bar;
    double strip;
    int noScenes;
};

TileMetrics metricsFor(HomeGroupTile::Kind kind)
{
    return kind == HomeGroupTile::Kind::roomCard ? TileMetrics { 14, 14, 38, 24, 8, 24 }
                                                 : TileMetrics { 12, 12, 28, 18, 6, 22 };
}

}

// The metrics come from the kind parameter because m_kind is not yet set when the base class is
// constructed. The connection, model and settings are kept as references and must outlive the
// tile, while the group is copied.
HomeGroupTile::HomeGroupTile(const ScreenContext &context, Kind kind, const pellanor::HueGroup &group, QWidget *parent)
    : HomeCardFrame(metricsFor(kind).radius, parent)
    , m_connection(context.connection)
    , m_model(context.model)
    , m_settings(context.settings)
    , m_kind(kind)
    , m_group(group)
    , m_icon(new HomeGroupIcon(metricsFor(kind).icon, this))
    , m_name(new QLabel(this))
    , m_state(new QLabel(this))
    , m_power(new PowerToggle(this))
    , m_brightness(new BrightnessSlider(this))
    , m_strip(new HomeLightStrip(context.connection, metricsFor(kind).strip, this))
    , m_noScenes(new QLabel(u"No scenes"_s, this))
    , m_scenes(new HomeSceneRow(context.connection, context.settings, this))
{
    // A static local runs its initialiser once, so the factory is installed with the first tile
    // and not again for each card.
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(roomCardAccessibility);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    const TileMetrics m = metricsFor(kind);
    setObjectName(kind == Kind::roomCard ? u"homeRoomCard"_s : u"homeZoneTile"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    // The frame keeps a little room for its shadow outside the card.
    column->setContentsMargins(m.inset + 2, m.inset + 1, m.inset + 2, m.inset + 4);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name->setObjectName(u"homeGroupName"_s);
    m_name->setFont(kind == Kind::roomCard ? textFont(TextStyle::headline, QFont::DemiBold)
                                           : textFont(TextStyle::callout, QFont::DemiBold));
    m_state->setObjectName(u"homeGroupState"_s);
    m_state->setFont(textFont(TextStyle::caption));
    setTextRole(m_state, Theme::secondaryLabel);
    for (QLabel *label : { m_name, m_state }) {
        label->setTextFormat(Qt::PlainText);
        // With an ignored width hint, a long group name cannot force the card wider than its
        // place.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    texts->addWidget(m_name);
    texts->addWidget(m_state);
    header->addLayout(texts, 1);
    m_power->setObjectName(u"homeGroupPower"_s);
    if (kind == Kind::zoneTile) {
        m_power->setControlSize(ControlSize::small);
    }
    header->addWidget(m_power, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_brightness->setObjectName(u"homeGroupBrightness"_s);
    m_brightness->setBarHeight(m.bar);
    column->addWidget(m_brightness);
    column->addWidget(m_strip);
    m_noScenes->setObjectName(u"homeNoScenes"_s);
    m_noScenes->setFont(textFont(TextStyle::caption));
    m_noScenes->setFixedHeight(m.noScenes);
    setTextRole(m_noScenes, Theme::tertiaryLabel);
    column->addWidget(m_noScenes);
    column->addWidget(m_scenes);

    connect(m_power, &PowerToggle::toggleRequested, this, [this](bool on) {
        pellanor::setOn(m_connection, m_group, on, homeTransitionMs(m_settings));
        // The change is in the store already: the card shows it now, not on the page's next frame, which a
        // storm of events may hold back.
        refresh();
    });
    connect(m_brightness, &BrightnessSlider::valueEdited, this, [this](double percent) {
        pellanor::setBrightness(m_connection, m_group, percent, homeTransitionMs(m_settings));
    });
    connect(this, &HomeCardFrame::openRequested, this, &HomeGroupTile::open);
    refresh();
}

void HomeGroupTile::setGroup(const pellanor::HueGroup &group)
{
    m_group = group;
    refresh();
}

QString HomeGroupTile::stateLine() const
{
    return m_state->text();
}

// These revisions belong to whole buckets, not to this group. When another room changes them,
// refresh() looks the light ids up again, but equal ids and stamps still spare the redraw.
std::array<std::int64_t, 3> HomeGroupTile::memberRevisions() const
{
    return { m_connection.bucket(pellanor::ResourceType::room).revision(),
        m_connection.bucket(pellanor::ResourceType::zone).revision(),
        m_connection.bucket(pellanor::ResourceType::device).revision() };
}

// The ids must be compared before the stamps: m_drawn->lights holds one stamp for each drawn id in
// the same order, so equal lists make the index below valid.
bool HomeGroupTile::drawnFromCurrentRecords(const std::vector<std::string> &lightIDs) const
{
    if (!m_drawn || m_drawn->group != m_group || m_drawn->lightIDs != lightIDs) {
        return false;
    }
    const pellanor::ResourceBucket &lights = m_connection.bucket(pellanor::ResourceType::light);
    for (std::size_t i = 0; i < lightIDs.size(); ++i) {
        if (lights.stamp(lightIDs[i]) != m_drawn->lights[i]) {
            return false;
        }
    }
    const std::optional<std::string> grouped = m_group.groupedLightID();
    // A group without a grouped light counts as stamp 0, the same value refresh() stores for it.
    return (grouped ? m_connection.bucket(pellanor::ResourceType::groupedLight).stamp(*grouped) : 0)
        == m_drawn->groupedLight;
}

void HomeGroupTile::refresh()
{
    const bool zone = m_kind == Kind::zoneTile;
    // Scenes are handled before the early return below because m_drawn records nothing about them.
    const pellanor::SharedList<pellanor::HueScene> scenes
        = zone ? pellanor::scenes(m_connection, m_group) : homeSortedScenes(m_connection, m_group);
    const bool none = !scenes || scenes->empty();
    m_noScenes->setVisible(none);
    m_scenes->setVisible(!none);
    // This compares the list pointers, not the scenes. If the first call finds no list, both are
    // null and the row stays unfilled, but it is already hidden.
    if (scenes != m_shownScenes) {
        static const std::vector<pellanor::HueScene> noScenes;
        m_scenes->setScenes(scenes ? *scenes : noScenes);
        m_shownScenes = scenes;
    }

    // The home's light ids follow the lights themselves, which no revision below covers.
    const std::array<std::int64_t, 3> members = memberRevisions();
    // When a light of this room is switched, the three revisions can stay equal, so the drawn ids
    // are reused and only the light's stamp leads to a redraw. The bridge home looks its ids up on
    // each call.
    const bool sameMembers = m_drawn && m_drawn->memberRevisions == members && m_drawn->group == m_group
        && m_group.type != pellanor::ResourceType::bridgeHome;
    std::vector<std::string> found;
    if (!sameMembers) {
        found = pellanor::lightIDs(m_connection, m_group.ref());
    }
    if (drawnFromCurrentRecords(sameMembers ? m_drawn->lightIDs : found)) {
        return;
    }
    const pellanor::ResourceBucket &lightBucket = m_connection.bucket(pellanor::ResourceType::light);
    const std::optional<std::string> groupedID = m_group.groupedLightID();
    // The ids may be moved out of m_drawn here, so nothing may read its list again until the new
    // record replaces it below.
    Drawn drawn { .group = m_group,
        .memberRevisions = members,
        .lightIDs = sameMembers ? std::move(m_drawn->lightIDs) : std::move(found),
        .lights = {},
        .groupedLight
        = groupedID ? m_connection.bucket(pellanor::ResourceType::groupedLight).stamp(*groupedID) : 0 };
    drawn.lights.reserve(drawn.lightIDs.size());
    for (const std::string &id : drawn.lightIDs) {
        drawn.lights.push_back(lightBucket.stamp(id));
    }
    m_drawn = std::move(drawn);

    std::vector<pellanor::Light> lights = pellanor::lights(m_connection, m_group);
    const int lit
        = int(std::count_if(lights.begin(), lights.end(), [](const auto &light) { return homeIsLit(light); }));
    const std::shared_ptr<const pellanor::GroupedLight> grouped = pellanor::groupedLight(m_connection, m_group);
    // The grouped light's own state decides when there is one. Without it a single lit light is
    // enough: 1 of 3 lit counts as on.
    const bool on = grouped ? grouped->isOn() : lit > 0;
    const QString name = toQString(m_group.name());

    m_icon->setGroup(m_group);
    m_icon->setColors(homeColors(lights));
    m_icon->setOn(on);
    m_name->setText(name);
    m_name->setToolTip(name);
    m_state->setText(zone ? zoneStateLine(int(lights.size()), lit) : roomStateLine(int(lights.size()), lit));
    setAccessibleName(groupAccessibleLabel(m_group, int(lights.size()), lit, zone));

    // Without a grouped light there is no group state or brightness to show, so both controls are
    // hidden and keep their last values.
    m_power->setVisible(grouped != nullptr);
    m_brightness->setVisible(grouped != nullptr);
    if (grouped) {
        m_tint = homeTint(lights);
        applyTint();
        m_power->setOn(on);
        m_power->setAccessibleName(name + u" power"_s);
        m_brightness->setValue(grouped->brightness());
        m_brightness->setShowsEnabled(on);
        m_brightness->setAccessibleName(zone ? QString() : name + u" brightness"_s);
    }
    m_strip->setLights(std::move(lights)); // its last use: the strip keeps the records
    orderTabsAsLaidOut(this); // the strip's segments are made after the scene chips below them
}

// Lights of opposite colours (blue and orange) average to almost white, and a yellow is pale on a light tile: the
// switch and the bar keep the lights' hue at a strength that shows on the tile themselves.
void HomeGroupTile::applyTint()
{
    m_power->setTint(m_tint);
    m_brightness->setTint(m_tint);
}

void HomeGroupTile::changeEvent(QEvent *event)
{
    HomeCardFrame::changeEvent(event);
    // A new palette leaves the records' stamps as they were, so refresh() would return early; the
    // tint is therefore applied again directly. It stays invalid until a refresh has found a
    // grouped light.
    if (event->type() == QEvent::PaletteChange && m_tint.isValid()) {
        applyTint();
    }
}

QString homeRoomCardOpenAction()
{
    return u"Open"_s;
}

void HomeGroupTile::open()
{
    if (m_kind == Kind::zoneTile) {
        settings::homeSelectedZone.write(m_settings, toQString(m_group.id));
        m_model.setSelectedSection(AppSection::zones);
        return;
    }
    // A room card's section follows the group's type, not the card's kind: a zone shown as a room
    // card opens under zones, and any other type opens under rooms.
    const bool zone = m_group.type == pellanor::ResourceType::zone;
    (zone ? settings::homeSelectedZone : settings::homeSelectedRoom).write(m_settings, toQString(m_group.id));
    m_model.setSelectedSection(zone ? AppSection::zones : AppSection::rooms);
}

int HomeGroupTile::heightForWidth(int width) const
{
    const int height = layout()->totalHeightForWidth(width);
    // A layout with no height-for-width item answers -1, and then the plain size hint is used.
    return height > 0 ? height : layout()->totalSizeHint().height();
}

void HomeGroupTile::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing. As a
    // child of the tile it cannot outlive the `this` its open action captures.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, homeGroupMenu(m_connection, m_group, [this] { open(); }));
    menu->popup(event->globalPos());
}

}
