#include "support/Contrast.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include <climits>
#include <cmath>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QWidget>

#include "shared/BrightnessSlider.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;

namespace vrktest
{

std::vector<std::pair<QString, QPalette>> contrastPalettes()
{
    QPalette plain = darkPalette();
    plain.setColor(QPalette::Link, QColor(0, 0, 255));
    plain.setColor(QPalette::Highlight, QColor(0x19, 0x5a, 0x7e));
    plain.setColor(QPalette::AlternateBase, QColor(0x3c, 0x3c, 0x3c));
    return { { u"light"_s, QApplication::palette() }, { u"dark"_s, darkPalette() },
        { u"dark, plain colours"_s, plain } };
}

QPalette darkerDesktopPalette()
{
    // In the order of QPalette::ColorRole, from WindowText to PlaceholderText, as the scheme lists them.
    constexpr std::array<QRgb, 21> active { 0xffffffff, 0xff424245, 0xff979797, 0xff5e5c5b, 0xff302f2e, 0xff4a4947,
        0xffffffff, 0xffffffff, 0xffffffff, 0xff3d3d3d, 0xff222020, 0xffe7e4e0, 0xff12608a, 0xfff9f9f9, 0xff0986d3,
        0xffa70b06, 0xff5c5b5a, 0xffffffff, 0xff3f3f36, 0xffffffff, 0x80ffffff };
    std::array<QRgb, 21> disabled = active;
    for (const QPalette::ColorRole role :
        { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText }) {
        disabled[role] = 0xff808080;
    }
    QPalette palette;
    for (int role = 0; role < int(active.size()); ++role) {
        const auto colorRole = QPalette::ColorRole(role);
        palette.setColor(QPalette::Active, colorRole, QColor::fromRgba(active[role]));
        palette.setColor(QPalette::Inactive, colorRole, QColor::fromRgba(active[role]));
        palette.setColor(QPalette::Disabled, colorRole, QColor::fromRgba(disabled[role]));
    }
    return palette;
}

std::vector<std::pair<QString, QColor>> lightColours()
{
    return {
        { u"candle 2000 K"_s, QColor(255, 137, 14) },
        { u"warm white 2700 K"_s, QColor(255, 169, 87) },
        { u"neutral 5348 K"_s, QColor(255, 236, 224) },
        { u"cool white 6500 K"_s, QColor(0xf7, 0xff, 0xf2) },
        { u"daylight white"_s, QColor(255, 255, 255) },
        { u"red"_s, QColor(255, 0, 0) },
        { u"green"_s, QColor(0, 255, 40) },
        { u"blue"_s, QColor(0, 40, 255) },
        { u"deep blue"_s, QColor(20, 0, 120) },
        { u"yellow"_s, QColor(255, 230, 0) },
        { u"purple"_s, QColor(150, 0, 255) },
        { u"mixed blue and orange"_s, QColor(240, 226, 236) },
        { u"mixed red and green"_s, QColor(230, 214, 120) },
    };
}

std::pair<QColor, double> drawnContrast(
    QWidget &widget, const std::function<void()> &strip, const std::function<void()> &restore)
{
    const QImage with = rendered(widget);
    strip();
    const QImage without = rendered(widget);
    restore();
    QColor core;
    double strongest = 0;
    std::vector<QColor> faces;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QColor shown = with.pixelColor(x, y);
            const QColor face = without.pixelColor(x, y);
            if (shown == face) {
                continue;
            }
            faces.push_back(face);
            if (const double ratio = vantrelisk::contrastRatio(shown, face); ratio > strongest) {
                strongest = ratio;
                core = shown;
            }
        }
    }
    double weakest = 21;
    for (const QColor &face : faces) {
        weakest = std::min(weakest, vantrelisk::contrastRatio(core, face));
    }
    return { core, faces.empty() ? 0 : weakest };
}

double drawnTextContrast(QAbstractButton &button)
{
    // A see-through symbol in the icon's place keeps the text where it is drawn, and leaves only the text to differ.
    const QIcon icon = button.icon();
    if (!icon.isNull()) {
        QPixmap nothing(button.iconSize());
        nothing.fill(Qt::transparent);
        button.setIcon(QIcon(nothing));
    }
    const QString text = button.text();
    const double ratio = drawnContrast(
        button, [&] { button.setText(QString()); },
        [&] {
            button.setText(text);
        }).second;
    if (!icon.isNull()) {
        button.setIcon(icon);
    }
    return ratio;
}

