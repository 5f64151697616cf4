/*
 * Works out which lights or devices may be ticked into a zone or room and shows them as a
 * searchable list of checkboxes in sections. Free functions turn the connection's records, the
 * search text and the ticks into sections, and HomeGroupMembersColumn turns those sections into
 * widgets. Ticks, search and filter live in the editor's state, which the column holds by
 * reference and its widgets write to. Such a change, like one reported by the watcher, leads to
 * rebuild, which drops the rows and draws them anew from state and connection. Handlers inside the
 * rows postpone that rebuild until control is back in the event loop.
 */
#include "features/rooms/HomeGroupMembers.h"

#include <algorithm>
#include <map>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/Relations.h"
#include "shared/KeptPlace.h"
#include "shared/Theme.h"
#include "symbols/LightBadge.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

using pellanor::BridgeConnection;
using pellanor::Device;
using pellanor::HueGroup;
using pellanor::Light;
using pellanor::ResourceType;
using pellanor::toQString;

bool memberSearchMatches(const QString &text, const QString &search)
{
    return search.isEmpty() || text.contains(search, Qt::CaseInsensitive);
}

// The first match wins, so the tests run from the most specific ability to the least. A light that
// supports both colour and colour temperature reads "Colour", because that test comes first;
// moving the dimmable test up would hide the words below it for lights that can also dim.
QString lightCapabilityWord(const Light &light)
{
    if (light.supportsGradient()) {
        return u"Gradient"_s;
    }
    if (light.supportsColor()) {
        return u"Colour"_s;
    }
    if (light.supportsColorTemperature()) {
        return u"White ambiance"_s;
    }
    if (light.isDimmable()) {
        return u"Dimmable"_s;
    }
    return u"On/off"_s;
}

// Works in two passes: the matching lights are first gathered by room id, then the rooms are
// walked to turn the groups into sections. A room without a matching light gets no section, so a
// search that matches nothing returns an empty list.
std::vector<ZoneMemberSection> zoneMemberSections(BridgeConnection &connection, const QString &search)
{
    std::map<std::string, std::vector<Light>> byRoom; // "" for lights in no room
    for (const Light &light : *connection.lights()) {
        if (!memberSearchMatches(toQString(light.name()), search)) {
            continue;
        }
        const auto room = pellanor::roomContainingLight(connection, light.id);
        byRoom[room ? room->id : std::string()].push_back(light);
    }
    std::vector<ZoneMemberSection> sections;
    // The order comes from the connection's room list, not from the map, which would sort the
    // sections by room id.
    for (const HueGroup &room : *connection.rooms()) {
        const auto found = byRoom.find(room.id);
        if (found != byRoom.end() && !found->second.empty()) {
            sections.push_back(ZoneMemberSection { .title = toQString(room.name()), .lights = found->second });
            found->second.clear(); // a room listed twice by id gets one section
        }
    }
    // This entry exists only once a light has been pushed into it, so the section can't come out
    // empty.
    if (const auto none = byRoom.find(std::string()); none != byRoom.end()) {
        sections.push_back(ZoneMemberSection { .title = u"Not in a room"_s, .lights = none->second });
    }
    return sections;
}

// Judges only the lights in the section, which the search may have narrowed. If a room has lights
// a, b and c, the search leaves a and b, and both are ticked, the title is "Deselect All" although
// c is not ticked. An empty section would also give "Deselect All", since all_of is true for an
// empty range.
QString zoneSectionButtonTitle(const ZoneMemberSection &section, const std::set<std::string> &members)
{
    const bool all = std::ranges::all_of(section.lights, [&](const Light &l) { return members.contains(l.id); });
    return all ? u"Deselect All"_s : u"Select All"_s;
}

// Takes the direction from the button's title, so the action matches the wording for the same
// ticks; a new wording must be changed in both functions. With one of three lights ticked the
// title is "Select All" and all three end up ticked, the set ignoring the one already there. Ticks
// outside the section stay as they are.
void toggleZoneSection(const ZoneMemberSection &section, std::set<std::string> &members)
{
    // Decided once before the loop, because the loop changes the very set that the title is worked
    // out from.
    const bool deselect = zoneSectionButtonTitle(section, members) == u"Deselect All"_s;
    for (const Light &light : section.lights) {
        if (deselect) {
            members.erase(light.id);
        } else {
            members.insert(light.id);
        }
    }
}

