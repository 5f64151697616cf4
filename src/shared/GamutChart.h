#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/XY.h"

namespace vantrelisk
{

// The chart's extent in CIE x and y.
struct GamutChartRanges
{
    double xMin = 0;
    double xMax = 0.75;
    double yMin = 0;
    double yMax = 0.85;
};

// The chart that fits a space, keeping the ranges' aspect ratio.
QSizeF gamutChartSize(const QSizeF &space, const GamutChartRanges &ranges = {});
// A chromaticity's place on a chart of that size: x to the right, y upwards.
QPointF gamutChartPoint(const pellanor::XY &xy, const QSizeF &chart, const GamutChartRanges &ranges = {});
// The chromaticity under a point of the chart, not limited to the ranges.
pellanor::XY gamutChartXY(const QPointF &point, const QSizeF &chart, const GamutChartRanges &ranges = {});
// The black-body curve drawn over the chart: 1700 K up to 9950 K in steps of 150 K.
std::vector<pellanor::XY> planckianLocus();
// Where an arrow key moves a colour: 0.01 along x or y the way the arrow points on the chart (up is larger y),
// unclamped. None for any other key.
std::optional<pellanor::XY> gamutChartKeyXY(const pellanor::XY &from, int key);

// A light's gamut on the CIE 1931 diagram: the triangle's colours, its outline, the Planckian locus and a marker
// at the caller's colour. Presses and drags report the chromaticity under the pointer, clamped into the gamut; the
// arrow keys move the marker (from white when there is none) and report the same way.
class GamutChart final : public QWidget
{
    Q_OBJECT

public:
    explicit GamutChart(QWidget *parent = nullptr);

    // 300 pixels wide, sRGB, transparent outside the triangle; none for ranges without a height to render.
    static std::optional<QImage> render(const pellanor::Gamut &gamut, const GamutChartRanges &ranges = {});

    std::optional<pellanor::XY> xy() const { return m_xy; }
    void setXY(std::optional<pellanor::XY> xy); // the caller's value; no signal

    pellanor::Gamut gamut() const { return m_gamut; }
    void setGamut(const pellanor::Gamut &gamut); // a different gamut renders a new image

    bool hasImage() const { return !m_image.isNull(); }

    // A chart clipped to a rounded rectangle and framed by a hairline in the separator colour on the same shape.
    void setCornerRadius(double radius);

    QSize sizeHint() const override { return { 225, 255 }; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void xyEdited(const pellanor::XY &xy); // after xy() holds it
    void imageRendered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF chartRect() const;
    void report(const QPointF &point);
    void edit(const pellanor::XY &unclamped);
    void scheduleImage();

    std::optional<pellanor::XY> m_xy;
    double m_cornerRadius = 0;
    pellanor::Gamut m_gamut;
    GamutChartRanges m_ranges;
    QPixmap m_image;
    std::optional<pellanor::Gamut> m_imageGamut; // what m_image was rendered for
    bool m_imageScheduled = false;
    bool m_dragging = false;
};

}
