#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/scenes/SceneDraft.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace pellanor
{
class BridgeConnection;
struct HueGroup;
struct Light;
}

namespace vantrelisk
{

class BrightnessSlider;
class SceneGroupPicker;
class SceneSaveJob;
class ScenesModel;

// The composer's plain operations.
namespace PaletteComposing
{

struct Settings
{
    double brightness = 80;
    bool includePalette = true;
    bool autoDynamic = false;
    std::int64_t offset = 0;
};

// The scene the colours make on the group's lights; the palette only with colours and the toggle on, with one
// white when a light of the group has white but no colour.
pellanor::SceneDraft draft(const std::vector<pellanor::XY> &colors, const pellanor::HueGroup &group,
    const std::vector<pellanor::Light> &lights, const std::string &name, const Settings &settings);
// The write that puts a captured light back: its look, and "on" as it was.
pellanor::JSONValue restoreBody(const pellanor::SceneLightDraft &captured, const pellanor::Light *light);
// A chip's label: the hex code, or the share as a truncated percentage.
QString chipLabel(const pellanor::RGB &color, const std::optional<std::vector<double>> &shares, std::size_t position);
QString chipHelp(const pellanor::RGB &color, bool clickable, bool excluded);

}

// A row of colour chips, labelled with hex codes or shares; a click reports the chip's position.
class ScenePaletteChips final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenePaletteChips)

public:
    explicit ScenePaletteChips(bool clickable, QWidget *parent = nullptr);
    void set(std::vector<pellanor::RGB> colors, std::optional<std::vector<double>> shares, std::set<int> excluded);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int chipAt(const QPoint &point) const;
    QString helpAt(int position) const;

signals:
    void toggled(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF chipRect(int position) const;

    bool m_clickable;
    std::vector<pellanor::RGB> m_colors;
    std::optional<std::vector<double>> m_shares;
    std::set<int> m_excluded;
};

// The lower half of the harmony and image pages: spreads colours over a room's or zone's lights, previews them
// on the lights (putting them back afterwards) and creates the scene.
class ScenePaletteComposer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenePaletteComposer)

public:
    ScenePaletteComposer(ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);
    ~ScenePaletteComposer() override;

    void setColors(std::vector<pellanor::XY> colors);
    const std::optional<std::string> &groupID() const { return m_groupID; }
    void setGroupID(std::optional<std::string> id);
    QString name() const;
    void setName(const QString &name);
    const PaletteComposing::Settings &settings() const { return m_settings; }
    void setBrightness(double percent);
    void setIncludePalette(bool on);
    void setRecallAfter(bool on);
    void shuffle();
    bool isPreviewing() const { return m_preview; }
    void setPreview(bool on);
    std::optional<pellanor::SceneDraft> currentDraft() const;
    std::vector<pellanor::SceneLightDraft> distributed() const;
    QPushButton *createButton() const { return m_create; }
    bool isBusy() const { return m_busy; }
    void create();

signals:
    void groupChosen(const std::optional<std::string> &id);
    void nameEdited(const QString &name);
    void createFinished(bool created);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void showPreviewState();
    void changed(); // the drafts may differ: the screen follows, the preview writes them
    void apply();
    void restoreLights();
    void rebuildGrid();
    static int formHeight(bool includePalette);

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    std::vector<pellanor::XY> m_colors;
    std::optional<std::string> m_groupID;
    PaletteComposing::Settings m_settings;
    bool m_recallAfter = true;
    bool m_preview = false;
    std::vector<pellanor::SceneLightDraft> m_restore;
    std::vector<pellanor::SceneLightDraft> m_shown; // what the grid and the lights last got
    bool m_busy = false;
    QPointer<SceneSaveJob> m_job; // outlives the page
    QWidget *m_form = nullptr;
    SceneGroupPicker *m_picker = nullptr;
    QLineEdit *m_name = nullptr;
    BrightnessSlider *m_brightness = nullptr;
    QCheckBox *m_includePalette = nullptr;
    QCheckBox *m_autoDynamic = nullptr;
    QCheckBox *m_recall = nullptr;
    QWidget *m_lightSection = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_shuffle = nullptr;
    QToolButton *m_previewButton = nullptr;
    QWidget *m_grid = nullptr;
    QPushButton *m_create = nullptr;
};

}
