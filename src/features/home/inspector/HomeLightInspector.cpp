/*
 * Builds the inspector page for one light: a header with power and menu, then a column of
 * collapsible sections chosen by what the light can do. The inspector keeps the light's id and
 * reads the light from the connection on each refresh. A string describing the light's abilities
 * decides between rebuilding the page and updating it in place. While building, each section that
 * shows live state adds a callback to a shared list, and a refresh runs that list with the new
 * light. The callbacks hold raw widget pointers, so the list must be emptied whenever the page is
 * deleted.
 */
#include "features/home/inspector/HomeLightInspector.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSmallViews.h"
#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomeEffectsEditor.h"
#include "features/home/inspector/HomeGradientEditor.h"
#include "features/home/inspector/HomeLightColorEditor.h"
#include "features/home/inspector/HomeLightIdentityEditor.h"
#include "features/home/inspector/HomeLightTechInfo.h"
#include "features/home/inspector/HomePowerupEditor.h"
#include "features/home/inspector/HomeSignalEditor.h"
#include "features/home/inspector/HomeTimedEffectsEditor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/EmptyState.h"
#include "shared/HomeInspectorSection.h"
#include "shared/KeptPlace.h"
#include "shared/MoreMenu.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/ScreenRegistry.h"
#include "symbols/LightBadge.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

constexpr int badgeSize = 48;

// A compact button: a push button's minimum width would push five presets past a narrow inspector.
QToolButton *presetButton(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    setControlSize(button, ControlSize::small);
    button->setFont(figureFontLike(button->font())); // a percentage
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}

// Lifts a value at or below the light's minimum dim level to that level. With a minimum of 2, a
// request for 1 becomes 2 and 50 stays 50. Without a known minimum the floor is 0.
double homeRaisedBrightness(const pellanor::Light &light, double percent)
{
    const double minimum = light.dimming ? light.dimming->minDimLevel.value_or(0.0) : 0.0;
    return percent <= minimum ? minimum : percent;
}

// Parts without a value drop out together with their separator: a room "Kitchen" and no product
// gives just "Kitchen", and neither gives an empty string.
QString homePlaceLine(const std::optional<std::string> &room, const std::optional<std::string> &product)
{
    QStringList parts;
    for (const auto &part : { room, product }) {
        if (part) {
            parts.append(isolated(pellanor::toQString(*part)));
        }
    }
    return parts.join(u" · "_s);
}

// A missing record or status counts as no news and gives no warning. Any status other than
// "connected" is put into the text with underscores turned to spaces, so "connectivity_issue"
// reads "connectivity issue".
std::optional<QString> homeUnreachableText(const std::optional<pellanor::ZigbeeConnectivity> &zigbee)
{
    if (!zigbee || !zigbee->status || *zigbee->status == "connected") {
        return std::nullopt;
    }
    return u"The bridge can’t reach this light ("_s + pellanor::toQString(*zigbee->status).replace(u'_', u' ')
        + u"). Check that it’s powered at the wall."_s;
}

HomeBadgeButton::HomeBadgeButton(const pellanor::Light &light, QWidget *parent)
    : QAbstractButton(parent)
    , m_badge(new LightBadge(light, badgeSize, this))
{
    // The badge covers the whole button, so it must let mouse events through, or the button
    // underneath would not receive its clicks.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(badgeSize, badgeSize);
}

void HomeBadgeButton::setLight(const pellanor::Light &light)
{
    m_badge->setLight(light);
}

QSize HomeBadgeButton::sizeHint() const
{
    return { badgeSize, badgeSize };
}

// QAbstractButton declares paintEvent() pure virtual, so the class needs this override even with
// nothing to paint.
void HomeBadgeButton::paintEvent(QPaintEvent *)
{
    // The badge draws itself.
}

