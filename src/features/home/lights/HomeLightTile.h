#pragma once

#include <QString>
#include <QWidget>

#include "pellanor/model/Light.h"

class QLabel;
class QSettings;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class BrightnessSlider;
class ChromelessButton;
class LightBadge;
class PaletteStrip;

// The tile's second line: the state alone without a room, else "room · state".
QString homeLightTileStateLine(const pellanor::Light &light, const QString &room);
// How tall a tile of that light is: the header, then the brightness bar and the palette strip when it has them.
int homeLightTileHeight(const pellanor::Light &light);

// One light of the Lights grid: the badge switches it, the bar sets its brightness (both with the user's default
// transition), and the card shows whether it is selected, hovered or unreachable. Clicks on the card itself and
// its context menu go to the grid.
class HomeLightTile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightTile)

public:
    HomeLightTile(pellanor::BridgeConnection &connection, QSettings &settings, QWidget *parent = nullptr);

    void setLight(const pellanor::Light &light, const QString &room, bool selected, bool reachable);
    const pellanor::Light &light() const { return m_light; }
    bool isSelected() const { return m_selected; }
    bool isHovering() const { return m_hovering; }
    LightBadge *badge() const { return m_badge; }
    ChromelessButton *powerButton() const { return m_power; }
    BrightnessSlider *brightness() const { return m_brightness; }
    PaletteStrip *strip() const { return m_strip; }
    QLabel *unreachableIcon() const { return m_unreachable; }
    QString stateLine() const;

signals:
    void clicked(const QString &lightID, Qt::KeyboardModifiers modifiers);
    void menuRequested(const QString &lightID, const QPoint &globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    pellanor::BridgeConnection &m_connection;
    QSettings &m_settings;
    pellanor::Light m_light;
    bool m_selected = false;
    bool m_hovering = false;
    bool m_pressed = false;
    QString m_nameText;
    QString m_stateText;
    LightBadge *m_badge;
    ChromelessButton *m_power;
    QLabel *m_name;
    QLabel *m_state;
    QLabel *m_unreachable;
    BrightnessSlider *m_brightness;
    PaletteStrip *m_strip;
};

}
