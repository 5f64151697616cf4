/*
 * Shows one room or zone as a scrolling page of cards under a header and keeps it in step with the
 * store. The constructor builds the lasting parts and then calls refresh(), which runs again when
 * the watcher reports a change or setGroup() brings a different record. refresh() reads the
 * group's lights once and passes them to the helpers, which reuse existing light rows and chips
 * and rebuild the details when these differ. Clicks go out as commands to the bridge, as changes
 * to the application model, or to the edit and delete callbacks given to the constructor.
 */
#include "features/rooms/HomeGroupDetail.h"

#include <map>
#include <set>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/home/HomeLightRow.h"
#include "features/home/HomeSettings.h"
#include "features/home/HomeSmallViews.h"
#include "features/home/HomeSupport.h"
#include "features/rooms/HomeGroupControls.h"
#include "features/rooms/HomeRoomOtherDevices.h"
#include "features/rooms/HomeScenesCard.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/KeptPlace.h"
#include "shared/PageShortcut.h"
#include "shared/PowerToggle.h"
#include "shared/TabOrder.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::HueGroup;
using pellanor::Light;
using pellanor::ResourceType;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

// The header in one row: 16 between the title block, the flexible gap and the actions; the gap at least 12.
constexpr int headerSpacing = 16;
constexpr int headerGap = 12;

constexpr int pageInset = 20;
constexpr int sectionSpacing = 18;
constexpr int maximumColumn = 980;

QPushButton *linkButton(const QString &title, const QString &name, QWidget *parent)
{
    QPushButton *button = makeLinkButton(title, Theme::link, parent);
    button->setObjectName(name);
    button->setFont(textFont(TextStyle::caption));
    return button;
}

int litCount(const std::vector<Light> &lights)
{
    // A light without an on state counts as not lit but still belongs to the total: one lit, one
    // off and one without a state read "1 of 3 lights on".
    return int(std::ranges::count_if(lights, [](const Light &light) { return light.on && light.on->on; }));
}

}

QString homeGroupSummary(const HueGroup &group, const std::vector<Light> &lights)
{
    const QString kind = group.type == ResourceType::zone ? u"Zone"_s : u"Room"_s;
    const QString count = lights.empty()
        ? u"No lights"_s
        : QString::number(litCount(lights)) + u" of "_s + QString::number(lights.size()) + u" lights on"_s;
    return kind + u" \u00B7 "_s + HomeArchetypes::displayName(group.archetype()) + u" \u00B7 "_s + count;
}

// Gives a room the zones that share at least one of its lights, and a zone the rooms that hold at
// least one of its lights. The result keeps the order in which the connection lists the groups.
// Without lights the id set is empty and nothing is related.
std::vector<HueGroup> homeRelatedGroups(BridgeConnection &connection, const HueGroup &group,
    const std::vector<Light> &lights)
{
    std::set<std::string> ids;
    for (const Light &light : lights) {
        ids.insert(light.id);
    }
    std::vector<HueGroup> related;
    if (group.type == ResourceType::room) {
        for (const HueGroup &zone : *connection.zones()) {
            // A zone's children are the lights themselves, so their ids can be compared with the
            // light ids directly.
            if (std::ranges::any_of(zone.children, [&](const pellanor::ResourceRef &child) {
                    return ids.contains(child.rid);
                })) {
                related.push_back(zone);
            }
        }
    } else {
        for (const HueGroup &room : *connection.rooms()) {
            // A room's children are devices, so its light ids have to be looked up first;
            // comparing the children as above would not match lights.
            const std::vector<std::string> roomLights
                = pellanor::lightIDs(connection, pellanor::ResourceRef { .rid = room.id, .rtype = room.type });
            if (std::ranges::any_of(roomLights, [&](const std::string &id) { return ids.contains(id); })) {
                related.push_back(room);
            }
        }
    }
    return related;
}

QString homeRelationsTitle(bool isZone)
{
    return isZone ? u"Rooms these lights live in"_s : u"Zones with lights from this room"_s;
}

