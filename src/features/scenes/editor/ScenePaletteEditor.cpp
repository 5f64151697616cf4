/*
 * Edits the palette and dynamics of a scene draft: colours, an optional white, an optional palette
 * brightness, an effect, the speed and whether the scene starts dynamically. Plain functions
 * change a SceneDraft and, where colours are involved, the selected colour's id; the widget calls
 * them on a copy of its draft and passes the copy to edit(). That stores it, refreshes the
 * controls through sync() and then reports it with draftEdited. The selection is kept beside the
 * draft and is not reported. While sync() writes to the controls, m_syncing makes edit() ignore
 * the signals they send back.
 */
#include "features/scenes/editor/ScenePaletteEditor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/ScenePageParts.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/scenes/SceneTools.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/ColorTemperatureSlider.h"
#include "shared/HueColorWheel.h"
#include "shared/LabelledPicker.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SceneDraft;
using pellanor::ScenePaletteDraft;
using pellanor::XY;

namespace vantrelisk
{

namespace ScenePaletteEditing
{

// An id whose entry is gone gives the same answer as no selection, so a caller can index colors
// with any result it gets.
std::optional<std::size_t> selectedIndex(const ScenePaletteDraft &palette, const std::optional<QUuid> &id)
{
    if (!id) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < palette.colors.size(); ++i) {
        if (palette.colors[i].id == *id) {
            return i;
        }
    }
    return std::nullopt;
}

QString colorsTitle(const ScenePaletteDraft &palette)
{
    return u"Colours (%1 of %2)"_s.arg(palette.colors.size()).arg(colorLimit);
}

// The speed is a fraction, so 0.5 reads "50%".
QString speedText(double speed)
{
    return QString::number(pellanor::roundedWhole(speed * 100)) + u"%"_s;
}

QString brightnessBadge(double brightness)
{
    return QString::number(pellanor::roundedWhole(brightness));
}

// The hue comes from the chromaticity alone. An entry's stored brightness is not passed in, so a
// dim and a bright entry with the same xy give the same hue.
double swatchHue(const XY &xy)
{
    return pellanor::HueColor::rgb(xy, 1, true).hsv().h;
}

// The new colour follows on from the selected one, or from the last when nothing valid is
// selected: a reference hue of 0.30 gives 0.42, with the reference's brightness. An empty palette
// starts at hue 0.08 and brightness 80. The size is not checked against colorLimit here;
// syncSwatches() leaves out the add button once the limit is reached.
void addColor(SceneDraft &draft, std::optional<QUuid> &selected)
{
    std::vector<ScenePaletteDraft::ColorEntry> &colors = draft.palette.colors;
    const ScenePaletteDraft::ColorEntry *reference = nullptr;
    if (const std::optional<std::size_t> index = selectedIndex(draft.palette, selected)) {
        reference = &colors[*index];
    } else if (!colors.empty()) {
        reference = &colors.back();
    }
    const double hue = reference ? swatchHue(reference->xy) + 0.12 : 0.08;
    ScenePaletteDraft::ColorEntry entry;
    entry.xy = pellanor::HueColor::xy(pellanor::RGB::fromHSV(hue, 0.85, 1.0)).xy;
    entry.brightness = reference ? reference->brightness : 80;
    // The id is not set here, so this relies on a new ColorEntry arriving with one of its own.
    selected = entry.id;
    // Must stay after the last use of reference, which points into this vector: push_back may move
    // the entries and leave it dangling.
    colors.push_back(entry);
}

// Removing another colour leaves the selection alone; removing the selected one moves it to the
// first that remains, or to none. id must not refer into this draft's own colors, because erase_if
// shifts entries while it is still comparing against id.
void removeColor(SceneDraft &draft, std::optional<QUuid> &selected, const QUuid &id)
{
    std::vector<ScenePaletteDraft::ColorEntry> &colors = draft.palette.colors;
    std::erase_if(colors, [&](const ScenePaletteDraft::ColorEntry &entry) { return entry.id == id; });
    if (selected == id) {
        selected = colors.empty() ? std::nullopt : std::optional<QUuid>(colors.front().id);
    }
}

void clearColors(SceneDraft &draft, std::optional<QUuid> &selected)
{
    draft.palette.colors.clear();
    selected = std::nullopt;
}

// Replaces the palette's colours with those of the lights that are on. A light in colour mode
// gives one point and a gradient light gives all its points, while lights in other modes count
// towards the average brightness only. Lights at 40 and 80 with a third one off give 60; with no
// light on it is 80.
void fillFromLights(SceneDraft &draft, std::optional<QUuid> &selected)
{
    std::vector<XY> found;
    double sum = 0;
    int lit = 0;
    for (const pellanor::SceneLightDraft &light : draft.lights) {
        if (!light.on) {
            continue;
        }
        sum += light.brightness;
        ++lit;
        if (light.mode == pellanor::SceneLightMode::color) {
            found.push_back(light.xy);
        } else if (light.mode == pellanor::SceneLightMode::gradient) {
            found.insert(found.end(), light.gradientPoints.begin(), light.gradientPoints.end());
        }
    }
    const double brightness = lit > 0 ? sum / lit : 80;
    draft.palette.colors = ScenePaletteDraft::from(found, brightness).colors;
    // A palette brightness that is already set is kept; the average fills in only where there is
    // none.
    if (draft.palette.dimming.empty()) {
        draft.palette.dimming = { brightness };
    }
    selected = draft.palette.colors.empty() ? std::nullopt : std::optional<QUuid>(draft.palette.colors.front().id);
}

// Builds a new set around the first colour, not the selected one, and gives every entry the first
// one's brightness. It asks for as many colours as there are now but at least three: an empty
// palette asks for 3, one of five asks for 5. The old entries and their ids are gone afterwards,
// so the selection moves to the first new one.
void generate(SceneDraft &draft, std::optional<QUuid> &selected, pellanor::SceneHarmony harmony, std::uint64_t seed)
{
    std::vector<ScenePaletteDraft::ColorEntry> &colors = draft.palette.colors;
    const double baseHue = colors.empty() ? 0.6 : swatchHue(colors.front().xy);
    const double brightness = colors.empty() ? 80 : colors.front().brightness;
    const auto count = std::int64_t(std::max<std::size_t>(colors.size(), 3));
    std::vector<ScenePaletteDraft::ColorEntry> made;
    for (const pellanor::RGB &rgb : pellanor::SceneHarmonies::colors(harmony, baseHue, 0.9, count, seed)) {
        ScenePaletteDraft::ColorEntry entry;
        entry.xy = pellanor::HueColor::xy(rgb).xy;
        entry.brightness = brightness;
        made.push_back(entry);
    }
    colors = std::move(made);
    selected = colors.empty() ? std::nullopt : std::optional<QUuid>(colors.front().id);
}

// Switching on replaces any whites held with a single one at 366 mirek, about 2732 K, as bright as
// the first colour or 80 without one. Calling it again while a white exists would therefore
// discard that white's settings.
void setWhite(SceneDraft &draft, bool on)
{
    if (!on) {
        draft.palette.temperatures.clear();
        return;
    }
    ScenePaletteDraft::TempEntry white;
    white.mirek = 366;
    white.brightness = draft.palette.colors.empty() ? 80 : draft.palette.colors.front().brightness;
    draft.palette.temperatures = { white };
}

// Switching on starts from the first colour's brightness, or 80 without colours, and overwrites a
// value already held.
void setPaletteBrightness(SceneDraft &draft, bool on)
{
    if (!on) {
        draft.palette.dimming.clear();
        return;
    }
    draft.palette.dimming = { draft.palette.colors.empty() ? 80 : draft.palette.colors.front().brightness };
}

// The palette ends up with one effect at most; an empty name clears the list.
void setEffect(SceneDraft &draft, const std::string &effect)
{
    draft.palette.effects = effect.empty() ? std::vector<std::string> {} : std::vector<std::string> { effect };
}

// Picks the first colour only when no id is held, so an existing choice survives the editor being
// hidden and shown again.
void appear(const SceneDraft &draft, std::optional<QUuid> &selected)
{
    if (!selected && !draft.palette.colors.empty()) {
        selected = draft.palette.colors.front().id;
    }
}

}

