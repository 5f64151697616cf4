/*
 * Turns a list of colours into a scene for a room or zone, with a live preview on its lights.
 * Setters and bridge changes lead to changed, which spreads the colours over the group's lights,
 * rebuilds the grid if the result differs and sends it to the lights while preview is on. Preview
 * captures the lights before the first write, and m_restore holds those captures until they are
 * written back or the created scene replaces them. create builds its draft from the same colours
 * and settings and hands it to a save job, with m_busy blocking a second one. The chips only draw
 * colours and report clicks.
 */
#include "features/scenes/create/ScenePaletteComposer.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>


#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/SceneGroups.h"
#include "features/scenes/SceneInspector.h"
#include "features/scenes/SceneJobs.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneMapping.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SceneLightDraft;

namespace vantrelisk
{

namespace PaletteComposing
{

// Builds the scene to save. Without a palette, because it is switched off or there are no colours,
// the scene also stays out of automatic dynamic mode, whatever settings.autoDynamic says.
pellanor::SceneDraft draft(const std::vector<pellanor::XY> &colors, const pellanor::HueGroup &group,
    const std::vector<pellanor::Light> &lights, const std::string &name, const Settings &settings)
{
    pellanor::SceneDraft made;
    made.name = name;
    made.group = group.ref();
    made.lights = pellanor::SceneTools::distribute(colors, lights, settings.brightness, settings.offset);
    made.speed = 0.6;
    made.autoDynamic = false;
    if (settings.includePalette && !colors.empty()) {
        made.palette = pellanor::ScenePaletteDraft::from(colors, settings.brightness);
        // True as soon as one light does white temperatures but no colour, even among colour
        // lights. The palette then gets a single temperature as well, the one nearest to the first
        // colour.
        const bool whiteOnly = std::any_of(lights.begin(), lights.end(), [](const pellanor::Light &light) {
            return !light.supportsColor() && light.supportsColorTemperature();
        });
        if (whiteOnly) {
            made.palette.temperatures = { { .mirek = pellanor::SceneTools::mirekNearest(colors.front(), nullptr),
                .brightness = settings.brightness } };
        }
        made.autoDynamic = settings.autoDynamic;
    }
    return made;
}

// Makes the body that puts a captured light back. The look is built as if the light were on, then
// the captured on state replaces that, so a light that was off gets its old look and ends up off.
pellanor::JSONValue restoreBody(const SceneLightDraft &captured, const pellanor::Light *light)
{
    SceneLightDraft lit = captured;
    lit.on = true; // the look goes back even to a light that was off…
    pellanor::JSONValue body = lit.lightBody(light);
    body.set("on", pellanor::JSONValue::object({ { "on", captured.on } })); // …which is switched off with it
    return body;
}

// Shows the hex code without shares, else the share as a whole percentage. The fraction is cut
// off, not rounded: 0.256 gives 25%, and three shares of a third read 33% each, 99 in all. A
// position past the end of the shares reads 0%.
QString chipLabel(const pellanor::RGB &color, const std::optional<std::vector<double>> &shares, std::size_t position)
{
    if (!shares) {
        return QString::fromStdString(color.hex());
    }
    const double share = position < shares->size() ? (*shares)[position] : 0.0;
    return QString::number(static_cast<long long>(share * 100)) + u"%"_s;
}

QString chipHelp(const pellanor::RGB &color, bool clickable, bool excluded)
{
    const QString hex = QString::fromStdString(color.hex());
    if (!clickable) {
        return hex;
    }
    return hex + u" \u2014 click to "_s + (excluded ? u"include"_s : u"exclude"_s);
}

}

ScenePaletteChips::ScenePaletteChips(bool clickable, QWidget *parent)
    : QWidget(parent)
    , m_clickable(clickable)
{
    setObjectName(u"scenePaletteChips"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (clickable) {
        setCursor(Qt::PointingHandCursor);
    }
}

// Replaces all three together, because shares and exclusions refer to colours by position and
// would point at the wrong chips if only the colours changed.
void ScenePaletteChips::set(
    std::vector<pellanor::RGB> colors, std::optional<std::vector<double>> shares, std::set<int> excluded)
{
    m_colors = std::move(colors);
    m_shares = std::move(shares);
    m_excluded = std::move(excluded);
    update();
}

QSize ScenePaletteChips::sizeHint() const
{
    // The height is the chip's 64, a gap of 4 and one caption line. Painting and hit testing use
    // the same 64 and 4, so these numbers change together.
    return { 320, 64 + 4 + QFontMetrics(textFont(TextStyle::caption)).height() };
}

QSize ScenePaletteChips::minimumSizeHint() const
{
    return { 60, sizeHint().height() };
}

// Splits the width into equal chips with gaps of 6. At 320 wide, five chips get (320 - 24) / 5 =
// 59.2 each, and the second starts at 65.2. An empty list counts as one chip, which avoids a
// division by zero.
QRectF ScenePaletteChips::chipRect(int position) const
{
    const int count = std::max<int>(int(m_colors.size()), 1);
    const double width = (double(this->width()) - 6.0 * (count - 1)) / count;
    return { position * (width + 6), 0, std::max(width, 1.0), 64 };
}

int ScenePaletteChips::chipAt(const QPoint &point) const
{
    for (int i = 0; i < int(m_colors.size()); ++i) {
        // The area is stretched down over the caption, so a click on the text counts for its chip.
        // A point in a gap between chips belongs to none and gives -1.
        if (chipRect(i).adjusted(0, 0, 0, 4 + QFontMetrics(textFont(TextStyle::caption)).height()).contains(point)) {
            return i;
        }
    }
    return -1;
}

QString ScenePaletteChips::helpAt(int position) const
{
    // chipAt's -1 comes through here and gives an empty text, which the tooltip handler takes as a
    // request to hide.
    if (position < 0 || position >= int(m_colors.size())) {
        return {};
    }
    return PaletteComposing::chipHelp(m_colors[std::size_t(position)], m_clickable, m_excluded.contains(position));
}

void ScenePaletteChips::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont caption = figureFont(TextStyle::caption); // hex codes and shares
    for (int i = 0; i < int(m_colors.size()); ++i) {
        const pellanor::RGB &color = m_colors[std::size_t(i)];
        const QRectF chip = chipRect(i);
        const bool excluded = m_excluded.contains(i);
        // Only the chip fades. The opacity is back at 1 before the symbol and the caption, so both
        // stay readable on an excluded colour.
        painter.setOpacity(excluded ? 0.35 : 1.0);
        painter.setBrush(colorFromRGB(color));
        painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.1), 1));
        // The half pixel inset keeps the outline, 1 wide, inside the chip instead of straddling
        // its edge.
        painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setOpacity(1.0);
        if (excluded) {
            // The symbol stands over the faded chip at full strength, on a soft shadow, in white where white shows
            // on what the chip shows as, else the least step towards black: faded, a pale colour would swallow it.
            const QRectF box(chip.center() - QPointF(10, 10), QSizeF(20, 20));
            // The same 0.35 as the painter's opacity above, so the contrast is worked out against
            // the colour that is really seen. If one changes, the other must too.
            const QColor faded = mixed(palette().color(QPalette::Window), colorFromRGB(color), 0.35);
            paintSymbolShadow(painter, u"eye.slash", box, withAlpha(Theme::color(Theme::shadow, palette()), 0.33), 2);
            paintSymbol(painter, u"eye.slash", box,
                readableOn(Theme::color(Theme::labelOnPicture, palette()), std::vector { faded },
                    Theme::minimumSymbolContrast + 0.3));
        }
        painter.setFont(caption);
        painter.setPen(Theme::color(Theme::secondaryLabel, palette()));
        painter.drawText(QRectF(chip.left(), chip.bottom() + 4, chip.width(), height() - chip.bottom() - 4),
            Qt::AlignHCenter | Qt::AlignTop, PaletteComposing::chipLabel(color, m_shares, std::size_t(i)));
    }
}

