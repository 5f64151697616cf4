#include "features/scenes/compare/SceneDiffView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/SceneInspector.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/compare/SceneDiffPage.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QWidget *pictureColumn(std::vector<pellanor::RGB> colors, double brightness, const QString &caption)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *art = new SceneArtwork;
    art->setFixedSize(150, 90);
    art->set(std::move(colors), brightness, false, 12);
    layout->addWidget(art, 0, Qt::AlignHCenter);
    layout->addWidget(sceneText(caption, TextStyle::caption, Theme::secondaryLabel), 0, Qt::AlignHCenter);
    column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return column;
}

QWidget *actionCell(const pellanor::SceneLightDraft &draft)
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SceneActionSwatch(draft, 20));
    row->addWidget(sceneText(QString::fromStdString(draft.summary()), TextStyle::callout));
    row->addStretch(1);
    return cell;
}

// A closest scene: its picture, its name and its score, tinted with the accent colour for the scene shown.
class ClosestTile final : public QToolButton
{
public:
    ClosestTile(const SceneDiffPage::Closest &closest, std::vector<pellanor::RGB> colors)
        : m_shown(closest.isShown)
    {
        setObjectName(u"closest_"_s + QString::fromStdString(closest.id));
        setAccessibleName(closest.name);
        sceneKeyboardButton(*this, 8);
        setMinimumWidth(220);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        auto *art = new SceneArtwork;
        art->setFixedSize(36, 26);
        art->set(std::move(colors), 100, false, 6);
        art->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(art);
        auto *name = sceneText(closest.name, TextStyle::body);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name, 1);
        auto *score
            = sceneText(closest.percent, TextStyle::callout, closest.strong ? Theme::green : Theme::secondaryLabel);
        score->setObjectName(u"closestScore"_s);
        score->setFont(figureFont(TextStyle::callout));
        score->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(score);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, m_shown ? withAlpha(Theme::color(Theme::accent, palette()), 0.15)
                                        : withAlpha(Theme::color(Theme::label, palette()), 0.04));
    }

private:
    bool m_shown;
};

}

