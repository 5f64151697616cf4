/*
 * Builds the settings column from controls that write straight into the controller's preferences
 * and are filled from them again. A user's edit goes out through editPrefs(), and prefsChanged
 * brings both panels to follow(), which copies the preferences into the controls. Button groups
 * use the enum values as ids, so one number serves for reading a click and for finding the button
 * to check. ModePanel keeps the picker and the limit for its whole life and swaps a single child
 * widget when the mode changes. AmbiencePanel is that child for one mode and listens to the same
 * controller by itself.
 */
#include "features/entertainment/play/ModePanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/entertainment/EntertainmentTexts.h"
#include "features/entertainment/PlayControls.h"
#include "features/entertainment/play/EntertainmentController.h"
#include "features/entertainment/play/ModeCards.h"
#include "pellanor/core/Text.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::AmbientEffect;

namespace vantrelisk
{

namespace
{

// The label is returned without a parent; the layout it is added to gives it one.
QLabel *heading(const QString &text, const QString &symbol = {})
{
    auto *label = new QLabel(text);
    label->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    if (!symbol.isEmpty()) {
        label->setText(text);
    }
    return label;
}

// An effect of the grid: its symbol above its title.
class EffectTile final : public QAbstractButton
{
public:
    EffectTile(const QString &symbol, const QString &title, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        // QAbstractButton draws nothing by itself, so paintEvent() reads this text back through
        // text().
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFont(textFont(TextStyle::caption));
        setCursor(Qt::PointingHandCursor);
    }
    // The sum mirrors paintEvent(): 8 above the symbol, 22 for it, 4 between, one line of title, 8
    // below. A title font 15 high gives 57. Change the numbers in both places together.
    QSize sizeHint() const override { return QSize(96, 8 + 22 + 4 + fontMetrics().height() + 8); }
    // A tile may be squeezed in width, where the title can shrink and be cut, but it keeps its
    // full height.
    QSize minimumSizeHint() const override { return QSize(60, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Theme::color(Theme::accent, palette());
        // Half of the 1.5 wide pen lies outside the path it strokes, so the box is inset by 0.75
        // to keep the outline inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const QColor wash
            = isChecked() ? withAlpha(accent, 0.2) : withAlpha(Theme::color(Theme::label, palette()), 0.04);
        painter.setBrush(wash);
        // Checked wins over focus: a checked tile has the full accent outline, one with focus
        // alone has it at half strength, and any other has none.
        painter.setPen(isChecked() || hasFocus() ? QPen(withAlpha(accent, isChecked() ? 1.0 : 0.5), 1.5)
                                                 : QPen(Qt::NoPen));
        painter.drawRoundedRect(box, 8, 8);
        const QColor ink = inkOnFaintFill(Theme::color(Theme::label, palette()), wash, palette());
        paintSymbol(painter, m_symbol, QRectF(width() / 2.0 - 11, 8, 22, 22), ink);
        // The title shrinks to four fifths of its size before it is cut.
        QFont titleFont = font();
        // Leaves 3 on either side, matching the x of the title's rectangle below: a tile 96 wide
        // has room for 90.
        const int room = width() - 6;
        if (QFontMetrics(titleFont).horizontalAdvance(text()) > room) {
            // QFontInfo gives the real pixel size even for a font set in points, where
            // QFont::pixelSize() would return -1. A size of 12 becomes 9.6 and rounds to 10; the
            // floor of 1 is there because setPixelSize() refuses zero.
            titleFont.setPixelSize(std::max(1, int(std::lround(QFontInfo(titleFont).pixelSize() * 0.8))));
        }
        painter.setFont(titleFont);
        painter.setPen(ink);
        // Measured after the shrinking, so the title is cut only if the smaller font is still too
        // wide; a title that fits comes back from elidedText() unchanged.
        const QFontMetrics metrics(titleFont);
        painter.drawText(QRectF(3, 8 + 22 + 4, room, metrics.height()), Qt::AlignCenter,
            metrics.elidedText(text(), Qt::ElideRight, room));
    }

private:
    QString m_symbol;
};

}

ModePanel::ModePanel(EntertainmentController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_modes(new QButtonGroup(this))
    , m_cap(new PlaySlider(u"Brightness limit"_s, 0.05, 1.0, brightnessLimitText))
{
    setObjectName(u"modePanel"_s);
    setFixedWidth(width);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *picker = new QWidget;
    picker->setObjectName(u"modePicker"_s);
    picker->setAccessibleName(u"Mode"_s);
    auto *pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(2);
    // Indexed by the mode's enum value, so the rows must stay in the enum's order. A new mode
    // needs a row here and a case in showModeCards().
    const std::pair<QString, QString> labels[] = { { u"Ambience"_s, u"sparkles"_s }, { u"Music"_s, u"waveform"_s },
        { u"Screen Sync"_s, u"tv"_s } };
    for (const EntertainmentMode mode : allEntertainmentModes()) {
        const auto &[title, symbol] = labels[int(mode)];
        auto *button = new SegmentButton(title, symbol);
        button->setObjectName(u"mode-"_s + QString::fromLatin1(rawValue(mode)));
        pickerRow->addWidget(button);
        m_modes->addButton(button, int(mode));
    }
    // idClicked reports clicks and not setChecked(), so follow() can check a button without
    // writing the mode back.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        m_controller.editPrefs([id](EntertainmentPreferences &prefs) { prefs.mode = EntertainmentMode(id); });
    });
    layout->addWidget(picker);

