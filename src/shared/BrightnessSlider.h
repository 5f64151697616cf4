#pragma once

#include <optional>

#include <QColor>

#include "shared/CapsuleSlider.h"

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
    // The fill's strength and the symbol's and the value's colours as last worked out, for what the bar then drew:
    // finding them weighs many contrasts, and a bar repaints with every change of its light.
    struct Marks
    {
        quint64 tint = 0;
        qint64 palette = 0;
        double value = -1;
        bool showsEnabled = false;
        QRectF bar;
        double opacity = 0; // the fill's
        QColor symbol;
        QColor text;
    };
    void updateMarks(
        const QRectF &bar, const QRectF &fill, const QColor &tint, const QColor &trackColor, const QString &text);
    Marks m_marks;
};

}
