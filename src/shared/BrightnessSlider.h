#pragma once

#include <optional>

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

#include "shared/CapsuleSlider.h"

class QPalette;

namespace vantrelisk
{

// Percent at pointer position x on a bar barWidth wide: within 1…100; an undefined quotient gives 100.
double brightnessAt(double x, double barWidth);
double brightnessFillWidth(double percent, double barWidth, double barHeight); // never narrower than the height
double brightnessFillOpacity(double percent, bool showsEnabled);
QString brightnessSymbol(double percent);
QString brightnessText(double percent); // rounded, "42%"
QString brightnessAccessibleValue(double percent); // truncated, "42 percent"
double brightnessIncremented(double percent);
double brightnessDecremented(double percent);
// The value a key gives: the arrows and page keys step like increment and decrement, Home and End go to 1 and
// 100. None for a key the bar does not use.
std::optional<double> brightnessAfterKey(double percent, int key);

// What a bar draws for a light over its track (`quaternaryLabel`): its fill's colour (`tintOn`) and strength, and
// the colours of its symbol and value, which read on whatever lies under them on any face the bar stands on.
struct BrightnessLook
{
    QColor tint;
    double opacity;
    QColor symbol;
    QColor text; // the value over the track
    QColor textOnFill; // the part of the value the fill reaches
    double fullFrom = 1; // where along the fill (0…1) its fade-in ends: it is whole under the value
};
// The fill's gradient for a bar whose fill spans `fill`: faint at its start, whole from `look.fullFrom` on.
QLinearGradient brightnessFillGradient(const QRectF &fill, const BrightnessLook &look);
BrightnessLook brightnessLook(
    const QColor &tint, double percent, bool showsEnabled, const QRectF &bar, const QPalette &palette);
// The value at the bar's trailing end, in the track's colour and, where the fill reaches under it, the fill's.
void paintBrightnessValue(
    QPainter &painter, const QRectF &bar, double percent, const BrightnessLook &look, const QString &text);

// A capsule bar that shows the caller's brightness and reports every press, drag movement and key. It never
// changes the value on its own apart from those reports.
class BrightnessSlider final : public CapsuleSlider
{
    Q_OBJECT

public:
    explicit BrightnessSlider(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double percent); // the caller's value; no signal

    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint); // drawn at a strength that shows on the face behind (`tintOn`)

    // Whether the fill is drawn at full strength; input works either way.
    bool showsEnabled() const { return m_showsEnabled; }
    void setShowsEnabled(bool showsEnabled);

    QString accessibleDefaultName() const override;
    QString accessibleValueText() const override;
    std::optional<Range> accessibleRange() const override;
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString &name) override;

signals:
    void valueEdited(double percent); // after value() has taken the new value; also when it stayed the same

protected:
    void editAt(double x) override;
    bool editByKey(int key) override;
    void paintBar(QPainter &painter, const QRectF &bar) override;

private:
    void setShownValue(double percent);
    void edit(double percent);

    double m_value = 0;
    QColor m_tint = Qt::yellow;
    bool m_showsEnabled = true;
};

}
