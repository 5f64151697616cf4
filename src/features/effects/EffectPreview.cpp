#include "features/effects/EffectPreview.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QPainter>
#include <QTimer>

#include "pellanor/color/HueColor.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"

namespace vantrelisk
{

namespace
{

using pellanor::EffectNoise::fbm;
using pellanor::EffectNoise::hash;
using Palette = pellanor::EntertainmentPalette;

pellanor::RGB kelvinColor(double kelvin)
{
    return pellanor::HueColor::rgbFromKelvin(kelvin);
}

PreviewBulb dawn(double p)
{
    const pellanor::DawnSimulation::Step step = pellanor::DawnSimulation::sunrise(p, 4000, 100);
    return { pellanor::HueColor::rgb(step.xy, 1.0, true), std::max(step.brightness / 100, 0.05) };
}

}

PreviewBulb previewLight(const std::string &id, int i, int n, double t, const Palette &palette,
    const pellanor::CircadianCurve &curve)
{
    const double x = i;
    const double count = n;
    if (id == "candle") {
        const double f = fbm(x * 3.1, t * 2.2, 0.5, 3);
        return { kelvinColor(1900 + 500 * f), 0.45 + 0.5 * f };
    }
    if (id == "fire") {
        const double f = fbm(x * 3.1, t * 3.0, 0.5, 11);
        return { Palette::fire().ramp(0.45 + 0.5 * f), 0.35 + 0.65 * f };
    }
    if (id == "sparkle") {
        const double h = hash(i, std::int64_t(t * 4), 7, 0);
        return h > 0.82 ? PreviewBulb { { 1, 1, 1 }, 1.0 } : PreviewBulb { kelvinColor(2700), 0.45 };
    }
    if (id == "glisten") {
        const double u = 0.5 + 0.5 * std::sin(t * 2.4 - x * 0.9);
        return { kelvinColor(3600 + 1800 * u), 0.45 + 0.5 * u };
    }
    if (id == "opal") {
        return { Palette::pastel().colorAt(t / 14 + x * 0.07), 0.8 };
    }
    if (id == "prism") {
        return { Palette::rainbow().colorAt(t / 10 + (x / count) * 0.5), 0.9 };
    }
    if (id == "underwater") {
        const double u = 0.5 + 0.5 * std::sin(x * 1.1 + t * 1.3);
        return { Palette::ocean().colorAt(t / 30 + u * 0.6), 0.5 + 0.45 * u };
    }
    if (id == "cosmos") {
        const double h = hash(i, std::int64_t(t * 2), 13, 0);
        return h > 0.88 ? PreviewBulb { { 0.85, 0.85, 1.0 }, 1.0 }
                        : PreviewBulb { Palette::synthwave().colorAt(0.35 + 0.2 * std::sin(t * 0.25 + x)), 0.5 };
    }
    if (id == "sunbeam") {
        const double u = 0.5 + 0.5 * std::sin(x * 0.6 + t * 0.9);
        return { kelvinColor(2600 + 900 * u), 0.6 + 0.4 * u };
    }
    if (id == "enchant") {
        const double u = 0.5 + 0.5 * std::sin(x * 0.8 + t / 3);
        return { Palette::synthwave().colorAt(0.1 + 0.3 * u), 0.75 };
    }
    if (id == "colorLoop") {
        return { palette.colorAt(t / 12), 0.9 };
    }
    if (id == "colorWave") {
        return { palette.colorAt(t / 10 + x / count), 0.9 };
    }
    if (id == "breathe") {
        const double u = 0.5 + 0.5 * std::sin(t * 1.2);
        return { palette.colorAt(t / 40), 0.12 + 0.88 * u };
    }
    if (id == "disco") {
        return { palette.colorAt(hash(i, std::int64_t(t * 3), 5, 0)), 1.0 };
    }
    if (id == "sunrise" || id == "sunset") {
        const double cycle = t / 7 - std::trunc(t / 7);
        return dawn(id == "sunrise" ? cycle : 1 - cycle);
    }
    if (id == "timeOfDay") {
        const double m = 360 + (x / std::max(count - 1, 1.0)) * 1020;
        const pellanor::CircadianCurve::Value value = curve.value(m);
        return { kelvinColor(value.kelvin), 0.2 + 0.8 * value.brightness / 100 };
    }
    return { { 1, 1, 1 }, 0.6 };
}

double previewTime(const QDateTime &date)
{
    static constexpr qint64 referenceMs = 978'307'200'000; // 2001-01-01 00:00:00 UTC
    return double(date.toMSecsSinceEpoch() - referenceMs) / 1000.0;
}

PreviewClock::PreviewClock(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_now(previewTime(QDateTime::currentDateTimeUtc()))
{
    m_timer->setInterval(1000 / 12);
    connect(m_timer, &QTimer::timeout, this, &PreviewClock::tick);
}

void PreviewClock::setRunning(bool running)
{
    if (running) {
        m_timer->start();
    } else {
        m_timer->stop();
    }
}

bool PreviewClock::isRunning() const
{
    return m_timer->isActive();
}

void PreviewClock::setNow(double t)
{
    m_now = t;
    emit ticked();
}

void PreviewClock::tick()
{
    m_now = previewTime(QDateTime::currentDateTimeUtc());
    emit ticked();
}

EffectPreview::EffectPreview(std::string itemID, int bulbs, PreviewClock *clock, QWidget *parent)
    : QWidget(parent)
    , m_itemID(std::move(itemID))
    , m_bulbs(bulbs)
    , m_clock(clock)
    , m_palette(Palette::rainbow())
    , m_curve(pellanor::CircadianCurve::standard())
{
    installControlAccessibility();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(clock, &PreviewClock::ticked, this, [this] {
        if (isVisible()) {
            update();
        }
    });
}

void EffectPreview::setLook(const Palette &palette, const pellanor::CircadianCurve &curve)
{
    m_palette = palette;
    m_curve = curve;
    update();
}

void EffectPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The stage's grey: the 0.11 of a lighter desktop would all but vanish on this one's dark window.
    painter.setBrush(Theme::color(Theme::stageBackdrop, palette()));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    if (m_bulbs <= 0) {
        return;
    }
    const double w = width();
    const double h = height();
    const double slot = w / m_bulbs;
    const double d = std::min(slot * 0.62, h * 0.56);
    const double t = m_clock->now();
    for (int i = 0; i < m_bulbs; ++i) {
        const PreviewBulb bulb = previewLight(m_itemID, i, m_bulbs, t, m_palette, m_curve);
        QColor color = colorFromRGB(bulb.color);
        color.setAlphaF(float(std::clamp(0.15 + 0.85 * bulb.level, 0.0, 1.0)));
        painter.setBrush(color);
        painter.drawEllipse(QRectF((i + 0.5) * slot - d / 2, h / 2 - d / 2, d, d));
    }
}

}
