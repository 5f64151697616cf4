/*
 * Draws a gallery card in layers and supplies its texts and its context menu. paint copies a
 * shadow and face image, then draws the picture band, the status pill, the hover button and the
 * text, and ends with the edge, so that the line lies over the picture's border. Shadow, face and
 * edge come from cardImage, which keeps them in the SceneArtworkPainter it is given, so cards
 * drawn with one painter share them. fillMenu builds actions that run later, and those reach the
 * model and the bridge through guarded pointers.
 */
#include "features/scenes/SceneCard.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "pellanor/store/SceneCommands.h"
#include "shared/Buttons.h"
#include "shared/DateFormat.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SceneRecallAction;

namespace vantrelisk
{

namespace SceneCard
{

namespace
{
constexpr double textInset = 10;
constexpr double textGap = 8;
// The halo reaches furthest below the card at full hover, 6 of spread plus 3 of drop, so 9 of
// these 10 are used. A larger spread or drop needs a larger margin, or the shadow is cut off.
constexpr double chromeMargin = 10; // room for the shadow around the card

// The card's shadow and face (`edge` false), or its edge drawn over the content (`edge` true), for a card of that
// size, kept by the view's painter.
const QImage &cardImage(SceneArtworkPainter &artwork, const QSizeF &size, qreal ratio, double hover, bool edge,
    bool selected, const QPalette &palette)
{
    // A tenth of the hover's way at a time: a few pictures per size cover the ease between the two looks.
    const int step = edge ? 0 : int(std::lround(std::clamp(hover, 0.0, 1.0) * 10));
    // The colours are read before the key is built because they belong to it: a changed palette
    // gives another key and so a new image.
    const QColor shadow = Theme::color(Theme::shadow, palette);
    const QColor face = palette.color(QPalette::Base);
    const QColor accent = Theme::color(Theme::accent, palette);
    const QColor label = Theme::color(Theme::label, palette);
    // The key has to name everything the drawing below depends on, or a card would get an image
    // made for another look. Hover counts by its step, so 0.26 and 0.34 both give step 3 and share
    // one image.
    const std::string key = std::string(edge ? "edge" : "face") + std::to_string(size.width()) + 'x'
        + std::to_string(size.height()) + '@' + std::to_string(ratio) + 'h' + std::to_string(step) + (selected ? "s" : "")
        + ':' + std::to_string(shadow.rgba()) + ':' + std::to_string(face.rgba()) + ':' + std::to_string(accent.rgba())
        + ':' + std::to_string(label.rgba());
    return artwork.kept(key, [&] {
        const QSizeF whole(size.width() + 2 * chromeMargin, size.height() + 2 * chromeMargin);
        // The image is sized in device pixels while the painter works in points: a card of 200 by
        // 150 at ratio 2 becomes (220 by 170) * 2 = 440 by 340 pixels.
        QImage image((whole * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, which would show around the card.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card(QPointF(chromeMargin, chromeMargin), size);
        if (!edge) {
            // Shadow: a few widening rings below the card, stronger while hovering.
            const double level = step / 10.0;
            // The three values move together from rest to full hover. At step 5 the level is 0.5,
            // which gives strength 0.13, spread 4.5 and drop 2.
            const double strength = 0.08 + (0.18 - 0.08) * level;
            const double spread = 3 + (6 - 3) * level;
            const double drop = 1 + (3 - 1) * level;
            for (int ring = 1; ring <= 3; ++ring) {
                QPainterPath halo;
                // With a spread of 6 the rings grow by 2, 4 and 6. Each larger one also covers the
                // smaller ones, so the shadow builds up towards the card, and the corner radius
                // grows along to keep the curves parallel.
                const double grow = spread * ring / 3;
                halo.addRoundedRect(card.adjusted(-grow, -grow + drop, grow, grow + drop), radius + grow, radius + grow);
                painter.fillPath(halo, withAlpha(shadow, strength / 3));
            }
            QPainterPath shape;
            shape.addRoundedRect(card, radius, radius);
            painter.fillPath(shape, face);
        } else if (selected) {
            // A pen is centred on its path, so an inset of half its width keeps the whole line
            // inside the card. The radius shrinks by the same amount to follow the face's corner.
            painter.setPen(QPen(accent, 2.5));
            QPainterPath inner;
            inner.addRoundedRect(card.adjusted(1.25, 1.25, -1.25, -1.25), radius - 1.25, radius - 1.25);
            painter.drawPath(inner);
        } else {
            painter.setPen(QPen(withAlpha(label, 0.08), 1));
            QPainterPath inner;
            inner.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
            painter.drawPath(inner);
        }
        return image;
    });
}
}

QString lightsText(const pellanor::HueScene &scene)
{
    const int on = SceneMetrics::lightsOn(scene);
    const int total = int(scene.actions.size());
    // A scene without actions also ends here, as 0 equals 0, and reads "0 lights".
    if (on == total) {
        return QString::number(total) + u" lights"_s;
    }
    return QString::number(on) + u" of "_s + QString::number(total) + u" on"_s;
}

std::optional<QString> brightnessText(const pellanor::HueScene &scene)
{
    // With no light on the average is 0, and a "0%" would read like a dimmed light, so the text is
    // left out.
    if (SceneMetrics::lightsOn(scene) < 1) {
        return std::nullopt;
    }
    return QString::number(std::lround(SceneMetrics::averageBrightness(scene))) + u"%"_s;
}

std::optional<QString> recalledText(const pellanor::HueScene &scene, const QDateTime &now)
{
    const std::optional<QDateTime> when = SceneMetrics::lastRecalled(scene);
    if (!when) {
        return std::nullopt;
    }
    return DateFormat::relative(*when, now, DateFormat::JustNow::withinFiveSeconds);
}

QString accessibleName(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge)
{
    return pellanor::toQString(scene.name()) + u", "_s
        + pellanor::toQString(pellanor::resourceName(bridge, scene.group));
}

double height()
{
    const QFontMetricsF name(textFont(TextStyle::headline));
    const QFontMetricsF caption(textFont(TextStyle::caption));
    // This sum has to match the layout in paint: gap, name, 2 between the lines, caption, gap,
    // with both line heights rounded up as they are there. Line heights of 17 and 13.2 give 92 + 8
    // + 17 + 2 + 14 + 8 = 141.
    return bandHeight + textGap + std::ceil(name.height()) + 2 + std::ceil(caption.height()) + textGap;
}

QRectF recallButton(const QRectF &card)
{
    // The band's middle is 46 below the card's top, so the button spans 26 to 66. paint draws the
    // button from this same rectangle.
    const QPointF centre(card.center().x(), card.top() + bandHeight / 2);
    return { centre - QPointF(20, 20), QSizeF(40, 40) };
}

void paint(QPainter &painter, const QRectF &card, const pellanor::HueScene &scene, bool selected, double hover,
    SceneArtworkPainter &artwork, std::optional<double> phase, const QDateTime &now, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The images are made for the device's pixel ratio, so that copying them needs no scaling; a
    // painter without a device counts as 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The shadow, face and edge are alike for every card of a size and the pictures do not move: each is drawn
    // once and then copied, which spares the many antialiased fills and clips of drawing every card afresh.
    painter.drawImage(card.topLeft() - QPointF(chromeMargin, chromeMargin),
        cardImage(artwork, card.size(), ratio, hover, false, selected, palette));

    const QRectF band(card.left(), card.top(), card.width(), bandHeight);
    const std::optional<std::string> status = scene.status ? scene.status->active : std::nullopt;
    // Only a card with a phase has its picture made for this paint; the others get the painter's
    // kept image. Both take the card's radius, so that the picture's top corners match the face
    // beneath.
    if (phase) {
        painter.drawImage(band.topLeft(),
            artwork.frame(band.size(), ratio, SceneMetrics::artColors(scene), SceneMetrics::averageBrightness(scene),
                *phase, radius));
    } else {
        painter.drawImage(band.topLeft(),
            artwork.still(band.size(), ratio, SceneMetrics::artColors(scene), SceneMetrics::averageBrightness(scene),
                radius));
    }
    paintSceneStatusPill(painter, QPointF(band.right() - 8, band.top() + 8), true, status, palette);
    if (hover > 0) {
        // The recall button grows from 0.8 of its size as it fades in, and shrinks as it fades out.
        const QRectF full = recallButton(card);
        const double scale = 0.8 + 0.2 * std::min(hover, 1.0);
        painter.save();
        // Multiplied into the opacity already set, so a card that is itself drawn faded keeps its
        // button equally faint.
        painter.setOpacity(painter.opacity() * std::min(hover, 1.0));
        // Moving to the centre and back makes the button grow about its own middle and not about
        // the painter's origin. At hover 0.5 the scale is 0.9, so the circle is about 36 wide.
        painter.translate(full.center());
        painter.scale(scale, scale);
        painter.translate(-full.center());
        painter.setBrush(withAlpha(Theme::color(Theme::shadow, palette), 0.35));
        painter.setPen(QPen(withAlpha(Theme::color(Theme::labelOnPicture, palette), 0.6), 1));
        painter.drawEllipse(full.adjusted(0.5, 0.5, -0.5, -0.5));
        // The insets differ by one, so the symbol's box is 17 by 16 and its middle lies half a
        // point right of the circle's.
        paintSymbol(painter, u"play.fill", full.adjusted(12, 12, -11, -12), Theme::color(Theme::labelOnPicture, palette));
        painter.restore();
    }

    const QFont nameFont = textFont(TextStyle::headline);
    const QFont captionFont = textFont(TextStyle::caption);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF captionMetrics(captionFont);
    const QRectF text(card.left() + textInset, band.bottom() + textGap, card.width() - 2 * textInset,
        card.bottom() - band.bottom() - 2 * textGap);
    painter.setFont(nameFont);
    painter.setPen(Theme::color(Theme::label, palette));
    const QRectF nameRect(text.left(), text.top(), text.width(), std::ceil(nameMetrics.height()));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(pellanor::toQString(scene.name()), Qt::ElideRight, text.width()));
    painter.setFont(captionFont);
    painter.setPen(Theme::color(Theme::secondaryLabel, palette));
    const QRectF line(text.left(), nameRect.bottom() + 2, text.width(), std::ceil(captionMetrics.height()));
    QString left = lightsText(scene);
    if (const std::optional<QString> percent = brightnessText(scene)) {
        left += u"  \u00B7  "_s + *percent;
    }
    // The recall time is placed first and may take up to half the line; the light text gets what
    // remains. On a line of 180 with a time 60 wide, that is 180 - 60 - 8 = 112. Eliding to this
    // width keeps the two from overlapping, and a very narrow line is held at 0 below.
    double leftRoom = line.width();
    if (const std::optional<QString> recalled = recalledText(scene, now)) {
        const QString shown = captionMetrics.elidedText(*recalled, Qt::ElideRight, line.width() / 2);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, shown);
        leftRoom -= captionMetrics.horizontalAdvance(shown) + 8;
    }
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
        captionMetrics.elidedText(left, Qt::ElideRight, std::max(0.0, leftRoom)));

