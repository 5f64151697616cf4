/*
 * Edits one light's action in a scene: on or off, brightness, and one of several looks such as a
 * colour, a white, a gradient or an effect. The free functions in SceneLightEditing work out
 * ranges, fallbacks and gradient changes without touching a widget, while the editor keeps one
 * m_draft as its state. A control's change is made on a copy of that draft and handed to edit,
 * which stores it, redraws through sync and emits draftEdited. A draft from outside comes in
 * through setDraft and may be fitted to the light. The constructor runs build before sync, since
 * sync writes to widgets that build creates. While sync runs, m_syncing makes edit drop whatever
 * the widgets report back.
 */
#include "features/scenes/editor/SceneLightEditor.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/ScenePageParts.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/store/LightCommands.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/BrightnessSlider.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/GamutChart.h"
#include "shared/HueColorWheel.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "symbols/ColorDot.h"
#include "symbols/LightBadge.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SceneLightDraft;
using pellanor::SceneLightMode;
using pellanor::XY;

namespace vantrelisk
{

namespace SceneLightEditing
{

// Without a light it falls back to gamut C, so the pickers and clamps have a triangle to work
// with.
pellanor::Gamut gamut(const pellanor::Light *light)
{
    return light ? light->gamut() : pellanor::HueColor::gamutC;
}

// The schema is used only when its minimum lies strictly below its maximum. Otherwise, as for a
// light without colour temperature or no light, the result is a MirekRange with its default
// members.
MirekRange mirekRange(const pellanor::Light *light)
{
    if (light && light->colorTemperature && light->colorTemperature->mirekSchema) {
        const pellanor::MirekSchema &schema = *light->colorTemperature->mirekSchema;
        if (schema.mirekMinimum < schema.mirekMaximum) {
            return { .lower = int(schema.mirekMinimum), .upper = int(schema.mirekMaximum) };
        }
    }
    return {};
}

// With no light three effects are still offered, so the effect grid has tiles. A light's own list
// is passed on as it is, and an empty one gives an empty grid.
std::vector<std::string> offeredEffects(const pellanor::Light *light)
{
    if (!light) {
        return { "candle", "fire", "prism" };
    }
    return light->availableEffects();
}

// Mirek is one million divided by kelvin, so 2700 K gives 370.37 and rounds to 370. The result is
// then kept in the range: 2000 K gives 500, which becomes 454 when the upper end is 454.
int presetMirek(int kelvin, const MirekRange &range)
{
    // Raising kelvin to at least 1 keeps zero or a negative value from dividing by zero or giving
    // a negative mirek.
    const int mirek = int(std::lround(1'000'000.0 / double(std::max(kelvin, 1))));
    return std::clamp(mirek, range.lower, range.upper);
}

// The label also becomes part of the mode segment's object name in build, so changing a text here
// changes that name as well.
QString modeLabel(SceneLightMode mode)
{
    switch (mode) {
    case SceneLightMode::brightness:
        return u"Dim"_s;
    case SceneLightMode::color:
        return u"Colour"_s;
    case SceneLightMode::temperature:
        return u"White"_s;
    case SceneLightMode::gradient:
        return u"Gradient"_s;
    case SceneLightMode::effect:
        return u"Effect"_s;
    }
    // Reached only by a value outside the listed modes, which gets an empty label.
    return {};
}

QString modeSymbol(SceneLightMode mode)
{
    switch (mode) {
    case SceneLightMode::brightness:
        return u"sun.max"_s;
    case SceneLightMode::color:
        return u"paintpalette"_s;
    case SceneLightMode::temperature:
        return u"thermometer.sun"_s;
    case SceneLightMode::gradient:
        return u"rectangle.split.3x1"_s;
    case SceneLightMode::effect:
        return u"sparkles"_s;
    }
    return {};
}

// Four decimals each, so 0.31271 reads as 0.3127. QString::arg without %L writes a decimal point
// whatever the user's locale.
QString coordinates(const XY &xy)
{
    return u"x %1  y %2"_s.arg(xy.x, 0, 'f', 4).arg(xy.y, 0, 'f', 4);
}

// Keeps only the chromaticity of the colour, then moves it into the gamut, so a swatch taken from
// another light ends up as a point inside this light's gamut.
XY pickedXY(const pellanor::RGB &color, const pellanor::Gamut &gamut)
{
    return pellanor::HueColor::clamp(pellanor::HueColor::xy(color).xy, gamut);
}

// Fits the fields that the given mode uses to what the light can do, and leaves the others alone,
// so values set for another mode survive a switch there and back. It does not set draft.mode;
// chooseMode does that before the call.
SceneLightDraft prepare(SceneLightDraft draft, SceneLightMode mode, const pellanor::Light *light)
{
    switch (mode) {
    case SceneLightMode::temperature: {
        const MirekRange range = mirekRange(light);
        // The explicit template argument is needed because draft.mirek is 64-bit while the range's
        // ends are int, and std::clamp wants one type.
        draft.mirek = std::clamp<std::int64_t>(draft.mirek, range.lower, range.upper);
        break;
    }
    case SceneLightMode::effect: {
        const std::vector<std::string> effects = light ? light->availableEffects() : std::vector<std::string> {};
        // An effect the light lists is kept. Otherwise the light's first effect takes its place,
        // or the default one when there is no list to choose from.
        if (light && std::find(effects.begin(), effects.end(), draft.effect) != effects.end()) {
            break;
        }
        draft.effect = effects.empty() ? SceneLightDraft::defaultEffect : effects.front();
        break;
    }
    case SceneLightMode::gradient:
        // A gradient needs two points to run between, so a draft with none or one gets a fresh set
        // grown from its single colour. Two or more points are left untouched, even if they exceed
        // the light's limit.
        if (draft.gradientPoints.size() < 2) {
            draft.gradientPoints = seededGradient(draft.xy, gradientPointLimit(light), gamut(light));
        }
        break;
    case SceneLightMode::brightness:
    case SceneLightMode::color:
        break;
    }
    return draft;
}

// The light's own figure is held between 2 and 5: a reported 1 becomes 2 and a reported 7 becomes
// 5. The lower bound also keeps the stepper's range, which starts at 2, from being empty. Without
// a figure the limit is 5.
int gradientPointLimit(const pellanor::Light *light)
{
    if (light && light->gradient && light->gradient->pointsCapable) {
        return int(std::clamp<std::int64_t>(*light->gradient->pointsCapable, 2, 5));
    }
    return 5;
}

// Starts at the hue of xy and moves on by 0.06 for each point, so five points span 0.24 of the hue
// scale. Each one is clamped into the gamut.
std::vector<XY> seededGradient(const XY &xy, int count, const pellanor::Gamut &gamut)
{
    const pellanor::HSV base = pellanor::HueColor::rgb(xy, 1, true).hsv();
    // A pale colour has almost no hue to see, and its neighbours would look alike. The floor of
    // 0.6 keeps the seeded points distinct, while a stronger saturation is kept as it is.
    const double saturation = std::max(base.s, 0.6);
    std::vector<XY> points;
    for (int i = 0; i < count; ++i) {
        const pellanor::RGB rgb = pellanor::RGB::fromHSV(base.h + 0.06 * i, saturation, 1);
        points.push_back(pellanor::HueColor::clamp(pellanor::HueColor::xy(rgb).xy, gamut));
    }
    return points;
}

// Pulls the selection back onto the last point when the list shrinks: with point 4 selected and a
// new count of 3, the selection becomes 2. A selection that still fits does not move.
GradientEdit resizedGradient(const std::vector<XY> &points, int count, int selected)
{
    return { .points = pellanor::SceneTools::fitGradient(points, count), .selected = std::min(selected, count - 1) };
}

std::vector<XY> reversedGradient(std::vector<XY> points)
{
    std::reverse(points.begin(), points.end());
    return points;
}

// Runs the points there and back, then fits that path into the old number of points. A, B, C
// becomes A, B, C, B, A and is fitted to three.
std::vector<XY> mirroredGradient(const std::vector<XY> &points)
{
    // The early return matters, because rbegin() + 1 below would step past the end of an empty
    // list.
    if (points.empty()) {
        return points;
    }
    std::vector<XY> there = points;
    // Starting one after rbegin leaves out the last point, so the turning point is not doubled. A
    // single point adds nothing and stays alone.
    there.insert(there.end(), points.rbegin() + 1, points.rend());
    return pellanor::SceneTools::fitGradient(there, std::int64_t(points.size()));
}

// For "interpolated_palette" only "palette" reaches effectName, which makes the readable text. The
// combo box keeps the raw value as item data, so this shortening never gets into the draft.
QString gradientStyleLabel(const std::string &raw)
{
    QString stripped = QString::fromStdString(raw);
    stripped.remove(u"interpolated_"_s);
    return QString::fromStdString(pellanor::SceneTools::effectName(stripped.toStdString()));
}

// Reads a marker id such as "3" back into its index, and gives nothing for text that is not a
// decimal integer. The number itself is not checked against the points, so callers that index with
// it must do that.
std::optional<int> markerIndex(const QString &id)
{
    bool ok = false;
    const int index = id.toInt(&ok, 10);
    return ok ? std::optional<int>(index) : std::nullopt;
}

}

namespace
{

using namespace SceneLightEditing;

QLabel *secondaryText(const QString &text, TextStyle style)
{
    return sceneText(text, style, Theme::secondaryLabel);
}

QColor pointColor(const XY &xy)
{
    return colorFromRGB(pellanor::HueColor::rgb(xy, 1, true));
}

// The capsule that previews the gradient's points from the leading to the trailing edge.
class GradientStrip final : public QWidget
{
public:
    // The height is fixed and only a minimum width is set, so the strip stretches along the pane
    // while its points keep their relative places.
    explicit GradientStrip(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(26);
        setMinimumWidth(120);
    }
    void setPoints(std::vector<XY> points)
    {
        m_points = std::move(points);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inside the widget's edge, so the one pixel outline is not cut off.
        const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(bar.topLeft(), bar.topRight());
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            // Spreads the stops evenly from 0 to 1: three points lie at 0, 0.5 and 1. One point is
            // a case of its own, as it would divide zero by zero.
            const double at = m_points.size() == 1 ? 0 : double(i) / double(m_points.size() - 1);
            fill.setColorAt(at, pointColor(m_points[i]));
        }
        // Without points only the outline is drawn.
        if (!m_points.empty()) {
            painter.fillPath(capsulePath(bar), fill);
        }
        painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.1), 1));
        painter.drawPath(capsulePath(bar));
    }

