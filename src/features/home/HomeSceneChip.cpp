/*
 * Draws scenes as capsule buttons with colour dots and lines them up in a row that scrolls
 * sideways. HomeSceneRow takes the list in setScenes, reuses chips by scene id, and creates
 * further ones only when scrolling, resizing or a lookup reaches them. A chip keeps a copy of its
 * scene, from which its size, texts and painting follow. A click recalls the scene with the
 * transition from the settings; the context menu passes none. The row and its chips use the
 * connection and settings they were given, so both must outlive them.
 */
#include "features/home/HomeSceneChip.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include "features/home/HomeSupport.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/SceneCommands.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Fades the chips out over the row's trailing end by laying the card's own colour over them, more of it towards the
// edge: the same picture as masking the chips, without drawing the whole row once more on every repaint.
class TrailingFade final : public QWidget
{
public:
    explicit TrailingFade(QWidget *viewport)
        : QWidget(viewport)
    {
        // Clicks and hovering go through to the chips underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No layout manages this overlay, so it follows the viewport's size and direction by
        // watching its events.
        viewport->installEventFilter(this);
        place();
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)) {
            place();
        }
        // Only observes; the viewport still handles the event itself.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        // In the row's coordinates, so the stops land where they would across the whole row.
        const int rowWidth = parentWidget()->width();
        const bool leftToRight = layoutDirection() == Qt::LeftToRight;
        // For a row 400 wide the overlay sits at x = 352, so the gradient runs from -352 to 48 in
        // its own coordinates and is fully opaque at the row's right edge. Right to left it runs
        // from 400 down to 0.
        const double from = leftToRight ? -x() : rowWidth - x();
        QLinearGradient cover(from, 0, leftToRight ? from + rowWidth : from - rowWidth, 0);
        const QColor card = palette().color(QPalette::AlternateBase);
        for (const auto &[at, alpha] : homeSceneRowFadeStops()) {
            // The stops give the chips' opacity, and the cover needs the opposite: nothing where
            // chips are solid, the full card colour where they vanish.
            cover.setColorAt(at, withAlpha(card, 1.0 - alpha));
        }
        QPainter painter(this);
        painter.fillRect(rect(), cover);
    }

private:
    // Only the stretch that fades is covered, so repaints of the chips before it never reach this.
    void place()
    {
        const std::vector<std::pair<double, double>> stops = homeSceneRowFadeStops();
        // Ends as the last position before the fade at which the chips are still fully opaque.
        double whole = 0;
        for (const auto &[at, alpha] : stops) {
            if (alpha < 1) {
                break;
            }
            whole = at;
        }
        const QSize row = parentWidget()->size();
        // The solid part is rounded down, so the overlay never begins after the fade does. A width
        // of 400 with the last solid stop at 0.88 leaves 48 covered.
        const int covered = row.width() - int(row.width() * whole);
        const bool leftToRight = parentWidget()->layoutDirection() == Qt::LeftToRight;
        setGeometry(leftToRight ? row.width() - covered : 0, 0, covered, row.height());
    }
};

// One chip size's dot diameter, text style and paddings. Measuring and painting both take them
// from chipMetrics, which keeps the drawn parts within the measured width.
struct ChipMetrics
{
    double dot;
    TextStyle text;
    int horizontal;
    int vertical;
};

ChipMetrics chipMetrics(bool compact)
{
    return compact ? ChipMetrics { 10, TextStyle::caption, 8, 4 } : ChipMetrics { 12, TextStyle::callout, 10, 6 };
}

constexpr int chipSpacing = 6;

}

// Returns one to four colours, never none: HomeSceneDots::sizeHint subtracts 1 from the unsigned
// count, which would wrap around at zero.
std::vector<QColor> sceneDotColors(std::span<const QColor> colors)
{
    if (colors.empty()) {
        return { HomeNamedColors::gray };
    }
    return { colors.begin(), colors.begin() + std::min<std::size_t>(colors.size(), 4) };
}

std::vector<QColor> scenePreviewColors(const pellanor::HueScene &scene)
{
    std::vector<QColor> colors;
    for (const pellanor::RGB &rgb : scene.previewColors()) {
        colors.push_back(colorFromRGB(rgb));
    }
    return colors;
}

