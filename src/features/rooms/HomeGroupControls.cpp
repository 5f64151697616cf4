/*
 * Builds and drives the controls for a group of lights: a brightness slider, a colour wheel with
 * two modes, and a white slider with preset buttons. The widgets' edit signals send commands to
 * the group or to a single light, each with the transition read from the settings at that moment.
 * In the other direction, refresh() writes the kept records and the card's own values (mode, wheel
 * colour, white value, selected light) into the widgets. New records through setGroup() leave
 * those own values alone, whereas seed() takes the wheel colour and white value from the lights
 * when the card comes into view.
 */
#include "features/rooms/HomeGroupControls.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "features/home/HomeSmallViews.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/BrightnessSlider.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;
using pellanor::Light;

namespace vantrelisk
{

namespace
{

// Also the side of the square wheel and the width the caption is elided to, so the three stay in
// line.
constexpr int colorColumnWidth = 220;
constexpr int swatchSide = 26;

}

QList<ColorMarker> homeControlMarkers(const std::vector<Light> &lights)
{
    QList<ColorMarker> markers;
    for (const Light &light : lights) {
        // The order of the tests matters: light.color is dereferenced once supportsColor() holds,
        // which relies on that call meaning that a colour record is present. The xy is tested last
        // because it is dereferenced below.
        if (!light.supportsColor() || !light.isOn() || !light.color->xy) {
            continue;
        }
        // The marker carries the light's id, which markerSelected and markerMoved hand back to
        // name the light to select or recolour.
        markers.append(ColorMarker { .id = pellanor::toQString(light.id),
            .xy = *light.color->xy,
            .label = homeMarkerLabel(light.metadata ? light.metadata->name : std::nullopt) });
    }
    return markers;
}

std::optional<QString> homeWheelSelection(
    pellanor::BridgeConnection &connection, const std::optional<std::string> &selectedLight)
{
    if (!selectedLight || !connection.light(*selectedLight)) {
        return std::nullopt;
    }
    return pellanor::toQString(*selectedLight);
}

QString homeWheelCaption(pellanor::BridgeConnection &connection, const std::optional<std::string> &selectedLight)
{
    // A selected light that the store no longer holds falls through to the hint, just as no
    // selection does.
    if (selectedLight) {
        if (const auto light = connection.light(*selectedLight)) {
            return pellanor::toQString(light->name());
        }
    }
    return u"Drag a light\u2019s dot"_s;
}

QString homeControlsSummary(int colorLights, int whiteLights, int lights)
{
    // The first two counts overlap, as a light that supports both is in each: two such lights read
    // "2 colour · 2 white-adjustable · 2 total".
    return QString::number(colorLights) + u" colour \u00B7 "_s + QString::number(whiteLights)
        + u" white-adjustable \u00B7 "_s + QString::number(lights) + u" total"_s;
}

QString homeWhitePresetToolTip(const HomeWhitePreset &preset)
{
    return preset.name + u" \u2014 "_s + QString::number(preset.kelvin()) + u" K"_s;
}

HomeWhitePresetButton::HomeWhitePresetButton(const HomeWhitePreset &preset, QWidget *parent)
    : QAbstractButton(parent)
    , m_preset(preset)
{
    setObjectName(u"whitePreset"_s);
    setToolTip(homeWhitePresetToolTip(preset));
    setAccessibleName(preset.name);
    setCursor(Qt::PointingHandCursor);
    // sizeHint() and paintEvent() both measure with font(), so this font also decides the button's
    // height and the size of its symbol.
    setFont(textFont(TextStyle::caption));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HomeWhitePresetButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The height adds up a margin of 6, the swatch, a gap of 4, one text line and a margin of 6,
    // so a line height of 15 gives 6 + 26 + 4 + 15 + 6 = 57. paintEvent() places its parts by the
    // same numbers, so the two must change together. A name 100 wide asks for 112; one 70 wide
    // stays at the least width, 96.
    return { std::max(96, metrics.horizontalAdvance(m_preset.name) + 12), 6 + swatchSide + 4 + metrics.height() + 6 };
}

QSize HomeWhitePresetButton::minimumSizeHint() const
{
    // The hint is also the floor, so a layout that respects it does not cut off the swatch or the
    // name.
    return sizeHint();
}

void HomeWhitePresetButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    // The quaternary fill at half strength.
    const QColor wash = withAlpha(Theme::color(Theme::label, palette()), isDown() ? 0.1 : 0.05);
    painter.setBrush(wash);
    painter.drawRoundedRect(box, 8, 8);