private:
    std::vector<XY> m_points;
};

// One gradient point's button: its colour, its number, and a ring while selected.
// The count of points as one stepper reads it, "Points: 3": the number is the draft's own, which may lie outside
// the range a step keeps to.
class PointCountStepper final : public QSpinBox
{
public:
    PointCountStepper()
    {
        setObjectName(u"gradientCountStepper"_s);
        setAccessibleName(u"Points"_s);
        setPrefix(u"Points: "_s);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The spin box can hold only values in its range, so the draft's real count is kept apart in
    // m_count and the value is the nearest one allowed.
    void setCount(int count)
    {
        const QSignalBlocker quiet(this); // showing the draft is no edit of it
        m_count = count;
        setValue(std::clamp(count, minimum(), maximum()));
        lineEdit()->setText(textFromValue(value()));
    }

protected:
    QString textFromValue(int value) const override
    {
        // The value that stands for the draft's count is shown as that count. With a range of 2 to
        // 5 and seven points the value 5 reads "7", while 4, reached by a step down, reads "4".
        return QString::number(value == std::clamp(m_count, minimum(), maximum()) ? m_count : value);
    }
    int valueFromText(const QString &) const override { return value(); } // the text is shown, not typed
    // Any text passes, so a shown number outside the range is not rejected.
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }

private:
    int m_count = 0;
};