// Sorts each remaining device into one of three places: the edited room, no room, or another room.
// Only rows of the last kind carry `from`, which later yields the "moves from" note. Without an
// edited room, as for a new group, a device that has a room always counts as being elsewhere.
std::vector<RoomMemberSection> roomMemberSections(BridgeConnection &connection,
    const std::optional<std::string> &editedRoomID, const std::set<std::string> &members, bool lightsOnly,
    const QString &search)
{
    // roomOf keeps the addresses of this list's elements, so the list must stay in place until the
    // device loop is done.
    const auto rooms = connection.rooms();
    std::map<std::string, const HueGroup *> roomOf; // the first room in name order wins
    for (const HueGroup &room : *rooms) {
        for (const auto &child : room.children) {
            roomOf.emplace(child.rid, &room);
        }
    }

    RoomMemberSection here { .title = u"In this room"_s, .rows = {} };
    RoomMemberSection none { .title = u"Not in a room"_s, .rows = {} };
    std::map<std::string, std::vector<RoomMemberRow>> elsewhere;
    for (const Device &device : *connection.devices()) {
        if (device.isBridge()) {
            continue;
        }
        // A ticked device stays visible even without a light. Otherwise it would be a member that
        // the user can neither see nor untick while the filter is on.
        if (lightsOnly && device.serviceIds(ResourceType::light).empty() && !members.contains(device.id)) {
            continue;
        }
        const QString product = device.productData && device.productData->productName
            ? toQString(*device.productData->productName)
            : QString();
        // Either text is enough. A device without a product name has an empty one here, which
        // matches no search but the empty one.
        if (!memberSearchMatches(toQString(device.name()), search) && !memberSearchMatches(product, search)) {
            continue;
        }
        const auto found = roomOf.find(device.id);
        if (found == roomOf.end()) {
            none.rows.push_back(RoomMemberRow { .device = device, .from = std::nullopt });
        } else if (editedRoomID && found->second->id == *editedRoomID) {
            here.rows.push_back(RoomMemberRow { .device = device, .from = std::nullopt });
        } else {
            elsewhere[found->second->id].push_back(RoomMemberRow { .device = device, .from = *found->second });
        }
    }

    std::vector<RoomMemberSection> sections;
    if (editedRoomID && !here.rows.empty()) {
        sections.push_back(std::move(here));
    }
    if (!none.rows.empty()) {
        sections.push_back(std::move(none));
    }
    for (const HueGroup &room : *rooms) {
        auto found = elsewhere.find(room.id);
        if (found != elsewhere.end() && !found->second.empty()) {
            sections.push_back(
                RoomMemberSection { .title = u"In "_s + toQString(room.name()), .rows = std::move(found->second) });
            // The rows were moved out above, which leaves the vector valid but with unspecified
            // content. Clearing it makes sure that a second listing of the same room id adds no
            // section.
            found->second.clear();
        }
    }
    return sections;
}

QString movesFromNote(const RoomMemberRow &row, bool ticked)
{
    if (!ticked || !row.from) {
        return {};
    }
    return u"· moves from "_s + toQString(row.from->name());
}

