#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QPointer>
#include <QSettings>
#include <QWidget>

#include "pellanor/color/XY.h"
#include "pellanor/core/Setting.h"
#include "pellanor/model/Light.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QToolButton;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class ColorTemperatureSlider;
class GamutChart;
class HomeColorWell;
class HueColorWheel;

enum class HomeColorMode
{
    wheel,
    cie,
    white
};
QString rawValue(HomeColorMode mode);
std::optional<HomeColorMode> homeColorModeFromRaw(QStringView raw); // exactly a raw value
QString homeColorModeLabel(HomeColorMode mode);

// The wheel-or-chart choice last made, shared by every light; never "white".
inline const pellanor::Setting<QString> homeColorPickerMode { QStringLiteral("home.colorPickerMode"), QStringLiteral("wheel") };

// A bridge integer brought into the int range, so no conversion wraps.
int homeClampedInt(std::int64_t value);

std::vector<HomeColorMode> homeColorModes(const pellanor::Light &light);
// The mode the editor opens in: white for a light showing a white, else the stored wheel or chart when offered.
HomeColorMode homeInitialColorMode(const pellanor::Light &light, const QString &stored);
bool homeInTemperatureMode(const pellanor::Light &light);
struct HomeMirekRange
{
    int lower = 153;
    int upper = 500; // above lower
};
HomeMirekRange homeMirekRange(const pellanor::Light &light);
int homeCurrentMirek(const pellanor::Light &light); // 366 without one
QString homeMirekRangeCaption(const HomeMirekRange &range); // warm end first: "2000–6536 K"
QString homeWhitePresetHelp(int mirek, const QString &name); // "Relax — 2237 K"
QString homeXYText(const pellanor::XY &xy); // "x 0.3127  y 0.3290"
// "≈ 2700 K" for a colour near the black-body locus, on a light not showing a white.
std::optional<QString> homeApproximateKelvinText(const pellanor::Light &light);
QString homeHexText(const pellanor::Light &light); // "#RRGGBB" of the colour at full brightness, empty without xy
std::optional<pellanor::XY> homeHexXY(const QString &text); // none for text that is not six hex digits

// The colour section of the light inspector: wheel, CIE chart, hex and the colour panel for colour, the white slider
// and presets for white, and a readout of the light's colour. Every change is one write of the light.
class HomeLightColorEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightColorEditor)

public:
    HomeLightColorEditor(pellanor::BridgeConnection &bridge, QSettings &settings, pellanor::Light light,
        QWidget *parent = nullptr);
    void setLight(pellanor::Light light);

    HomeColorMode mode() const { return m_mode; }
    void setMode(HomeColorMode mode);
    void writeColor(const pellanor::XY &xy);
    void writeMirek(int mirek);
    void submitHex(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    QSettings &m_settings;
    pellanor::Light m_light;
    HomeColorMode m_mode = HomeColorMode::wheel;
    std::vector<HomeColorMode> m_modes;
    QWidget *m_picker = nullptr;
    QButtonGroup *m_segments = nullptr;
    HueColorWheel *m_wheel = nullptr;
    QWidget *m_chartPane = nullptr;
    GamutChart *m_chart = nullptr;
    QLabel *m_chartCaption = nullptr;
    QWidget *m_whitePane = nullptr;
    ColorTemperatureSlider *m_slider = nullptr;
    QLabel *m_rangeCaption = nullptr;
    QWidget *m_readout = nullptr;
    QLabel *m_xy = nullptr;
    QLabel *m_kelvin = nullptr;
    QLineEdit *m_hex = nullptr;
    HomeColorWell *m_well = nullptr;
    std::optional<QString> m_shownHex;
};

}
