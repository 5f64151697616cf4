/*
 * Turns symbol names into tinted images, pixmaps and icons. A name is searched in the sorted
 * symbol table, its SVG is rendered into a transparent image, and the drawn coverage is then
 * filled with the tint. symbolImage renders anew on each call, while symbolPixmap and the icon
 * engine go through QPixmapCache. An invalid tint has to be replaced by a palette colour before
 * cachedPixmap is called, because the tint is part of the cache key and a palette change must lead
 * to a different entry.
 */
#include "symbols/Symbols.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include "symbols/SymbolTable.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The binary search relies on the table being sorted by the same UTF-16 comparison used here. The
// pointer returned refers to the table itself, so nobody frees it.
const SymbolFileEntry *findEntry(QStringView sfName)
{
    const std::u16string_view key(sfName.utf16(), std::size_t(sfName.size()));
    const auto table = symbolTable();
    const auto it = std::ranges::lower_bound(table, key, {}, &SymbolFileEntry::name);
    // lower_bound yields the first name not less than the key, which may be a different name or
    // the end, so equality still has to be checked.
    return it != table.end() && it->name == key ? &*it : nullptr;
}

// Disabled and selected colours for a caller's own tint: faded, and the palette's selection text.
QColor tintFor(const QColor &tint, QIcon::Mode mode)
{
    // Resolved at each draw rather than when the icon is made, which lets an untinted icon follow
    // the palette.
    if (!tint.isValid()) {
        return defaultSymbolTint(mode);
    }
    if (mode == QIcon::Disabled) {
        QColor faded = tint;
        // Multiplied rather than set, so a translucent tint fades as well: alpha 0.5 becomes 0.2.
        faded.setAlphaF(tint.alphaF() * 0.4f);
        return faded;
    }
    return tint;
}

// The placeholder for a name the table does not know: a plain rounded square.
void paintFallback(QPainter &painter, const QRectF &box)
{
    const qreal stroke = box.width() / 12.0; // the icon set's 2-unit stroke on a 24-unit grid
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, stroke));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = box.width() / 6.0;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), stroke * 1.5, stroke * 1.5);
}

