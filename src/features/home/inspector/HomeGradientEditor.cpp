/*
 * Edits the colour points of a gradient light: a preview strip, a colour wheel with numbered
 * markers, swatches, a style choice and ready-made arrangements. The free functions hold the rules
 * and work on plain point lists, returning nothing when a change is not allowed. An edit reads the
 * current points from m_light, passes them through one of these functions and hands the result to
 * write, which sends it to the bridge without touching m_light. The new points show once setLight
 * delivers the updated light and refresh redraws from it. The selected point is local state and is
 * never sent.
 */
#include "features/home/inspector/HomeGradientEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomeColorWell.h"
#include "features/home/inspector/HomeLightColorEditor.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/Buttons.h"
#include "shared/HueColorWheel.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::Light;
using pellanor::XY;
namespace HueColor = pellanor::HueColor;

namespace vantrelisk
{

namespace
{

// Stands in when the light reports no xy colour, both for the first gradient and for the preview
// of a single colour.
const XY defaultBase { 0.45, 0.41 };

// Uses full brightness, so points on a dimmed light still show their hue.
QColor pointColor(const XY &xy)
{
    return colorFromRGB(HueColor::rgb(xy, 1.0, true));
}

XY lerp(const XY &a, const XY &b, double t)
{
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}

// One point as a numbered swatch; the selected one has a tinted border.
class GradientSwatch final : public QAbstractButton
{
public:
    // The index counts from zero, as in the point list, while the name and the printed number
    // count from one.
    GradientSwatch(int index, QWidget *parent)
        : QAbstractButton(parent)
        , m_index(index)
    {
        setObjectName(u"point-"_s + QString::number(index + 1));
        setFixedSize(30, 24);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Point "_s + QString::number(index + 1));
    }
    void set(const XY &xy, bool selected)
    {
        m_color = pointColor(xy);
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(box, 6, 6);
        const QColor ink = Theme::color(Theme::shadow, palette());
        painter.setPen(withAlpha(ink, 0.6));
        painter.setFont(textFont(TextStyle::caption, QFont::Bold));
        painter.drawText(box, Qt::AlignCenter, QString::number(m_index + 1));
        const double width = m_selected ? 2.5 : 1.0;
        painter.setPen(QPen(m_selected ? Theme::color(Theme::accent, palette()) : withAlpha(ink, 0.15), width));
        painter.setBrush(Qt::NoBrush);
        // The outline is moved in by half its pen width, 1.25 for the selected swatch, so the
        // thicker border grows inwards and stays within the box.
        painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 6, 6);
    }

private:
    int m_index;
    QColor m_color;
    bool m_selected = false;
};

}

// A light without a gradient gives an empty list, which refresh treats as a single colour.
std::vector<XY> homeGradientPoints(const Light &light)
{
    std::vector<XY> points;
    if (light.gradient && light.gradient->points) {
        for (const auto &point : *light.gradient->points) {
            points.push_back(point.color.xy);
        }
    }
    return points;
}

// Takes the mode the light reports, else the first one it offers, else plain blending, so the
// preview always has a mode to draw.
std::string homeGradientMode(const Light &light)
{
    if (light.gradient) {
        if (light.gradient->mode) {
            return *light.gradient->mode;
        }
        if (light.gradient->modeValues && !light.gradient->modeValues->empty()) {
            return light.gradient->modeValues->front();
        }
    }
    return "interpolated_palette";
}

// Without a reported capability the limit is 5. A reported one is raised to at least 2, since a
// gradient needs two ends.
int homeGradientPointLimit(const Light &light)
{
    if (!light.gradient || !light.gradient->pointsCapable) {
        return 5;
    }
    return std::max(homeClampedInt(*light.gradient->pointsCapable), 2);
}