class PointButton final : public QToolButton
{
public:
    // The index counts from zero, as in the draft's points and in the object name. The spoken name
    // and the painted number count from one.
    PointButton(const XY &xy, int index, bool selected, QWidget *parent = nullptr)
        : QToolButton(parent)
        , m_color(pointColor(xy))
        , m_index(index)
        , m_selected(selected)
    {
        setFixedSize(26, 26);
        setAccessibleName(u"Point %1"_s.arg(index + 1));
        setObjectName(u"gradientPoint%1"_s.arg(index));
        sceneKeyboardButton(*this, 13);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double line = m_selected ? 3 : 1;
        // A pen is centred on its path, so the circle is drawn in by half the line: 1.5 for the
        // ring of a selected point, 0.5 otherwise. The stroke then stays inside the button.
        const QRectF circle = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        painter.setBrush(m_color);
        painter.setPen(QPen(m_selected ? Theme::color(Theme::accent, palette())
                                       : withAlpha(Theme::color(Theme::shadow, palette()), 0.15),
            line));
        painter.drawEllipse(circle);
        painter.setFont(sizedFont(9, QFont::Bold));
        painter.setPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.6));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_index + 1));
    }

private:
    QColor m_color;
    int m_index;
    bool m_selected;
};

// An effect tile: its tint, its name, and an accent fill while chosen.
class EffectTile final : public QPushButton
{
public:
    EffectTile(const std::string &effect, QWidget *parent = nullptr)
        : QPushButton(parent)
        , m_effect(effect)
    {
        setCheckable(true);
        setText(QString::fromStdString(pellanor::SceneTools::effectName(effect)));
        setMinimumWidth(110);
        setFont(textFont(TextStyle::body));
        // sync compares this name with the draft's effect to decide which tile is checked, so the
        // prefix has to be the same in both places.
        setObjectName(u"effect_"_s + QString::fromStdString(effect));
        sceneKeyboardButton(*this, 8);
    }
    // Adds up what paintEvent lays out: 8 margin, 14 dot, 6 gap, the text and 8 margin. A text 90
    // wide gives 126, while one 60 wide gives 96 and is raised to the minimum of 110.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { std::max(110, 8 + 14 + 6 + metrics.horizontalAdvance(text()) + 8), std::max(14, metrics.height()) + 16 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        const QColor accent = Theme::color(Theme::accent, palette());
        painter.fillPath(shape, isChecked() ? withAlpha(accent, 0.2) : withAlpha(Theme::color(Theme::label, palette()), 0.05));
        if (isChecked()) {
            painter.setPen(QPen(accent, 1));
            painter.drawPath(shape);
        }
        const QRectF dot(8, (height() - 14) / 2.0, 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFromRGB(pellanor::SceneTools::effectTint(m_effect)));
        painter.drawEllipse(dot);
        painter.setPen(Theme::color(Theme::label, palette()));
        // The text starts 6 after the dot and ends 8 before the right edge, which is where the 14
        // comes from. In a tile 126 wide, with the dot ending at 22, that leaves 90 for the text.
        painter.drawText(QRectF(dot.right() + 6, 0, width() - dot.right() - 14, height()),
            Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    std::string m_effect;
};

}

