#pragma once

#include <optional>

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/XY.h"
#include "shared/ControlAccessibility.h"

namespace vantrelisk
{

// One knob of the colour wheel in marker mode.
struct ColorMarker
{
    QString id;
    pellanor::XY xy;
    std::optional<QString> label; // drawn on the knob

    bool operator==(const ColorMarker &) const = default;
};

size_t qHash(const ColorMarker &marker, size_t seed = 0) noexcept;

struct WheelGeometry
{
    QPointF centre;
    double radius = 0;
};

// The disc that fits a space of that size, centred in it.
WheelGeometry wheelGeometry(const QSizeF &space);
// Where a colour sits: hue 0 right of the centre growing clockwise, saturation from the centre to the rim.
QPointF wheelPoint(const pellanor::XY &xy, const WheelGeometry &geometry);
// The colour under a point, clamped into the gamut; points beyond the rim count as on it.
pellanor::XY wheelColor(const QPointF &point, const WheelGeometry &geometry, const pellanor::Gamut &gamut);
// The marker drawn nearest to the point; the earlier one on a tie, none without markers.
std::optional<QString> nearestMarker(
    const QList<ColorMarker> &markers, const QPointF &point, const QPointF &centre, double radius);
QColor knobColor(const pellanor::XY &xy); // fully bright, brightest channel at 1
// Where an arrow key moves a knob at `knob`: a twentieth of the radius in the arrow's direction on screen. None for
// any other key.
std::optional<QPointF> wheelKeyPoint(const QPointF &knob, int key, double radius);

// The circular colour picker. Without markers it shows and edits one colour; with markers it shows one knob per
// marker and reports selections and moves. Every reported colour lies in the gamut.
//
// The arrow keys move the knob (the selected marker's, or the first marker's after selecting it) and report it as a
// drag to that point would; without a colour to start from the knob starts at the white centre.
class HueColorWheel final : public QWidget, public AccessibleControl
{
    Q_OBJECT

public:
    explicit HueColorWheel(QWidget *parent = nullptr);

    std::optional<pellanor::XY> xy() const { return m_xy; }
    void setXY(std::optional<pellanor::XY> xy); // the caller's value; no signal

    pellanor::Gamut gamut() const { return m_gamut; }
    void setGamut(const pellanor::Gamut &gamut);

    QList<ColorMarker> markers() const { return m_markers; }
    void setMarkers(const QList<ColorMarker> &markers);

    std::optional<QString> selection() const { return m_selection; }
    void setSelection(std::optional<QString> id);

    // The disc in the widget's coordinates. It fits the contents rectangle; the default margins of half a
    // selected knob keep knobs on the rim inside the widget, which clips what it paints.
    WheelGeometry discGeometry() const;

    QSize sizeHint() const override { return { 240, 240 }; }
    QSize minimumSizeHint() const override { return { 60, 60 }; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

    QAccessible::Role accessibleRole() const override { return QAccessible::ColorChooser; }
    QString accessibleDefaultName() const override;

signals:
    void xyEdited(const pellanor::XY &xy); // single-point mode, after xy() holds it
    void markerMoved(const QString &id, const pellanor::XY &xy);
    void markerSelected(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<QString> knobAt(const QPointF &point) const;
    void report(const QPointF &point);
    void editXY(const pellanor::XY &xy);
    void reportMarker(const QString &id, const pellanor::XY &xy);
    const QPixmap &disc();

    std::optional<pellanor::XY> m_xy;
    pellanor::Gamut m_gamut;
    QList<ColorMarker> m_markers;
    std::optional<QString> m_selection;
    bool m_dragging = false;
    std::optional<QString> m_pressedKnob; // a click on a knob, until the pointer moves
    QPointF m_pressAt;
    QPixmap m_disc; // the painted disc for the current size
};

}
