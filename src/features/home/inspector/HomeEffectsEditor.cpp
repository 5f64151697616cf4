/*
 * Shows a light's effects as clickable tiles with a speed slider and a stop button, and turns each
 * choice into a write through the bridge. The editor keeps a copy of the light; the running
 * effect, the status line and the tile highlights are read from that copy, so a write changes
 * nothing here until setLight brings a newer one. The speed is kept apart in m_speed, taken from
 * the light's report when the editor is built or shown and changed by the slider in between.
 * Lights with an effects_v2 block get a body with parameters, while others get a plain effect
 * command without a speed.
 */
#include "features/home/inspector/HomeEffectsEditor.h"

#include <cmath>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "shared/SymbolPulse.h"
#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

constexpr int effectIconSide = 34;

// Effects that take the light's colour as their base.
bool takesColour(const std::string &effect)
{
    return effect == "candle" || effect == "fire" || effect == "sparkle" || effect == "glisten" || effect == "opal";
}

}

QString homeEffectName(std::string_view effect)
{
    return effect == "no_effect" ? u"None"_s : HomeEffects::title(effect);
}

// Works in hundredths: 0.437 becomes 43.7, rounds to 44 and comes back as 0.44, so the slider's
// finer thousandths never reach the bridge.
double homeEffectSpeed(double speed)
{
    return std::round(speed * 100) / 100; // std::round takes halves away from zero
}

HomeEffectWrite homeEffectWrite(const pellanor::Light &light, const std::string &effect, double speed)
{
    JSONValue parameters = JSONValue::object({ { "speed", homeEffectSpeed(speed) } });
    // A valid colour temperature comes first and is sent for whichever effect is started. The xy
    // colour is a fallback for the effects that takesColour lists; otherwise the parameters hold
    // the speed alone.
    if (light.colorTemperature && light.colorTemperature->mirekValid.value_or(false) && light.colorTemperature->mirek) {
        parameters.set("color_temperature", JSONValue::object({ { "mirek", *light.colorTemperature->mirek } }));
    } else if (light.color && light.color->xy && takesColour(effect)) {
        parameters.set("color",
            JSONValue::object({ { "xy", JSONValue::object({ { "x", light.color->xy->x }, { "y", light.color->xy->y } }) } }));
    }
    JSONValue patch = JSONValue::object({ { "effects_v2",
        JSONValue::object({ { "action", JSONValue::object({ { "effect", effect }, { "parameters", parameters } }) } }) } });
    // The patch switches the light on only if it is off, whereas the optimistic value below says
    // it is on either way, since starting an effect leaves it lit.
    if (!light.isOn()) {
        patch.set("on", JSONValue::object({ { "on", true } }));
    }
    // The optimistic value has the shape of a report, with the effect under status, while the
    // patch has it under action. activeEffect and refresh deal with what a light reports, so the
    // two bodies cannot be swapped.
    JSONValue optimistic = JSONValue::object(
        { { "effects_v2", JSONValue::object({ { "status", JSONValue::object({ { "effect", effect } }) } }) },
            { "on", JSONValue::object({ { "on", true } }) } });
    return { .patch = std::move(patch), .optimistic = std::move(optimistic) };
}

std::optional<double> homeReportedEffectSpeed(const pellanor::Light &light)
{
    if (!light.effectsV2 || !light.effectsV2->status || !light.effectsV2->status->parameters) {
        return std::nullopt;
    }
    // Both a missing "speed" key and a value that is not a number end as nullopt, and callers then
    // keep the speed they have.
    const std::optional<JSONValue> speed = (*light.effectsV2->status->parameters)["speed"];
    return speed ? speed->doubleValue() : std::nullopt;
}

// setText has to come before setActive, which builds the accessible name from text().
HomeEffectTile::HomeEffectTile(std::string effect, QWidget *parent)
    : QAbstractButton(parent)
    , m_effect(std::move(effect))
    , m_pulse(new SymbolPulse(this))
{
    setObjectName(u"effect-"_s + pellanor::toQString(m_effect));
    setText(homeEffectName(m_effect));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setActive(false);
}

void HomeEffectTile::setActive(bool active)
{
    m_active = active;
    m_pulse->setRunning(active);
    setAccessibleName(text() + u" effect"_s + (active ? u", running"_s : QString()));
    update();
}

bool HomeEffectTile::isPulsing() const
{
    return m_pulse->isRunning();
}

QSize HomeEffectTile::sizeHint() const
{
    // The width matches the 78 given to the grid as its column size in HomeEffectsEditor. The
    // height adds up the margins, the 34-pixel icon, the gaps and one caption line, so it follows
    // the font.
    const QFontMetrics metrics(textFont(TextStyle::caption));
    return { 78, 6 + effectIconSide + 8 + 4 + metrics.height() + 6 };
}