// Lays out the widgets once; everything that depends on the light is filled in by refresh(), which
// runs last because it touches all of them.
HomeLightInspectorHeader::HomeLightInspectorHeader(const ScreenContext &context, pellanor::Light light, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_light(std::move(light))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_badge = new HomeBadgeButton(m_light, this);
    m_badge->setObjectName(u"badge"_s);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(this);
    m_name->setObjectName(u"name"_s);
    m_name->setFont(textFont(TextStyle::headline));
    m_name->setWordWrap(true);
    texts->addWidget(m_name);
    m_place = new QLabel(this);
    m_place->setObjectName(u"place"_s);
    m_place->setFont(textFont(TextStyle::caption));
    m_place->setTextFormat(Qt::PlainText);
    // A long room name is cut, not laid out in full: the inspector must fit the pane it is given.
    m_place->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label's width decides how much of the place text fits, so its resizes are watched and
    // eventFilter() cuts the text again.
    m_place->installEventFilter(this);
    setTextRole(m_place, Theme::secondaryLabel);
    texts->addWidget(m_place);
    m_state = new QLabel(this);
    m_state->setObjectName(u"state"_s);
    m_state->setFont(textFont(TextStyle::caption));
    setTextRole(m_state, Theme::tertiaryLabel);
    texts->addWidget(m_state);
    row->addLayout(texts, 1);
    m_power = new PowerToggle(this);
    m_power->setObjectName(u"power"_s);
    m_power->setAccessibleName(u"Power"_s);
    row->addWidget(m_power, 0, Qt::AlignVCenter);
    m_more = new MoreMenu(u"More"_s, this);
    m_more->setObjectName(u"more"_s);
    row->addWidget(m_more, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    m_unreachable = new HomeBanner(u"exclamationmark.triangle.fill"_s, Theme::orange, {}, this);
    m_unreachable->setObjectName(u"unreachable"_s);
    stack->addWidget(m_unreachable);
    m_streaming = new HomeBanner(u"tv.and.mediabox"_s, Theme::purple, homeStreamingText, this);
    m_streaming->setObjectName(u"streaming"_s);
    stack->addWidget(m_streaming);

    // Shared by the badge and the toggle. It reads the light's id and the transition time when it
    // runs, so a setting changed later applies to the next click.
    auto power = [this](bool on) {
        pellanor::setOn(m_context.connection, m_light.id, on, homeTransitionMs(m_context.settings));
    };
    // The badge sends the opposite of the state last passed to the header, while the toggle sends
    // the state it was asked for.
    connect(m_badge, &QAbstractButton::clicked, this, [this, power] { power(!m_light.isOn()); });
    connect(m_power, &PowerToggle::toggleRequested, this, power);
    // Covers what the header shows beyond the light itself: owner, room and reachability. Light
    // changes are not listed because they arrive through setLight().
    auto *watcher = new pellanor::ConnectionWatcher(m_context.connection,
        { ResourceType::device, ResourceType::room, ResourceType::zigbeeConnectivity }, {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, &HomeLightInspectorHeader::refresh);
    refresh();
}

void HomeLightInspectorHeader::setLight(pellanor::Light light)
{
    m_light = std::move(light);
    refresh();
}

// Returns null while the menu button is hidden, which refresh() does for a light without a known
// device.
QMenu *HomeLightInspectorHeader::moreMenu() const
{
    return m_more->isHidden() ? nullptr : m_more->content();
}

// Reads the owning device, room and connectivity afresh and fills the header from them and
// m_light. It serves both the watcher and setLight(), so it may run with nothing changed.
void HomeLightInspectorHeader::refresh()
{
    const KeptPlace kept(*this); // a banner that comes or goes above leaves what the user reads below in place
    pellanor::BridgeConnection &bridge = m_context.connection;
    const auto device = bridge.owner(m_light.id, ResourceType::light);
    // Keeps the old device for the comparison below. The menu is rebuilt when the device differs,
    // so a mere change of brightness does not clear a menu the user may have open.
    const std::optional<pellanor::Device> previous = m_device;
    m_device = device ? std::optional(*device) : std::nullopt;
    const bool on = m_light.isOn();
    m_badge->setLight(m_light);
    setSymbolHelp(m_badge, on ? u"Turn off"_s : u"Turn on"_s);
    // Built from the tooltip, so the help text must be set first. A lit light named "Desk" is then
    // announced as "Turn off Desk".
    m_badge->setAccessibleName(m_badge->toolTip() + u' ' + pellanor::toQString(m_light.name()));
    m_name->setText(pellanor::toQString(m_light.name()));
    const auto room = pellanor::roomContainingLight(bridge, m_light.id);
    const std::optional<std::string> product
        = m_device && m_device->productData ? m_device->productData->productName : std::nullopt;
    // The full text is kept apart from the label, which may hold a shortened one; showPlace()
    // needs the full text to cut again when the width grows.
    m_placeText = homePlaceLine(room ? std::optional(room->name()) : std::nullopt, product);
    showPlace();
    m_state->setText(homeStateText(m_light));
    m_power->setOn(on);
    m_power->setTint(homeDisplayColor(m_light));
    m_more->setVisible(m_device.has_value());
    if (m_device != previous) {
        rebuildMenu();
    }
    const std::optional<QString> unreachable = homeUnreachableText(homeZigbee(bridge, m_light.id));
    m_unreachable->setText(unreachable.value_or(QString()));
    m_unreachable->setVisible(unreachable.has_value());
    m_streaming->setVisible(m_light.mode == "streaming");
}

// The label already has its new width when the resize event is delivered. The event is passed on,
// so the label still handles it as usual.
bool HomeLightInspectorHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_place && event->type() == QEvent::Resize) {
        showPlace();
    }
    return QWidget::eventFilter(watched, event);
}

