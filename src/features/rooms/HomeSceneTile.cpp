/*
 * Paints the tiles of ordinary and smart scenes and turns clicks and menu choices into requests to
 * the bridge. A scene record enters a tile through setScene, which stores it and asks for a
 * repaint; painting, tips and menus then read the stored record. A click sends a request for that
 * record's id but leaves the record alone, so the picture changes only when the owner passes in a
 * new one. The free functions derive menu, colours, badge and texts from a record without needing
 * a tile. The geometry helpers are shared by painting, size hints and tip areas, so their numbers
 * must change together.
 */
#include "features/rooms/HomeSceneTile.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

#include "features/home/HomeSceneChip.h"
#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/SceneCommands.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr double tileRadius = 10;
constexpr int bandHeight = 44;
constexpr int shadowRoom = 4; // below and beside the tile, for the hover shadow
constexpr int smartHeight = 70;

struct SlowRecall
{
    QString title;
    int seconds;
};

// The titles are written by hand beside the seconds, so a changed duration needs both edited. The
// menu multiplies the seconds by 1000: 600 becomes 600000 milliseconds.
const SlowRecall slowRecalls[] {
    { u"5 seconds"_s, 5 },
    { u"30 seconds"_s, 30 },
    { u"1 minute"_s, 60 },
    { u"10 minutes"_s, 600 },
};

// A scene without a status counts as not dynamic, so homeSceneTileBadge gives it the check mark if
// it is active.
bool runsDynamically(const pellanor::HueScene &scene)
{
    return scene.status && scene.status->active == "dynamic_palette";
}

QPainterPath tileOutline(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, tileRadius, tileRadius);
    return path;
}