// The controls' ranges, modes, effects and styles are read from the light once, in build. The
// draft and the other lights' colours can be replaced later through setDraft and setOtherColors.
SceneLightEditor::SceneLightEditor(pellanor::BridgeConnection &bridge, SceneLightDraft draft,
    std::optional<pellanor::Light> light, std::vector<pellanor::RGB> otherColors, QWidget *parent)
    : QWidget(parent)
    , m_bridge(bridge)
    , m_draft(std::move(draft))
    , m_light(std::move(light))
    , m_otherColors(std::move(otherColors))
{
    setObjectName(u"sceneLightEditor"_s);
    build();
    sync();
}

// Creates the controls and connects them, but gives them no draft values, which is left to sync.
// What lies inside m_body disappears while the light is off; the header and the switch stay.
void SceneLightEditor::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(buildHeader());

    m_on = new HueSwitch(u"On"_s);
    m_on->setObjectName(u"lightOn"_s);
    connect(m_on, &HueSwitch::toggled, this, [this](bool on) {
        // The change is made on a copy because edit compares it with m_draft. Writing to m_draft
        // directly would make the two equal, and nothing would be redrawn or announced.
        SceneLightDraft next = m_draft;
        next.on = on;
        edit(next);
    });
    layout->addWidget(m_on, 0, Qt::AlignLeft);

    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(18);

    m_brightness = new BrightnessSlider;
    m_brightness->setObjectName(u"lightBrightness"_s);
    m_brightness->setFixedHeight(28);
    connect(m_brightness, &BrightnessSlider::valueEdited, this, [this](double percent) {
        SceneLightDraft next = m_draft;
        next.brightness = percent;
        edit(next);
    });
    m_brightnessSection = new SceneEditorSection(u"Brightness"_s, m_brightness);
    body->addWidget(m_brightnessSection);

    const std::vector<SceneLightMode> modes = pellanor::SceneTools::modes(light());
    m_modePicker = new QWidget;
    m_modePicker->setObjectName(u"lightModePicker"_s);
    m_modePicker->setAccessibleName(u"Mode"_s);
    auto *pickerRow = new QHBoxLayout(m_modePicker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    m_modes = new QButtonGroup(this);
    for (SceneLightMode mode : modes) {
        auto *segment = new QPushButton(symbolIcon(modeSymbol(mode)), modeLabel(mode));
        segment->setCheckable(true);
        segment->setObjectName(u"mode_"_s + modeLabel(mode));
        pickerRow->addWidget(segment);
        // The button's id is the mode's integer value, so a click can be cast straight back to a
        // mode and sync can look up the segment for the draft's mode.
        m_modes->addButton(segment, int(mode));
    }
    pickerRow->addStretch(1);
    // idClicked comes from a click and not from setChecked, so sync can mark a segment without
    // choosing a mode.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { chooseMode(SceneLightMode(id)); });
    m_modePicker->setVisible(modes.size() >= 2);
    body->addWidget(m_modePicker);

    m_colorSection = new SceneEditorSection(u"Colour"_s, buildColorSection());
    body->addWidget(m_colorSection);
    m_whiteSection = new SceneEditorSection(u"White"_s, buildWhiteSection());
    body->addWidget(m_whiteSection);
    m_gradientSection = new SceneEditorSection(u"Gradient"_s, buildGradientSection());
    body->addWidget(m_gradientSection);
    m_effectSection = new SceneEditorSection(u"Effect"_s, buildEffectSection());
    body->addWidget(m_effectSection);

    layout->addWidget(m_body);
    layout->addStretch(1);
}

// Without a light the header still has a name line and Apply to All, but no badge, capabilities or
// Blink, as those need the light's data.
QWidget *SceneLightEditor::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (m_light) {
        row->addWidget(new LightBadge(*m_light, 40));
    }
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *name = new QLabel(m_light ? pellanor::toQString(m_light->name()) : u"Unknown light"_s);
    name->setObjectName(u"lightName"_s);
    // The name is data from the light, so any markup in it must be shown as typed and not
    // rendered.
    name->setTextFormat(Qt::PlainText);
    name->setFont(textFont(TextStyle::title2, QFont::Bold));
    lines->addWidget(name);
    if (m_light) {
        auto *abilities = secondaryText(pellanor::toQString(pellanor::SceneTools::capabilities(*m_light)), TextStyle::callout);
        abilities->setObjectName(u"lightCapabilities"_s);
        lines->addWidget(abilities);
    }
    row->addLayout(lines);
    row->addStretch(1);
    if (m_light) {
        auto *blink = new QPushButton(symbolIcon(u"light.max"), u"Blink"_s);
        blink->setObjectName(u"blinkLight"_s);
        blink->setToolTip(u"Blink this light so you can find it"_s);
        connect(blink, &QPushButton::clicked, this,
            [this] { pellanor::signal(m_bridge, m_light->id, "on_off", 2000); });
        row->addWidget(blink);
    }
    auto *all = new QPushButton(symbolIcon(u"square.on.square"), u"Apply to All"_s);
    all->setObjectName(u"applyToAll"_s);
    all->setToolTip(u"Copy this look to every light in the scene"_s);
    // Only announces the wish. The draft here does not change, and copying the look is up to
    // whoever listens.
    connect(all, &QPushButton::clicked, this, [this] { emit applyToAllRequested(); });
    row->addWidget(all);
    return header;
}