namespace
{

using namespace ScenePaletteEditing;

// One palette colour: its face, its brightness in the corner, and an accent ring while selected.
class PaletteSwatch final : public QToolButton
{
public:
    // The swatch is a snapshot of its entry. It has no setter for colour, badge or selection, so
    // syncSwatches() makes new ones whenever something changes. The face leaves out the entry's
    // brightness, which would otherwise darken it, and shows that as the badge instead.
    PaletteSwatch(const ScenePaletteDraft::ColorEntry &entry, bool selected, QWidget *parent = nullptr)
        : QToolButton(parent)
        , m_color(colorFromRGB(pellanor::HueColor::rgb(entry.xy, 1, true)))
        , m_badge(brightnessBadge(entry.brightness))
        , m_selected(selected)
    {
        setFixedSize(44, 44);
        setAccessibleName(QString::fromStdString(pellanor::HueColor::rgb(entry.xy, 1, true).hex()));
        setToolTip(accessibleName());
        sceneKeyboardButton(*this, 8);
    }

protected:
    // The base class is not called, so Qt draws none of its own button frame and everything
    // visible comes from here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath face;
        face.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(face, m_color);
        const double line = m_selected ? 3 : 1;
        QPainterPath edge;
        // A stroke is centred on its path, so the path is moved in by half the line width to keep
        // the ring inside the widget. The 3 px ring is inset by 1.5 with a corner radius of 6.5,
        // which keeps its outer edge on the 8 px corner of the face.
        edge.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), 8 - line / 2,
            8 - line / 2);
        painter.setPen(QPen(m_selected ? Theme::color(Theme::accent, palette())
                                       : withAlpha(Theme::color(Theme::shadow, palette()), 0.12),
            line));
        painter.drawPath(edge);
        painter.setFont(sizedFont(9, QFont::Bold));
        painter.setPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.6));
        painter.drawText(QRectF(rect()).adjusted(3, 3, -3, -3), Qt::AlignRight | Qt::AlignBottom, m_badge);
    }