    const QRectF swatch((width() - swatchSide) / 2.0, 6, swatchSide, swatchSide);
    // Mirek is a million divided by kelvin, so 250 mirek becomes 4000 K. The floor of 1 keeps a
    // zero or negative value from dividing by zero or giving a negative temperature.
    painter.setBrush(colorFromRGB(pellanor::HueColor::rgbFromKelvin(1'000'000.0 / std::max(m_preset.mirek, 1))));
    painter.drawEllipse(swatch);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.1), 1));
    // Half a pixel in, so the outline of width 1 stays inside the filled circle instead of
    // straddling its edge.
    painter.drawEllipse(swatch.adjusted(0.5, 0.5, -0.5, -0.5));
    // The symbol's box is as high as a text line and centred in the swatch: for a height of 16
    // each edge moves in by (26 - 16) / 2 = 5.
    const int symbol = QFontMetrics(font()).height();
    paintSymbol(painter, m_preset.symbol, swatch.adjusted((swatchSide - symbol) / 2.0, (swatchSide - symbol) / 2.0,
                                              -(swatchSide - symbol) / 2.0, -(swatchSide - symbol) / 2.0),
        withAlpha(Theme::color(Theme::shadow, palette()), 0.6));

    // The name reads on the wash, as every label on a faint fill does.
    painter.setPen(inkOnFaintFill(Theme::color(Theme::label, palette()), wash, palette()));
    const QFontMetrics metrics(font());
    painter.drawText(QRectF(0, swatch.bottom() + 4, width(), metrics.height()), Qt::AlignCenter,
        metrics.elidedText(m_preset.name, Qt::ElideRight, width() - 4));
}