// The wheel, the chart and the hex field are three ways to set the same xy. All of them write
// through one handler, and sync sends the stored colour back to all three.
QWidget *SceneLightEditor::buildColorSection()
{
    const pellanor::Gamut lightGamut = gamut(light());
    m_pickerStack = new QStackedWidget;
    // One fixed size for both pickers keeps the page from moving when the user switches between
    // them.
    m_pickerStack->setFixedSize(250, 250);
    m_wheel = new HueColorWheel;
    m_wheel->setObjectName(u"colorWheel"_s);
    m_wheel->setGamut(lightGamut);
    m_chart = new GamutChart;
    m_chart->setObjectName(u"colorChart"_s);
    m_chart->setGamut(lightGamut);
    m_pickerStack->addWidget(m_wheel);
    m_pickerStack->addWidget(m_chart);
    // The connections each hold their own copy of this lambda. It captures only this, so it stays
    // usable after the function returns.
    const auto store = [this](const XY &xy) {
        SceneLightDraft next = m_draft;
        next.xy = xy;
        edit(next);
    };
    connect(m_wheel, &HueColorWheel::xyEdited, this, store);
    connect(m_chart, &GamutChart::xyEdited, this, store);

    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto *kinds = new QWidget;
    kinds->setFixedWidth(140);
    auto *kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(0);
    m_pickerKind = new QButtonGroup(this);
    for (const auto &[id, text] : { std::pair { 0, u"Wheel"_s }, std::pair { 1, u"CIE"_s } }) {
        auto *segment = new QPushButton(text);
        segment->setCheckable(true);
        segment->setObjectName(id == 0 ? u"useWheel"_s : u"useChart"_s);
        kindRow->addWidget(segment, 1);
        m_pickerKind->addButton(segment, id);
    }
    // The ids 0 and 1 are also the pages of m_pickerStack in the order added above; sync relies on
    // both.
    connect(m_pickerKind, &QButtonGroup::idClicked, this, [this](int id) { setUseChart(id == 1); });
    stack->addWidget(kinds);
    m_colorHex = new SceneHexField;
    m_colorHex->setGamut(lightGamut);
    connect(m_colorHex, &SceneHexField::xyEdited, this, store);
    stack->addWidget(m_colorHex);
    m_coordinates = secondaryText({}, TextStyle::caption);
    m_coordinates->setObjectName(u"colorCoordinates"_s);
    m_coordinates->setFont(figureFont(TextStyle::caption));
    stack->addWidget(m_coordinates);
    m_colorSwatches = new QWidget;
    auto *swatches = new QVBoxLayout(m_colorSwatches);
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(6);
    swatches->addWidget(secondaryText(u"From other lights"_s, TextStyle::caption));
    m_colorSwatchPicker = new SceneSwatchPicker;
    connect(m_colorSwatchPicker, &SceneSwatchPicker::picked, this, [this](const pellanor::RGB &c) { pickSwatch(c); });
    swatches->addWidget(m_colorSwatchPicker);
    stack->addWidget(m_colorSwatches);
    stack->addStretch(1);
    return new SceneAdaptiveRow(m_pickerStack, column);
}

// The slider and the presets share one range, so a preset cannot pick a white that the slider is
// unable to show.
QWidget *SceneLightEditor::buildWhiteSection()
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    const MirekRange range = mirekRange(light());
    m_temperature = new ColorTemperatureSlider;
    m_temperature->setObjectName(u"lightTemperature"_s);
    m_temperature->setRange(range.lower, range.upper);
    m_temperature->setFixedHeight(28);
    connect(m_temperature, &ColorTemperatureSlider::mirekEdited, this, [this](int mirek) {
        SceneLightDraft next = m_draft;
        next.mirek = mirek;
        edit(next);
    });
    stack->addWidget(m_temperature);
    auto *presets = new QHBoxLayout;
    presets->setSpacing(6);
    for (int kelvin : whitePresets) {
        // The dot is painted with the clamped value, the same one choosePreset works out on a
        // click. A preset outside the light's range therefore shows the white it will really set,
        // though its text keeps the nominal kelvin.
        const int mirek = presetMirek(kelvin, range);
        auto *button = new QPushButton;
        button->setObjectName(u"preset%1"_s.arg(kelvin));
        auto *inside = new QHBoxLayout(button);
        inside->setContentsMargins(8, 2, 8, 2);
        inside->setSpacing(4);
        inside->addWidget(new ColorDot(colorFromRGB(pellanor::HueColor::rgbFromMirek(mirek)), 10));
        auto *text = new QLabel(QString::number(kelvin) + u" K"_s);
        text->setFont(textFont(TextStyle::callout));
        // The label covers part of the button, so the mouse has to pass through it for the click
        // to reach the button.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(text);
        // A QPushButton takes its size hint from its own text and icon, not from a layout inside
        // it. Without this minimum the dot and label could be squeezed.
        button->setMinimumSize(inside->sizeHint());
        connect(button, &QPushButton::clicked, this, [this, kelvin] { choosePreset(kelvin); });
        presets->addWidget(button);
    }
    presets->addStretch(1);
    stack->addLayout(presets);
    return content;
}

