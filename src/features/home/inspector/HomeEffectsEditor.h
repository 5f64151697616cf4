#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/Light.h"

class QLabel;
class QPushButton;
class QSlider;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AdaptiveGridLayout;
class SymbolPulse;

QString homeEffectName(std::string_view effect); // "None" for "no_effect", else the words capitalised
double homeEffectSpeed(double speed); // to two decimals, halves away from zero

// What starting an effect on a light with the newer effects block sends, and what the mirror shows at once.
struct HomeEffectWrite
{
    pellanor::JSONValue patch;
    pellanor::JSONValue optimistic;
};
HomeEffectWrite homeEffectWrite(const pellanor::Light &light, const std::string &effect, double speed);
// The speed the light reports for its running effect; none when it reports no number.
std::optional<double> homeReportedEffectSpeed(const pellanor::Light &light);

// One effect as a tile: a round gradient icon with its symbol over its name; tinted and ringed while it runs.
class HomeEffectTile final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeEffectTile)

public:
    explicit HomeEffectTile(std::string effect, QWidget *parent = nullptr);
    const std::string &effect() const { return m_effect; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isPulsing() const; // the symbol, while the effect runs
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF iconRect() const;
    QRectF symbolRect() const;

    std::string m_effect;
    SymbolPulse *m_pulse;
    bool m_active = false;
    bool m_hovering = false;
};

// The effects section of the light inspector: the light's own effects as tiles, their speed, and a stop.
class HomeEffectsEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeEffectsEditor)

public:
    HomeEffectsEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent = nullptr);
    void setLight(pellanor::Light light);

    double speed() const { return m_speed; }
    void setSpeed(double speed); // as a drag would leave it, without sending
    void finishSpeedDrag(); // restarts the running effect at the new speed
    void apply(const std::string &effect);
    void stop();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Light m_light;
    double m_speed = 0.5;
    std::vector<HomeEffectTile *> m_tiles;
    QWidget *m_speedRow = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_stop = nullptr;
};

}
