/*
 * Builds the page that edits one scene: a sidebar with the name, palette and lights, and a detail
 * pane for the selected item. Edits work on m_draft and are compared with m_original; the edit
 * methods pass a changed copy to setDraft, which writes it to the lights during a live preview and
 * then calls refresh to bring the widgets in line. A preview captures the lights before its first
 * write and puts them back when it is switched off or the page is hidden or destroyed. save sends
 * a copy of the draft through a job, and success makes that copy the new m_original.
 */
#include "features/scenes/editor/SceneEditorView.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>


#include "features/scenes/SceneArtwork.h"
#include "features/scenes/SceneInspector.h"
#include "features/scenes/SceneJobs.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/editor/SceneLightEditor.h"
#include "features/scenes/editor/ScenePaletteEditor.h"
#include "pellanor/core/Text.h"
#include "pellanor/integration/UnicodeText.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/store/Relations.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/MasterDetailSplit.h"
#include "shared/MoreMenu.h"
#include "shared/PageShortcut.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SceneDraft;
using pellanor::SceneLightDraft;

namespace vantrelisk
{

namespace SceneEditorText
{

// The speed is shown as a whole percentage, cut off and not rounded: 0.456 gives 45%. A palette
// with neither colours nor whites gets a fixed text and no speed.
QString paletteCaption(const SceneDraft &draft)
{
    if (!draft.palette.hasColorsOrWhites()) {
        return u"No dynamic palette"_s;
    }
    return QString::number(draft.palette.colors.size()) + u" colours \u00B7 speed "_s
        + QString::number(std::int64_t(draft.speed * 100)) + u"%"_s;
}

// A null draft puts "this scene" between the quotes in place of a name.
QString closeTitle(const SceneDraft *draft)
{
    return u"Save changes to \u201C"_s + (draft ? pellanor::toQString(draft->name) : u"this scene"_s) + u"\u201D?"_s;
}

// A light the bridge has no record of still gets a label, so its row can be recognised and removed
// from the scene.
QString lightName(pellanor::BridgeConnection &bridge, const std::string &lightID)
{
    const std::shared_ptr<const pellanor::Light> light = bridge.light(lightID);
    return light ? pellanor::toQString(light->name()) : u"Unknown light"_s;
}

// Lights without a record sort under an empty name; they are kept, because dropping them here
// would silently remove them from the scene at the next save.
std::vector<SceneLightDraft> sortedByName(std::vector<SceneLightDraft> lights, pellanor::BridgeConnection &bridge)
{
    return pellanor::sortByName(std::move(lights), [&bridge](const SceneLightDraft &light) {
        const std::shared_ptr<const pellanor::Light> record = bridge.light(light.id);
        return record ? record->name() : std::string();
    });
}

// Offers the lights of the scene's group that the draft doesn't hold yet. An ID without a record
// on the bridge is left out, since addLight has nothing to capture for it.
std::vector<std::string> addableLights(const SceneDraft &draft, pellanor::BridgeConnection &bridge)
{
    std::vector<std::string> addable;
    for (const std::string &id : pellanor::lightIDs(bridge, draft.group)) {
        const bool held = std::any_of(
            draft.lights.begin(), draft.lights.end(), [&](const SceneLightDraft &light) { return light.id == id; });
        if (!held && bridge.light(id)) {
            addable.push_back(id);
        }
    }
    return addable;
}

// Keeps at most 32 characters: of 40 typed letters the first 32 stay, and refreshSidebar then
// writes the shortened name back into the field. Spaces are left alone, because trimming while
// someone types would swallow the space before the next word; save tidies the name.
QString typedName(const QString &text)
{
    // Counted in characters a reader sees, so an emoji or an accented letter is never split.
    const std::vector<std::string> characters = pellanor::unicode::characters(pellanor::toStdString(text));
    if (characters.size() <= 32) {
        return text;
    }
    std::string kept;
    for (std::size_t i = 0; i < 32; ++i) {
        kept += characters[i];
    }
    return pellanor::toQString(kept);
}

}

namespace SceneEditorPreview
{

// Returns the writes the lights still need, in the order of the lights, and records them in sent
// as if they had gone out. The caller must therefore send what it gets: an entry it drops would be
// skipped next time. With an empty map each light is returned; after that, dragging the colour of
// one light out of five gives one body.
std::vector<std::pair<std::string, pellanor::JSONValue>> changedBodies(
    const std::vector<SceneLightDraft> &lights, pellanor::BridgeConnection &bridge,
    std::map<std::string, pellanor::JSONValue> &sent)
{
    std::vector<std::pair<std::string, pellanor::JSONValue>> changed;
    for (const SceneLightDraft &action : lights) {
        const std::shared_ptr<const pellanor::Light> light = bridge.light(action.id);
        // The record may be null when the bridge no longer knows the light; the body is then built
        // from the draft alone.
        pellanor::JSONValue body = action.lightBody(light.get(), std::nullopt);
        const auto last = sent.find(action.id);
        if (last != sent.end() && last->second == body) {
            continue;
        }
        // The map gets a copy, because body itself is moved into the result below.
        if (last != sent.end()) {
            last->second = body;
        } else {
            sent.emplace(action.id, body);
        }
        changed.emplace_back(action.id, std::move(body));
    }
    return changed;
}

}

namespace
{

// A selectable row of the sidebar: an accent fill and outline while selected.
class SceneEditorRow final : public QWidget
{
public:
    // The selected state is fixed for the row's lifetime, so a change of selection needs new rows;
    // refreshSidebar builds them.
    SceneEditorRow(bool selected, std::function<void()> choose, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_selected(selected)
        , m_choose(std::move(choose))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(10);
        setAttribute(Qt::WA_Hover);
    }
    // The cast relies on the constructor having installed a QHBoxLayout; giving the row another
    // kind of layout would break it.
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Theme::color(Theme::accent, palette());
        QPainterPath shape;
        // The half-pixel inset puts the one-pixel outline on whole pixels: on a row 200 wide the
        // path runs from 0.5 to 199.5, so the pen covers 0 to 1 and 199 to 200 and isn't clipped
        // at the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, withAlpha(accent, 0.18));
        painter.setPen(QPen(withAlpha(accent, 0.5), 1));
        painter.drawPath(shape);
    }
    // Choosing rebuilds the sidebar and takes this row out of it, so nothing here may rely on the
    // row's place in the layout after m_choose returns.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_choose();
        }
    }