HomeMenu homeSceneChipMenu(pellanor::BridgeConnection &connection, const pellanor::HueScene &scene)
{
    QPointer<pellanor::BridgeConnection> bridge(&connection);
    // Makes a menu action that holds the id by value and the connection through a guarded pointer.
    // The menu can therefore outlive both the scene passed in and the connection; without a
    // connection the action does nothing.
    auto recall = [bridge, id = scene.id](pellanor::SceneRecallAction action, std::optional<double> brightness) {
        return [bridge, id, action, brightness] {
            if (bridge) {
                pellanor::recall(*bridge, id, action, std::nullopt, brightness);
            }
        };
    };
    HomeMenu items;
    items.push_back({ .title = u"Recall"_s, .action = recall(pellanor::SceneRecallAction::active, std::nullopt) });
    if (scene.supportsDynamic()) {
        items.push_back({ .title = u"Recall Dynamic"_s,
            .action = recall(pellanor::SceneRecallAction::dynamicPalette, std::nullopt) });
    }
    HomeMenuItem atBrightness { .title = u"Recall at Brightness"_s };
    // A list of its own, without the 1 % of `homeMenuBrightnessPresets`; changing that one doesn't
    // change this menu.
    for (const int preset : { 10, 25, 50, 75, 100 }) {
        atBrightness.children.push_back({ .title = QString::number(preset) + u'%',
            .action = recall(pellanor::SceneRecallAction::active, double(preset)) });
    }
    items.push_back(std::move(atBrightness));
    return items;
}

HomeSceneDots::HomeSceneDots(double size)
    : m_size(size)
    , m_colors(sceneDotColors({}))
{
}

void HomeSceneDots::setColors(std::vector<QColor> colors)
{
    m_colors = sceneDotColors(colors);
}

QSize HomeSceneDots::sizeHint() const
{
    // Each dot starts 55 % of its size after the one before, so they overlap. Four dots of 12 need
    // 12 + 3 × 6.6 = 31.8, rounded up to 32. The step in paint must stay the same as this one.
    const double step = m_size * 0.55;
    return { int(std::ceil(m_size + step * double(m_colors.size() - 1))), int(std::ceil(m_size)) };
}

void HomeSceneDots::paint(QPainter &painter, QPointF topLeft, const QColor &ring) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double step = m_size * 0.55;
    // Later dots cover the edge of earlier ones, and the ring drawn after each fill keeps
    // neighbours of similar colour apart.
    for (std::size_t index = 0; index < m_colors.size(); ++index) {
        const QRectF dot(topLeft.x() + double(index) * step, topLeft.y(), m_size, m_size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colors[index]);
        painter.drawEllipse(dot);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards, so the 1-pixel ring stays inside the dot's box and the measured
        // size holds.
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}

HomeSceneChip::HomeSceneChip(pellanor::BridgeConnection &connection, QSettings &settings,
    const pellanor::HueScene &scene, bool compact, QWidget *parent)
    : QAbstractButton(parent)
    , m_connection(connection)
    , m_settings(settings)
    , m_compact(compact)
    , m_dots(chipMetrics(compact).dot)
{
    setObjectName(u"homeSceneChip"_s);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    new FocusRing(this, [this] { return FocusShape::capsule(QRectF(rect())); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The transition is read at the click, so a changed setting applies to existing chips too.
        pellanor::recall(
            m_connection, m_scene.id, pellanor::SceneRecallAction::active, homeTransitionMs(m_settings));
    });
    setCursor(Qt::PointingHandCursor);
    setFont(textFont(chipMetrics(compact).text));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setScene(scene);
}

void HomeSceneChip::setScene(const pellanor::HueScene &scene)
{
    m_scene = scene;
    // The name, the number of dots and the active state all affect the width, so the cached size
    // is dropped before updateGeometry makes the layout ask again.
    m_sizeHint.reset();
    const QString name = pellanor::toQString(scene.name());
    m_dots.setColors(scenePreviewColors(scene));
    setToolTip(u"Recall “"_s + name + u"”"_s);
    setAccessibleName(u"Scene "_s + name + (scene.isActive() ? u", active"_s : QString()));
    updateGeometry();
    update();
}

QSize HomeSceneChip::sizeHint() const
{
    if (!m_sizeHint) {
        m_sizeHint = measuredSize();
    }
    return *m_sizeHint;
}