void ScenePaletteChips::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    const int position = chipAt(event->position().toPoint());
    if (m_clickable && event->button() == Qt::LeftButton && position >= 0) {
        // Only reports the position. The chip's look changes when the owner calls set with the new
        // exclusions.
        emit toggled(position);
    }
}

bool ScenePaletteChips::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = helpAt(chipAt(help->pos()));
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

// Creates the controls, connects them and ends with changed, which uses the picker's group, the
// buttons and the grid and so needs them to exist.
ScenePaletteComposer::ScenePaletteComposer(ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bridge(bridge)
{
    setObjectName(u"scenePaletteComposer"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // A grouped form of a fixed height, lower by the row it hides without the palette.
    m_form = new SceneCardBackground;
    m_form->setObjectName(u"composerForm"_s);
    m_form->setFixedHeight(formHeight(true));
    auto *form = new QFormLayout(m_form);
    form->setContentsMargins(14, 20, 14, 20);
    form->setVerticalSpacing(20);
    m_picker = new SceneGroupPicker(bridge, u"Room or zone"_s);
    connect(m_picker, &SceneGroupPicker::chosen, this, [this](const std::optional<std::string> &id) {
        // The group is switched before the signal goes out, so a listener that asks the composer
        // already finds the new one.
        setGroupID(id);
        emit groupChosen(id);
    });
    m_name = new QLineEdit;
    m_name->setObjectName(u"composerName"_s);
    // textEdited comes from typing only. A name set through setName is not reported back as the
    // user's edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { emit nameEdited(text); });
    m_brightness = new BrightnessSlider;
    m_brightness->setTint(Theme::color(Theme::yellow, palette()));
    m_brightness->setFixedHeight(22);
    m_brightness->setMaximumWidth(260);
    m_brightness->setValue(m_settings.brightness);
    connect(m_brightness, &BrightnessSlider::valueEdited, this, [this](double percent) { setBrightness(percent); });
    m_includePalette = new QCheckBox(u"Include palette for dynamic mode"_s);
    m_includePalette->setChecked(true);
    connect(m_includePalette, &QCheckBox::toggled, this, [this](bool on) { setIncludePalette(on); });
    m_autoDynamic = new QCheckBox(u"Start dynamically when recalled"_s);
    connect(m_autoDynamic, &QCheckBox::toggled, this, [this](bool on) { m_settings.autoDynamic = on; });
    m_recall = new QCheckBox(u"Recall after creating"_s);
    m_recall->setChecked(true);
    connect(m_recall, &QCheckBox::toggled, this, [this](bool on) { m_recallAfter = on; });
    form->addRow(u"Room or zone"_s, m_picker);
    form->addRow(u"Scene name"_s, m_name);
    form->addRow(u"Brightness"_s, m_brightness);
    form->addRow(QString(), m_includePalette);
    form->addRow(QString(), m_autoDynamic);
    form->addRow(QString(), m_recall);
    column->addWidget(m_form);

    m_lightSection = new QWidget;
    auto *section = new QVBoxLayout(m_lightSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);
    auto *controls = new QHBoxLayout;
    m_count = new QLabel;
    m_count->setObjectName(u"composerLightCount"_s);
    m_count->setFont(textFont(TextStyle::headline, QFont::DemiBold));
    controls->addWidget(m_count);
    controls->addStretch(1);
    m_shuffle = new QPushButton(symbolIcon(u"shuffle"), u"Shuffle"_s);
    m_shuffle->setToolTip(u"Rotate which light gets which colour"_s);
    connect(m_shuffle, &QPushButton::clicked, this, [this] { shuffle(); });
    controls->addWidget(m_shuffle);
    m_previewButton = new QToolButton;
    m_previewButton->setObjectName(u"composerPreview"_s);
    m_previewButton->setCheckable(true);
    m_previewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_previewButton->setText(u"Preview"_s);
    m_previewButton->setIcon(symbolIcon(u"eye"));
    m_previewButton->setToolTip(u"Show it on the lights now (restored when you turn preview off)"_s);
    // clicked and not toggled: showPreviewState sets the checked state from code, which must not
    // switch the preview again.
    connect(m_previewButton, &QToolButton::clicked, this, [this](bool on) { setPreview(on); });
    controls->addWidget(m_previewButton);
    section->addLayout(controls);
    m_grid = new QWidget;
    m_grid->setObjectName(u"composerGrid"_s);
    new AdaptiveGridLayout(190, 100000, 8, m_grid);
    section->addWidget(m_grid);
    column->addWidget(m_lightSection);

    auto *createRow = new QHBoxLayout;
    createRow->addStretch(1);
    m_create = makeProminentButton(u"Create Scene"_s);
    m_create->setObjectName(u"composerCreate"_s);
    m_create->setIcon(symbolIcon(u"plus.circle.fill"));
    connect(m_create, &QPushButton::clicked, this, [this] { create(); });
    createRow->addWidget(m_create);
    column->addLayout(createRow);

    for (const pellanor::ResourceType &type : std::initializer_list<pellanor::ResourceType> {
             pellanor::ResourceType::light, pellanor::ResourceType::room, pellanor::ResourceType::zone,
             pellanor::ResourceType::device }) {
        // Changes on the bridge can add, remove or alter the group's lights, so the spread is
        // worked out again. When it comes out the same, changed stops before the grid.
        connect(&bridge.bucket(type), &pellanor::ResourceBucket::rawChanged, this, [this] { changed(); });
    }
    changed();
}

ScenePaletteComposer::~ScenePaletteComposer()
{
    if (m_job) {
        m_job->release();
    }
    if (m_preview) {
        // Uses only m_restore and the bridge, no widget, so the bridge must outlive the composer.
        // A preview already ended by hiding has cleared m_preview and is not restored twice.
        restoreLights(); // a page torn down mid-preview still puts the lights back
    }
}

// Hiding the page ends the preview, and showing it again does not start it anew. The flag drops
// before the writes, so a change arriving meanwhile cannot apply the colours again.
void ScenePaletteComposer::hideEvent(QHideEvent *event)
{
    if (m_preview) {
        m_preview = false;
        restoreLights();
        showPreviewState();
    }
    QWidget::hideEvent(event);
}

void ScenePaletteComposer::setColors(std::vector<pellanor::XY> colors)
{
    m_colors = std::move(colors);
    changed();
}

// The picker calls this as well as the owner. Choosing the same group again returns early, so a
// running preview goes on undisturbed.
void ScenePaletteComposer::setGroupID(std::optional<std::string> id)
{
    if (id == m_groupID) {
        return;
    }
    // The room change is settled first: the captured lights go back and the preview ends, so the new room's
    // lights, never captured, get no write.
    if (m_preview) {
        m_preview = false;
        showPreviewState();
        restoreLights();
    }
    m_groupID = std::move(id);
    m_picker->setSelection(m_groupID);
    changed();
}

QString ScenePaletteComposer::name() const
{
    return m_name->text();
}

void ScenePaletteComposer::setName(const QString &name)
{
    // Writing the same text again would move the cursor to the end, which disturbs a user who is
    // typing when the name comes back from the owner.
    if (m_name->text() != name) {
        m_name->setText(name);
    }
}

void ScenePaletteComposer::setBrightness(double percent)
{
    // Kept from 1 to 100, so 0 becomes 1. The slider is then set to the clamped value and shows
    // what the scene will use.
    m_settings.brightness = std::clamp(percent, 1.0, 100.0);
    m_brightness->setValue(m_settings.brightness);
    changed();
}

// The checkbox calls this and is set by it. toggled fires only on a real change, so the round ends
// after one step. The lights' own colours do not depend on the palette, so changed is not needed.
void ScenePaletteComposer::setIncludePalette(bool on)
{
    m_settings.includePalette = on;
    m_includePalette->setChecked(on);
    m_autoDynamic->setVisible(on);
    m_form->setFixedHeight(formHeight(on));
}

int ScenePaletteComposer::formHeight(bool includePalette)
{
    // The 40 between the two heights make up for the hidden row for starting dynamically and its
    // spacing.
    return includePalette ? 290 : 250;
}

void ScenePaletteComposer::setRecallAfter(bool on)
{
    m_recallAfter = on;
    m_recall->setChecked(on);
}

void ScenePaletteComposer::shuffle()
{
    // Moves the rotation on by one and keeps it, so later colour or group changes are spread with
    // the same offset. A single colour would look the same in every rotation, which is why the
    // button needs two.
    ++m_settings.offset;
    changed();
}

// Spreads the colours over the lights the group has now. It passes distribute the same arguments
// as the draft does, so the grid, the preview and the saved scene agree. Empty without a group.
std::vector<SceneLightDraft> ScenePaletteComposer::distributed() const
{
    const std::optional<pellanor::HueGroup> group = SceneGroups::group(m_bridge, m_groupID);
    if (!group) {
        return {};
    }
    return pellanor::SceneTools::distribute(
        m_colors, SceneGroups::lightsIn(m_bridge, *group), m_settings.brightness, m_settings.offset);
}

std::optional<pellanor::SceneDraft> ScenePaletteComposer::currentDraft() const
{
    const std::optional<pellanor::HueGroup> group = SceneGroups::group(m_bridge, m_groupID);
    if (!group) {
        return std::nullopt;
    }
    return PaletteComposing::draft(
        m_colors, *group, SceneGroups::lightsIn(m_bridge, *group), pellanor::toStdString(m_name->text()), m_settings);
}

// The buttons are updated before the early return, since m_busy or the number of colours can
// change while the spread stays the same.
void ScenePaletteComposer::changed()
{
    const std::optional<pellanor::HueGroup> group = SceneGroups::group(m_bridge, m_groupID);
    m_lightSection->setVisible(group.has_value());
    m_shuffle->setEnabled(m_colors.size() >= 2);
    m_create->setEnabled(group && !m_colors.empty() && !m_busy);
    const std::vector<SceneLightDraft> drafts = distributed();
    // The same spread needs no new cells and no new writes. This also breaks a loop: if the
    // preview's writes come back as bucket changes, the spread is unchanged and nothing is sent
    // again. The count check catches a grid that does not match m_shown.
    if (drafts == m_shown && m_grid->layout()->count() == int(drafts.size())) {
        return;
    }
    m_shown = drafts;
    rebuildGrid();
    if (m_preview) {
        apply();
    }
}

void ScenePaletteComposer::rebuildGrid()
{
    m_count->setText(lightCount(m_shown.size()));
    QLayout *layout = m_grid->layout();
    // The cells are deleted at once and not later, because they hold no control that could have
    // asked for the rebuild. The widget goes first, as it is reached through its item.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SceneLightDraft &draft : m_shown) {
        auto *cell = new QWidget;
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new SceneActionSwatch(draft, 22));
        row->addLayout(sceneLightTexts(m_bridge, draft), 1);
        layout->addWidget(cell);
    }
}