// Builds the widgets once; later updates set their values and visibility. Members are initialised
// in the order of their declaration, so m_colorColumn must stay declared before m_wheel and
// m_caption, and m_whiteColumn before m_white and m_summary, which take them as parents.
HomeGroupControls::HomeGroupControls(
    const ScreenContext &context, const pellanor::HueGroup &group, const std::vector<Light> &lights, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_group(group)
    , m_lights(lights)
    , m_card(new HomeCard(u"Controls"_s, u"slider.horizontal.3"_s, this))
    , m_transition(new HomeTransitionMenu(context.settings))
    , m_brightness(new BrightnessSlider)
    , m_colorColumn(new QWidget)
    , m_wheel(new HueColorWheel(m_colorColumn))
    , m_mode(new QButtonGroup(this))
    , m_caption(new QLabel(m_colorColumn))
    , m_whiteColumn(new QWidget)
    , m_white(new ColorTemperatureSlider(m_whiteColumn))
    , m_summary(new QLabel(m_whiteColumn))
{
    setObjectName(u"groupControls"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    m_card->setAccessory(m_transition);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_brightness->setObjectName(u"groupBrightness"_s);
    m_brightness->setFixedHeight(32);
    column->addWidget(m_brightness);

    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    row->setAlignment(Qt::AlignTop);

    m_colorColumn->setObjectName(u"colorColumn"_s);
    m_colorColumn->setFixedWidth(colorColumnWidth);
    auto *colorLayout = new QVBoxLayout(m_colorColumn);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    colorLayout->setSpacing(8);
    m_wheel->setObjectName(u"groupWheel"_s);
    m_wheel->setGamut(pellanor::HueColor::gamutC);
    m_wheel->setFixedSize(colorColumnWidth, colorColumnWidth);
    colorLayout->addWidget(m_wheel, 0, Qt::AlignHCenter);
    auto *picker = new QWidget(m_colorColumn);
    picker->setObjectName(u"wheelMode"_s);
    picker->setFixedWidth(200);
    picker->setToolTip(u"Drag one colour for the whole group, or move each light\u2019s marker"_s);
    auto *pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    for (const auto &[title, id] : { std::pair(u"All lights"_s, 0), std::pair(u"Individually"_s, 1) }) {
        auto *segment = new QPushButton(title, picker);
        segment->setObjectName(id == 0 ? u"allLights"_s : u"individually"_s);
        segment->setCheckable(true);
        // The button ids stand for the mode: 1 is "Individually". The idClicked handler and
        // setIndividually() both rely on these two numbers.
        m_mode->addButton(segment, id);
        pickerRow->addWidget(segment);
    }
    m_mode->setExclusive(true);
    m_mode->button(0)->setChecked(true);
    colorLayout->addWidget(picker, 0, Qt::AlignHCenter);
    m_caption->setObjectName(u"wheelCaption"_s);
    m_caption->setFont(textFont(TextStyle::caption));
    m_caption->setAlignment(Qt::AlignHCenter);
    setTextRole(m_caption, Theme::secondaryLabel);
    colorLayout->addWidget(m_caption);
    colorLayout->addStretch(1);
    row->addWidget(m_colorColumn, 0, Qt::AlignTop);

    m_whiteColumn->setObjectName(u"whiteColumn"_s);
    auto *whiteLayout = new QVBoxLayout(m_whiteColumn);
    whiteLayout->setContentsMargins(0, 0, 0, 0);
    whiteLayout->setSpacing(12);
    auto *whiteTitle = new QLabel(u"White"_s, m_whiteColumn);
    whiteTitle->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    whiteLayout->addWidget(whiteTitle);
    m_white->setObjectName(u"whiteSlider"_s);
    // In mirek a smaller number is a cooler white: 153 is about 6536 K and 500 is 2000 K.
    m_white->setRange(153, 500);
    m_white->setFixedHeight(30);
    whiteLayout->addWidget(m_white);
    auto *presets = new QWidget(m_whiteColumn);
    auto *grid = new AdaptiveGridLayout(96, 1000, 8, presets);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const HomeWhitePreset &preset : HomeWhitePresets::all()) {
        auto *button = new HomeWhitePresetButton(preset, presets);
        grid->addWidget(button);
        m_presets.append(button);
        // The preset is captured by value, so the handler does not depend on the list that the
        // loop walks through.
        connect(button, &QAbstractButton::clicked, this, [this, preset] {
            // Kept as well as sent, because refresh() writes m_mirek back into the slider and
            // would otherwise return it to the older value.
            m_mirek = preset.mirek;
            m_white->setMirek(m_mirek);
            pellanor::setColorTemperature(
                m_context.connection, m_group, preset.mirek, homeTransitionMs(m_context.settings));
        });
    }
    whiteLayout->addWidget(presets);
    m_summary->setObjectName(u"controlsSummary"_s);
    m_summary->setFont(textFont(TextStyle::caption));
    setTextRole(m_summary, Theme::tertiaryLabel);
    whiteLayout->addWidget(m_summary);
    whiteLayout->addStretch(1);
    row->addWidget(m_whiteColumn, 1, Qt::AlignTop);
    // The row's columns get `content` as their parent here, when the row joins a layout that
    // belongs to a widget.
    column->addLayout(row);
    m_card->setContent(content);

    connect(m_brightness, &BrightnessSlider::valueEdited, this, [this](double percent) {
        // The percentage is not kept in the card; refresh() reads the brightness back from the
        // grouped light.
        pellanor::setBrightness(m_context.connection, m_group, percent, homeTransitionMs(m_context.settings));
    });
    connect(m_wheel, &HueColorWheel::xyEdited, this, [this](const pellanor::XY &xy) {
        // In this mode colours change through the markers alone. The early return keeps such an
        // edit from recolouring the whole group, and clearing the xy takes the wheel's own point
        // away again.
        if (m_individually) {
            m_wheel->setXY(std::nullopt); // no markers: nothing to move
            return;
        }
        m_wheelXY = xy;
        pellanor::setColor(m_context.connection, m_group, xy, homeTransitionMs(m_context.settings));
    });
    connect(m_wheel, &HueColorWheel::markerSelected, this, [this](const QString &id) {
        m_selectedLight = pellanor::toStdString(id);
        refresh();
    });
    connect(m_wheel, &HueColorWheel::markerMoved, this, [this](const QString &id, const pellanor::XY &xy) {
        // Changes the one light behind the marker. m_wheelXY stays as it was, so going back to
        // "All lights" shows the last colour kept for the group.
        pellanor::setColor(m_context.connection, pellanor::toStdString(id), xy, std::nullopt,
            homeTransitionMs(m_context.settings));
    });
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) { setIndividually(id == 1); });
    connect(m_white, &ColorTemperatureSlider::mirekEdited, this, [this](int mirek) {
        m_mirek = mirek;
        pellanor::setColorTemperature(m_context.connection, m_group, mirek, homeTransitionMs(m_context.settings));
    });
    refresh();
}

