/*
 * Paints a switch device from a geometric picture of it and lays one transparent button over each
 * key, so that clicks, Tab focus and accessibility texts work per key. A change of model builds a
 * new picture and new buttons; toWidget() then maps picture coordinates to the widget for painting
 * and for hit shapes alike. The setters compare incoming values with the stored ones, note when an
 * animation began and run m_ticker, whose ticks only ask for a repaint. Painting works out
 * ripples, press tints and the ring's angle from elapsed time. Fixed parts and the ring come from
 * cached images, which have to be dropped or remade when their inputs change.
 */
#include "features/automation/switches/AutoSwitchDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QVariantAnimation>

#include "pellanor/core/Text.h"
#include "shared/Theme.h"

namespace vantrelisk
{

// Named, not anonymous: the automation sources are built in batches.
namespace switchdrawing
{

// The ripple and tint times also set how long the ticker runs in setStates(): 560 ms and 120 ms,
// each with 20 ms added so that a frame still falls after the end.
constexpr double rippleSeconds = 0.56;
constexpr double tintSeconds = 0.12;
constexpr double springSeconds = 0.4;
constexpr double ringShadowBlur = 5;
constexpr double ringShadowDrop = 3;
// Clear, around the ring's picture: room for its shadow, which turns with the ring.
constexpr double ringMargin = ringShadowBlur + ringShadowDrop + 2;

// The grey of key labels at rest and the face of device bodies: the device's own plastic, the same in either
// palette, made from the theme's picture white and shadow black.
QColor grey(double whiteLevel)
{
    return mixed(Theme::color(Theme::shadow, {}), Theme::color(Theme::labelOnPicture, {}), whiteLevel);
}

QColor black(double opacity)
{
    return withAlpha(Theme::color(Theme::shadow, {}), opacity);
}

QColor ink()
{
    // The print on the keys: dark enough that its words read on the pale plastic as drawn.
    return grey(0.36);
}

// Runs from the top edge of rect to its bottom edge, so rect has to be in the same coordinates as
// the shape that is filled with it.
QLinearGradient plastic(const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, grey(1.0));
    gradient.setColorAt(1, grey(0.945));
    return gradient;
}

// A soft shadow: the shape filled a few times, each larger and fainter, moved down.
void paintShadow(QPainter &painter, const QPainterPath &shape, double blur, double opacity, double dy)
{
    // A stroke straddles the outline, so a width of 2 * blur * i / 4 grows the shape by blur * i /
    // 4: a blur of 12 gives spreads of 12, 9, 6 and 3. Each layer has a quarter of the opacity, so
    // the full strength builds up only where all four overlap.
    constexpr int steps = 4;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * blur * i / steps);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QPainterPath spread = stroker.createStroke(shape).united(shape).translated(0, dy);
        painter.setBrush(black(opacity / steps));
        painter.drawPath(spread);
    }
    painter.restore();
}

// Leaves its pen and brush set on the painter, so callers set their own before drawing on.
void paintDots(QPainter &painter, QPointF centre, int count, double size, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QRectF &dot : autoDotRects(centre, count, size)) {
        painter.drawEllipse(dot);
    }
}

}

using namespace switchdrawing;

AutoSwitchKeyButton::AutoSwitchKeyButton(int button, QPainterPath shape, QWidget *parent)
    : QAbstractButton(parent)
    , m_button(button)
    , m_shape(std::move(shape))
{
    // Tab reaches the key, while a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("switchKey%1").arg(button));
}

bool AutoSwitchKeyButton::hitButton(const QPoint &position) const
{
    // Tests the centre of the pixel instead of its corner. On false, QAbstractButton ignores the
    // press and Qt passes it to the parent, where AutoSwitchDrawing::mousePressEvent() looks for
    // the right key.
    return m_shape.contains(QPointF(position) + QPointF(0.5, 0.5));
}

// QAbstractButton leaves paintEvent() pure virtual, so this override has to exist although it
// draws nothing.
void AutoSwitchKeyButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event) // the drawing paints its keys
}