QString homeNoLightsText(bool isZone)
{
    return isZone ? u"This zone has no lights. Use Edit\u2026 to add some."_s
                  : u"No lights in this room. Use Edit\u2026 to add devices."_s;
}

QString homeGroupDeleteButtonTitle(bool isZone)
{
    return u"Delete "_s + (isZone ? u"Zone"_s : u"Room"_s) + u"\u2026"_s;
}

std::vector<HomeDetailRow> homeGroupDetails(BridgeConnection &connection, const HueGroup &group)
{
    const auto grouped = pellanor::groupedLight(connection, group);
    const bool zone = group.type == ResourceType::zone;
    // This row shows the raw archetype value, unlike the summary line with its display name. A
    // group without one reads "other".
    std::optional<QString> archetype = u"other"_s;
    if (group.metadata && group.metadata->archetype) {
        archetype = toQString(*group.metadata->archetype);
    }
    // An absent id stays in the list as a row without a value, so its appearance later makes the
    // list differ and refreshDetails() rebuild the grid. The flag at the end of each row asks for
    // monospaced type.
    return {
        { u"ID"_s, toQString(group.id), true },
        { u"v1 ID"_s, group.idV1 ? std::optional(toQString(*group.idV1)) : std::nullopt, true },
        { u"Grouped light"_s, grouped ? std::optional(toQString(grouped->id)) : std::nullopt, true },
        { u"Archetype"_s, archetype, false },
        { u"Children"_s,
            QString::number(group.children.size()) + (zone ? u" lights"_s : u" devices"_s), false },
    };
}

HomeMenu homeGroupSignalMenu(BridgeConnection &connection, const HueGroup &group, const std::vector<Light> &lights)
{
    // The actions run later, when an entry is chosen. They therefore hold the connection weakly
    // and the group by value, and do nothing once the connection is gone.
    QPointer<BridgeConnection> bridge(&connection);
    auto signal = [bridge, group](std::string name, std::int64_t durationMs) {
        return [bridge, group, name, durationMs] {
            if (bridge) {
                pellanor::signal(*bridge, group, name, durationMs);
            }
        };
    };
    // The ids are copied now, so the entry identifies the lights the group had when the menu was
    // made.
    std::vector<std::string> lightIDs;
    for (const Light &light : lights) {
        lightIDs.push_back(light.id);
    }
    return {
        { .title = u"Blink for 4 Seconds"_s, .symbol = u"light.max"_s, .action = signal("on_off", 4000) },
        { .title = u"Blink for 15 Seconds"_s, .symbol = u"light.max"_s, .action = signal("on_off", 15000) },
        { .title = u"Identify Each Light"_s,
            .symbol = u"dot.radiowaves.left.and.right"_s,
            .action =
                [bridge, lightIDs] {
                    for (const std::string &id : lightIDs) {
                        // Tested again for each light, so the loop ends if the connection goes
                        // away between two calls.
                        if (!bridge) {
                            return;
                        }
                        // identify() is given a device, so each light is resolved to its owner
                        // first; a light whose owner is not found is passed over.
                        if (const auto device = bridge->owner(id, ResourceType::light)) {
                            pellanor::identify(*bridge, device->id);
                        }
                    }
                } },
        HomeMenuItem::divider(),
        { .title = u"Stop Signalling"_s, .action = signal("no_signal", 0) },
    };
}

// The page shows "All On" and "All Off" whenever the group has lights, even without a grouped
// light, while the power switch is hidden in that case. This is why the missing grouped light is
// handled here.
void homeGroupSwitchAll(BridgeConnection &connection, const HueGroup &group, bool on, std::optional<int> transitionMs)
{
    if (!group.groupedLightID()) {
        // The command would do nothing without a grouped light; the user hears of it.
        connection.report(u"\u201C"_s + toQString(group.name()) + u"\u201D has no grouped light to control."_s,
            on ? u"All On"_s : u"All Off"_s);
        return;
    }
    pellanor::setOn(connection, group, on, transitionMs);
}

