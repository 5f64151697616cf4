#pragma once

#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/home/HomePowerOn.h"
#include "pellanor/model/Light.h"
#include "shell/PageJob.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class LineLimitedLabel;

// Sets the power-on behaviour of many lights at once: how they behave now, grouped, one setting to choose, and an
// apply that writes it to every light that can take it, one after another, saying which failed.
class HomeBulkPowerOnEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeBulkPowerOnEditor)

public:
    HomeBulkPowerOnEditor(
        pellanor::BridgeConnection &bridge, std::vector<pellanor::Light> lights, QWidget *parent = nullptr);
    ~HomeBulkPowerOnEditor() override;
    void setLights(std::vector<pellanor::Light> lights);

    const PowerOnSetting &setting() const { return m_setting; }
    void setSetting(PowerOnSetting setting);
    bool isApplying() const { return m_applying; }
    std::optional<PowerOnResult> result() const { return m_result; }

    void apply();

private:
    static QCoro::Task<> run(QPointer<HomeBulkPowerOnEditor> self, QPointer<pellanor::BridgeConnection> bridge,
        QPointer<PageJob> job, PowerOnSetting setting, std::vector<pellanor::Light> lights);
    void finished(int count, const QStringList &failures);
    std::vector<pellanor::Light> supported() const;
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    std::vector<pellanor::Light> m_lights;
    PowerOnSetting m_setting;
    bool m_applying = false;
    QPointer<PageJob> m_job; // the Apply under way, which finishes when the editor goes
    std::optional<PowerOnResult> m_result;

    QLabel *m_summary = nullptr;
    QButtonGroup *m_presets = nullptr;
    QLabel *m_help = nullptr;
    QWidget *m_panel = nullptr;
    QComboBox *m_power = nullptr;
    QLabel *m_brightnessTitle = nullptr;
    QWidget *m_brightnessRow = nullptr;
    QCheckBox *m_fixed = nullptr;
    QSlider *m_brightness = nullptr;
    QLabel *m_brightnessText = nullptr;
    QLabel *m_colorTitle = nullptr;
    QWidget *m_colorRow = nullptr;
    QCheckBox *m_white = nullptr;
    QSlider *m_kelvin = nullptr;
    QLabel *m_kelvinText = nullptr;
    QLabel *m_resultIcon = nullptr;
    LineLimitedLabel *m_resultText = nullptr;
    QProgressBar *m_spinner = nullptr;
    QPushButton *m_apply = nullptr;
};

// A brightness slider position in hundredths of a percent; a kelvin slider stores whole hundreds.
inline constexpr int homeBulkBrightnessScale = 100;
int homeBulkKelvinStep(int sliderValue);

}
