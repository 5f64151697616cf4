#pragma once

#include <QColor>
#include <QWidget>

namespace vantrelisk
{

// A plain circle of a colour, with a faint dark rim so that pale colours keep an outline on pale backgrounds.
class ColorDot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorDot)

public:
    ColorDot(const QColor &color, qreal size, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    qreal m_size;
};

}