void openHomeGroup(const ScreenContext &context, const HueGroup &group)
{
    // The target's own type picks both the setting and the section, so a chip on a room page leads
    // to the zones. The selection is written before the section changes, so that the section can
    // find it when it comes up.
    const bool zone = group.type == ResourceType::zone;
    (zone ? settings::homeSelectedZone : settings::homeSelectedRoom).write(context.settings, toQString(group.id));
    context.model.setSelectedSection(zone ? AppSection::zones : AppSection::rooms);
}

HomeRelationChip::HomeRelationChip(const HueGroup &group, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(u"relationChip"_s);
    setGroup(group);
    setCursor(Qt::PointingHandCursor);
    setFont(textFont(TextStyle::body));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HomeRelationChip::setGroup(const HueGroup &group)
{
    m_group = group;
    m_symbol = groupSymbol(group);
    // The text as a button holds it ("&" doubled, so no name marks a mnemonic); the name itself is drawn.
    setText(menuText(toQString(group.name())));
    // The accessible name doubles as the plain text that sizeHint() measures and paintEvent()
    // draws, since text() holds the doubled ampersands.
    setAccessibleName(toQString(group.name()));
    // A new name has another width, so the layout has to ask for the size hint again; update()
    // alone would repaint at the old size.
    updateGeometry();
    update();
}

QSize HomeRelationChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // From left to right: a margin of 10, a square symbol as high as the text, a gap of 5, the
    // name and a margin of 10. With a line height of 17 and a name 60 wide the chip is 102 by 27.
    return { 10 + metrics.height() + 5 + metrics.horizontalAdvance(accessibleName()) + 10, metrics.height() + 10 };
}

void HomeRelationChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::label, palette()), isDown() ? 0.16 : 0.08));
    painter.drawPath(capsulePath(QRectF(rect())));
    const QFontMetrics metrics(font());
    const int side = metrics.height();
    paintSymbol(painter, m_symbol, QRectF(10, 5, side, side), Theme::color(Theme::label, palette()));
    painter.setPen(Theme::color(Theme::label, palette()));
    // The 25 is the two margins of 10 and the gap of 5, so at the hinted size exactly the name's
    // width is left: 102 - 17 - 25 = 60.
    painter.drawText(
        QRectF(10 + side + 5, 5, width() - side - 25, side), Qt::AlignLeft | Qt::AlignVCenter, accessibleName());
}

namespace
{

// Chooses one row or two for the header as its width allows, so the title keeps its whole width.
class HeaderArranger final : public QObject
{
public:
    HeaderArranger(QWidget *header, QBoxLayout *layout, QWidget *title, QWidget *actions, QSpacerItem *gap)
        : QObject(header)
        , m_header(header)
        , m_layout(layout)
        , m_title(title)
        , m_actions(actions)
        , m_gap(gap)
    {
        header->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Resize covers a change of the header's width; LayoutRequest covers a change of its
        // content, such as a longer name or a button that is shown or hidden.
        if (watched == m_header && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
            arrange();
        }
        // The event is not consumed, because the header and its layout have to handle it too.
        return false;
    }

    void arrange()
    {
        // The choice rests on size hints and the header's width, not on where the parts lie now.
        // It comes out the same in either arrangement, so the header does not flip back and forth.
        const bool fits
            = homeGroupHeaderFitsOneRow(m_title->sizeHint().width(), m_actions->sizeHint().width(), m_header->width());
        const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() != direction) {
            m_layout->setDirection(direction);
            m_layout->setSpacing(fits ? headerSpacing : 12);
            // In one row the gap pushes the actions to the right edge; in two rows it shrinks to
            // nothing, as there is no width to fill between the parts.
            m_gap->changeSize(fits ? headerGap : 0, 0, fits ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                QSizePolicy::Minimum);
            m_layout->setAlignment(m_actions, fits ? Qt::AlignVCenter : Qt::AlignLeft);
            m_layout->setAlignment(m_title, fits ? Qt::AlignVCenter : Qt::AlignLeft);
            // A spacer that was resized after joining a layout takes effect once the layout is
            // invalidated.
            m_layout->invalidate();
        }
    }

private:
    QWidget *m_header;
    QBoxLayout *m_layout;
    QWidget *m_title;
    QWidget *m_actions;
    QSpacerItem *m_gap;
};

}

