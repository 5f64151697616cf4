/*
 * Shows a card for each scene of a scene file and starts the job that creates the chosen ones. The
 * shared state is m_plans, keyed by entry id: autoPlan fills it, the controls on the cards change
 * it, and the cards, the button and the job read it. A changed plan, or a change to the bridge's
 * lights, rooms or zones, queues one rebuild of the cards, while refresh updates the button at
 * once. importAll hands the plans to the job and starts it; the job's finished signal refreshes
 * the button and reports the number created.
 */
#include "features/scenes/create/SceneImportView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/SceneGroups.h"
#include "features/scenes/SceneInspector.h"
#include "features/scenes/SceneJobs.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneMapping.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Buttons.h"
#include "shared/BusyIndicator.h"
#include "shared/LabelledPicker.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using Entry = pellanor::SceneTransferFile::Entry;

namespace vantrelisk
{

namespace
{

// A card drawn at 60 % while its scene is left out.
class ImportCard final : public QWidget
{
public:
    // The included state is fixed for the life of the card. A toggled checkbox changes the plan,
    // and the rebuild that follows makes a new card with the new state.
    explicit ImportCard(bool included)
        : m_included(included)
    {
        setObjectName(u"sceneImportCard"_s);
        // The edge colour is worked out in the callback from the current palette, so it is not
        // frozen at the colours the card was made with.
        new SceneCardEdge(this, [this] {
            const QColor edge = sceneCardEdgeColor(palette());
            return withAlpha(edge, m_included ? 1.0 : 0.6);
        });
    }
    bool isIncluded() const { return m_included; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The opacity holds for this painter only, so it fades the card's fill but not the child
        // widgets, which paint themselves. The edge has to apply the same 0.6 on its own.
        painter.setOpacity(m_included ? 1.0 : 0.6);
        paintSceneCardFill(painter, QRectF(rect()), palette());
    }

private:
    bool m_included;
};

}

// Builds the parts that stay, the bar and the header, once. Only the contents of m_cards are
// replaced later, so nothing else may be added to that layout: a rebuild empties it completely.
SceneImportView::SceneImportView(std::shared_ptr<const pellanor::SceneTransferFile> file, ScenesModel &model,
    pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_model(model)
    , m_bridge(bridge)
{
    setObjectName(u"sceneImport"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QHBoxLayout *bar = sceneTopBar(*this, m_model, u"Import Scenes"_s).layout;
    m_import = new QPushButton(symbolIcon(u"square.and.arrow.down"), QString());
    m_import->setObjectName(u"importScenes"_s);
    prominentToolbarButton(m_import, Theme::accent);
    // While it imports the button shows a small spinner in place of its label.
    m_importing = new BusyIndicator(14, m_import);
    m_importing->setObjectName(u"importingScenes"_s);
    m_importing->hide();
    connect(m_import, &QPushButton::clicked, this, [this] { importAll(); });
    bar->addWidget(m_import);
    outer->addLayout(bar);

    const SceneScrollColumn body = sceneScrollColumn(900 - 48, 16);
    QVBoxLayout *column = body.column;

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *symbol = new QLabel;
    symbol->setPixmap(symbolIcon(u"square.and.arrow.down.on.square", Theme::color(Theme::accent, palette())).pixmap(34, 34));
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(SceneImport::title(m_file->scenes.size()));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(u"importTitle"_s);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    auto *facts = new QLabel(SceneImport::subtitle(*m_file));
    facts->setObjectName(u"importFacts"_s);
    facts->setTextFormat(Qt::PlainText);
    facts->setWordWrap(true);
    setTextRole(facts, Theme::secondaryLabel);
    texts->addWidget(title);
    texts->addWidget(facts);
    header->addLayout(texts, 1);
    column->addLayout(header);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(16);
    column->addLayout(m_cards);
    column->addStretch(1);
    outer->addWidget(body.scroll, 1);

    for (const pellanor::ResourceType &type : std::initializer_list<pellanor::ResourceType> {
             pellanor::ResourceType::light, pellanor::ResourceType::room, pellanor::ResourceType::zone }) {
        // The cards show light names and a mapping onto the target's lights, so they go stale when
        // these resources change. The plans are left as they are; only their display is made
        // again.
        connect(&bridge.bucket(type), &pellanor::ResourceBucket::rawChanged, this, [this] { rebuildCards(); });
    }
    // The plans come before the first rebuild, whose refresh counts the ready scenes from them
    // straight away.
    m_plans = SceneImport::autoPlan(*m_file, m_bridge);
    rebuildCards();
}

SceneImportView::~SceneImportView()
{
    // The job is released, not deleted, because an import may still be running when the page goes.
    if (m_job) {
        m_job->release();
    }
}

bool SceneImportView::isBusy() const
{
    // m_job is a QPointer, so it reads as null before the first import and also once the job has
    // been destroyed. Both count as not busy.
    return m_job && m_job->isRunning();
}

void SceneImportView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_plans.empty()) {
        m_plans = SceneImport::autoPlan(*m_file, m_bridge); // once per page: edits survive coming back
        rebuildCards();
    }
}

void SceneImportView::setPlan(const Entry &entry, SceneImportPlan plan)
{
    // A plan is stored even for an entry that had none. An existing job gets the whole map again,
    // so its copy does not fall behind the page's.
    m_plans[entry.id] = std::move(plan);
    if (m_job) {
        m_job->setPlans(m_plans);
    }
    rebuildCards();
}

// Brings the import button in line with the plans and the job. It touches no card, so it can run
// while a field on a card is being edited.
void SceneImportView::refresh()
{
    const int ready = SceneImport::readyCount(*m_file, m_plans);
    const bool busy = isBusy();
    const QString label = u"Import "_s + QString::number(ready);
    if (!busy) {
        m_import->setMinimumWidth(0);
        m_import->setText(label);
        // The icon is null only after a busy spell has cleared it, so it is set again once and not
        // on every refresh.
        if (m_import->icon().isNull()) {
            m_import->setIcon(symbolIcon(u"square.and.arrow.down"));
        }
        m_import->setMinimumWidth(m_import->sizeHint().width()); // the spinner takes the label's place at its width
    } else {
        m_import->setText(QString());
        m_import->setIcon(QIcon());
    }
    m_import->setAccessibleName(busy ? u"Importing\u2026"_s : label);
    // The spinner sits in no layout, so it is centred by hand from the button's present size: on a
    // button 100 wide, a spinner 14 wide goes to x = 43.
    m_importing->move((m_import->width() - m_importing->width()) / 2, (m_import->height() - m_importing->height()) / 2);
    m_importing->setVisible(busy);
    m_import->setEnabled(ready > 0 && !busy);
}

// Updates the button now and the cards on the next pass of the event loop. Requests made before
// that pass share one rebuild, so a burst of bridge changes does not build the cards once per
// signal.
void SceneImportView::rebuildCards()
{
    refresh();
    if (m_rebuildQueued) {
        return;
    }
    // The control that asked may sit on a card: the cards go after its signal has returned.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a request made while the new cards are being built queues another
        // rebuild instead of being dropped.
        m_rebuildQueued = false;
        // takeAt hands over the layout item but leaves its widget alone, so both are disposed of
        // here. The widget is hidden at once because deleteLater lets it live a little longer, and
        // it would show among the new cards.
        while (QLayoutItem *item = m_cards->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        for (const Entry &entry : m_file->scenes) {
            QWidget *made = card(entry);
            m_cards->addWidget(made);
            made->setVisible(true);
        }
        refresh();
    });
}

