#pragma once

#include <optional>

#include <QColor>
#include <QList>

#include "shared/CapsuleSlider.h"

namespace vantrelisk
{

double temperatureKelvin(int mirek); // 1,000,000 / max(mirek, 1), unrounded
QColor temperatureColor(double kelvin);
// 1 at the cool end (lower), 0 at the warm end (upper); outside the range beyond those.
double temperaturePosition(int mirek, int lower, int upper);
// The mirek under pointer position x: upper at the leading edge, lower at the trailing edge.
int mirekAt(double x, double barWidth, int lower, int upper);
QList<int> temperatureStops(int lower, int upper); // upper, upper - 40, … down to the last one not below lower
double temperatureKnobX(double position, double barWidth, double barHeight); // kept inside the bar
QString kelvinText(int mirek); // "4000 K"
QString kelvinAccessibleValue(int mirek); // "4000 kelvin"
// The value a key gives, kept within the range. The keys move the knob the way they point: right and up towards
// the cool trailing end by 10 mirek, Page Up by one gradient stop (40 mirek), left, down and Page Down back; Home
// and End go to the warm and the cool end. None for a key the bar does not use.
std::optional<int> mirekAfterKey(int mirek, int key, int lower, int upper);

// A capsule painted with the whites from warm (leading) to cool (trailing), with a knob at the caller's value.
// Every press, drag movement and key reports a whole mirek value within the range.
class ColorTemperatureSlider final : public CapsuleSlider
{
    Q_OBJECT

public:
    explicit ColorTemperatureSlider(QWidget *parent = nullptr);

    int mirek() const { return m_mirek; }
    void setMirek(int mirek); // the caller's value; no signal

    int lower() const { return m_lower; }
    int upper() const { return m_upper; }
    void setRange(int lower, int upper); // lower <= upper

    QString accessibleDefaultName() const override;
    QString accessibleValueText() const override;
    std::optional<Range> accessibleRange() const override; // in kelvin, as spoken

signals:
    void mirekEdited(int mirek); // after mirek() has taken the new value

protected:
    void editAt(double x) override;
    bool editByKey(int key) override;
    void paintBar(QPainter &painter, const QRectF &bar) override;

private:
    void setShownMirek(int mirek);
    void edit(int mirek);

    int m_mirek = 366;
    int m_lower = 153;
    int m_upper = 500;
};

}
