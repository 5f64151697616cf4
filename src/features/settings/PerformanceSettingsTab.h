#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QWidget>

#include "features/integration/IntegrationSettings.h"

class QAbstractButton;
class QLabel;
class QSlider;

namespace vantrelisk
{

struct PerformancePreset
{
    QString name;
    WriteLimitSettings limits;
};

// Gentle, Standard and Snappy, in the order of their segments; Standard is the default pacing.
const std::array<PerformancePreset, 3> &performancePresets();
// The first preset whose three intervals equal the limits exactly; none for custom limits.
std::optional<std::size_t> matchingPreset(const WriteLimitSettings &limits);

struct IntervalSlider
{
    QString title;
    double WriteLimitSettings::*field;
    int minimumMs;
    int maximumMs;
};

// Any request, same light, same room or zone.
const std::array<IntervalSlider, 3> &intervalSliders();

// The step of the stored intervals, and of a key press on their sliders.
inline constexpr int intervalStepMs = 10;
// A slider's raw value to the nearest 10 ms, halves away from zero.
double roundedToTen(double rawMs);
// Where the slider's handle stands for a stored interval, which may lie outside its range or be no number.
int sliderPosition(double ms, int minimumMs, int maximumMs);
// "80 ms": cut to whole milliseconds; an interval that is no number or too large for that shows a dash.
QString intervalText(double ms);
// "≈ 10" and "≈ 2.9", always with a point; a dash where the interval gives no rate.
QString lightRateText(const WriteLimitSettings &limits);
QString roomRateText(const WriteLimitSettings &limits);

// The pacing of writes to the bridges: three presets or a slider per interval. Every change is saved and handed
// to every connection at once.
class PerformanceSettingsTab final : public QWidget
{
    Q_OBJECT

public:
    explicit PerformanceSettingsTab(IntegrationSettings &settings, QWidget *parent = nullptr);

    // What a slider reports while it moves: rounded, stored, handed on.
    void sliderMoved(std::size_t slider, double rawMs);
    void choosePreset(std::size_t preset);

private:
    void refresh();

    IntegrationSettings &m_settings;
    std::array<QAbstractButton *, 3> m_presets {};
    QAbstractButton *m_custom = nullptr;
    std::array<QSlider *, 3> m_sliders {};
    std::array<QLabel *, 3> m_values {};
    QLabel *m_lightRate = nullptr;
    QLabel *m_roomRate = nullptr;
};

}
