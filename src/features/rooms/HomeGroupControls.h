#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "features/home/HomeSupport.h"
#include "features/rooms/HomeGroupControlsModel.h"
#include "pellanor/color/XY.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "shared/HueColorWheel.h"
#include "shell/ScreenContext.h"

class QButtonGroup;
class QLabel;
class QPushButton;

namespace vantrelisk
{

class AdaptiveGridLayout;
class BrightnessSlider;
class ColorTemperatureSlider;
class HomeCard;
class HomeTransitionMenu;

// One marker per lit colour light with an xy, in the lights' order.
QList<ColorMarker> homeControlMarkers(const std::vector<pellanor::Light> &lights);

// The light the wheel moves: the selected one while the store still holds it (on or off); none for a light that
// is gone, so a drag picks the nearest marker.
std::optional<QString> homeWheelSelection(
    pellanor::BridgeConnection &connection, const std::optional<std::string> &selectedLight);
// The caption under the wheel in the "Individually" mode.
QString homeWheelCaption(pellanor::BridgeConnection &connection, const std::optional<std::string> &selectedLight);
// "2 colour · 3 white-adjustable · 4 total"
QString homeControlsSummary(int colorLights, int whiteLights, int lights);
// "Concentrate — 4292 K"
QString homeWhitePresetToolTip(const HomeWhitePreset &preset);

// One white preset: a swatch of its white with its symbol, and its name.
class HomeWhitePresetButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HomeWhitePresetButton(const HomeWhitePreset &preset, QWidget *parent = nullptr);
    const HomeWhitePreset &preset() const { return m_preset; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HomeWhitePreset m_preset;
};

// The "Controls" card of a room or zone page: the group's brightness, a colour wheel for all its lights or each
// light by its marker, and the white slider with its presets. Every change goes out at once with the user's
// default transition; the connection's scheduler merges and paces a drag's writes.
class HomeGroupControls final : public QWidget
{
    Q_OBJECT

public:
    HomeGroupControls(const ScreenContext &context, const pellanor::HueGroup &group,
        const std::vector<pellanor::Light> &lights, QWidget *parent = nullptr);

    // The page's current records; redraws without seeding.
    void setGroup(const pellanor::HueGroup &group, const std::vector<pellanor::Light> &lights);
    // Takes the wheel's colour and the white value from the lit lights.
    void seed();

    std::optional<pellanor::XY> wheelXY() const { return m_wheelXY; }
    bool individually() const { return m_individually; }
    void setIndividually(bool individually);
    std::optional<std::string> selectedLight() const { return m_selectedLight; }
    int mirek() const { return m_mirek; }

    BrightnessSlider *brightness() const { return m_brightness; }
    HueColorWheel *wheel() const { return m_wheel; }
    ColorTemperatureSlider *whiteSlider() const { return m_white; }
    QWidget *colorColumn() const { return m_colorColumn; }
    QWidget *whiteColumn() const { return m_whiteColumn; }
    QLabel *caption() const { return m_caption; }
    QLabel *summary() const { return m_summary; }
    QList<HomeWhitePresetButton *> presets() const { return m_presets; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    ScreenContext m_context;
    pellanor::HueGroup m_group;
    std::vector<pellanor::Light> m_lights;
    std::optional<pellanor::XY> m_wheelXY;
    bool m_individually = false;
    std::optional<std::string> m_selectedLight;
    int m_mirek = 366;

    HomeCard *m_card;
    HomeTransitionMenu *m_transition;
    BrightnessSlider *m_brightness;
    QWidget *m_colorColumn;
    HueColorWheel *m_wheel;
    QButtonGroup *m_mode;
    QLabel *m_caption;
    QWidget *m_whiteColumn;
    ColorTemperatureSlider *m_white;
    QList<HomeWhitePresetButton *> m_presets;
    QLabel *m_summary;
};

}
