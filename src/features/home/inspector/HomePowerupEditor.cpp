/*
 * Lets the user choose what a light does when power returns, and writes that choice to the bridge.
 * The editor keeps the choice in m_state: a control's edit changes one field of a copy and hands
 * it to setState, and refresh then sets the controls from the state. body() turns the state into
 * the JSON to send, and its difference from m_baseline decides whether Revert and Apply are
 * offered. Apply passes the body to a HomePowerupSaveJob, a child of the connection, so a write
 * outlives its editor and a later editor of the same light can take it up. The outcome comes back
 * through saveEnded.
 */
#include "features/home/inspector/HomePowerupEditor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "features/home/inspector/HomeColorWell.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/BrightnessSlider.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/LineLimitedLabel.h"
#include "shared/RadioGroup.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

// The protocol value is stored as item data behind the label, where select and valueOf look for
// it. Signals are blocked because clearing and adding items move the current index. The old
// selection is lost, so a refill must be followed by select.
void fill(QComboBox *box, std::span<const HomePowerupChoice> choices)
{
    const QSignalBlocker blocker(box);
    box->clear();
    for (const HomePowerupChoice &choice : choices) {
        box->addItem(choice.label, pellanor::toQString(choice.value));
    }
}

// A value the box does not offer gives index -1, which shows no selection instead of a wrong one.
void select(QComboBox *box, const std::string &value)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(pellanor::toQString(value)));
}

std::string valueOf(QComboBox *box, int index)
{
    return pellanor::toStdString(box->itemData(index).toString());
}

}

// Column 0 is for the row labels; column 1 takes the spare width.
HomeChoicePanel::HomeChoicePanel(QWidget *parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(10, 10, 10, 10);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(8);
    m_grid->setColumnStretch(1, 1);
}

QLabel *homePowerOnCaption(QWidget *parent, Theme::Role role)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::caption));
    setTextRole(label, role);
    return label;
}

LineLimitedLabel *homePowerOnResultText(QWidget *parent)
{
    auto *label = new LineLimitedLabel(3, parent);
    label->setFont(textFont(TextStyle::caption));
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

// The object name is built from the value, so "custom" can be found as "preset-custom" whatever
// its label says.
QRadioButton *homePowerOnPresetRadio(const QString &label, std::string_view value, QWidget *parent)
{
    auto *radio = new QRadioButton(label, parent);
    radio->setObjectName(u"preset-"_s + pellanor::toQString(value));
    return radio;
}

// The colour is looked up from the palette at each paint, so a theme change needs no other
// handling here.
void HomeChoicePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::quaternaryLabel, palette()), 0.4));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// The object name carries the light's ID; running() finds the job by it, so both must build the
// name alike.
HomePowerupSaveJob::HomePowerupSaveJob(pellanor::BridgeConnection &bridge, const std::string &lightID, JSONValue body)
    : PageJob(&bridge)
    , m_body(std::move(body))
{
    setObjectName(u"powerup-"_s + pellanor::toQString(lightID));
}

// Finds a write still under way for this light and adopts it for the caller, the counterpart of
// the release() in the editor's destructor. Jobs that have ended are passed over.
HomePowerupSaveJob *HomePowerupSaveJob::running(pellanor::BridgeConnection &bridge, const std::string &lightID)
{
    for (HomePowerupSaveJob *job : bridge.findChildren<HomePowerupSaveJob *>(
             u"powerup-"_s + pellanor::toQString(lightID), Qt::FindDirectChildrenOnly)) {
        if (job->isRunning()) {
            job->adopt();
            return job;
        }
    }
    return nullptr;
}

// The coroutine starts at once and runs to its first suspension before this returns, so the job
// handed back may already have ended.
HomePowerupSaveJob *HomePowerupSaveJob::start(pellanor::BridgeConnection &bridge, pellanor::Light light, JSONValue body)
{
    auto *job = new HomePowerupSaveJob(bridge, light.id, std::move(body));
    run(job, &bridge, light.id, pellanor::toQString(light.name()));
    return job;
}

// The parameters are held by value because the coroutine outlives the call that started it. The
// QPointers become null if the job or the connection is destroyed while it waits.
QCoro::Task<> HomePowerupSaveJob::run(QPointer<HomePowerupSaveJob> self, QPointer<pellanor::BridgeConnection> bridge,
    std::string lightID, QString lightName)
{
    // Lives until the coroutine ends by whichever path, so the result is recorded on the job
    // before this is destroyed.
    const Running running = self->begin();
    // Copied out of the job, which may be destroyed while the request is waiting.
    const JSONValue body = self->m_body;
    QString error;
    // The error is carried out of the handler as text, so that the job's existence is checked once
    // for success and failure alike.
    try {
        if (bridge) {
            co_await bridge->put(
                pellanor::ResourceType::light, lightID, body, pellanor::BridgeConnection::Partial::fails);
        }
    } catch (...) {
        error = pellanor::describeError(std::current_exception());
    }
    if (!self) {
        co_return; // the connection went, and the job with it
    }
    if (error.isEmpty()) {
        self->m_saved = true;
    } else {
        // The light's name goes along because the failure may be shown away from the editor: for
        // "Desk" it reads Power-on behaviour of “Desk”.
        self->fail(error, u"Power-on behaviour of \u201C"_s + lightName + u"\u201D"_s);
    }
}