QStringList filledSymbolsApartFromTheirLabel(QWidget &screen)
{
    QStringList apart;
    int measured = 0;
    QWidget &window = *screen.window();
    const QPalette before = window.testAttribute(Qt::WA_SetPalette) ? window.palette() : QPalette();
    for (const auto &[paletteName, palette] : contrastPalettes()) {
        window.setPalette(palette);
        for (QAbstractButton *button : screen.findChildren<QAbstractButton *>()) {
            if (!button->isVisibleTo(&window) || !button->isEnabled() || button->styleSheet().isEmpty()
                || button->icon().isNull() || button->text().isEmpty()) {
                continue;
            }
            ++measured;
            const QIcon icon = button->icon();
            QPixmap nothing(button->iconSize());
            nothing.fill(Qt::transparent);
            const QIcon clear(nothing);
            const QColor symbol = drawnContrast(
                *button, [&] { button->setIcon(clear); },
                [&] {
                    button->setIcon(icon);
                }).first;
            const QString text = button->text();
            button->setIcon(clear);
            const QColor label = drawnContrast(
                *button, [&] { button->setText(QString()); },
                [&] {
                    button->setText(text);
                }).first;
            button->setIcon(icon);
            if (vantrelisk::contrastRatio(symbol, label) >= 1.1) {
                apart << u"%1, \"%2\": symbol %3 beside %4"_s.arg(paletteName, text, symbol.name(), label.name());
            }
        }
    }
    window.setPalette(before);
    if (measured == 0) {
        apart << u"no filled button with a symbol shown"_s;
    }
    return apart;
}

QStringList buttonsThatDoNotRead(QWidget &screen)
{
    QStringList unread;
    int measured = 0;
    QWidget &window = *screen.window();
    const QPalette before = window.testAttribute(Qt::WA_SetPalette) ? window.palette() : QPalette();
    for (const auto &[paletteName, palette] : contrastPalettes()) {
        window.setPalette(palette);
        for (QAbstractButton *button : screen.findChildren<QAbstractButton *>()) {
            if (!button->isVisibleTo(&window) || !button->isEnabled() || button->text().isEmpty()) {
                continue;
            }
            ++measured;
            for (const QString &state : { u"at rest"_s, u"hovered"_s, u"pressed"_s }) {
                button->setAttribute(Qt::WA_UnderMouse, state == u"hovered");
                button->setDown(state == u"pressed");
                if (const double ratio = drawnTextContrast(*button); ratio < vantrelisk::Theme::minimumTextContrast) {
                    unread << u"%1, \"%2\" %3: %4:1"_s.arg(paletteName, button->text(), state).arg(ratio, 0, 'f', 2);
                }
            }
            button->setAttribute(Qt::WA_UnderMouse, false);
            button->setDown(false);
        }
    }
    window.setPalette(before);
    if (measured == 0) {
        unread << u"no button shown"_s;
    }
    return unread;
}

double drawnShapeContrast(QWidget &control, QPoint point)
{
    if (control.graphicsEffect()) {
        return 0; // drawn through an effect of its own, which this would replace
    }
    QWidget &window = *control.window();
    const QPoint at = control.mapTo(&window, point);
    const QColor shape = rendered(window).pixelColor(at);
    auto *clear = new QGraphicsOpacityEffect(&control);
    clear->setOpacity(0);
    control.setGraphicsEffect(clear);
    const QColor face = rendered(window).pixelColor(at);
    control.setGraphicsEffect(nullptr);
    return vantrelisk::contrastRatio(shape, face);
}