// Sets only the pen, so the caller must clear the brush first or the path would be filled over the
// finished tile. The outline is drawn half a pen width inside the rectangle, 1 for the pen of 2
// and 0.5 for the pen of 1, which keeps the whole stroke within the tile.
void paintFrame(QPainter &painter, const QRectF &rect, bool active, const QPalette &palette)
{
    if (active) {
        painter.setPen(QPen(Theme::color(Theme::accent, palette), 2));
        painter.drawPath(tileOutline(rect.adjusted(1, 1, -1, -1)));
    } else {
        painter.setPen(QPen(Theme::color(Theme::separator, palette), 1));
        painter.drawPath(tileOutline(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
}

}

HomeMenu homeSceneTileMenu(pellanor::BridgeConnection &connection, const pellanor::HueScene &scene,
    const HomeSceneTileHandlers &handlers)
{
    // The actions may run after the caller's references have ended, so they carry a guarded
    // pointer and a copy of the scene id. If the connection is gone by then, they do nothing.
    QPointer<pellanor::BridgeConnection> bridge(&connection);
    // A factory: calling it sends nothing but returns the action that will. An empty duration or
    // brightness is passed on as empty, so a plain recall names neither.
    auto recall = [bridge, id = scene.id](pellanor::SceneRecallAction action, std::optional<std::int64_t> durationMs,
                      std::optional<double> brightness) {
        return [bridge, id, action, durationMs, brightness] {
            if (bridge) {
                pellanor::recall(*bridge, id, action, durationMs, brightness);
            }
        };
    };
    using pellanor::SceneRecallAction;
    HomeMenu items;
    items.push_back({ .title = u"Recall"_s, .action = recall(SceneRecallAction::active, std::nullopt, std::nullopt) });
    if (scene.supportsDynamic()) {
        items.push_back({ .title = u"Recall Dynamic"_s,
            .action = recall(SceneRecallAction::dynamicPalette, std::nullopt, std::nullopt) });
    }
    HomeMenuItem atBrightness { .title = u"Recall at Brightness"_s };
    for (const int preset : { 10, 25, 50, 75, 100 }) {
        // The brightness goes out as a percentage, not a fraction: the entry "25%" passes 25.0.
        atBrightness.children.push_back({ .title = QString::number(preset) + u'%',
            .action = recall(SceneRecallAction::active, std::nullopt, double(preset)) });
    }
    items.push_back(std::move(atBrightness));
    HomeMenuItem slowly { .title = u"Recall Slowly"_s };
    for (const SlowRecall &slow : slowRecalls) {
        // The seconds are widened to 64 bits before the multiplication, so the product is not
        // computed in int.
        slowly.children.push_back({ .title = slow.title,
            .action = recall(SceneRecallAction::active, std::int64_t(slow.seconds) * 1000, std::nullopt) });
    }
    items.push_back(std::move(slowly));
    // The divider appears only when at least one owner entry follows it. The handlers are copied
    // into the items, so the menu does not depend on the handlers struct staying alive.
    if (handlers.onEdit || handlers.onDuplicate || handlers.onDelete) {
        items.push_back(HomeMenuItem::divider());
        if (handlers.onEdit) {
            items.push_back({ .title = u"Edit\u2026"_s, .action = handlers.onEdit });
        }
        if (handlers.onDuplicate) {
            items.push_back({ .title = u"Duplicate\u2026"_s, .action = handlers.onDuplicate });
        }
        if (handlers.onDelete) {
            items.push_back(HomeMenuItem::divider());
            items.push_back({ .title = u"Delete\u2026"_s, .destructive = true, .action = handlers.onDelete });
        }
    }
    return items;
}

// Returns at least two colours in each case. paintEvent relies on this, because it divides by the
// number of colours less one.
std::vector<QColor> homeSceneBandColors(const pellanor::HueScene &scene)
{
    std::vector<QColor> colors = scenePreviewColors(scene);
    if (colors.empty()) {
        return { HomeNamedColors::gray, HomeNamedColors::gray };
    }
    if (colors.size() == 1) {
        colors.push_back(colors.front());
    }
    return colors;
}

QString homeSceneTileBadge(const pellanor::HueScene &scene)
{
    if (!scene.isActive()) {
        return {};
    }
    return runsDynamically(scene) ? u"play.circle.fill"_s : u"checkmark.circle.fill"_s;
}

// Puts the state into words, since the band, badge and frame tell it by picture alone.
QString homeSceneTileAccessibleName(const pellanor::HueScene &scene)
{
    return u"Scene "_s + pellanor::toQString(scene.name()) + (scene.isActive() ? u", active"_s : QString());
}

// The tile keeps references to the connection and the settings, so both must outlive it. The
// handlers are moved in once and stay the same when setScene brings another record.
HomeSceneTile::HomeSceneTile(pellanor::BridgeConnection &connection, QSettings &settings,
    const pellanor::HueScene &scene, HomeSceneTileHandlers handlers, QWidget *parent)
    : QAbstractButton(parent)
    , m_connection(connection)
    , m_settings(settings)
    , m_handlers(std::move(handlers))
{
    setObjectName(u"homeSceneTile"_s);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(textFont(TextStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    new FocusRing(this, [this] { return FocusShape { tileRect(), 10 }; });
    // The scene id and the transition are read at the click, not when the tile is built. After
    // setScene a click recalls the new scene, and a changed transition setting applies from the
    // next click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        pellanor::recall(m_connection, m_scene.id, pellanor::SceneRecallAction::active, homeTransitionMs(m_settings));
    });
    setScene(scene);
}

// The size hints do not depend on the scene, so a repaint is enough and no new layout is asked
// for. The tip text here is also built in toolTipAt; the two must be kept alike.
void HomeSceneTile::setScene(const pellanor::HueScene &scene)
{
    m_scene = scene;
    const QString name = pellanor::toQString(scene.name());
    setToolTip(u"Recall \u201C"_s + name + u"\u201D"_s);
    setAccessibleName(homeSceneTileAccessibleName(scene));
    update();
}

// Built anew at each call, so the entries match the scene held at that moment.
HomeMenu HomeSceneTile::menu() const
{
    return homeSceneTileMenu(m_connection, m_scene, m_handlers);
}

QSize HomeSceneTile::sizeHint() const
{
    // Measured in the demi-bold weight of an active name, so the tile keeps its height when the
    // scene turns active or inactive. With a text height of 17 the hint is 44 + 6 + 17 + 6 + 4 =
    // 77.
    const int text = QFontMetrics(textFont(TextStyle::callout, QFont::DemiBold)).height();
    return { 180, bandHeight + 6 + text + 6 + shadowRoom };
}

QSize HomeSceneTile::minimumSizeHint() const
{
    return { 80, sizeHint().height() };
}

// The part of the widget that is the visible tile. The spare 4 pixels are split sideways and kept
// whole below: a widget of 180 by 77 gives a tile from x = 2, 176 wide and 73 high.
QRectF HomeSceneTile::tileRect() const
{
    return { shadowRoom / 2.0, 0, double(width() - shadowRoom), double(height() - shadowRoom) };
}

// The strip under the band, inset by 8 at the sides and 6 above and below. In a tile 73 high it
// starts at 50 and is 73 - 44 - 12 = 17 high, just the text height that sizeHint allowed for.
QRectF HomeSceneTile::nameLine() const
{
    const QRectF tile = tileRect();
    const double bandBottom = tile.top() + bandHeight;
    return { tile.left() + 8, bandBottom + 6, tile.width() - 16, tile.bottom() - bandBottom - 12 };
}

std::optional<QRectF> HomeSceneTile::sparkRect() const
{
    if (!m_scene.supportsDynamic()) {
        return std::nullopt;
    }
    // The square sits at the right end of the name line, centred on it. For a line from 10 to 170
    // and a caption height of 14 it spans 156 to 170.
    const QRectF line = nameLine();
    const int side = QFontMetrics(textFont(TextStyle::caption)).height();
    return QRectF(line.right() - side, line.center().y() - side / 2.0, side, side);
}

QString HomeSceneTile::toolTipAt(const QPoint &position) const
{
    const std::optional<QRectF> spark = sparkRect();
    // The symbol is small, so its area is widened by 2 pixels on each side and then rounded
    // outwards to whole pixels. event() computes the same area and must use the same margins.
    if (spark && spark->adjusted(-2, -2, 2, 2).toAlignedRect().contains(position)) {
        return u"Supports dynamic mode"_s;
    }
    return u"Recall \u201C"_s + pellanor::toQString(m_scene.name()) + u"\u201D"_s;
}

bool HomeSceneTile::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The tip is chosen by pointer position, which the widget's single tip text cannot do.
        // Returning true keeps the base class from showing that text as well.
        const auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<QRectF> spark = sparkRect();
        // Without dynamic mode this is a null rectangle, which contains no point, so the whole
        // widget becomes the tip's area.
        const QRect sparkArea = spark ? spark->adjusted(-2, -2, 2, 2).toAlignedRect() : QRect();
        // Each tip holds while the pointer stays where it applies.
        const QRect area = sparkArea.contains(help->pos()) ? sparkArea : rect();
        QToolTip::showText(help->globalPos(), toolTipAt(help->pos()), this, area);
        return true;
    }
    return QAbstractButton::event(event);
}

void HomeSceneTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    // The shadow is the outline moved down by 2 and painted first. The tile then covers all but a
    // strip at its lower edge, which stays inside the 4 pixels kept free below.
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::shadow, palette()), 0.15));
        painter.drawPath(tileOutline(tile.translated(0, 2)));
    }
    const QPainterPath outline = tileOutline(tile);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawPath(outline);

    // The clip rounds the band's upper corners to the tile's outline. The save and restore pair
    // ends it here, so the badge, the name and the frame are painted without it.
    painter.save();
    painter.setClipPath(outline);
    const QRectF band(tile.left(), tile.top(), tile.width(), bandHeight);
    QLinearGradient gradient(band.topLeft(), band.topRight());
    const std::vector<QColor> colors = homeSceneBandColors(m_scene);
    for (std::size_t index = 0; index < colors.size(); ++index) {
        // Spreads the colours evenly from the left edge to the right: three colours land at 0, 0.5
        // and 1.
        gradient.setColorAt(double(index) / double(colors.size() - 1), colors[index]);
    }
    painter.fillRect(band, gradient);
    painter.restore();

    const QString badge = homeSceneTileBadge(m_scene);
    if (!badge.isEmpty()) {
        const int side = QFontMetrics(textFont(TextStyle::title3)).height();
        // The symbol keeps 6 pixels from the top and right edges of the band. The disc behind it
        // reaches 3 pixels further out, which leaves 3 pixels of band around it.
        const QRectF box(band.right() - 6 - side, band.top() + 6, side, side);
        painter.setPen(Qt::NoPen);
        // Dark enough that the white symbol shows over the palest colour of the band.
        painter.setBrush(withAlpha(Theme::color(Theme::shadow, palette()), 0.5));
        painter.drawEllipse(box.adjusted(-3, -3, 3, 3)); // wider than the symbol, whose rim reaches its box
        paintSymbol(painter, badge, box, Theme::color(Theme::labelOnPicture, palette()));
    }

    const bool active = m_scene.isActive();
    const QFont nameFont = textFont(TextStyle::callout, active ? QFont::DemiBold : QFont::Normal);
    QRectF line = nameLine();
    // The name gives way to the symbol and ends 4 pixels before it. This has to come before the
    // eliding below, which cuts the name to the width that is left.
    if (const std::optional<QRectF> spark = sparkRect()) {
        paintSymbol(painter, u"sparkles", *spark, Theme::color(Theme::secondaryLabel, palette()));
        line.setRight(spark->left() - 4);
    }
    painter.setFont(nameFont);
    painter.setPen(Theme::color(Theme::label, palette()));
    const QString name = QFontMetrics(nameFont).elidedText(pellanor::toQString(m_scene.name()), Qt::ElideRight,
        int(line.width()));
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, name);

    // The brush still holds a fill colour at this point, and the frame's path would cover the band
    // and the name with it. The frame is painted last so that it lies over the band's edge.
    painter.setBrush(Qt::NoBrush);
    paintFrame(painter, tile, active, palette());
}

