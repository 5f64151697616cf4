/*
 * Edits one power-on setting for several lights and writes it to those that support it. m_setting
 * is the single source: a control's handler changes a copy of it and hands that to setSetting(),
 * and refresh() then writes it back into the widgets. Changes in the connection replace only the
 * lights, not the setting. apply() starts run(), a coroutine that can outlive the editor; its
 * outcome goes to the job and, if the editor is still there, to finished(), which shows it.
 */
#include "features/home/inspector/HomeBulkPowerOnEditor.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "features/home/inspector/HomePowerupEditor.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/LineLimitedLabel.h"
#include "shared/RadioGroup.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// Whole-number division rounds down to a full hundred: 2750 and 2799 both give 2700.
int homeBulkKelvinStep(int sliderValue)
{
    return sliderValue / 100 * 100;
}

namespace
{

QLabel *rowTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

QLabel *numberText(int width, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(figureFont(TextStyle::callout));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(width);
    return label;
}

}

HomeBulkPowerOnEditor::HomeBulkPowerOnEditor(
    pellanor::BridgeConnection &bridge, std::vector<pellanor::Light> lights, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_lights(std::move(lights))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    m_summary = homePowerOnCaption(this, Theme::secondaryLabel);
    m_summary->setObjectName(u"summary"_s);
    stack->addWidget(m_summary);

    auto *presets = new RadioGroup(u"When power returns"_s, this); // its title is not drawn
    presets->setObjectName(u"presets"_s);
    for (PowerOnPreset preset : allPowerOnPresets) {
        // The preset's own number is the button id, so a click can be cast straight back to a
        // preset and refresh() can find the button to check.
        presets->addButton(homePowerOnPresetRadio(label(preset), rawValue(preset), presets), int(preset));
    }
    m_presets = presets->buttons();
    stack->addWidget(presets);
    m_help = homePowerOnCaption(this, Theme::secondaryLabel);
    m_help->setObjectName(u"help"_s);
    stack->addWidget(m_help);

    auto *panel = new HomeChoicePanel(this);
    m_panel = panel;
    m_panel->setObjectName(u"customPanel"_s);
    m_panel->setFont(textFont(TextStyle::callout)); // its titles and controls alike
    QGridLayout *grid = panel->grid();
    grid->addWidget(rowTitle(u"Power"_s, m_panel), 0, 0);
    m_power = new QComboBox(m_panel);
    m_power->setObjectName(u"power"_s);
    // refresh() selects these by position, 0, 1 and 2, so their order has to match it; the item
    // data is what goes into the setting.
    m_power->addItem(u"On"_s, u"on"_s);
    m_power->addItem(u"Off"_s, u"off"_s);
    m_power->addItem(u"As before"_s, u"previous"_s);
    grid->addWidget(m_power, 0, 1, Qt::AlignLeft);

    auto *brightnessTitle = rowTitle(u"Brightness"_s, m_panel);
    grid->addWidget(brightnessTitle, 1, 0);
    m_brightnessRow = new QWidget(m_panel);
    auto *brightness = new QHBoxLayout(m_brightnessRow);
    brightness->setContentsMargins(0, 0, 0, 0);
    m_fixed = new QCheckBox(u"Fixed"_s, m_brightnessRow);
    m_fixed->setObjectName(u"fixed"_s);
    brightness->addWidget(m_fixed);
    m_brightness = new QSlider(Qt::Horizontal, m_brightnessRow);
    m_brightness->setObjectName(u"brightness"_s);
    // QSlider holds whole numbers, so the percent is multiplied by the scale to keep its
    // fractions. The range starts at 1 percent, not 0.
    m_brightness->setRange(1 * homeBulkBrightnessScale, 100 * homeBulkBrightnessScale);
    // A key moves a whole percent, as the value is shown (a Page key ten); a hundredth would not show.
    m_brightness->setSingleStep(homeBulkBrightnessScale);
    m_brightness->setPageStep(10 * homeBulkBrightnessScale);
    brightness->addWidget(m_brightness, 1);
    m_brightnessText = numberText(38, m_brightnessRow);
    m_brightnessText->setObjectName(u"brightnessText"_s);
    brightness->addWidget(m_brightnessText);
    grid->addWidget(m_brightnessRow, 1, 1);

    auto *colorTitle = rowTitle(u"Colour"_s, m_panel);
    grid->addWidget(colorTitle, 2, 0);
    m_colorRow = new QWidget(m_panel);
    auto *color = new QHBoxLayout(m_colorRow);
    color->setContentsMargins(0, 0, 0, 0);
    m_white = new QCheckBox(u"White"_s, m_colorRow);
    m_white->setObjectName(u"white"_s);
    color->addWidget(m_white);
    m_kelvin = new QSlider(Qt::Horizontal, m_colorRow);
    m_kelvin->setObjectName(u"kelvin"_s);
    m_kelvin->setRange(2200, 6500);
    // The colour is kept in steps of 100 K: a smaller key step would round back to where it was.
    m_kelvin->setSingleStep(100);
    m_kelvin->setPageStep(500);
    color->addWidget(m_kelvin, 1);
    m_kelvinText = numberText(52, m_colorRow);
    m_kelvinText->setObjectName(u"kelvinText"_s);
    color->addWidget(m_kelvinText);
    grid->addWidget(m_colorRow, 2, 1);
    stack->addWidget(m_panel);
    m_brightnessTitle = brightnessTitle;
    m_colorTitle = colorTitle;

    auto *applyRow = new QHBoxLayout;
    applyRow->setSpacing(6);
    m_resultIcon = new QLabel(this);
    m_resultIcon->setFixedSize(12, 12);
    applyRow->addWidget(m_resultIcon, 0, Qt::AlignTop);
    m_resultText = homePowerOnResultText(this);
    m_resultText->setObjectName(u"result"_s);
    applyRow->addWidget(m_resultText, 1);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(32, 8);
    applyRow->addWidget(m_spinner);
    m_apply = new QPushButton(this);
    m_apply->setObjectName(u"apply"_s);
    applyRow->addWidget(m_apply);
    stack->addLayout(applyRow);

    // The handlers below take a copy of edit, which is a local of the constructor and gone by the
    // time they run.
    auto edit = [this](auto change) {
        PowerOnSetting next = m_setting;
        change(next);
        setSetting(std::move(next));
    };
    // idClicked, like activated and clicked below, comes only from the user, so refresh() can
    // check buttons and boxes without ending up here again.
    connect(m_presets, &QButtonGroup::idClicked, this,
        [edit](int id) { edit([id](PowerOnSetting &s) { s.preset = PowerOnPreset(id); }); });
    connect(m_power, &QComboBox::activated, this, [this, edit](int i) {
        edit([&](PowerOnSetting &s) { s.power = pellanor::toStdString(m_power->itemData(i).toString()); });
    });
    connect(m_fixed, &QCheckBox::clicked, this, [edit](bool checked) {
        // Ticking starts at 100 percent; unticking stores no value, which refresh() shows as “as
        // before”.
        edit([checked](PowerOnSetting &s) { s.brightness = checked ? std::optional(100.0) : std::nullopt; });
    });
    // valueChanged also fires when code moves the slider, unlike the signals above, so refresh()
    // has to block it while it writes the value.
    connect(m_brightness, &QSlider::valueChanged, this, [edit](int value) {
        edit([value](PowerOnSetting &s) { s.brightness = double(value) / homeBulkBrightnessScale; });
    });
    connect(m_white, &QCheckBox::clicked, this, [edit](bool checked) {
        edit([checked](PowerOnSetting &s) { s.kelvin = checked ? std::optional(2700) : std::nullopt; });
    });
    // The rounded value comes back through refresh(), so a slider dragged to 2750 settles at 2700.
    connect(m_kelvin, &QSlider::valueChanged, this,
        [edit](int value) { edit([value](PowerOnSetting &s) { s.kelvin = homeBulkKelvinStep(value); }); });
    connect(m_apply, &QPushButton::clicked, this, &HomeBulkPowerOnEditor::apply);
    auto *watcher = new pellanor::ConnectionWatcher(bridge, { pellanor::ResourceType::light }, {}, this);
    // Reads the same ids again. A light the connection has lost is dropped from m_lights, so this
    // handler doesn't bring it back later; that takes a setLights() call.
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, [this] {
        if (!m_bridge) {
            return;
        }
        std::vector<pellanor::Light> current;
        for (const pellanor::Light &light : m_lights) {
            if (const auto stored = m_bridge->light(light.id)) {
                current.push_back(*stored);
            }
        }
        setLights(std::move(current));
    });
    refresh();
}