QString homeGradientModeLabel(std::string_view mode)
{
    if (mode == "interpolated_palette") {
        return u"Blended"_s;
    }
    if (mode == "interpolated_palette_mirrored") {
        return u"Blended, mirrored"_s;
    }
    if (mode == "random_pixelated") {
        return u"Scattered"_s;
    }
    if (mode == "segmented_palette") {
        return u"Segmented"_s;
    }
    // A mode not named above is made readable from its key: "some_new_mode" becomes "Some New
    // Mode".
    QStringList words = pellanor::toQString(mode).split(u'_');
    for (QString &word : words) {
        word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

// An unreported pixel count reads as 0 here, whereas refresh gives the preview 20 so that it has
// something to draw.
QString homeGradientCaption(std::size_t count, int limit, const Light &light)
{
    const std::int64_t pixels = light.gradient ? light.gradient->pixelCount.value_or(0) : 0;
    return QString::number(count) + u" of "_s + QString::number(limit) + u" points · "_s + QString::number(pixels)
        + u" pixels"_s;
}

// An index outside the list gives nullopt. The colour well depends on this, since it passes -1
// when there are no points.
std::optional<HomeGradientChange> homeGradientMove(const std::vector<XY> &points, int index, const XY &xy)
{
    if (index < 0 || std::size_t(index) >= points.size()) {
        return std::nullopt;
    }
    HomeGradientChange change { .points = points, .selected = index };
    change.points[std::size_t(index)] = xy;
    return change;
}

// Puts a new point halfway between the one at after and the next, and selects it. With x values
// 0.2 and 0.6 and after 0, the new point has x 0.4 at index 1. An empty or full list is refused.
std::optional<HomeGradientChange> homeGradientInsert(const std::vector<XY> &points, int after, int limit)
{
    const int count = int(points.size());
    if (count == 0 || count >= limit) {
        return std::nullopt;
    }
    const int k = std::clamp(after, 0, count - 1);
    const XY a = points[std::size_t(k)];
    // The last point has no neighbour, so it is blended with itself and an exact copy goes on the
    // end.
    const XY b = k + 1 < count ? points[std::size_t(k + 1)] : a;
    HomeGradientChange change { .points = points, .selected = k + 1 };
    change.points.insert(change.points.begin() + k + 1, lerp(a, b, 0.5));
    return change;
}

// Refuses to go below two points, the fewest that refresh shows as a gradient.
std::optional<HomeGradientChange> homeGradientRemove(const std::vector<XY> &points, int index, int selected)
{
    if (points.size() < 3 || index < 0 || std::size_t(index) >= points.size()) {
        return std::nullopt;
    }
    HomeGradientChange change { .points = points, .selected = 0 };
    change.points.erase(change.points.begin() + index);
    // Keeps the selection inside the shorter list: with four points and the last one selected,
    // index 3 becomes 2.
    change.selected = std::min(int(change.points.size()) - 1, selected);
    return change;
}

// Keeps the two ends and spaces everything between them evenly, dropping the old middle colours.
// With five points the second lies a quarter of the way along. Below three points there is no
// middle to change, so it returns nullopt.
std::optional<std::vector<XY>> homeGradientBlend(const std::vector<XY> &points)
{
    if (points.size() < 3) {
        return std::nullopt;
    }
    std::vector<XY> blended(points.size());
    const double last = double(points.size() - 1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        blended[i] = lerp(points.front(), points.back(), double(i) / last);
    }
    // Floating-point blending at t = 1 can miss the last point by a rounding error, so the ends
    // are copied back exactly.
    blended.front() = points.front();
    blended.back() = points.back();
    return blended;
}

// Moves the first point to the end, so points A, B, C become B, C, A. The check for an empty list
// is needed because begin() + 1 would lie past its end.
std::vector<XY> homeGradientRotate(const std::vector<XY> &points)
{
    std::vector<XY> rotated = points;
    if (!rotated.empty()) {
        std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
    }
    return rotated;
}

std::vector<XY> homeGradientSame(const std::vector<XY> &points, int selected)
{
    if (points.empty()) {
        return points;
    }
    // The selection can be older than the list and point past its end, so it is clamped before
    // use.
    const XY point = points[std::size_t(std::clamp(selected, 0, int(points.size()) - 1))];
    return std::vector<XY>(points.size(), point);
}

// Builds a first gradient from the light's present colour by stepping the hue by 0.12 for each
// point: a hue of 0.30 gives 0.30, 0.42 and 0.54. The mode is the first the light offers, or none,
// in which case homeGradientBody leaves the key out.
std::pair<std::vector<XY>, std::optional<std::string>> homeGradientStart(const Light &light)
{
    const XY base = light.color && light.color->xy ? *light.color->xy : defaultBase;
    const pellanor::HSV hsv = HueColor::rgb(base, 1.0, true).hsv();
    int count = 3;
    if (light.gradient && light.gradient->pointsCapable) {
        // Clamped as a 64-bit value before the cast to int. A light that takes five points starts
        // with three, and one that reports fewer than two still gets two.
        count = int(std::clamp<std::int64_t>(*light.gradient->pointsCapable, 2, 3));
    }
    // Near-white colours have almost no saturation, and hue steps would hardly show; 0.6 as a
    // floor keeps the points apart.
    const double saturation = std::max(hsv.s, 0.6);
    std::vector<XY> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(HueColor::xy(pellanor::RGB::fromHSV(hsv.h + 0.12 * i, saturation, 1.0)).xy);
    }
    std::optional<std::string> mode;
    if (light.gradient && light.gradient->modeValues && !light.gradient->modeValues->empty()) {
        mode = light.gradient->modeValues->front();
    }
    return { points, mode };
}

// The scene's palette wins when it has colours. Otherwise the colours come from the scene's
// actions, skipping those that set none, so the list can be empty.
std::vector<XY> homeSceneColors(const pellanor::HueScene &scene)
{
    std::vector<XY> colors;
    if (scene.palette && scene.palette->color && !scene.palette->color->empty()) {
        for (const auto &entry : *scene.palette->color) {
            colors.push_back(entry.color.xy);
        }
        return colors;
    }
    for (const pellanor::SceneAction &action : scene.actions) {
        if (action.action.color) {
            colors.push_back(action.action.color->xy);
        }
    }
    return colors;
}

// Keeps the current number of points, held between 2 and the limit, and repeats the colours to
// fill them. Four points from three colours give the first, second, third and first again; colours
// beyond the number of points are left out.
std::optional<std::vector<XY>> homeGradientFill(std::size_t count, int limit, const std::vector<XY> &colors)
{
    if (colors.empty()) {
        return std::nullopt;
    }
    const std::size_t n = std::min<std::size_t>(std::max<std::size_t>(count, 2), std::size_t(std::max(limit, 2)));
    std::vector<XY> points;
    for (std::size_t i = 0; i < n; ++i) {
        points.push_back(colors[i % colors.size()]);
    }
    return points;
}

// The body serves as both the patch and the optimistic value in write, so what the mirror shows at
// once is what was sent.
JSONValue homeGradientBody(const Light &light, const std::vector<XY> &points, const std::optional<std::string> &mode)
{
    const pellanor::Gamut gamut = light.gamut();
    pellanor::JSONArray list;
    for (const XY &point : points) {
        // A point dragged or taken from a scene may lie outside what this light can show, so each
        // is brought into its own gamut first.
        const XY clamped = HueColor::clamp(point, gamut);
        list.push_back(JSONValue::object({ { "color",
            JSONValue::object({ { "xy", JSONValue::object({ { "x", clamped.x }, { "y", clamped.y } }) } }) } }));
    }
    JSONValue gradient = JSONValue::object({ { "points", JSONValue(std::move(list)) } });
    if (mode) {
        gradient.set("mode", *mode);
    }
    JSONValue body = JSONValue::object({ { "gradient", gradient } });
    // The "on" key is added only for a light that is off, so that editing its gradient also lights
    // it.
    if (!light.isOn()) {
        body.set("on", JSONValue::object({ { "on", true } }));
    }
    return body;
}

HomeGradientPreview::HomeGradientPreview(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(u"Gradient preview"_s);
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HomeGradientPreview::setGradient(std::vector<XY> points, std::string mode, std::int64_t pixelCount)
{
    m_points = std::move(points);
    m_mode = std::move(mode);
    // Clamped while still 64 bits wide, so a huge reported count cannot overflow the int; at least
    // 8 cells are drawn.
    m_count = int(std::clamp<std::int64_t>(pixelCount, 8, maximumCells));
    update();
}

// Works out one colour point for each of count cells according to the mode. No points or a count
// of zero or less gives an empty list, and one point fills every cell, which also keeps n - 2 in
// the blend below from wrapping round.
std::vector<XY> HomeGradientPreview::pixelPoints(const std::vector<XY> &points, std::string_view mode, int count)
{
    std::vector<XY> result;
    const std::size_t n = points.size();
    if (n == 0 || count <= 0) {
        return result;
    }
    result.reserve(std::size_t(count));
    if (n == 1) {
        result.assign(std::size_t(count), points.front());
        return result;
    }
    // Maps u from 0 to 1 onto the n - 1 stretches between points. With three points, u = 0.75
    // gives f = 1.5, halfway between the second and third. At u = 1, k is held at n - 2, so the
    // fraction becomes 1 and points[k + 1] stays in range.
    auto interp = [&points, n](double u) {
        const double f = u * double(n - 1);
        const std::size_t k = std::min(n - 2, std::size_t(f));
        return lerp(points[k], points[k + 1], f - double(k));
    };
    for (int i = 0; i < count; ++i) {
        // A single cell would divide by zero, so it takes the start of the run.
        const double t = count == 1 ? 0.0 : double(i) / double(count - 1);
        if (mode == "interpolated_palette_mirrored") {
            // The distance from the middle drives the blend, so the first point sits in the centre
            // and the last at both ends: five cells get u values of 1, 0.5, 0, 0.5 and 1.
            result.push_back(interp(std::abs(t - 0.5) * 2));
        } else if (mode == "segmented_palette") {
            // Integer division gives each point a solid block of nearly equal length. Three points
            // over eight cells give indices 0, 0, 0, 1, 1, 1, 2, 2.
            result.push_back(points[std::min(std::size_t(i) * n / std::size_t(count), n - 1)]);
        } else if (mode == "random_pixelated") {
            // The scatter is computed from the cell index, not drawn at random, so repaints show
            // the same pattern. For cell 1 the remainder is 427799, which with three points picks
            // index 2. The product needs 64 bits, as it passes the int range from cell 1 on.
            const std::int64_t s = std::int64_t(i) * 2654435761LL;
            result.push_back(points[std::size_t(std::abs(s % 1000003)) % n]);
        } else {
            result.push_back(interp(t));
        }
    }
    return result;
}

std::vector<QColor> HomeGradientPreview::pixels(const std::vector<XY> &points, std::string_view mode, int count)
{
    // Without points the strip still gets its full number of cells, in grey; a negative count is
    // treated as zero.
    if (points.empty()) {
        return std::vector<QColor>(std::size_t(std::max(count, 0)), HomeNamedColors::gray);
    }
    std::vector<QColor> colors;
    for (const XY &xy : pixelPoints(points, mode, count)) {
        colors.push_back(pointColor(xy));
    }
    return colors;
}

void HomeGradientPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::shadow, palette()), 0.85));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    const std::vector<QColor> colors = pixels(m_points, m_mode, m_count);
    const QRectF run = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Up to 40 cells have 2-pixel gaps; above that the gaps go, so that they do not eat up the
    // width. At a width of 240 the run is 232, and 20 cells come out 9.7 wide.
    const double spacing = colors.size() <= 40 ? 2 : 0;
    const double cell = (run.width() - spacing * double(colors.size() - 1)) / double(colors.size());
    const auto cellRect = [&](std::size_t i) {
        return QRectF(run.left() + double(i) * (cell + spacing), run.top(), cell, run.height());
    };
    // Each cell glows in its own colour: three widening rings, fainter outwards, stand in for a 3-point blur.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // The widest ring is painted first and the narrower ones over it, so the glow adds up
        // towards the cell.
        for (const auto &[grow, alpha] : { std::pair { 3.0, 0.10 }, std::pair { 2.0, 0.18 }, std::pair { 1.0, 0.30 } }) {
            painter.setBrush(withAlpha(colors[i], 0.7 * alpha));
            painter.drawRoundedRect(cellRect(i).adjusted(-grow, -grow, grow, grow), 3 + grow, 3 + grow);
        }
    }
    // Cells are drawn in a second pass, after all the glows, so that no neighbour's glow tints a
    // finished cell.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        painter.setBrush(colors[i]);
        painter.drawRoundedRect(cellRect(i), 3, 3);
    }
}

