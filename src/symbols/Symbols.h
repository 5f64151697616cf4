#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vantrelisk
{

// Symbols are named by their SF Symbols names everywhere in the program; one table maps each name to a vendored
// Tabler icon. An unknown name draws a plain placeholder instead of nothing.

bool hasSymbol(QStringView sfName);
// The resource path of the name's SVG (":/symbols/outline/bulb.svg"), empty for an unknown name.
QString symbolFile(QStringView sfName);
// Every name the table knows, in table order.
QStringList symbolNames();
// The names of `sfNames` that the table does not know, in the given order, each once.
QStringList unknownSymbols(const QStringList &sfNames);

// The colour a symbol takes when the caller gives none: the application palette's text colour for the mode.
QColor defaultSymbolTint(QIcon::Mode mode = QIcon::Normal);

// The symbol fitted into `size` device-independent pixels, centred, every painted pixel in `tint` (its alpha kept
// as a factor). An invalid tint means defaultSymbolTint().
QImage symbolImage(QStringView sfName, QSize size, const QColor &tint = {}, qreal devicePixelRatio = 1.0);
QPixmap symbolPixmap(QStringView sfName, QSize size, const QColor &tint = {}, qreal devicePixelRatio = 1.0);

// An icon drawn at whatever size is asked. Without a tint it reads the palette each time it is drawn, so it
// follows a change between light and dark; disabled and selected modes take the palette's colours for them.
QIcon symbolIcon(QStringView sfName, const QColor &tint = {});

}