    painter.drawImage(card.topLeft() - QPointF(chromeMargin, chromeMargin),
        cardImage(artwork, card.size(), ratio, hover, true, selected, palette));
    painter.restore();
}

QString portableText(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge)
{
    return QString::fromStdString(pellanor::SceneTransferFile::fromBridge({ scene }, bridge).prettyString());
}

std::optional<QString> resourceText(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge)
{
    const pellanor::JSONValue *json = bridge.bucket(pellanor::ResourceType::scene).find(scene.id);
    if (!json) {
        return std::nullopt;
    }
    // Empty text counts as no resource, so that copy leaves the clipboard alone for it too.
    const std::string text = json->prettyString();
    if (text.empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(text);
}

void copy(const std::optional<QString> &text, ScenesModel &model)
{
    // Nothing to copy leaves the clipboard as it was: emptying it and saying "Copied" would lose what it held.
    if (!text) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*text);
    model.flash(u"Copied"_s);
}

void fillMenu(QMenu &menu, const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge, ScenesModel &model)
{
    // Actions run after this function has returned, when the model or the bridge may be gone. A
    // QPointer turns null then, and each action tests the ones it uses before acting.
    QPointer<ScenesModel> owner(&model);
    QPointer<pellanor::BridgeConnection> connection(&bridge);
    const pellanor::HueScene held = scene; // the menu acts on the scene as it showed it
    const std::string id = scene.id;
    // The reference to the menu is used only during this call. The menu is also the context of
    // each connection, so the closures go when it does.
    auto act = [&menu](const QString &title, QStringView symbol, std::function<void()> run) {
        QAction *action = menu.addAction(title);
        if (!symbol.isEmpty()) {
            action->setIcon(symbolIcon(symbol));
        }
        QObject::connect(action, &QAction::triggered, &menu, std::move(run));
        return action;
    };
    // Each item takes a copy of this closure, since the local one ends with the function. A null
    // action or level is handed on to the model as it is.
    auto recall = [owner, connection, held](std::optional<SceneRecallAction> action, std::optional<double> level) {
        if (owner && connection) {
            owner->recall(held, *connection, action, level);
        }
    };
    act(u"Recall"_s, u"play", [recall] { recall(std::nullopt, std::nullopt); });
    act(u"Recall Static"_s, {}, [recall] { recall(SceneRecallAction::static_, std::nullopt); });
    if (scene.supportsDynamic()) {
        act(u"Recall Dynamic"_s, u"sparkles", [recall] { recall(SceneRecallAction::dynamicPalette, std::nullopt); });
    }
    QMenu *levels = menu.addMenu(u"Recall at Brightness"_s);
    for (const int level : { 10, 25, 50, 75, 100 }) {
        QAction *item = levels->addAction(QString::number(level) + u"%"_s);
        // The level is captured by value, so each item keeps its own number.
        QObject::connect(item, &QAction::triggered, &menu, [recall, level] { recall(std::nullopt, level); });
    }
    menu.addSeparator();
    // Here and in the other items that only name the scene, the id is enough; recall, export and
    // the JSON copies need the held scene itself.
    act(u"Edit\u2026"_s, u"slider.horizontal.3", [owner, id] {
        if (owner) {
            owner->setSelection(id);
            owner->push(SceneRoute { .kind = SceneRoute::Kind::edit, .id = id, .file = {} });
        }
    });
    act(u"Compare with Current State"_s, u"arrow.left.arrow.right", [owner, id] {
        if (owner) {
            owner->push(SceneRoute { .kind = SceneRoute::Kind::diff, .id = id, .file = {} });
        }
    });
    act(u"Duplicate\u2026"_s, u"plus.square.on.square", [owner, id] {
        if (owner) {
            owner->setSheet(SceneSheet { .kind = SceneSheet::Kind::duplicate, .id = id });
        }
    });
    // The file is put together when the item is chosen, from the held scene and the bridge's state
    // at that moment, not when the menu opens.
    act(u"Export\u2026"_s, u"square.and.arrow.up", [owner, connection, held] {
        if (owner && connection) {
            owner->setExportFile(std::make_shared<const pellanor::SceneTransferFile>(
                pellanor::SceneTransferFile::fromBridge({ held }, *connection)));
        }
    });
    QMenu *copying = menu.addMenu(u"Copy"_s);
    auto copyItem = [&copying, &menu](const QString &title, std::function<void()> run) {
        QObject::connect(copying->addAction(title), &QAction::triggered, &menu, std::move(run));
    };
    copyItem(u"Scene ID"_s, [owner, id] {
        if (owner) {
            copy(QString::fromStdString(id), *owner);
        }
    });
    // The item exists only for scenes that have such an id. The clipboard gets the id itself, not
    // the title that went through menuText.
    if (scene.idV1) {
        const QString v1 = pellanor::toQString(*scene.idV1);
        copyItem(menuText(u"v1 ID ("_s + v1 + u")"_s), [owner, v1] {
            if (owner) {
                copy(v1, *owner);
            }
        });
    }
    // The lookup happens on choosing the item; if the store no longer has the scene, there is no
    // text and copy does nothing.
    copyItem(u"CLIP v2 JSON"_s, [owner, connection, held] {
        if (owner && connection) {
            copy(resourceText(held, *connection), *owner);
        }
    });
    copyItem(u"Portable JSON"_s, [owner, connection, held] {
        if (owner && connection) {
            copy(portableText(held, *connection), *owner);
        }
    });
    menu.addSeparator();
    // This only records the id as pending; nothing is deleted from here.
    QAction *remove = act(u"Delete\u2026"_s, u"trash", [owner, id] {
        if (owner) {
            owner->setPendingDelete(id);
        }
    });
    remove->setObjectName(u"destructive"_s);
    markDestructive(remove);
}

}

}