// The connection, request and state are held by reference and must outlive the column. The
// checkbox and the search field get their starting values before their signals are connected; the
// other way round, a starting value could trigger rebuild while m_list is still null.
HomeGroupMembersColumn::HomeGroupMembersColumn(BridgeConnection &connection, const HomeGroupEditorRequest &request,
    HomeGroupEditorState &state, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_request(request)
    , m_state(state)
    , m_watcher(new pellanor::ConnectionWatcher(
          connection, { ResourceType::light, ResourceType::device, ResourceType::room }, {}, this))
    , m_search(new QLineEdit(this))
    , m_list(nullptr)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(request.isZone() ? u"Lights"_s : u"Devices"_s, this);
    title->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    if (!request.isZone()) {
        m_lightsOnly = new QCheckBox(u"Lights only"_s, this);
        m_lightsOnly->setObjectName(u"lightsOnly"_s);
        m_lightsOnly->setFont(textFont(TextStyle::caption));
        m_lightsOnly->setChecked(state.lightsOnly);
        connect(m_lightsOnly, &QCheckBox::toggled, this, [this](bool on) {
            m_state.lightsOnly = on;
            rebuild();
        });
        titleRow->addWidget(m_lightsOnly);
    }
    layout->addLayout(titleRow);

    m_search->setObjectName(u"memberSearch"_s);
    m_search->setPlaceholderText(u"Search"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
    m_search->setText(state.search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state.search = text;
        rebuild();
    });
    layout->addWidget(m_search);
    if (m_lightsOnly) {
        QWidget::setTabOrder(m_lightsOnly, m_search); // the search is made first, but stands below
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"memberList"_s);
    scroll->setAccessibleName(u"Members"_s);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because the scroll area takes ownership of it in setWidget.
    m_list = new QWidget;
    m_list->setBackgroundRole(QPalette::Base);
    m_list->setAutoFillBackground(true);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);

    // The watcher covers rooms as well as lights and devices, since section titles, grouping and
    // the "moves from" note depend on them. The direct call below draws the list for the first
    // time.
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &HomeGroupMembersColumn::rebuild);
    rebuild();
}

void HomeGroupMembersColumn::rebuild()
{
    const KeptPlace kept(*this);
    // Rows are few and follow the ticks; they are rebuilt whole after the current input has been handled.
    auto *old = m_list->layout();
    if (old) {
        // Deleting a layout item does not delete its widget, so both are dealt with here.
        // deleteLater waits for the event loop, and without hide the old rows would stay visible
        // behind the new ones until then.
        while (QLayoutItem *item = old->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        // A widget can have only one layout, so the old one must be gone before the next is
        // created on m_list.
        delete old;
    }
    auto *layout = new QVBoxLayout(m_list);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    m_rowsBuilt = 0;
    if (m_request.isZone()) {
        buildZone(layout);
    } else {
        buildRoom(layout);
    }
    layout->addStretch(1);
}

// The accessory may arrive without a parent. It becomes a child of the header and so goes away
// with it at the next rebuild.
QWidget *HomeGroupMembersColumn::sectionHeader(const QString &title, QWidget *accessory)
{
    auto *header = new QWidget(m_list);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 8, 2);
    auto *label = new QLabel(title, header);
    label->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    setTextRole(label, Theme::secondaryLabel);
    row->addWidget(label);
    row->addStretch(1);
    if (accessory) {
        accessory->setParent(header);
        row->addWidget(accessory);
    }
    return header;
}

// Builds one row and adopts the badge, which may come without a parent. The checkbox reflects the
// state's ticks and reports changes through setTicked, so it keeps no truth of its own.
QWidget *HomeGroupMembersColumn::memberRow(
    const QString &id, QWidget *badge, const QString &name, const QString &detail, const QString &note)
{
    auto *rowWidget = new QWidget(m_list);
    rowWidget->setObjectName(u"member:"_s + id);
    // The count runs on across sections and skips headers: rows 0 and 2 get the base colour, rows
    // 1 and 3 the alternate one, even if a header stands between them.
    rowWidget->setBackgroundRole(m_rowsBuilt++ % 2 == 0 ? QPalette::Base : QPalette::AlternateBase);
    rowWidget->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(8);
    auto *box = new QCheckBox(rowWidget);
    box->setObjectName(u"tick"_s);
    const std::string rid = pellanor::toStdString(id);
    // Must come before the connect below. Ticking a new box emits toggled, which would call
    // setTicked and queue another rebuild, which would tick the box again, without end.
    box->setChecked(m_state.members.contains(rid));
    box->setAccessibleName(name);
    connect(box, &QCheckBox::toggled, this, [this, rid](bool on) { setTicked(rid, on); });
    row->addWidget(box);
    badge->setParent(rowWidget);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *nameLabel = new QLabel(name, rowWidget);
    texts->addWidget(nameLabel);
    auto *details = new QHBoxLayout;
    details->setSpacing(4);
    auto *detailLabel = new QLabel(detail, rowWidget);
    detailLabel->setFont(textFont(TextStyle::caption));
    setTextRole(detailLabel, Theme::secondaryLabel);
    details->addWidget(detailLabel);
    if (!note.isEmpty()) {
        auto *noteLabel = new QLabel(note, rowWidget);
        noteLabel->setObjectName(u"movesFrom"_s);
        noteLabel->setFont(textFont(TextStyle::caption));
        setTextRole(noteLabel, Theme::orange);
        details->addWidget(noteLabel);
    }
    details->addStretch(1);
    texts->addLayout(details);
    row->addLayout(texts, 1);
    return rowWidget;
}

