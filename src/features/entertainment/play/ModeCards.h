#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QFrame>
#include <QString>
#include <QWidget>

#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/AudioAnalysis.h"
#include "pellanor/entertainment/ScreenSync.h"

class QLabel;
class QVariantAnimation;

namespace vantrelisk
{

class EntertainmentController;

// The Screen Sync preview of `size`: the picture inside black bars, one channel's sample box in it, and the box's
// outline colour (the hue at full brightness; white without a colour).
QRectF previewContentRect(const QSizeF &size, const pellanor::ScreenRegion &content);
QRectF previewSampleBox(const QRectF &content, const pellanor::ScreenRegion &sample);
pellanor::RGB previewBoxColor(const std::optional<pellanor::RGB> &color);

// Music's and Screen Sync's cards for the mode panel.
QWidget *makeMusicPanel(EntertainmentController &controller);
QWidget *makeScreenPanel(EntertainmentController &controller);

// A missing capture permission: what it is for, and a button that asks for it. The secondary button, when given,
// says in place where the desktop keeps the choice.
class PlayPermissionCallout final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayPermissionCallout)

public:
    using Button = std::pair<QString, std::function<void()>>;
    PlayPermissionCallout(const QString &text, Button primary, std::optional<Button> secondary,
        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A dot that flashes for 90 ms on every new beat, easing out as it lights and as it dims.
class BeatDot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BeatDot)

public:
    static constexpr double restStrength = 0.2;

    explicit BeatDot(QWidget *parent = nullptr);
    // A new count lights the dot; the first count it is given only sets where it starts.
    void setCount(std::int64_t count);
    bool isLit() const { return m_lit; }
    // The pink's strength as drawn now, between `restStrength` and 1.
    double strength() const { return m_strength; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fadeTo(double strength);

    QVariantAnimation *m_fade;
    std::optional<std::int64_t> m_count;
    bool m_lit = false;
    double m_strength = restStrength;
};

// The analysed bands as bars from the rainbow's start to four fifths of its cycle.
class SpectrumMeter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpectrumMeter)

public:
    explicit SpectrumMeter(QWidget *parent = nullptr);
    void setFeatures(const pellanor::AudioFeatures &features);
    // Bar i of n in a meter of `size`: standing on the bottom edge, 3 apart, at least 2 high.
    static QRectF bar(int index, int count, double level, const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> m_bands;
};

}