HomePowerupEditor::HomePowerupEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_light(std::move(light))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto *presets = new RadioGroup(u"When power returns"_s, this); // its title is not drawn
    presets->setObjectName(u"presets"_s);
    // The button's ID is its position in homePowerupPresets(); the click handler and refresh()
    // both index by it.
    int index = 0;
    for (const HomePowerupChoice &choice : homePowerupPresets()) {
        presets->addButton(homePowerOnPresetRadio(choice.label, choice.value, presets), index++);
    }
    m_presets = presets->buttons();
    stack->addWidget(presets);
    m_help = homePowerOnCaption(this, Theme::secondaryLabel);
    m_help->setObjectName(u"help"_s);
    stack->addWidget(m_help);

    auto *panel = new HomeChoicePanel(this);
    m_panel = panel;
    m_panel->setObjectName(u"customPanel"_s);
    QGridLayout *grid = panel->grid();
    auto *powerLabel = new QLabel(u"Power"_s, m_panel);
    setTextRole(powerLabel, Theme::secondaryLabel);
    grid->addWidget(powerLabel, 0, 0, Qt::AlignRight);
    m_on = new QComboBox(m_panel);
    m_on->setObjectName(u"power"_s);
    fill(m_on, homePowerupOnChoices());
    grid->addWidget(m_on, 0, 1, Qt::AlignLeft);
    m_brightnessLabel = new QLabel(u"Brightness"_s, m_panel);
    setTextRole(m_brightnessLabel, Theme::secondaryLabel);
    grid->addWidget(m_brightnessLabel, 1, 0, Qt::AlignRight);
    m_dimMode = new QComboBox(m_panel);
    m_dimMode->setObjectName(u"brightnessMode"_s);
    fill(m_dimMode, homePowerupDimModes());
    grid->addWidget(m_dimMode, 1, 1, Qt::AlignLeft);
    m_brightness = new BrightnessSlider(m_panel);
    m_brightness->setObjectName(u"brightness"_s);
    m_brightness->setTint(Theme::color(Theme::yellow, palette()));
    m_brightness->setFixedHeight(22);
    grid->addWidget(m_brightness, 2, 1);
    m_colorLabel = new QLabel(u"Colour"_s, m_panel);
    setTextRole(m_colorLabel, Theme::secondaryLabel);
    grid->addWidget(m_colorLabel, 3, 0, Qt::AlignRight);
    m_colorMode = new QComboBox(m_panel);
    m_colorMode->setObjectName(u"colourMode"_s);
    grid->addWidget(m_colorMode, 3, 1, Qt::AlignLeft);
    m_mirek = new ColorTemperatureSlider(m_panel);
    m_mirek->setObjectName(u"mirek"_s);
    m_mirek->setFixedHeight(22);
    grid->addWidget(m_mirek, 4, 1);
    auto *wellRow = new QWidget(m_panel);
    auto *well = new QHBoxLayout(wellRow);
    well->setContentsMargins(0, 0, 0, 0);
    // The well's label leads and the well follows it, as a colour picker with a title reads.
    auto *wellLabel = new QLabel(u"Colour after power-on"_s, wellRow);
    well->addWidget(wellLabel);
    m_color = new HomeColorWell(m_state.color, wellRow);
    m_color->setObjectName(u"colour"_s);
    m_color->setAccessibleName(u"Colour after power-on"_s);
    well->addWidget(m_color);
    well->addStretch(1);
    wellRow->setObjectName(u"colourRow"_s);
    grid->addWidget(wellRow, 5, 1);
    stack->addWidget(m_panel);

    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    m_statusIcon = new QLabel(this);
    m_statusIcon->setFixedSize(12, 12);
    status->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_status = homePowerOnResultText(this);
    m_status->setObjectName(u"status"_s);
    status->addWidget(m_status, 1);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(32, 8);
    status->addWidget(m_spinner);
    m_revert = new QPushButton(u"Revert"_s, this);
    m_revert->setObjectName(u"revert"_s);
    status->addWidget(m_revert);
    m_apply = new QPushButton(u"Apply"_s, this);
    m_apply->setObjectName(u"apply"_s);
    status->addWidget(m_apply);
    stack->addLayout(status);

    // Edits a copy and goes through setState, so the controls are brought in line after the
    // change. The combo boxes and radio buttons are connected by signals that a user's action
    // sends and refresh() does not, which keeps this from looping.
    auto edit = [this](auto change) {
        HomePowerupState next = m_state;
        change(next);
        setState(std::move(next));
    };
    connect(m_presets, &QButtonGroup::idClicked, this, [this, edit](int id) {
        edit([id](HomePowerupState &s) { s.preset = homePowerupPresets()[std::size_t(id)].value; });
    });
    connect(m_on, &QComboBox::activated, this,
        [this, edit](int i) { edit([&](HomePowerupState &s) { s.onChoice = valueOf(m_on, i); }); });
    connect(m_dimMode, &QComboBox::activated, this,
        [this, edit](int i) { edit([&](HomePowerupState &s) { s.dimMode = valueOf(m_dimMode, i); }); });
    connect(m_colorMode, &QComboBox::activated, this,
        [this, edit](int i) { edit([&](HomePowerupState &s) { s.colorMode = valueOf(m_colorMode, i); }); });
    connect(m_brightness, &BrightnessSlider::valueEdited, this,
        [edit](double percent) { edit([percent](HomePowerupState &s) { s.brightness = percent; }); });
    connect(m_mirek, &ColorTemperatureSlider::mirekEdited, this,
        [edit](int mirek) { edit([mirek](HomePowerupState &s) { s.mirek = mirek; }); });
    connect(m_color, &HomeColorWell::colorEdited, this,
        [this, edit] { edit([this](HomePowerupState &s) { s.color = m_color->color(); }); });
    // Reverting is loading again from the light record held now, which may be newer than the one
    // the edit began with.
    connect(m_revert, &QPushButton::clicked, this, &HomePowerupEditor::load);
    connect(m_apply, &QPushButton::clicked, this, &HomePowerupEditor::apply);
    auto *watcher = new pellanor::ConnectionWatcher(bridge, { pellanor::ResourceType::light }, {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, [this] {
        if (m_bridge) {
            // If the light is no longer stored, the editor keeps the last record it had.
            if (const auto stored = m_bridge->light(m_light.id)) {
                setLight(*stored);
            }
        }
    });
    // Comes after all controls are built, since refresh() touches them, and before a running job
    // is taken up, since that job's result may replace the baseline set here.
    load();
    if (HomePowerupSaveJob *job = HomePowerupSaveJob::running(bridge, m_light.id)) {
        watch(job); // an Apply from an editor that went is still under way
    }
}