// The wheel's markers, the point buttons and the hex field all refer to points by index into the
// draft's gradientPoints. Much of what is shown here is filled in by syncGradient, as the number
// of points can change.
QWidget *SceneLightEditor::buildGradientSection()
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto *strip = new GradientStrip;
    strip->setObjectName(u"gradientStrip"_s);
    // The member is kept under a more general type, so syncGradient casts it back to
    // GradientStrip. The cast is right only as long as this is the type created here.
    m_gradientStrip = strip;
    stack->addWidget(strip);

    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    m_gradientWheel = new HueColorWheel;
    m_gradientWheel->setObjectName(u"gradientWheel"_s);
    m_gradientWheel->setFixedSize(250, 250);
    m_gradientWheel->setGamut(gamut(light()));
    connect(m_gradientWheel, &HueColorWheel::markerSelected, this, [this](const QString &id) {
        if (const std::optional<int> index = markerIndex(id)) {
            selectPoint(*index);
        }
    });
    connect(m_gradientWheel, &HueColorWheel::markerMoved, this,
        [this](const QString &id, const XY &xy) { movePoint(id, xy); });
    row->addWidget(m_gradientWheel, 0, Qt::AlignTop);

    auto *controls = new QVBoxLayout;
    controls->setSpacing(10);
    m_pointButtons = new QHBoxLayout;
    m_pointButtons->setSpacing(6);
    controls->addLayout(m_pointButtons);
    auto *countRow = new QHBoxLayout;
    m_pointCount = new PointCountStepper;
    // Set before the signal is connected: a new spin box stands at 0, so this moves its value to
    // 2, which must not count as the user changing the points.
    m_pointCount->setRange(2, gradientPointLimit(light()));
    connect(m_pointCount, &QSpinBox::valueChanged, this, [this](int count) {
        // The check is needed here as well as in edit, because setPointCount moves m_selectedPoint
        // before it reaches edit's own guard.
        if (!m_syncing) {
            setPointCount(count);
        }
    });
    countRow->addWidget(m_pointCount);
    countRow->addStretch(1);
    controls->addLayout(countRow);
    // The style box exists only when the light lists styles. Otherwise m_style is not created,
    // which is why syncGradient tests it before use.
    if (m_light && m_light->gradient && m_light->gradient->modeValues && !m_light->gradient->modeValues->empty()) {
        auto *styleRow = new QHBoxLayout;
        styleRow->addWidget(new QLabel(u"Style"_s));
        m_style = new QComboBox;
        m_style->setObjectName(u"gradientStyle"_s);
        m_style->setMaximumWidth(260);
        for (const std::string &raw : *m_light->gradient->modeValues) {
            m_style->addItem(gradientStyleLabel(raw), QString::fromStdString(raw));
        }
        // activated comes from the user's choice only, so setting the current index in
        // syncGradient does not write a style into the draft.
        connect(m_style, &QComboBox::activated, this,
            [this](int index) { chooseStyle(m_style->itemData(index).toString().toStdString()); });
        styleRow->addWidget(m_style);
        styleRow->addStretch(1);
        controls->addLayout(styleRow);
    }
    m_pointHex = new SceneHexField;
    m_pointHex->setObjectName(u"gradientPointHex"_s);
    m_pointHex->setGamut(gamut(light()));
    connect(m_pointHex, &SceneHexField::xyEdited, this, [this](const XY &xy) {
        // The selection may point past the end after a shorter gradient arrives from outside, so
        // it is checked before it is used as an index.
        if (m_selectedPoint >= 0 && m_selectedPoint < int(m_draft.gradientPoints.size())) {
            SceneLightDraft next = m_draft;
            next.gradientPoints[std::size_t(m_selectedPoint)] = xy;
            edit(next);
        }
    });
    controls->addWidget(m_pointHex);
    auto *buttons = new QHBoxLayout;
    auto *reverse = new QPushButton(u"Reverse"_s);
    reverse->setObjectName(u"gradientReverse"_s);
    connect(reverse, &QPushButton::clicked, this, [this] { reversePoints(); });
    auto *mirror = new QPushButton(u"Mirror"_s);
    mirror->setObjectName(u"gradientMirror"_s);
    connect(mirror, &QPushButton::clicked, this, [this] { mirrorPoints(); });
    for (QPushButton *button : { reverse, mirror }) {
        button->setFont(textFont(TextStyle::callout)); // the small controls, as the white presets
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    controls->addLayout(buttons);
    m_gradientSwatches = new QWidget;
    auto *swatches = new QVBoxLayout(m_gradientSwatches);
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(6);
    swatches->addWidget(secondaryText(u"Set point from other lights"_s, TextStyle::caption));
    m_gradientSwatchPicker = new SceneSwatchPicker;
    connect(m_gradientSwatchPicker, &SceneSwatchPicker::picked, this, [this](const pellanor::RGB &c) { pickSwatch(c); });
    swatches->addWidget(m_gradientSwatchPicker);
    controls->addWidget(m_gradientSwatches);
    controls->addStretch(1);
    row->addLayout(controls, 1);
    stack->addLayout(row);
    return content;
}