QStringList tintedControlsThatVanish(QWidget &screen)
{
    QStringList vanishing;
    int measured = 0;
    QWidget &window = *screen.window();
    const QPalette before = window.testAttribute(Qt::WA_SetPalette) ? window.palette() : QPalette();
    const auto name = [](const QWidget *control) {
        return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                               : control->objectName();
    };
    for (const auto &[paletteName, palette] : contrastPalettes()) {
        window.setPalette(palette);
        for (const auto &[colourName, colour] : lightColours()) {
            for (auto *toggle : screen.findChildren<vantrelisk::HueSwitch *>()) {
                if (!toggle->isVisibleTo(&window) || !toggle->label().isEmpty()) {
                    continue;
                }
                ++measured;
                toggle->setOn(true);
                toggle->setTint(colour);
                if (const double ratio = drawnShapeContrast(*toggle, QPoint(toggle->width() / 4, toggle->height() / 2));
                    ratio < vantrelisk::Theme::minimumSymbolContrast) {
                    vanishing << u"%1, %2 switch in %3: %4:1"_s.arg(paletteName, name(toggle), colourName)
                                     .arg(ratio, 0, 'f', 2);
                }
            }
            for (auto *bar : screen.findChildren<vantrelisk::BrightnessSlider *>()) {
                if (!bar->isVisibleTo(&window)) {
                    continue;
                }
                ++measured;
                bar->setEnabled(true);
                bar->setShowsEnabled(true);
                bar->setValue(60);
                bar->setTint(colour);
                if (const double ratio = drawnShapeContrast(*bar, QPoint(bar->width() * 57 / 100, bar->height() / 2));
                    ratio < vantrelisk::Theme::minimumSymbolContrast) {
                    vanishing
                        << u"%1, %2 bar in %3: %4:1"_s.arg(paletteName, name(bar), colourName).arg(ratio, 0, 'f', 2);
                }
            }
        }
    }
    window.setPalette(before);
    if (measured == 0) {
        vanishing << u"no switch or bar shown"_s;
    }
    return vanishing;
}

std::pair<QColor, double> faceAndStrongest(const QImage &image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    if (counts.empty()) {
        return { QColor(), 0 };
    }
    const auto face = std::max_element(
        counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    const QColor faceColor = QColor::fromRgba(face->first);
    double strongest = 1;
    for (const auto &[pixel, count] : counts) {
        strongest = std::max(strongest, vantrelisk::contrastRatio(QColor::fromRgba(pixel), faceColor));
    }
    return { faceColor, strongest };
}

}

namespace vrktest
{

namespace
{

// What a paint engine was asked to draw, in the window's coordinates, with the widget that drew it.
struct Recorded
{
    enum class Kind
    {
        text,
        symbol,
        capsule,
        ellipse
    } kind;
    QPointer<QWidget> widget;
    QRectF rect;
    QColor color; // the pen of a text, a symbol's colour, a shape's solid brush (blended by the opacity)
    QString text;
    bool gradient = false; // a shape filled with a gradient: its last stop is `color`
    bool enabled = true;
    std::vector<QPoint> faces; // a symbol's: the window's pixels just beside its strokes, where its face shows
    QRegion clip; // where the painter could draw it, when it was clipped to a shape
    QRectF full; // the whole mark in the window, before any clip
    QColor rim; // an ellipse's pen, when one is drawn round it
};

// Tells which widget is painting: the window's widgets are painted one after the other, each on a paint event.
class PaintTracker final : public QObject
{
public:
    QPointer<QWidget> current;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            current = static_cast<QWidget *>(watched);
        }
        return false;
    }
};

// The single colour of a picture that is a symbol (every visible pixel the same colour, not filling its box), with
// the strongest alpha it reaches, and the clear pixels beside its strokes; an invalid colour for a picture of many
// colours or a filled tile.
struct SymbolInk
{
    QColor colour;
    std::vector<QPointF> beside; // centres of the clear pixels next to the strokes, as fractions of the picture
};

SymbolInk symbolColour(const QPixmap &pixmap, const QRectF &source)
{
    static QHash<QString, SymbolInk> known;
    const QString key = u"%1 %2 %3 %4 %5"_s.arg(pixmap.cacheKey())
                            .arg(source.x())
                            .arg(source.y())
                            .arg(source.width())
                            .arg(source.height());
    if (const auto found = known.constFind(key); found != known.constEnd()) {
        return *found;
    }
    const QImage image = pixmap.toImage()
                             .copy(source.isNull() ? pixmap.rect() : source.toAlignedRect())
                             .convertToFormat(QImage::Format_ARGB32);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
        }
    }
    QColor colour;
    int covered = 0;
    bool single = strongest > 0;
    for (int y = 0; y < image.height() && single; ++y) {
        for (int x = 0; x < image.width() && single; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) * 2 <= strongest) {
                continue;
            }
            ++covered;
            const QColor here = QColor::fromRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
            if (!colour.isValid()) {
                colour = here;
            }
            single = std::abs(here.red() - colour.red()) <= 12 && std::abs(here.green() - colour.green()) <= 12
                && std::abs(here.blue() - colour.blue()) <= 12;
        }
    }
    SymbolInk ink;
    if (single && covered <= image.width() * image.height() * 7 / 10) {
        colour.setAlpha(strongest);
        ink.colour = colour;
        const auto clear = [&](int x, int y) {
            return x < 0 || y < 0 || x >= image.width() || y >= image.height() || qAlpha(image.pixel(x, y)) == 0;
        };
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!clear(x, y)) {
                    continue;
                }
                // Two pixels off a stroke: clear of its smoothed edge, close enough to stand on the same face.
                bool near = false;
                bool touching = false;
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        const bool inked = !clear(x + dx, y + dy);
                        near = near || inked;
                        touching = touching || (inked && std::abs(dx) <= 1 && std::abs(dy) <= 1);
                    }
                }
                if (near && !touching) {
                    ink.beside.emplace_back((x + 0.5) / image.width(), (y + 0.5) / image.height());
                }
            }
        }
    }
    known.insert(key, ink);
    return ink;
}