HomeGradientEditor::HomeGradientEditor(pellanor::BridgeConnection &bridge, Light light, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_light(std::move(light))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    m_preview = new HomeGradientPreview(this);
    m_preview->setObjectName(u"preview"_s);
    stack->addWidget(m_preview);

    m_single = new QWidget(this);
    auto *single = new QVBoxLayout(m_single);
    single->setContentsMargins(0, 0, 0, 0);
    single->setSpacing(8);
    auto *note = new QLabel(u"This light is showing a single colour."_s, m_single);
    note->setWordWrap(true);
    note->setFont(textFont(TextStyle::callout));
    setTextRole(note, Theme::secondaryLabel);
    single->addWidget(note);
    auto *start = new QPushButton(u"Start a Gradient"_s, m_single);
    start->setObjectName(u"start"_s);
    single->addWidget(start, 0, Qt::AlignLeft);
    stack->addWidget(m_single);
    connect(start, &QPushButton::clicked, this, &HomeGradientEditor::startGradient);

    m_full = new QWidget(this);
    auto *full = new QVBoxLayout(m_full);
    full->setContentsMargins(0, 0, 0, 0);
    full->setSpacing(12);
    m_wheel = new HueColorWheel;
    m_wheel->setObjectName(u"wheel"_s);
    m_wheel->setToolTip(u"Drag a numbered point to change its colour"_s);
    m_wheel->setMaximumWidth(240);
    auto *wheelRow = new QHBoxLayout;
    wheelRow->addStretch(1);
    wheelRow->addWidget(m_wheel, 100);
    wheelRow->addStretch(1);
    full->addLayout(wheelRow);
    // Marker ids are the point indices as text, set in refresh, and are turned back into numbers
    // here; an id that does not parse is ignored.
    connect(m_wheel, &HueColorWheel::markerMoved, this, [this](const QString &id, const XY &xy) {
        bool ok = false;
        const int index = id.toInt(&ok);
        if (ok) {
            move(index, xy);
        }
    });
    connect(m_wheel, &HueColorWheel::markerSelected, this, [this](const QString &id) {
        bool ok = false;
        const int index = id.toInt(&ok);
        if (ok) {
            select(index);
        }
    });

    auto *pointRow = new QHBoxLayout;
    pointRow->setSpacing(6);
    m_swatchRow = new QHBoxLayout;
    m_swatchRow->setSpacing(6);
    pointRow->addLayout(m_swatchRow);
    pointRow->addStretch(1);
    m_well = new HomeColorWell(pellanor::RGB { .r = 1, .g = 1, .b = 1 }, m_full);
    m_well->setObjectName(u"colourWell"_s);
    m_well->setFixedSize(36, 22);
    setSymbolHelp(m_well, u"Pick the selected point’s colour"_s);
    pointRow->addWidget(m_well);
    connect(m_well, &HomeColorWell::colorEdited, this, [this] {
        const int count = int(homeGradientPoints(m_light).size());
        // The selection may lie past the end after the light came back with fewer points, so the
        // last point is edited in that case. move then stores the corrected index.
        move(std::min(count - 1, m_selected), HueColor::xy(m_well->color()).xy);
    });
    m_add = new QToolButton(m_full);
    m_add->setObjectName(u"add"_s);
    m_add->setIcon(symbolIcon(u"plus"_s));
    pointRow->addWidget(m_add);
    connect(m_add, &QToolButton::clicked, this, [this] { insert(m_selected); });
    m_remove = new QToolButton(m_full);
    m_remove->setObjectName(u"remove"_s);
    m_remove->setIcon(symbolIcon(u"minus"_s));
    setSymbolHelp(m_remove, u"Remove the selected point"_s);
    pointRow->addWidget(m_remove);
    connect(m_remove, &QToolButton::clicked, this, [this] { remove(m_selected); });
    full->addLayout(pointRow);

    auto *styleRow = new QHBoxLayout;
    m_modeLabel = new QLabel(u"Style"_s, m_full);
    m_modeLabel->setObjectName(u"styleLabel"_s);
    styleRow->addWidget(m_modeLabel);
    m_mode = new QComboBox(m_full);
    m_mode->setObjectName(u"style"_s);
    m_mode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_modeLabel->setBuddy(m_mode);
    styleRow->addWidget(m_mode);
    styleRow->addStretch(1);
    m_arrange = new QToolButton(m_full);
    m_arrange->setObjectName(u"arrange"_s);
    m_arrange->setText(u"Arrange"_s);
    m_arrange->setIcon(symbolIcon(u"wand.and.stars"_s));
    m_arrange->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_arrange->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_arrange);
    // The label is also the key that arrange compares against, so a changed wording has to be
    // changed there as well.
    for (const QString &item : { u"Reverse"_s, u"Rotate"_s, u"Blend First to Last"_s, u"Shuffle"_s, QString(),
             u"Fill From Current Scene Palette"_s, u"All Points Same Colour"_s }) {
        if (item.isEmpty()) {
            menu->addSeparator();
        } else {
            connect(menu->addAction(item), &QAction::triggered, this, [this, item] { arrange(item); });
        }
    }
    m_arrange->setMenu(menu);
    styleRow->addWidget(m_arrange);
    full->addLayout(styleRow);
    // activated fires for the user's choices only, so refresh can set the current index without
    // causing a write.
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        write(homeGradientPoints(m_light), pellanor::toStdString(m_mode->itemData(index).toString()));
    });

    m_caption = new QLabel(m_full);
    m_caption->setObjectName(u"caption"_s);
    m_caption->setFont(textFont(TextStyle::caption));
    setTextRole(m_caption, Theme::tertiaryLabel);
    full->addWidget(m_caption);
    stack->addWidget(m_full);
    refresh();
}

