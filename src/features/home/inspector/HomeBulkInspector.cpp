/*
 * Shows one panel of controls for several selected lights and turns each edit into commands on the
 * bridge connection. The selection is kept as ids, and the lights behind them are read again for
 * each refresh and command. A change in the connection leads to refresh(), which rebuilds the page
 * only when what the lights can do together has changed, then runs the update callbacks that
 * build() registered. Power, brightness, colour and white first look for a room or zone with
 * exactly these lights and otherwise go light by light. Seeded and edited values live in m_values,
 * apart from the widgets, so a rebuilt page can start from them.
 */
#include "features/home/inspector/HomeBulkInspector.h"

#include <algorithm>
#include <memory>
#include <set>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/home/HomeSmallViews.h"
#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomeBulkPowerOnEditor.h"
#include "features/home/inspector/HomeEffectsEditor.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/HomeInspectorSection.h"
#include "shared/HueColorWheel.h"
#include "shared/KeptPlace.h"
#include "shared/Theme.h"
#include "symbols/LightBadge.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::Light;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// At most ten badges are drawn; the rest become a number. Badges start badgeSide - badgeOverlap =
// 22 pixels apart, a step that setLights() and paintEvent() both work out and must share, or the
// rings would leave the badges.
constexpr std::size_t maximumBadges = 10;
constexpr int badgeSide = 30;
constexpr int badgeOverlap = 8;

QPushButton *bulkButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    setControlSize(button, ControlSize::small);
    return button;
}

// The first badges of the selection, overlapping, each in a ring of the window's colour.
class BadgeRow final : public QWidget
{
public:
    explicit BadgeRow(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(badgeSide);
    }
    void setLights(const std::vector<Light> &lights)
    {
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        const std::size_t shown = std::min(lights.size(), maximumBadges);
        int x = 0;
        for (std::size_t i = 0; i < shown; ++i) {
            auto *badge = new LightBadge(lights[i], badgeSide, this);
            badge->setGeometry(x, 0, badgeSide, badgeSide);
            badge->show();
            x += badgeSide - badgeOverlap;
        }
        // x has already moved a step past the last badge, so the overlap is added back: three
        // badges start at 0, 22 and 44, x ends at 66, and the row is 74 wide, which is 44 + 30.
        int width = shown == 0 ? 0 : x + badgeOverlap;
        if (lights.size() > maximumBadges) {
            auto *more = new QLabel(u"  +"_s + QString::number(lights.size() - maximumBadges), this);
            more->setObjectName(u"overflow"_s);
            more->setFont(textFont(TextStyle::caption));
            setTextRole(more, Theme::secondaryLabel);
            more->adjustSize();
            more->move(width, (badgeSide - more->height()) / 2);
            more->show();
            width += more->width();
        }
        setFixedWidth(std::max(width, 1));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Window), 2));
        painter.setBrush(Qt::NoBrush);
        const int count = int(findChildren<LightBadge *>(Qt::FindDirectChildrenOnly).size());
        for (int i = 0; i < count; ++i) {
            painter.drawEllipse(QRectF(i * (badgeSide - badgeOverlap), 0, badgeSide, badgeSide).adjusted(1, 1, -1, -1));
        }
    }
};

// A link-style action with its symbol.
QToolButton *actionButton(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(symbolIcon(symbol, Theme::color(Theme::link, parent->palette())));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    setTextRole(button, Theme::link); // follows the desktop's palette
    return button;
}

}

namespace
{

// False only for a group that cannot hold the light: no child is the light or a device listing it, and no child is
// anything else that could hold it. Expanding every group into its lights cost most of a redraw.
bool bulkGroupMayHold(pellanor::BridgeConnection &connection, const pellanor::HueGroup &group,
    const std::string &lightID, const std::string *ownerID)
{
    // The first child that could hold the light ends the search. A child that is neither light nor
    // device counts at once, since its contents are not looked into here, and lightIDs() then
    // decides. The owner id is tried first because it saves looking the device up; a device the
    // connection doesn't know counts as not holding the light.
    return std::ranges::any_of(group.children, [&](const pellanor::ResourceRef &child) {
        if (child.rtype == ResourceType::light) {
            return child.rid == lightID;
        }
        if (child.rtype != ResourceType::device) {
            return true;
        }
        if (ownerID && child.rid == *ownerID) {
            return true;
        }
        const std::shared_ptr<const pellanor::Device> device = connection.device(child.rid);
        return device && std::ranges::any_of(device->services, [&](const pellanor::ResourceRef &service) {
            return service.rid == lightID && service.rtype == ResourceType::light;
        });
    });
}

}