QImage renderSymbol(QStringView sfName, QSize size, const QColor &tint, qreal devicePixelRatio)
{
    // Written as a negated comparison so that a NaN ratio is rejected along with zero and negative
    // ones.
    if (size.isEmpty() || !(devicePixelRatio > 0)) {
        return {};
    }
    // From here on the work is in device pixels: 16 × 16 at a ratio of 1.5 becomes 24 × 24.
    const QSize pixels(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        const qreal side = std::min(pixels.width(), pixels.height());
        // The largest centred square: in 30 × 20 pixels it is 20 wide and starts at x = 5, so the
        // icon is never stretched.
        const QRectF box((pixels.width() - side) / 2.0, (pixels.height() - side) / 2.0, side, side);
        // An unknown name has no file to hand the renderer, which would only complain of an empty path.
        const QString file = symbolFile(sfName);
        QSvgRenderer renderer;
        if (!file.isEmpty() && renderer.load(file)) {
            renderer.render(&painter, box);
        } else {
            paintFallback(painter, box);
        }
        // Drawing must be finished before the pixels are read and rewritten directly; the painter
        // is opened again for the tint.
        painter.end();
        // A thin stroke drawn small never covers a whole pixel, so the symbol would never show its tint: its
        // strongest pixel is taken as full cover and the rest scaled with it.
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                strongest = std::max(strongest, qAlpha(line[x]));
            }
        }
        // Zero would divide by zero on a blank image, and at 255 there is nothing to scale.
        if (strongest > 0 && strongest < 255) {
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // With a strongest alpha of 128, a pixel at 64 rises to 127 and one at 128 to
                    // 255.
                    const int cover = std::min(255, qAlpha(line[x]) * 255 / strongest);
                    // Black is only a carrier, as the tint fill below replaces the colour and uses
                    // the alpha alone.
                    line[x] = qPremultiply(qRgba(0, 0, 0, cover));
                }
            }
        }
        painter.begin(&image);
        // The icons are single-colour, so the tint replaces the colour and keeps the drawn coverage.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    // Set last, because a painter opened on an image with a ratio would scale its coordinates, and
    // the box above is already in device pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QPixmap cachedPixmap(QStringView sfName, QSize size, const QColor &tint, qreal devicePixelRatio)
{
    // Holds every input that changes the picture; leaving one out would hand back a pixmap made
    // for another size, tint or ratio. The tint goes in as its full 64-bit value, alpha included.
    const QString key = u"vrk-symbol:"_s + sfName + u':' + QString::number(size.width()) + u'x'
        + QString::number(size.height()) + u':' + QString::number(tint.rgba64(), 16) + u'@'
        + QString::number(devicePixelRatio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(renderSymbol(sfName, size, tint, devicePixelRatio));
        // The cache may refuse or later evict the entry; the local pixmap is returned either way,
        // and a miss just renders again.
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

// Keeps the name and the caller's unresolved tint, and picks the colour for the mode each time
// QIcon asks for a drawing.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString sfName, QColor tint)
        : m_name(std::move(sfName))
        , m_tint(std::move(tint))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The ratio comes from the device being painted on, so the pixmap matches that screen's
        // density.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, cachedPixmap(m_name, rect.size(), tintFor(m_tint, mode), ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels here, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const qreal ratio = scale > 0 ? scale : 1.0;
        // A request for 32 device pixels at scale 2 becomes a logical 16, which renderSymbol
        // multiplies back to 32. The lower bound of 1 keeps small requests from rounding down to
        // an empty size.
        const QSize logical(std::max(1, qRound(size.width() / ratio)), std::max(1, qRound(size.height() / ratio)));
        return cachedPixmap(m_name, logical, tintFor(m_tint, mode), ratio);
    }

    // Symbols are rendered to order, so any requested size is available as it is.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_tint); }
    QString key() const override { return u"vrk-symbol"_s; }
    QString iconName() override { return m_name; }
    bool isNull() override { return false; }

private:
    QString m_name;
    QColor m_tint;
};

}

bool hasSymbol(QStringView sfName)
{
    return findEntry(sfName) != nullptr;
}

QString symbolFile(QStringView sfName)
{
    const SymbolFileEntry *entry = findEntry(sfName);
    return entry ? u":/symbols/"_s + symbolTableText(entry->file) : QString();
}

QStringList symbolNames()
{
    QStringList names;
    for (const SymbolFileEntry &entry : symbolTable()) {
        names.append(symbolTableText(entry.name));
    }
    return names;
}

// The list keeps the order and the set catches repeats.
QStringList unknownSymbols(const QStringList &sfNames)
{
    QStringList unknown;
    QSet<QString> seen;
    for (const QString &name : sfNames) {
        if (!hasSymbol(name) && !seen.contains(name)) {
            seen.insert(name);
            unknown.append(name);
        }
    }
    return unknown;
}

QColor defaultSymbolTint(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active:
        break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QImage symbolImage(QStringView sfName, QSize size, const QColor &tint, qreal devicePixelRatio)
{
    return renderSymbol(sfName, size, tint.isValid() ? tint : defaultSymbolTint(), devicePixelRatio);
}

QPixmap symbolPixmap(QStringView sfName, QSize size, const QColor &tint, qreal devicePixelRatio)
{
    // Checked before the cache is consulted, so that null pixmaps are not stored under unusable
    // sizes.
    if (size.isEmpty() || !(devicePixelRatio > 0)) {
        return {};
    }
    return cachedPixmap(sfName, size, tint.isValid() ? tint : defaultSymbolTint(), devicePixelRatio);
}

QIcon symbolIcon(QStringView sfName, const QColor &tint)
{
    // QIcon takes ownership of the engine. The name is copied because the view may not outlive
    // this call, while the icon does.
    return QIcon(new SymbolIconEngine(sfName.toString(), tint));
}

}