private:
    QColor m_color;
    QString m_badge;
    bool m_selected;
};

// The dashed square that adds a colour.
class AddSwatch final : public QToolButton
{
public:
    explicit AddSwatch(QWidget *parent = nullptr)
        : QToolButton(parent)
    {
        setFixedSize(44, 44);
        setObjectName(u"addPaletteColor"_s);
        setSymbolHelp(this, u"Add a colour"_s);
        sceneKeyboardButton(*this, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::color(Theme::secondaryLabel, palette()), 1.5);
        // Qt measures dashes in pen widths, so dividing by the 1.5 px pen gives dashes and gaps of
        // 4 px.
        pen.setDashPattern({ 4 / 1.5, 4 / 1.5 });
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        // An inset of 14 on each side of the 44 px square leaves 16 px for the symbol.
        paintSymbol(painter, u"plus", QRectF(rect()).adjusted(14, 14, -14, -14),
            Theme::color(Theme::secondaryLabel, palette()));
    }
};

QLabel *secondary(const QString &text, TextStyle style)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style));
    label->setWordWrap(true);
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

// The layout makes the new widget the parent of those passed in, so they are deleted with it. The
// result itself has no parent until the caller puts it in a layout.
QWidget *column(int spacing, std::initializer_list<QWidget *> widgets)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets) {
        layout->addWidget(widget);
    }
    return content;
}

}

