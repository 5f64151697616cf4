#pragma once

#include <array>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include "pellanor/model/Light.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

inline constexpr std::array<int, 8> homeTimedDurations { 1, 5, 10, 15, 20, 30, 45, 60 }; // minutes
inline constexpr int homeTimedDefaultMinutes = 15;

// The light's timed effects in its order, without "no_effect"; empty when it has none to offer.
std::vector<std::string> homeTimedEffectList(const pellanor::Light &light);
QString homeTimedTitle(std::string_view effect); // "None" for "no_effect"
// "Running" for the effect that runs, else "Over N min".
QString homeTimedSubtitle(std::string_view effect, const std::optional<std::string> &status, int minutes);
QString homeTimedTooltip(std::string_view effect);
bool homeTimedCanStop(const std::optional<std::string> &status);

// One effect of the timed effects editor: its preview, title and subtitle on a rounded tile.
class HomeTimedEffectTile final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeTimedEffectTile)

public:
    explicit HomeTimedEffectTile(std::string effect, QWidget *parent = nullptr);
    const std::string &effect() const { return m_effect; }
    void setState(const std::optional<std::string> &status, int minutes);
    bool isRunning() const { return m_running; }
    QString subtitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_effect;
    bool m_running = false;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
};

// Starts and stops a light's timed effects (sunrise, sunset) with a chosen duration; what runs is read from the
// light record on every change.
class HomeTimedEffectsEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeTimedEffectsEditor)

public:
    HomeTimedEffectsEditor(pellanor::BridgeConnection &bridge, pellanor::Light light,
        std::vector<std::string> effects, QWidget *parent = nullptr);

    void setLight(pellanor::Light light);
    int minutes() const;
    void setMinutes(int minutes);
    void start(const std::string &effect);
    void stop();

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Light m_light;
    std::vector<HomeTimedEffectTile *> m_tiles;
    QComboBox *m_duration = nullptr;
    QPushButton *m_stop = nullptr;
};

}