    auto *capCard = new PlayPanelCard(6);
    capCard->setObjectName(u"brightnessCard"_s);
    m_cap->setObjectName(u"brightnessLimit"_s);
    m_cap->showAsHeading(u"sun.max"_s);
    capCard->content()->addWidget(m_cap);
    auto *caption = new QLabel(u"Caps every channel. Changes apply instantly while streaming."_s);
    caption->setWordWrap(true);
    caption->setFont(textFont(TextStyle::caption));
    setTextRole(caption, Theme::secondaryLabel);
    capCard->content()->addWidget(caption);
    connect(m_cap, &PlaySlider::edited, this, [this](double value) {
        m_controller.editPrefs([value](EntertainmentPreferences &prefs) { prefs.brightnessCap = value; });
    });
    layout->addWidget(capCard);

    connect(&controller, &EntertainmentController::prefsChanged, this, [this] { follow(); });
    // Nothing has been signalled yet, so the first fill is done by hand. It comes after all
    // controls are in the layout, which puts the mode's cards last in the column.
    follow();
}

void ModePanel::follow()
{
    const EntertainmentPreferences &prefs = m_controller.prefs();
    // button() returns null for an id the group does not hold; the picker then stays as it was.
    if (QAbstractButton *button = m_modes->button(int(prefs.mode))) {
        button->setChecked(true);
    }
    // While the thumb is held, a preference change does not pull it away from the pointer; the
    // first follow() after its release sets the value again.
    if (!m_cap->slider()->isSliderDown()) {
        m_cap->setValue(prefs.brightnessCap);
    }
    showModeCards();
}

// Runs on every preference change but rebuilds the cards only when the mode differs from the one
// shown. Without that check, an edit made in the cards could come back through prefsChanged and
// delete the very slider being dragged. The initial -1 matches no mode, so the first call builds.
void ModePanel::showModeCards()
{
    const int mode = int(m_controller.prefs().mode);
    if (mode == m_shownMode) {
        return;
    }
    m_shownMode = mode;
    // Deleting the widget also takes it out of the layout, and on the first call the pointer is
    // null. The old cards go at once, not through deleteLater(), so code inside them must not
    // change the mode and then go on using them. Each case below has to assign the pointer again.
    delete m_modeCards;
    switch (m_controller.prefs().mode) {
    case EntertainmentMode::ambience:
        m_modeCards = new AmbiencePanel(m_controller);
        break;
    case EntertainmentMode::music:
        m_modeCards = makeMusicPanel(m_controller);
        break;
    case EntertainmentMode::screen:
        m_modeCards = makeScreenPanel(m_controller);
        break;
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(m_modeCards);
    // During construction the panel is not on screen yet, and this only lets the cards appear
    // together with it; on a later switch it shows them right away.
    m_modeCards->show();
}

AmbiencePanel::AmbiencePanel(EntertainmentController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_effects(new QButtonGroup(this))
    , m_summary(new QLabel)
    , m_speed(new PlaySlider(u"Speed"_s, 0.1, 4.0, multiplierText))
    , m_intensity(new PlaySlider(u"Intensity"_s, 0.0, 1.0, percentText))
    , m_scale(new PlaySlider(u"Spatial scale"_s, 0.3, 3.0, multiplierText))
    , m_paletteCard(new PlayPanelCard(8))
    , m_palettes(new PlayPalettePicker(true, [&controller](const std::optional<std::string> &id) {
        controller.editPrefs([&id](EntertainmentPreferences &prefs) { prefs.ambientPaletteID = id; });
    }))
{
    setObjectName(u"ambiencePanel"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *effectCard = new PlayPanelCard(10);
    effectCard->setObjectName(u"effectCard"_s);
    effectCard->content()->addWidget(heading(u"Effect"_s));
    auto *gridHost = new QWidget;
    auto *grid = new AdaptiveGridLayout(96, 10000, 6, gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const AmbientEffect effect : pellanor::allAmbientEffects()) {
        auto *tile = new EffectTile(
            QString::fromUtf8(pellanor::symbol(effect)), QString::fromUtf8(pellanor::title(effect)));
        tile->setObjectName(u"effect-"_s + QString::fromUtf8(pellanor::rawValue(effect)));
        grid->addWidget(tile);
        // The group is exclusive by default, so checking one tile in follow() unchecks the
        // previous one.
        m_effects->addButton(tile, int(effect));
    }
    connect(m_effects, &QButtonGroup::idClicked, this, [this](int id) {
        m_controller.editPrefs([id](EntertainmentPreferences &prefs) { prefs.ambientEffect = AmbientEffect(id); });
    });
    effectCard->content()->addWidget(gridHost);
    m_summary->setObjectName(u"effectSummary"_s);
    m_summary->setWordWrap(true);
    m_summary->setFont(textFont(TextStyle::caption));
    setTextRole(m_summary, Theme::secondaryLabel);
    effectCard->content()->addWidget(m_summary);
    layout->addWidget(effectCard);

    auto *parameters = new PlayPanelCard(10);
    parameters->setObjectName(u"parametersCard"_s);
    // The order of this list is the order of the sliders from top to bottom.
    for (PlaySlider *slider : { m_speed, m_intensity, m_scale }) {
        parameters->content()->addWidget(slider);
    }
    m_speed->setObjectName(u"speed"_s);
    m_intensity->setObjectName(u"intensity"_s);
    m_scale->setObjectName(u"scale"_s);
    connect(m_speed, &PlaySlider::edited, this, [this](double value) {
        m_controller.editPrefs([value](EntertainmentPreferences &prefs) { prefs.ambient.speed = value; });
    });
    connect(m_intensity, &PlaySlider::edited, this, [this](double value) {
        m_controller.editPrefs([value](EntertainmentPreferences &prefs) { prefs.ambient.intensity = value; });
    });
    connect(m_scale, &PlaySlider::edited, this, [this](double value) {
        m_controller.editPrefs([value](EntertainmentPreferences &prefs) { prefs.ambient.scale = value; });
    });
    layout->addWidget(parameters);

    m_paletteCard->setObjectName(u"paletteCard"_s);
    m_paletteCard->content()->addWidget(heading(u"Palette"_s));
    m_paletteCard->content()->addWidget(m_palettes);
    layout->addWidget(m_paletteCard);

    // Bound to this panel, so the connection ends when ModePanel deletes the cards on a mode
    // change.
    connect(&controller, &EntertainmentController::prefsChanged, this, [this] { follow(); });
    follow();
}

void AmbiencePanel::follow()
{
    const EntertainmentPreferences &prefs = m_controller.prefs();
    if (QAbstractButton *tile = m_effects->button(int(prefs.ambientEffect))) {
        tile->setChecked(true);
    }
    m_summary->setText(QString::fromUtf8(pellanor::summary(prefs.ambientEffect)));
    // A slider the user holds keeps its own thumb.
    for (const auto &[slider, value] : { std::pair { m_speed, prefs.ambient.speed },
             std::pair { m_intensity, prefs.ambient.intensity }, std::pair { m_scale, prefs.ambient.scale } }) {
        // Tested for each slider alone: while speed is dragged, intensity and scale still take new
        // values.
        if (!slider->slider()->isSliderDown()) {
            slider->setValue(value);
        }
    }
    // The card is hidden for an effect without a palette, but the selection below is still kept up
    // to date, so it is right when a palette effect is chosen again.
    m_paletteCard->setVisible(pellanor::usesPalette(prefs.ambientEffect));
    m_palettes->setSelection(prefs.ambientPaletteID);
}

}