void HomeBulkPowerOnEditor::setLights(std::vector<pellanor::Light> lights)
{
    m_lights = std::move(lights);
    refresh();
}

void HomeBulkPowerOnEditor::setSetting(PowerOnSetting setting)
{
    m_setting = std::move(setting);
    refresh();
}

// Apply's count and its writes both use this list, so the button can't promise lights that are
// then left out.
std::vector<pellanor::Light> HomeBulkPowerOnEditor::supported() const
{
    std::vector<pellanor::Light> lights;
    for (const pellanor::Light &light : m_lights) {
        if (light.powerup) {
            lights.push_back(light);
        }
    }
    return lights;
}

namespace
{

// One Apply to several lights, under the connection: the writes go on when the editor goes, and their failures are
// then an error toast.
class BulkPowerOnJob final : public PageJob
{
public:
    using PageJob::PageJob;
    void tell(const PowerOnResult &result)
    {
        if (result.isError) {
            fail(result.text, u"Power-On Behaviour"_s);
        }
    }
};

}

HomeBulkPowerOnEditor::~HomeBulkPowerOnEditor()
{
    // Released rather than deleted: the job was created under the connection, and a run() still
    // under way reports to it.
    if (m_job) {
        m_job->release();
    }
}

void HomeBulkPowerOnEditor::apply()
{
    const std::vector<pellanor::Light> lights = supported();
    // One Apply at a time, and none without a light that supports it or after the connection is
    // gone.
    if (m_applying || lights.empty() || !m_bridge) {
        return;
    }
    // Set before run() starts: finished() clears it, and would do so too early if run() ended
    // without having to wait.
    m_applying = true;
    m_result.reset();
    refresh();
    if (m_job) {
        m_job->release(); // the Apply before, which ended
    }
    m_job = new BulkPowerOnJob(m_bridge.data());
    // The setting and the lights go in as copies, so edits made while it runs don't change what is
    // written.
    run(this, m_bridge, m_job, m_setting, lights);
}

