#include "features/system/SysStyle.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPalette>

#include "shared/HueStyle.h"
#include "symbols/Symbols.h"

namespace vantrelisk
{

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor sysColor(SysTint tint, const QPalette &palette)
{
    const bool dark = isDarkPalette(palette);
    switch (tint) {
    case SysTint::green:
        return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case SysTint::orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case SysTint::red:
        return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case SysTint::blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case SysTint::gray:
        return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    case SysTint::purple:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case SysTint::secondary:
        return hierarchicalColor(palette, Hierarchy::secondary);
    }
    return palette.color(QPalette::WindowText);
}

void paintSysSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = symbolImage(name, box.size().toSize(), color, ratio);
    painter.drawImage(box.topLeft(), image);
}

QFont sysMonospacedFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleHint(QFont::Monospace);
    return font;
}

}