void HomeLightInspectorHeader::showPlace()
{
    const QString shown = m_place->fontMetrics().elidedText(m_placeText, Qt::ElideRight, m_place->width());
    // Setting a label's text asks for a new layout, and this can run from a resize, so unchanged
    // text is left alone.
    if (shown != m_place->text()) {
        m_place->setText(shown);
    }
    // The tooltip appears just when the text is cut, while the accessible name carries the full
    // text in both cases.
    m_place->setToolTip(shown == m_placeText ? QString() : m_placeText);
    m_place->setAccessibleName(m_placeText);
}

// Clears the old actions, whose connections go with them, and fills the menu for the current
// device. Without a device the menu stays empty.
void HomeLightInspectorHeader::rebuildMenu()
{
    QMenu *menu = m_more->content();
    menu->clear();
    if (!m_device) {
        return;
    }
    // Copied into the handlers, so they keep the id for which the menu was built and do not
    // dereference m_device, which a refresh can empty.
    const std::string deviceID = m_device->id;
    connect(menu->addAction(symbolIcon(u"pencil"_s), menuText(u"Edit Name & Room…"_s)), &QAction::triggered, this,
        [this, deviceID] {
            m_context.model.setEditDeviceRequest(DeviceEditRequest { .deviceID = deviceID, .lightID = m_light.id });
        });
    connect(menu->addAction(symbolIcon(u"wave.3.right"_s), u"Identify"_s), &QAction::triggered, this,
        [this, deviceID] { pellanor::identify(m_context.connection, deviceID); });
    menu->addSeparator();
    connect(menu->addAction(symbolIcon(u"doc.on.doc"_s), u"Copy Light ID"_s), &QAction::triggered, this,
        [this] { copyText(pellanor::toQString(m_light.id)); });
    if (m_light.idV1) {
        const QString v1 = pellanor::toQString(*m_light.idV1);
        connect(menu->addAction(symbolIcon(u"doc.on.doc"_s), u"Copy v1 ID ("_s + v1 + u")"_s), &QAction::triggered,
            this, [v1] { copyText(v1); });
    }
    menu->addSeparator();
    connect(menu->addAction(symbolIcon(u"arrow.triangle.2.circlepath"_s), u"Replace With Another Light…"_s),
        &QAction::triggered, this, [this, deviceID] { m_context.model.replaceLight(deviceID, std::nullopt); });
    QAction *remove = menu->addAction(symbolIcon(u"trash"_s), u"Delete Light…"_s);
    remove->setObjectName(u"deleteLight"_s);
    markDestructive(remove);
    connect(remove, &QAction::triggered, this, &HomeLightInspectorHeader::openDeleteSheet);
}

