#pragma once

#include <QColor>
#include <QFont>

class QPalette;
class QPainter;
class QRectF;

namespace vantrelisk
{

// The platform's named colours and the secondary label style that the System screens' tables speak of; resolved
// against a palette so they follow light and dark appearance.
enum class SysTint
{
    green,
    orange,
    red,
    blue,
    gray,
    purple,
    secondary
};

QColor sysColor(SysTint tint, const QPalette &palette);
bool isDarkPalette(const QPalette &palette);
// A symbol from the icon table fitted into `box`, every painted pixel in `color`.
void paintSysSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

// The system's fixed-pitch font at a size in logical pixels.
QFont sysMonospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);

}