// Builds one card from the entry's plan. The handlers hold the entry by reference, which stays
// valid because m_file keeps the constant scene list alive as long as this view, and the
// connections end with the view.
QWidget *SceneImportView::card(const Entry &entry)
{
    const SceneImportPlan plan = SceneImport::planFor(m_plans, entry);
    auto *card = new ImportCard(plan.include);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *include = new QCheckBox;
    include->setObjectName(u"includeScene"_s);
    // Set before the signal is connected. Otherwise a checked box would call setPlan while its
    // card is being built, which queues another rebuild, which builds another checked box, without
    // end.
    include->setChecked(plan.include);
    include->setAccessibleName(pellanor::toQString(entry.name));
    connect(include, &QCheckBox::toggled, this, [this, &entry](bool on) {
        // The plan is read afresh and not taken from the one the card was built with. A name edit
        // changes m_plans without a rebuild, so the older copy would bring back the old name.
        SceneImportPlan changed = SceneImport::planFor(m_plans, entry);
        changed.include = on;
        setPlan(entry, changed);
    });
    row->addWidget(include);
    auto *art = new SceneArtwork;
    art->setFixedSize(64, 42);
    art->set(entry.previewColors(), 100, false, 8);
    row->addWidget(art);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new QLineEdit(pellanor::toQString(plan.name));
    name->setObjectName(u"importName"_s);
    name->setPlaceholderText(u"Name"_s);
    name->setMaximumWidth(260);
    connect(name, &QLineEdit::editingFinished, this, [this, &entry, name] {
        SceneImportPlan changed = SceneImport::planFor(m_plans, entry);
        // editingFinished also comes when the field merely loses focus, so an unchanged name is
        // ignored.
        if (changed.name != pellanor::toStdString(name->text())) {
            changed.name = pellanor::toStdString(name->text());
            m_plans[entry.id] = changed; // no rebuild: the field keeps its focus
            if (m_job) {
                m_job->setPlans(m_plans);
            }
            refresh();
        }
    });
    names->addWidget(name);
    QString caption = lightCount(entry.lights.size());
    if (!entry.groupName.empty()) {
        caption += u" \u00B7 was in "_s + pellanor::toQString(entry.groupName);
    }
    auto *lights = new QLabel(caption);
    lights->setTextFormat(Qt::PlainText);
    lights->setFont(textFont(TextStyle::caption));
    setTextRole(lights, Theme::secondaryLabel);
    names->addWidget(lights);
    row->addLayout(names);
    row->addStretch(1);
    auto *picker = new SceneGroupPicker(m_bridge, u"Into"_s);
    QWidget *intoBox = labelledPicker(u"Into"_s, picker, 260, u"importInto"_s);
    // Selected before the handler is connected, so showing the planned group cannot count as the
    // user choosing it.
    picker->setSelection(plan.groupID);
    connect(picker, &SceneGroupPicker::chosen, this, [this, &entry](const std::optional<std::string> &id) {
        SceneImportPlan changed = SceneImport::planFor(m_plans, entry);
        changed.groupID = id;
        setPlan(entry, changed);
    });
    row->addWidget(intoBox);
    column->addLayout(row);

    const std::optional<pellanor::HueGroup> target = SceneGroups::group(m_bridge, plan.groupID);
    // The preview needs an included scene and a group the bridge still knows. With no group
    // chosen, or one that has since gone, the card stays without a grid.
    if (plan.include && target) {
        // Maps the file's lights onto the lights now in the target. Each result carries the draft
        // for a target light, the source it came from and how the match was made, which the cell
        // shows as swatch, name and source line.
        const std::vector<pellanor::SceneMappedAction> mapped
            = pellanor::SceneTools::mapWithSources(entry.draftLights(), SceneGroups::lightsIn(m_bridge, *target));
        if (!mapped.empty()) {
            auto *grid = new QWidget;
            grid->setObjectName(u"importPreview"_s);
            auto *layout = new AdaptiveGridLayout(250, 100000, 10, grid);
            layout->setContentsMargins(34, 0, 0, 0);
            for (const pellanor::SceneMappedAction &action : mapped) {
                auto *cell = new QWidget;
                auto *line = new QHBoxLayout(cell);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(8);
                line->addWidget(new SceneActionSwatch(action.draft, 18));
                auto *cellTexts = new QVBoxLayout;
                cellTexts->setSpacing(0);
                const auto light = m_bridge.light(action.draft.id);
                // A light the bridge cannot find leaves the name blank, while the swatch and the
                // source line still show.
                auto *lightName = new QLabel(light ? pellanor::toQString(light->name()) : QString());
                lightName->setTextFormat(Qt::PlainText);
                lightName->setFont(textFont(TextStyle::callout));
                auto *source = new QLabel(SceneImport::sourceLabel(entry, action.source, action.how));
                source->setObjectName(u"importSource"_s);
                source->setTextFormat(Qt::PlainText); // names from the file
                source->setFont(textFont(TextStyle::caption));
                // Green marks a light matched by its name; every other kind of match keeps the
                // secondary colour.
                setTextRole(source, action.how == "name" ? Theme::green : Theme::secondaryLabel);
                cellTexts->addWidget(lightName);
                cellTexts->addWidget(source);
                line->addLayout(cellTexts, 1);
                layout->addWidget(cell);
            }
            column->addWidget(grid);
        }
    }
    return card;
}

// Does nothing while an import runs or when no scene is ready, so a direct call is held to the
// same rule as the button.
void SceneImportView::importAll()
{
    if (isBusy() || SceneImport::readyCount(*m_file, m_plans) == 0) {
        return;
    }
    // One job serves repeated imports, so finished is connected once and importFinished is not
    // emitted twice for one run. If the job has been destroyed, the next import makes and connects
    // a new one.
    if (!m_job) {
        m_job = new SceneImportJob(m_file, m_bridge, &m_model);
        connect(m_job, &PageJob::finished, this, [this] {
            refresh();
            emit importFinished(m_job->created());
        });
    }
    // Plans edited before the job existed have reached m_plans only, so they are handed over
    // before the start.
    m_job->setPlans(m_plans);
    m_job->start();
    // Comes after the start, because refresh asks the job whether it is running before it swaps
    // the label for the spinner.
    refresh();
}

}
