#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "pellanor/color/RGB.h"

class QPainter;

namespace pellanor
{
struct HueScene;
}

namespace vantrelisk
{

// The facts a scene's picture and card show.
namespace SceneMetrics
{
// The palette's colours and whites, else the lit lights' colours (gradient points, effect tints, display colours),
// near-duplicates dropped, at most 9.
std::vector<pellanor::RGB> artColors(const pellanor::HueScene &scene);
std::optional<QDateTime> lastRecalled(const pellanor::HueScene &scene);
int lightsOn(const pellanor::HueScene &scene); // actions whose on is true or unset
double averageBrightness(const pellanor::HueScene &scene); // over those actions; no dimming counts 100; none 0
}

// Kept colours at least 0.06 apart in summed channel difference, at most 9: as many as a picture shows.
std::vector<pellanor::RGB> sceneUniqued(const std::vector<pellanor::RGB> &colors);

// The nine colours of the mesh, row by row, at the brightness's strength (never below half).
std::array<QColor, 9> sceneSlotColors(const std::vector<pellanor::RGB> &colors, double brightness);
// The mesh's nine points (0…1), row by row; without a phase a regular grid.
std::array<QPointF, 9> sceneMeshPoints(std::optional<double> phase);
// The mesh drawn small, to be scaled up smoothly: the colours blend between the points.
QImage sceneMeshImage(const std::vector<pellanor::RGB> &colors, double brightness, std::optional<double> phase,
    QSize size);
// Seconds of the animation's timeline now.
double sceneArtworkPhase();

// Paints scene artwork; still pictures are kept, so a card is drawn from its image again. One per view.
class SceneArtworkPainter final
{
public:
    void paint(QPainter &painter, const QRectF &rect, const std::vector<pellanor::RGB> &colors, double brightness,
        std::optional<double> phase, double cornerRadius);
    // A still picture finished at `size` points and the device's pixel ratio, its top corners rounded: drawn as it
    // is, it is a plain copy of pixels, with no clip or scaling to work out.
    const QImage &still(const QSizeF &size, qreal pixelRatio, const std::vector<pellanor::RGB> &colors,
        double brightness, double topRadius);
    // One frame of a moving picture finished the same way, made anew for each phase.
    QImage frame(const QSizeF &size, qreal pixelRatio, const std::vector<pellanor::RGB> &colors, double brightness,
        double phase, double topRadius);
    // An image kept under `key` by the view, made by `make` the first time.
    const QImage &kept(const std::string &key, const std::function<QImage()> &make);
    std::size_t cachedImages() const { return m_still.size(); }

private:
    std::unordered_map<std::string, QImage> m_still;
    std::unordered_map<std::string, QImage> m_finished;
};

// Makes the pixels outside the rounded top corners of the image transparent (edges smoothed).
void roundTopCorners(QImage &image, double radiusPixels);

// "Dynamic" for "dynamic_palette", "Active" for "static", nothing otherwise.
QString sceneStatusText(const std::optional<std::string> &status);
// The pill with its top right corner (`trailing` true) or bottom left corner at `anchor`; the rect it took, empty
// when the status shows nothing.
QRectF paintSceneStatusPill(QPainter &painter, const QPointF &anchor, bool trailing,
    const std::optional<std::string> &status, const QPalette &palette);

// One timer at 12 frames a second for the animated pictures of a view; runs only while someone listens.
class SceneArtworkTicker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneArtworkTicker)

public:
    explicit SceneArtworkTicker(QObject *parent = nullptr);
    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void tick();

private:
    QTimer m_timer;
};

// A scene's picture as a widget: the mesh of its colours, drifting while animated, or the placeholder without
// colours.
class SceneArtwork final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneArtwork)

public:
    explicit SceneArtwork(QWidget *parent = nullptr);
    void set(std::vector<pellanor::RGB> colors, double brightness, bool animated, double cornerRadius);
    bool isAnimating() const { return m_ticker.isRunning(); }
    void setStatus(std::optional<std::string> status); // the pill at the bottom left corner

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::vector<pellanor::RGB> m_colors;
    double m_brightness = 100;
    bool m_animated = false;
    double m_radius = 0;
    std::optional<std::string> m_status;
    SceneArtworkPainter m_painter;
    SceneArtworkTicker m_ticker;
};

}
