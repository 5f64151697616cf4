/*
 * Builds and runs one card of the lights grid. The constructor lays out the child widgets once and
 * wires their edits to bridge commands; from then on setLight is the way new data gets in, copying
 * the light and pushing its values to the badge, labels, bar and strip. The commands take the id
 * and on state from that stored copy, so a tile needs setLight before its controls mean anything.
 * Selection is handed in and only drawn here: a click on the card emits a signal and leaves the
 * change to the receiver.
 */
#include "features/home/lights/HomeLightTile.h"

#include <algorithm>

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/LightCommands.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"
#include "symbols/LightBadge.h"
#include "symbols/PaletteStrip.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// homeLightTileHeight adds up these same numbers, so a change to the layout in the constructor has
// to be matched there.
constexpr int tilePadding = 10;
constexpr int tileSpacing = 8;
constexpr int tileBadgeSize = 34;
constexpr int tileBarHeight = 18;
constexpr int tileStripHeight = 6;

QList<QColor> stripColors(const pellanor::Light &light)
{
    const std::vector<QColor> colors = homeColors(light);
    return { colors.begin(), colors.end() };
}

// A tile is one element holding its controls, and tells assistive tools whether it is selected.
class AccessibleLightTile final : public QAccessibleWidget
{
public:
    explicit AccessibleLightTile(HomeLightTile *tile)
        : QAccessibleWidget(tile, QAccessible::Grouping)
    {
    }

    QAccessible::State state() const override
    {
        // Starts from the widget's own state so that focus, visibility and the like are kept, then
        // adds the selection.
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const HomeLightTile *>(widget())->isSelected();
        return state;
    }
};

// A factory for Qt's accessibility lookup, which asks it about objects of every kind; null for
// anything but a tile lets the lookup go on to other factories.
QAccessibleInterface *lightTileAccessibility(const QString &, QObject *object)
{
    if (auto *tile = qobject_cast<HomeLightTile *>(object)) {
        return new AccessibleLightTile(tile);
    }
    return nullptr;
}

}

QString homeLightTileStateLine(const pellanor::Light &light, const QString &room)
{
    const QString state = homeStateText(light);
    return room.isEmpty() ? state : isolated(room) + u" · "_s + state;
}

// Each optional row brings one gap with it, because the layout gives hidden widgets no space. A
// plain on/off light needs 2 * 10 + 34 = 54, a dimmable one 54 + 8 + 18 = 80, and a dimmable one
// with a gradient 80 + 8 + 6 = 94.
int homeLightTileHeight(const pellanor::Light &light)
{
    int height = 2 * tilePadding + tileBadgeSize;
    if (light.isDimmable()) {
        height += tileSpacing + tileBarHeight;
    }
    if (light.supportsGradient()) {
        height += tileSpacing + tileStripHeight;
    }
    return height;
}