AutoSwitchDrawing::AutoSwitchDrawing(QWidget *parent)
    : QWidget(parent)
    , m_ticker(new QVariantAnimation(this))
{
    m_ticker->setStartValue(0.0);
    m_ticker->setEndValue(1.0);
    // The ticker's value is not used: it only causes repaints while it runs, and each animation
    // reads its own elapsed timer.
    connect(m_ticker, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_frame.start();
    rebuild();
}

void AutoSwitchDrawing::setModel(const pellanor::SwitchModel &model, const std::vector<int> &buttons)
{
    // Rebuilding deletes the key widgets, and with them the keyboard focus, and clears running
    // ripples and tints, so an equal model must not get that far.
    if (model == m_model && buttons == m_buttons) {
        return;
    }
    m_model = model;
    m_buttons = buttons;
    rebuild();
}

// Compares the new presses with m_states key by key, so m_states may be replaced only after the
// loop. Presses of buttons without a key in the picture are stored but animate nothing.
void AutoSwitchDrawing::setStates(const std::map<int, AutoButtonPress> &states)
{
    int animateMs = 0;
    for (const AutoSwitchKey &key : m_picture.keys) {
        const auto now = states.find(key.button);
        const auto before = m_states.find(key.button);
        // A ripple exists while the button has a press; it plays at every later change of the press's serial.
        if (now == states.end()) {
            m_ripples.erase(key.button);
        } else if (before == m_states.end()) {
            // The first press known for a button only records its serial, so a press that was
            // already there when the drawing got its states does not ripple.
            m_ripples[key.button] = Ripple { .serial = now->second.serial, .since = {}, .playing = false };
        } else if (before->second.serial != now->second.serial) {
            Ripple &ripple = m_ripples[key.button];
            ripple.serial = now->second.serial;
            ripple.since.start();
            ripple.playing = true;
            animateMs = std::max(animateMs, int(rippleSeconds * 1000) + 20);
        }
        const bool wasDown = autoKeyIsDown(before == m_states.end() ? std::nullopt : std::optional(before->second));
        const bool isDown = autoKeyIsDown(now == states.end() ? std::nullopt : std::optional(now->second));
        if (wasDown != isDown) {
            Tint &tint = m_tints[key.button];
            // Must be read before `to` and `since` change, as now() depends on both. A key
            // released 60 ms into its press tint stands at 0.75, so it fades from 0.75 to 0
            // instead of jumping to 1 first.
            tint.from = tint.since.isValid() ? tint.now() : (wasDown ? 1.0 : 0.0);
            tint.to = isDown ? 1.0 : 0.0;
            tint.since.start();
            animateMs = std::max(animateMs, int(tintSeconds * 1000) + 20);
        }
    }
    m_states = states;
    // Reads m_states, so it has to follow the assignment above.
    describeKeys();
    if (animateMs > 0) {
        m_ticker->stop();
        m_ticker->setDuration(animateMs);
        m_ticker->start();
    }
    update();
}

double AutoSwitchDrawing::Tint::now() const
{
    // Eases out: the change is fast at first and slows towards the end. Halfway, at t = 0.5, 1 -
    // 0.5 * 0.5 = 0.75 of the way is done; after 120 ms the clamp holds the value at `to`.
    const double t = std::clamp(since.elapsed() / 1000.0 / tintSeconds, 0.0, 1.0);
    return from + (to - from) * (1 - (1 - t) * (1 - t));
}

void AutoSwitchDrawing::setSelected(std::optional<int> button)
{
    m_selected = button;
    update();
}

void AutoSwitchDrawing::setRotary(const std::optional<AutoRotary> &rotary)
{
    // Needs the previous reading as well as the new one, so it has to run before m_rotary is
    // overwritten.
    const double target = autoDialAngle(m_dialTarget, m_rotary, rotary);
    m_rotary = rotary;
    if (target != m_dialTarget) {
        m_dialAngle = m_dialTarget; // springs on from where the last target was
        m_dialTarget = target;
        m_frame.restart();
        m_ticker->stop();
        // Gives 1000 ms, two and a half times the spring's period. By then the remaining factor (1
        // + w * t) * exp(-w * t) is about 0.0000025, so the ring visibly rests when the repaints
        // stop.
        m_ticker->setDuration(int(springSeconds * 2500));
        m_ticker->start();
    }
    update();
}

void AutoSwitchDrawing::setScale(double scale)
{
    m_scale = std::clamp(scale, 0.1, 10.0);
    // The widget may keep its size when the scale changes, and then the size check in paintEvent()
    // would go on using the old picture. The ring's image needs no reset here, as its pixel size
    // follows from the scale.
    m_background = {};
    updateGeometry();
    placeKeys();
    update();
}

QSize AutoSwitchDrawing::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 100.5 asks for 101.
    return QSize(int(std::ceil(m_picture.size.width() * m_scale)), int(std::ceil(m_picture.size.height() * m_scale)));
}