// Uses self in place of this, and guarded pointers, because the editor, the job or the connection
// may be destroyed while it waits. The parameters are taken by value, so they live as long as the
// coroutine.
QCoro::Task<> HomeBulkPowerOnEditor::run(QPointer<HomeBulkPowerOnEditor> self,
    QPointer<pellanor::BridgeConnection> bridge, QPointer<PageJob> job, PowerOnSetting setting,
    std::vector<pellanor::Light> lights)
{
    const PageJob::Running running = job->begin();
    // Counted before the lights are moved into applyPowerOn(); afterwards the vector could be
    // empty.
    const int count = int(lights.size());
    const QStringList failures = co_await applyPowerOn(std::move(setting), std::move(lights), bridge);
    if (job) {
        static_cast<BulkPowerOnJob *>(job.data())->tell(powerOnResult(count, failures));
    }
    if (self) {
        self->finished(count, failures);
    }
}

void HomeBulkPowerOnEditor::finished(int count, const QStringList &failures)
{
    m_applying = false;
    m_result = powerOnResult(count, failures);
    refresh();
}

void HomeBulkPowerOnEditor::refresh()
{
    m_summary->setText(powerOnSummary(m_lights));
    m_summary->setVisible(!m_summary->text().isEmpty());
    if (QAbstractButton *button = m_presets->button(int(m_setting.preset))) {
        button->setChecked(true);
    }
    m_help->setText(help(m_setting.preset));

    m_panel->setVisible(m_setting.preset == PowerOnPreset::custom);
    {
        const QSignalBlocker blocker(m_power);
        // A value other than “on” or “off” falls to the third entry, “As before”.
        m_power->setCurrentIndex(m_setting.power == "on" ? 0 : m_setting.power == "off" ? 1 : 2);
    }
    // Hidden rows keep their brightness and kelvin in m_setting, so they are back when Power
    // returns to On.
    const bool turnsOn = m_setting.power == "on";
    for (QWidget *row :
        std::initializer_list<QWidget *> { m_brightnessRow, m_colorRow, m_brightnessTitle, m_colorTitle }) {
        row->setVisible(turnsOn);
    }
    m_fixed->setChecked(m_setting.brightness.has_value());
    m_brightness->setVisible(m_setting.brightness.has_value());
    if (m_setting.brightness) {
        // Without the block, setValue() could lead through the handler back into refresh(). A
        // brightness of 0.5 could also be raised to the slider's lowest 1 percent and stored that
        // way, only by being shown.
        const QSignalBlocker blocker(m_brightness);
        m_brightness->setValue(int(std::lround(*m_setting.brightness * homeBulkBrightnessScale)));
        // Cut, not rounded: 54.9 is shown as 54%.
        m_brightnessText->setText(QString::number(std::trunc(*m_setting.brightness), 'f', 0) + u'%');
    } else {
        m_brightnessText->setText(u"as before"_s);
    }
    // setFixedWidth() sets both limits, so the minimum has to be lowered after it, not before. A
    // number gets exactly 38; “as before” gets at least its own text's width and no real upper
    // limit. The text is set above, as sizeHint() depends on it.
    m_brightnessText->setFixedWidth(m_setting.brightness ? 38 : QWIDGETSIZE_MAX);
    m_brightnessText->setMinimumWidth(m_setting.brightness ? 38 : m_brightnessText->sizeHint().width());
    setTextRole(m_brightnessText, m_setting.brightness ? Theme::label : Theme::secondaryLabel);
    m_white->setChecked(m_setting.kelvin.has_value());
    m_kelvin->setVisible(m_setting.kelvin.has_value());
    if (m_setting.kelvin) {
        // Blocked as for brightness; here a stored 2750 could also be rounded to 2700 by the
        // handler.
        const QSignalBlocker blocker(m_kelvin);
        m_kelvin->setValue(*m_setting.kelvin);
        m_kelvinText->setText(QString::number(*m_setting.kelvin) + u" K"_s);
    } else {
        m_kelvinText->setText(u"as before"_s);
    }
    m_kelvinText->setFixedWidth(m_setting.kelvin ? 52 : QWIDGETSIZE_MAX);
    m_kelvinText->setMinimumWidth(m_setting.kelvin ? 52 : m_kelvinText->sizeHint().width());
    setTextRole(m_kelvinText, m_setting.kelvin ? Theme::label : Theme::secondaryLabel);

    if (m_result) {
        m_resultText->setText(m_result->text);
        const Theme::Role tint = m_result->isError ? Theme::red : Theme::secondaryLabel;
        setTextRole(m_resultText, tint);
        m_resultIcon->setPixmap(symbolPixmap(m_result->isError ? u"xmark.octagon.fill" : u"checkmark.circle.fill",
            QSize(12, 12), Theme::color(tint, palette()), devicePixelRatioF()));
    }
    m_resultText->setVisible(m_result.has_value());
    m_resultIcon->setVisible(m_result.has_value());
    m_spinner->setVisible(m_applying);
    const int count = int(supported().size());
    m_apply->setText(powerOnApplyTitle(count));
    m_apply->setEnabled(count > 0 && !m_applying);
}

}