// m_badge has to be declared before m_power in the class, since members are built in declaration
// order and the button is given the badge.
HomeLightTile::HomeLightTile(pellanor::BridgeConnection &connection, QSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_settings(settings)
    , m_badge(new LightBadge(pellanor::Light {}, tileBadgeSize, this))
    , m_power(new ChromelessButton(m_badge, this))
    , m_name(new QLabel(this))
    , m_state(new QLabel(this))
    , m_unreachable(new QLabel(this))
    , m_brightness(new BrightnessSlider(this))
    , m_strip(new PaletteStrip({}, tileStripHeight, this))
{
    // The static's initialiser runs once per process, so the factory is registered a single time
    // however many tiles are made.
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(lightTileAccessibility);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    setObjectName(u"homeLightTile"_s);
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(tilePadding, tilePadding, tilePadding, tilePadding);
    column->setSpacing(tileSpacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_badge->setObjectName(u"tileBadge"_s);
    m_power->setObjectName(u"tilePower"_s);
    header->addWidget(m_power, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_name->setObjectName(u"tileName"_s);
    m_name->setFont(textFont(TextStyle::callout, QFont::Medium));
    // Names are shown as typed: in plain text a name such as "<b>Desk</b>" isn't read as markup.
    m_name->setTextFormat(Qt::PlainText);
    m_state->setObjectName(u"tileState"_s);
    m_state->setFont(textFont(TextStyle::caption));
    m_state->setTextFormat(Qt::PlainText);
    setTextRole(m_state, Theme::secondaryLabel);
    for (QLabel *label : { m_name, m_state }) {
        // With the width ignored, the text's length doesn't drive the layout. Otherwise a long
        // name would widen the tile, and elide() would be measuring a width its own text had set.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
        texts->addWidget(label);
    }
    header->addLayout(texts, 1);
    m_unreachable->setObjectName(u"tileUnreachable"_s);
    setSymbolHelp(m_unreachable, u"Unreachable"_s);
    m_unreachable->setPixmap(symbolPixmap(u"exclamationmark.triangle.fill"_s, QSize(14, 14),
        Theme::color(Theme::orange, palette()), devicePixelRatioF()));
    header->addWidget(m_unreachable, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_brightness->setObjectName(u"tileBrightness"_s);
    m_brightness->setBarHeight(tileBarHeight);
    column->addWidget(m_brightness);
    m_strip->setObjectName(u"tileStrip"_s);
    // The strip owns the effect; setLight fetches it again through graphicsEffect() to dim the
    // strip of a light that is off.
    m_strip->setGraphicsEffect(new QGraphicsOpacityEffect(m_strip));
    column->addWidget(m_strip);
    column->addStretch(1);

    // The button takes its own press, so a click on it does not reach the card.
    connect(m_power, &QAbstractButton::clicked, this,
        [this] { pellanor::setOn(m_connection, m_light.id, !m_light.isOn(), homeTransitionMs(m_settings)); });
    connect(m_brightness, &BrightnessSlider::valueEdited, this, [this](double percent) {
        pellanor::setBrightness(m_connection, m_light.id, percent, homeTransitionMs(m_settings));
    });
}

// Can be called again and again on the same tile; each call replaces everything shown with the
// state of the given light.
void HomeLightTile::setLight(const pellanor::Light &light, const QString &room, bool selected, bool reachable)
{
    m_light = light;
    // Assistive tools are told only of a real change, and after m_selected is set, so a tool that
    // asks for the state in response gets the new value.
    if (selected != m_selected) {
        m_selected = selected;
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    const QString name = pellanor::toQString(light.name());
    const QString state = homeStateText(light);
    m_badge->setLight(light);
    setSymbolHelp(m_power, light.isOn() ? u"Turn off"_s : u"Turn on"_s);
    m_power->setAccessibleName((light.isOn() ? u"Turn off "_s : u"Turn on "_s) + name); // one of many tiles
    // The full texts are kept apart from the labels, which may hold shortened ones; elide() starts
    // from these each time, so a widened tile gets its whole name back.
    m_nameText = name;
    m_stateText = homeLightTileStateLine(light, room);
    elide();
    m_unreachable->setVisible(!reachable);
    m_brightness->setVisible(light.isDimmable());
    // A light without dimming data, or whose brightness is unknown, puts the bar at 100.
    m_brightness->setValue(light.dimming ? light.dimming->brightness.value_or(100.0) : 100.0);
    m_brightness->setTint(homeDisplayColor(light));
    m_brightness->setShowsEnabled(light.isOn());
    m_brightness->setAccessibleName(name + u" brightness"_s);
    m_strip->setVisible(light.supportsGradient());
    m_strip->setColors(stripColors(light));
    // The cast holds because the constructor gave the strip exactly this kind of effect.
    static_cast<QGraphicsOpacityEffect *>(m_strip->graphicsEffect())->setOpacity(light.isOn() ? 1.0 : 0.3);
    setAccessibleName(name + u", "_s + state);
    update();
}

QString HomeLightTile::stateLine() const
{
    return m_stateText;
}

// Works from the labels' current widths, so the layout has to be up to date when it runs.
void HomeLightTile::elide()
{
    // The labels take what the header leaves them; a long name ends in an ellipsis rather than being cut.
    const int available = std::max(0, m_name->width());
    m_name->setText(m_name->fontMetrics().elidedText(m_nameText, Qt::ElideRight, available));
    m_state->setText(m_state->fontMetrics().elidedText(m_stateText, Qt::ElideRight, available));
    // The full name becomes the tooltip only when the label had to shorten it.
    m_name->setToolTip(m_name->text() == m_nameText ? QString() : m_nameText);
}

void HomeLightTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The labels still have their old widths at this point; activating the layout resizes them
    // first, so that elide() measures the new ones.
    if (QLayout *layout = this->layout()) {
        layout->activate();
    }
    elide();
}

void HomeLightTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill is pulled in by half a pixel on each side, so its edge lies under the border drawn
    // afterwards.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(card, 10, 10);
    QPen border;
    if (m_selected) {
        border = QPen(Theme::color(Theme::accent, palette()), 2);
    } else {
        const QColor separator = Theme::color(Theme::separator, palette());
        // An unselected card has a one-pixel border, at half the separator's strength until the
        // pointer is over it. Selection takes precedence over hover.
        border = QPen(m_hovering ? separator : withAlpha(separator, 0.5), 1);
    }
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half its width would fall outside the widget and be
    // clipped. The 2-pixel border moves in by 1, the 1-pixel one by 0.5.
    const double inset = border.widthF() / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, 10);
}

void HomeLightTile::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void HomeLightTile::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

// Qt's default double-click handler calls this too, so the second press of a double click also
// counts as the start of a click.
void HomeLightTile::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting keeps the press from going on to the parent widget and makes sure the release
    // comes back to this tile.
    event->accept();
}

void HomeLightTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press and a left release, both on the card; dragging off the tile
    // before letting go cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal, so a slot that re-enters the tile doesn't find a press still
    // pending.
    m_pressed = false;
    if (click) {
        emit clicked(pellanor::toQString(m_light.id), event->modifiers());
    }
}

void HomeLightTile::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(pellanor::toQString(m_light.id), event->globalPos());
}
}