// One tile for each offered effect, kept in m_effectTiles so that sync can mark the one in the
// draft.
QWidget *SceneLightEditor::buildEffectSection()
{
    auto *content = new QWidget;
    content->setObjectName(u"effectGrid"_s);
    // As many columns of at least 110 as the pane holds, widened with it.
    auto *grid = new AdaptiveGridLayout(110, QWIDGETSIZE_MAX, 8, content);
    for (const std::string &effect : offeredEffects(light())) {
        auto *tile = new EffectTile(effect);
        // The effect is captured by value, as the list it comes from is a temporary that is gone
        // after the loop.
        connect(tile, &QPushButton::clicked, this, [this, effect] { chooseEffect(effect); });
        grid->addWidget(tile);
        m_effectTiles.push_back(tile);
    }
    return content;
}

// Takes over a draft from the page. With an unchanged mode it is stored as it is and nothing is
// emitted, so a page that hands back what draftEdited gave it causes no loop.
void SceneLightEditor::setDraft(const SceneLightDraft &draft)
{
    const bool modeChanged = draft.mode != m_draft.mode;
    m_draft = draft;
    if (modeChanged) {
        // A mode changed by the page (Revert, a capture) is fitted like one picked here.
        const SceneLightDraft fitted = prepare(m_draft, m_draft.mode, light());
        // Emits only when the fitting changed something, for example a mirek of 500 brought down
        // to an upper end of 454. The page then learns the value that is really shown.
        if (fitted != m_draft) {
            m_draft = fitted;
            emit draftEdited(m_draft);
        }
    }
    sync();
}

void SceneLightEditor::setOtherColors(std::vector<pellanor::RGB> colors)
{
    m_otherColors = std::move(colors);
    sync();
}

// The common way in for the controls' changes. An equal draft is dropped, so draftEdited always
// stands for a real difference, and the signal comes after sync so that listeners find the
// controls up to date.
void SceneLightEditor::edit(SceneLightDraft draft)
{
    if (m_syncing || draft == m_draft) {
        return;
    }
    m_draft = std::move(draft);
    sync();
    emit draftEdited(m_draft);
}

void SceneLightEditor::chooseMode(SceneLightMode mode)
{
    if (mode == m_draft.mode) {
        return;
    }
    SceneLightDraft next = m_draft;
    next.mode = mode;
    // The mode and the values fitted to it go through edit together, so listeners get one signal
    // and never see the new mode with unfitted values.
    edit(prepare(std::move(next), mode, light()));
}

void SceneLightEditor::choosePreset(int kelvin)
{
    SceneLightDraft next = m_draft;
    next.mirek = presetMirek(kelvin, mirekRange(light()));
    edit(next);
}

void SceneLightEditor::chooseEffect(const std::string &effect)
{
    SceneLightDraft next = m_draft;
    next.effect = effect;
    edit(next);
}

// Serves the swatches of both the colour and the gradient section, and the draft's mode decides
// the target: the selected point in a gradient, otherwise the light's colour. In a gradient
// without a valid selection the pick is ignored.
void SceneLightEditor::pickSwatch(const pellanor::RGB &color)
{
    SceneLightDraft next = m_draft;
    const XY xy = pickedXY(color, gamut(light()));
    if (m_draft.mode == SceneLightMode::gradient) {
        if (m_selectedPoint < 0 || m_selectedPoint >= int(next.gradientPoints.size())) {
            return;
        }
        next.gradientPoints[std::size_t(m_selectedPoint)] = xy;
    } else {
        next.xy = xy;
    }
    edit(next);
}

// The selection belongs to the view and not to the draft, so this redraws without emitting
// draftEdited. An index outside the points is harmless to the drawing, as syncGradient then hides
// the hex field.
void SceneLightEditor::selectPoint(int index)
{
    m_selectedPoint = index;
    sync();
}

void SceneLightEditor::movePoint(const QString &markerID, const XY &xy)
{
    const std::optional<int> index = markerIndex(markerID);
    // Ids that are not numbers or lie outside the current points are ignored, since the index is
    // used directly below.
    if (!index || *index < 0 || *index >= int(m_draft.gradientPoints.size())) {
        return;
    }
    SceneLightDraft next = m_draft;
    next.gradientPoints[std::size_t(*index)] = xy;
    edit(next);
}

void SceneLightEditor::setPointCount(int count)
{
    const GradientEdit resized = resizedGradient(m_draft.gradientPoints, count, m_selectedPoint);
    // The selection is set before edit, because edit redraws with it.
    m_selectedPoint = resized.selected;
    SceneLightDraft next = m_draft;
    next.gradientPoints = resized.points;
    edit(next);
    // edit returns without redrawing when the fitted points equal the old ones, so this makes sure
    // the selection and the stepper are shown anew in that case too.
    sync();
}

// The selected index stays the same, so after reversing five points with point 0 selected, the
// selection holds the colour that was last.
void SceneLightEditor::reversePoints()
{
    SceneLightDraft next = m_draft;
    next.gradientPoints = reversedGradient(next.gradientPoints);
    edit(next);
}

// The number of points does not change, so the selected index needs no adjusting.
void SceneLightEditor::mirrorPoints()
{
    SceneLightDraft next = m_draft;
    next.gradientPoints = mirroredGradient(next.gradientPoints);
    edit(next);
}