bool homeGroupHeaderFitsOneRow(int titleWidth, int actionsWidth, int available)
{
    // The gap is an item of its own, so the spacing counts on both sides of it. A title of 300 and
    // actions of 250 need 300 + 16 + 12 + 16 + 250 = 594: they fit at 594 and go to two rows at
    // 593.
    return titleWidth + headerSpacing + headerGap + headerSpacing + actionsWidth <= available;
}

// Both callbacks may be empty; the handlers test them before calling. The watcher is set up for
// the listed resource types, so a new part that shows another type needs that type added here for
// its changes to refresh the page.
HomeGroupDetail::HomeGroupDetail(const ScreenContext &context, const HueGroup &group, std::function<void()> onEdit,
    std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_group(group)
    , m_onEdit(std::move(onEdit))
    , m_onDelete(std::move(onDelete))
    , m_watcher(std::make_unique<pellanor::ConnectionWatcher>(context.connection,
          std::vector<ResourceType> { ResourceType::light, ResourceType::groupedLight, ResourceType::room,
              ResourceType::zone, ResourceType::scene, ResourceType::smartScene, ResourceType::device,
              ResourceType::devicePower }))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(u"groupPage"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAccessibleName(isZone() ? u"Zone"_s : u"Room"_s);
    m_scroll->setWidgetResizable(true);
    // A scroll bar that came and went with the page's length would change the width left for the
    // header and could switch its arrangement.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(m_scroll);

    auto *canvas = new QWidget;
    auto *centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(pageInset, pageInset, pageInset, pageInset);
    auto *columnWidget = new QWidget(canvas);
    columnWidget->setObjectName(u"groupPageColumn"_s);
    columnWidget->setMaximumWidth(maximumColumn);
    m_column = new QVBoxLayout(columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(sectionSpacing);
    // The column's stretch of 1 lets it take the width up to its maximum; beyond that the spacers
    // on both sides share the rest, which centres it.
    centring->addStretch(0);
    centring->addWidget(columnWidget, 1);
    centring->addStretch(0);

    // The order of these calls is the order down the page. The controls card is not among them:
    // placeControls() puts it below the header when refresh() finds that the group needs it.
    buildHeader(m_column);
    m_scenes = new HomeScenesCard(context, group, columnWidget);
    m_column->addWidget(m_scenes);
    buildLightsCard(m_column);
    if (!isZone()) {
        m_otherDevices = new HomeRoomOtherDevices(context.connection, group, columnWidget);
        m_column->addWidget(m_otherDevices);
    }
    buildRelationsCard(m_column);
    buildDetailsCard(m_column);
    m_column->addStretch(1);
    m_scroll->setWidget(canvas);

    addPageShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
        if (m_onEdit) {
            m_onEdit();
        }
    });
    connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, &HomeGroupDetail::refresh);
    // Comes last because it writes into the header and the cards, which must exist by then.
    refresh();
}

// Defined here, where ConnectionWatcher is a complete type, as the unique_ptr member needs in
// order to delete it.
HomeGroupDetail::~HomeGroupDetail() = default;

bool HomeGroupDetail::isZone() const
{
    return m_group.type == ResourceType::zone;
}