// build() must come first, because sync() uses the controls it creates. Nothing is selected yet,
// so the colour editor stays hidden until showEvent() picks a colour.
ScenePaletteEditor::ScenePaletteEditor(SceneDraft draft, QWidget *parent)
    : QWidget(parent)
    , m_draft(std::move(draft))
{
    setObjectName(u"scenePaletteEditor"_s);
    build();
    sync();
}

void ScenePaletteEditor::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto *title = new QLabel(u"Palette & Dynamics"_s);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    layout->addWidget(column(4,
        { title, secondary(u"When recalled in dynamic mode, the bridge slowly cycles the lights through these colours."_s,
                     TextStyle::callout) }));

    // Colours.
    auto *swatches = new QWidget;
    m_swatchRow = new QHBoxLayout(swatches);
    m_swatchRow->setContentsMargins(0, 0, 0, 0);
    m_swatchRow->setSpacing(8);
    auto *actions = new QHBoxLayout;
    auto *fill = new QPushButton(u"Fill from Lights"_s);
    fill->setObjectName(u"fillFromLights"_s);
    fill->setToolTip(u"Use the colours the scene's lights are set to"_s);
    connect(fill, &QPushButton::clicked, this, [this] { fillFromLights(); });
    actions->addWidget(fill);
    auto *generateButton = new QPushButton(u"Generate"_s);
    generateButton->setObjectName(u"generatePalette"_s);
    auto *menu = new QMenu(generateButton);
    // An action group is exclusive by default, so choosing one scheme unticks the previous one
    // without any help from sync().
    auto *schemes = new QActionGroup(menu);
    menu->addSection(u"Scheme"_s);
    for (pellanor::SceneHarmony harmony : pellanor::SceneHarmonies::allCases) {
        QAction *item = menu->addAction(QString::fromUtf8(pellanor::SceneHarmonies::title(harmony)));
        item->setCheckable(true);
        item->setChecked(harmony == m_harmony);
        schemes->addAction(item);
        connect(item, &QAction::triggered, this, [this, harmony] { setHarmony(harmony); });
    }
    menu->addSeparator();
    connect(menu->addAction(u"Generate from First Colour"_s), &QAction::triggered, this, [this] { generate(); });
    generateButton->setMenu(menu);
    actions->addWidget(generateButton);
    actions->addStretch(1);
    m_remove = new QPushButton(u"Remove"_s);
    m_remove->setObjectName(u"removePaletteColor"_s);
    setTextRole(m_remove, Theme::red);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // The id is looked up at the time of the click, since the selection may have changed or
        // gone since the button was built.
        if (const std::optional<std::size_t> index = selectedIndex(m_draft.palette, m_selected)) {
            removeColor(m_draft.palette.colors[*index].id);
        }
    });
    actions->addWidget(m_remove);
    m_clear = new QPushButton(u"Clear All"_s);
    m_clear->setObjectName(u"clearPalette"_s);
    setTextRole(m_clear, Theme::red);
    connect(m_clear, &QPushButton::clicked, this, [this] { clearColors(); });
    actions->addWidget(m_clear);
    for (QPushButton *button : { fill, generateButton, m_remove, m_clear }) {
        setControlSize(button, ControlSize::small);
    }
    auto *actionRow = new QWidget;
    // The buttons have no parent until now; installing the layout makes actionRow their parent.
    actionRow->setLayout(actions);
    actions->setContentsMargins(0, 0, 0, 0);

    m_colorEditor = new QWidget;
    auto *editorRow = new QHBoxLayout(m_colorEditor);
    editorRow->setContentsMargins(0, 0, 0, 0);
    editorRow->setSpacing(18);
    m_wheel = new HueColorWheel;
    m_wheel->setObjectName(u"paletteWheel"_s);
    m_wheel->setFixedSize(220, 220);
    m_wheel->setGamut(pellanor::HueColor::gamutC);
    // The edit returns through sync(), which brings the hex field, the slider's tint and the
    // swatches into line with the wheel. The gamut must match the hex field's, as both write the
    // same xy.
    connect(m_wheel, &HueColorWheel::xyEdited, this, [this](const XY &xy) {
        if (const std::optional<std::size_t> index = selectedIndex(m_draft.palette, m_selected)) {
            SceneDraft next = m_draft;
            next.palette.colors[*index].xy = xy;
            edit(next);
        }
    });
    editorRow->addWidget(m_wheel, 0, Qt::AlignTop);
    m_colorBrightness = new BrightnessSlider;
    m_colorBrightness->setObjectName(u"paletteColorBrightness"_s);
    m_colorBrightness->setFixedHeight(24);
    connect(m_colorBrightness, &BrightnessSlider::valueEdited, this, [this](double percent) {
        if (const std::optional<std::size_t> index = selectedIndex(m_draft.palette, m_selected)) {
            SceneDraft next = m_draft;
            next.palette.colors[*index].brightness = percent;
            edit(next);
        }
    });
    m_hex = new SceneHexField;
    m_hex->setGamut(pellanor::HueColor::gamutC);
    connect(m_hex, &SceneHexField::xyEdited, this, [this](const XY &xy) {
        if (const std::optional<std::size_t> index = selectedIndex(m_draft.palette, m_selected)) {
            SceneDraft next = m_draft;
            next.palette.colors[*index].xy = xy;
            edit(next);
        }
    });
    auto *controls = column(10, { secondary(u"Brightness"_s, TextStyle::caption), m_colorBrightness, m_hex });
    // Takes up the spare height beside the taller wheel, so the controls stay together at the top.
    controls->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    controls->setMinimumWidth(200);
    editorRow->addWidget(controls, 1);

    // The title is left empty here because sync() writes it with the current number of colours.
    m_colorsSection = new SceneEditorSection({}, column(12, { swatches, actionRow, m_colorEditor }));
    m_colorsSection->setObjectName(u"paletteColors"_s);
    layout->addWidget(m_colorsSection);

    // White.
    m_white = new QCheckBox(u"Include a white for white-only lights"_s);
    m_white->setObjectName(u"paletteWhite"_s);
    // toggled also fires when sync() calls setChecked(). setWhite() then runs on a copy, which
    // edit() drops because m_syncing is set; otherwise loading a draft with its own white would
    // reset it to 366 mirek.
    connect(m_white, &QCheckBox::toggled, this, [this](bool on) {
        SceneDraft next = m_draft;
        setWhite(next, on);
        edit(next);
    });
    m_whiteMirek = new ColorTemperatureSlider;
    // Mirek is 1,000,000 divided by kelvin, so the range runs from about 6536 K at 153 to 2000 K
    // at 500.
    m_whiteMirek->setRange(153, 500);
    m_whiteMirek->setFixedHeight(28);
    connect(m_whiteMirek, &ColorTemperatureSlider::mirekEdited, this, [this](int mirek) {
        // front() on an empty list is undefined, so a late signal from the hidden slider must stop
        // here. Just the first white is edited; any others in the draft stay as they are.
        if (!m_draft.palette.temperatures.empty()) {
            SceneDraft next = m_draft;
            next.palette.temperatures.front().mirek = mirek;
            edit(next);
        }
    });
    m_whiteBrightness = new BrightnessSlider;
    m_whiteBrightness->setFixedHeight(22);
    connect(m_whiteBrightness, &BrightnessSlider::valueEdited, this, [this](double percent) {
        if (!m_draft.palette.temperatures.empty()) {
            SceneDraft next = m_draft;
            next.palette.temperatures.front().brightness = percent;
            edit(next);
        }
    });
    m_whiteControls = column(8, { m_whiteMirek, m_whiteBrightness });
    layout->addWidget(new SceneEditorSection(u"White"_s, column(8, { m_white, m_whiteControls })));

    // Palette brightness.
    m_dimming = new QCheckBox(u"Set a palette brightness (used by dimmable-only lights)"_s);
    m_dimming->setObjectName(u"paletteDimming"_s);
    // As with the white, a toggle caused by sync() ends in edit() and does not overwrite the
    // stored brightness.
    connect(m_dimming, &QCheckBox::toggled, this, [this](bool on) {
        SceneDraft next = m_draft;
        setPaletteBrightness(next, on);
        edit(next);
    });
    m_dimmingSlider = new BrightnessSlider;
    m_dimmingSlider->setFixedHeight(22);
    m_dimmingSlider->setTint(Theme::color(Theme::yellow, palette()));
    connect(m_dimmingSlider, &BrightnessSlider::valueEdited, this, [this](double percent) {
        if (!m_draft.palette.dimming.empty()) {
            SceneDraft next = m_draft;
            next.palette.dimming.front() = percent;
            edit(next);
        }
    });
    layout->addWidget(new SceneEditorSection(u"Brightness"_s, column(8, { m_dimming, m_dimmingSlider })));

    // Effect.
    m_effect = new QComboBox;
    m_effect->setObjectName(u"paletteEffect"_s);
    m_effect->setAccessibleName(u"Palette effect"_s);
    m_effect->setMaximumWidth(280);
    // The empty data means no effect: setEffect() clears the list for it, and sync() finds this
    // item by the same QString().
    m_effect->addItem(u"None"_s, QString());
    for (const char *effect : effects) {
        m_effect->addItem(QString::fromStdString(pellanor::SceneTools::effectName(effect)), QString::fromUtf8(effect));
    }
    // activated fires for the user's choice and not for setCurrentIndex(), so an effect missing
    // from the list stays in the draft until another is picked.
    connect(m_effect, &QComboBox::activated, this, [this](int index) {
        SceneDraft next = m_draft;
        setEffect(next, m_effect->itemData(index).toString().toStdString());
        edit(next);
    });
    layout->addWidget(
        new SceneEditorSection(u"Effect"_s, labelledPicker(u"Palette effect"_s, m_effect, 280, u"paletteEffectRow"_s)));

    // Dynamics.
    auto *speedRow = new QWidget;
    speedRow->setMaximumWidth(420);
    auto *speedLayout = new QHBoxLayout(speedRow);
    speedLayout->setContentsMargins(0, 0, 0, 0);
    auto symbol = [](const QString &name) {
        auto *label = new QLabel;
        label->setPixmap(symbolPixmap(name, QSize(16, 16), secondaryLabelColor(label->palette())));
        return label;
    };
    speedLayout->addWidget(symbol(u"tortoise"_s));
    m_speed = new QSlider(Qt::Horizontal);
    m_speed->setObjectName(u"paletteSpeed"_s);
    m_speed->setAccessibleName(u"Speed"_s);
    // The slider counts thousandths of the speed, so 250 stands for 0.25.
    m_speed->setRange(0, 1000);
    m_speed->setSingleStep(10); // 1 % a key press, as in the inspector
    m_speed->setPageStep(100); // 10 % a Page key or a click on the groove
    connect(m_speed, &QSlider::valueChanged, this, [this](int value) {
        // valueChanged also fires when sync() moves the slider. Writing that back would round the
        // stored speed to a thousandth, turning 0.1234 into 0.123.
        if (m_syncing) {
            return;
        }
        SceneDraft next = m_draft;
        next.speed = value / 1000.0;
        edit(next);
    });
    speedLayout->addWidget(m_speed, 1);
    speedLayout->addWidget(symbol(u"hare"_s));
    m_speedText = new QLabel;
    m_speedText->setObjectName(u"paletteSpeedText"_s);
    m_speedText->setFont(figureFont(TextStyle::caption));
    m_speedText->setAlignment(Qt::AlignCenter);
    m_speedText->setFixedWidth(36);
    speedLayout->addWidget(m_speedText);
    m_autoDynamic = new QCheckBox(u"Start dynamically when recalled"_s);
    m_autoDynamic->setObjectName(u"paletteAutoDynamic"_s);
    connect(m_autoDynamic, &QCheckBox::toggled, this, [this](bool on) {
        SceneDraft next = m_draft;
        next.autoDynamic = on;
        edit(next);
    });
    m_dynamicHint = secondary(u"Add at least one colour or white to enable dynamic mode."_s, TextStyle::caption);
    m_dynamicHint->setObjectName(u"paletteDynamicHint"_s);
    layout->addWidget(new SceneEditorSection(u"Dynamics"_s, column(10, { speedRow, m_autoDynamic, m_dynamicHint })));
    layout->addStretch(1);
}