QColor solidOrLast(const QBrush &brush, bool &gradient)
{
    gradient = false;
    if (brush.style() == Qt::SolidPattern) {
        return brush.color();
    }
    if (const QGradient *shade = brush.gradient();
        shade && (shade->type() == QGradient::LinearGradient) && !shade->stops().isEmpty()) {
        gradient = true;
        return shade->stops().constLast().second;
    }
    return {};
}

// Whether a path is a capsule: a rounded rectangle whose ends are half circles, lying along its width.
bool isCapsule(const QPainterPath &path, QRectF &bounds)
{
    bounds = path.boundingRect();
    if (bounds.height() < 3 || bounds.height() > 26 || bounds.width() < bounds.height() * 1.3) {
        return false;
    }
    const double r = bounds.height() / 2;
    // The rounded ends leave the corners empty, the middle full.
    return !path.contains(bounds.topLeft() + QPointF(r * 0.15, r * 0.15)) && path.contains(bounds.center())
        && !path.contains(bounds.bottomRight() - QPointF(r * 0.15, r * 0.15));
}

class RecordingEngine final : public QPaintEngine
{
public:
    RecordingEngine(std::vector<Recorded> &marks, PaintTracker &tracker)
        : QPaintEngine(AllFeatures)
        , m_marks(marks)
        , m_tracker(tracker)
    {
    }

    bool begin(QPaintDevice *) override
    {
        m_transform = {};
        m_opacity = 1;
        m_pen = {};
        m_brush = {};
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState &state) override
    {
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyTransform) {
            m_transform = state.transform();
        }
        if (dirty & DirtyOpacity) {
            m_opacity = state.opacity();
        }
        if (dirty & DirtyPen) {
            m_pen = state.pen();
        }
        if (dirty & DirtyBrush) {
            m_brush = state.brush();
        }
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QString text = item.text();
        if (text.trimmed().isEmpty() || m_pen.style() == Qt::NoPen || m_pen.brush().style() != Qt::SolidPattern) {
            return;
        }
        const QFontMetricsF metrics(item.font());
        const QRectF box(p.x(), p.y() - metrics.ascent(), metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent());
        add(Recorded::Kind::text, box, faded(m_pen.color()), text);
    }

    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &source) override
    {
        if (r.width() > 64 || r.height() > 64) {
            return; // a picture, not a symbol
        }
        const SymbolInk ink = symbolColour(pixmap, source);
        if (ink.colour.isValid() && add(Recorded::Kind::symbol, r, faded(ink.colour), {})) {
            // Judged on what shows just beside its strokes, not over the margins of its picture.
            const QRect visible = m_marks.back().rect.toAlignedRect();
            for (const QPointF &at : ink.beside) {
                const QPoint point
                    = m_transform.map(QPointF(r.x() + at.x() * r.width(), r.y() + at.y() * r.height())).toPoint();
                if (visible.contains(point)) {
                    m_marks.back().faces.push_back(point);
                }
            }
        }
    }

    void drawImage(const QRectF &r, const QImage &image, const QRectF &source, Qt::ImageConversionFlags) override
    {
        drawPixmap(r, QPixmap::fromImage(image), source);
    }

    void drawPath(const QPainterPath &path) override
    {
        QRectF bounds;
        if (m_brush.style() == Qt::NoBrush || !isCapsule(path, bounds)) {
            return;
        }
        bool gradient = false;
        const QColor colour = solidOrLast(m_brush, gradient);
        if (colour.isValid()) {
            add(Recorded::Kind::capsule, bounds, faded(colour), {}, gradient);
        }
    }

    void drawEllipse(const QRectF &r) override
    {
        bool gradient = false;
        const QColor colour = solidOrLast(m_brush, gradient);
        if (colour.isValid() && !gradient && r.width() >= 6 && r.width() <= 24 && std::abs(r.width() - r.height()) < 0.5
            && add(Recorded::Kind::ellipse, r, faded(colour), {})) {
            if (m_pen.style() != Qt::NoPen && m_pen.brush().style() == Qt::SolidPattern && m_pen.widthF() >= 1) {
                m_marks.back().rim = faded(m_pen.color());
            }
        }
    }

    void drawEllipse(const QRect &r) override { drawEllipse(QRectF(r)); }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { }
    void drawRects(const QRectF *, int) override { }
    void drawRects(const QRect *, int) override { }
    void drawLines(const QLineF *, int) override { }
    void drawLines(const QLine *, int) override { }
    void drawPoints(const QPointF *, int) override { }
    void drawPoints(const QPoint *, int) override { }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { }

private:
    QColor faded(QColor colour) const
    {
        colour.setAlphaF(float(colour.alphaF() * m_opacity));
        return colour;
    }

    bool add(Recorded::Kind kind, const QRectF &local, const QColor &colour, const QString &text, bool gradient = false)
    {
        if (colour.alpha() == 0) {
            return false;
        }
        QRectF rect = m_transform.mapRect(local);
        const QRectF full = rect;
        // What the widget may paint: the part of it being drawn, and the painter's own clip.
        if (const QRegion system = systemClip(); !system.isEmpty()) {
            rect &= QRectF(system.boundingRect());
        }
        QRegion clip;
        if (painter() && painter()->hasClipping()) {
            rect &= m_transform.mapRect(painter()->clipBoundingRect());
            clip = m_transform.map(painter()->clipRegion());
        }
        if (rect.isEmpty()) {
            return false;
        }
        QWidget *widget = m_tracker.current;
        bool enabled = widget && widget->isEnabled();
        m_marks.push_back({ .kind = kind,
            .widget = widget,
            .rect = rect,
            .color = colour,
            .text = text,
            .gradient = gradient,
            .enabled = enabled,
            .faces = {},
            .clip = clip,
            .full = full,
            .rim = {} });
        return true;
    }

    std::vector<Recorded> &m_marks;
    PaintTracker &m_tracker;
    QTransform m_transform;
    double m_opacity = 1;
    QPen m_pen;
    QBrush m_brush;
};

class RecordingDevice final : public QPaintDevice
{
public:
    RecordingDevice(QSize size, std::vector<Recorded> &marks, PaintTracker &tracker)
        : m_size(size)
        , m_reference(1, 1, QImage::Format_ARGB32)
        , m_engine(marks, tracker)
    {
    }
    ~RecordingDevice() override = default;
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&m_engine); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / (10 * m_reference.logicalDpiX());
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * m_reference.logicalDpiY());
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_reference.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_reference.logicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    QImage m_reference;
    RecordingEngine m_engine;
};

// The colour of the image at a point, or invalid outside it.
QColor pixelAt(const QImage &image, QPoint point)
{
    return image.rect().contains(point) ? image.pixelColor(point) : QColor();
}

