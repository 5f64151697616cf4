/*
 * Draws the scenes screen and carries out the model's requests as dialogs. ScenesView owns the
 * ScenesModel and lays a SceneStack, with ScenesHome as its root, under a banner. Controls write
 * to the model and the views follow its signals, so a tab click reaches the page through
 * tabChanged and not directly. Sheets, import, export and the delete question work alike: a value
 * set in the model opens a dialog, and the dialog's finished signal clears that value. The
 * clearing matters because the model ignores a value it already holds, so the same request could
 * not be made twice without it.
 */
#include "features/scenes/ScenesView.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/scenes/SceneGallery.h"
#include "features/scenes/SceneMenus.h"
#include "features/scenes/SceneSheets.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/SmartScenesView.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/EmptyState.h"
#include "shared/FileDialogs.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

SceneBanner::SceneBanner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"sceneBanner"_s);
    // Clicks pass through to the page under the banner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(textFont(TextStyle::callout, QFont::Medium));
    // No layout places the banner, so it watches its parent for resizes and positions itself in
    // place.
    if (parent) {
        parent->installEventFilter(this);
    }
    hide();
}

SceneBanner *SceneBanner::following(ScenesModel &model, QWidget &parent)
{
    auto *banner = new SceneBanner(&parent);
    // The banner is the connection's context and the model its sender, so the end of either
    // removes the connection and the captured pointer and reference are not used afterwards.
    connect(&model, &ScenesModel::bannerChanged, banner, [banner, &model] { banner->setText(model.banner(), model.bannerIsFailure()); });
    return banner;
}

bool SceneBanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // Passed on to the base class so that the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void SceneBanner::setText(const QString &text, bool failure)
{
    // Stored before place, which measures the text through sizeHint. update is needed too: a text
    // of the same width, or a change of the failure flag alone, leaves the geometry as it was and
    // would cause no repaint.
    m_text = text;
    m_failure = failure;
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    place();
    update();
}

QSize SceneBanner::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Width: padding 14, symbol 16, gap 6, the text, padding 14, and 6 on both sides for the
    // shadow. Height: the taller of symbol and text, padding 16, and 4 above plus 8 below. A text
    // 100 wide in a font 17 high gives 162 by 45, in which paintEvent draws a pill of 150 by 33.
    // The margins in both methods must change together.
    return { 14 + 16 + 6 + metrics.horizontalAdvance(m_text) + 14 + 12, std::max(16, metrics.height()) + 16 + 12 };
}

void SceneBanner::place()
{
    if (!parentWidget()) {
        return;
    }
    const QSize size = sizeHint();
    const QRect area = parentWidget()->rect();
    // In a parent of 800 by 600, a banner of 162 by 45 lands at x = 399 - 81 = 318 and y = 599 -
    // 12 - 45 = 542. QRect's bottom is the last row inside the area, hence 599.
    setGeometry(
        area.center().x() - size.width() / 2, area.bottom() - 18 + 6 - size.height(), size.width(), size.height());
    // Siblings added after the banner would otherwise cover it.
    raise();
}

void SceneBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(6, 4, -6, -8);
    // Three capsules, larger than the pill by 3, 2 and 1, overlap, so the shadow is darkest near
    // the edge. The largest reaches 5 below the pill and 3 to the sides, within the margins of 8
    // and 6.
    for (int i = 3; i >= 1; --i) { // a soft shadow two points down
        painter.fillPath(
            capsulePath(pill.adjusted(-i, -i + 2, i, i + 2)), withAlpha(Theme::color(Theme::shadow, palette()), 0.05));
    }
    painter.fillPath(capsulePath(pill), palette().color(QPalette::Window));
    painter.setPen(withAlpha(Theme::color(Theme::separator, palette()), 1.0));
    // Half a unit inwards keeps a border one unit wide inside the pill's edge.
    painter.drawPath(capsulePath(pill.adjusted(0.5, 0.5, -0.5, -0.5)));
    const QRectF symbol(pill.left() + 14, pill.center().y() - 8, 16, 16);
    if (m_failure) {
        paintSymbol(painter, u"exclamationmark.triangle.fill", symbol, Theme::color(Theme::red, palette()));
    } else {
        paintSymbol(painter, u"checkmark.circle.fill", symbol, Theme::color(Theme::green, palette()));
    }
    painter.setPen(Theme::color(Theme::label, palette()));
    // The box is as wide as the whole pill, more than is left after the symbol; the text stays
    // inside because sizeHint reserved its width.
    painter.drawText(
        QRectF(symbol.right() + 6, pill.top(), pill.width(), pill.height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

ScenesHome::ScenesHome(ScenesModel &model, const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_connection(context.connection)
{
    setObjectName(u"scenesHome"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 10);
    auto *title = new QLabel(u"Scenes"_s);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    bar->addWidget(title);
    bar->addStretch(1);
    auto *picker = new QWidget;
    picker->setObjectName(u"scenesTabPicker"_s);
    picker->setAccessibleName(u"View"_s);
    picker->setFixedWidth(220);
    auto *pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    m_tabs = new QButtonGroup(this);
    // The tab's number doubles as the button's id, so idClicked can cast it back and followTab can
    // find the button. A QButtonGroup is exclusive by default, which unchecks the other segment.
    for (const auto &[tab, text] :
        { std::pair { ScenesTab::scenes, u"Scenes"_s }, std::pair { ScenesTab::smart, u"Smart Scenes"_s } }) {
        auto *segment = new QPushButton(text);
        segment->setCheckable(true);
        segment->setObjectName(tab == ScenesTab::scenes ? u"scenesTab"_s : u"smartScenesTab"_s);
        pickerLayout->addWidget(segment, 1);
        m_tabs->addButton(segment, static_cast<int>(tab));
    }
    // idClicked comes from clicks and not from setChecked, so followTab checking a button does not
    // start another round.
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { m_model.setTab(static_cast<ScenesTab>(id)); });
    bar->addWidget(picker);
    bar->addStretch(1);
    m_search = new QLineEdit;
    m_search->setObjectName(u"sceneSearch"_s);
    m_search->setPlaceholderText(u"Search scenes or rooms"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(200);
    // The clear button also ends in textChanged, so it empties the model's search as well.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_model.setSearch(text); });
    bar->addWidget(m_search);
    m_filterMenu = new SceneFilterMenu(model, m_connection);
    bar->addWidget(m_filterMenu);
    m_createMenu = new SceneCreateMenu(model);
    bar->addWidget(m_createMenu);
    m_inspectorToggle = new QToolButton;
    m_inspectorToggle->setObjectName(u"sceneInspectorToggle"_s);
    m_inspectorToggle->setText(u"Inspector"_s);
    m_inspectorToggle->setIcon(symbolIcon(u"sidebar.trailing"));
    m_inspectorToggle->setToolTip(u"Show or hide the scene inspector"_s);
    m_inspectorToggle->setAutoRaise(true);
    // The button keeps no checked state of its own; it flips what the model holds now, so a change
    // made elsewhere is taken into account.
    connect(
        m_inspectorToggle, &QToolButton::clicked, this, [this] { m_model.setShowInspector(!m_model.showInspector()); });
    bar->addWidget(m_inspectorToggle);
    layout->addLayout(bar);

    m_content = new QStackedWidget;
    // The order fixes the indexes that followTab uses: the gallery is 0, the smart scenes are 1.
    m_content->addWidget(new SceneGalleryView(model, context));
    m_content->addWidget(new SmartScenesListView(model, m_connection));
    layout->addWidget(m_content, 1);

    connect(&model, &ScenesModel::tabChanged, this, [this] { followTab(); });
    connect(&model, &ScenesModel::pendingDeleteChanged, this, [this] { askToDelete(); });
    // The model sends no tabChanged for the tab it already has, so the first state is set by hand,
    // after the widgets that followTab touches exist.
    followTab();
}

void ScenesHome::followTab()
{
    const bool scenes = m_model.tab() == ScenesTab::scenes;
    m_tabs->button(static_cast<int>(m_model.tab()))->setChecked(true);
    m_content->setCurrentIndex(scenes ? 0 : 1);
    // These three serve the gallery. Hiding them leaves the search text and the model's filter as
    // they are, so both are back in force with the tab; the create menu stays on both tabs.
    m_search->setVisible(scenes);
    m_filterMenu->setVisible(scenes);
    m_inspectorToggle->setVisible(scenes);
}

QString ScenesHome::deleteTitle(const std::optional<std::string> &pendingID, pellanor::BridgeConnection &bridge)
{
    // Without a request, or with an id the store does not know, the title reads Delete “scene”?
    std::shared_ptr<const pellanor::HueScene> scene = pendingID ? bridge.scene(*pendingID) : nullptr;
    return u"Delete "_s + sceneQuoted(scene ? pellanor::toQString(scene->name()) : u"scene"_s) + u"?"_s;
}

void ScenesHome::askToDelete()
{
    // A copy, not a reference: closing an older box below runs its finished handler, which clears
    // the model's request while the id is still needed for the new box.
    const std::optional<std::string> pending = m_model.pendingDelete();
    if (!pending) {
        if (m_confirmation) {
            m_confirmation->close();
        }
        return;
    }
    if (m_confirmation) {
        m_confirmation->close();
    }
    const QString title = deleteTitle(pending, m_connection);
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window());
    box->setObjectName(u"sceneDeleteConfirmation"_s);
    // The title contains a scene's name, which the default format could render as rich text if it
    // looked like markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(u"The scene is removed from the bridge for every app and switch that uses it. This "
                            u"can\u2019t be undone."_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *remove = box->addButton(u"Delete Scene"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"confirmSceneDelete"_s);
    box->addButton(QMessageBox::Cancel);
    // Either object may go while the question is open. A null bridge needs no check here, since
    // deleteScene returns early for it.
    QPointer<ScenesModel> model(&m_model);
    QPointer<pellanor::BridgeConnection> bridge(&m_connection);
    // The box closes itself (clearing the request) before this runs: the id is the one it was opened for.
    connect(remove, &QPushButton::clicked, &m_model, [model, bridge, id = *pending] {
        if (!model) {
            return;
        }
        // The task is not awaited: deleteScene catches the bridge's exception and reports it
        // itself.
        model->deleteScene(id, bridge);
        model->setPendingDelete(std::nullopt);
    });
    // Covers Cancel and Escape as well as a close from askToDelete.
    connect(box, &QMessageBox::finished, &m_model, [model] {
        if (model) {
            model->setPendingDelete(std::nullopt);
        }
    });
    m_confirmation = box;
    // open returns at once, without the nested event loop of exec, so the answer arrives through
    // the connections above.
    box->open();
}

ScenesView::ScenesView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_app(context.model)
    , m_connection(context.connection)
{
    setObjectName(u"scenesView"_s);
    m_model = new ScenesModel(context.settings, context.clock, this);
    // Set before the pages are built, so they can already use it while they are constructed.
    m_model->setSplitSettings(&context.model.splitSettings());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_home = new ScenesHome(*m_model, context);
    layout->addWidget(new SceneStack(*m_model, context.connection, m_home, this));
    // Created after the stack and therefore above it.
    m_banner = SceneBanner::following(*m_model, *this);
    connect(m_model, &ScenesModel::sheetChanged, this, [this] { presentSheet(); });
    connect(m_model, &ScenesModel::exportFileChanged, this, [this] { presentExport(); });
    connect(m_model, &ScenesModel::importingChanged, this, [this] { presentImport(); });
}

void ScenesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The app's wish for a tab is used once and then cleared, so showing the view again later
    // keeps the tab chosen since.
    if (const std::optional<ScenesTab> tab = m_app.scenesTab()) {
        m_model->setTab(*tab);
        m_app.setScenesTab(std::nullopt);
    }
}

void ScenesView::presentSheet()
{
    // An emptied request means the sheet was dismissed through the model, so the dialog still open
    // has to follow.
    if (!m_model->sheet()) {
        if (m_sheet) {
            m_sheet->close();
        }
        return;
    }
    if (m_sheet) {
        m_sheet->close();
    }
    QDialog *sheet = makeSceneSheetDialog(window(), *m_model->sheet(), *m_model, m_connection);
    QPointer<ScenesModel> model(m_model);
    connect(sheet, &QDialog::finished, m_model, [model, sheet] {
        if (model && sheet) {
            model->setSheet(std::nullopt);
        }
    });
    m_sheet = sheet;
    sheet->open();
}

bool ScenesView::writeExport(const QString &path, const QByteArray &text)
{
    // A file that cannot be encoded is not written at all: an empty file would pass for an export.
    if (text.isEmpty()) {
        return false;
    }
    // The optional holds a value when the write failed, hence the negation: true means the file
    // was written.
    return !pellanor::writeFileAtomically(path, text).has_value();
}

void ScenesView::presentExport()
{
    const std::shared_ptr<const pellanor::SceneTransferFile> file = m_model->exportFile();
    // Clearing the file ends here too, so it does not close an open dialog, and the reset in the
    // finished handler opens nothing.
    if (!file || m_exportDialog) {
        return;
    }
    auto *dialog = fileDialog(window(), &m_app.settings(), FileKind::scenes, u"Export Scenes"_s);
    dialog->setObjectName(u"sceneExportDialog"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which ExistingFile would refuse.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(u"JSON (*.json)"_s);
    dialog->selectFile(pellanor::singleFileName(file->suggestedFilename()));
    QPointer<ScenesModel> model(m_model);
    // The handler shares ownership of the file, so the write does not depend on whether finished
    // has already cleared the model's pointer.
    connect(dialog, &QFileDialog::fileSelected, m_model, [model, file](const QString &path) {
        if (!model) {
            return;
        }
        if (writeExport(path, QByteArray::fromStdString(file->prettyString()))) {
            model->flash(u"Exported to "_s + QFileInfo(path).fileName());
        }
    });
    connect(dialog, &QFileDialog::finished, m_model, [model] {
        if (model) {
            model->setExportFile(nullptr);
        }
    });
    m_exportDialog = dialog;
    dialog->open();
}

void ScenesView::presentImport()
{
    // Turning importing off leaves an open dialog alone, and a second one is not opened beside it.
    if (!m_model->isImporting() || m_importDialog) {
        return;
    }
    auto *dialog = fileDialog(window(), &m_app.settings(), FileKind::scenes, u"Import Scenes"_s);
    dialog->setObjectName(u"sceneImportDialog"_s);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(u"JSON (*.json)"_s);
    QPointer<ScenesModel> model(m_model);
    // importFile itself tells the user when the file holds no scenes, so the path goes on
    // unchecked.
    connect(dialog, &QFileDialog::fileSelected, m_model, [model](const QString &path) {
        if (model) {
            model->importFile(path);
        }
    });
    // Also sent after a cancel, when fileSelected is not, so the flag does not stay set.
    connect(dialog, &QFileDialog::finished, m_model, [model] {
        if (model) {
            model->setImporting(false);
        }
    });
    m_importDialog = dialog;
    dialog->open();
}

}
