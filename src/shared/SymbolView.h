#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "shared/Theme.h"

class QVariantAnimation;

namespace vantrelisk
{

class SymbolPulse;

// A symbol of the symbol table at a fixed size, tinted by a role of the theme; it follows the desktop's palette,
// which a pixmap made once would not.
class SymbolView final : public QWidget
{
    Q_OBJECT // so findChild and qobject_cast tell it from other widgets

public:
    SymbolView(QString symbol, QSize size, Theme::Role role, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setRole(Theme::Role role);
    // 0…1; drawn straight with it, which costs far less than an opacity effect on every frame of a pulse.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    // The repeating pulse of something under way (SymbolPulse), drawn over the opacity above.
    void setPulsing(bool pulsing);
    bool isPulsing() const;
    const SymbolPulse *pulse() const { return m_pulse; }
    // One bounce: the symbol gives a little and springs back to its size, to say something just happened.
    void bounce();
    bool isBouncing() const;
    // The flat face it stands on, where its owner paints one under the whole of it. An opaque face is painted under
    // the symbol, so a repaint of the symbol (each step of a pulse) draws this widget alone, nothing behind it; a
    // see-through one or none leaves the parent to draw under it.
    void setFace(const std::optional<QColor> &face);
    const std::optional<QColor> &face() const { return m_face; }
    bool isOpaque() const { return testAttribute(Qt::WA_OpaquePaintEvent); }
    QString symbol() const { return m_symbol; }
    Theme::Role role() const { return m_role; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double pulseFloor(const QColor &color) const;

    QString m_symbol;
    QSize m_size;
    Theme::Role m_role;
    double m_opacity = 1;
    std::optional<QColor> m_face; // opaque, or none
    SymbolPulse *m_pulse = nullptr; // made on the first pulse
    // The least strength of the pulse, for the colour and palette it was found for.
    mutable std::optional<double> m_floor;
    mutable QRgb m_floorColor = 0;
    mutable qint64 m_floorPalette = 0;
    QVariantAnimation *m_bounce = nullptr; // made on the first bounce
};

}