void SceneLightEditor::chooseStyle(const std::string &raw)
{
    SceneLightDraft next = m_draft;
    next.gradientMode = raw;
    edit(next);
}

// Which picker is shown is view state, so nothing is emitted and the draft stays as it was.
void SceneLightEditor::setUseChart(bool chart)
{
    m_useChart = chart;
    sync();
}

// Writes the whole state to the controls, whatever changed. It must run through to its last line:
// an early return would leave m_syncing set, and edit would then drop the user's changes.
void SceneLightEditor::sync()
{
    m_syncing = true;
    m_on->setOn(m_draft.on);
    m_body->setVisible(m_draft.on);
    // Without a light there is no telling whether it dims, so the slider is shown.
    m_brightnessSection->setVisible(!m_light || m_light->isDimmable());
    m_brightness->setValue(m_draft.brightness);
    // White stands in when the draft has no colour to display.
    m_brightness->setTint(colorFromRGB(m_draft.displayRGB().value_or(pellanor::RGB::white)));
    if (QAbstractButton *segment = m_modes->button(int(m_draft.mode))) {
        segment->setChecked(true);
    } else {
        // A mode the light does not offer: no segment is shown as chosen.
        m_modes->setExclusive(false);
        for (QAbstractButton *button : m_modes->buttons()) {
            button->setChecked(false);
        }
        m_modes->setExclusive(true);
    }
    m_colorSection->setVisible(m_draft.mode == SceneLightMode::color);
    m_whiteSection->setVisible(m_draft.mode == SceneLightMode::temperature);
    m_gradientSection->setVisible(m_draft.mode == SceneLightMode::gradient);
    m_effectSection->setVisible(m_draft.mode == SceneLightMode::effect);

    m_pickerStack->setCurrentIndex(m_useChart ? 1 : 0);
    m_pickerKind->button(m_useChart ? 1 : 0)->setChecked(true);
    m_wheel->setXY(m_draft.xy);
    m_chart->setXY(m_draft.xy);
    m_colorHex->setXY(m_draft.xy);
    m_coordinates->setText(coordinates(m_draft.xy));
    m_colorSwatchPicker->setColors(m_otherColors);
    // With no colours to pick from, the caption goes together with the swatches.
    m_colorSwatches->setVisible(!m_otherColors.empty());

    m_temperature->setMirek(int(m_draft.mirek));

    for (QPushButton *tile : m_effectTiles) {
        tile->setChecked(tile->objectName() == u"effect_"_s + QString::fromStdString(m_draft.effect));
    }
    syncGradient();
    m_syncing = false;
}

// Called by sync while m_syncing is set. It runs in every mode, so the hidden gradient controls
// are right as soon as their section is shown.
void SceneLightEditor::syncGradient()
{
    const std::vector<XY> &points = m_draft.gradientPoints;
    static_cast<GradientStrip *>(m_gradientStrip)->setPoints(points);
    QList<ColorMarker> markers;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The id counts from zero, which markerIndex turns back into an index, while the label
        // counts from one like the point buttons.
        markers.append(ColorMarker { .id = QString::number(i), .xy = points[i], .label = QString::number(i + 1) });
    }
    m_gradientWheel->setMarkers(markers);
    m_gradientWheel->setSelection(QString::number(m_selectedPoint));

    // The buttons are made anew each time, because their number, colour and ring are fixed when
    // they are created.
    while (QLayoutItem *item = m_pointButtons->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // deleteLater waits for the event loop, so without hiding it first the old button
            // would stay visible among the new ones for a while.
            old->hide();
            old->deleteLater(); // it may be the button whose click is being handled
        }
        // takeAt hands the layout item over to the caller, and deleting it does not delete the
        // widget. The stretch from the last round has no widget and ends here too.
        delete item;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto *button = new PointButton(points[i], int(i), int(i) == m_selectedPoint);
        connect(button, &QToolButton::clicked, this, [this, i] { selectPoint(int(i)); });
        m_pointButtons->addWidget(button);
    }
    // The loop above took the old stretch away with the buttons, so it is added again to keep the
    // new ones at the leading edge.
    m_pointButtons->addStretch(1);
    static_cast<PointCountStepper *>(m_pointCount)->setCount(int(points.size()));
    if (m_style) {
        // A draft without a gradient mode is shown as "interpolated_palette". This is for display
        // only and is not written to the draft.
        const QString chosen = QString::fromStdString(m_draft.gradientMode.value_or("interpolated_palette"));
        // findData gives -1 for a style the light does not list, and the box then shows no choice.
        m_style->setCurrentIndex(m_style->findData(chosen));
    }
    // Covers an empty gradient as well as a selection left over from a longer one, so the read
    // below stays within the points.
    const bool hasPoint = m_selectedPoint >= 0 && m_selectedPoint < int(points.size());
    m_pointHex->setVisible(hasPoint);
    if (hasPoint) {
        m_pointHex->setXY(points[std::size_t(m_selectedPoint)]);
    }
    m_gradientSwatchPicker->setColors(m_otherColors);
    m_gradientSwatches->setVisible(!m_otherColors.empty());
}

}