SceneDiffView::SceneDiffView(std::string sceneID, ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_sceneID(std::move(sceneID))
    , m_model(model)
    , m_bridge(&bridge)
{
    setObjectName(u"sceneDiff"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QWidget;
    m_title = sceneText({}, TextStyle::title3, Theme::label, QFont::DemiBold);
    m_title->setObjectName(u"sceneDiffTitle"_s);
    const SceneTopBar top = sceneTopBar(*this, model, m_title);
    top.back->setObjectName(u"sceneDiffBack"_s);
    m_toolbar->setLayout(top.layout);
    QHBoxLayout *bar = top.layout;
    m_recall = new QPushButton(symbolIcon(u"play.fill"), SceneDiffPage::recallTitle);
    m_recall->setObjectName(u"sceneDiffRecall"_s);
    connect(m_recall, &QPushButton::clicked, this, [this] { recall(); });
    bar->addWidget(m_recall);
    m_update = new QPushButton(symbolIcon(u"square.and.arrow.down.on.square"), SceneDiffPage::updateTitle);
    m_update->setObjectName(u"sceneDiffUpdate"_s);
    m_update->setToolTip(SceneDiffPage::updateHelp);
    connect(m_update, &QPushButton::clicked, this, [this] { askToOverwrite(); });
    bar->addWidget(m_update);
    layout->addWidget(m_toolbar);

    m_stack = new QStackedWidget;
    auto *missing = new EmptyState(SceneDiffPage::notFoundTitle, u"questionmark.square.dashed"_s, QString(),
        EmptyState::Style::placeholder);
    missing->setObjectName(u"sceneDiffNotFound"_s);
    m_stack->addWidget(missing);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_stack->addWidget(m_scroll);
    layout->addWidget(m_stack, 1);

    m_watcher = new pellanor::ConnectionWatcher(bridge,
        { pellanor::ResourceType::scene, pellanor::ResourceType::light, pellanor::ResourceType::room,
            pellanor::ResourceType::zone },
        {}, this);
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, [this] { refresh(); });
    refresh();
}

void SceneDiffView::refresh()
{
    if (!m_bridge) {
        return;
    }
    const SceneDiffPage::Page page = SceneDiffPage::page(*m_bridge, m_sceneID);
    m_title->setVisible(page.found);
    m_recall->setVisible(page.found);
    m_update->setVisible(page.found);
    if (!page.found) {
        m_stack->setCurrentIndex(0);
        if (m_confirmation) {
            m_confirmation->close();
        }
        return;
    }
    m_title->setText(page.title);
    m_update->setEnabled(page.updateEnabled);
    const KeptPlace kept(*this);
    if (QWidget *old = m_scroll->takeWidget()) {
        old->deleteLater();
    }
    m_scroll->setWidget(buildContent(page));
    m_stack->setCurrentIndex(1);
}

QWidget *SceneDiffView::buildContent(const SceneDiffPage::Page &page)
{
    pellanor::BridgeConnection &bridge = *m_bridge;
    const std::shared_ptr<const pellanor::HueScene> scene = bridge.scene(m_sceneID);

    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *content = new QWidget;
    content->setObjectName(u"sceneDiffContent"_s);
    content->setMaximumWidth(900);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    centre->addStretch(0);
    centre->addWidget(content, 1);
    centre->addStretch(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(18);
    header->addWidget(pictureColumn(SceneMetrics::artColors(*scene), SceneMetrics::averageBrightness(*scene), u"Scene"_s));
    auto *verdict = new SymbolView(page.verdictSymbol, QSize(30, 30), page.allMatch ? Theme::green : Theme::secondaryLabel);
    verdict->setObjectName(u"sceneDiffVerdict"_s);
    verdict->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(verdict);
    header->addWidget(pictureColumn(page.liveColors, 100, u"Now"_s));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addStretch(1);
    auto *headline = sceneText(page.headline, TextStyle::title2, Theme::label, QFont::Bold);
    headline->setObjectName(u"sceneDiffHeadline"_s);
    lines->addWidget(headline);
    auto *status = sceneText(page.statusLine, TextStyle::body, Theme::secondaryLabel);
    status->setObjectName(u"sceneDiffStatus"_s);
    lines->addWidget(status);
    auto *gauge = new QProgressBar;
    gauge->setObjectName(u"sceneDiffGauge"_s);
    gauge->setTextVisible(false);
    gauge->setMaximumWidth(260);
    gauge->setFixedHeight(8);
    gauge->setRange(0, int(page.gaugeMaximum));
    gauge->setValue(int(page.gaugeValue));
    QPalette tint = gauge->palette();
    tint.setColor(QPalette::Highlight, Theme::color(page.allMatch ? Theme::green : Theme::orange, palette()));
    gauge->setPalette(tint);
    lines->addWidget(gauge);
    lines->addStretch(1);
    header->addLayout(lines);
    header->addStretch(1);
    column->addLayout(header);

    // Table.
    auto *card = new SceneCardBackground;
    card->setObjectName(u"sceneDiffTable"_s);
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    const QStringList heads { u"Light"_s, u"Scene"_s, QString(), u"Now"_s, QString() };
    for (int i = 0; i < heads.size(); ++i) {
        grid->addWidget(sceneText(heads[i], TextStyle::caption, Theme::secondaryLabel, QFont::DemiBold), 0, i);
    }
    auto *divider = separatorLine(Qt::Horizontal);
    grid->addWidget(divider, 1, 0, 1, 5);
    int rowIndex = 2;
    for (const pellanor::SceneDiff::Row &row : page.rows) {
        const SceneDiffPage::RowTexts texts = SceneDiffPage::rowTexts(bridge, row);
        auto *name = sceneText(texts.light, TextStyle::body);
        name->setObjectName(u"diffLight_"_s + QString::fromStdString(row.id));
        grid->addWidget(name, rowIndex, 0);
        grid->addWidget(actionCell(row.scene), rowIndex, 1);
        grid->addWidget(new SymbolView(u"arrow.right"_s, QSize(12, 12), Theme::tertiaryLabel), rowIndex, 2);
        if (row.live) {
            grid->addWidget(actionCell(*row.live), rowIndex, 3);
        } else {
            grid->addWidget(sceneText(texts.live, TextStyle::callout), rowIndex, 3);
        }
        auto *verdictCell = new QWidget;
        auto *verdictRow = new QHBoxLayout(verdictCell);
        verdictRow->setContentsMargins(0, 0, 0, 0);
        verdictRow->setSpacing(6);
        verdictRow->addWidget(new SymbolView(texts.matches ? u"checkmark.circle.fill"_s : u"exclamationmark.circle.fill"_s,
            QSize(14, 14), texts.matches ? Theme::green : Theme::orange));
        auto *notes = sceneText(texts.verdict, TextStyle::caption, Theme::secondaryLabel);
        notes->setObjectName(u"diffVerdict_"_s + QString::fromStdString(row.id));
        verdictRow->addWidget(notes, 1);
        grid->addWidget(verdictCell, rowIndex, 4);
        ++rowIndex;
    }
    grid->setColumnStretch(4, 1);
    column->addWidget(card);

    // Closest scenes.
    const std::vector<SceneDiffPage::Closest> closest = SceneDiffPage::closestScenes(bridge, *scene);
    if (!closest.empty()) {
        auto *tiles = new QWidget;
        tiles->setObjectName(u"sceneDiffClosestTiles"_s);
        // As many columns of at least 220 as the page's width holds, widened with it.
        auto *tileGrid = new AdaptiveGridLayout(220, QWIDGETSIZE_MAX, 10, tiles);
        tileGrid->setRowSpacing(8);
        for (const SceneDiffPage::Closest &entry : closest) {
            const std::shared_ptr<const pellanor::HueScene> candidate = bridge.scene(entry.id);
            auto *tile = new ClosestTile(
                entry, candidate ? SceneMetrics::artColors(*candidate) : std::vector<pellanor::RGB> {});
            connect(tile, &QToolButton::clicked, this, [this, id = entry.id] { showScene(id); });
            tileGrid->addWidget(tile);
        }
        auto *section = new SceneEditorSection(SceneDiffPage::closestScenesTitle(bridge, *scene), tiles);
        section->setObjectName(u"sceneDiffClosest"_s);
        column->addWidget(section);
    }
    column->addStretch(1);
    return holder;
}

void SceneDiffView::recall()
{
    if (!m_bridge) {
        return;
    }
    if (const std::shared_ptr<const pellanor::HueScene> scene = m_bridge->scene(m_sceneID)) {
        m_model.recall(*scene, *m_bridge);
    }
}

void SceneDiffView::askToOverwrite()
{
    if (!m_bridge || m_confirmation) {
        return;
    }
    const SceneDiffPage::Page page = SceneDiffPage::page(*m_bridge, m_sceneID);
    if (!page.found) {
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, page.confirmTitle, page.confirmTitle, QMessageBox::NoButton,
        window());
    box->setObjectName(u"sceneDiffConfirmation"_s);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(SceneDiffPage::confirmMessage);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *update = box->addButton(SceneDiffPage::confirmAction, QMessageBox::AcceptRole);
    update->setObjectName(u"confirmSceneUpdate"_s);
    box->addButton(QMessageBox::Cancel);
    connect(update, &QPushButton::clicked, this, [this] { overwrite(); });
    m_confirmation = box;
    box->open();
}

void SceneDiffView::overwrite()
{
    if (!m_bridge) {
        return;
    }
    if (std::optional<pellanor::SceneDraft> draft = SceneDiffPage::overwriteDraft(*m_bridge, m_sceneID)) {
        m_model.update(m_sceneID, std::move(*draft), m_bridge); // the model reports and announces; the store follows
    }
}

void SceneDiffView::showScene(const std::string &sceneID)
{
    m_model.setPath({ SceneRoute { .kind = SceneRoute::Kind::diff, .id = sceneID, .file = nullptr } });
}

}