void ScenePaletteComposer::setPreview(bool on)
{
    if (on == m_preview) {
        return;
    }
    if (on) {
        // Captures every light before the first write. Later colour changes apply again without
        // capturing, so turning preview off brings back the look from before it began, not an
        // earlier preview.
        m_restore.clear();
        if (const auto group = SceneGroups::group(m_bridge, m_groupID)) {
            for (const pellanor::Light &light : SceneGroups::lightsIn(m_bridge, *group)) {
                m_restore.push_back(SceneLightDraft::capturing(light));
            }
        }
        m_preview = true;
        apply();
    } else {
        m_preview = false;
        restoreLights();
    }
    showPreviewState();
}

void ScenePaletteComposer::showPreviewState()
{
    // Every way a preview ends comes through here, so the button's state and symbol never go stale.
    m_previewButton->setChecked(m_preview);
    m_previewButton->setIcon(symbolIcon(m_preview ? u"eye.fill" : u"eye"));
}

// Sends each light its draft. The bridge's present light goes along, so the body is built for what
// that light is.
void ScenePaletteComposer::apply()
{
    for (const SceneLightDraft &draft : distributed()) {
        const auto light = m_bridge.light(draft.id);
        m_bridge.update(pellanor::ResourceType::light, draft.id, draft.lightBody(light.get()));
    }
}