// The first colour is selected here so that its editor is open when the page appears. The draft is
// unchanged, so nothing is reported.
void ScenePaletteEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const std::optional<QUuid> before = m_selected;
    appear(m_draft, m_selected);
    if (before != m_selected) {
        sync();
    }
}

// Does not emit draftEdited, and returns at once for an equal draft, so an owner can hand back the
// draft it was just told about without starting a loop. The selected id is kept; if the new draft
// lacks it, selectedIndex() finds nothing and the colour editor hides.
void ScenePaletteEditor::setDraft(const SceneDraft &draft)
{
    if (draft == m_draft) {
        return;
    }
    m_draft = draft;
    sync();
}

// The way in for changes made with the controls. An unchanged draft is neither synced nor
// reported. The signal goes out last, so a listener finds both m_draft and the controls up to
// date.
void ScenePaletteEditor::edit(SceneDraft draft)
{
    if (m_syncing || draft == m_draft) {
        return;
    }
    m_draft = std::move(draft);
    sync();
    emit draftEdited(m_draft);
}

void ScenePaletteEditor::select(const QUuid &id)
{
    m_selected = id;
    sync();
}

void ScenePaletteEditor::addColor()
{
    SceneDraft next = m_draft;
    // m_selected is changed before edit() runs, so the sync() inside it already shows the new
    // colour as selected.
    ScenePaletteEditing::addColor(next, m_selected);
    edit(next);
}