private:
    bool m_selected;
    std::function<void()> m_choose;
};

// Plain text is forced because QLabel otherwise guesses the format, and a scene or light named
// "<b>Desk</b>" would be drawn as markup.
QLabel *plainLabel(const QString &text, TextStyle style, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style, weight));
    return label;
}

// The orange dot of unsaved changes.
class DirtyDot final : public QWidget
{
public:
    DirtyDot()
    {
        setFixedSize(7, 7);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::orange, palette()));
        painter.drawEllipse(QRectF(rect()));
    }
};

}

// The widgets must exist before refresh touches them. The scene itself is read later, when the
// page is first shown, so until then the stack shows the spinner or the "not found" page.
SceneEditorView::SceneEditorView(std::string sceneID, ScenesModel &model, pellanor::BridgeConnection &bridge,
    SplitSettingsHub *splits, QWidget *parent)
    : QWidget(parent)
    , m_sceneID(std::move(sceneID))
    , m_model(model)
    , m_bridge(&bridge)
    , m_splits(splits)
{
    setObjectName(u"sceneEditor"_s);
    build();
    refresh();
}

// The lights must be restored here: once ~QWidget runs, this class's hideEvent can no longer be
// called. If the page was hidden first, that has already ended the preview and the flag is off, so
// the lights aren't written twice.
SceneEditorView::~SceneEditorView()
{
    if (m_saveJob) {
        m_saveJob->release();
    }
    if (m_livePreview) {
        restoreLights(); // a page torn down with its section still puts the lights back
    }
}

// Null while the palette is selected or the selected light isn't in the draft; refreshDetail
// replaces the editor when the selection moves, so callers shouldn't keep the pointer.
SceneLightEditor *SceneEditorView::lightEditor() const
{
    return m_lightEditor;
}

// Null while a light is selected, for the same reason as the light editor.
ScenePaletteEditor *SceneEditorView::paletteEditor() const
{
    return m_paletteEditor;
}

void SceneEditorView::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 16, 8);
    bar->setSpacing(10);
    m_closeButton = new QToolButton;
    m_closeButton->setObjectName(u"sceneEditorClose"_s);
    m_closeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_closeButton->setAutoRaise(true);
    // Decided once, when the page is built: in a sheet the button closes the editor, elsewhere it
    // leads back to the list. Both labels end in the same close().
    if (m_model.presentedInSheet()) {
        m_closeButton->setText(u"Close"_s);
        m_closeButton->setIcon(symbolIcon(u"xmark"));
        m_closeButton->setToolTip(u"Close the editor"_s);
    } else {
        m_closeButton->setText(u"Scenes"_s);
        m_closeButton->setIcon(symbolIcon(u"chevron.backward"));
        m_closeButton->setToolTip(u"Back to Scenes"_s);
    }
    connect(m_closeButton, &QToolButton::clicked, this, [this] { close(); });
    bar->addWidget(m_closeButton);
    m_title = plainLabel(u"Edit Scene"_s, TextStyle::title3, QFont::DemiBold);
    m_title->setObjectName(u"sceneEditorTitle"_s);
    bar->addWidget(m_title, 1);
    layout->addLayout(bar);
    auto *line = separatorLine(Qt::Horizontal);
    layout->addWidget(line);

    // The order of the pages matters, because refresh picks the first two by index: 0 is "not
    // found", 1 the spinner. The editor follows as the third and is picked by pointer.
    m_content = new QStackedWidget;
    auto *missing = new EmptyState(u"Scene Not Found"_s, u"questionmark.square.dashed"_s,
        u"It may have been deleted."_s, EmptyState::Style::placeholder);
    missing->setObjectName(u"sceneEditorNotFound"_s);
    m_content->addWidget(missing);
    auto *waiting = new QWidget;
    auto *waitingLayout = new QVBoxLayout(waiting);
    auto *spinner = new BusyIndicator(24);
    spinner->setRevealed(true, false);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_content->addWidget(waiting);
    m_editor = buildEditor();
    m_content->addWidget(m_editor);
    layout->addWidget(m_content, 1);

    // The shortcut bypasses the Save button, so it repeats the condition under which
    // refreshActionBar enables that button; otherwise a second save could start while one is
    // running.
    addPageShortcut(this, QKeySequence(u"Ctrl+S"_s), [this] {
        if (isDirty() && !m_saving) {
            save(false);
        }
    });
}

