/*
 * Lets the user play a signal pattern on one light, stop it, or make the light identify itself.
 * m_signal holds the chosen pattern and the combo box only mirrors it, so the choice outlives each
 * rebuild of the list when another light is set. Whatever changes m_signal or the list then calls
 * refreshWells, which shows as many colour wells as the pattern uses. Start gathers pattern,
 * duration and colours at the moment of the click and hands them to the bridge; the editor tracks
 * no running signal.
 */
#include "features/home/inspector/HomeSignalEditor.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "features/home/HomeSupport.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/LightCommands.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::RGB;

namespace vantrelisk
{

namespace
{

// Builds a small button owned by its parent; an empty symbol leaves it without an icon, as for
// Stop.
QPushButton *signalButton(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    if (!symbol.isEmpty()) {
        button->setIcon(symbolIcon(symbol));
    }
    setControlSize(button, ControlSize::small);
    return button;
}

}

// The platform's standard red and blue.
const RGB HomeSignalEditor::initialFirst { .r = 1.0, .g = 0.231, .b = 0.188 };
const RGB HomeSignalEditor::initialSecond { .r = 0.0, .g = 0.478, .b = 1.0 };

std::vector<HomeSignal> homeOfferedSignals(const pellanor::Light &light)
{
    // A light that does not list its signals is treated as supporting plain "on_off" alone. A list
    // that is present but empty is taken as it stands and offers nothing.
    const std::vector<std::string> supported = light.signaling && light.signaling->signalValues
        ? *light.signaling->signalValues
        : std::vector<std::string> { "on_off" };
    std::vector<HomeSignal> offered;
    // Walking the known table instead of the light's list keeps the menu in one fixed order and
    // drops values that have no label or symbol here.
    for (const HomeSignal &row : HomeSignals::all()) {
        if (std::find(supported.begin(), supported.end(), row.value) != supported.end()) {
            offered.push_back(row);
        }
    }
    return offered;
}

// Returns as many colours as the pattern takes: one for "on_off_color", two for "alternating",
// none for the rest. refreshWells tests the same names, so a new coloured pattern has to be added
// in both places.
std::vector<pellanor::XY> homeSignalColors(
    std::string_view signal, const RGB &first, const RGB &second, const pellanor::Light &light)
{
    const pellanor::Gamut gamut = light.gamut();
    // Only the chromaticity is kept, moved into the range this light can show.
    auto inGamut = [&gamut](const RGB &rgb) { return pellanor::HueColor::clamp(pellanor::HueColor::xy(rgb).xy, gamut); };
    if (signal == "on_off_color") {
        return { inGamut(first) };
    }
    if (signal == "alternating") {
        return { inGamut(first), inGamut(second) };
    }
    return {};
}

HomeSignalEditor::HomeSignalEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_light(std::move(light))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto *patternRow = new QHBoxLayout;
    auto *patternLabel = new QLabel(u"Pattern"_s, this);
    patternRow->addWidget(patternLabel);
    m_pattern = new QComboBox(this);
    m_pattern->setObjectName(u"pattern"_s);
    // The list is rebuilt when the light changes, so the box resizes with its entries and not just
    // when first shown.
    m_pattern->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    patternLabel->setBuddy(m_pattern);
    patternRow->addWidget(m_pattern);
    patternRow->addStretch(1);
    stack->addLayout(patternRow);

    auto *timing = new QHBoxLayout;
    m_seconds = new QSpinBox(this);
    m_seconds->setObjectName(u"seconds"_s);
    m_seconds->setRange(1, 60);
    m_seconds->setValue(5);
    m_seconds->setPrefix(u"For "_s);
    m_seconds->setSuffix(u" s"_s);
    timing->addWidget(m_seconds);
    timing->addStretch(1);
    m_first = new HomeColorWell(initialFirst, this);
    m_first->setObjectName(u"firstColor"_s);
    m_first->setAccessibleName(u"Colour 1"_s); // the wells show no label; a reader still needs one
    timing->addWidget(m_first);
    m_second = new HomeColorWell(initialSecond, this);
    m_second->setObjectName(u"secondColor"_s);
    m_second->setAccessibleName(u"Colour 2"_s);
    timing->addWidget(m_second);
    stack->addLayout(timing);