void HomeGroupDetail::buildHeader(QVBoxLayout *column)
{
    m_header = new QWidget;
    m_header->setObjectName(u"groupHeader"_s);
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(headerSpacing);

    m_titleBlock = new QWidget(m_header);
    auto *title = new QHBoxLayout(m_titleBlock);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(16);
    m_icon = new HomeGroupIcon(60, m_titleBlock);
    title->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new QLabel(m_titleBlock);
    m_name->setObjectName(u"groupTitle"_s);
    m_name->setFont(textFont(TextStyle::largeTitle, QFont::Bold));
    // The fixed policy keeps the name at its size hint, the width that HeaderArranger reckons
    // with. The header goes to two rows instead of squeezing the name.
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    texts->addWidget(m_name);
    m_summary = new QLabel(m_titleBlock);
    m_summary->setObjectName(u"groupSummary"_s);
    m_summary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setTextRole(m_summary, Theme::secondaryLabel);
    texts->addWidget(m_summary);
    title->addLayout(texts);
    m_titleBlock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_actions = new QWidget(m_header);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    m_signal = new QToolButton(m_actions);
    m_signal->setObjectName(u"signalMenu"_s);
    m_signal->setText(u"Signal"_s);
    m_signal->setIcon(symbolIcon(u"dot.radiowaves.left.and.right"));
    m_signal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_signal->setPopupMode(QToolButton::InstantPopup);
    m_signal->setToolTip(u"Make the lights blink so you can find them"_s);
    auto *signalMenu = new QMenu(m_signal);
    signalMenu->setObjectName(u"signalEntries"_s);
    // Filled anew each time it opens, so the entries act on the current group and lights and
    // refresh() need not touch the menu. Without the clear() the entries would pile up.
    connect(signalMenu, &QMenu::aboutToShow, this, [this, signalMenu] {
        signalMenu->clear();
        fillMenu(*signalMenu,
            homeGroupSignalMenu(m_context.connection, m_group, pellanor::lights(m_context.connection, m_group)));
    });
    m_signal->setMenu(signalMenu);
    actions->addWidget(m_signal);
    m_edit = new QPushButton(u"Edit\u2026"_s, m_actions);
    m_edit->setObjectName(u"editGroup"_s);
    m_edit->setToolTip(u"Rename, change icon or members (Ctrl+E)"_s);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_onEdit) {
            m_onEdit();
        }
    });
    actions->addWidget(m_edit);
    m_power = new PowerToggle(m_actions);
    m_power->setObjectName(u"groupPower"_s);
    m_power->setControlSize(ControlSize::large);
    // Sends the command and leaves it at that; refresh() sets the switch from the grouped light's
    // state.
    connect(m_power, &PowerToggle::toggleRequested, this, [this](bool on) {
        pellanor::setOn(m_context.connection, m_group, on, homeTransitionMs(m_context.settings));
    });
    actions->addWidget(m_power);
    m_actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    m_headerLayout->addWidget(m_titleBlock);
    auto *gap = new QSpacerItem(headerGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_headerLayout->addItem(gap);
    m_headerLayout->addWidget(m_actions);
    // The header is the arranger's parent and deletes it, so no pointer is kept.
    new HeaderArranger(m_header, m_headerLayout, m_titleBlock, m_actions, gap);
    column->addWidget(m_header);
}

bool HomeGroupDetail::headerIsOneRow() const
{
    return m_headerLayout->direction() == QBoxLayout::LeftToRight;
}