AutoSwitchKeyButton *AutoSwitchDrawing::key(int button) const
{
    // Returns null for a button number that the current picture has no key for.
    for (AutoSwitchKeyButton *key : m_keys) {
        if (key->button() == button) {
            return key;
        }
    }
    return nullptr;
}

bool AutoSwitchDrawing::isRippling(int button) const
{
    const auto ripple = m_ripples.find(button);
    // `playing` stays set after a ripple has run out, so the elapsed time has to decide as well.
    return ripple != m_ripples.end() && ripple->second.playing
        && ripple->second.since.elapsed() < qint64(rippleSeconds * 1000);
}

// Makes the buttons in the order of m_picture.keys, since placeKeys() pairs the two lists by
// index. m_states is kept, so a key held down is still drawn down after its tint has been cleared.
void AutoSwitchDrawing::rebuild()
{
    qDeleteAll(m_keys);
    m_keys.clear();
    m_picture = autoSwitchPicture(m_model.shape, m_buttons);
    m_background = {};
    m_ringImage = {};
    m_ripples.clear();
    m_tints.clear();
    for (const AutoSwitchKey &key : m_picture.keys) {
        // The hit shape starts empty and is filled in by placeKeys() below.
        auto *button = new AutoSwitchKeyButton(key.button, {}, this);
        connect(button, &QAbstractButton::clicked, this, [this, number = key.button] { emit tapped(number); });
        m_keys.push_back(button);
        // A child made after its parent was shown stays hidden until it is shown itself.
        button->show();
    }
    updateGeometry();
    placeKeys();
    describeKeys();
    update();
}

QTransform AutoSwitchDrawing::toWidget() const
{
    // The picture at its natural size, scaled about its centre, centred in the widget.
    const QPointF offset((width() - m_picture.size.width() * m_scale) / 2,
        (height() - m_picture.size.height() * m_scale) / 2);
    // Points are scaled first and then moved. A picture 100 wide at scale 2 in a widget 260 wide
    // gets an offset of (260 - 200) / 2 = 30, so x = 10 lands at 50. In a widget smaller than the
    // picture the offset is negative and both sides are cut equally.
    return QTransform::fromTranslate(offset.x(), offset.y()).scale(m_scale, m_scale);
}

void AutoSwitchDrawing::placeKeys()
{
    const QTransform transform = toWidget();
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const AutoSwitchKey &key = m_picture.keys[i];
        QPainterPath shape = transform.map(autoSwitchPath(key.shape, key.frame));
        // The same ellipse clips the keys in paintEvent(), so a key takes clicks only where it is
        // drawn.
        if (m_picture.keyField) {
            QPainterPath field;
            field.addEllipse(transform.mapRect(*m_picture.keyField));
            shape = shape.intersected(field);
        }
        // Rounded outwards to whole pixels, so no part of the shape falls outside its button.
        const QRect area = shape.boundingRect().toAlignedRect();
        m_keys[i]->setGeometry(area);
        // A button's shape is kept in its own coordinates; hitButton() and keyAt() both count on
        // that.
        m_keys[i]->setShape(shape.translated(-area.topLeft()));
    }
}

// Has to run after each change of the keys or of m_states, or screen readers would be told an old
// state.
void AutoSwitchDrawing::describeKeys()
{
    for (AutoSwitchKeyButton *key : m_keys) {
        const auto press = m_states.find(key->button());
        key->setAccessibleName(autoKeyAccessibleName(m_model, key->button()));
        key->setAccessibleDescription(
            autoKeyAccessibleValue(press == m_states.end() ? std::nullopt : std::optional(press->second)));
    }
}

void AutoSwitchDrawing::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background = {};
    placeKeys();
}

AutoSwitchKeyButton *AutoSwitchDrawing::keyAt(const QPointF &position) const
{
    // Goes backwards because later children lie on top of earlier ones, so where shapes overlap
    // the uppermost key wins.
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) {
        if ((*it)->shape().contains(position - (*it)->geometry().topLeft())) {
            return *it;
        }
    }
    return nullptr;
}

// Keys overlap in their frames (the tap dial's quarters share one square): a press a key's shape refuses comes
// here, and goes to the key whose shape holds it.
void AutoSwitchDrawing::mousePressEvent(QMouseEvent *event)
{
    m_pressed = keyAt(event->position());
    // A press outside all key shapes is left unaccepted and goes on to the drawing's parent.
    event->setAccepted(m_pressed != nullptr);
}