// id may refer into m_draft, as it does from the Remove button. That holds because it is read
// before edit() replaces m_draft; do not use it after that call.
void ScenePaletteEditor::removeColor(const QUuid &id)
{
    SceneDraft next = m_draft;
    ScenePaletteEditing::removeColor(next, m_selected, id);
    edit(next);
    // edit() skips its sync() when the draft is unchanged, but the selection may have changed all
    // the same. The same applies to clearing and to filling from the lights.
    sync();
}

void ScenePaletteEditor::clearColors()
{
    SceneDraft next = m_draft;
    ScenePaletteEditing::clearColors(next, m_selected);
    edit(next);
    sync();
}

void ScenePaletteEditor::fillFromLights()
{
    SceneDraft next = m_draft;
    ScenePaletteEditing::fillFromLights(next, m_selected);
    edit(next);
    sync();
}

void ScenePaletteEditor::generate()
{
    SceneDraft next = m_draft;
    // The clock is read here so that the plain function depends on its arguments alone. Two calls
    // within the same second get the same seed.
    const auto seed = std::uint64_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    ScenePaletteEditing::generate(next, m_selected, m_harmony, seed);
    edit(next);
}

// Takes effect at the next generate(); the present colours stay as they are.
void ScenePaletteEditor::setHarmony(pellanor::SceneHarmony harmony)
{
    m_harmony = harmony;
}

