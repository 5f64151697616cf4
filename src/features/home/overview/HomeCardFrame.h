#pragma once

#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace vantrelisk
{

// The framed look of room cards and zone tiles: the window's secondary background, a border in the separator
// colour (the accent while the pointer is over it) and a soft shadow that deepens on hover. `hover` runs 0…1.
void paintHomeCardBackground(
    QPainter &painter, const QRectF &rect, double hover, double radius, const QPalette &palette);

// A card that follows the pointer with that look, animated over 0.15 s, and opens on a double-click.
class HomeCardFrame : public QWidget
{
    Q_OBJECT

public:
    HomeCardFrame(double radius, QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }

signals:
    void openRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setHovering(bool hovering);

    double m_radius;
    bool m_hovering = false;
    double m_hover = 0;
    QVariantAnimation *m_animation;
};

}