void AutoSwitchDrawing::mouseReleaseEvent(QMouseEvent *event)
{
    // Forgets the key whatever happens next. As with an ordinary button, the click counts only if
    // the release falls on the key that was pressed; click() then leads to tapped() through the
    // connection made in rebuild().
    AutoSwitchKeyButton *pressed = std::exchange(m_pressed, nullptr);
    if (pressed && keyAt(event->position()) == pressed) {
        pressed->click();
    }
}

void AutoSwitchDrawing::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // The plate, body and bezel with their shadows never move: drawn once per size, then copied each frame.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Both are compared, since 300 points at ratio 1 and 150 points at ratio 2 give the same
    // number of pixels.
    if (m_background.size() != pixels || m_background.devicePixelRatio() != ratio) {
        m_background = QPixmap(pixels);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        QPainter background(&m_background);
        background.setRenderHint(QPainter::Antialiasing);
        background.setTransform(toWidget());
        paintBackground(background);
    }
    // The pixmap already contains the toWidget() mapping, so it is copied before that transform is
    // set on the painter.
    painter.drawPixmap(0, 0, m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toWidget());
    const AutoSwitchPicture &p = m_picture;
    if (p.ring) {
        // The ring springs (critically damped) from the angle it had towards its target.
        const double w = 2 * std::numbers::pi / springSeconds;
        const double t = m_frame.elapsed() / 1000.0;
        // At t = 0 the factor is 1 and the ring stands at m_dialAngle; from there it falls towards
        // 0 without overshooting. After 0.1 s it is about 0.53, so a turn of 30 degrees has 16
        // left.
        const double angle = m_dialTarget + (m_dialAngle - m_dialTarget) * (1 + w * t) * std::exp(-w * t);
        painter.save();
        painter.translate(p.ring->center());
        painter.rotate(angle);
        const QTransform turned = painter.transform();
        // The picture has a clear margin, so its square's own edges need no antialiasing and each row is one span.
        const QRectF disc(-p.ring->width() / 2, -p.ring->height() / 2, p.ring->width(), p.ring->height());
        const QRectF square = disc.adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin);
        const QImage &image = ringImage(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Turned in bands of rows: Qt hands a fill of many rows to its thread pool, and waking it costs more
        // than the pixels of a band.
        const QRect area = turned.mapRect(square).toAlignedRect();
        constexpr int band = 64;
        for (int top = area.top(); top <= area.bottom(); top += band) {
            // The clip has to be set without the turn, or the band itself would be rotated. Each
            // setClipRect() replaces the one before, so an area 200 high is drawn in four passes,
            // starting at 0, 64, 128 and 192.
            painter.resetTransform();
            painter.setClipRect(QRect(area.left(), top, area.width(), band));
            painter.setTransform(turned);
            painter.drawImage(square, image);
        }
        painter.restore();
    }
    // Keeps the round clip to the keys alone: the rocker's outline below is drawn without it.
    painter.save();
    if (p.keyField) {
        QPainterPath field;
        field.addEllipse(*p.keyField);
        painter.setClipPath(field);
    }
    for (const AutoSwitchKey &key : p.keys) {
        paintKey(painter, key);
    }
    painter.restore();
    if (p.rocker) {
        painter.setPen(QPen(black(0.08), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(autoSwitchPath(AutoSwitchShape::rounded(3), *p.rocker));
    }
}

// The ring's disc, its shadow and its 72 ticks turn as one: rasterising the ticks every frame costs far more than turning a
// picture of them, drawn once per size at twice the device's resolution so the turned copy stays sharp.
const QImage &AutoSwitchDrawing::ringImage(qreal ratio)
{
    // Reads m_picture.ring without a check, so it may be called only when the picture has a ring.
    // The margin is the one paintEvent() adds to its target square; if the two differed, the ring
    // would be drawn at the wrong size.
    const QRectF ring = m_picture.ring->adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin);
    const double oversample = 2 * m_scale * ratio;
    const QSize pixels(int(std::ceil(ring.width() * oversample)), int(std::ceil(ring.height() * oversample)));
    const QColor colors[] = { grey(1.0), grey(0.945), black(0.1), black(0.16) };
    // The colours are compared as well as the size, so a change of theme redraws the ring.
    if (m_ringImage.size() == pixels && std::equal(std::begin(colors), std::end(colors), m_ringColors.begin())) {
        return m_ringImage;
    }
    std::copy(std::begin(colors), std::end(colors), m_ringColors.begin());
    m_ringImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_ringImage.fill(Qt::transparent);
    QPainter painter(&m_ringImage);
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the rounded-up pixel size rather than `oversample`, so that the ring with its margin
    // fills the image exactly.
    painter.scale(pixels.width() / ring.width(), pixels.height() / ring.height());
    painter.translate(ring.width() / 2, ring.height() / 2);
    const QRectF disc(-m_picture.ring->width() / 2, -m_picture.ring->height() / 2, m_picture.ring->width(),
        m_picture.ring->height());
    paintCircleShadow(painter, disc, ringShadowBlur, black(0.16), ringShadowDrop);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plastic(disc));
    painter.drawEllipse(disc);
    QPainterPath ticks;
    for (int k = 0; k < 72; ++k) {
        QPainterPath tick;
        tick.addRoundedRect(QRectF(-0.5, -66.5, 1, 7), 0.5, 0.5);
        // 72 steps of 5 degrees make the full 360. Each tick is 1 wide and reaches from 59.5 to
        // 66.5 out from the centre, in picture units that do not follow the ring's size.
        ticks.addPath(QTransform().rotate(k * 5).map(tick));
    }
    painter.fillPath(ticks, black(0.1));
    return m_ringImage;
}