void HomeGroupDetail::buildLightsCard(QVBoxLayout *column)
{
    m_lightsCard = new HomeCard(u"Lights"_s, u"lightbulb.2"_s);
    m_lightsCard->setObjectName(u"lightsCard"_s);
    auto *accessory = new QWidget;
    auto *row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (!isZone()) {
        m_addLights = linkButton(u"Add Lights\u2026"_s, u"addLights"_s, accessory);
        connect(m_addLights, &QPushButton::clicked, this, [this] {
            // The room is set before the adding starts, so whatever reacts to the second call
            // already finds it.
            m_context.model.setAddDevicesRoomID(m_group.id);
            m_context.model.setAddingDevices(true);
        });
        row->addWidget(m_addLights);
    }
    m_allOn = linkButton(u"All On"_s, u"allOn"_s, accessory);
    m_allOff = linkButton(u"All Off"_s, u"allOff"_s, accessory);
    for (QPushButton *button : { m_allOn, m_allOff }) {
        const bool on = button == m_allOn;
        connect(button, &QPushButton::clicked, this, [this, on] {
            homeGroupSwitchAll(m_context.connection, m_group, on, homeTransitionMs(m_context.settings));
        });
        row->addWidget(button);
    }
    m_lightsCard->setAccessory(accessory);

    m_lightsBox = new QWidget;
    auto *box = new QVBoxLayout(m_lightsBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_noLights = new QLabel(homeNoLightsText(isZone()), m_lightsBox);
    m_noLights->setObjectName(u"noLights"_s);
    m_noLights->setWordWrap(true);
    setTextRole(m_noLights, Theme::secondaryLabel);
    box->addWidget(m_noLights);
    // The rows have a layout of their own, apart from the text for an empty group, so that a row's
    // index in it equals its light's index in refreshLights().
    m_lightRows = new QVBoxLayout;
    m_lightRows->setSpacing(2);
    box->addLayout(m_lightRows);
    m_lightsCard->setContent(m_lightsBox);
    column->addWidget(m_lightsCard);
}

void HomeGroupDetail::buildRelationsCard(QVBoxLayout *column)
{
    m_relationsCard = new HomeCard(homeRelationsTitle(isZone()), u"square.on.circle"_s);
    m_relationsCard->setObjectName(u"relationsCard"_s);
    auto *scroller = new QScrollArea;
    scroller->setAccessibleName(homeRelationsTitle(isZone()));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    QPalette clear = scroller->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroller->setPalette(clear); // the card shows through around the chips
    scroller->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    m_chipRow = new QHBoxLayout(strip);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(8);
    // Chips are inserted in front of this stretch, which stays last and keeps them at the left
    // edge.
    m_chipRow->addStretch(1);
    scroller->setWidget(strip);
    // The same height as in HomeRelationChip::sizeHint(), a line of body text plus 10. The two
    // must change together, or the chips are cut off or the strip leaves a gap.
    scroller->setFixedHeight(QFontMetrics(textFont(TextStyle::body)).height() + 10);
    m_relationsCard->setContent(scroller);
    column->addWidget(m_relationsCard);
}

void HomeGroupDetail::buildDetailsCard(QVBoxLayout *column)
{
    m_detailsCard = new HomeCard(u"Details"_s, u"info.circle"_s);
    m_detailsCard->setObjectName(u"detailsCard"_s);
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    m_detailsBox = new QWidget(content);
    box->addWidget(m_detailsBox);
    // An empty layout to begin with; refreshDetails() deletes it and installs its own.
    new QGridLayout(m_detailsBox);
    auto *deleteRow = new QHBoxLayout;
    deleteRow->addStretch(1);
    m_delete = new QPushButton(homeGroupDeleteButtonTitle(isZone()), content);
    m_delete->setObjectName(u"deleteGroup"_s);
    setTextRole(m_delete, Theme::red);
    // The page neither asks for confirmation nor deletes anything itself; both are up to the
    // callback.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_onDelete) {
            m_onDelete();
        }
    });
    deleteRow->addWidget(m_delete);
    box->addLayout(deleteRow);
    m_detailsCard->setContent(content);
    column->addWidget(m_detailsCard);
}

// Expects a group of the same kind as before, because the titles, the add link and the card of
// other devices were chosen while the page was built. An equal record needs no redraw: changes to
// lights, scenes or devices reach refresh() through the watcher.
void HomeGroupDetail::setGroup(const HueGroup &group)
{
    if (group == m_group) {
        return;
    }
    m_group = group;
    refresh();
}

HomeLightRow *HomeGroupDetail::lightRow(const std::string &lightID) const
{
    const auto found = m_rows.find(lightID);
    return found == m_rows.end() ? nullptr : found->second;
}

// Reads the order from the layout, because m_rows is sorted by light id and not by place on the
// page.
QStringList HomeGroupDetail::lightOrder() const
{
    QStringList order;
    for (int index = 0; index < m_lightRows->count(); ++index) {
        if (auto *row = qobject_cast<HomeLightRow *>(m_lightRows->itemAt(index)->widget())) {
            order << toQString(row->light().id);
        }
    }
    return order;
}

