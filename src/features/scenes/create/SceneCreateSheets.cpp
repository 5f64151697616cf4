/*
 * Turns the state of the bridge's lights, or an existing scene, into a scene draft and offers both
 * as sheets. The `SceneCreation` functions work out drafts, palettes and names from the store; the
 * sheets show the resulting lights in a grid and give the draft to a `SceneSaveJob`. Both sheets
 * work alike: picking a group suggests a new name, and `refresh` rebuilds the preview on each
 * store change. `m_busy` keeps a second save from starting while one runs, and a failed job leaves
 * the sheet open for another try.
 */
#include "features/scenes/create/SceneCreateSheets.h"

#include <numeric>

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/SceneGroups.h"
#include "features/scenes/SceneInspector.h"
#include "features/scenes/SceneJobs.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/SmartSceneWeek.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneMapping.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Buttons.h"
#include "shared/StandardKeys.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SceneLightDraft;
using pellanor::SceneLightMode;

namespace vantrelisk
{

namespace SceneCreation
{

// Not unique by itself: the callers pass it through `uniqueName` for the chosen group.
QString snapshotName(const QTime &time)
{
    return u"Snapshot "_s + SmartSceneWeek::shortTime(time);
}

// Gathers the colours of the lit lights and gives the palette their average brightness. With one
// light at 40, one at 80 and one off, the level is 60, since the off light is skipped before it is
// counted.
pellanor::ScenePaletteDraft paletteFromLights(const std::vector<SceneLightDraft> &lights)
{
    std::vector<pellanor::XY> colors;
    std::vector<double> brightness;
    std::optional<std::int64_t> white;
    for (const SceneLightDraft &light : lights) {
        if (!light.on) {
            continue; // off lights are in the scene, not in its palette
        }
        // Counted for each lit light, also for one whose mode adds neither a colour nor a white
        // below.
        brightness.push_back(light.brightness);
        if (light.mode == SceneLightMode::gradient) {
            colors.insert(colors.end(), light.gradientPoints.begin(), light.gradientPoints.end());
        } else if (light.mode == SceneLightMode::color) {
            colors.push_back(light.xy);
        } else if (light.mode == SceneLightMode::temperature && !white) {
            // Only the first white is kept; `!white` makes later ones pass without effect, so the
            // palette gets at most one temperature.
            white = light.mirek;
        }
    }
    // With no lit light there is nothing to average, and 80 stands in, which also avoids dividing
    // by zero.
    const double level = brightness.empty()
        ? 80
        : std::accumulate(brightness.begin(), brightness.end(), 0.0) / double(brightness.size());
    pellanor::ScenePaletteDraft palette = pellanor::ScenePaletteDraft::from(colors, level);
    if (white) {
        palette.temperatures = { { .mirek = *white, .brightness = level } };
    }
    // Without a colour or a white the caller gets a default-made palette, not one that carries
    // only a level.
    if (!palette.hasColorsOrWhites()) {
        return {};
    }
    return palette;
}

// Captures each light of the group as it is in the store now. An unknown group still gives a draft
// with its name and speed but no lights, so the sheets look the group up before they rely on the
// result.
pellanor::SceneDraft currentStateDraft(
    pellanor::BridgeConnection &bridge, const std::string &groupID, const std::string &name, bool includePalette)
{
    pellanor::SceneDraft draft;
    draft.name = name;
    if (const auto group = SceneGroups::group(bridge, groupID)) {
        draft.group = group->ref();
        for (const pellanor::Light &light : SceneGroups::lightsIn(bridge, *group)) {
            draft.lights.push_back(SceneLightDraft::capturing(light));
        }
    }
    draft.speed = 0.6;
    draft.autoDynamic = false;
    if (includePalette) {
        // Has to come after the loop above, because the palette is worked out from the lights just
        // captured.
        draft.palette = paletteFromLights(draft.lights);
    }
    return draft;
}

// Gives the draft for a copy of the scene in the target group, or nothing when the scene is not in
// the store, can't be read as a draft, or the target group isn't found. In the scene's own group
// the lights stay as they were read; for another group they are mapped onto that group's lights.
std::optional<pellanor::SceneDraft> duplicateDraft(pellanor::BridgeConnection &bridge, const std::string &sceneID,
    const std::optional<std::string> &groupID, const std::string &name)
{
    const pellanor::JSONValue *raw = bridge.bucket(pellanor::ResourceType::scene).find(sceneID);
    if (!raw) {
        return std::nullopt;
    }
    std::optional<pellanor::SceneDraft> draft = pellanor::SceneDraft::read(*raw);
    const std::optional<pellanor::HueGroup> target = SceneGroups::group(bridge, groupID);
    if (!draft || !target) {
        return std::nullopt;
    }
    draft->name = name;
    // Same group, so the actions already name the right lights and mapping could only shuffle
    // them.
    if (target->id == draft->group.rid) {
        return draft;
    }
    std::vector<pellanor::SceneSourceAction> sources;
    for (const SceneLightDraft &action : draft->lights) {
        const auto light = bridge.light(action.id);
        std::optional<std::string> archetype;
        if (light && light->metadata && light->metadata->archetype) {
            archetype = *light->metadata->archetype;
        }
        // A light that has left the store still takes part, with an empty name and no archetype,
        // so its look is not lost to the mapping.
        sources.push_back({ .name = light ? light->name() : std::string(), .archetype = archetype, .draft = action });
    }
    draft->group = target->ref();
    // Replaces the actions as a whole: those read from the scene name lights of the old group.
    // Group and lights have to change together.
    draft->lights = pellanor::SceneTools::map(sources, SceneGroups::lightsIn(bridge, *target));
    return draft;
}

// Adds " copy" only within the scene's own group: "Relax" is suggested as "Relax copy" there and
// as "Relax" in another room, before `uniqueName` checks it against the target group. If the scene
// is gone, "Scene" takes the place of its name, and an empty `groupID` then counts as its own
// group.
std::string duplicateName(
    pellanor::BridgeConnection &bridge, const std::string &sceneID, const std::optional<std::string> &groupID)
{
    const auto scene = bridge.scene(sceneID);
    const std::string sourceName = scene ? scene->name() : std::string("Scene");
    const std::optional<std::string> own = scene ? std::optional(scene->group.rid) : std::nullopt;
    return SceneGroups::uniqueName(groupID == own ? sourceName + " copy" : sourceName, groupID, bridge);
}

}

namespace
{

QWidget *lightCell(pellanor::BridgeConnection &bridge, const SceneLightDraft &draft)
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SceneActionSwatch(draft, 20), 0, Qt::AlignVCenter);
    row->addLayout(sceneLightTexts(bridge, draft), 1);
    return cell;
}