// The selected index is kept, even when the new light has fewer points; the code that uses it has
// to check it against the list.
void HomeGradientEditor::setLight(Light light)
{
    m_light = std::move(light);
    refresh();
}

void HomeGradientEditor::select(int index)
{
    m_selected = index;
    refresh();
}

// Buttons are replaced only when the number of points changes. Moving a point or changing a colour
// keeps them, and refresh just gives them new colours.
void HomeGradientEditor::rebuildSwatches(std::size_t count)
{
    if (m_swatches.size() == count) {
        return;
    }
    qDeleteAll(m_swatches);
    m_swatches.clear();
    for (std::size_t i = 0; i < count; ++i) {
        auto *swatch = new GradientSwatch(int(i), m_full);
        swatch->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { select(int(i)); });
        connect(swatch, &QWidget::customContextMenuRequested, this, [this, i, swatch](QPoint at) {
            // Counted when the menu opens, not when the swatch was made, so the entries follow the
            // light's present points. They are enabled by the same limits that homeGradientInsert
            // and homeGradientRemove apply.
            const std::size_t n = homeGradientPoints(m_light).size();
            auto *menu = new QMenu(swatch);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction *duplicate = menu->addAction(u"Duplicate"_s);
            duplicate->setEnabled(int(n) < homeGradientPointLimit(m_light));
            connect(duplicate, &QAction::triggered, this, [this, i] { insert(int(i)); });
            QAction *drop = menu->addAction(u"Remove"_s);
            drop->setEnabled(n >= 3);
            connect(drop, &QAction::triggered, this, [this, i] { remove(int(i)); });
            menu->popup(swatch->mapToGlobal(at));
        });
        m_swatchRow->addWidget(swatch);
        m_swatches.push_back(swatch);
    }
}