// Creates the fixed frame of the editor with empty places for the palette row, the light rows and
// the detail editor. The refresh methods fill these, since their content depends on the draft and
// the selection.
QWidget *SceneEditorView::buildEditor()
{
    m_sidebar = new QWidget;
    m_sidebar->setObjectName(u"sceneEditorSidebar"_s);
    auto *side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(12, 12, 12, 12);
    side->setSpacing(4);
    m_name = new QLineEdit;
    m_name->setObjectName(u"sceneEditorName"_s);
    m_name->setPlaceholderText(u"Scene name"_s);
    m_name->setFont(textFont(TextStyle::title3));
    // textEdited reports typing alone, not setText, so when refreshSidebar writes the name back it
    // doesn't start another edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { setName(text); });
    side->addWidget(m_name);
    m_groupName = plainLabel({}, TextStyle::caption);
    m_groupName->setObjectName(u"sceneEditorGroup"_s);
    setTextRole(m_groupName, Theme::secondaryLabel);
    side->addWidget(m_groupName);
    // The palette row gets a holder of its own, so refreshSidebar can clear and refill it without
    // touching its neighbours in the sidebar.
    m_paletteRow = new QWidget;
    auto *paletteHolder = new QVBoxLayout(m_paletteRow);
    paletteHolder->setContentsMargins(0, 0, 0, 0);
    side->addWidget(m_paletteRow);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(6, 10, 6, 0);
    auto *lightsTitle = plainLabel(u"LIGHTS"_s, TextStyle::caption, QFont::DemiBold);
    setTextRole(lightsTitle, Theme::secondaryLabel);
    header->addWidget(lightsTitle);
    header->addStretch(1);
    m_addLight = new QToolButton;
    m_addLight->setObjectName(u"sceneEditorAddLight"_s);
    m_addLight->setIcon(symbolIcon(u"plus"));
    m_addLight->setAutoRaise(true);
    m_addLight->setPopupMode(QToolButton::InstantPopup);
    m_addLight->setStyleSheet(u"QToolButton::menu-indicator { image: none; }"_s);
    setSymbolHelp(m_addLight, u"Add a light from this room that isn't in the scene"_s);
    // The menu starts empty and is refilled by refreshSidebar, because the lights on offer change
    // with the draft.
    m_addLight->setMenu(new QMenu(m_addLight));
    header->addWidget(m_addLight);
    side->addLayout(header);
    // The light rows sit in a separate layout for the same reason as the palette row: emptying it
    // leaves the header and the name field in place.
    auto *rows = new QWidget;
    m_lightRows = new QVBoxLayout(rows);
    m_lightRows->setContentsMargins(0, 0, 0, 0);
    m_lightRows->setSpacing(4);
    side->addWidget(rows);
    side->addStretch(1);

    auto *sideScroll = new QScrollArea;
    sideScroll->setAccessibleName(u"Scene lights"_s);
    sideScroll->setWidget(m_sidebar);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setBackgroundRole(QPalette::AlternateBase);

    auto *detailPane = new QWidget;
    auto *detailLayout = new QVBoxLayout(detailPane);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto *actionBar = new QHBoxLayout;
    actionBar->setContentsMargins(20, 10, 20, 10);
    actionBar->setSpacing(10);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    auto *dot = new DirtyDot;
    dot->setObjectName(u"sceneEditorDirtyDot"_s);
    statusRow->addWidget(dot);
    m_status = plainLabel({}, TextStyle::callout);
    m_status->setObjectName(u"sceneEditorStatus"_s);
    statusRow->addWidget(m_status);
    actionBar->addLayout(statusRow);
    actionBar->addStretch(1);
    actionBar->addSpacing(8);
    m_preview = new QToolButton;
    m_preview->setObjectName(u"sceneEditorLivePreview"_s);
    m_preview->setText(u"Live Preview"_s);
    m_preview->setCheckable(true);
    m_preview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_preview->setToolTip(u"Show changes on the lights as you edit. They go back to how they were if you leave "
                          u"without saving."_s);
    // The comparison ignores a toggle that merely repeats the current state. This matters when
    // switching on: a second start would capture the previewed look as the one to restore.
    connect(m_preview, &QToolButton::toggled, this, [this](bool on) {
        if (on != m_livePreview) {
            setLivePreview(on);
        }
    });
    actionBar->addWidget(m_preview);
    m_more = new MoreMenu(u"More"_s);
    m_more->setObjectName(u"sceneEditorMore"_s);
    connect(m_more->content()->addAction(u"Recall Saved Scene"_s), &QAction::triggered, this, [this] { recallSaved(); });
    connect(m_more->content()->addAction(u"Capture Current Light States"_s), &QAction::triggered, this,
        [this] { captureCurrent(); });
    connect(m_more->content()->addAction(u"Compare with Current State"_s), &QAction::triggered, this,
        [this] { compare(); });
    actionBar->addWidget(m_more);
    m_revert = new QPushButton(u"Revert"_s);
    m_revert->setObjectName(u"sceneEditorRevert"_s);
    connect(m_revert, &QPushButton::clicked, this, [this] { revert(); });
    actionBar->addWidget(m_revert);
    m_save = makeProminentButton(u"Save"_s);
    m_save->setObjectName(u"sceneEditorSave"_s);
    m_save->setToolTip(u"Save the scene (Ctrl+S)"_s);
    // While saving, the button's text is empty; the minimum width keeps it from shrinking around
    // the spinner.
    m_save->setMinimumWidth(34 + 24);
    // The spinner is a child of the button and not in a layout, so refreshActionBar has to
    // position it.
    auto *saving = new BusyIndicator(14, m_save);
    saving->setObjectName(u"sceneEditorSaving"_s);
    connect(m_save, &QPushButton::clicked, this, [this] { save(false); });
    actionBar->addWidget(m_save);
    detailLayout->addLayout(actionBar);
    auto *divider = separatorLine(Qt::Horizontal);
    detailLayout->addWidget(divider);
    auto *detailScroll = new QScrollArea;
    detailScroll->setAccessibleName(u"Light settings"_s);
    detailScroll->setFrameShape(QFrame::NoFrame);
    detailScroll->setWidgetResizable(true);
    auto *detailHolder = new QWidget;
    auto *holderLayout = new QHBoxLayout(detailHolder);
    holderLayout->setContentsMargins(20, 20, 20, 20);
    auto *detail = new QWidget;
    detail->setObjectName(u"sceneEditorDetail"_s);
    detail->setMaximumWidth(760);
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(detail, 1);
    holderLayout->addStretch(0);
    detailScroll->setWidget(detailHolder);
    detailLayout->addWidget(detailScroll, 1);

    // With a settings hub the shared split is used, under the key "sceneEditor". Without one a
    // plain splitter stands in with the same sidebar limits: 220 at least, 260 to start with, 360
    // at most.
    if (m_splits) {
        return new MasterDetailSplit(*m_splits, u"sceneEditor"_s, sideScroll, detailPane,
            MasterDetailBounds { .minWidth = 220, .idealWidth = 260, .maxWidth = 360, .minDetailWidth = 440 });
    }
    auto *split = new QSplitter;
    split->addWidget(sideScroll);
    split->addWidget(detailPane);
    // The detail pane, index 1, takes the extra width when the window grows; the sidebar keeps its
    // size.
    split->setStretchFactor(1, 1);
    split->setSizes({ 260, 700 });
    sideScroll->setMinimumWidth(220);
    sideScroll->setMaximumWidth(360);
    return split;
}