// The scrolling grid of light cells inside a titled block, at most `maxHeight` high.
SceneEditorSection *lightPreview(const QString &title, int maxHeight, QWidget *&grid)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The height limit travels with the scroll area as a property, because `fillGrid` receives
    // only the grid and reads the limit back from there.
    scroll->setProperty("limit", maxHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Handed back through the reference so that the sheet can refill the grid later without
    // rebuilding the block.
    grid = new QWidget;
    grid->setObjectName(u"lightGrid"_s);
    auto *cells = new AdaptiveGridLayout(200, 100000, 8, grid);
    cells->setRowSpacing(6);
    scroll->setWidget(grid);
    return new SceneEditorSection(title, scroll);
}

// Throws away the old cells and makes new ones, then fits the scroll area to them. It is called on
// each refresh, so no pointer to a cell may be kept between calls.
void fillGrid(QWidget *grid, pellanor::BridgeConnection &bridge, const std::vector<SceneLightDraft> &drafts)
{
    QLayout *layout = grid->layout();
    // `takeAt` hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both have to go, the widget first while the item can still name it.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SceneLightDraft &draft : drafts) {
        layout->addWidget(lightCell(bridge, draft));
    }
    // The block is as tall as its cells, up to its limit, and scrolls beyond it.
    for (QWidget *up = grid->parentWidget(); up; up = up->parentWidget()) {
        // The scroll area is not the grid's direct parent, since Qt puts its widget inside a
        // viewport; hence the walk upwards.
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            // Before the sheet is first laid out the viewport has no useful width, so at least 516
            // is assumed; too small a width would give too few columns and too great a height.
            const int width = std::max(scroll->viewport()->width(), 516);
            const int needed = layout->heightForWidth(width);
            // With a limit of 180, cells that need 90 give a height of 90 and cells that need 240
            // give 180. An empty grid still gets 1.
            scroll->setFixedHeight(std::min(std::max(needed, 1), scroll->property("limit").toInt()));
            break;
        }
    }
}

