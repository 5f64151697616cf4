#pragma once

#include <optional>

#include <QDateTime>
#include <QRectF>
#include <QString>

class QMenu;
class QPainter;
class QPalette;

namespace pellanor
{
class BridgeConnection;
struct HueScene;
}

namespace vantrelisk
{

class ScenesModel;
class SceneArtworkPainter;

// The card of one scene in the gallery, painted by the gallery.
namespace SceneCard
{
constexpr double bandHeight = 92;
constexpr double radius = 12;

// "3 of 5 on", or "5 lights" when every light is on.
QString lightsText(const pellanor::HueScene &scene);
// The average brightness, "50%", while a light is on.
std::optional<QString> brightnessText(const pellanor::HueScene &scene);
// When the scene was last recalled, relative to `now`.
std::optional<QString> recalledText(const pellanor::HueScene &scene, const QDateTime &now);
// "Read, Attic": the scene's name and its room or zone.
QString accessibleName(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge);

double height(); // the band and the two lines of text
QRectF recallButton(const QRectF &card); // the round button in the band's centre, while hovering
constexpr int hoverMs = 150; // the hover eases out over this time, in and out alike
constexpr double hoverScale = 1.015; // the card's size under the pointer
// The card: band (mesh, status pill, the recall button while hovering), name and light line, frame and shadow.
// `hover` runs from 0 (the pointer away) to 1 (over the card) as the hover eases in and out.
void paint(QPainter &painter, const QRectF &card, const pellanor::HueScene &scene, bool selected, double hover,
    SceneArtworkPainter &artwork, std::optional<double> phase, const QDateTime &now, const QPalette &palette);

// The portable scene file of this scene alone, as text: the card's drag item and "Portable JSON".
QString portableText(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge);
// The scene's resource as the bridge reported it, local changes merged in; none when the store lacks it.
std::optional<QString> resourceText(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge);

// Puts the text on the clipboard as plain text and flashes "Copied"; none leaves both alone.
void copy(const std::optional<QString> &text, ScenesModel &model);
// The scene's context menu: recalls, edit, compare, duplicate, export, copy and delete.
void fillMenu(QMenu &menu, const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge, ScenesModel &model);
}

}
