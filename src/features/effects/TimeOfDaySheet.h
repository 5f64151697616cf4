#pragma once

#include <vector>

#include <QWidget>

#include "pellanor/entertainment/LightEffects.h"

class QCheckBox;
class QGridLayout;

namespace vantrelisk
{

class CurveChart;

// The curve with one more point: an hour after the last in list order (at most 23:59) with its colour and
// brightness, or 01:00 at 2700 K and 60 % on an empty curve.
pellanor::CircadianCurve withAddedPoint(const pellanor::CircadianCurve &curve);
// The points in minute order (stable), or nothing when they already are.
std::optional<std::vector<pellanor::CircadianCurve::Point>> reorderedByMinute(
    const std::vector<pellanor::CircadianCurve::Point> &points);
// "2700 K": the whole kelvin, cut towards zero.
QString wholeKelvinText(double kelvin);

// The editor of the time-of-day curve and of its "already on" switch. It edits copies; only Save hands them back.
class TimeOfDaySheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeOfDaySheet)

public:
    static constexpr QSize sheetSize { 600, 620 };

    explicit TimeOfDaySheet(const pellanor::LightEffectConfig &config, QWidget *parent = nullptr);

    const pellanor::CircadianCurve &curve() const { return m_curve; }
    bool onlyOn() const { return m_onlyOn; }
    void startFrom(const pellanor::CircadianCurve &preset);
    void addPoint();
    void removePoint(const QUuid &id);
    void setMinute(const QUuid &id, int minute);
    void setKelvin(const QUuid &id, double kelvin);
    void setBrightness(const QUuid &id, double brightness);

signals:
    // The config handed in, with the edited curve and switch.
    void saved(const pellanor::LightEffectConfig &config);
    void cancelled();
    void smartScenes();

private:
    void minutesChanged();
    void rebuildRows();
    pellanor::CircadianCurve::Point *point(const QUuid &id);

    pellanor::LightEffectConfig m_config;
    pellanor::CircadianCurve m_curve;
    bool m_onlyOn;
    CurveChart *m_chart;
    QWidget *m_table;
    QGridLayout *m_grid;
};

}