std::optional<pellanor::HueGroup> homeMatchingGroup(
    pellanor::BridgeConnection &connection, const std::vector<std::string> &ids)
{
    const std::set<std::string> wanted(ids.begin(), ids.end());
    // A matching group holds the first light, so only groups that may hold it are expanded.
    const std::shared_ptr<const Light> first = ids.empty() ? nullptr : connection.light(ids.front());
    const std::string *firstOwner = first ? &first->owner.rid : nullptr;
    for (const auto &groups : { connection.rooms(), connection.zones() }) {
        for (const pellanor::HueGroup &group : *groups) {
            if (!group.groupedLightID()) {
                continue;
            }
            if (!ids.empty() && !bulkGroupMayHold(connection, group, ids.front(), firstOwner)) {
                continue;
            }
            const std::vector<std::string> members
                = pellanor::lightIDs(connection, pellanor::ResourceRef { .rid = group.id, .rtype = group.type });
            // Equality both ways: with lights A and B selected, a room of A, B and C doesn't
            // match, as a command to it would also reach C.
            if (std::set<std::string>(members.begin(), members.end()) == wanted) {
                return group;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> homeCommonEffects(const std::vector<Light> &lights)
{
    if (lights.empty()) {
        return {};
    }
    const std::vector<std::string> candidates = lights.front().availableEffects();
    std::vector<std::set<std::string>> offers;
    for (const Light &light : lights) {
        const std::vector<std::string> effects = light.availableEffects();
        // A light with no effects adds no offer, so it doesn't empty the result. With offers of
        // candle and fire, none, and fire, only fire is left. If the first light is the one
        // without effects, there are no candidates and the result is empty whatever the others
        // offer.
        if (!effects.empty()) {
            offers.emplace_back(effects.begin(), effects.end());
        }
    }
    std::vector<std::string> common;
    for (const std::string &effect : candidates) {
        if (std::ranges::all_of(offers, [&effect](const auto &offer) { return offer.contains(effect); })) {
            common.push_back(effect);
        }
    }
    return common;
}

HomeBulkSeed homeBulkSeed(const std::vector<Light> &lights, HomeBulkSeed current)
{
    std::vector<const Light *> on;
    for (const Light &light : lights) {
        if (light.on && light.on->on) {
            on.push_back(&light);
        }
    }
    // With every light off there is nothing to average: brightness and mirek stay as passed in,
    // and only the wheel's point is cleared.
    if (on.empty()) {
        current.wheelXY.reset();
        return current;
    }
    double sum = 0;
    for (const Light *light : on) {
        // A light that is on but reports no brightness counts as full. One at 40 and one without
        // dimming give (40 + 100) / 2 = 70.
        sum += light->dimming ? light->dimming->brightness.value_or(100.0) : 100.0;
    }
    current.brightness = sum / double(on.size());
    current.wheelXY.reset();
    // The wheel has one point, so it takes the first colour light that is on rather than an
    // average.
    for (const Light *light : on) {
        if (light->supportsColor()) {
            current.wheelXY = light->color->xy;
            break;
        }
    }
    // Summed in 64 bits, so many large mirek values cannot overflow.
    std::int64_t mirekSum = 0;
    std::int64_t mirekCount = 0;
    for (const Light *light : on) {
        if (light->colorTemperature && light->colorTemperature->mirekValid.value_or(false)
            && light->colorTemperature->mirek) {
            // Each value is kept within 0 and the largest int, so the average fits an int as well.
            mirekSum += std::clamp<std::int64_t>(*light->colorTemperature->mirek, 0, std::numeric_limits<int>::max());
            ++mirekCount;
        }
    }
    if (mirekCount > 0) {
        // Whole-number division drops the fraction: 250 and 367 add up to 617 and give 308.
        current.mirek = int(mirekSum / mirekCount);
    }
    return current;
}

QString homeBulkCountText(std::size_t count)
{
    return QString::number(count) + (count == 1 ? u" light"_s : u" lights"_s);
}

QString homeBulkSummary(const std::vector<Light> &lights)
{
    const auto on = std::ranges::count_if(lights, [](const Light &light) { return light.on && light.on->on; });
    const auto colour = std::ranges::count_if(lights, [](const Light &light) { return light.supportsColor(); });
    const auto white
        = std::ranges::count_if(lights, [](const Light &light) { return light.supportsColorTemperature(); });
    return QString::number(on) + u" on · "_s + QString::number(colour) + u" colour · "_s + QString::number(white)
        + u" white-adjustable"_s;
}

QString homeBulkRouteText(const std::optional<pellanor::HueGroup> &group, std::size_t count)
{
    if (group) {
        const QString kind = group->type == ResourceType::zone ? u"zone"_s : u"room"_s;
        // Both texts go into one arg() call, which fills the places in a single pass; a group name
        // that itself contains “%1” is shown as it is.
        return u"Same as %1 “%2” — using group commands"_s.arg(kind, pellanor::toQString(group->name()));
    }
    if (count > 12) {
        return u"Changes are sent light by light and may take a moment to reach them all."_s;
    }
    return {};
}

HomeBulkInspector::HomeBulkInspector(std::vector<std::string> ids, const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_ids(std::move(ids))
    , m_context(context)
{
    setObjectName(u"homeBulkInspector"_s);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    // Devices are watched as well because a room's lights can be reached through its devices,
    // which decides the route. The watcher is a child of the panel and goes with it.
    auto *watcher = new pellanor::ConnectionWatcher(m_context.connection,
        { ResourceType::light, ResourceType::room, ResourceType::zone, ResourceType::device }, {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, &HomeBulkInspector::refresh);
    // Has to come before refresh(), whose first build() puts these values into the controls. Later
    // changes in the connection don't seed again, so a light reporting in can't overwrite the
    // value last edited.
    m_values = homeBulkSeed(lights(), m_values);
    refresh();
}

void HomeBulkInspector::setIDs(std::vector<std::string> ids)
{
    m_ids = std::move(ids);
    m_values = homeBulkSeed(lights(), m_values);
    refresh();
}

std::vector<Light> HomeBulkInspector::lights() const
{
    std::vector<Light> found;
    // An id the connection doesn't know is left out, so the result can be shorter than m_ids, or
    // empty. The lights are copies of their state at this moment; later changes don't show in
    // them.
    for (const std::string &id : m_ids) {
        if (const auto light = m_context.connection.light(id)) {
            found.push_back(*light);
        }
    }
    return found;
}

// A text key for what the page has to contain. The first three places are fixed, as build() reads
// them by index, and one able light is enough for each letter. Lights that dim and take white but
// share no effect give “b-w”; if they share candle and fire, “|candle|fire” follows.
QString HomeBulkInspector::shapeOf(const std::vector<Light> &lights)
{
    QString shape;
    shape += std::ranges::any_of(lights, [](const Light &l) { return l.isDimmable(); }) ? u'b' : u'-';
    shape += std::ranges::any_of(lights, [](const Light &l) { return l.supportsColor(); }) ? u'c' : u'-';
    shape += std::ranges::any_of(lights, [](const Light &l) { return l.supportsColorTemperature(); }) ? u'w' : u'-';
    for (const std::string &effect : homeCommonEffects(lights)) {
        shape += u'|' + pellanor::toQString(effect);
    }
    return shape;
}

void HomeBulkInspector::refresh()
{
    const std::vector<Light> now = lights();
    // A rebuild deletes the very control that may be in use, so it is done only for a new shape. A
    // change that leaves the shape alone goes straight to the updates.
    if (!m_page || shapeOf(now) != m_shape) {
        build(now);
    }
    // Needed after a build too: build() leaves the badges and the header texts for these callbacks
    // to fill.
    for (const auto &update : m_updates) {
        update(now);
    }
}

void HomeBulkInspector::build(const std::vector<Light> &lights)
{
    const KeptPlace kept(*this);
    // Deleting the page takes its widgets with it, so the lists and the pointers to the optional
    // controls are cleared at once. m_updates has to go too, since its callbacks hold the old
    // badge row and power-on editor. The header labels are set again below in each build.
    delete m_page;
    m_sections.clear();
    m_updates.clear();
    m_effects.clear();
    m_brightness = nullptr;
    m_wheel = nullptr;
    m_white = nullptr;
    m_shape = shapeOf(lights);

    QScrollArea *scroll = nullptr;
    QVBoxLayout *column = homeInspectorPage(this, scroll);
    QWidget *page = column->parentWidget();
    m_page = scroll;
    m_outer->addWidget(scroll);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    auto *badges = new BadgeRow(page);
    badges->setObjectName(u"badges"_s);
    header->addWidget(badges);
    m_count = new QLabel(page);
    m_count->setObjectName(u"count"_s);
    m_count->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    header->addWidget(m_count);
    m_summary = new QLabel(page);
    m_summary->setObjectName(u"summary"_s);
    m_summary->setFont(textFont(TextStyle::caption));
    setTextRole(m_summary, Theme::secondaryLabel);
    header->addWidget(m_summary);
    m_route = new QLabel(page);
    m_route->setObjectName(u"route"_s);
    m_route->setWordWrap(true);
    m_route->setFont(textFont(TextStyle::caption));
    setTextRole(m_route, Theme::secondaryLabel);
    header->addWidget(m_route);
    auto *power = new QHBoxLayout;
    for (const auto &[text, name] : { std::pair { u"All On"_s, u"allOn"_s }, std::pair { u"All Off"_s, u"allOff"_s },
             std::pair { u"Toggle Each"_s, u"toggleEach"_s } }) {
        auto *button = bulkButton(text, page);
        button->setObjectName(name);
        power->addWidget(button);
        // The object name also picks the action: a name other than “toggleEach” or “allOn”
        // switches everything off. Renaming a button here changes what it does.
        connect(button, &QPushButton::clicked, this, [this, name] {
            if (name == u"toggleEach"_s) {
                toggleEach();
            } else {
                setAllOn(name == u"allOn"_s);
            }
        });
    }
    power->addStretch(1);
    header->addLayout(power);
    column->addLayout(header);
    column->addSpacing(12);
    // The group is looked up at each refresh, so the route line follows a room or zone that gains
    // or loses a light while the selection stands.
    m_updates.push_back([this, badges](const std::vector<Light> &now) {
        badges->setLights(now);
        m_count->setText(homeBulkCountText(now.size()));
        m_summary->setText(homeBulkSummary(now));
        const QString route = homeBulkRouteText(homeMatchingGroup(m_context.connection, m_ids), now.size());
        m_route->setText(route);
        m_route->setVisible(!route.isEmpty());
    });

    // The key goes into both the stored collapsed state and the object name, so changing it would
    // forget what the user had collapsed. Sections start open. The order of the calls is the order
    // on the page and in sectionTitles().
    auto add = [&](const QString &title, const QString &symbol, const QString &key, QWidget *content,
                   QWidget *accessory = nullptr) {
        auto *section = new HomeInspectorSection(title, symbol,
            pellanor::Setting<bool> { u"home.inspector.collapsed.bulk."_s + key, false }, m_context.settings, content,
            accessory, page);
        section->setObjectName(u"section-"_s + key);
        column->addWidget(section);
        m_sections.push_back(section);
    };

    if (m_shape[0] == u'b') {
        m_brightness = new BrightnessSlider;
        m_brightness->setObjectName(u"brightness"_s);
        m_brightness->setFixedHeight(30);
        m_brightness->setTint(HomeNamedColors::yellow);
        // Set before the signal is connected, so the starting value can't be sent to the lights as
        // if the user had chosen it. The wheel and the white slider below keep the same order.
        m_brightness->setValue(m_values.brightness);
        connect(m_brightness, &BrightnessSlider::valueEdited, this, &HomeBulkInspector::setBrightness);
        add(u"Brightness"_s, u"sun.max"_s, u"brightness"_s, m_brightness, new HomeTransitionMenu(m_context.settings));
    }
    if (m_shape[1] == u'c') {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        m_wheel = new HueColorWheel(holder);
        m_wheel->setObjectName(u"wheel"_s);
        m_wheel->setMaximumWidth(240);
        m_wheel->setGamut(pellanor::HueColor::gamutC);
        m_wheel->setXY(m_values.wheelXY);
        row->addStretch(1);
        row->addWidget(m_wheel, 100);
        row->addStretch(1);
        connect(m_wheel, &HueColorWheel::xyEdited, this, &HomeBulkInspector::setColor);
        add(u"Colour"_s, u"paintpalette"_s, u"colour"_s, holder);
    }
    if (m_shape[2] == u'w') {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        m_white = new ColorTemperatureSlider(content);
        m_white->setObjectName(u"white"_s);
        m_white->setFixedHeight(28);
        // Mirek is a million divided by kelvin, so 153 to 500 runs from about 6536 K down to 2000
        // K; a larger number is warmer.
        m_white->setRange(153, 500);
        m_white->setMirek(m_values.mirek);
        stack->addWidget(m_white);
        connect(m_white, &ColorTemperatureSlider::mirekEdited, this, &HomeBulkInspector::setMirek);
        auto *presets = new QWidget(content);
        auto *grid = new AdaptiveGridLayout(96, 100000, 6, presets);
        grid->setContentsMargins(0, 0, 0, 0);
        for (const HomeWhitePreset &preset : HomeWhitePresets::all()) {
            auto *button = new QPushButton(symbolIcon(preset.symbol), preset.name, presets);
            button->setObjectName(u"preset-"_s + preset.name);
            setControlSize(button, ControlSize::small);
            grid->addWidget(button);
            connect(button, &QPushButton::clicked, this, [this, mirek = preset.mirek] { applyPreset(mirek); });
        }
        stack->addWidget(presets);
        add(u"White"_s, u"thermometer.sun"_s, u"white"_s, content);
    }
    if (const std::vector<std::string> common = homeCommonEffects(lights); !common.empty()) {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        auto *tiles = new QWidget(content);
        auto *grid = new AdaptiveGridLayout(78, 100000, 8, tiles);
        grid->setContentsMargins(0, 0, 0, 0);
        for (const std::string &effect : common) {
            auto *tile = new HomeEffectTile(effect, tiles);
            grid->addWidget(tile);
            connect(tile, &QAbstractButton::clicked, this, [this, effect] { applyEffect(effect); });
            m_effects.push_back(tile);
        }
        stack->addWidget(tiles);
        auto *stop = bulkButton(u"Stop Effects"_s, content);
        stop->setObjectName(u"stopEffects"_s);
        stack->addWidget(stop, 0, Qt::AlignLeft);
        connect(stop, &QPushButton::clicked, this, &HomeBulkInspector::stopEffects);
        add(u"Effects"_s, u"sparkles"_s, u"effects"_s, content);
        m_updates.push_back([this](const std::vector<Light> &now) {
            for (HomeEffectTile *tile : m_effects) {
                // A tile is active only when every light runs its effect, so one light without it
                // keeps the tile inactive. The empty check is needed because all_of is true for no
                // lights.
                tile->setActive(!now.empty() && std::ranges::all_of(now, [tile](const Light &light) {
                    return light.activeEffect() == std::optional(tile->effect());
                }));
            }
        });
    }
    {
        auto *editor = new HomeBulkPowerOnEditor(m_context.connection, lights);
        editor->setObjectName(u"powerOn"_s);
        add(u"Power-on behaviour"_s, u"bolt.badge.clock"_s, u"powerup"_s, editor);
        // The editor's own watcher only reads again the lights it already has, so a selection
        // changed through setIDs() reaches it here.
        m_updates.push_back([editor](const std::vector<Light> &now) { editor->setLights(now); });
    }
    {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        const std::vector<std::tuple<QString, QString, QString, void (HomeBulkInspector::*)()>> actions {
            { u"Blink All"_s, u"light.max"_s, u"blinkAll"_s, &HomeBulkInspector::blinkAll },
            { u"Identify All"_s, u"dot.radiowaves.left.and.right"_s, u"identifyAll"_s, &HomeBulkInspector::identifyAll },
            { u"Create Zone From Selection…"_s, u"circle.dashed"_s, u"createZone"_s, &HomeBulkInspector::createZone },
            { u"Copy Light IDs"_s, u"doc.on.doc"_s, u"copyIDs"_s, &HomeBulkInspector::copyIDs },
        };
        for (const auto &[text, symbol, name, method] : actions) {
            auto *button = actionButton(text, symbol, content);
            button->setObjectName(name);
            stack->addWidget(button, 0, Qt::AlignLeft);
            connect(button, &QToolButton::clicked, this, method);
        }
        add(u"Actions"_s, u"ellipsis.circle"_s, u"actions"_s, content);
    }
    column->addStretch(1);
}

QStringList HomeBulkInspector::sectionTitles() const
{
    QStringList titles;
    for (const HomeInspectorSection *section : m_sections) {
        titles.append(section->header()->title());
    }
    return titles;
}

// A matching group gets a single command; otherwise one goes to each known light. There is no
// ability check as for colour or white, and the transition is read from the settings at each call,
// so a new choice counts at once.
void HomeBulkInspector::setAllOn(bool on)
{
    const std::optional<int> transition = homeTransitionMs(m_context.settings);
    if (const auto group = homeMatchingGroup(m_context.connection, m_ids)) {
        pellanor::setOn(m_context.connection, *group, on, transition);
        return;
    }
    for (const Light &light : lights()) {
        pellanor::setOn(m_context.connection, light.id, on, transition);
    }
}

// Works light by light even for a whole room, because a group command would give them all the same
// state, while here a mixed room swaps on and off. A light without a reported state counts as off
// and is switched on.
void HomeBulkInspector::toggleEach()
{
    for (const Light &light : lights()) {
        pellanor::setOn(m_context.connection, light.id, !(light.on && light.on->on));
    }
}

void HomeBulkInspector::setBrightness(double percent)
{
    // Kept first, so that a rebuild, say when the last colour light drops out of the connection,
    // starts the new slider from this value.
    m_values.brightness = percent;
    const std::optional<int> transition = homeTransitionMs(m_context.settings);
    if (const auto group = homeMatchingGroup(m_context.connection, m_ids)) {
        pellanor::setBrightness(m_context.connection, *group, percent, transition);
        return;
    }
    for (const Light &light : lights()) {
        if (light.isDimmable()) {
            pellanor::setBrightness(m_context.connection, light.id, percent, transition);
        }
    }
}

void HomeBulkInspector::setColor(const pellanor::XY &xy)
{
    m_values.wheelXY = xy;
    const std::vector<Light> all = lights();
    const std::optional<int> transition = homeTransitionMs(m_context.settings);
    const auto group = homeMatchingGroup(m_context.connection, m_ids);
    // One light without colour is enough to give up the group: in a room of five with four colour
    // lights, those four get a command each and the fifth gets none.
    if (group && std::ranges::all_of(all, [](const Light &light) { return light.supportsColor(); })) {
        pellanor::setColor(m_context.connection, *group, xy, transition);
        return;
    }
    for (const Light &light : all) {
        if (light.supportsColor()) {
            pellanor::setColor(m_context.connection, light.id, xy, std::nullopt, transition);
        }
    }
}

void HomeBulkInspector::setMirek(int mirek)
{
    m_values.mirek = mirek;
    const std::vector<Light> all = lights();
    const std::optional<int> transition = homeTransitionMs(m_context.settings);
    const auto group = homeMatchingGroup(m_context.connection, m_ids);
    if (group && std::ranges::all_of(all, [](const Light &light) { return light.supportsColorTemperature(); })) {
        pellanor::setColorTemperature(m_context.connection, *group, mirek, transition);
        return;
    }
    for (const Light &light : all) {
        if (light.supportsColorTemperature()) {
            pellanor::setColorTemperature(m_context.connection, light.id, mirek, transition);
        }
    }
}

void HomeBulkInspector::applyPreset(int mirek)
{
    // Both steps are needed: setMirek() below stores and sends the value but doesn't move the
    // slider. m_white is null when the page has no white section.
    if (m_white) {
        m_white->setMirek(mirek);
    }
    setMirek(mirek);
}

void HomeBulkInspector::applyEffect(const std::string &effect)
{
    // Shared effects ignore lights that offer none, so the selection can still contain lights that
    // don't know this one; they are skipped. It is sent light by light, with no try for a group.
    for (const Light &light : lights()) {
        const std::vector<std::string> offered = light.availableEffects();
        if (std::ranges::find(offered, effect) != offered.end()) {
            pellanor::setEffect(m_context.connection, light.id, effect);
        }
    }
}

void HomeBulkInspector::stopEffects()
{
    for (const Light &light : lights()) {
        if (light.activeEffect()) {
            pellanor::setEffect(m_context.connection, light.id, "no_effect");
        }
    }
}

void HomeBulkInspector::blinkAll()
{
    for (const Light &light : lights()) {
        pellanor::signal(m_context.connection, light.id, "on_off", 4000);
    }
}

void HomeBulkInspector::identifyAll()
{
    for (const Light &light : lights()) {
        // Identify is a command to a device, not to a light, so the owner is looked up first; a
        // light whose owner isn't known is passed over.
        if (const auto device = m_context.connection.owner(light.id, ResourceType::light)) {
            pellanor::identify(m_context.connection, device->id);
        }
    }
}

void HomeBulkInspector::copyIDs()
{
    QStringList ids;
    // Uses the selection itself rather than lights(), so an id the connection doesn't know is
    // copied too.
    for (const std::string &id : m_ids) {
        ids.append(pellanor::toQString(id));
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(ids.join(u'\n'));
}

void HomeBulkInspector::createZone()
{
    emit createZoneRequested(m_ids);
}

}