QList<HomeRelationChip *> HomeGroupDetail::relationChips() const
{
    QList<HomeRelationChip *> chips;
    for (int index = 0; index < m_chipRow->count(); ++index) {
        // The stretch at the end has no widget, so the cast yields null for it and it is passed
        // over.
        if (auto *chip = qobject_cast<HomeRelationChip *>(m_chipRow->itemAt(index)->widget())) {
            chips << chip;
        }
    }
    return chips;
}

void HomeGroupDetail::refresh()
{
    ++m_refreshes;
    BridgeConnection &connection = m_context.connection;
    const std::vector<Light> lights = pellanor::lights(connection, m_group);
    const auto grouped = pellanor::groupedLight(connection, m_group);
    // A missing grouped light or on state is shown as off.
    const bool isOn = grouped && grouped->on && grouped->on->on;

    m_icon->setGroup(m_group);
    m_icon->setColors(homeColors(lights));
    m_icon->setOn(isOn);
    m_name->setText(toQString(m_group.name()));
    m_summary->setText(homeGroupSummary(m_group, lights));
    // Signalling needs a grouped light as well as lights to blink; the power switch below shows
    // with a grouped light alone.
    m_signal->setVisible(grouped && !lights.empty());
    m_power->setVisible(grouped != nullptr);
    m_power->setOn(isOn);
    m_power->setTint(homeTint(lights));
    m_power->setAccessibleName(toQString(m_group.name()) + u" power"_s);

    placeControls(grouped && !lights.empty(), lights);
    m_scenes->setGroup(m_group);
    refreshLights(lights);
    if (m_otherDevices) {
        m_otherDevices->setRoom(m_group);
    }
    refreshRelations(lights);
    refreshDetails();
    orderTabsAsLaidOut(this); // the controls card and light rows come and go
}

void HomeGroupDetail::placeControls(bool shown, const std::vector<Light> &lights)
{
    if (!shown) {
        // Deleting the card also takes it out of the column. The null pointer makes a later call
        // build a new card, which starts without the wheel colour, white value and mode of the old
        // one.
        delete m_controls;
        m_controls = nullptr;
        return;
    }
    if (!m_controls) {
        m_controls = new HomeGroupControls(m_context, m_group, lights);
        // Joining the column gives the new card its parent. The card then seeds itself from the
        // lights when it is shown.
        m_column->insertWidget(m_column->indexOf(m_header) + 1, m_controls);
        return;
    }
    m_controls->setGroup(m_group, lights);
}

// Matches lights with rows by id, so a light that stays keeps its widget and whatever state that
// widget holds. The new set is gathered in `rows`, then surplus rows are deleted, and last the
// layout is put in the lights' order.
void HomeGroupDetail::refreshLights(const std::vector<Light> &lights)
{
    m_noLights->setVisible(lights.empty());
    m_allOn->setVisible(!lights.empty());
    m_allOff->setVisible(!lights.empty());
    std::map<std::string, HomeLightRow *> rows;
    for (const Light &light : lights) {
        std::optional<QString> subtitle;
        // The lights of a zone can come from several rooms, so each row names its room; on a room
        // page that would be the same name throughout.
        if (isZone()) {
            if (const auto room = pellanor::roomContainingLight(m_context.connection, light.id)) {
                subtitle = toQString(room->name());
            }
        }
        auto found = m_rows.find(light.id);
        HomeLightRow *row = nullptr;
        if (found != m_rows.end()) {
            row = found->second;
            // Taken out of m_rows, so that what is left there after the loop is the rows of lights
            // no longer in the group.
            m_rows.erase(found);
            row->setLight(light, subtitle);
        } else {
            row = new HomeLightRow(m_context, light, subtitle, m_lightsBox);
        }
        rows.emplace(light.id, row);
    }
    for (auto &[id, row] : m_rows) {
        delete row;
    }
    m_rows = std::move(rows);
    for (int index = 0; index < int(lights.size()); ++index) {
        HomeLightRow *row = m_rows.at(lights[std::size_t(index)].id);
        // A row already in place is not touched. Going from A, B, C to C, A, B moves C alone,
        // after which A and B are where they belong. A new row has the index -1 and takes the same
        // path; removing it first has no effect.
        if (m_lightRows->indexOf(row) != index) {
            m_lightRows->removeWidget(row);
            m_lightRows->insertWidget(index, row);
        }
    }
}