void HomeEffectTile::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HomeEffectTile::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The symbol is centred by width, so the pulse area has to be set again at each resize. It reaches
// one pixel past the symbol on three sides and two below, where the shadow lies.
void HomeEffectTile::resizeEvent(QResizeEvent *event)
{
    // The pulse repaints the symbol and its shadow alone.
    m_pulse->setArea(symbolRect().adjusted(-1, -1, 1, 2).toAlignedRect());
    QAbstractButton::resizeEvent(event);
}

QRectF HomeEffectTile::iconRect() const
{
    return { (width() - effectIconSide) / 2.0, 6 + 4, effectIconSide, effectIconSide };
}

// Ten pixels off each side of the 34-pixel circle leave a 14-pixel square for the symbol.
QRectF HomeEffectTile::symbolRect() const
{
    return iconRect().adjusted(10, 10, -10, -10);
}

void HomeEffectTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_active) {
        painter.setBrush(withAlpha(Theme::color(Theme::accent, palette()), 0.15));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    } else if (m_hovering) {
        const QColor quaternary = Theme::color(Theme::quaternaryLabel, palette());
        painter.setBrush(withAlpha(quaternary, 0.6));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QRectF icon = iconRect();
    const std::vector<QColor> colors = HomeEffects::colors(m_effect);
    QLinearGradient gradient(icon.topLeft(), icon.bottomRight());
    // Colours are spread evenly from 0 to 1: three of them sit at 0, 0.5 and 1. A single colour
    // would divide zero by zero, so it is put at 0 here and at 1 below.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        gradient.setColorAt(colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1), colors[i]);
    }
    if (colors.size() == 1) {
        gradient.setColorAt(1, colors.front());
    }
    painter.setBrush(gradient);
    painter.drawEllipse(icon);
    const QRectF symbol = symbolRect();
    // The pulse fades only the symbol and its shadow; the opacity goes back to 1 before the ring
    // and the name are drawn.
    painter.setOpacity(m_pulse->opacity());
    // White on the effect's colours with a shadow under it, stepped towards black where the colours are too pale
    // for white to show (a candle's warm yellows).
    const QColor white = Theme::color(Theme::labelOnPicture, palette());
    const QColor ink = readableOn(white, colors, Theme::minimumSymbolContrast + 0.3);
    // The shadow belongs to white ink alone; once readableOn has darkened the ink, the symbol is
    // drawn without it.
    if (ink == white) {
        paintSymbol(painter, HomeEffects::symbol(m_effect), symbol.translated(0, 0.5),
            withAlpha(Theme::color(Theme::shadow, palette()), 0.55));
    }
    paintSymbol(painter, HomeEffects::symbol(m_effect), symbol, ink);
    painter.setOpacity(1);
    if (m_active) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::color(Theme::accent, palette()), 2.5));
        // The pen is 2.5 wide and centred on its path, so a path 1.75 outside the icon (3 minus
        // 1.25) puts the ring's outer edge exactly 3 pixels out.
        painter.drawEllipse(icon.adjusted(-3 + 1.25, -3 + 1.25, 3 - 1.25, 3 - 1.25));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(textFont(TextStyle::caption));
    const QRectF name(2, icon.bottom() + 4 + 3, width() - 4, QFontMetrics(painter.font()).height());
    painter.drawText(name, Qt::AlignHCenter | Qt::AlignVCenter,
        QFontMetrics(painter.font()).elidedText(text(), Qt::ElideRight, int(name.width())));
}