// Does nothing without a device or a registry, or while a delete sheet is already open, so a
// repeated choice does not stack a second dialog.
void HomeLightInspectorHeader::openDeleteSheet()
{
    if (!m_device || m_deleteSheet || !m_context.registry) {
        return;
    }
    auto *sheet = new QDialog(this);
    QWidget *content = m_context.registry->makeDeleteDeviceSheet(*sheet, *m_device, m_context);
    // The dialog is made first because the content is built for it. If no content comes back, the
    // dialog has not been shown and is deleted directly.
    if (!content) {
        delete sheet;
        return;
    }
    sheet->setObjectName(u"deleteSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    m_deleteSheet = sheet;
    // open() returns at once and leaves the sheet modal to its window. WA_DeleteOnClose then frees
    // the dialog when it closes, so nothing here waits for it or deletes it.
    sheet->open();
}

HomeLightInspector::HomeLightInspector(std::string lightID, const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_lightID(std::move(lightID))
    , m_context(context)
{
    setObjectName(u"homeLightInspector"_s);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    auto *watcher = new pellanor::ConnectionWatcher(m_context.connection, { ResourceType::light }, {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, &HomeLightInspector::refresh);
    refresh();
}

// Encodes which sections the page needs. A dimmable colour light with the effect "candle", no
// gradient, no timed effects and no power-on record gives "bc-e-|candle". A condition that adds a
// section in build() must be reflected here, or the page would not be rebuilt when it changes.
QString HomeLightInspector::shapeOf(const pellanor::Light &light)
{
    QString shape;
    shape += light.isDimmable() ? u'b' : u'-';
    shape += light.supportsColor() || light.supportsColorTemperature() ? u'c' : u'-';
    shape += light.supportsGradient() ? u'g' : u'-';
    shape += light.availableEffects().empty() ? u'-' : u'e';
    // The timed effects themselves are part of the string, not just their presence, because their
    // editor receives the list once, at construction.
    for (const std::string &effect : homeTimedEffectList(light)) {
        shape += u't' + pellanor::toQString(effect);
    }
    shape += light.powerup ? u'p' : u'-';
    // The effects editor builds its tiles once; another list of effects builds a new one.
    for (const std::string &effect : light.availableEffects()) {
        shape += u'|' + pellanor::toQString(effect);
    }
    return shape;
}

// Brings the page in line with the connection: a placeholder for a missing light, a rebuild for a
// changed shape, otherwise an update in place.
void HomeLightInspector::refresh()
{
    const auto light = m_context.connection.light(m_lightID);
    if (!light) {
        // True on the first call and when a light's page is showing. Once the placeholder stands,
        // m_page is set and m_header is null, so later calls keep it instead of building it again.
        if (m_header || !m_page) {
            delete m_page;
            // The header and the sections were children of the deleted page, so the pointers to
            // them and the callbacks that capture them must go as well. The null header also makes
            // refresh() build a page if the light comes back.
            m_header = nullptr;
            m_brightness = nullptr;
            m_sections.clear();
            m_updates.clear();
            m_shape.clear();
            m_shown.reset();
            m_page = new EmptyState(u"Light not found"_s, u"lightbulb.slash"_s, u"It may have been deleted."_s,
                EmptyState::Style::placeholder, std::nullopt, std::nullopt, this);
            m_page->setObjectName(u"lightNotFound"_s);
            m_outer->addWidget(m_page);
        }
        return;
    }
    if (!m_header || shapeOf(*light) != m_shape) {
        build(*light);
    } else if (m_shown && *m_shown == *light) {
        return; // another light changed
    }
    // Stored before the callbacks run, and reached after a build too. The brightness slider gets
    // its first value from this pass, since build() does not set it.
    m_shown = *light;
    for (const auto &update : m_updates) {
        update(*light);
    }
}

// Replaces the whole page. Section order on screen is the order of the add() calls below, and each
// live section registers its update next to its creation.
void HomeLightInspector::build(const pellanor::Light &light)
{
    // Created before the old page is deleted and destroyed when this function returns, so it spans
    // the change from one page to the other.
    const KeptPlace kept(*this);
    delete m_page;
    m_sections.clear();
    m_updates.clear();
    m_shape = shapeOf(light);

    QScrollArea *scroll = nullptr;
    QVBoxLayout *column = homeInspectorPage(this, scroll);
    QWidget *page = column->parentWidget();
    scroll->setObjectName(u"inspectorScroll"_s);
    scroll->setAccessibleName(u"Light settings"_s);
    m_page = scroll;
    m_outer->addWidget(scroll);

    m_header = new HomeLightInspectorHeader(m_context, light, page);
    m_header->setObjectName(u"header"_s);
    column->addWidget(m_header);
    column->addSpacing(12);
    m_updates.push_back([header = m_header](const pellanor::Light &now) { header->setLight(now); });

    pellanor::BridgeConnection &bridge = m_context.connection;
    // Wraps content in a collapsible section and records it. The key names the stored collapsed
    // state without the light's id, so "home.inspector.collapsed.brightness" is one setting for
    // all lights; the bool is its default.
    auto add = [&](const QString &title, const QString &symbol, const QString &key, bool collapsed, QWidget *content,
                   QWidget *accessory = nullptr) {
        auto *section = new HomeInspectorSection(title, symbol,
            pellanor::Setting<bool> { u"home.inspector.collapsed."_s + key, collapsed }, m_context.settings, content,
            accessory, page);
        section->setObjectName(u"section-"_s + key);
        column->addWidget(section);
        m_sections.push_back(section);
    };

    // The slider it pointed to was deleted with the old page, and a light that cannot be dimmed
    // gets no new one.
    m_brightness = nullptr;
    if (light.isDimmable()) {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        m_brightness = new BrightnessSlider(content);
        m_brightness->setObjectName(u"brightness"_s);
        m_brightness->setFixedHeight(30);
        stack->addWidget(m_brightness);
        auto *presets = new QHBoxLayout;
        presets->setSpacing(6);
        for (int preset : { 1, 25, 50, 75, 100 }) {
            auto *button = presetButton(QString::number(preset) + u'%', content);
            button->setObjectName(u"preset-"_s + QString::number(preset));
            connect(button, &QToolButton::clicked, this, [this, preset] { presetBrightness(preset); });
            presets->addWidget(button);
        }
        stack->addLayout(presets);
        connect(m_brightness, &BrightnessSlider::valueEdited, this, &HomeLightInspector::dragBrightness);
        add(u"Brightness"_s, u"sun.max"_s, u"brightness"_s, false, content, new HomeTransitionMenu(m_context.settings));
        m_updates.push_back([slider = m_brightness](const pellanor::Light &now) {
            // Dereferences dimming without a test and relies on this section existing for dimmable
            // lights. A light that stops being dimmable changes shape, so the rebuild drops this
            // callback before it could run. A missing brightness is shown as 100.
            slider->setValue(now.dimming->brightness.value_or(100.0));
            slider->setTint(homeDisplayColor(now));
            slider->setShowsEnabled(now.isOn());
        });
    }
    // One editor covers colour and white lights alike, which is why shapeOf() folds both abilities
    // into a single letter.
    if (light.supportsColor() || light.supportsColorTemperature()) {
        auto *editor = new HomeLightColorEditor(bridge, m_context.settings, light);
        editor->setObjectName(u"colourEditor"_s);
        add(u"Colour"_s, u"paintpalette"_s, u"colour"_s, false, editor);
        m_updates.push_back([editor](const pellanor::Light &now) { editor->setLight(now); });
    }
    if (light.supportsGradient()) {
        auto *editor = new HomeGradientEditor(bridge, light);
        add(u"Gradient"_s, u"rectangle.split.3x1"_s, u"gradient"_s, false, editor);
        m_updates.push_back([editor](const pellanor::Light &now) { editor->setLight(now); });
    }
    if (!light.availableEffects().empty()) {
        auto *editor = new HomeEffectsEditor(bridge, light);
        add(u"Effects"_s, u"sparkles"_s, u"effects"_s, false, editor);
        m_updates.push_back([editor](const pellanor::Light &now) { editor->setLight(now); });
    }
    // The list is passed to the editor as well as tested, so the tiles and the decision to show
    // the section come from the same call.
    if (const std::vector<std::string> timed = homeTimedEffectList(light); !timed.empty()) {
        auto *editor = new HomeTimedEffectsEditor(bridge, light, timed);
        add(u"Wake up & wind down"_s, u"sunrise"_s, u"timed"_s, false, editor);
        m_updates.push_back([editor](const pellanor::Light &now) { editor->setLight(now); });
    }
    {
        auto *editor = new HomeSignalEditor(bridge, light);
        add(u"Signal & identify"_s, u"dot.radiowaves.left.and.right"_s, u"signal"_s, true, editor);
        m_updates.push_back([editor](const pellanor::Light &now) { editor->setLight(now); });
    }
    if (light.powerup) {
        auto *editor = new HomePowerupEditor(bridge, light);
        add(u"Power-on behaviour"_s, u"bolt.badge.clock"_s, u"powerup"_s, true, editor);
        m_updates.push_back([editor](const pellanor::Light &now) { editor->setLight(now); });
    }
    {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        auto *editor = new HomeLightIdentityEditor(bridge, light, content);
        stack->addWidget(editor);
        auto *replace = new QPushButton(symbolIcon(u"arrow.triangle.2.circlepath"_s), u"Replace With Another Light…"_s,
            content);
        replace->setObjectName(u"replaceLight"_s);
        replace->setToolTip(u"Move this light's room, scenes, automations and name onto another light"_s);
        stack->addWidget(replace, 0, Qt::AlignLeft);
        connect(replace, &QPushButton::clicked, this, [this] {
            // Looks the light up again at the click instead of capturing the one from the build,
            // so the current owner is used and a light that has gone is ignored.
            if (const auto now = m_context.connection.light(m_lightID)) {
                m_context.model.replaceLight(now->owner.rid, std::nullopt);
            }
        });
        add(u"Identity"_s, u"tag"_s, u"identity"_s, true, content);
        m_updates.push_back([editor](const pellanor::Light &now) { editor->setLight(now); });
    }
    {
        auto *editor = new HomeLightTechInfo(bridge, light);
        add(u"Technical"_s, u"info.circle"_s, u"tech"_s, true, editor);
        m_updates.push_back([editor](const pellanor::Light &now) { editor->setLight(now); });
    }
    column->addStretch(1);
}

// Lists the sections in page order; the list is empty while the placeholder is shown.
QStringList HomeLightInspector::sectionTitles() const
{
    QStringList titles;
    for (const HomeInspectorSection *section : m_sections) {
        titles.append(section->header()->title());
    }
    return titles;
}

// Matches the displayed title exactly and returns null when the current light has no such section.
// The pointer is good until the next rebuild, which deletes the sections.
HomeInspectorSection *HomeLightInspector::section(const QString &title) const
{
    for (HomeInspectorSection *section : m_sections) {
        if (section->header()->title() == title) {
            return section;
        }
    }
    return nullptr;
}

// Reads the light anew for its minimum dim level and raises the dragged value to it, so dragging
// to the bottom asks for the lowest level the light reports. Nothing is sent once the light is
// gone.
void HomeLightInspector::dragBrightness(double percent)
{
    if (const auto light = m_context.connection.light(m_lightID)) {
        pellanor::setBrightness(m_context.connection, m_lightID, homeRaisedBrightness(*light, percent),
            homeTransitionMs(m_context.settings));
    }
}

// Sends the percentage as chosen, without the raise applied to a drag, and so does not need to
// look up the light.
void HomeLightInspector::presetBrightness(double percent)
{
    pellanor::setBrightness(m_context.connection, m_lightID, percent, homeTransitionMs(m_context.settings));
}

}
