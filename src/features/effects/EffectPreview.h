#pragma once

#include <string>

#include <QObject>
#include <QWidget>

#include "shared/ControlAccessibility.h"

#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/entertainment/LightingCurves.h"

class QTimer;

namespace vantrelisk
{

struct PreviewBulb
{
    pellanor::RGB color;
    double level = 0; // how strongly the bulb shows, 0…1
};

// What bulb i of n shows for a catalogue effect at t seconds since 2001-01-01 UTC.
PreviewBulb previewLight(const std::string &itemID, int i, int n, double t, const pellanor::EntertainmentPalette &palette,
    const pellanor::CircadianCurve &curve);
// Seconds since 2001-01-01 00:00:00 UTC.
double previewTime(const QDateTime &date);

// One clock for every preview of a screen: twelve frames a second while running, none while paused.
class PreviewClock final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewClock)

public:
    explicit PreviewClock(QObject *parent = nullptr);
    void setRunning(bool running);
    bool isRunning() const;
    double now() const { return m_now; } // preview time of the last frame
    void setNow(double t); // for tests and shots: a fixed frame
    void tick();

signals:
    void ticked();

private:
    QTimer *m_timer;
    double m_now = 0;
};

// A row of round bulbs imitating an effect on a room of lights; a picture only, hidden from assistive technology.
class EffectPreview final : public QWidget, public AccessibleControl
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EffectPreview)

public:
    EffectPreview(std::string itemID, int bulbs, PreviewClock *clock, QWidget *parent = nullptr);
    void setLook(const pellanor::EntertainmentPalette &palette, const pellanor::CircadianCurve &curve);

    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    QString accessibleDefaultName() const override { return {}; }
    void updateAccessibleState(QAccessible::State &state) const override { state.invisible = true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_itemID;
    int m_bulbs;
    PreviewClock *m_clock;
    pellanor::EntertainmentPalette m_palette;
    pellanor::CircadianCurve m_curve;
};

}