// Copies the draft and the selection into the controls and never the other way. The setters may
// emit signals, and as edit() ignores them, m_draft and the palette reference taken from it stay
// valid throughout. An early return added before the flag is reset would leave the editor ignoring
// all further edits.
void ScenePaletteEditor::sync()
{
    m_syncing = true;
    const ScenePaletteDraft &palette = m_draft.palette;
    const std::optional<std::size_t> index = selectedIndex(palette, m_selected);
    m_colorsSection->setTitle(colorsTitle(palette));
    syncSwatches();
    m_remove->setVisible(index.has_value());
    m_clear->setVisible(!palette.colors.empty());
    m_colorEditor->setVisible(index.has_value());
    if (index) {
        const ScenePaletteDraft::ColorEntry &entry = palette.colors[*index];
        m_wheel->setXY(entry.xy);
        m_colorBrightness->setValue(entry.brightness);
        m_colorBrightness->setTint(colorFromRGB(pellanor::HueColor::rgb(entry.xy, 1, true)));
        m_hex->setXY(entry.xy);
    }
    m_white->setChecked(!palette.temperatures.empty());
    m_whiteControls->setVisible(!palette.temperatures.empty());
    if (!palette.temperatures.empty()) {
        const ScenePaletteDraft::TempEntry &white = palette.temperatures.front();
        m_whiteMirek->setMirek(int(white.mirek));
        m_whiteBrightness->setValue(white.brightness);
        m_whiteBrightness->setTint(colorFromRGB(pellanor::HueColor::rgbFromMirek(white.mirek)));
    }
    m_dimming->setChecked(!palette.dimming.empty());
    m_dimmingSlider->setVisible(!palette.dimming.empty());
    if (!palette.dimming.empty()) {
        m_dimmingSlider->setValue(palette.dimming.front());
    }
    const QString effect = palette.effects.empty() ? QString() : QString::fromStdString(palette.effects.front());
    m_effect->setCurrentIndex(m_effect->findData(effect)); // a value the list lacks chooses nothing
    // Rounding keeps a product that lands just under a whole step, through floating point, from
    // dropping to the step below.
    m_speed->setValue(int(std::lround(m_draft.speed * 1000)));
    m_speedText->setText(speedText(m_draft.speed));
    m_autoDynamic->setChecked(m_draft.autoDynamic);
    // The box is disabled rather than cleared, so the stored choice returns once a colour or white
    // is added.
    m_autoDynamic->setEnabled(palette.hasColorsOrWhites());
    m_dynamicHint->setVisible(!palette.hasColorsOrWhites());
    m_syncing = false;
}

