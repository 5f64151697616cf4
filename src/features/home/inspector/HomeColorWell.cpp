/*
 * Draws a small button filled with one colour and opens a non-modal-code colour dialog when
 * clicked; pick copies each colour the dialog moves to into m_color through setColor, which
 * repaints, and then emits colorEdited.
 */
#include "features/home/inspector/HomeColorWell.h"

#include <algorithm>

#include <QColorDialog>
#include <QPainter>

#include "shared/Theme.h"
#include "symbols/LightSwatch.h"

using pellanor::RGB;

namespace vantrelisk
{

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
    auto *dialog = new QColorDialog(colorFromRGB(m_color), this);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The colour is stored before colorEdited goes out, so a slot that reads color() gets the new
    // one. A call to setColor from outside emits nothing and so cannot loop back.
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
        setColor(rgbFromColor(color));
        emit colorEdited();
    });
    // open() returns at once, so the dialog lives on the heap and deletes itself on close.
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
    painter.setBrush(colorFromRGB(m_color));
    painter.drawRoundedRect(frame.adjusted(3, 3, -3, -3), 3, 3);
}

}
