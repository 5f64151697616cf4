#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QFutureWatcher>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"

class QTimer;

namespace vantrelisk
{

// The two drawings of an area's channels; the raw values are also the pickers' labels.
enum class LayoutProjection
{
    top, // "2D"
    perspective, // "3D"
};
const std::array<LayoutProjection, 2> &allLayoutProjections();
QString rawValue(LayoutProjection projection);
std::optional<LayoutProjection> layoutProjectionFromRaw(const QString &raw);

// Everything one frame of the layout is drawn from: a copy, so the frame can be drawn on another thread.
struct LayoutScene
{
    QSize size;
    qreal ratio = 1;
    LayoutProjection projection = LayoutProjection::perspective;
    double yaw = 0;
    double pitch = 0;
    bool screenArea = false;
    std::vector<pellanor::EntertainmentChannelGeometry> channels;
    std::map<std::int64_t, pellanor::RGB> colors;
    std::map<std::int64_t, QString> labels;
    QColor window;
    QColor stage;
    QColor label; // the marks, rings and names, at full strength
    QColor shadow;
    QImage sofa; // the couch, tinted, at the projection's size
};

// A frame, with where it changed since the one before it.
struct LayoutFrame
{
    QImage image;
    QRegion changed; // in the view's coordinates
};

class LayoutPainter;

// The drawing maths, kept apart from the painting so it can be checked.
namespace layout
{
// A white mask in `color` (premultiplied: each pixel the colour at the mask's coverage), into `into`, which is
// reused when its size fits. A plain loop: no painter to set up and nothing handed to Qt's fill threads.
void tintMask(const QImage &mask, QRgb color, QImage &into);

// A channel's colour at full brightness, for glows; a dark grey without a usable colour.
pellanor::RGB hueColor(const std::optional<pellanor::RGB> &color);
// Glow strength 0…1.
double intensity(const std::optional<pellanor::RGB> &color);
// The dot: the full-brightness hue, blended toward a dark base the dimmer the channel is.
pellanor::RGB dotFill(const std::optional<pellanor::RGB> &color);

// The floor plan's room in a surface of `size`; front at the top.
QRectF topRoom(const QSizeF &size);
QPointF planPosition(const QRectF &room, const pellanor::Position3D &position);
double heightScale(double z); // 0.8 at the floor up to 1.2 at the ceiling
double dotRadius(const QRectF &room, double z);
// For each channel: another channel (of a different id) lies closer than 3.2 dot radii on the plan.
std::vector<bool> crowded(const QRectF &room, const std::vector<pellanor::EntertainmentChannelGeometry> &channels);

struct Projected
{
    QPointF point;
    double scale = 1; // the perspective factor
    double depth = 0; // larger is farther away
};
Projected project(const pellanor::Position3D &position, const QSizeF &size, double yaw, double pitch);
// The sway of the perspective view `sinceInteraction` seconds after the last drag or pointer movement.
double swayedYaw(double yaw, bool autoRotate, bool dragging, double sinceInteraction);
// How far, in pixels, the room's farthest-moving corner travels on screen from one yaw to the other.
double largestShift(const QSizeF &size, double pitch, double fromYaw, double toYaw);
double clampedPitch(double pitch);
}

// An entertainment area's channels drawn at their places in the room, as a floor plan or as a perspective view
// that the user orbits by dragging and that sways slowly on its own. Displays only.
class ChannelLayoutView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChannelLayoutView)

public:
    static constexpr double initialYaw = -0.5;
    static constexpr double initialPitch = 0.55;
    static constexpr double swayStep = 1; // pixels the sway moves the room before it is drawn again

    explicit ChannelLayoutView(QWidget *parent = nullptr);
    ~ChannelLayoutView() override;

    void setChannels(std::vector<pellanor::EntertainmentChannelGeometry> channels);
    void setColors(std::map<std::int64_t, pellanor::RGB> colors);
    void setScreenArea(bool screenArea);
    void setProjection(LayoutProjection projection);
    void setLabels(std::map<std::int64_t, QString> labels);
    void setAutoRotate(bool autoRotate);

    const std::vector<pellanor::EntertainmentChannelGeometry> &channels() const { return m_channels; }
    LayoutProjection projection() const { return m_projection; }
    double yaw() const { return m_yaw; }
    double pitch() const { return m_pitch; }
    bool isSwaying() const;
    // A frame asked for is still being drawn, or waits to be.
    bool isDrawing() const { return m_inFlight || !m_dirty.isEmpty(); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<pellanor::RGB> colorOf(std::int64_t id) const;
    QRect colorArea(const pellanor::EntertainmentChannelGeometry &channel) const;
    double drawnYaw() const;
    double effectiveYaw() const;
    double sinceInteraction() const;
    void followTimeline();
    void followSway();
    void scheduleSway();
    bool swayMoved(); // draws the sway if it has moved a whole pixel
    LayoutScene scene();
    QSize framePixels() const;
    bool showsFrameAtSize() const;
    // Asks for `area` to be drawn again, on the drawing thread; the frame is shown once drawn.
    void requestFrame(const QRegion &area);
    void frameDrawn();
    QRegion showDrawnFrame(); // the frame the drawing thread finished; where it changed

    std::vector<pellanor::EntertainmentChannelGeometry> m_channels;
    std::map<std::int64_t, pellanor::RGB> m_colors;
    bool m_screenArea = false;
    LayoutProjection m_projection = LayoutProjection::perspective;
    std::map<std::int64_t, QString> m_labels;
    bool m_autoRotate = false;

    double m_yaw = initialYaw;
    double m_pitch = initialPitch;
    std::optional<std::array<double, 2>> m_dragStart;
    std::optional<QPointF> m_pressAt;
    std::optional<qint64> m_lastInteraction; // ms of the steady timer; none: the distant past
    QTimer *m_timeline;
    bool m_swaying = false;
    double m_swayYaw = initialYaw; // the angle drawn while the view sways
    // Frames are drawn away from the event loop, one at a time; what changes meanwhile waits in m_dirty.
    std::unique_ptr<LayoutPainter> m_painter;
    QThreadPool m_drawer; // one thread of its own, which keeps its fonts and laid-out texts
    QFutureWatcher<LayoutFrame> m_drawing;
    bool m_inFlight = false;
    QRegion m_dirty;
    QImage m_shown; // the frame as the view shows it
    QImage m_sofa;
    std::tuple<LayoutProjection, qreal, QRgb> m_sofaKey {};
};

}