// Rebuilds the whole row at each sync(). takeAt() hands over the layout item but does not delete
// its widget, so each is disposed of separately; the trailing stretch has no widget and just its
// item is deleted.
void ScenePaletteEditor::syncSwatches()
{
    while (QLayoutItem *item = m_swatchRow->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Deletion waits for the event loop, so hiding keeps the old swatches from showing
            // beside the new ones until then.
            old->hide();
            old->deleteLater(); // it may be the swatch whose click is being handled
        }
        delete item;
    }
    for (const ScenePaletteDraft::ColorEntry &entry : m_draft.palette.colors) {
        auto *swatch = new PaletteSwatch(entry, entry.id == m_selected);
        // Copied for the handlers, because entry refers into m_draft and later edits replace it.
        const QUuid id = entry.id;
        connect(swatch, &QToolButton::clicked, this, [this, id] { select(id); });
        swatch->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(swatch, &QWidget::customContextMenuRequested, this, [this, swatch, id](const QPoint &at) {
            auto *menu = new QMenu(swatch);
            // popup() returns at once, so the menu cannot live on the stack; it deletes itself
            // when closed, or goes with its swatch.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction *remove = menu->addAction(u"Remove"_s);
            markDestructive(remove);
            connect(remove, &QAction::triggered, this, [this, id] { removeColor(id); });
            menu->popup(swatch->mapToGlobal(at));
        });
        m_swatchRow->addWidget(swatch);
    }
    // This is where the colour limit is kept for adding by hand: a full palette gets no add
    // button.
    if (m_draft.palette.colors.size() < std::size_t(colorLimit)) {
        auto *add = new AddSwatch;
        connect(add, &QToolButton::clicked, this, [this] { addColor(); });
        m_swatchRow->addWidget(add);
    }
    // Keeps the swatches to the left; the next rebuild removes it along with them.
    m_swatchRow->addStretch(1);
}

}