void HomeGradientEditor::refresh()
{
    const std::vector<XY> points = homeGradientPoints(m_light);
    const std::string mode = homeGradientMode(m_light);
    const int limit = homeGradientPointLimit(m_light);
    const std::int64_t pixelCount = m_light.gradient ? m_light.gradient->pixelCount.value_or(20) : 20;
    std::vector<XY> shown = points;
    // A light with no gradient points still gets a preview: its one colour, or defaultBase, fills
    // the strip.
    if (shown.empty()) {
        shown.push_back(m_light.color && m_light.color->xy ? *m_light.color->xy : defaultBase);
    }
    m_preview->setGradient(shown, mode, pixelCount);
    // One point is not yet a gradient, so below two the editor offers to start one. The early
    // return then leaves the hidden controls as they were.
    const bool full = points.size() >= 2;
    m_single->setVisible(!full);
    m_full->setVisible(full);
    if (!full) {
        return;
    }
    QList<ColorMarker> markers;
    for (std::size_t i = 0; i < points.size(); ++i) {
        markers.append(ColorMarker { .id = QString::number(i), .xy = points[i], .label = QString::number(i + 1) });
    }
    m_wheel->setGamut(m_light.gamut());
    m_wheel->setMarkers(markers);
    // Has to come before the loop below, which indexes m_swatches by point. The cast there holds
    // because rebuildSwatches fills the list with GradientSwatch objects.
    rebuildSwatches(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        static_cast<GradientSwatch *>(m_swatches[i])->set(points[i], int(i) == m_selected);
    }
    // Clamped for the well alone; m_selected itself is left unchanged.
    const int shownPoint = std::clamp(m_selected, 0, int(points.size()) - 1);
    m_well->setColor(HueColor::rgb(points[std::size_t(shownPoint)], 1.0, true));
    m_add->setEnabled(int(points.size()) < limit);
    setSymbolHelp(m_add, u"Add a point (max "_s + QString::number(limit) + u")"_s);
    m_remove->setEnabled(points.size() >= 3);

    const std::vector<std::string> modes
        = m_light.gradient && m_light.gradient->modeValues ? *m_light.gradient->modeValues : std::vector<std::string> {};
    // With fewer than two modes there is nothing to choose, so label and box are both hidden.
    m_modeLabel->setVisible(modes.size() >= 2);
    m_mode->setVisible(modes.size() >= 2);
    QStringList shownModes;
    for (int index = 0; index < m_mode->count(); ++index) {
        shownModes.append(m_mode->itemData(index).toString());
    }
    QStringList wantedModes;
    for (const std::string &value : modes) {
        wantedModes.append(pellanor::toQString(value));
    }
    // The list is refilled only when the modes differ, so ordinary updates of the light do not
    // rebuild the box.
    if (shownModes != wantedModes) {
        m_mode->clear();
        for (const std::string &value : modes) {
            m_mode->addItem(homeGradientModeLabel(value), pellanor::toQString(value));
        }
    }
    // The item data holds the raw mode key, not its label. A mode the light does not list gives
    // -1, which leaves the box without a current item.
    m_mode->setCurrentIndex(m_mode->findData(pellanor::toQString(mode)));
    m_caption->setText(homeGradientCaption(points.size(), limit, m_light));
}