// A spontaneous event comes from the window system, such as a minimised window being restored.
// That isn't a return to the page, so it doesn't read the scene again.
void SceneEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        load();
    }
}

// Minimising the window sends a spontaneous hide and leaves the preview running.
void SceneEditorView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_livePreview) {
        setLivePreview(false); // leaving the screen, closed or covered, ends the preview
    }
}

// Reads the scene from the bridge whenever the page is shown, which also picks up changes made
// elsewhere while it was covered. At first both drafts are empty and so equal, and the read goes
// ahead.
void SceneEditorView::load()
{
    if (m_draft != m_original || !m_bridge) {
        return; // unsaved edits are never replaced
    }
    const pellanor::JSONValue *raw = m_bridge->bucket(pellanor::ResourceType::scene).find(m_sceneID);
    std::optional<SceneDraft> read = raw ? SceneDraft::read(*raw) : std::nullopt;
    // Without a readable scene the existing draft, if there is one, stays; otherwise refresh
    // chooses between the spinner and "not found".
    if (!read) {
        refresh();
        return;
    }
    // Sorting comes before the draft is stored in both places. If just m_draft were sorted, the
    // different order would count as an unsaved change.
    read->lights = SceneEditorText::sortedByName(std::move(read->lights), *m_bridge);
    m_draft = read;
    m_original = read;
    // The first light in name order is selected; a scene without lights opens on its palette.
    m_selection = read->lights.empty() ? Item(Palette {}) : Item(read->lights.front().id);
    refresh();
}

void SceneEditorView::select(const Item &item)
{
    m_selection = item;
    refresh();
}

// The common way in for edits. An empty draft is accepted and counts as a change of the lights.
void SceneEditorView::setDraft(std::optional<SceneDraft> draft)
{
    // Compared before the move below replaces the old draft. Edits to the name or the palette
    // leave the lights equal and so cause no writes during a preview.
    const bool lightsChanged = !m_draft || !draft || m_draft->lights != draft->lights;
    m_draft = std::move(draft);
    if (lightsChanged && m_livePreview) {
        applyLive();
    }
    refresh();
}

// The draft may briefly hold a blank name while someone retypes it; save replaces that with a
// usable one.
void SceneEditorView::setName(const QString &typed)
{
    if (!m_draft) {
        return;
    }
    SceneDraft next = *m_draft;
    next.name = pellanor::toStdString(SceneEditorText::typedName(typed));
    setDraft(next);
}

// Matches by ID, so the light keeps its place in the list and its row is updated without a
// rebuild. An edit for a light that has since left the draft is dropped.
void SceneEditorView::editLight(const SceneLightDraft &action)
{
    if (!m_draft) {
        return;
    }
    SceneDraft next = *m_draft;
    const auto found = std::find_if(
        next.lights.begin(), next.lights.end(), [&](const SceneLightDraft &light) { return light.id == action.id; });
    if (found == next.lights.end()) {
        return;
    }
    *found = action;
    setDraft(next);
}

// Takes over just the three fields the palette page is for. The incoming draft also carries a name
// and lights, and copying those could undo newer edits made elsewhere on the page.
void SceneEditorView::editDraft(const SceneDraft &draft)
{
    if (!m_draft) {
        return;
    }
    SceneDraft next = *m_draft;
    next.palette = draft.palette;
    next.speed = draft.speed;
    next.autoDynamic = draft.autoDynamic;
    setDraft(next);
}

