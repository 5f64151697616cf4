/*
 * Builds a scene's colours from one base colour and a harmony scheme. The base, scheme, count and
 * seed are the whole input: each setter changes its part and calls refresh(), which computes the
 * colours anew and hands them to the chips, the wheel and the composer. The composer's group and
 * name are filled in when missing, and a change of scheme proposes a new name. Several setters
 * also write to a widget whose signal can lead back to them, so the member is set first.
 */
#include "features/scenes/create/SceneHarmonyView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "features/scenes/SceneGroups.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneComposerPage.h"
#include "features/scenes/create/ScenePaletteComposer.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/HueColorWheel.h"
#include "shared/LabelledPicker.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SceneHarmony;

namespace vantrelisk
{

namespace HarmonyMaking
{

// Hue runs from 0 to 1 here, so 0.58 is about 209 degrees, a blue, at full saturation and value.
pellanor::XY defaultBase()
{
    return pellanor::HueColor::xy(pellanor::RGB::fromHSV(0.58, 1, 1)).xy;
}

std::vector<pellanor::RGB> colors(
    const std::optional<pellanor::XY> &base, SceneHarmony scheme, int count, std::uint64_t seed)
{
    const pellanor::XY b = base.value_or(pellanor::XY { .x = 0.3, .y = 0.3 });
    const pellanor::RGB c = pellanor::HueColor::rgb(b, 1, true);
    const auto hsv = c.hsv();
    // The floor of 0.2 keeps a base near the white centre from giving colours too pale to tell
    // apart: a saturation of 0.05 is raised to 0.2, while 0.6 passes unchanged.
    return pellanor::SceneHarmonies::colors(scheme, hsv.h, std::max(hsv.s, 0.2), count, seed);
}

QList<ColorMarker> markers(const std::vector<pellanor::RGB> &colors, const std::optional<pellanor::XY> &base)
{
    QList<ColorMarker> list;
    // Index 0 is skipped because the base marker stands in for it. Five colours with a base give
    // c1 to c4 and then "base", the id refresh() selects.
    for (std::size_t i = 1; i < colors.size(); ++i) {
        list.append({ .id = u"c"_s + QString::number(i), .xy = pellanor::HueColor::xy(colors[i]).xy, .label = {} });
    }
    if (base) {
        list.append({ .id = u"base"_s, .xy = *base, .label = {} });
    }
    return list;
}

// The result depends on the seed alone, and the raised seed is returned so that the next call
// draws something else. The order of the draws matters too: swapping two of them changes what each
// seed gives.
Surprise surprise(std::uint64_t seed)
{
    const std::uint64_t next = seed + 1; // wraps at the top
    pellanor::SplitMix64 draws(next);
    const double hue = double(draws.next() % 1000) / 1000.0;
    // The remainder is 0 to 24, so the saturation lies between 0.75 and 0.99: a draw of 57 leaves
    // 7 and gives 0.82.
    const double saturation = double(draws.next() % 25) / 100.0 + 0.75;
    const SceneHarmony scheme = pellanor::SceneHarmonies::allCases[std::size_t(draws.next() % 6)];
    return { .seed = next, .base = pellanor::HueColor::xy(pellanor::RGB::fromHSV(hue, saturation, 1)).xy, .scheme = scheme };
}

}

SceneHarmonyView::SceneHarmonyView(std::optional<std::string> initialGroupID, ScenesModel &model,
    pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_bridge(bridge)
    , m_initialGroupID(std::move(initialGroupID))
    , m_base(HarmonyMaking::defaultBase())
{
    setObjectName(u"sceneHarmony"_s);
    SceneComposerPage frame(*this, model, bridge, u"Colour Harmony"_s, 420, 16);
    QVBoxLayout *leftColumn = frame.controls();
    auto *heading = new QLabel(u"Base colour"_s);
    heading->setFont(textFont(TextStyle::title3, QFont::Bold));
    leftColumn->addWidget(heading);
    m_wheel = new HueColorWheel;
    m_wheel->setFixedSize(280, 280);
    m_wheel->setGamut(pellanor::HueColor::gamutC);
    connect(m_wheel, &HueColorWheel::markerMoved, this, [this](const QString &, const pellanor::XY &xy) { setBase(xy); });
    leftColumn->addWidget(m_wheel);
    m_chips = new ScenePaletteChips(false);
    leftColumn->addWidget(m_chips);
    m_schemes = new QComboBox;
    m_schemes->setObjectName(u"harmonyScheme"_s);
    for (const SceneHarmony scheme : pellanor::SceneHarmonies::allCases) {
        m_schemes->addItem(pellanor::toQString(pellanor::SceneHarmonies::title(scheme)));
    }
    // activated fires on the user's choice but not on setCurrentIndex(), so setScheme() can update
    // the box without being called again. The index is looked up in allCases one way and cast from
    // the enum the other, so both orders have to agree.
    connect(m_schemes, &QComboBox::activated, this,
        [this](int index) { setScheme(pellanor::SceneHarmonies::allCases[std::size_t(index)]); });
    leftColumn->addWidget(labelledPicker(u"Scheme"_s, m_schemes, 320, u"harmonySchemeRow"_s));
    m_counter = new QSpinBox;
    m_counter->setObjectName(u"harmonyCount"_s);
    m_counter->setRange(2, 9);
    m_counter->setPrefix(u"Colours: "_s);
    connect(m_counter, &QSpinBox::valueChanged, this, [this](int value) { setCount(value); });
    leftColumn->addWidget(m_counter);
    auto *note = new QLabel(u"Drag the handle: angle sets the hue, distance from the centre the saturation."_s);
    note->setWordWrap(true);
    note->setFont(textFont(TextStyle::caption));
    setTextRole(note, Theme::secondaryLabel);
    leftColumn->addWidget(note);
    auto *buttons = new QHBoxLayout;
    auto *surprise = new QPushButton(symbolIcon(u"dice"), u"Surprise Me"_s);
    connect(surprise, &QPushButton::clicked, this, [this] { surpriseMe(); });
    buttons->addWidget(surprise);
    m_reroll = new QPushButton(symbolIcon(u"arrow.clockwise"), u"Reroll"_s);
    connect(m_reroll, &QPushButton::clicked, this, [this] { reroll(); });
    buttons->addWidget(m_reroll);
    buttons->addStretch(1);
    leftColumn->addLayout(buttons);
    // The composer has to exist before the counter is set below: a changed value emits
    // valueChanged, which reaches the composer through setCount() and refresh().
    m_composer = frame.finish();

    m_counter->setValue(m_count);
    m_schemes->setCurrentIndex(int(m_scheme));
    // Called by hand to fill in the group and name before the page is first shown; the null event
    // tells the method to skip the base class.
    showEvent(nullptr);
    refresh();
}

void SceneHarmonyView::showEvent(QShowEvent *event)
{
    if (event) {
        QWidget::showEvent(event);
    }
    // Only what is missing is filled in, so showing the page again keeps the user's group and
    // name, though a name left empty is proposed anew. The group comes first because the name is
    // made unique within it.
    if (!m_composer->groupID()) {
        std::optional<std::string> id = m_initialGroupID;
        if (!id && !m_bridge.rooms()->empty()) {
            id = m_bridge.rooms()->front().id;
        }
        m_composer->setGroupID(id);
    }
    if (m_composer->name().isEmpty()) {
        m_composer->setName(pellanor::toQString(SceneGroups::uniqueName(
            pellanor::SceneHarmonies::title(m_scheme), m_composer->groupID(), m_bridge)));
    }
}

std::vector<pellanor::RGB> SceneHarmonyView::rgbs() const
{
    return HarmonyMaking::colors(m_base, m_scheme, m_count, m_seed);
}

void SceneHarmonyView::refresh()
{
    const std::vector<pellanor::RGB> colors = rgbs();
    m_chips->set(colors, std::nullopt, {});
    m_wheel->setXY(m_base);
    m_wheel->setMarkers(HarmonyMaking::markers(colors, m_base));
    // The markers have just been replaced, so the base is selected again to remain the active
    // handle.
    m_wheel->setSelection(u"base"_s);
    // A reroll changes nothing but the seed, so its button is offered for the random scheme alone.
    m_reroll->setVisible(m_scheme == SceneHarmony::random);
    std::vector<pellanor::XY> xys;
    for (const pellanor::RGB &color : colors) {
        xys.push_back(pellanor::HueColor::xy(color).xy);
    }
    m_composer->setColors(std::move(xys));
}

void SceneHarmonyView::setScheme(SceneHarmony scheme)
{
    // Compared before the member is overwritten. Choosing the same scheme again keeps a name the
    // user typed; a different one replaces it.
    const bool renamed = scheme != m_scheme;
    m_scheme = scheme;
    m_schemes->setCurrentIndex(int(scheme));
    if (renamed) {
        m_composer->setName(pellanor::toQString(
            SceneGroups::uniqueName(pellanor::SceneHarmonies::title(scheme), m_composer->groupID(), m_bridge)));
    }
    refresh();
}

void SceneHarmonyView::setCount(int count)
{
    m_count = std::clamp(count, 2, 9);
    // A count of 12 is clamped to 9 and written back to the spin box. That signal calls this
    // method again with 9, where the values match and the loop ends.
    if (m_counter->value() != m_count) {
        m_counter->setValue(m_count);
    }
    refresh();
}

void SceneHarmonyView::setBase(const pellanor::XY &base)
{
    m_base = base;
    refresh();
}

// The seed and base are stored first because setScheme() ends in refresh(), which then shows all
// three together. If the same scheme is drawn, the scene's name stays.
void SceneHarmonyView::surpriseMe()
{
    const HarmonyMaking::Surprise drawn = HarmonyMaking::surprise(m_seed);
    m_seed = drawn.seed;
    m_base = drawn.base;
    setScheme(drawn.scheme);
}

void SceneHarmonyView::reroll()
{
    // The base, scheme, count and name stay as they are; a new seed is enough for another set of
    // random colours.
    ++m_seed;
    refresh();
}

}