QWidget *header(QWidget *leading, QLabel *&title, const QString &subtitle)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    title = new QLabel;
    // The duplicate sheet puts a scene's name in the title; as plain text, markup characters in it
    // are shown as typed.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(u"sheetTitle"_s);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    auto *sub = new QLabel(subtitle);
    sub->setWordWrap(true);
    sub->setFont(textFont(TextStyle::callout));
    setTextRole(sub, Theme::secondaryLabel);
    texts->addWidget(title);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    return box;
}

// Only Cancel is wired here. The action button comes back through `button`, and the sheet connects
// it to its own save.
QHBoxLayout *buttonRow(QDialog *sheet, const QString &action, QPushButton *&button)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s);
    cancel->setObjectName(u"cancelButton"_s);
    setStandardShortcut(cancel, QKeySequence::Cancel);
    // The lambda holds a guarded pointer, so a click that comes after the dialog is gone does
    // nothing.
    QPointer<QDialog> owner(sheet);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [owner] {
        if (owner) {
            owner->reject();
        }
    });
    button = makeProminentButton(action);
    button->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(button);
    return row;
}

// `widget` is the context of the connections, so Qt drops them when it is destroyed, and a
// `refresh` that captures the sheet isn't called after that.
void watchStore(QWidget *widget, pellanor::BridgeConnection &bridge, const std::function<void()> &refresh)
{
    for (const pellanor::ResourceType &type : std::initializer_list<pellanor::ResourceType> {
             pellanor::ResourceType::light, pellanor::ResourceType::room, pellanor::ResourceType::zone,
             pellanor::ResourceType::scene, pellanor::ResourceType::device }) {
        QObject::connect(&bridge.bucket(type), &pellanor::ResourceBucket::rawChanged, widget, refresh);
    }
}

// A grouped form of a fixed height that does not scroll.
QWidget *groupedForm(const QString &name, int height)
{
    auto *card = new SceneCardBackground;
    card->setObjectName(name);
    card->setFixedHeight(height);
    // Has to stay the card's own layout: the sheets get the form back by casting `layout()` to
    // `QFormLayout` without a check.
    auto *form = new QFormLayout(card);
    form->setContentsMargins(14, 20, 14, 20);
    form->setVerticalSpacing(20);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return card;
}

QLabel *symbolLabel(QStringView symbol)
{
    auto *label = new QLabel;
    label->setPixmap(symbolIcon(symbol, Theme::color(Theme::accent, label->palette())).pixmap(34, 34));
    return label;
}

}

// A sheet can be closed while its job still runs. The job is released, not deleted, and its
// `finished` connection ends with the sheet, which is the connection's context.
SceneSaveCurrentSheet::~SceneSaveCurrentSheet()
{
    if (m_job) {
        m_job->release();
    }
}

