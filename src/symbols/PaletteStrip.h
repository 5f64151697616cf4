#pragma once

#include <QBrush>
#include <QColor>
#include <QList>
#include <QWidget>

namespace vantrelisk
{

// Evenly spaced stops from the first colour to the last; one colour gives an even strip, none an even faint grey.
QGradientStops paletteStripStops(const QList<QColor> &colors);

// A horizontal capsule of a palette's colours from the leading edge to the trailing one, as wide as its layout
// offers and `height` pixels tall.
class PaletteStrip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteStrip)

public:
    PaletteStrip(const QList<QColor> &colors, qreal height, QWidget *parent = nullptr);

    void setColors(const QList<QColor> &colors);
    QList<QColor> colors() const { return m_colors; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QColor> m_colors;
    qreal m_height;
};

}
