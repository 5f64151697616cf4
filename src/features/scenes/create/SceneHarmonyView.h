#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "pellanor/scenes/SceneLab.h"

class QComboBox;
class QPushButton;
class QSpinBox;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class HueColorWheel;
class ScenePaletteChips;
class ScenePaletteComposer;
class ScenesModel;
struct ColorMarker;

// The harmony page's plain operations.
namespace HarmonyMaking
{

// The azure the page starts from.
pellanor::XY defaultBase();
std::vector<pellanor::RGB> colors(
    const std::optional<pellanor::XY> &base, pellanor::SceneHarmony scheme, int count, std::uint64_t seed);
// "c1" … for every colour after the first, then "base".
QList<ColorMarker> markers(const std::vector<pellanor::RGB> &colors, const std::optional<pellanor::XY> &base);
struct Surprise
{
    std::uint64_t seed;
    pellanor::XY base;
    pellanor::SceneHarmony scheme;
};
// The next seed and the base and scheme (never random) it draws.
Surprise surprise(std::uint64_t seed);

}

// A scene from a colour harmony: a base colour on the wheel, a scheme and a count, spread by the composer.
class SceneHarmonyView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneHarmonyView)

public:
    SceneHarmonyView(std::optional<std::string> initialGroupID, ScenesModel &model, pellanor::BridgeConnection &bridge,
        QWidget *parent = nullptr);

    pellanor::SceneHarmony scheme() const { return m_scheme; }
    void setScheme(pellanor::SceneHarmony scheme); // renames the scene
    void setCount(int count);
    void setBase(const pellanor::XY &base);
    void surpriseMe();
    void reroll();
    std::uint64_t seed() const { return m_seed; }
    std::vector<pellanor::RGB> rgbs() const;
    ScenePaletteComposer *composer() const { return m_composer; }
    HueColorWheel *wheel() const { return m_wheel; }
    QPushButton *rerollButton() const { return m_reroll; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    pellanor::BridgeConnection &m_bridge;
    std::optional<std::string> m_initialGroupID;
    std::optional<pellanor::XY> m_base;
    pellanor::SceneHarmony m_scheme = pellanor::SceneHarmony::triadic;
    int m_count = 5;
    std::uint64_t m_seed = 7;
    HueColorWheel *m_wheel = nullptr;
    ScenePaletteChips *m_chips = nullptr;
    QComboBox *m_schemes = nullptr;
    QSpinBox *m_counter = nullptr;
    QPushButton *m_reroll = nullptr;
    ScenePaletteComposer *m_composer = nullptr;
};

}