// Switching on has a fixed order: capture the lights, forget what was sent, then write the draft.
// Capturing after the first write would record the preview's own look, and the old one would be
// lost.
void SceneEditorView::setLivePreview(bool on)
{
    if (!on) {
        m_livePreview = false;
        restoreLights();
        refresh();
        return;
    }
    m_restoreStates.clear();
    if (m_draft && m_bridge) {
        for (const SceneLightDraft &action : m_draft->lights) {
            // A light without a record can't be captured, so the end of the preview leaves it out
            // as well.
            if (const std::shared_ptr<const pellanor::Light> light = m_bridge->light(action.id)) {
                m_restoreStates.push_back(SceneLightDraft::capturing(*light));
            }
        }
    }
    // With nothing recorded as sent, the applyLive below writes the draft's lights in full,
    // including those whose body matches an earlier preview.
    m_lastApplied.clear();
    m_livePreview = true;
    applyLive();
    refresh();
}

// Runs on each change of the lights, many times during a drag; changedBodies cuts this down to the
// lights whose body differs from the last one sent. It doesn't check m_livePreview, so callers do.
void SceneEditorView::applyLive()
{
    if (!m_draft || !m_bridge) {
        return;
    }
    for (const auto &[id, body] : SceneEditorPreview::changedBodies(m_draft->lights, *m_bridge, m_lastApplied)) {
        m_bridge->update(pellanor::ResourceType::light, id, body);
    }
}

// Sends the captured looks back and then empties the list, so a second call writes nothing. It
// doesn't touch m_livePreview; callers deal with the flag.
void SceneEditorView::restoreLights()
{
    if (m_bridge) {
        for (const SceneLightDraft &captured : m_restoreStates) {
            // The body is built as if the light were on, so that the colour and brightness of a
            // light that was off are restored too. Its real on state then replaces the one in the
            // body: a lamp captured off gets its look back together with "on": false.
            SceneLightDraft lit = captured;
            lit.on = true;
            const std::shared_ptr<const pellanor::Light> light = m_bridge->light(captured.id);
            pellanor::JSONValue body = lit.lightBody(light.get(), std::nullopt);
            body.set("on", pellanor::JSONValue::object({ { "on", pellanor::JSONValue(captured.on) } }));
            m_bridge->update(pellanor::ResourceType::light, captured.id, body);
        }
    }
    m_restoreStates.clear();
    m_lastApplied.clear();
}

// Replaces the settings of the draft's lights with what the bridge reports now. Lights without a
// record keep their settings, and the scene on the bridge stays as it is until a save.
void SceneEditorView::captureCurrent()
{
    if (!m_draft || !m_bridge) {
        return;
    }
    SceneDraft next = *m_draft;
    for (SceneLightDraft &action : next.lights) {
        if (const std::shared_ptr<const pellanor::Light> light = m_bridge->light(action.id)) {
            action = SceneLightDraft::capturing(*light);
        }
    }
    setDraft(next);
    m_model.flash(u"Captured current light states"_s);
}

// Gives the other lights in the draft the source's settings, adapted to each one's record because
// lights differ in what they can do. One without a record can't be adapted and keeps its settings.
// An unknown source changes nothing, and no message appears.
void SceneEditorView::applyToAll(const std::string &sourceID)
{
    if (!m_draft || !m_bridge) {
        return;
    }
    SceneDraft next = *m_draft;
    const auto source = std::find_if(
        next.lights.begin(), next.lights.end(), [&](const SceneLightDraft &light) { return light.id == sourceID; });
    if (source == next.lights.end()) {
        return;
    }
    const SceneLightDraft from = *source;
    for (SceneLightDraft &action : next.lights) {
        if (action.id == sourceID) {
            continue;
        }
        if (const std::shared_ptr<const pellanor::Light> light = m_bridge->light(action.id)) {
            action = from.adapted(*light);
        }
    }
    setDraft(next);
    m_model.flash(u"Applied to all lights"_s);
}

// Expects an ID the draft doesn't hold yet and doesn't check for duplicates; the menu is built
// from addableLights, which leaves held lights out.
void SceneEditorView::addLight(const std::string &lightID)
{
    if (!m_draft || !m_bridge) {
        return;
    }
    const std::shared_ptr<const pellanor::Light> light = m_bridge->light(lightID);
    if (!light) {
        return;
    }
    const SceneLightDraft now = SceneLightDraft::capturing(*light);
    // A light can already be captured although it isn't in the draft: removed and added again
    // during one preview, it is still in m_restoreStates with its look from before the preview. A
    // second entry would be restored later and overwrite that look.
    const bool captured = std::any_of(m_restoreStates.begin(), m_restoreStates.end(),
        [&](const SceneLightDraft &state) { return state.id == lightID; });
    if (m_livePreview && !captured) {
        // Captured before the preview first writes it, so the end of the preview puts this light back too.
        m_restoreStates.push_back(now);
    }
    SceneDraft next = *m_draft;
    next.lights.push_back(now);
    // Set before setDraft, so its single refresh builds the new row already selected and opens the
    // light's editor.
    m_selection = Item(lightID);
    setDraft(next);
}

// During a preview the removed light keeps the last look it was sent, and its entry in
// m_restoreStates stays, so the end of the preview puts it back.
void SceneEditorView::remove(const std::string &lightID)
{
    if (!m_draft) {
        return;
    }
    SceneDraft next = *m_draft;
    std::erase_if(next.lights, [&](const SceneLightDraft &light) { return light.id == lightID; });
    // Moves the selection off the removed light before the refresh in setDraft; otherwise the
    // detail pane would look for a light that is gone. Removing the last light selects the
    // palette.
    if (m_selection == Item(lightID)) {
        m_selection = next.lights.empty() ? Item(Palette {}) : Item(next.lights.front().id);
    }
    setDraft(next);
}