HomeEffectsEditor::HomeEffectsEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_light(std::move(light))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto *tiles = new QWidget(this);
    auto *grid = new AdaptiveGridLayout(78, 100000, 8, tiles);
    grid->setContentsMargins(0, 0, 0, 0);
    // Tiles are made once, from the effects the light offers at construction. setLight changes
    // which tile is active but does not add or remove tiles.
    for (const std::string &effect : m_light.availableEffects()) {
        auto *tile = new HomeEffectTile(effect, tiles);
        grid->addWidget(tile);
        connect(tile, &QAbstractButton::clicked, this, [this, effect] { apply(effect); });
        m_tiles.push_back(tile);
    }
    stack->addWidget(tiles);

    m_speedRow = new QWidget(this);
    m_speedRow->setToolTip(u"Effect speed"_s);
    auto *speed = new QHBoxLayout(m_speedRow);
    speed->setContentsMargins(0, 0, 0, 0);
    speed->setSpacing(8);
    auto *slow = new QLabel(m_speedRow);
    slow->setPixmap(symbolIcon(u"tortoise"_s, Theme::color(Theme::secondaryLabel, palette())).pixmap(16, 16));
    speed->addWidget(slow);
    m_slider = new QSlider(Qt::Horizontal, m_speedRow);
    m_slider->setObjectName(u"speed"_s);
    m_slider->setRange(0, 1000);
    m_slider->setSingleStep(10); // 1 % a key press: the speed is written in hundredths
    m_slider->setPageStep(100); // 10 % a Page key or a click on the groove
    m_slider->setAccessibleName(u"Effect speed"_s);
    speed->addWidget(m_slider, 1);
    auto *fast = new QLabel(m_speedRow);
    fast->setPixmap(symbolIcon(u"hare"_s, Theme::color(Theme::secondaryLabel, palette())).pixmap(16, 16));
    speed->addWidget(fast);
    stack->addWidget(m_speedRow);
    // While the handle is held, moves only update m_speed, and sliderReleased sends the final
    // value, so a drag makes one write instead of one for each step.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_speed = value / 1000.0;
        if (!m_slider->isSliderDown()) {
            finishSpeedDrag(); // a key or the groove: written at once; a drag is written when it ends
        }
    });
    connect(m_slider, &QSlider::sliderReleased, this, &HomeEffectsEditor::finishSpeedDrag);

    auto *status = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(u"status"_s);
    m_status->setFont(textFont(TextStyle::caption));
    setTextRole(m_status, Theme::secondaryLabel);
    status->addWidget(m_status);
    status->addStretch(1);
    m_stop = new QPushButton(u"Stop"_s, this);
    m_stop->setObjectName(u"stop"_s);
    setControlSize(m_stop, ControlSize::small);
    status->addWidget(m_stop);
    stack->addLayout(status);
    connect(m_stop, &QPushButton::clicked, this, &HomeEffectsEditor::stop);

    // setSpeed is called in both branches because the slider still stands at 0 here; without a
    // report it is moved to the default m_speed of 0.5, which is position 500.
    if (const std::optional<double> reported = homeReportedEffectSpeed(m_light)) {
        setSpeed(*reported);
    } else {
        setSpeed(m_speed);
    }
    refresh();
}

// Showing the editor again takes up the speed the light last reported. setLight leaves the slider
// alone, so an update that arrives during a drag does not pull the handle away.
void HomeEffectsEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (const std::optional<double> reported = homeReportedEffectSpeed(m_light)) {
        setSpeed(*reported);
    }
}

void HomeEffectsEditor::setLight(pellanor::Light light)
{
    m_light = std::move(light);
    refresh();
}

// Signals are blocked because valueChanged would otherwise run finishSpeedDrag and send a write,
// and would also replace m_speed with the slider's rounded value. A speed of 0.4376 shows at
// position 438 but stays 0.4376 in m_speed.
void HomeEffectsEditor::setSpeed(double speed)
{
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(int(std::lround(std::clamp(speed, 0.0, 1.0) * 1000)));
    m_speed = speed; // a reported speed outside 0…1 is kept as it is; the slider shows it at its end
}

// With no effect running nothing is sent; the new speed waits in m_speed for the next apply.
void HomeEffectsEditor::finishSpeedDrag()
{
    if (const std::optional<std::string> running = m_light.activeEffect()) {
        apply(*running);
    }
}

void HomeEffectsEditor::apply(const std::string &effect)
{
    if (!m_bridge) {
        return;
    }
    // Without an effects_v2 block there is nowhere to put a speed, so the effect goes out alone;
    // refresh hides the speed row for the same lights.
    if (!m_light.effectsV2) {
        pellanor::setEffect(*m_bridge, m_light.id, effect);
        return;
    }
    const HomeEffectWrite write = homeEffectWrite(m_light, effect, m_speed);
    m_bridge->update(pellanor::ResourceType::light, m_light.id, write.patch, write.optimistic);
}

void HomeEffectsEditor::stop()
{
    if (m_bridge) {
        pellanor::setEffect(*m_bridge, m_light.id, "no_effect");
    }
}

// Sets everything that depends on the light except the slider, so it must run after each change of
// m_light. With no running effect every tile goes inactive and Stop is disabled.
void HomeEffectsEditor::refresh()
{
    const std::optional<std::string> running = m_light.activeEffect();
    for (HomeEffectTile *tile : m_tiles) {
        tile->setActive(running && *running == tile->effect());
    }
    m_speedRow->setVisible(m_light.effectsV2.has_value());
    m_status->setText(running ? u"Running: "_s + homeEffectName(*running) : u"No effect running"_s);
    m_stop->setEnabled(running.has_value());
}

}
