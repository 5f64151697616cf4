#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class HomeColorWell;
class HueColorWheel;

// A gradient light's points, style and point limit, as the editor reads them.
std::vector<pellanor::XY> homeGradientPoints(const pellanor::Light &light);
std::string homeGradientMode(const pellanor::Light &light);
int homeGradientPointLimit(const pellanor::Light &light); // 5 without a figure, at least 2
QString homeGradientModeLabel(std::string_view mode);
// The caption under the editor: "3 of 5 points · 0 pixels".
QString homeGradientCaption(std::size_t count, int limit, const pellanor::Light &light);

// The point operations: each gives the new list and selection, or none when it is refused.
struct HomeGradientChange
{
    std::vector<pellanor::XY> points;
    int selected = 0;
};
std::optional<HomeGradientChange> homeGradientMove(
    const std::vector<pellanor::XY> &points, int index, const pellanor::XY &xy);
std::optional<HomeGradientChange> homeGradientInsert(const std::vector<pellanor::XY> &points, int after, int limit);
std::optional<HomeGradientChange> homeGradientRemove(const std::vector<pellanor::XY> &points, int index, int selected);
std::optional<std::vector<pellanor::XY>> homeGradientBlend(const std::vector<pellanor::XY> &points);
std::vector<pellanor::XY> homeGradientRotate(const std::vector<pellanor::XY> &points);
std::vector<pellanor::XY> homeGradientSame(const std::vector<pellanor::XY> &points, int selected);
// The points and mode "Start a Gradient" writes: hues 0.12 turn apart from the light's colour.
std::pair<std::vector<pellanor::XY>, std::optional<std::string>> homeGradientStart(const pellanor::Light &light);
// The colours a scene offers: its palette's, else its actions'.
std::vector<pellanor::XY> homeSceneColors(const pellanor::HueScene &scene);
// The room scene's colours repeated over the points: at least 2, at most the limit.
std::optional<std::vector<pellanor::XY>> homeGradientFill(
    std::size_t count, int limit, const std::vector<pellanor::XY> &colors);
// The body that writes the whole gradient: points clamped into the gamut, the mode when given, on when off.
pellanor::JSONValue homeGradientBody(
    const pellanor::Light &light, const std::vector<pellanor::XY> &points, const std::optional<std::string> &mode);

// The strip that shows a gradient as the light lays it over its pixels.
class HomeGradientPreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeGradientPreview)

public:
    // The most cells drawn, whatever pixel count a light reports.
    static constexpr int maximumCells = 1024;

    explicit HomeGradientPreview(QWidget *parent = nullptr);
    void setGradient(std::vector<pellanor::XY> points, std::string mode, std::int64_t pixelCount);

    // One xy per pixel; empty without points.
    static std::vector<pellanor::XY> pixelPoints(
        const std::vector<pellanor::XY> &points, std::string_view mode, int count);
    // One colour per pixel; gray without points.
    static std::vector<QColor> pixels(const std::vector<pellanor::XY> &points, std::string_view mode, int count);
    QSize sizeHint() const override { return { 200, 26 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<pellanor::XY> m_points;
    std::string m_mode;
    int m_count = 20;
};

// The gradient section of the light inspector: preview, points on the wheel and as swatches, style, arrangement.
// Every change writes the whole gradient.
class HomeGradientEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeGradientEditor)

public:
    HomeGradientEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent = nullptr);
    void setLight(pellanor::Light light);

    int selected() const { return m_selected; }
    void select(int index);
    void startGradient();
    void move(int index, const pellanor::XY &xy);
    void insert(int after);
    void remove(int index);
    void arrange(const QString &item); // one of the "Arrange" menu's items
    void fillFromRoomScene();
    void write(const std::vector<pellanor::XY> &points, const std::optional<std::string> &mode = std::nullopt);

private:
    void refresh();
    void rebuildSwatches(std::size_t count);

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Light m_light;
    int m_selected = 0;
    HomeGradientPreview *m_preview = nullptr;
    QWidget *m_single = nullptr;
    QWidget *m_full = nullptr;
    HueColorWheel *m_wheel = nullptr;
    QHBoxLayout *m_swatchRow = nullptr;
    std::vector<QAbstractButton *> m_swatches;
    HomeColorWell *m_well = nullptr;
    QToolButton *m_add = nullptr;
    QToolButton *m_remove = nullptr;
    QLabel *m_modeLabel = nullptr;
    QComboBox *m_mode = nullptr;
    QToolButton *m_arrange = nullptr;
    QLabel *m_caption = nullptr;
};

}