// Returns to the state last loaded or saved. The preview stays on, and a light added since then
// leaves the draft but is still put back when the preview ends.
void SceneEditorView::revert()
{
    setDraft(m_original);
    if (m_livePreview) {
        applyLive(); // sends only the lights whose body changes
    }
}

// Saves a snapshot and returns at once; the result arrives through the job's finished signal. With
// thenClose the page is left after success, while a failure keeps it open with the draft intact.
void SceneEditorView::save(bool thenClose)
{
    if (!m_draft) {
        return;
    }
    if (!m_bridge) {
        return;
    }
    // The field and the title show the name the bridge will get: trimmed, "Scene" for a blank one.
    const std::string sent = pellanor::SceneTools::clampName(m_draft->name);
    // Corrected in the draft before the copy is taken. If the copy alone were corrected, the draft
    // would differ from the saved state after success and the page would still show unsaved
    // changes.
    if (sent != m_draft->name) {
        SceneDraft named = *m_draft;
        named.name = sent;
        setDraft(named);
    }
    if (m_saveJob) {
        m_saveJob->release(); // an earlier save that failed
    }
    // The job and the handler below share this snapshot, so typing during the save can't change
    // what counts as saved.
    const SceneDraft copy = *m_draft;
    m_saveJob = SceneSaveJob::update(*m_bridge, m_model, m_sceneID, copy);
    connect(m_saveJob, &PageJob::finished, this, [this, copy, thenClose] {
        const bool saved = m_saveJob->succeeded();
        if (saved) {
            // The snapshot becomes the saved state, not the current draft: edits made while the
            // job ran still differ from it and remain unsaved.
            m_original = copy;
            if (m_livePreview) {
                // The lights keep the saved look: nothing to put back.
                m_restoreStates.clear();
                m_livePreview = false;
            }
        }
        // Reset after failure too, so Save is enabled again for another try. This comes before
        // saveFinished, so listeners find the page in its final state, and before leaving, which
        // may destroy the page.
        m_saving = false;
        refresh();
        emit saveFinished(saved);
        if (saved && thenClose) {
            leave();
        }
    });
    // Set before start(), because a job that finished during that call would otherwise have its
    // reset overwritten and the button would stay busy.
    m_saving = true;
    refresh();
    m_saveJob->start();
}

// Leaves at once when there is nothing to save; otherwise asks and returns, and the chosen
// button's handler does the rest.
void SceneEditorView::close()
{
    if (!isDirty()) {
        leave();
        return;
    }
    // One question at a time: pressing the button again while the box is open adds no second one.
    if (m_confirmation) {
        return;
    }
    const QString title = SceneEditorText::closeTitle(m_draft ? &*m_draft : nullptr);
    auto *box = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, window());
    box->setObjectName(u"sceneEditorCloseConfirmation"_s);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(u"If you don't save, your changes are lost and the lights go back to how they were."_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks just this window, and open() below doesn't wait for an answer, so the code after it
    // runs immediately.
    box->setWindowModality(Qt::WindowModal);
    QPushButton *saveButton = box->addButton(u"Save"_s, QMessageBox::AcceptRole);
    saveButton->setObjectName(u"confirmSave"_s);
    QPushButton *discard = box->addButton(u"Discard Changes"_s, QMessageBox::DestructiveRole);
    discard->setObjectName(u"confirmDiscard"_s);
    // Cancel has no handler: the box closes and the page stays with its edits and its preview.
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(u"confirmCancel"_s);
    box->setDefaultButton(saveButton);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (m_draft) {
            save(true);
        }
    });
    connect(discard, &QPushButton::clicked, this, [this] {
        // Set directly and not through setDraft, which during a preview would write the saved look
        // to the lights. They go back to their captured look when the page is hidden or destroyed.
        m_draft = m_original;
        refresh();
        leave();
    });
    m_confirmation = box;
    box->open();
}

// An empty path means there is no page to pop, for example when a save finishes after the user has
// already gone back.
void SceneEditorView::leave()
{
    if (!m_model.path().empty()) {
        m_model.pop();
    }
}

// Recalls the scene as the bridge has it, so unsaved edits aren't part of what the lights show.
void SceneEditorView::recallSaved()
{
    if (!m_bridge) {
        return;
    }
    if (const std::shared_ptr<const pellanor::HueScene> scene = m_bridge->scene(m_sceneID)) {
        m_model.recall(*scene, *m_bridge);
    }
}

void SceneEditorView::compare()
{
    m_model.push(SceneRoute { .kind = SceneRoute::Kind::diff, .id = m_sceneID, .file = nullptr });
}

void SceneEditorView::blink(const std::string &lightID)
{
    if (m_bridge) {
        pellanor::signal(*m_bridge, lightID, "on_off", 2000);
    }
}

// Brings the widgets in line with the draft, the selection and the saving state. The three parts
// below read *m_draft or assume it, so they run only when a draft is there.
void SceneEditorView::refresh()
{
    m_title->setText(m_draft ? pellanor::toQString(m_draft->name) : u"Edit Scene"_s);
    if (m_draft) {
        m_content->setCurrentWidget(m_editor);
    } else {
        // The spinner shows when the bridge has the scene but no draft has been read from it; "not
        // found" when the bridge doesn't know the ID.
        m_content->setCurrentIndex(m_bridge && m_bridge->scene(m_sceneID) ? 1 : 0);
    }
    if (!m_draft) {
        return;
    }
    refreshSidebar();
    refreshActionBar();
    refreshDetail();
}