// The commonest colour of the pixels on a ring `gap` pixels around `rect`: the face a shape stands on.
QColor faceAround(const QImage &image, const QRect &rect, int gap)
{
    QHash<QRgb, int> counts;
    const QRect ring = rect.adjusted(-gap, -gap, gap, gap);
    for (int x = ring.left(); x <= ring.right(); ++x) {
        for (const int y : { ring.top(), ring.bottom() }) {
            if (const QColor c = pixelAt(image, { x, y }); c.isValid()) {
                ++counts[c.rgb()];
            }
        }
    }
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        for (const int x : { ring.left(), ring.right() }) {
            if (const QColor c = pixelAt(image, { x, y }); c.isValid()) {
                ++counts[c.rgb()];
            }
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return most < 0 ? QColor() : QColor::fromRgb(best);
}

// Text or a symbol on the faces drawn under it: in each column of its box the face is the pixel furthest from the
// mark's colour (whatever else lies there stands out less), and the ratio is the mark's colour, blended by its
// alpha, on the weakest of those faces. A symbol's colour is its strongest pixel, so a thin stroke that never reaches
// its tint is judged as it shows. 0 when the box shows nothing.
double markRatio(const QImage &image, const QRect &rect, const QColor &colour, const QRegion &clip,
    const QRect &caret = {}, bool glyphCore = false)
{
    const QColor opaque = vantrelisk::opaque(colour);
    const QRect box = rect & image.rect();
    std::vector<std::pair<QColor, double>> columns; // each column's face and how far it stands from the mark
    double clearest = 0;
    // The text as it shows: its strongest pixel, the one nearest its colour (a glyph's core). Small glyphs' thin
    // stems never reach their colour, so text is judged as drawn, not as asked for.
    QColor ink;
    double nearest = 22;
    for (int x = box.left(); x <= box.right(); ++x) {
        if (caret.isValid() && x >= caret.left() && x <= caret.right()) {
            continue; // the caret's own columns, drawn in the text's colour between pixels, are no face of it
        }
        QColor face;
        double furthest = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            // The painter drew nothing of the mark outside its clip, and only part of it on the clip's edge.
            if (!clip.isEmpty()
                && !(clip.contains(QPoint(x, y)) && clip.contains(QPoint(x - 1, y)) && clip.contains(QPoint(x + 1, y))
                    && clip.contains(QPoint(x, y - 1)) && clip.contains(QPoint(x, y + 1)))) {
                continue;
            }
            const QColor here = image.pixelColor(x, y);
            const double ratio = vantrelisk::contrastRatio(here, opaque);
            if (ratio > furthest) {
                furthest = ratio;
                face = here;
            }
            if (glyphCore && ratio < nearest) {
                nearest = ratio;
                ink = here;
            }
        }
        if (!face.isValid()) {
            continue;
        }
        columns.emplace_back(face, furthest);
        clearest = std::max(clearest, furthest);
    }
    double weakest = 21;
    bool judged = false;
    for (const auto &[face, furthest] : columns) {
        // A column the mark's colour fills from top to bottom (a text cursor beside the text, a rule) shows no face;
        // one that hardly does, beside columns that clearly show one, is such a column drawn between pixels.
        if (furthest < 1.15 || (furthest < 1.5 && clearest >= 3)) {
            continue;
        }
        judged = true;
        weakest = std::min(weakest, vantrelisk::contrastRatio(ink.isValid() ? ink : colour, face));
    }
    if (!judged) {
        // Nothing in the box stands apart from the mark's colour: it shows on what lies around it, or not at all.
        const QColor around = faceAround(image, box, 1);
        return around.isValid() ? vantrelisk::contrastRatio(colour, around) : 0;
    }
    return weakest;
}

// The columns of the window where the text caret of `widget` stands, when it has the focus and draws one (a field the
// user types in, or a text view), with a pixel either side; else an empty rectangle. The caret blinks, so it is
// drawn or not as the walk happens to find it.
QRect caretIn(const QWidget *widget, QWidget &window)
{
    if (!widget) {
        return {};
    }
    const QWidget *focus = widget;
    if (!focus->hasFocus() && focus->parentWidget() && focus->parentWidget()->hasFocus()) {
        focus = focus->parentWidget(); // a text view's viewport draws for it
    }
    if (!focus->hasFocus() || !focus->testAttribute(Qt::WA_InputMethodEnabled)) {
        return {};
    }
    const QRect around = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (!around.isValid()) {
        return {};
    }
    // A field widens the rectangle it tells an input method about on both sides of the caret; the caret is its middle.
    const QPoint middle = focus->mapTo(&window, around.center());
    return QRect(middle.x() - 2, middle.y() - around.height() / 2, 5, around.height());
}

QString widgetName(const QWidget *widget)
{
    if (!widget) {
        return u"(gone)"_s;
    }
    QStringList path;
    for (const QWidget *at = widget; at && path.size() < 3; at = at->parentWidget()) {
        if (!at->objectName().isEmpty() && !at->objectName().startsWith(u"qt_"_s)) {
            path.prepend(at->objectName());
        } else if (path.isEmpty()) {
            path.prepend(QString::fromLatin1(at->metaObject()->className()));
        }
        if (at->isWindow()) {
            break;
        }
    }
    return path.join(u'/');
}

// The widget that drew a mark, with the row and column of an item view's cell.
QString whereDrawn(const Recorded &mark, QWidget &window)
{
    QString name = widgetName(mark.widget);
    if (!mark.widget) {
        return name;
    }
    auto *view = qobject_cast<QAbstractItemView *>(mark.widget->parentWidget());
    if (view && view->viewport() == mark.widget) {
        name = widgetName(view);
        const QPoint at = view->viewport()->mapFrom(&window, mark.rect.center().toPoint());
        if (const QModelIndex index = view->indexAt(at); index.isValid()) {
            name += u" row %1 column %2"_s.arg(index.row() + 1).arg(index.column() + 1);
        }
    }
    return name;
}

}

