/*
 * Edits one light's colour or white through three panes, a wheel, a chart and a temperature
 * slider, of which one shows at a time. The free functions turn a light's state into modes, ranges
 * and texts without touching widgets, and refresh() rebuilds the display from them, m_light and
 * m_mode. Edits run the other way: wheel, chart, hex field and colour well end in writeColor(),
 * slider and presets in writeMirek(). Both only send a command through the bridge and leave
 * m_light alone, so the new state has to come back through setLight().
 */
#include "features/home/inspector/HomeLightColorEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomeColorWell.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "shared/Buttons.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/GamutChart.h"
#include "shared/HueColorWheel.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;
using pellanor::Light;
using pellanor::XY;
namespace HueColor = pellanor::HueColor;

namespace vantrelisk
{

namespace
{

// Used when a light reports no mirek. Mirek is a million divided by kelvin, so this is about 2732
// K.
constexpr int defaultMirek = 366;

// A white preset: a circle in the preset's white with its symbol.
class WhitePresetButton final : public QToolButton
{
public:
    WhitePresetButton(const HomeWhitePreset &preset, QWidget *parent)
        : QToolButton(parent)
        , m_preset(preset)
    {
        setObjectName(u"preset-"_s + preset.name);
        setAutoRaise(true);
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setToolTip(homeWhitePresetHelp(preset.mirek, preset.name));
        setAccessibleName(preset.name);
    }

protected:
    // The base class is not called, so the style's own hover and pressed looks are not drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(1, 1, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFromRGB(HueColor::rgbFromMirek(m_preset.mirek)));
        painter.drawEllipse(disc);
        painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.12), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its outline, so the half-pixel inset keeps the one-pixel ring inside
        // the disc's edge.
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        paintSymbol(painter, m_preset.symbol, disc.adjusted(6, 6, -6, -6),
            withAlpha(Theme::color(Theme::shadow, palette()), 0.6));
    }

private:
    HomeWhitePreset m_preset;
};

// The child takes nearly all the width until it reaches maxWidth, since its stretch is 100 against
// 1 on each side; what is left over is then split evenly. The returned holder becomes the child's
// parent, and refresh() relies on that to hide the whole wheel pane.
QWidget *centred(QWidget *child, int maxWidth, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    child->setParent(holder);
    child->setMaximumWidth(maxWidth);
    row->addStretch(1);
    row->addWidget(child, 100);
    row->addStretch(1);
    return holder;
}

}

// These strings are what the settings store as well as part of the segments' object names, so
// changing one makes a saved choice unreadable.
QString rawValue(HomeColorMode mode)
{
    switch (mode) {
    case HomeColorMode::wheel:
        return u"wheel"_s;
    case HomeColorMode::cie:
        return u"cie"_s;
    case HomeColorMode::white:
        return u"white"_s;
    }
    return {};
}

