#include "features/home/inspector/HomeColorWell.h"

#include <algorithm>

#include <QColorDialog>
#include <QPainter>

#include "shared/Theme.h"

using pellanor::RGB;

namespace vantrelisk
{

namespace
{

QColor qColor(const RGB &rgb)
{
    return QColor::fromRgbF(float(std::clamp(rgb.r, 0.0, 1.0)), float(std::clamp(rgb.g, 0.0, 1.0)),
        float(std::clamp(rgb.b, 0.0, 1.0)));
}

// sRGB components; white for a colour that cannot be read.
RGB rgbOf(const QColor &color)
{
    if (!color.isValid()) {
        return RGB::white;
    }
    const QColor srgb = color.toRgb();
    return RGB { .r = srgb.redF(), .g = srgb.greenF(), .b = srgb.blueF() };
}

}

HomeColorWell::HomeColorWell(RGB color, QWidget *parent)
    : QPushButton(parent)
    , m_color(color)
{
    setFixedSize(38, 22);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &HomeColorWell::pick);
}

void HomeColorWell::setColor(const RGB &color)
{
    m_color = color;
    update();
}

void HomeColorWell::pick()
{
    auto *dialog = new QColorDialog(qColor(m_color), this);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
        setColor(rgbOf(color));
        emit colorEdited();
    });
    dialog->open();
}

void HomeColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Theme::color(Theme::separator, palette()));
    painter.setBrush(Theme::color(Theme::quaternaryLabel, palette()));
    painter.drawRoundedRect(frame, 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(m_color));
    painter.drawRoundedRect(frame.adjusted(3, 3, -3, -3), 3, 3);
}

}
