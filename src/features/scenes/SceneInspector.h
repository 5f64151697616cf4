#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "pellanor/json/JSONValue.h"
#include "pellanor/core/Setting.h"
#include "pellanor/scenes/SceneDraft.h"
#include "shell/ScreenContext.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
struct HueScene;
}

namespace vantrelisk
{

class BrightnessSlider;
class RenameField;
class SceneArtwork;
class ScenesModel;

namespace settings
{
inline const pellanor::Setting<bool> sceneRecallCollapsed { QStringLiteral("home.inspector.collapsed.scene.recall"),
    false };
inline const pellanor::Setting<bool> sceneLightsCollapsed { QStringLiteral("home.inspector.collapsed.scene.lights"),
    false };
inline const pellanor::Setting<bool> scenePaletteCollapsed {
    QStringLiteral("home.inspector.collapsed.scene.palette"), false
};
inline const pellanor::Setting<bool> sceneDetailsCollapsed {
    QStringLiteral("home.inspector.collapsed.scene.details"), true
};
}

// What the scene inspector shows, as plain functions.
namespace SceneInspectorText
{
// "Kitchen · 7 lights · dynamic · recalled 5 min. ago"
QString subtitle(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge, const QDateTime &now);
// "2.5 s", or "Default" for 0.
QString transition(int ms);
// The stored transition for a slider at `seconds`: tenths of a second, halves away from zero.
int transitionMs(double seconds);
// The override slider's start: the average brightness, 100 when below 1.
double initialBrightness(const pellanor::HueScene &scene);
// The speed as written: four decimals, halves away from zero.
double speedValue(double speed);
// The palette's summary items: colours, the first white in kelvin, the first brightness, the effects.
QStringList paletteSummary(const pellanor::ScenePaletteDraft &palette);
// The raw action the scene holds for one light, {} when there is none.
pellanor::JSONValue rawAction(pellanor::BridgeConnection &bridge, const std::string &sceneID, const std::string &lightID);
// The scene's light ids in the order of their names, lights the bridge lacks first (named "").
std::vector<std::pair<std::string, QString>> lightOrder(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge);
// The Details rows: label and value.
std::vector<std::pair<QString, QString>> details(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge);
}

// The round swatch of one light's action in a scene.
class SceneActionSwatch final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneActionSwatch)

public:
    SceneActionSwatch(pellanor::SceneLightDraft draft, int size, QWidget *parent = nullptr);
    void setDraft(const pellanor::SceneLightDraft &draft);
    QSize sizeHint() const override { return { m_size, m_size }; }
    static double opacity(const pellanor::SceneLightDraft &draft);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    pellanor::SceneLightDraft m_draft;
    int m_size;
};

// A light's name over its action's summary: the texts beside the light's swatch in a list of lights.
QVBoxLayout *sceneLightTexts(pellanor::BridgeConnection &bridge, const pellanor::SceneLightDraft &draft);

class SceneInspectorContent;

// The pane beside the gallery: the selected scene's header, recall options, lights, palette and details, or a
// placeholder while nothing is selected.
class SceneInspector final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneInspector)

public:
    SceneInspector(ScenesModel &model, const ScreenContext &context, QWidget *parent = nullptr);
    SceneInspectorContent *content() const { return m_content; }
    void setNow(std::function<QDateTime()> now); // for the relative texts; the wall clock unless set
    void refreshTimes(); // the relative texts, read at the time now

private:
    void follow();

    ScenesModel &m_model;
    ScreenContext m_context;
    QStackedWidget *m_stack = nullptr;
    QPointer<SceneInspectorContent> m_content;
    std::function<QDateTime()> m_now;
};

class SceneInspectorContent final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneInspectorContent)

public:
    SceneInspectorContent(std::string sceneID, ScenesModel &model, const ScreenContext &context,
        std::function<QDateTime()> now, QWidget *parent = nullptr);
    const std::string &sceneID() const { return m_sceneID; }
    void refresh(); // from the store again
    void refreshTimes(); // only the texts that tell a time, read at the time now

    bool overrideBrightness() const { return m_override; }
    double brightness() const { return m_brightness; }
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; } // as a drag would
    void finishSpeedDrag(); // writes the speed, as the end of a drag does
    QSlider *speedSlider() const { return m_speedSlider; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showSpeed();
    void fillLights(const pellanor::HueScene &scene);
    void fillPalette(const pellanor::HueScene &scene);
    void fillDetails(const pellanor::HueScene &scene);
    void recall();

    std::string m_sceneID;
    ScenesModel &m_model;
    ScreenContext m_context;
    std::function<QDateTime()> m_now;
    bool m_override = false;
    double m_brightness = 100;
    double m_speed = 0.5;
    bool m_showingSpeed = false; // the slider is being set to m_speed

    SceneArtwork *m_artwork = nullptr;
    RenameField *m_name = nullptr;
    QLabel *m_subtitle = nullptr;
    QButtonGroup *m_modes = nullptr;
    QLabel *m_noPalette = nullptr;
    QSlider *m_transition = nullptr;
    QLabel *m_transitionText = nullptr;
    QWidget *m_speedRow = nullptr;
    QSlider *m_speedSlider = nullptr;
    QCheckBox *m_overrideBox = nullptr;
    BrightnessSlider *m_brightnessSlider = nullptr;
    QToolButton *m_power = nullptr;
    QLabel *m_lightCount = nullptr;
    QVBoxLayout *m_lights = nullptr;
    QWidget *m_paletteSection = nullptr;
    QVBoxLayout *m_palette = nullptr;
    QVBoxLayout *m_details = nullptr;
};

}
