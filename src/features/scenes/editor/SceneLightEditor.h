#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/RGB.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneDraft.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QComboBox;
class QStackedWidget;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class BrightnessSlider;
class ColorTemperatureSlider;
class GamutChart;
class HueSwitch;
class HueColorWheel;
class SceneHexField;
class SceneSwatchPicker;

// What the editor of one light's action offers and does to the action, as plain functions.
namespace SceneLightEditing
{

struct MirekRange
{
    int lower = 153;
    int upper = 500;
    bool operator==(const MirekRange &) const = default;
};

inline constexpr std::array<int, 6> whitePresets { 2200, 2700, 3000, 4000, 5000, 6500 }; // kelvin

pellanor::Gamut gamut(const pellanor::Light *light); // gamut C without a light
// The light's mirek schema when its minimum is below its maximum, else 153…500.
MirekRange mirekRange(const pellanor::Light *light);
// candle, fire and prism for a light the bridge does not know.
std::vector<std::string> offeredEffects(const pellanor::Light *light);
// The mirek a preset sets: 1,000,000 / K rounded, within the range.
int presetMirek(int kelvin, const MirekRange &range);
QString modeLabel(pellanor::SceneLightMode mode);
QString modeSymbol(pellanor::SceneLightMode mode);
// "x 0.4573  y 0.4100"
QString coordinates(const pellanor::XY &xy);
// A swatch's colour as stored: its chromaticity within the gamut.
pellanor::XY pickedXY(const pellanor::RGB &color, const pellanor::Gamut &gamut);
// The action fitted to a mode just chosen (already stored in it): a white within the range, an effect the light
// offers, gradient points seeded when fewer than two are held.
pellanor::SceneLightDraft prepare(pellanor::SceneLightDraft draft, pellanor::SceneLightMode mode,
    const pellanor::Light *light);

// The gradient points a light takes: its capability within 2…5, else 5.
int gradientPointLimit(const pellanor::Light *light);
// n points stepping 0.06 turns in hue from the colour, at least 0.6 saturated, within the gamut.
std::vector<pellanor::XY> seededGradient(const pellanor::XY &xy, int count, const pellanor::Gamut &gamut);
struct GradientEdit
{
    std::vector<pellanor::XY> points;
    int selected = 0;
    bool operator==(const GradientEdit &) const = default;
};
GradientEdit resizedGradient(const std::vector<pellanor::XY> &points, int count, int selected);
std::vector<pellanor::XY> reversedGradient(std::vector<pellanor::XY> points);
// The points followed by their reverse, resampled back to as many points.
std::vector<pellanor::XY> mirroredGradient(const std::vector<pellanor::XY> &points);
// "interpolated_palette_mirrored" reads "Palette Mirrored".
QString gradientStyleLabel(const std::string &raw);
// A marker id of the wheel as a point index; none when it is no number.
std::optional<int> markerIndex(const QString &id);

}

// The editor of one light's action in a scene: on, brightness, and the mode with its colour, white, gradient or
// effect. It edits its copy of the action and reports each change; only Blink reaches the bridge.
class SceneLightEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneLightEditor)

public:
    SceneLightEditor(pellanor::BridgeConnection &bridge, pellanor::SceneLightDraft draft,
        std::optional<pellanor::Light> light, std::vector<pellanor::RGB> otherColors, QWidget *parent = nullptr);

    const pellanor::SceneLightDraft &draft() const { return m_draft; }
    // The page's value, after Revert or a capture; a new mode is fitted as if it had been picked.
    void setDraft(const pellanor::SceneLightDraft &draft);
    void setOtherColors(std::vector<pellanor::RGB> colors);
    int selectedPoint() const { return m_selectedPoint; }
    bool usesChart() const { return m_useChart; }

    // What the controls do, callable as a click would.
    void chooseMode(pellanor::SceneLightMode mode);
    void choosePreset(int kelvin);
    void chooseEffect(const std::string &effect);
    void pickSwatch(const pellanor::RGB &color); // the colour's swatches, or the selected gradient point's
    void selectPoint(int index);
    void movePoint(const QString &markerID, const pellanor::XY &xy);
    void setPointCount(int count);
    void reversePoints();
    void mirrorPoints();
    void chooseStyle(const std::string &raw);
    void setUseChart(bool chart);

signals:
    void draftEdited(const pellanor::SceneLightDraft &draft);
    void applyToAllRequested();

private:
    void build();
    QWidget *buildHeader();
    QWidget *buildColorSection();
    QWidget *buildWhiteSection();
    QWidget *buildGradientSection();
    QWidget *buildEffectSection();
    void edit(pellanor::SceneLightDraft draft);
    void sync();
    void syncGradient();
    const pellanor::Light *light() const { return m_light ? &*m_light : nullptr; }

    pellanor::BridgeConnection &m_bridge;
    pellanor::SceneLightDraft m_draft;
    std::optional<pellanor::Light> m_light;
    std::vector<pellanor::RGB> m_otherColors;
    bool m_useChart = false;
    int m_selectedPoint = 0;
    bool m_syncing = false;

    HueSwitch *m_on = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_brightnessSection = nullptr;
    BrightnessSlider *m_brightness = nullptr;
    QWidget *m_modePicker = nullptr;
    QButtonGroup *m_modes = nullptr;
    QWidget *m_colorSection = nullptr;
    QStackedWidget *m_pickerStack = nullptr;
    HueColorWheel *m_wheel = nullptr;
    GamutChart *m_chart = nullptr;
    QButtonGroup *m_pickerKind = nullptr;
    SceneHexField *m_colorHex = nullptr;
    QLabel *m_coordinates = nullptr;
    QWidget *m_colorSwatches = nullptr;
    SceneSwatchPicker *m_colorSwatchPicker = nullptr;
    QWidget *m_whiteSection = nullptr;
    ColorTemperatureSlider *m_temperature = nullptr;
    QWidget *m_gradientSection = nullptr;
    QWidget *m_gradientStrip = nullptr;
    HueColorWheel *m_gradientWheel = nullptr;
    QHBoxLayout *m_pointButtons = nullptr;
    QSpinBox *m_pointCount = nullptr;
    QComboBox *m_style = nullptr;
    SceneHexField *m_pointHex = nullptr;
    QWidget *m_gradientSwatches = nullptr;
    SceneSwatchPicker *m_gradientSwatchPicker = nullptr;
    QWidget *m_effectSection = nullptr;
    std::vector<QPushButton *> m_effectTiles;
};

}
