#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "pellanor/model/Light.h"

class QPainter;
class QPalette;
class QRectF;

namespace vantrelisk
{

QString lightBadgeSymbol(const pellanor::Light &light); // by the archetype in the light's metadata
qreal lightBadgeSymbolSize(qreal badgeSize);
// Dark on the light's own colour while it is on, the secondary text colour on the faint swatch when off; a
// stronger mark (white on a deep colour) where that would not show on the swatch.
QColor lightBadgeSymbolColor(const pellanor::Light &light, const QPalette &palette);

// The badge drawn into `square`: what the widget below paints, for lists that draw their rows themselves.
void paintLightBadge(QPainter &painter, const QRectF &square, const pellanor::Light &light, const QPalette &palette,
    qreal devicePixelRatio);

// A circle in the light's swatch colour with the light's symbol on it, `size` pixels square.
class LightBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LightBadge)

public:
    LightBadge(const pellanor::Light &light, qreal size, QWidget *parent = nullptr);

    void setLight(const pellanor::Light &light);
    const pellanor::Light &light() const { return m_light; }
    qreal badgeSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    pellanor::Light m_light;
    qreal m_size;
};

}