// The wheel's colour and the white value stay as they are, so an incoming update does not move
// what the user has just set. The brightness, by contrast, follows the store in refresh().
void HomeGroupControls::setGroup(const pellanor::HueGroup &group, const std::vector<Light> &lights)
{
    m_group = group;
    m_lights = lights;
    refresh();
}

// With no light lit the seed is empty and the card goes on showing what it had, which at the start
// is no wheel colour and 366 mirek.
void HomeGroupControls::seed()
{
    const HomeControlsSeed seeded = homeControlsSeed(m_lights);
    if (seeded.wheelXY) {
        m_wheelXY = seeded.wheelXY;
    }
    if (seeded.mirek) {
        m_mirek = *seeded.mirek;
    }
    refresh();
}

void HomeGroupControls::setIndividually(bool individually)
{
    m_individually = individually;
    // After a click the segment is already checked; this matters for calls from code. Checking a
    // button this way emits no idClicked, so it does not lead back here.
    m_mode->button(individually ? 1 : 0)->setChecked(true);
    refresh();
}

void HomeGroupControls::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They do not seed, so the values the user has set stay.
    if (!event->spontaneous()) {
        seed();
    }
}

// Sends no command itself, so it may run after any change of records or of the card's own values.
void HomeGroupControls::refresh()
{
    pellanor::BridgeConnection &connection = m_context.connection;
    const auto grouped = pellanor::groupedLight(connection, m_group);
    // A missing grouped light, dimming record or brightness value shows as 0.
    const double brightness = grouped && grouped->dimming && grouped->dimming->brightness
        ? *grouped->dimming->brightness
        : 0.0;
    m_brightness->setValue(brightness);
    m_brightness->setShowsEnabled(grouped && grouped->isOn());
    m_brightness->setTint(homeTint(m_lights));
    m_brightness->setAccessibleName(pellanor::toQString(m_group.name()) + u" brightness"_s);

    int colorLights = 0;
    int whiteLights = 0;
    for (const Light &light : m_lights) {
        colorLights += light.supportsColor() ? 1 : 0;
        whiteLights += light.supportsColorTemperature() ? 1 : 0;
    }
    // A column without a light it could control is hidden, so a group of lights that only dim
    // keeps just the brightness slider. The summary sits in the white column and disappears with
    // it.
    m_colorColumn->setVisible(colorLights > 0);
    m_whiteColumn->setVisible(whiteLights > 0);

    // The wheel shows either markers with a selection or one point for the group. Each branch
    // therefore also clears what the other one set.
    if (m_individually) {
        m_wheel->setMarkers(homeControlMarkers(m_lights));
        m_wheel->setSelection(homeWheelSelection(connection, m_selectedLight));
        m_wheel->setXY(std::nullopt);
        const QString caption = homeWheelCaption(connection, m_selectedLight);
        // The column's width is fixed, so a long light name is shortened here and given whole in
        // the tooltip.
        m_caption->setText(QFontMetrics(m_caption->font()).elidedText(caption, Qt::ElideRight, colorColumnWidth));
        m_caption->setToolTip(caption);
    } else {
        m_wheel->setMarkers({});
        m_wheel->setSelection(std::nullopt);
        m_wheel->setXY(m_wheelXY);
    }
    m_caption->setVisible(m_individually);
    m_white->setMirek(m_mirek);
    m_summary->setText(homeControlsSummary(colorLights, whiteLights, int(m_lights.size())));
}

}