void SceneEditorView::refreshSidebar()
{
    const KeptPlace kept(*this);
    const SceneDraft &draft = *m_draft;
    const QString name = pellanor::toQString(draft.name);
    // Written only when different, because setText moves the cursor to the end and would disturb
    // typing in the middle of a name. A name cut by typedName does differ and is replaced here.
    if (m_name->text() != name) {
        m_name->setText(name);
    }
    m_groupName->setText(m_bridge ? pellanor::toQString(pellanor::resourceName(*m_bridge, draft.group)) : QString());

    // takeAt hands over the layout item, which has to be deleted by hand; the widget is hidden
    // first so it doesn't linger on screen until its deferred deletion.
    const auto clear = [](QLayout *layout) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                old->deleteLater(); // it may be the row whose click is being handled
            }
            delete item;
        }
    };
    // A drag edits the draft many times a second: rows are updated in place unless the rows themselves changed.
    const bool paletteSelected = std::holds_alternative<Palette>(m_selection.value_or(Item(std::string())));
    // The row is built the first time and whenever its highlight changes; otherwise just the
    // artwork and the caption below are updated.
    if (!m_paletteArt || paletteSelected != m_paletteSelected) {
        clear(m_paletteRow->layout());
        auto *paletteRow = new SceneEditorRow(paletteSelected, [this] { select(Palette {}); });
        paletteRow->setObjectName(u"sceneEditorPaletteRow"_s);
        m_paletteArt = new SceneArtwork;
        m_paletteArt->setFixedSize(30, 30);
        paletteRow->row()->addWidget(m_paletteArt);
        auto *paletteLines = new QVBoxLayout;
        paletteLines->setSpacing(1);
        paletteLines->addWidget(plainLabel(u"Palette & Dynamics"_s, TextStyle::callout, QFont::Medium));
        m_paletteCaption = plainLabel({}, TextStyle::caption);
        m_paletteCaption->setObjectName(u"sceneEditorPaletteCaption"_s);
        setTextRole(m_paletteCaption, Theme::secondaryLabel);
        paletteLines->addWidget(m_paletteCaption);
        paletteRow->row()->addLayout(paletteLines, 1);
        m_paletteRow->layout()->addWidget(paletteRow);
        m_paletteSelected = paletteSelected;
    }
    m_paletteArt->set(draft.palette.previewColors(), 100, false, 6);
    m_paletteCaption->setText(SceneEditorText::paletteCaption(draft));

    std::vector<std::string> ids;
    for (const SceneLightDraft &action : draft.lights) {
        ids.push_back(action.id);
    }
    // Adding, removing or reordering lights changes the IDs, and a new selection changes the
    // highlight; both need new rows. A new colour or brightness changes neither, so a drag keeps
    // the widgets it started with.
    if (ids != m_rowIDs || m_selection != m_rowSelection) {
        clear(m_lightRows);
        m_rows.clear();
        for (const SceneLightDraft &action : draft.lights) {
            // The handlers below capture this copy of the ID, not a reference or an index, because
            // the draft's list is replaced with every edit.
            const std::string id = action.id;
            auto *row = new SceneEditorRow(m_selection == Item(id), [this, id] { select(Item(id)); });
            row->setObjectName(u"sceneEditorLight_"_s + QString::fromStdString(id));
            auto *swatch = new SceneActionSwatch(action, 28);
            row->row()->addWidget(swatch);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(1);
            lines->addWidget(
                plainLabel(m_bridge ? SceneEditorText::lightName(*m_bridge, id) : QString(), TextStyle::callout));
            auto *summary = plainLabel({}, TextStyle::caption);
            setTextRole(summary, Theme::secondaryLabel);
            lines->addWidget(summary);
            row->row()->addLayout(lines, 1);
            auto *on = new QCheckBox;
            on->setAccessibleName(u"On"_s);
            connect(on, &QCheckBox::toggled, this, [this, id](bool checked) {
                if (!m_draft) {
                    return;
                }
                for (const SceneLightDraft &light : m_draft->lights) {
                    if (light.id == id) {
                        // A copy is needed, and the return after editLight too: editLight replaces
                        // m_draft, and with it the list this loop is walking through.
                        SceneLightDraft next = light;
                        next.on = checked;
                        editLight(next);
                        return;
                    }
                }
            });
            row->row()->addWidget(on);
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this, [this, row, id](const QPoint &at) {
                auto *menu = new QMenu(row);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                connect(menu->addAction(u"Apply to All Lights"_s), &QAction::triggered, this,
                    [this, id] { applyToAll(id); });
                connect(menu->addAction(u"Blink Light"_s), &QAction::triggered, this, [this, id] { blink(id); });
                menu->addSeparator();
                QAction *removal = menu->addAction(u"Remove from Scene"_s);
                markDestructive(removal);
                connect(removal, &QAction::triggered, this, [this, id] { remove(id); });
                menu->popup(row->mapToGlobal(at));
            });
            m_lightRows->addWidget(row);
            m_rows.push_back({ .row = row, .swatch = swatch, .summary = summary, .on = on });
        }
        m_rowIDs = ids;
        m_rowSelection = m_selection;
    }
    // After the check above, row i belongs to light i, since both follow the order of the draft.
    for (std::size_t i = 0; i < m_rows.size() && i < draft.lights.size(); ++i) {
        const SceneLightDraft &action = draft.lights[i];
        m_rows[i].swatch->setDraft(action);
        m_rows[i].summary->setText(QString::fromStdString(action.summary()));
        // Without the blocker, setChecked would emit toggled, which edits the draft and so calls
        // this method again from inside itself.
        const QSignalBlocker quiet(m_rows[i].on);
        m_rows[i].on->setChecked(action.on);
    }

    // Filled anew on each refresh: a light just added disappears from the menu and one just
    // removed comes back. With nothing left to add, the button is hidden.
    QMenu *menu = m_addLight->menu();
    menu->clear();
    const std::vector<std::string> addable
        = m_bridge ? SceneEditorText::addableLights(draft, *m_bridge) : std::vector<std::string> {};
    for (const std::string &id : addable) {
        connect(menu->addAction(menuText(SceneEditorText::lightName(*m_bridge, id))), &QAction::triggered, this,
            [this, id] { addLight(id); });
    }
    m_addLight->setVisible(!addable.empty());
}

