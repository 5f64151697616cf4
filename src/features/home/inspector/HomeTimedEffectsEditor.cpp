/*
 * Draws one clickable tile per timed effect and sends the chosen effect, with the duration from a
 * combo box, to the light over the bridge. Starting and stopping only send a command; what the
 * tiles and the Stop button show comes from refresh(), which reads the status in the light record.
 * refresh() runs at the end of construction, after setLight(), when another duration is chosen and
 * from the callback that follows the light. The free functions hold the texts and the rule for
 * when Stop is available.
 */
#include "features/home/inspector/HomeTimedEffectsEditor.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "shared/Buttons.h"
#include "shared/HomeInspectorSection.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int effectIconSize = 28;

// Paints a disc with the effect's colours running from top to bottom and its symbol on top. The
// pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2 it holds 56 by
// 56 pixels while the painter still works in 28 by 28.
QPixmap effectIcon(std::string_view effect, qreal ratio)
{
    QPixmap pixmap(QSize(effectIconSize, effectIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<QColor> colors = HomeEffects::colors(effect);
    QLinearGradient gradient(0, 0, 0, effectIconSize);
    // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour would divide
    // zero by zero here, so it goes to 0 and is repeated at 1 below.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        gradient.setColorAt(colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1), colors[i]);
    }
    if (colors.size() == 1) {
        gradient.setColorAt(1, colors.front());
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(0, 0, effectIconSize, effectIconSize));
    // Drawn over the effect's own colours, which look the same in either palette.
    paintSymbol(painter, HomeEffects::symbol(effect), QRectF(7, 7, 14, 14),
        Theme::color(Theme::labelOnPicture, QGuiApplication::palette()));
    return pixmap;
}

}

std::vector<std::string> homeTimedEffectList(const pellanor::Light &light)
{
    std::vector<std::string> effects;
    if (light.timedEffects && light.timedEffects->effectValues) {
        for (const std::string &effect : *light.timedEffects->effectValues) {
            if (effect != "no_effect") {
                effects.push_back(effect);
            }
        }
    }
    return effects;
}

QString homeTimedTitle(std::string_view effect)
{
    return effect == "no_effect" ? u"None"_s : HomeEffects::title(effect);
}

// The minutes are the duration now chosen in the editor, not the time left, so a running effect
// shows no number.
QString homeTimedSubtitle(std::string_view effect, const std::optional<std::string> &status, int minutes)
{
    if (status && *status == effect) {
        return u"Running"_s;
    }
    return u"Over "_s + QString::number(minutes) + u" min"_s;
}

QString homeTimedTooltip(std::string_view effect)
{
    return effect == "sunrise" ? u"Gradually wake up: deep red to bright daylight"_s : u"Gradually wind down to off"_s;
}

bool homeTimedCanStop(const std::optional<std::string> &status)
{
    return status && *status != "no_effect";
}

HomeTimedEffectTile::HomeTimedEffectTile(std::string effect, QWidget *parent)
    : QAbstractButton(parent)
    , m_effect(std::move(effect))
{
    setObjectName(u"tile-"_s + pellanor::toQString(m_effect));
    setToolTip(homeTimedTooltip(m_effect));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(effectIconSize, effectIconSize);
    m_icon->setPixmap(effectIcon(m_effect, devicePixelRatioF()));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = new QLabel(homeTimedTitle(m_effect), this);
    m_title->setObjectName(u"title"_s);
    m_title->setFont(textFont(TextStyle::callout, QFont::Medium));
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(u"subtitle"_s);
    m_subtitle->setFont(textFont(TextStyle::caption));
    setTextRole(m_subtitle, Theme::secondaryLabel);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    row->addStretch(1);
}

// The subtitle label repaints itself, but the tile's background depends on m_running and needs its
// own update(). Without a status the tile counts as idle.
void HomeTimedEffectTile::setState(const std::optional<std::string> &status, int minutes)
{
    m_running = status && *status == m_effect;
    m_subtitle->setText(homeTimedSubtitle(m_effect, status, minutes));
    update();
}

QString HomeTimedEffectTile::subtitle() const
{
    return m_subtitle->text();
}

QSize HomeTimedEffectTile::sizeHint() const
{
    return layout()->sizeHint();
}

void HomeTimedEffectTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The quaternary fill is itself translucent: halve its own strength rather than replace it.
    const QColor idle = Theme::color(Theme::quaternaryLabel, palette());
    painter.setBrush(m_running ? withAlpha(Theme::color(Theme::accent, palette()), 0.15)
                               : withAlpha(idle, 0.5));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

HomeTimedEffectsEditor::HomeTimedEffectsEditor(
    pellanor::BridgeConnection &bridge, pellanor::Light light, std::vector<std::string> effects, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_light(std::move(light))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // Each lambda keeps its own copy of the effect name, because the vector is a constructor
    // parameter and is gone by the time a tile is clicked.
    for (const std::string &effect : effects) {
        auto *tile = new HomeTimedEffectTile(effect, this);
        connect(tile, &QAbstractButton::clicked, this, [this, effect] { start(effect); });
        tiles->addWidget(tile, 1);
        m_tiles.push_back(tile);
    }
    stack->addLayout(tiles);

    auto *controls = new QHBoxLayout;
    auto *label = new QLabel(u"Duration"_s, this);
    controls->addWidget(label);
    m_duration = new QComboBox(this);
    m_duration->setObjectName(u"duration"_s);
    m_duration->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (int choice : homeTimedDurations) {
        m_duration->addItem(QString::number(choice) + u" min"_s, choice);
    }
    label->setBuddy(m_duration);
    // The default is chosen before currentIndexChanged is connected below: refresh() uses m_stop,
    // which is still null at this point.
    setMinutes(homeTimedDefaultMinutes);
    controls->addWidget(m_duration);
    controls->addStretch(1);
    m_stop = new QPushButton(u"Stop"_s, this);
    m_stop->setObjectName(u"stop"_s);
    setControlSize(m_stop, ControlSize::small);
    controls->addWidget(m_stop);
    stack->addLayout(controls);

    connect(m_duration, &QComboBox::currentIndexChanged, this, &HomeTimedEffectsEditor::refresh);
    connect(m_stop, &QPushButton::clicked, this, &HomeTimedEffectsEditor::stop);
    homeFollowLight(this, bridge, { pellanor::ResourceType::light }, m_light, [this] { refresh(); });
    refresh();
}

void HomeTimedEffectsEditor::setLight(pellanor::Light light)
{
    m_light = std::move(light);
    refresh();
}

int HomeTimedEffectsEditor::minutes() const
{
    return m_duration->currentData().toInt();
}

void HomeTimedEffectsEditor::setMinutes(int minutes)
{
    // A value that is not among the choices makes findData() return -1, which clears the combo
    // box, and minutes() then reads 0 from the empty data.
    m_duration->setCurrentIndex(m_duration->findData(minutes));
}

void HomeTimedEffectsEditor::start(const std::string &effect)
{
    // The QPointer becomes null once the connection is destroyed, and a click then does nothing.
    // Minutes are sent as milliseconds, so 15 becomes 900000.
    if (m_bridge) {
        pellanor::setTimedEffect(*m_bridge, m_light.id, effect, std::int64_t(minutes()) * 60'000);
    }
}

void HomeTimedEffectsEditor::stop()
{
    if (!m_bridge) {
        return;
    }
    using pellanor::JSONValue;
    // The two bodies differ in their inner key: the first asks for the effect "no_effect", the
    // second carries it as the status, which is the field refresh() reads to mark tiles and enable
    // Stop.
    m_bridge->update(pellanor::ResourceType::light, m_light.id,
        JSONValue::object({ { "timed_effects", JSONValue::object({ { "effect", "no_effect" } }) } }),
        JSONValue::object({ { "timed_effects", JSONValue::object({ { "status", "no_effect" } }) } }));
}

// Every tile gets the same status and duration and compares the status with its own effect, so the
// running mark moves without the editor tracking which tile had it. A light without timed effects
// gives an empty status: all tiles idle, Stop disabled.
void HomeTimedEffectsEditor::refresh()
{
    const std::optional<std::string> status = m_light.timedEffects ? m_light.timedEffects->status : std::nullopt;
    for (HomeTimedEffectTile *tile : m_tiles) {
        tile->setState(status, minutes());
    }
    m_stop->setEnabled(homeTimedCanStop(status));
}

}