void HomeSceneChip::changeEvent(QEvent *event)
{
    // The cached size was measured with the old font.
    if (event->type() == QEvent::FontChange) {
        m_sizeHint.reset();
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

QSize HomeSceneChip::measuredSize() const
{
    const ChipMetrics m = chipMetrics(m_compact);
    const QFontMetrics metrics(font());
    const QString name = pellanor::toQString(m_scene.name());
    // A compact chip with two dots (16 wide) and a name 60 wide needs 8 + 16 + 6 + 60 + 8 = 98.
    int width
        = m.horizontal + m_dots.sizeHint().width() + chipSpacing + metrics.horizontalAdvance(name) + m.horizontal;
    if (m_scene.isActive()) {
        // Room for the state symbol, a square as high as the text; symbolBox uses the same side.
        // At a text height of 14 the 98 above become 118.
        width += chipSpacing + metrics.height();
    }
    const int height = std::max(metrics.height(), int(m.dot)) + 2 * m.vertical;
    return { width, height };
}

QRectF HomeSceneChip::symbolBox() const
{
    const ChipMetrics m = chipMetrics(m_compact);
    const int side = QFontMetrics(font()).height();
    // Placed against the right padding: 118 - 8 - 14 puts it at x = 96.
    return { double(width() - m.horizontal - side), (height() - side) / 2.0, double(side), double(side) };
}

void HomeSceneChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel outline isn't cut off at the widget's edge.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool active = m_scene.isActive();
    const QColor accent = Theme::color(Theme::accent, palette());
    const QColor label = Theme::color(Theme::label, palette());
    // An active chip keeps its accent wash under the pointer; only inactive ones get stronger on
    // hover.
    const QColor wash = active ? withAlpha(accent, 0.15) : withAlpha(label, m_hovering ? 0.09 : 0.05);
    painter.setPen(active ? QPen(withAlpha(accent, 0.55), 1) : Qt::NoPen);
    painter.setBrush(wash);
    painter.drawPath(capsulePath(capsule));

    const ChipMetrics m = chipMetrics(m_compact);
    m_dots.paint(painter, QPointF(m.horizontal, (height() - m_dots.sizeHint().height()) / 2.0),
        palette().color(QPalette::Window));
    const int textLeft = m.horizontal + m_dots.sizeHint().width() + chipSpacing;
    // Mirrors measuredSize: in the example of 118 the text runs from 30 to 96 - 6 = 90, just the
    // 60 of the name. Changing a gap in one place needs the same change in the other.
    const int textRight = active ? int(symbolBox().left()) - chipSpacing : width() - m.horizontal;
    painter.setPen(inkOnFaintFill(label, wash, palette()));
    painter.drawText(QRect(textLeft, 0, textRight - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
        pellanor::toQString(m_scene.name()));
    if (active) {
        // An active scene without a status gets the checkmark.
        const bool dynamic = m_scene.status && m_scene.status->active == "dynamic_palette";
        // The accent tints the face, so the symbol takes the blue kept readable on the faces of the theme.
        paintSymbol(painter, dynamic ? u"play.circle.fill" : u"checkmark.circle.fill", symbolBox(),
            Theme::color(Theme::blue, palette()));
    }
}

void HomeSceneChip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HomeSceneChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The capsule is what takes the click, not the corners of its box.
bool HomeSceneChip::hitButton(const QPoint &position) const
{
    return capsuleContains(QRectF(rect()), QPointF(position));
}

void HomeSceneChip::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once, so the menu lives on the heap and deletes itself on closing. As a
    // child of the chip it also goes when setScenes deletes the chip.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, homeSceneChipMenu(m_connection, m_scene));
    menu->popup(event->globalPos());
}

std::vector<std::pair<double, double>> homeSceneRowFadeStops()
{
    // Pairs of position along the row and opacity of the chips. TrailingFade::place reads them in
    // order and stops at the first one below full opacity, so positions must rise.
    return { { 0.0, 1.0 }, { 0.88, 1.0 }, { 1.0, 0.0 } };
}

HomeSceneRow::HomeSceneRow(pellanor::BridgeConnection &connection, QSettings &settings, QWidget *parent)
    : QScrollArea(parent)
    , m_connection(connection)
    , m_settings(settings)
    , m_strip(new QWidget)
    , m_layout(new QHBoxLayout(m_strip))
{
    setObjectName(u"homeSceneRow"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(1, 1, 16, 1);
    m_layout->setSpacing(6);
    // The scroll area doesn't resize the strip, so the layout does, growing it as chips are added.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(m_strip);
    m_strip->setAutoFillBackground(false); // after setWidget, which turns it on: the card shows through
    new TrailingFade(viewport()); // above the strip
    // Scrolling towards the end creates the chips that come next.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { build(); });
}

void HomeSceneRow::setScenes(const std::vector<pellanor::HueScene> &scenes)
{
    // A row keeps at least as many chips as it had, so one scrolled along still has what it shows.
    const std::size_t keep = std::min(std::max<std::size_t>(m_built, 1), scenes.size());
    // Collects the chips still in use while they are taken out of `m_chips`, so what remains there
    // afterwards is what has to go.
    std::map<std::string, HomeSceneChip *> kept;
    // `m_reach` is where the built chips end. It is summed afresh, since names and active states
    // may have changed the widths.
    m_reach = m_layout->contentsMargins().left();
    for (std::size_t index = 0; index < keep; ++index) {
        const pellanor::HueScene &scene = scenes[index];
        HomeSceneChip *chip = nullptr;
        if (auto found = m_chips.find(scene.id); found != m_chips.end()) {
            chip = found->second;
            m_chips.erase(found);
            // An unchanged scene costs neither a new measurement nor a repaint.
            if (chip->scene() != scene) {
                chip->setScene(scene);
            }
            // The places before this index are already settled, so a chip found here needs no
            // move.
            if (m_layout->indexOf(chip) != int(index)) {
                m_layout->removeWidget(chip);
                m_layout->insertWidget(int(index), chip);
            }
        } else {
            chip = place(scene, index);
        }
        m_reach += chip->sizeHint().width() + m_layout->spacing();
        kept.emplace(scene.id, chip);
    }
    // These belong to scenes that are gone or now lie beyond the kept stretch; build creates the
    // latter again when needed.
    for (auto &[id, chip] : m_chips) {
        delete chip;
    }
    m_chips = std::move(kept);
    m_scenes = scenes;
    m_built = keep;
    // Works from `m_scenes`, `m_built` and `m_reach`, so all three have to be updated first.
    build();
    updateGeometry();
}

HomeSceneChip *HomeSceneRow::place(const pellanor::HueScene &scene, std::size_t index) const
{
    auto *chip = new HomeSceneChip(m_connection, m_settings, scene, true, m_strip);
    m_layout->insertWidget(int(index), chip);
    // A child created under a visible parent starts hidden.
    chip->show();
    return chip;
}

void HomeSceneRow::build(std::size_t atLeast) const
{
    // Builds one viewport width ahead of what is visible: scrolled to 100 with a viewport of 400,
    // chips are added until they reach 900 or the scenes run out.
    const int wanted = horizontalScrollBar()->value() + 2 * viewport()->width();
    // `atLeast` is a count of chips and forces building past the wanted width, which chip() uses
    // for scenes far along the row.
    while (m_built < m_scenes.size() && (m_reach < wanted || m_built < atLeast)) {
        const pellanor::HueScene &scene = m_scenes[m_built];
        HomeSceneChip *chip = place(scene, m_built);
        m_chips.emplace(scene.id, chip);
        m_reach += chip->sizeHint().width() + m_layout->spacing();
        ++m_built;
    }
}

void HomeSceneRow::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A wider viewport shows more at once and may need more chips.
    build();
}

// May create chips although const: those up to the wanted scene are built in order, so index 5
// needs 6 of them. Null for an unknown id. The row owns the result, and a later setScenes may
// delete it.
HomeSceneChip *HomeSceneRow::chip(const std::string &sceneID) const
{
    if (!m_chips.contains(sceneID)) {
        const auto found = std::find_if(
            m_scenes.begin(), m_scenes.end(), [&](const pellanor::HueScene &scene) { return scene.id == sceneID; });
        if (found != m_scenes.end()) {
            build(std::size_t(found - m_scenes.begin()) + 1);
        }
    }
    const auto found = m_chips.find(sceneID);
    return found == m_chips.end() ? nullptr : found->second;
}

QSize HomeSceneRow::sizeHint() const
{
    // Only the height follows the chips; the width is fixed, as the rest is reached by scrolling.
    return { 200, m_strip->sizeHint().height() };
}

QSize HomeSceneRow::minimumSizeHint() const
{
    return { 40, m_strip->sizeHint().height() };
}

}