void ScenePaletteComposer::restoreLights()
{
    // Goes by the captured ids and not by the current group, so it still reaches the right lights
    // when the group has changed. Clearing the list afterwards keeps a second call from writing
    // again.
    for (const SceneLightDraft &captured : m_restore) {
        const auto light = m_bridge.light(captured.id);
        m_bridge.update(pellanor::ResourceType::light, captured.id, PaletteComposing::restoreBody(captured, light.get()));
    }
    m_restore.clear();
}

void ScenePaletteComposer::create()
{
    std::optional<pellanor::SceneDraft> made = currentDraft();
    // The checks repeat the button's conditions, and the draft is empty without a group, so a
    // direct call cannot save an incomplete scene or start a second job.
    if (!made || m_busy || m_colors.empty()) {
        return;
    }
    if (m_job) {
        m_job->release(); // an earlier try that failed
    }
    m_job = SceneSaveJob::create(m_bridge, m_model, std::move(*made), m_recallAfter);
    // previewing is the state when the save began. A failed save leaves the preview and its
    // captures alone, so the lights can still be put back.
    connect(m_job, &PageJob::finished, this, [this, previewing = m_preview] {
        const bool created = m_job->succeeded();
        if (created && previewing) {
            // The lights now show the new scene: nothing to put back.
            m_restore.clear();
            m_preview = false;
            showPreviewState();
        }
        // Cleared before changed, which enables the create button only while m_busy is false.
        // After a failure the user can then try again.
        m_busy = false;
        changed();
        emit createFinished(created);
        if (created) {
            // Leaving the page comes last, after the page has updated itself and its listeners
            // have heard the result. A failed save stays here with its entries.
            m_model.setPath({});
        }
    });
    // Set before the start, so a job that finishes within start is not followed by a flag that
    // stays true.
    m_busy = true;
    m_create->setEnabled(false);
    m_job->start();
}

}