void HomeGroupDetail::refreshRelations(const std::vector<Light> &lights)
{
    const std::vector<HueGroup> related = homeRelatedGroups(m_context.connection, m_group, lights);
    std::vector<std::string> ids;
    for (const HueGroup &group : related) {
        // The key holds the name and archetype besides the id, so a rename updates the chips too,
        // while a change in brightness, say, leaves them alone.
        ids.push_back(group.id + '\n' + group.name() + '\n' + group.archetype());
    }
    // Has to come before the early return: on the first refresh of a group without relations both
    // lists are empty and equal, and the card must still be hidden.
    m_relationsCard->setVisible(!related.empty());
    if (ids == m_relatedIDs) {
        return;
    }
    m_relatedIDs = ids;
    const KeptPlace kept(*this); // a chip that went hands the focus to the one after it
    // Chips are kept per group, so a rename changes a chip's words and leaves its place and its focus.
    std::map<std::string, HomeRelationChip *> chips;
    for (HomeRelationChip *chip : relationChips()) {
        chips.emplace(chip->group().id, chip);
    }
    int index = 0;
    for (const HueGroup &group : related) {
        HomeRelationChip *chip = nullptr;
        if (const auto found = chips.find(group.id); found != chips.end()) {
            chip = found->second;
            chips.erase(found);
            // The click handler reads the group from the chip when it runs, so a reused chip needs
            // no new connection.
            chip->setGroup(group);
        } else {
            chip = new HomeRelationChip(group);
            // The handler captures a copy of the context instead of `this`, so opening the other
            // group does not depend on this page's members.
            const ScreenContext context = m_context;
            connect(chip, &QAbstractButton::clicked, this, [context, chip] {
                const HueGroup group = chip->group(); // the chip may go with the page it opens
                openHomeGroup(context, group);
            });
        }
        if (m_chipRow->indexOf(chip) != index) {
            m_chipRow->removeWidget(chip);
            m_chipRow->insertWidget(index, chip);
        }
        ++index;
    }
    // The chips still in the map belong to groups that are no longer related; deleting them takes
    // them out of the row as well.
    for (auto &[id, chip] : chips) {
        delete chip;
    }
}

void HomeGroupDetail::refreshDetails()
{
    std::vector<HomeDetailRow> details = homeGroupDetails(m_context.connection, m_group);
    // The page refreshes for many changes that leave the details as they are, so the grid is kept
    // when its rows are equal. The second test lets a call through while there is no grid yet.
    if (details == m_details && m_detailsGrid) {
        return;
    }
    m_details = std::move(details);
    // A widget accepts a new layout only when it has none, so the old one goes first. Deleting a
    // layout does not delete the widgets it arranged, which is why the labels are removed
    // separately.
    delete m_detailsBox->layout();
    qDeleteAll(m_detailsBox->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_detailsGrid = new QGridLayout(m_detailsBox);
    m_detailsGrid->setContentsMargins(0, 0, 0, 0);
    m_detailsGrid->setHorizontalSpacing(12);
    m_detailsGrid->setVerticalSpacing(6);
    int row = 0;
    for (const HomeDetailRow &detail : m_details) {
        // The row number advances only when add() reports success, so a detail that is left out
        // takes up no grid row.
        if (HomeInfoRow::add(*m_detailsGrid, row, detail.label, detail.value, detail.monospaced)) {
            ++row;
        }
    }
    // The value column takes the spare width, which keeps the labels together at the left.
    m_detailsGrid->setColumnStretch(1, 1);
}

}