namespace
{

std::vector<Recorded> recordedMarks(QWidget &window)
{
    std::vector<Recorded> recorded;
    PaintTracker tracker;
    qApp->installEventFilter(&tracker);
    {
        RecordingDevice device(window.size(), recorded, tracker);
        window.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    qApp->removeEventFilter(&tracker);
    return recorded;
}

// Whether the widget stands in a scroll area that scrolls sideways: what it cuts at its edges is one scroll away.
bool scrollsSideways(const QWidget *widget)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(at);
            area && area->horizontalScrollBar()->maximum() > 0) {
            return true;
        }
    }
    return false;
}

}

QString widgetPath(const QWidget *widget)
{
    return widgetName(widget);
}

QStringList cutTexts(QWidget &window)
{
    constexpr double slack = 2; // antialiasing and rounding of a glyph's advance
    QStringList cut;
    for (const Recorded &mark : recordedMarks(window)) {
        // An ellipsis says the text was cut only while the ellipsis itself shows whole.
        if (mark.kind != Recorded::Kind::text || !mark.widget) {
            continue;
        }
        QRectF allowed = mark.rect;
        // A cell's text stays in its cell: past it, it runs over its neighbour even where nothing clips it, and
        // scrolling the view sideways never brings the rest into sight.
        bool pastItsCell = false;
        auto *view = qobject_cast<QAbstractItemView *>(mark.widget->parentWidget());
        if (view && view->viewport() == mark.widget) {
            const QPoint at = view->viewport()->mapFrom(&window, mark.rect.center().toPoint());
            if (const QModelIndex index = view->indexAt(at); index.isValid()) {
                const QRect cell = view->visualRect(index);
                const QRectF inWindow(QRect(view->viewport()->mapTo(&window, cell.topLeft()), cell.size()));
                allowed &= inWindow;
                pastItsCell = mark.full.width() - (mark.full & inWindow).width() > slack;
            }
        }
        const double shown = std::max(0.0, allowed.width());
        if (mark.full.width() - shown <= slack || (!pastItsCell && scrollsSideways(mark.widget))) {
            continue;
        }
        cut << u"%1: \u201C%2\u201D shows %3 of its %4 px"_s.arg(whereDrawn(mark, window), mark.text)
                   .arg(int(shown))
                   .arg(int(std::ceil(mark.full.width())));
    }
    cut.removeDuplicates();
    return cut;
}