SceneSaveCurrentSheet::SceneSaveCurrentSheet(QDialog &sheet, std::optional<std::string> initialGroupID,
    ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_sheet(&sheet)
    , m_model(model)
    , m_bridge(bridge)
{
    setObjectName(u"saveCurrentSheet"_s);
    sheet.setWindowTitle(u"Save Current State as Scene"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    QLabel *title = nullptr;
    column->addWidget(header(symbolLabel(u"camera.metering.matrix"), title,
        u"Captures on/off, brightness, colour or white, gradients and effects for every light in the room or zone."_s));
    title->setText(u"Save Current State as Scene"_s);

    auto *formCard = groupedForm(u"saveCurrentForm"_s, 210);
    auto *form = static_cast<QFormLayout *>(formCard->layout());
    m_picker = new SceneGroupPicker(bridge, u"Room or zone"_s);
    m_name = new QLineEdit;
    m_name->setObjectName(u"sceneName"_s);
    m_includePalette = new QCheckBox(u"Add a dynamic palette from the lights\u2019 colours"_s);
    m_includePalette->setChecked(true);
    m_openEditor = new QCheckBox(u"Open in editor after saving"_s);
    form->addRow(u"Room or zone"_s, m_picker);
    form->addRow(u"Name"_s, m_name);
    form->addRow(QString(), m_includePalette);
    form->addRow(QString(), m_openEditor);
    column->addWidget(formCard);

    // The title starts empty; `refresh` fills in the number of lights.
    m_preview = lightPreview(QString(), 180, m_grid);
    column->addWidget(m_preview);
    column->addStretch(1);
    column->addLayout(buttonRow(&sheet, u"Save Scene"_s, m_save));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_picker, &SceneGroupPicker::chosen, this, [this](const std::optional<std::string> &id) { setGroupID(id); });
    watchStore(this, bridge, [this] { refresh(); });

    // Without a given group the first room is taken. If there are no rooms either, the id stays
    // empty, and `refresh` hides the preview and disables Save.
    if (!initialGroupID) {
        const auto rooms = bridge.rooms();
        if (!rooms->empty()) {
            initialGroupID = rooms->front().id;
        }
    }
    // Set directly and not through `setGroupID`, which returns early on an unchanged id: with no
    // group at all it would skip the first name and the first refresh.
    m_groupID = initialGroupID;
    m_picker->setSelection(m_groupID);
    m_name->setText(pellanor::toQString(SceneGroups::uniqueName(
        pellanor::toStdString(SceneCreation::snapshotName(QTime::currentTime())), m_groupID, bridge)));
    refresh();
}

// A new group brings a newly suggested name, which replaces what was typed. The early return keeps
// the typed name when the same group is picked again.
void SceneSaveCurrentSheet::setGroupID(std::optional<std::string> id)
{
    if (id == m_groupID) {
        return;
    }
    m_groupID = std::move(id);
    m_picker->setSelection(m_groupID);
    m_name->setText(pellanor::toQString(SceneGroups::uniqueName(
        pellanor::toStdString(SceneCreation::snapshotName(QTime::currentTime())), m_groupID, m_bridge)));
    refresh();
}

// Runs on store changes, on a new group and at both ends of a save. It leaves the name field
// alone, so typing survives changes in the store.
void SceneSaveCurrentSheet::refresh()
{
    const std::optional<pellanor::HueGroup> group = SceneGroups::group(m_bridge, m_groupID);
    m_preview->setVisible(group.has_value());
    m_save->setEnabled(group && !m_busy);
    if (!group) {
        return;
    }
    // The preview shows only lights, so the draft is made without a name or a palette.
    const pellanor::SceneDraft draft = SceneCreation::currentStateDraft(m_bridge, group->id, {}, false);
    m_preview->setTitle(lightCount(draft.lights.size()));
    fillGrid(m_grid, m_bridge, draft.lights);
}

void SceneSaveCurrentSheet::save()
{
    // The group is looked up again because it may have left the store since the last refresh.
    // `m_busy` also ensures that a job found below has already finished.
    const std::optional<pellanor::HueGroup> group = SceneGroups::group(m_bridge, m_groupID);
    if (!group || m_busy) {
        return;
    }
    // Captured anew at the click, so the scene gets the state the store holds now, this time with
    // the name and, if ticked, the palette.
    pellanor::SceneDraft draft = SceneCreation::currentStateDraft(
        m_bridge, group->id, pellanor::toStdString(m_name->text()), m_includePalette->isChecked());
    if (m_job) {
        m_job->release(); // an earlier try that failed
    }
    m_job = SceneSaveJob::create(m_bridge, m_model, std::move(draft), false);
    // Connected before `start`, so even a job that finishes at once is heard. The editor choice is
    // copied here, and changing the box during the save has no effect.
    connect(m_job, &PageJob::finished, this, [this, openEditor = m_openEditor->isChecked()] {
        // Success without a scene id counts as failure, both for closing the sheet and for the
        // `finished` signal, since there is no scene to open.
        const std::optional<std::string> id = m_job->succeeded() ? m_job->sceneID() : std::nullopt;
        m_busy = false;
        refresh();
        if (id) {
            // The sheet closes before the editor is pushed, so the page does not open behind it.
            // On failure neither happens, and the refresh above has enabled Save again.
            if (m_sheet) {
                m_sheet->accept();
            }
            if (openEditor) {
                m_model.push(SceneRoute { .kind = SceneRoute::Kind::edit, .id = *id, .file = nullptr });
            }
        }
        emit finished(id.has_value());
    });
    // Has to be set before `start`: if the job finished within that call, setting it afterwards
    // would leave the sheet busy for good.
    m_busy = true;
    refresh();
    m_job->start();
}

// As in the other sheet, a job still running at this point is released and its result no longer
// reaches the sheet.
SceneDuplicateSheet::~SceneDuplicateSheet()
{
    if (m_job) {
        m_job->release();
    }
}

SceneDuplicateSheet::SceneDuplicateSheet(QDialog &sheet, std::string sceneID, ScenesModel &model,
    pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_sheet(&sheet)
    , m_model(model)
    , m_bridge(bridge)
    , m_sceneID(std::move(sceneID))
{
    setObjectName(u"duplicateSheet"_s);
    sheet.setWindowTitle(u"Duplicate Scene"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    auto *art = new SceneArtwork;
    art->setFixedSize(54, 54);
    // Kept under a more general type; `refresh` casts it back, which holds as long as nothing but
    // a `SceneArtwork` is stored here.
    m_art = art;
    column->addWidget(header(art, m_title,
        u"Copy to the same room, or another room or zone \u2014 lights are matched by name, then type, and the rest "
        u"of the look is spread across the new lights."_s));

    auto *formCard = groupedForm(u"duplicateForm"_s, 120);
    auto *form = static_cast<QFormLayout *>(formCard->layout());
    m_picker = new SceneGroupPicker(bridge, u"Copy to"_s);
    m_name = new QLineEdit;
    m_name->setObjectName(u"sceneName"_s);
    form->addRow(u"Copy to"_s, m_picker);
    form->addRow(u"Name"_s, m_name);
    column->addWidget(formCard);

    m_preview = lightPreview(u"Preview"_s, 200, m_grid);
    column->addWidget(m_preview);
    column->addStretch(1);
    column->addLayout(buttonRow(&sheet, u"Duplicate"_s, m_duplicate));
    connect(m_duplicate, &QPushButton::clicked, this, [this] { duplicate(); });
    connect(m_picker, &SceneGroupPicker::chosen, this, [this](const std::optional<std::string> &id) { setGroupID(id); });
    // The typed name is part of the draft, so each edit works the result out again.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refresh(); });
    watchStore(this, bridge, [this] { refresh(); });

    const auto scene = bridge.scene(m_sceneID);
    // Starts in the scene's own group, so the first suggestion has " copy" added. This has to be
    // set before the name is worked out from it.
    m_groupID = scene ? std::optional(scene->group.rid) : std::nullopt;
    m_picker->setSelection(m_groupID);
    m_name->setText(pellanor::toQString(SceneCreation::duplicateName(bridge, m_sceneID, m_groupID)));
    refresh();
}

void SceneDuplicateSheet::setGroupID(std::optional<std::string> id)
{
    if (id == m_groupID) {
        return;
    }
    m_groupID = std::move(id);
    m_picker->setSelection(m_groupID);
    m_name->setText(pellanor::toQString(SceneCreation::duplicateName(m_bridge, m_sceneID, m_groupID)));
    // Needed although `setText` can trigger a refresh through `textChanged`: that signal stays
    // silent when the text is unchanged. Going from one other room to a second may suggest "Relax"
    // both times, yet the lights differ.
    refresh();
}

// Reads the scene again each time, so the title and artwork follow a rename or new colours while
// the sheet is open. The name field isn't touched.
void SceneDuplicateSheet::refresh()
{
    const auto scene = m_bridge.scene(m_sceneID);
    m_title->setText(u"Duplicate \u201C"_s + (scene ? pellanor::toQString(scene->name()) : QString()) + u"\u201D"_s);
    static_cast<SceneArtwork *>(m_art)->set(scene ? SceneMetrics::artColors(*scene) : std::vector<pellanor::RGB> {},
        100, false, 10);
    // The same function gives the preview and the saved copy, so the grid shows the mapped lights
    // that would be written. No result hides the preview and disables the button.
    const std::optional<pellanor::SceneDraft> result = SceneCreation::duplicateDraft(
        m_bridge, m_sceneID, m_groupID, pellanor::toStdString(m_name->text()));
    m_preview->setVisible(result.has_value());
    m_duplicate->setEnabled(result && !m_busy);
    if (result) {
        fillGrid(m_grid, m_bridge, result->lights);
    }
}

void SceneDuplicateSheet::duplicate()
{
    // Built before the refresh below and held locally, so the job gets the group, name and lights
    // as they were at the click.
    std::optional<pellanor::SceneDraft> result = SceneCreation::duplicateDraft(
        m_bridge, m_sceneID, m_groupID, pellanor::toStdString(m_name->text()));
    if (!result || m_busy) {
        return;
    }
    // Set before the refresh, which then disables the button, and before `start`, whose `finished`
    // handler clears it again.
    m_busy = true;
    refresh();
    if (m_job) {
        m_job->release(); // an earlier try that failed
    }
    m_job = SceneSaveJob::create(m_bridge, m_model, std::move(*result), false);
    connect(m_job, &PageJob::finished, this, [this] {
        const bool created = m_job->succeeded();
        m_busy = false;
        // Runs after `m_busy` is cleared, so after a failure the button works again and the sheet
        // stays open with its name and group.
        refresh();
        if (created && m_sheet) {
            m_sheet->accept();
        }
        emit finished(created);
    });
    m_job->start();
}

}