void HomeGradientEditor::startGradient()
{
    const auto [points, mode] = homeGradientStart(m_light);
    write(points, mode);
}

// Runs for each step of a marker drag or colour dialog, and each accepted step is written. The
// point also becomes the selected one, so the well follows it.
void HomeGradientEditor::move(int index, const XY &xy)
{
    if (const auto change = homeGradientMove(homeGradientPoints(m_light), index, xy)) {
        m_selected = change->selected;
        write(change->points);
    }
}

void HomeGradientEditor::insert(int after)
{
    if (const auto change = homeGradientInsert(homeGradientPoints(m_light), after, homeGradientPointLimit(m_light))) {
        m_selected = change->selected;
        write(change->points);
    }
}

void HomeGradientEditor::remove(int index)
{
    if (const auto change = homeGradientRemove(homeGradientPoints(m_light), index, m_selected)) {
        m_selected = change->selected;
        write(change->points);
    }
}

// Works on a copy of the points and writes them at the end. The branches that return early have
// either nothing to change or, for the scene palette, do their own write.
void HomeGradientEditor::arrange(const QString &item)
{
    std::vector<XY> points = homeGradientPoints(m_light);
    if (item == u"Reverse"_s) {
        std::reverse(points.begin(), points.end());
    } else if (item == u"Rotate"_s) {
        points = homeGradientRotate(points);
    } else if (item == u"Blend First to Last"_s) {
        const auto blended = homeGradientBlend(points);
        if (!blended) {
            return;
        }
        points = *blended;
    } else if (item == u"Shuffle"_s) {
        std::shuffle(points.begin(), points.end(), std::mt19937(std::random_device {}()));
    } else if (item == u"Fill From Current Scene Palette"_s) {
        fillFromRoomScene();
        return;
    } else if (item == u"All Points Same Colour"_s) {
        points = homeGradientSame(points, m_selected);
    } else {
        return;
    }
    write(points);
}