std::vector<DrawnMark> drawnMarks(QWidget &window)
{
    const QImage image = rendered(window);
    const std::vector<Recorded> recorded = recordedMarks(window);

    std::vector<DrawnMark> marks;
    std::set<const Recorded *> knobs;
    const auto judged = [&](const Recorded &mark, const QString &kind, const QString &what, double ratio,
                            double minimum) {
        marks.push_back({ .kind = kind, .where = whereDrawn(mark, window), .what = what,
            .rect = mark.rect.toAlignedRect(), .ratio = ratio, .minimum = minimum });
    };
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const Recorded &mark = recorded[i];
        if (!mark.enabled) {
            continue; // a control that cannot be used need not stand out
        }
        switch (mark.kind) {
        case Recorded::Kind::text:
            // A line scrolled half out of its view shows glyphs' strokes without the face between them; it is read,
            // and judged, once scrolled into view.
            if (mark.rect.height() < mark.full.height() * 0.9) {
                break;
            }
            {
                // A run of no letter or digit (a dash standing for no value, a dot between words) is a mark, not words.
                const bool words = std::ranges::any_of(mark.text, [](QChar c) { return c.isLetterOrNumber(); });
                judged(mark, words ? u"text"_s : u"punctuation"_s,
                    mark.text + u" ("_s + mark.color.name(QColor::HexArgb) + u")"_s,
                    markRatio(image, mark.rect.toAlignedRect(), mark.color, mark.clip, caretIn(mark.widget, window), true),
                    words ? vantrelisk::Theme::minimumTextContrast : vantrelisk::Theme::minimumSymbolContrast);
            }
            break;
        case Recorded::Kind::symbol:
            if (!mark.faces.empty()) {
                // The face beside the strokes, the odd pixel of a neighbour's edge left out.
                std::vector<double> ratios;
                for (const QPoint &point : mark.faces) {
                    ratios.push_back(vantrelisk::contrastRatio(mark.color, image.pixelColor(point)));
                }
                std::ranges::sort(ratios);
                judged(mark, u"symbol"_s, mark.color.name(QColor::HexArgb), ratios[ratios.size() / 20],
                    vantrelisk::Theme::minimumSymbolContrast);
            }
            break;
        case Recorded::Kind::capsule: {
            // A switch: a knob drawn inside the capsule next (after its shadow). On, the knob lies at the trailing
            // end, and the track must show on its face and the knob on the track.
            const QRect track = mark.rect.toAlignedRect();
            const Recorded *knob = nullptr;
            const Recorded *fill = nullptr;
            for (std::size_t j = i + 1; j < recorded.size() && j <= i + 4 && recorded[j].widget == mark.widget; ++j) {
                const Recorded &next = recorded[j];
                if (next.kind == Recorded::Kind::ellipse && mark.rect.contains(next.rect.center())
                    && next.rect.height() >= mark.rect.height() * 0.6) {
                    knob = &next;
                    break;
                }
                // A bar's fill fades in along it; a gauge's is solid.
                if (next.kind == Recorded::Kind::capsule && std::abs(next.rect.height() - mark.rect.height()) < 0.5
                    && std::abs(next.rect.left() - mark.rect.left()) < 0.5) {
                    fill = &next;
                    break;
                }
                if (next.kind == Recorded::Kind::capsule) {
                    break;
                }
            }
            const QColor face = faceAround(image, track, 2);
            if (!face.isValid()) {
                break;
            }
            const QColor trackShown = vantrelisk::mixed(face, vantrelisk::opaque(mark.color), mark.color.alphaF());
            // A switch's track is short, under twice as long as high; a slider's is longer, its knob anywhere.
            const bool switchTrack = mark.rect.width() <= mark.rect.height() * 2.2;
            if (knob) {
                knobs.insert(knob);
            }
            if (knob && switchTrack && knob->rect.center().x() > mark.rect.center().x() + 1) {
                judged(mark, u"switch"_s, mark.color.name(QColor::HexArgb),
                    vantrelisk::contrastRatio(trackShown, face), vantrelisk::Theme::minimumSymbolContrast);
                judged(*knob, u"knob"_s, knob->color.name(QColor::HexArgb),
                    vantrelisk::contrastRatio(knob->color, trackShown), vantrelisk::Theme::minimumSymbolContrast);
            } else if (fill && fill->color.alpha() == 255 && fill->rect.width() >= fill->rect.height() * 1.5) {
                // A lit bar: its fill's end on the track beside it and on the face around the bar.
                const double onTrack = vantrelisk::contrastRatio(fill->color, trackShown);
                const double onFace = vantrelisk::contrastRatio(fill->color, face);
                judged(*fill, fill->gradient ? u"bar"_s : u"gauge"_s, fill->color.name(QColor::HexArgb),
                    std::min(onTrack, onFace), vantrelisk::Theme::minimumSymbolContrast);
            }
            break;
        }
        case Recorded::Kind::ellipse: {
            // A row's dot of its own (a status, an enabled mark) on the face around it, by its fill or by the ring
            // drawn round it. Not a switch's knob, nor a badge, whose symbol inside is judged for it; the swatches
            // of cards and pickers show a light's own colour, which is what they mean.
            const auto *view = mark.widget ? qobject_cast<QAbstractItemView *>(mark.widget->parentWidget()) : nullptr;
            if (knobs.contains(&mark) || !view || view->viewport() != mark.widget) {
                break;
            }
            bool badge = false;
            for (std::size_t j = i + 1; j < recorded.size() && j <= i + 8 && !badge; ++j) {
                badge = recorded[j].kind == Recorded::Kind::symbol && recorded[j].widget == mark.widget
                    && mark.rect.contains(recorded[j].rect.center());
            }
            if (badge) {
                break;
            }
            const QColor face = faceAround(image, mark.rect.toAlignedRect(), 2);
            if (!face.isValid()) {
                break;
            }
            double ratio = vantrelisk::contrastRatio(mark.color, face);
            if (mark.rim.isValid()) {
                ratio = std::max(ratio, vantrelisk::contrastRatio(mark.rim, face));
            }
            judged(mark, u"dot"_s, mark.color.name(QColor::HexArgb), ratio, vantrelisk::Theme::minimumSymbolContrast);
            break;
        }
        }
    }
    return marks;
}

}