void SceneEditorView::refreshActionBar()
{
    const bool dirty = isDirty();
    // The dot isn't kept as a member, so it is found by name under the pane it shares with the
    // status label; renaming it in buildEditor would leave a null pointer here.
    m_status->parentWidget()->findChild<QWidget *>(u"sceneEditorDirtyDot"_s)->setVisible(dirty);
    m_status->setText(dirty ? u"Unsaved changes"_s : u"No changes"_s);
    setTextRole(m_status, dirty ? Theme::label : Theme::secondaryLabel);
    {
        // The button follows the flag here, as when a save ends the preview; the blocker keeps
        // that from being taken for a click.
        const QSignalBlocker quiet(m_preview);
        m_preview->setChecked(m_livePreview);
    }
    m_preview->setIcon(symbolIcon(m_livePreview ? u"eye.fill" : u"eye"));
    m_revert->setEnabled(dirty);
    m_save->setEnabled(dirty && !m_saving);
    m_save->setText(m_saving ? QString() : u"Save"_s);
    if (auto *spinner = m_save->findChild<BusyIndicator *>()) {
        // Centred again on each refresh, because the button's size can change with its text. On a
        // button 58 wide, a spinner 14 wide goes to x = 22.
        spinner->move((m_save->width() - spinner->width()) / 2, (m_save->height() - spinner->height()) / 2);
        spinner->setVisible(m_saving);
        spinner->setRevealed(m_saving, false);
    }
}

// Shows one editor at a time. An editor whose item is still selected is kept and given the new
// draft, so a drag that goes through setDraft and back here doesn't destroy the control being
// dragged.
void SceneEditorView::refreshDetail()
{
    const SceneDraft &draft = *m_draft;
    const bool palette = !m_selection || std::holds_alternative<Palette>(*m_selection);
    const std::string *lightID = m_selection ? std::get_if<std::string>(&*m_selection) : nullptr;
    const auto action = lightID ? std::find_if(draft.lights.begin(), draft.lights.end(),
                                      [&](const SceneLightDraft &light) { return light.id == *lightID; })
                                : draft.lights.end();

    if (!palette && m_paletteEditor) {
        m_paletteEditor->hide();
        m_paletteEditor->deleteLater();
        m_paletteEditor = nullptr;
    }
    // The order of the tests matters: lightID is null when the palette is selected, and the first
    // test then stops the evaluation before it is read.
    if ((palette || action == draft.lights.end() || m_editorLight != *lightID) && m_lightEditor) {
        m_lightEditor->hide();
        m_lightEditor->deleteLater();
        m_lightEditor = nullptr;
        m_editorLight.clear();
    }
    if (palette) {
        if (!m_paletteEditor) {
            m_paletteEditor = new ScenePaletteEditor(draft);
            connect(m_paletteEditor, &ScenePaletteEditor::draftEdited, this,
                [this](const SceneDraft &edited) { editDraft(edited); });
            m_detail->addWidget(m_paletteEditor);
        } else {
            m_paletteEditor->setDraft(draft);
        }
        return;
    }
    // The selected light can be gone from the draft, as after reverting the addition of a light;
    // the pane then stays empty until something else is selected.
    if (action == draft.lights.end()) {
        return;
    }
    // Collects the display colours of the other lights in draft order, repeats included. It is
    // done on each refresh, since they change with edits such as "Apply to All Lights".
    std::vector<pellanor::RGB> others;
    for (const SceneLightDraft &light : draft.lights) {
        if (light.id != *lightID) {
            const std::vector<pellanor::RGB> colors = light.displayColors();
            others.insert(others.end(), colors.begin(), colors.end());
        }
    }
    // The editor gets its own copy of the light's record when it is created, or none if the bridge
    // doesn't know the light; later refreshes pass on just the draft and the other colours.
    if (!m_lightEditor) {
        std::shared_ptr<const pellanor::Light> record = m_bridge ? m_bridge->light(*lightID) : nullptr;
        m_lightEditor = new SceneLightEditor(*m_bridge, *action,
            record ? std::optional<pellanor::Light>(*record) : std::nullopt, std::move(others));
        m_editorLight = *lightID;
        connect(m_lightEditor, &SceneLightEditor::draftEdited, this,
            [this](const SceneLightDraft &edited) { editLight(edited); });
        connect(m_lightEditor, &SceneLightEditor::applyToAllRequested, this, [this] { applyToAll(m_editorLight); });
        m_detail->addWidget(m_lightEditor);
    } else {
        m_lightEditor->setOtherColors(std::move(others));
        m_lightEditor->setDraft(*action);
    }
}

}