// Looks up the room that holds the light and takes the colours of its active scene, or of its
// first scene when none is active. A missing bridge, room, scene or colour leaves the gradient as
// it is.
void HomeGradientEditor::fillFromRoomScene()
{
    if (!m_bridge) {
        return;
    }
    const auto room = pellanor::roomContainingLight(*m_bridge, m_light.id);
    if (!room) {
        return;
    }
    const auto scenes = pellanor::scenes(*m_bridge, *room);
    if (scenes->empty()) {
        return;
    }
    // Points into the list held by scenes, which therefore has to stay alive until the colours
    // have been read.
    const pellanor::HueScene *chosen = &scenes->front();
    for (const pellanor::HueScene &scene : *scenes) {
        if (scene.status && scene.status->active && *scene.status->active != "inactive") {
            chosen = &scene;
            break;
        }
    }
    if (const auto points = homeGradientFill(
            homeGradientPoints(m_light).size(), homeGradientPointLimit(m_light), homeSceneColors(*chosen))) {
        write(*points);
    }
}

// The common way out for edits. The bridge is held by a guarded pointer, so once it is gone an
// edit does nothing. Nothing is redrawn here; that waits for setLight.
void HomeGradientEditor::write(const std::vector<XY> &points, const std::optional<std::string> &mode)
{
    if (!m_bridge) {
        return;
    }
    const JSONValue body = homeGradientBody(m_light, points, mode);
    m_bridge->update(pellanor::ResourceType::light, m_light.id, body, body);
}

}