HomePowerupEditor::~HomePowerupEditor()
{
    if (m_job) {
        m_job->release(); // the write goes on; a failure from now on is an error toast
    }
}

// New power-on settings replace the state only if the user has no unsaved edits. Otherwise state
// and baseline both stay, and refresh() just adapts the controls to the new record. isDirty() runs
// after m_light is replaced, so it judges the body as built for the new light.
void HomePowerupEditor::setLight(pellanor::Light light)
{
    const bool changed = light.powerup != m_light.powerup;
    m_light = std::move(light);
    if (changed && !isDirty()) {
        load();
    } else {
        refresh();
    }
}

void HomePowerupEditor::setState(HomePowerupState state)
{
    m_state = std::move(state);
    refresh();
}

JSONValue HomePowerupEditor::body() const
{
    return homePowerupBody(m_state, m_light);
}

// Compares what would be sent, not the single fields: brightness moved from 40 to 60 and back to
// 40 is no edit. Without a baseline, that is before any load has succeeded, nothing counts as
// dirty and Apply stays disabled.
bool HomePowerupEditor::isDirty() const
{
    return m_baseline && body() != *m_baseline;
}

QString HomePowerupEditor::statusText() const
{
    return m_status->text();
}

// When the light gives no loadable state, the state and baseline stay as they were. The baseline
// is built by body() from the loaded state, not taken from the light's own JSON, so both sides of
// the comparison come from the same function and a difference in form does not look like an edit.
void HomePowerupEditor::load()
{
    if (const std::optional<HomePowerupState> loaded = homePowerupLoaded(m_state, m_light)) {
        m_state = *loaded;
        m_baseline = body();
    }
    refresh();
}

void HomePowerupEditor::apply()
{
    // m_saving allows one write at a time, and without edits there is nothing to send.
    if (!m_bridge || m_saving || !isDirty()) {
        return;
    }
    // Clears the previous outcome so it is not shown beside the new write's spinner.
    m_message.reset();
    if (m_job) {
        m_job->release(); // an earlier Apply that ended
    }
    watch(HomePowerupSaveJob::start(*m_bridge, m_light, body()));
}