// Compares against rawValue() instead of keeping a second table, so the two directions cannot
// drift apart. Empty or unknown text gives none.
std::optional<HomeColorMode> homeColorModeFromRaw(QStringView raw)
{
    for (HomeColorMode mode : { HomeColorMode::wheel, HomeColorMode::cie, HomeColorMode::white }) {
        if (raw == rawValue(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

QString homeColorModeLabel(HomeColorMode mode)
{
    switch (mode) {
    case HomeColorMode::wheel:
        return u"Wheel"_s;
    case HomeColorMode::cie:
        return u"CIE xy"_s;
    case HomeColorMode::white:
        return u"White"_s;
    }
    return {};
}

// Values beyond int stop at its limits instead of wrapping: 5,000,000,000 becomes 2,147,483,647.
int homeClampedInt(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(
        value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The wheel comes first because homeInitialColorMode() falls back to the front entry. A light with
// colour and temperature gets three modes, a white-only light one, and a light with neither an
// empty list.
std::vector<HomeColorMode> homeColorModes(const Light &light)
{
    std::vector<HomeColorMode> modes;
    if (light.supportsColor()) {
        modes = { HomeColorMode::wheel, HomeColorMode::cie };
    }
    if (light.supportsColorTemperature()) {
        modes.push_back(HomeColorMode::white);
    }
    return modes;
}

// A missing mirekValid counts as false, so the light is then treated as showing a colour.
bool homeInTemperatureMode(const Light &light)
{
    return light.colorTemperature && light.colorTemperature->mirekValid.value_or(false);
}

// What the light shows now outranks the stored choice: with "cie" stored, a light in temperature
// mode still opens on white. A light with neither colour nor temperature gets the wheel, although
// homeColorModes() lists nothing for it. Otherwise the stored mode is used if the light offers it.
HomeColorMode homeInitialColorMode(const Light &light, const QString &stored)
{
    if (homeInTemperatureMode(light) || !light.supportsColor()) {
        return light.supportsColorTemperature() ? HomeColorMode::white : HomeColorMode::wheel;
    }
    const std::vector<HomeColorMode> modes = homeColorModes(light);
    if (const auto mode = homeColorModeFromRaw(stored); mode && std::ranges::find(modes, *mode) != modes.end()) {
        return *mode;
    }
    return modes.empty() ? HomeColorMode::wheel : modes.front();
}

HomeMirekRange homeMirekRange(const Light &light)
{
    HomeMirekRange range;
    if (light.supportsColorTemperature()) {
        const auto &schema = *light.colorTemperature->mirekSchema;
        // One below the largest int, so the range's upper end (at least lower + 1) still fits.
        range.lower = homeClampedInt(std::min<std::int64_t>(schema.mirekMinimum, std::numeric_limits<int>::max() - 1));
        range.upper = homeClampedInt(schema.mirekMaximum);
    }
    // Keeps the range at least one mirek wide even when the reported ends are equal or reversed:
    // 300 to 200 becomes 300 to 301.
    range.upper = std::max(range.upper, range.lower + 1);
    return range;
}

// Takes a reported mirek whether or not mirekValid is set, and does not limit it to
// homeMirekRange().
int homeCurrentMirek(const Light &light)
{
    return light.colorTemperature && light.colorTemperature->mirek ? homeClampedInt(*light.colorTemperature->mirek)
                                                                   : defaultMirek;
}

// The ends swap because a high mirek is a low kelvin: a range of 200 to 500 mirek reads 2000–5000
// K.
QString homeMirekRangeCaption(const HomeMirekRange &range)
{
    return QString::number(HueColor::kelvinFromMirek(range.upper)) + u'–'
        + QString::number(HueColor::kelvinFromMirek(range.lower)) + u" K"_s;
}

QString homeWhitePresetHelp(int mirek, const QString &name)
{
    return name + u" — "_s + QString::number(HueColor::kelvinFromMirek(mirek)) + u" K"_s;
}

QString homeXYText(const XY &xy)
{
    return QString::asprintf("x %.4f  y %.4f", xy.x, xy.y);
}

// Gives a figure only for colours close to a white, since a temperature says nothing useful about
// a saturated colour. In temperature mode there is no estimate either.
std::optional<QString> homeApproximateKelvinText(const Light &light)
{
    if (!light.color || !light.color->xy || homeInTemperatureMode(light)) {
        return std::nullopt;
    }
    const XY xy = *light.color->xy;
    const double kelvin = HueColor::kelvinFromXY(xy);
    // Written as a negation so that a NaN, which fails both comparisons, is refused as well.
    if (!(kelvin > 1500 && kelvin < 12000)) {
        return std::nullopt;
    }
    const XY locus = HueColor::xyFromKelvin(kelvin);
    // The estimate is turned back into a point on the locus and compared with the real one.
    // Offsets of 0.01 in x and y are 0.014 apart and pass; 0.01 and 0.02 are 0.022 apart and give
    // no text.
    if (std::hypot(xy.x - locus.x, xy.y - locus.y) >= 0.02) {
        return std::nullopt;
    }
    // Rounds down to a step of 50: 2749 / 50 is cut to 54, which shows as 2700.
    return u"≈ "_s + QString::number(std::int64_t(std::trunc(kelvin / 50)) * 50) + u" K"_s;
}

// Built from xy alone, so dimming the light does not change the text. The colour well in refresh()
// uses the same conversion and therefore shows the same colour.
QString homeHexText(const Light &light)
{
    if (!light.color || !light.color->xy) {
        return {};
    }
    return pellanor::toQString(HueColor::rgb(*light.color->xy, 1.0, true).hex());
}

// Only the xy part of the typed colour is kept, so the hex shown once the light has taken it can
// differ from the one entered.
std::optional<XY> homeHexXY(const QString &text)
{
    const std::optional<pellanor::RGB> rgb = pellanor::RGB::fromHex(text.toStdString());
    return rgb ? std::optional(HueColor::xy(*rgb).xy) : std::nullopt;
}

// The settings are held by reference and must outlive the editor.
HomeLightColorEditor::HomeLightColorEditor(
    pellanor::BridgeConnection &bridge, QSettings &settings, Light light, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_settings(settings)
    , m_light(std::move(light))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    m_picker = new QWidget(this);
    auto *segments = new QHBoxLayout(m_picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_segments = new QButtonGroup(this);
    for (HomeColorMode mode : { HomeColorMode::wheel, HomeColorMode::cie, HomeColorMode::white }) {
        auto *segment = new QToolButton(m_picker);
        segment->setObjectName(u"mode-"_s + rawValue(mode));
        segment->setText(homeColorModeLabel(mode));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addWidget(segment);
        // The mode's number is the button's id: the click handler casts it back and refresh()
        // finds the segment by it.
        m_segments->addButton(segment, int(mode));
    }
    stack->addWidget(m_picker);
    // idClicked comes only from a user's click, so the setChecked() calls in refresh() do not lead
    // back into setMode().
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) { setMode(HomeColorMode(id)); });

    m_wheel = new HueColorWheel;
    m_wheel->setObjectName(u"wheel"_s);
    // The wheel was created without a parent; centred() gives it one.
    auto *wheelPane = centred(m_wheel, 260, this);
    wheelPane->setObjectName(u"wheelPane"_s);
    stack->addWidget(wheelPane);
    connect(m_wheel, &HueColorWheel::xyEdited, this, &HomeLightColorEditor::writeColor);

    m_chartPane = new QWidget(this);
    auto *chartStack = new QVBoxLayout(m_chartPane);
    chartStack->setContentsMargins(0, 0, 0, 0);
    chartStack->setSpacing(6);
    m_chart = new GamutChart;
    m_chart->setObjectName(u"chart"_s);
    m_chart->setCornerRadius(8);
    chartStack->addWidget(centred(m_chart, 300, m_chartPane));
    m_chartCaption = new QLabel(m_chartPane);
    m_chartCaption->setObjectName(u"chartCaption"_s);
    m_chartCaption->setWordWrap(true);
    m_chartCaption->setFont(sizedFont(9)); // the smaller caption size
    setTextRole(m_chartCaption, Theme::tertiaryLabel);
    chartStack->addWidget(m_chartCaption);
    stack->addWidget(m_chartPane);
    connect(m_chart, &GamutChart::xyEdited, this, &HomeLightColorEditor::writeColor);

    m_readout = new QWidget(this);
    auto *readout = new QHBoxLayout(m_readout);
    readout->setContentsMargins(0, 0, 0, 0);
    readout->setSpacing(8);
    m_xy = new QLabel(m_readout);
    m_xy->setObjectName(u"xy"_s);
    m_xy->setFont(monospacedFont(10));
    m_xy->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout->addWidget(m_xy);
    m_kelvin = new QLabel(m_readout);
    m_kelvin->setObjectName(u"kelvin"_s);
    m_kelvin->setFont(textFont(TextStyle::caption));
    setTextRole(m_kelvin, Theme::secondaryLabel);
    readout->addWidget(m_kelvin);
    readout->addStretch(1);
    m_hex = new QLineEdit(m_readout);
    m_hex->setObjectName(u"hex"_s);
    m_hex->setPlaceholderText(u"#RRGGBB"_s);
    m_hex->setFont(monospacedFont(10));
    m_hex->setFixedWidth(86);
    m_hex->setToolTip(u"Type a hex colour and press Return"_s);
    m_hex->setAccessibleName(m_hex->toolTip()); // its help is all that names it
    readout->addWidget(m_hex);
    m_well = new HomeColorWell(pellanor::RGB { .r = 1, .g = 1, .b = 1 }, m_readout);
    m_well->setObjectName(u"colourWell"_s);
    setSymbolHelp(m_well, u"System colour picker"_s);
    m_well->setFixedSize(36, 22);
    readout->addWidget(m_well);
    stack->addWidget(m_readout);
    // Only Return submits, so half-typed text is not sent.
    connect(m_hex, &QLineEdit::returnPressed, this, [this] { submitHex(m_hex->text()); });
    connect(m_well, &HomeColorWell::colorEdited, this, [this] { writeColor(HueColor::xy(m_well->color()).xy); });

    m_whitePane = new QWidget(this);
    auto *whiteStack = new QVBoxLayout(m_whitePane);
    whiteStack->setContentsMargins(0, 0, 0, 0);
    whiteStack->setSpacing(10);
    m_slider = new ColorTemperatureSlider(m_whitePane);
    m_slider->setObjectName(u"white"_s);
    m_slider->setFixedHeight(30);
    whiteStack->addWidget(m_slider);
    auto *presets = new QHBoxLayout;
    presets->setSpacing(6);
    for (const HomeWhitePreset &preset : HomeWhitePresets::all()) {
        auto *button = new WhitePresetButton(preset, m_whitePane);
        // The mirek is copied into the handler, which outlives the loop's reference.
        connect(button, &QToolButton::clicked, this, [this, mirek = preset.mirek] { writeMirek(mirek); });
        presets->addWidget(button);
    }
    presets->addStretch(1);
    m_rangeCaption = new QLabel(m_whitePane);
    m_rangeCaption->setObjectName(u"range"_s);
    m_rangeCaption->setFont(figureFont(TextStyle::caption));
    setTextRole(m_rangeCaption, Theme::tertiaryLabel);
    presets->addWidget(m_rangeCaption);
    whiteStack->addLayout(presets);
    stack->addWidget(m_whitePane);
    connect(m_slider, &ColorTemperatureSlider::mirekEdited, this, &HomeLightColorEditor::writeMirek);

    // Has to come last, because it ends in refresh(), which uses all the widgets built above.
    setMode(homeInitialColorMode(m_light, homeColorPickerMode.read(m_settings)));
}

void HomeLightColorEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each appearance chooses the mode again and reloads the hex field.
    m_shownHex.reset();
    // Reading the setting again also picks up a choice saved elsewhere since the editor was last
    // shown.
    setMode(homeInitialColorMode(m_light, homeColorPickerMode.read(m_settings)));
}

// Leaves m_mode as it is, so a light that switches between colour and white does not swap the open
// pane; the next showing chooses afresh.
void HomeLightColorEditor::setLight(Light light)
{
    m_light = std::move(light);
    refresh();
}

void HomeLightColorEditor::setMode(HomeColorMode mode)
{
    m_mode = mode;
    // Has to be current before the size check below, and refresh() would only update it
    // afterwards.
    m_modes = homeColorModes(m_light);
    // White never becomes the stored choice, so the wheel-or-chart preference survives a visit to white.
    if (m_modes.size() >= 2 && mode != HomeColorMode::white) {
        // The size check keeps a light without any modes, which falls back to the wheel, from
        // overwriting the saved preference.
        homeColorPickerMode.write(m_settings, rawValue(mode));
    }
    refresh();
}

void HomeLightColorEditor::refresh()
{
    m_modes = homeColorModes(m_light);
    m_picker->setVisible(m_modes.size() >= 2);
    for (HomeColorMode mode : { HomeColorMode::wheel, HomeColorMode::cie, HomeColorMode::white }) {
        QAbstractButton *segment = m_segments->button(int(mode));
        segment->setVisible(std::ranges::find(m_modes, mode) != m_modes.end());
        // In an exclusive group, unchecking the checked button has no effect; it is released when
        // the loop checks the new one.
        segment->setChecked(mode == m_mode);
    }
    // Hides the holder made by centred(), not just the wheel, so no empty row remains in the
    // stack.
    m_wheel->parentWidget()->setVisible(m_mode == HomeColorMode::wheel);
    m_chartPane->setVisible(m_mode == HomeColorMode::cie);
    m_readout->setVisible(m_mode != HomeColorMode::white);
    m_whitePane->setVisible(m_mode == HomeColorMode::white);

    const pellanor::Gamut gamut = m_light.gamut();
    const std::optional<XY> xy = m_light.color ? m_light.color->xy : std::nullopt;
    m_wheel->setGamut(gamut);
    m_wheel->setXY(xy);
    m_chart->setGamut(gamut);
    m_chart->setXY(xy);
    const std::optional<std::string> gamutType = m_light.color ? m_light.color->gamutType : std::nullopt;
    m_chartCaption->setText(u"Triangle: gamut "_s + pellanor::toQString(gamutType.value_or("C"))
        + u". Dashed: black-body locus (1700–10000 K)."_s);
    m_xy->setVisible(xy.has_value());
    m_xy->setText(xy ? homeXYText(*xy) : QString());
    const std::optional<QString> kelvin = homeApproximateKelvinText(m_light);
    m_kelvin->setVisible(kelvin.has_value());
    m_kelvin->setText(kelvin.value_or(QString()));
    const QString hex = homeHexText(m_light);
    // Text being typed survives a refresh as long as the light's own hex stays the same. After
    // showEvent() clears m_shownHex it matches nothing, not even an empty string, so the field is
    // always reloaded then.
    if (m_shownHex != hex) { // a new colour replaces whatever was typed
        m_shownHex = hex;
        m_hex->setText(hex);
    }
    m_well->setColor(xy ? HueColor::rgb(*xy, 1.0, true) : pellanor::RGB { .r = 1, .g = 1, .b = 1 });

    const HomeMirekRange range = homeMirekRange(m_light);
    m_slider->setRange(range.lower, range.upper);
    m_slider->setMirek(homeCurrentMirek(m_light));
    m_rangeCaption->setText(homeMirekRangeCaption(range));
}

// The transition time is read on each write, so a changed setting applies from the next edit.
void HomeLightColorEditor::writeColor(const XY &xy)
{
    if (m_bridge) {
        pellanor::setColor(*m_bridge, m_light.id, xy, std::nullopt, homeTransitionMs(m_settings));
    }
}

void HomeLightColorEditor::writeMirek(int mirek)
{
    if (m_bridge) {
        pellanor::setColorTemperature(*m_bridge, m_light.id, mirek, homeTransitionMs(m_settings));
    }
}

// Text that is not a hex colour sends nothing and stays in the field to be corrected.
void HomeLightColorEditor::submitHex(const QString &text)
{
    if (const std::optional<XY> xy = homeHexXY(text)) {
        writeColor(*xy);
    }
}

}
