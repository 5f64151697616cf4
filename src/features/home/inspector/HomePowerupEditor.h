#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/home/inspector/HomePowerupModel.h"
#include "pellanor/model/Light.h"
#include "shared/Theme.h"
#include "shell/PageJob.h"

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QRadioButton;
class QProgressBar;
class QPushButton;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class BrightnessSlider;
class ColorTemperatureSlider;
class HomeColorWell;
class LineLimitedLabel;

// One Apply of a light's power-on behaviour: a direct write under the connection, so it lands when the editor goes
// before the bridge answers, and a failure after that is an error toast. An editor opened on the light while it
// runs adopts it.
class HomePowerupSaveJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePowerupSaveJob)

public:
    // The light's save still running, adopted; nullptr when there is none.
    static HomePowerupSaveJob *running(pellanor::BridgeConnection &bridge, const std::string &lightID);
    static HomePowerupSaveJob *start(
        pellanor::BridgeConnection &bridge, pellanor::Light light, pellanor::JSONValue body);

    const pellanor::JSONValue &body() const { return m_body; }
    bool isSaved() const { return m_saved; }

private:
    HomePowerupSaveJob(pellanor::BridgeConnection &bridge, const std::string &lightID, pellanor::JSONValue body);
    static QCoro::Task<> run(QPointer<HomePowerupSaveJob> self, QPointer<pellanor::BridgeConnection> bridge,
        std::string lightID, QString lightName);

    pellanor::JSONValue m_body;
    bool m_saved = false;
};

// Edits what one light does when its power returns, saved with one direct write on Apply. The editor reloads from
// the light when the bridge reports another powerup object, unless the user has unsaved changes.
class HomePowerupEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePowerupEditor)

public:
    HomePowerupEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent = nullptr);
    ~HomePowerupEditor() override;
    void setLight(pellanor::Light light);

    const HomePowerupState &state() const { return m_state; }
    void setState(HomePowerupState state); // as the controls would
    pellanor::JSONValue body() const;
    bool isDirty() const;
    bool isSaving() const { return m_saving; }
    QString statusText() const;

    void load();
    void apply();

private:
    void watch(HomePowerupSaveJob *job);
    void saveEnded();
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Light m_light;
    HomePowerupState m_state;
    std::optional<pellanor::JSONValue> m_baseline;
    bool m_saving = false;
    QPointer<HomePowerupSaveJob> m_job;
    std::optional<std::pair<QString, bool>> m_message; // text, is an error

    QButtonGroup *m_presets = nullptr;
    QLabel *m_help = nullptr;
    QWidget *m_panel = nullptr;
    QComboBox *m_on = nullptr;
    QLabel *m_brightnessLabel = nullptr;
    QComboBox *m_dimMode = nullptr;
    BrightnessSlider *m_brightness = nullptr;
    QLabel *m_colorLabel = nullptr;
    QComboBox *m_colorMode = nullptr;
    ColorTemperatureSlider *m_mirek = nullptr;
    HomeColorWell *m_color = nullptr;
    QLabel *m_statusIcon = nullptr;
    LineLimitedLabel *m_status = nullptr;
    QProgressBar *m_spinner = nullptr;
    QPushButton *m_revert = nullptr;
    QPushButton *m_apply = nullptr;
};

// The rounded, lightly filled panel that holds an editor's custom choices.
class HomeChoicePanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeChoicePanel)

public:
    explicit HomeChoicePanel(QWidget *parent = nullptr);

    // Titles in column 0, controls in the widening column 1.
    QGridLayout *grid() const { return m_grid; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QGridLayout *m_grid;
};

// The power-on editors' small parts: a wrapped caption in a role, the outcome of a save (a caption of at most three
// lines), and one preset's radio button, named after its value.
QLabel *homePowerOnCaption(QWidget *parent, Theme::Role role);
LineLimitedLabel *homePowerOnResultText(QWidget *parent);
QRadioButton *homePowerOnPresetRadio(const QString &label, std::string_view value, QWidget *parent);

}