void HomeSceneTile::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HomeSceneTile::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HomeSceneTile::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once, so the menu must live on the heap; it deletes itself when closed.
    // The tile is its parent and deletes it if the tile goes first.
    auto *popup = new QMenu(this);
    popup->setObjectName(u"sceneTileMenu"_s);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*popup, menu());
    popup->popup(event->globalPos());
}

// Any state other than "active" gets the inactive texts. The tip names what a click will do, so it
// is the opposite of the state shown.
HomeSmartSceneLook homeSmartSceneLook(const pellanor::SmartScene &scene)
{
    const bool active = scene.state == "active";
    return HomeSmartSceneLook { .active = active,
        .subtitle = active ? u"Natural light \u00B7 on"_s : u"Natural light"_s,
        .toolTip = active ? u"Deactivate smart scene"_s : u"Activate smart scene"_s };
}

// The connection is kept by reference and must outlive the tile. setScene runs here so that the
// record and the look derived from it are filled before the first paint or click.
HomeSmartSceneTile::HomeSmartSceneTile(
    pellanor::BridgeConnection &connection, const pellanor::SmartScene &scene, QWidget *parent)
    : QAbstractButton(parent)
    , m_connection(connection)
{
    setObjectName(u"homeSmartSceneTile"_s);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    new FocusRing(this, [this] { return FocusShape { tileRect(), 10 }; });
    // The state the tile shows when clicked decides: activate what shows inactive, deactivate what shows active.
    connect(this, &QAbstractButton::clicked, this,
        [this] { pellanor::recallSmartScene(m_connection, m_scene.id, !m_look.active); });
    setScene(scene);
}

QRectF HomeSmartSceneTile::tileRect() const
{
    // Unlike the scene tile, the height is a constant and does not follow the widget. With the 4
    // pixels of sizeHint the widget is 74 high, and the tile fills the upper 70.
    return { shadowRoom / 2.0, 0, double(width() - shadowRoom), double(smartHeight) };
}

// The look is derived in the same step as the record is stored. Painting and clicking both read
// m_look, so replacing the record alone would leave them acting on the old state.
void HomeSmartSceneTile::setScene(const pellanor::SmartScene &scene)
{
    m_scene = scene;
    m_look = homeSmartSceneLook(scene);
    setToolTip(m_look.toolTip);
    setAccessibleName(pellanor::toQString(scene.name()));
    update();
}

QSize HomeSmartSceneTile::sizeHint() const
{
    return { 180, smartHeight + shadowRoom };
}

QSize HomeSmartSceneTile::minimumSizeHint() const
{
    return { 80, smartHeight + shadowRoom };
}

void HomeSmartSceneTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawPath(tileOutline(tile));

    // Symbol and text are laid out inside a margin of 8. In a tile 180 wide as a widget this runs
    // from x = 10 to 170, and a symbol of 20 leaves the text 38 to 170.
    const QRectF inner = tile.adjusted(8, 8, -8, -8);
    const int side = QFontMetrics(textFont(TextStyle::title3)).height();
    const QRectF symbol(inner.left(), inner.center().y() - side / 2.0, side, side);
    paintSymbol(painter, u"sun.horizon", symbol,
        Theme::color(m_look.active ? Theme::accent : Theme::secondaryLabel, palette()));

    const QFont nameFont = textFont(TextStyle::callout);
    const QFont captionFont = textFont(TextStyle::caption);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics captionMetrics(captionFont);
    const double left = symbol.right() + 8;
    const double textWidth = inner.right() - left;
    // Name and subtitle are centred as one block. The inner area has its middle at 35, so line
    // heights of 17 and 14 put the top at 35 - 15.5 = 19.5, and the subtitle starts 17 below.
    const double top = inner.center().y() - (nameMetrics.height() + captionMetrics.height()) / 2.0;
    painter.setFont(nameFont);
    painter.setPen(Theme::color(Theme::label, palette()));
    painter.drawText(QRectF(left, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(pellanor::toQString(m_scene.name()), Qt::ElideRight, int(textWidth)));
    painter.setFont(captionFont);
    painter.setPen(Theme::color(Theme::secondaryLabel, palette()));
    painter.drawText(QRectF(left, top + nameMetrics.height(), textWidth, captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(m_look.subtitle, Qt::ElideRight, int(textWidth)));

    // The brush is still the base colour from the background, which would hide the symbol and
    // texts under the frame's path.
    painter.setBrush(Qt::NoBrush);
    paintFrame(painter, tile, m_look.active, palette());
}

}