    auto *actions = new QHBoxLayout;
    auto *startButton = signalButton(u"Start"_s, u"play.fill"_s, this);
    startButton->setObjectName(u"start"_s);
    actions->addWidget(startButton);
    auto *stopButton = signalButton(u"Stop"_s, {}, this);
    stopButton->setObjectName(u"stop"_s);
    actions->addWidget(stopButton);
    actions->addStretch(1);
    auto *identifyButton = signalButton(u"Identify"_s, u"dot.radiowaves.left.and.right"_s, this);
    identifyButton->setObjectName(u"identify"_s);
    identifyButton->setToolTip(u"A short breathe cycle so you can find the light"_s);
    actions->addWidget(identifyButton);
    stack->addLayout(actions);

    // The activated signal fires for a user's choice but not for setCurrentIndex or clear. With
    // currentIndexChanged, rebuilding the list would overwrite m_signal.
    connect(m_pattern, &QComboBox::activated, this, [this](int index) {
        m_signal = pellanor::toStdString(m_pattern->itemData(index).toString());
        refreshWells();
    });
    connect(startButton, &QPushButton::clicked, this, &HomeSignalEditor::start);
    connect(stopButton, &QPushButton::clicked, this, &HomeSignalEditor::stop);
    connect(identifyButton, &QPushButton::clicked, this, &HomeSignalEditor::identify);
    // Has to come after the combo box and both wells exist, since it fills the one and shows or
    // hides the others.
    rebuildPatterns();
}

// Replaces the light but keeps the chosen pattern, duration and colours.
void HomeSignalEditor::setLight(pellanor::Light light)
{
    m_light = std::move(light);
    rebuildPatterns();
}

void HomeSignalEditor::rebuildPatterns()
{
    m_pattern->clear();
    for (const HomeSignal &row : homeOfferedSignals(m_light)) {
        m_pattern->addItem(symbolIcon(row.symbol), row.label, pellanor::toQString(row.value));
    }
    // A pattern the light does not offer stays chosen, and shows as no selection.
    m_pattern->setCurrentIndex(m_pattern->findData(pellanor::toQString(m_signal)));
    refreshWells();
}

void HomeSignalEditor::refreshWells()
{
    // Hiding a well does not reset its colour, so it is there again when a pattern needs it.
    m_first->setVisible(m_signal == "on_off_color" || m_signal == "alternating");
    m_second->setVisible(m_signal == "alternating");
}

// Selects a pattern from code. Setting the index does not emit activated, so the wells are
// refreshed here explicitly.
void HomeSignalEditor::setSignal(const std::string &signal)
{
    m_signal = signal;
    m_pattern->setCurrentIndex(m_pattern->findData(pellanor::toQString(m_signal)));
    refreshWells();
}

int HomeSignalEditor::seconds() const
{
    return m_seconds->value();
}

// The spin box holds the value within 1 to 60, so 90 becomes 60 and 0 becomes 1.
void HomeSignalEditor::setSeconds(int seconds)
{
    m_seconds->setValue(seconds);
}

// Sets both wells, including any that the current pattern hides.
void HomeSignalEditor::setColors(const RGB &first, const RGB &second)
{
    m_first->setColor(first);
    m_second->setColor(second);
}

void HomeSignalEditor::start()
{
    if (m_bridge) {
        // The command takes milliseconds, so 5 seconds is sent as 5000. Both well colours are
        // passed, and homeSignalColors drops those the pattern does not use.
        pellanor::signal(*m_bridge, m_light.id, m_signal, std::int64_t(seconds()) * 1000,
            homeSignalColors(m_signal, m_first->color(), m_second->color(), m_light));
    }
}

void HomeSignalEditor::stop()
{
    if (m_bridge) {
        // Stopping is itself a signal command, with the value "no_signal" and a duration of zero.
        pellanor::signal(*m_bridge, m_light.id, "no_signal", 0);
    }
}

void HomeSignalEditor::identify()
{
    if (!m_bridge) {
        return;
    }
    // Identify is addressed to the device that owns the light, not to the light itself, so nothing
    // is sent when no owner is found.
    if (const auto device = m_bridge->owner(m_light.id, pellanor::ResourceType::light)) {
        pellanor::identify(*m_bridge, device->id);
    }
}

}