// Used for a job just started and for one taken over. m_saving is set before refresh() so that the
// spinner shows and the buttons are disabled; saveEnded() clears it.
void HomePowerupEditor::watch(HomePowerupSaveJob *job)
{
    m_job = job;
    m_saving = true;
    connect(job, &PageJob::finished, this, &HomePowerupEditor::saveEnded);
    refresh();
    saveEnded(); // a write refused before it was sent has ended already
}

// Asks the job for its state instead of trusting the call, because watch() also calls it directly
// while the job may still be running.
void HomePowerupEditor::saveEnded()
{
    if (!m_job || m_job->isRunning()) {
        return;
    }
    if (m_job->isSaved()) {
        // Takes the body that was sent, not the present one, since the controls stay usable during
        // a write. If 40 was sent and the slider has moved to 60 since, the editor is still dirty
        // and Apply is offered again. After a failure the baseline stays, so the same edit can be
        // retried.
        m_baseline = m_job->body();
        m_message = std::pair(u"Saved to the light"_s, false);
    } else if (m_job->failure()) {
        // The second value marks a failure; refresh() picks the icon and colour by it.
        m_message = std::pair(*m_job->failure(), true);
    }
    m_saving = false;
    refresh();
}

// Sets the controls from m_state and m_light and reads no choice back from them, so it can be
// called after any change and repeated without effect. Hidden controls are set as well, so they
// are right when they appear.
void HomePowerupEditor::refresh()
{
    const std::span<const HomePowerupChoice> presets = homePowerupPresets();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the loop.
    m_presets->setExclusive(false); // a preset the editor does not offer selects none
    for (std::size_t i = 0; i < presets.size(); ++i) {
        m_presets->button(int(i))->setChecked(presets[i].value == m_state.preset);
    }
    m_presets->setExclusive(true);
    m_help->setText(homePowerupHelp(m_state.preset));
    m_help->setVisible(!m_help->text().isEmpty());

    const bool custom = m_state.preset == "custom";
    const bool turnsOn = m_state.onChoice == "on";
    // Brightness and colour apply only when the light is set to come on, and then only as far as
    // this light can do them.
    const bool dims = turnsOn && m_light.dimming;
    const bool colours = turnsOn && (m_light.supportsColor() || m_light.supportsColorTemperature());
    m_panel->setVisible(custom);
    select(m_on, m_state.onChoice);
    m_brightnessLabel->setVisible(dims);
    m_dimMode->setVisible(dims);
    select(m_dimMode, m_state.dimMode);
    m_brightness->setVisible(dims && m_state.dimMode == "dimming");
    m_brightness->setValue(m_state.brightness);
    m_colorLabel->setVisible(colours);
    m_colorMode->setVisible(colours);
    // The modes depend on the light, so the list is rebuilt each time, before the selection is
    // set.
    fill(m_colorMode, homePowerupColorModes(m_light));
    select(m_colorMode, m_state.colorMode);
    m_mirek->setVisible(colours && m_state.colorMode == "color_temperature");
    const auto [lowest, highest] = homePowerupMirekRange(m_light);
    m_mirek->setRange(lowest, highest);
    // Limits what the slider shows and leaves m_state.mirek alone: with a range of 153 to 454, a
    // stored 500 is shown as 454.
    m_mirek->setMirek(int(std::clamp<std::int64_t>(m_state.mirek, lowest, highest)));
    // The parent is the row that also holds the label, so both are hidden together.
    m_color->parentWidget()->setVisible(colours && m_state.colorMode == "color");
    m_color->setColor(m_state.color);

    QString symbol;
    Theme::Role tint = Theme::secondaryLabel;
    QString text;
    // Waiting for the light takes precedence over the job's outcome, so "Saved to the light"
    // appears only once the record no longer reports waiting.
    if (homePowerupWaiting(m_light)) {
        symbol = u"hourglass"_s;
        tint = Theme::orange;
        text = u"Waiting for the light to confirm…"_s;
    } else if (m_message) {
        symbol = m_message->second ? u"xmark.octagon.fill"_s : u"checkmark.circle.fill"_s;
        tint = m_message->second ? Theme::red : Theme::secondaryLabel;
        text = m_message->first;
    }
    m_status->setText(text);
    setTextRole(m_status, tint);
    m_statusIcon->setPixmap(symbol.isEmpty()
            ? QPixmap()
            : symbolPixmap(symbol, QSize(12, 12), Theme::color(tint, palette()), devicePixelRatioF()));
    m_statusIcon->setVisible(!symbol.isEmpty());
    m_spinner->setVisible(m_saving);
    // The same conditions that apply() checks, so an enabled button does not lead to a refused
    // call while the connection exists.
    const bool offered = isDirty() && !m_saving;
    m_revert->setEnabled(offered);
    m_apply->setEnabled(offered);
}

}