// The set is changed before the signal goes out, so whoever listens already finds the new ticks in
// the state.
void HomeGroupMembersColumn::setTicked(const std::string &id, bool ticked)
{
    if (ticked) {
        m_state.members.insert(id);
    } else {
        m_state.members.erase(id);
    }
    emit membersChanged();
    // The note and the sections depend on the ticks; redraw once the click has been handled.
    QTimer::singleShot(0, this, &HomeGroupMembersColumn::rebuild);
}

void HomeGroupMembersColumn::buildZone(QVBoxLayout *layout)
{
    for (const ZoneMemberSection &section : zoneMemberSections(m_connection, m_state.search)) {
        auto *button = new QPushButton(zoneSectionButtonTitle(section, m_state.members));
        button->setObjectName(u"selectAll"_s);
        button->setFlat(true);
        button->setFont(textFont(TextStyle::caption));
        button->setCursor(Qt::PointingHandCursor);
        // The section is captured by copy because the list it comes from ends with this function.
        // A click therefore acts on the lights as they were drawn, while select or deselect is
        // decided from the ticks at the time of the click.
        connect(button, &QPushButton::clicked, this, [this, section] {
            toggleZoneSection(section, m_state.members);
            emit membersChanged();
            QTimer::singleShot(0, this, &HomeGroupMembersColumn::rebuild);
        });
        layout->addWidget(sectionHeader(section.title, button));
        for (const Light &light : section.lights) {
            layout->addWidget(memberRow(
                toQString(light.id), new LightBadge(light, 22), toQString(light.name()), lightCapabilityWord(light), {}));
        }
    }
}

void HomeGroupMembersColumn::buildRoom(QVBoxLayout *layout)
{
    // Empty for a new group, which then gets no "In this room" section.
    const std::optional<std::string> edited = m_request.group ? std::optional(m_request.group->id) : std::nullopt;
    const auto sections = roomMemberSections(m_connection, edited, m_state.members, m_state.lightsOnly, m_state.search);
    for (const RoomMemberSection &section : sections) {
        layout->addWidget(sectionHeader(section.title));
        for (const RoomMemberRow &row : section.rows) {
            QWidget *badge = nullptr;
            // The badge shows the device's first light that the connection knows; ids without a
            // record are passed over.
            for (const std::string &lightID : row.device.serviceIds(ResourceType::light)) {
                if (const auto light = m_connection.light(lightID)) {
                    badge = new LightBadge(*light, 22);
                    break;
                }
            }
            // Reached by devices without lights and by those whose lights have no record. The
            // width equals the size given to LightBadge, so the names line up.
            if (!badge) {
                auto *symbol = new QLabel;
                symbol->setFixedWidth(22);
                symbol->setAlignment(Qt::AlignCenter);
                symbol->setPixmap(symbolPixmap(u"switch.2", QSize(18, 18),
                    Theme::color(Theme::secondaryLabel, palette()), devicePixelRatioF()));
                badge = symbol;
            }
            const QString product = row.device.productData && row.device.productData->productName
                ? toQString(*row.device.productData->productName)
                : QString();
            const bool ticked = m_state.members.contains(row.device.id);
            layout->addWidget(memberRow(
                toQString(row.device.id), badge, toQString(row.device.name()), product, movesFromNote(row, ticked)));
        }
    }
}

}