void AutoSwitchDrawing::paintBackground(QPainter &painter)
{
    const AutoSwitchPicture &p = m_picture;

    if (p.plate) {
        QPainterPath plate = autoSwitchPath(AutoSwitchShape::rounded(p.plateRadius), *p.plate);
        // Two shadows make up the depth: a wide one moved well down, then a tight one close to the
        // edge.
        paintShadow(painter, plate, 12, 0.1, 6);
        paintShadow(painter, plate, 1, 0.1, 1);
        QLinearGradient fill(p.plate->topLeft(), p.plate->bottomRight());
        fill.setColorAt(0, grey(0.985));
        fill.setColorAt(1, grey(0.93));
        painter.fillPath(plate, fill);
        painter.setPen(QPen(black(0.07), 1));
        // Moved in by half the pen's width, radius included, so the line lies wholly inside the
        // plate's edge.
        painter.drawPath(autoSwitchPath(AutoSwitchShape::rounded(p.plateRadius - 0.5), p.plate->adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    if (p.body) {
        const QPainterPath body = autoSwitchPath(p.bodyShape, *p.body);
        paintShadow(painter, body, 6, 0.14, 4);
        paintShadow(painter, body, 1.5, 0.16, 1);
        painter.fillPath(body, plastic(*p.body));
        painter.setPen(QPen(black(0.09), 1));
        painter.drawPath(body);
    }
    if (p.bezel) {
        QPainterPath bezel;
        bezel.addEllipse(*p.bezel);
        paintCircleShadow(painter, *p.bezel, 3, black(0.12), 2);
        painter.fillPath(bezel, grey(0.93));
        painter.setPen(QPen(black(0.07), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(p.bezel->adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// Paints from the bottom up: shadow, dome, press tint, groove, selection, label, ripple. Keys are
// painted in list order, so a later key can cover the ripple of an earlier one.
void AutoSwitchDrawing::paintKey(QPainter &painter, const AutoSwitchKey &key)
{
    const QPainterPath shape = autoSwitchPath(key.shape, key.frame);
    const auto found = m_states.find(key.button);
    const std::optional<AutoButtonPress> press
        = found == m_states.end() ? std::nullopt : std::optional<AutoButtonPress>(found->second);
    const auto tint = m_tints.find(key.button);
    // Without a tint, as after rebuild(), the stored press decides directly between 0 and 1.
    const double down = tint != m_tints.end() && tint->second.since.isValid() ? tint->second.now()
                                                                             : (autoKeyIsDown(press) ? 1.0 : 0.0);
    const QColor accent = Theme::color(Theme::accent, palette());
    const QRectF bounds = key.frame;

    if (key.shadow) {
        // The face is clear, so only what the key draws casts a shadow: its outline.
        QPainterPathStroker outline;
        outline.setWidth(1);
        paintShadow(painter, outline.createStroke(shape), 2, 0.14, 1.5);
    }
    if (key.dome) {
        // Sets the highlight up and to the left: on a key 50 by 50 it sits at (20, 15), and the
        // darker grey is reached at a radius of 35.
        const QPointF focus(bounds.left() + bounds.width() * 0.4, bounds.top() + bounds.height() * 0.3);
        QRadialGradient face(focus, 0.7 * std::max(bounds.width(), bounds.height()), focus, 2);
        face.setColorAt(0, grey(1.0));
        face.setColorAt(1, grey(0.93));
        painter.fillPath(shape, face);
        painter.setPen(QPen(black(0.1), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    if (down > 0) {
        painter.fillPath(shape, withAlpha(accent, 0.2 * down));
        painter.save();
        // IntersectClip keeps the round clip paintEvent() may have set; replacing it would let the
        // shadow spill past the key field.
        painter.setClipPath(shape, Qt::IntersectClip);
        // An inner shadow: the 4-wide outline, blurred by 2.5 and moved down, seen only inside the key.
        constexpr int steps = 4;
        painter.setBrush(Qt::NoBrush);
        for (int i = steps; i >= 0; --i) {
            // The widths run 9, 7.75, 6.5, 5.25 and 4, each with a fifth of the opacity, so the
            // shade is strongest at the edge and fades inwards.
            painter.setPen(QPen(black(0.22 * down / (steps + 1)), 4 + 2 * 2.5 * i / steps));
            painter.drawPath(shape.translated(0, 1));
        }
        painter.restore();
    }
    painter.setPen(QPen(black(key.groove), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    if (m_selected && *m_selected == key.button) {
        painter.save();
        // Half of the 4-wide line is clipped away, which leaves a frame 2 wide inside the key and
        // none on its neighbours.
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.setPen(QPen(accent, 4));
        painter.drawPath(shape);
        painter.restore();
    }

    // Follows the same `down` value as the face, so the label fades to the accent colour together
    // with it.
    const QColor mark = mixed(ink(), accent, down);
    const QPointF centre = bounds.center() + key.label.offset;
    const AutoKeyLabel &label = key.label;
    switch (label.kind) {
    case AutoKeyLabel::Kind::bar:
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        painter.drawRoundedRect(QRectF(centre.x() - 1.25, centre.y() - 8.5, 2.5, 17), 1.25, 1.25);
        break;
    case AutoKeyLabel::Kind::ring:
        painter.setPen(QPen(mark, 2));
        painter.setBrush(Qt::NoBrush);
        // The radius allows for half of the 2-wide pen: a size of 20 gives 9 + 1 = 10, so the
        // outer width equals the label's size.
        painter.drawEllipse(centre, label.size / 2 - 1, label.size / 2 - 1);
        break;
    case AutoKeyLabel::Kind::symbol:
        paintSymbol(painter, label.text, QRectF(centre.x() - label.size / 2, centre.y() - label.size / 2, label.size, label.size), mark);
        break;
    case AutoKeyLabel::Kind::text: {
        const bool brand = label.text == QStringLiteral("hue");
        QFont font = sizedFont(int(std::lround(label.size)), brand ? QFont::DemiBold : QFont::Medium);
        if (brand) {
            font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3); // the printed word sits tight
        }
        painter.setFont(font);
        painter.setPen(mark);
        // The box spans the key's width and is centred on `centre` only vertically, so the
        // horizontal part of the label's offset does not move text.
        painter.drawText(QRectF(bounds.left(), centre.y() - label.size, bounds.width(), 2 * label.size), Qt::AlignCenter,
            brand ? tr("hue") : label.text);
        break;
    }
    case AutoKeyLabel::Kind::dots:
        paintDots(painter, centre, label.count, label.size, mark);
        break;
    case AutoKeyLabel::Kind::fixedDot:
        // Uses the ink instead of `mark`, so this dot keeps its colour while the key is pressed.
        paintDots(painter, centre, 1, label.size, withAlpha(ink(), 0.35));
        break;
    case AutoKeyLabel::Kind::centreLine:
        painter.fillRect(QRectF(bounds.left(), bounds.center().y() - 0.5, bounds.width(), 1), black(0.08));
        break;
    }

    const auto ripple = m_ripples.find(key.button);
    if (ripple != m_ripples.end() && ripple->second.playing) {
        const AutoRippleValue value = autoRippleAt(ripple->second.since.elapsed() / 1000.0);
        if (value.opacity > 0) {
            painter.save();
            // Moves the key's centre to the origin and back, so the outline grows around the key.
            // The pen scales too: at a scale of 1.2 its 2.5 becomes 3.
            painter.translate(bounds.center());
            painter.scale(value.scale, value.scale);
            painter.translate(-bounds.center());
            painter.setPen(QPen(withAlpha(accent, value.opacity), 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shape);
            painter.restore();
        }
    }
}

}
