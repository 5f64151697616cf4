#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QUuid>
#include <QWidget>

#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneLab.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace vantrelisk
{

class BrightnessSlider;
class ColorTemperatureSlider;
class HueColorWheel;
class SceneEditorSection;
class SceneHexField;

// The palette editor's operations on a scene draft and its selected palette colour, as plain functions.
namespace ScenePaletteEditing
{

inline constexpr int colorLimit = 9;
inline constexpr std::array<const char *, 10> effects { "candle", "fire", "prism", "sparkle", "opal", "glisten",
    "underwater", "cosmos", "sunbeam", "enchant" };

struct Selection
{
    std::optional<QUuid> selected;
};

// The first colour carrying the selected id.
std::optional<std::size_t> selectedIndex(const pellanor::ScenePaletteDraft &palette, const std::optional<QUuid> &id);
QString colorsTitle(const pellanor::ScenePaletteDraft &palette); // "Colours (3 of 9)"
QString speedText(double speed); // "63%"
QString brightnessBadge(double brightness); // "50"
// The hue of a colour as its swatch shows it, in turns.
double swatchHue(const pellanor::XY &xy);

// A colour 0.12 turns on from the selected (else the last) colour at its brightness; hue 0.08 at 80 without one.
void addColor(pellanor::SceneDraft &draft, std::optional<QUuid> &selected);
void removeColor(pellanor::SceneDraft &draft, std::optional<QUuid> &selected, const QUuid &id);
void clearColors(pellanor::SceneDraft &draft, std::optional<QUuid> &selected);
// The colours of the lit light actions, at their mean brightness; a palette brightness only where none was.
void fillFromLights(pellanor::SceneDraft &draft, std::optional<QUuid> &selected);
// As many colours as the palette holds (at least 3) in the harmony of the first colour's hue.
void generate(pellanor::SceneDraft &draft, std::optional<QUuid> &selected, pellanor::SceneHarmony harmony,
    std::uint64_t seed);
void setWhite(pellanor::SceneDraft &draft, bool on); // 366 mirek at the first colour's brightness, else 80
void setPaletteBrightness(pellanor::SceneDraft &draft, bool on);
void setEffect(pellanor::SceneDraft &draft, const std::string &effect); // "" for none
// The selection as the editor comes on screen: the first colour while nothing is selected.
void appear(const pellanor::SceneDraft &draft, std::optional<QUuid> &selected);

}

// The palette and dynamics of the scene being edited: colours, a white, a palette brightness, an effect, the speed
// and whether a recall starts dynamically. Edits its copy of the draft and reports each change.
class ScenePaletteEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenePaletteEditor)

public:
    explicit ScenePaletteEditor(pellanor::SceneDraft draft, QWidget *parent = nullptr);

    const pellanor::SceneDraft &draft() const { return m_draft; }
    void setDraft(const pellanor::SceneDraft &draft); // the page's value; no signal
    const std::optional<QUuid> &selected() const { return m_selected; }
    pellanor::SceneHarmony harmony() const { return m_harmony; }

    // As the controls do it.
    void select(const QUuid &id);
    void addColor();
    void removeColor(const QUuid &id);
    void clearColors();
    void fillFromLights();
    void generate();
    void setHarmony(pellanor::SceneHarmony harmony);

signals:
    void draftEdited(const pellanor::SceneDraft &draft);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void edit(pellanor::SceneDraft draft);
    void sync();
    void syncSwatches();

    pellanor::SceneDraft m_draft;
    std::optional<QUuid> m_selected;
    pellanor::SceneHarmony m_harmony = pellanor::SceneHarmony::analogous;
    bool m_syncing = false;

    SceneEditorSection *m_colorsSection = nullptr;
    QHBoxLayout *m_swatchRow = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_clear = nullptr;
    QWidget *m_colorEditor = nullptr;
    HueColorWheel *m_wheel = nullptr;
    BrightnessSlider *m_colorBrightness = nullptr;
    SceneHexField *m_hex = nullptr;
    QCheckBox *m_white = nullptr;
    QWidget *m_whiteControls = nullptr;
    ColorTemperatureSlider *m_whiteMirek = nullptr;
    BrightnessSlider *m_whiteBrightness = nullptr;
    QCheckBox *m_dimming = nullptr;
    BrightnessSlider *m_dimmingSlider = nullptr;
    QComboBox *m_effect = nullptr;
    QSlider *m_speed = nullptr;
    QLabel *m_speedText = nullptr;
    QCheckBox *m_autoDynamic = nullptr;
    QLabel *m_dynamicHint = nullptr;
};

}
