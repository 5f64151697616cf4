/*
 * Lays out the Scenes section and turns requests held by its model into dialogs. Controls write to
 * the model, and the model's change signals then run followTab(), askToDelete() or one of the
 * present functions, so a request made elsewhere takes the same path as a click here. Those
 * functions also run when a request is cleared and must cope with finding none. Dialogs are opened
 * without blocking; their finished handlers clear the request, and guarded pointers track the one
 * on screen.
 */
#include "features/scenes/gallery/ScenesView.h"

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

#include "features/scenes/SceneSheets.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/gallery/SceneGallery.h"
#include "features/scenes/gallery/SceneMenus.h"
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
#include "shell/ScreenRegistry.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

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
    for (const auto &[tab, text] :
        { std::pair { ScenesTab::scenes, u"Scenes"_s }, std::pair { ScenesTab::smart, u"Smart Scenes"_s } }) {
        auto *segment = new QPushButton(text);
        segment->setCheckable(true);
        segment->setObjectName(tab == ScenesTab::scenes ? u"scenesTab"_s : u"smartScenesTab"_s);
        pickerLayout->addWidget(segment, 1);
        // The tab's enum value doubles as the button id: the click handler casts it back, and
        // followTab() finds the button by it.
        m_tabs->addButton(segment, static_cast<int>(tab));
    }
    // idClicked comes from clicks, not from setChecked(), so followTab() can check a segment
    // without calling setTab() again.
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { m_model.setTab(static_cast<ScenesTab>(id)); });
    bar->addWidget(picker);
    bar->addStretch(1);
    m_search = new QLineEdit;
    m_search->setObjectName(u"sceneSearch"_s);
    m_search->setPlaceholderText(u"Search scenes or rooms"_s);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
    m_search->setFixedWidth(200);
    // textChanged also fires for the field's clear button, so emptying the field resets the search
    // too.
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
    connect(
        m_inspectorToggle, &QToolButton::clicked, this, [this] { m_model.setShowInspector(!m_model.showInspector()); });
    bar->addWidget(m_inspectorToggle);
    // The gallery's own controls keep their room on the other tab, so the picker stays where it was clicked.
    for (QWidget *own : std::initializer_list<QWidget *> { m_search, m_filterMenu, m_inspectorToggle }) {
        QSizePolicy policy = own->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        // sizePolicy() returns a copy, so the changed policy has to be set back. The create menu
        // is not in this list because followTab() leaves it visible on both tabs.
        own->setSizePolicy(policy);
    }
    // The bar's widgets were made without a parent; joining the page's layout gives them this page
    // as theirs.
    layout->addLayout(bar);

    m_content = new QStackedWidget;
    m_content->addWidget(new SceneGalleryView(model, context));
    QWidget *smart = context.registry ? context.registry->makeSmartScenesTab(model, m_connection) : nullptr;
    // followTab() relies on the order of the pages: 0 is the gallery, 1 the smart scenes. An empty
    // widget fills page 1 when there is no registry or it makes no tab, so the index stays valid.
    m_content->addWidget(smart ? smart : new QWidget);
    layout->addWidget(m_content, 1);

    connect(&model, &ScenesModel::tabChanged, this, [this] { followTab(); });
    connect(&model, &ScenesModel::pendingDeleteChanged, this, [this] { askToDelete(); });
    // Sets the starting state, since the signal reports only later changes. It has to come after
    // the controls have joined the layout: setVisible(true) on a widget without a parent would
    // open it as a window.
    followTab();
}

void ScenesHome::followTab()
{
    const bool scenes = m_model.tab() == ScenesTab::scenes;
    m_tabs->button(static_cast<int>(m_model.tab()))->setChecked(true);
    m_content->setCurrentIndex(scenes ? 0 : 1);
    m_search->setVisible(scenes);
    m_filterMenu->setVisible(scenes);
    m_inspectorToggle->setVisible(scenes);
}

QString ScenesHome::deleteTitle(const std::optional<std::string> &pendingID, pellanor::BridgeConnection &bridge)
{
    std::shared_ptr<const pellanor::HueScene> scene = pendingID ? bridge.scene(*pendingID) : nullptr;
    return u"Delete "_s + sceneQuoted(scene ? pellanor::toQString(scene->name()) : u"scene"_s) + u"?"_s;
}

void ScenesHome::askToDelete()
{
    const std::optional<std::string> pending = m_model.pendingDelete();
    if (!pending) {
        // The request was withdrawn, perhaps by the box's own finished handler, so any box still
        // up has nothing left to ask.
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
    // The title contains the scene's name. Under Qt's automatic format detection, a name with HTML
    // tags in it could be rendered as rich text instead of shown as typed.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(u"The scene is removed from the bridge for every app and switch that uses it. This "
                            u"can\u2019t be undone."_s);
    // The box frees itself after closing, and m_confirmation, a QPointer, then turns null without
    // being reset here.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *remove = box->addButton(u"Delete Scene"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"confirmSceneDelete"_s);
    // A Cancel button also gives QMessageBox its escape button, so Escape and the window's close
    // button count as cancelling.
    box->addButton(QMessageBox::Cancel);
    QPointer<ScenesModel> model(&m_model);
    QPointer<pellanor::BridgeConnection> bridge(&m_connection);
    // The box closes itself (clearing the request) before this runs: the id is the one it was opened for.
    connect(remove, &QPushButton::clicked, &m_model, [model, bridge, id = *pending] {
        if (!model) {
            return;
        }
        model->deleteScene(id, bridge);
        model->setPendingDelete(std::nullopt);
    });
    // Runs however the box ends, by either button, by Escape or by close(), so no answered request
    // stays in the model.
    connect(box, &QMessageBox::finished, &m_model, [model] {
        if (model) {
            model->setPendingDelete(std::nullopt);
        }
    });
    m_confirmation = box;
    // open() returns at once, so the handlers above run long after this function has ended and
    // must not use its locals by reference.
    box->open();
}

ScenesView::ScenesView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_app(context.model)
    , m_connection(context.connection)
    , m_registry(context.registry)
{
    setObjectName(u"scenesView"_s);
    // The model comes first because the home page, the stack and the banner are all built on it.
    m_model = new ScenesModel(context.settings, context.clock, this);
    m_model->setSplitSettings(&context.model.splitSettings());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_home = new ScenesHome(*m_model, context);
    layout->addWidget(new SceneStack(*m_model, context.connection, context.registry, m_home, this));
    m_banner = SceneBanner::following(*m_model, *this);
    connect(m_model, &ScenesModel::sheetChanged, this, [this] { presentSheet(); });
    connect(m_model, &ScenesModel::exportFileChanged, this, [this] { presentExport(); });
    connect(m_model, &ScenesModel::importingChanged, this, [this] { presentImport(); });
}

void ScenesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The app's wish for a tab is used once and cleared. If it asks for the smart scenes, this
    // show selects them; should the user then switch back and the page be hidden and shown again,
    // their choice stands.
    if (const std::optional<ScenesTab> tab = m_app.scenesTab()) {
        m_model->setTab(*tab);
        m_app.setScenesTab(std::nullopt);
    }
}

void ScenesView::presentSheet()
{
    // A cleared request closes the sheet. When the sheet's own finished handler did the clearing,
    // the sheet is already on its way out.
    if (!m_model->sheet()) {
        if (m_sheet) {
            m_sheet->close();
        }
        return;
    }
    if (m_sheet) {
        m_sheet->close();
    }
    QDialog *sheet = makeSceneSheetDialog(window(), *m_model->sheet(), *m_model, m_connection, m_registry);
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
    // The helper's result holds a value only on failure, so an empty result is reported as true.
    return !pellanor::writeFileAtomically(path, text).has_value();
}

void ScenesView::presentExport()
{
    const std::shared_ptr<const pellanor::SceneTransferFile> file = m_model->exportFile();
    // Clearing the file also leads here and ends at the null check. While a dialog exists, a
    // further request opens no second one. The guard lifts when the dialog is destroyed, not when
    // it is hidden, so a dialog kept alive after closing would block the next export.
    if (!file || m_exportDialog) {
        return;
    }
    auto *dialog = fileDialog(window(), m_app.settings(), FileKind::scenes, u"Export Scenes"_s);
    dialog->setObjectName(u"sceneExportDialog"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(u"JSON (*.json)"_s);
    dialog->selectFile(pellanor::singleFileName(file->suggestedFilename()));
    QPointer<ScenesModel> model(m_model);
    // The handler shares ownership of the file, so what is written does not depend on the model
    // still holding it.
    connect(dialog, &QFileDialog::fileSelected, m_model, [model, file](const QString &path) {
        if (!model) {
            return;
        }
        if (writeExport(path, QByteArray::fromStdString(file->prettyString()))) {
            model->flash(u"Exported to "_s + QFileInfo(path).fileName());
        }
    });
    // Cancelling ends here as well, so a dismissed dialog leaves no export request behind.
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
    // The same guard as for the export. Unlike a sheet, an open import dialog is not closed when
    // the flag is cleared from elsewhere.
    if (!m_model->isImporting() || m_importDialog) {
        return;
    }
    auto *dialog = fileDialog(window(), m_app.settings(), FileKind::scenes, u"Import Scenes"_s);
    dialog->setObjectName(u"sceneImportDialog"_s);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(u"JSON (*.json)"_s);
    QPointer<ScenesModel> model(m_model);
    connect(dialog, &QFileDialog::fileSelected, m_model, [model](const QString &path) {
        if (model) {
            model->importFile(path);
        }
    });
    // Lowers the flag after a choice and after a cancel alike, so it does not outlast the dialog.
    connect(dialog, &QFileDialog::finished, m_model, [model] {
        if (model) {
            model->setImporting(false);
        }
    });
    m_importDialog = dialog;
    dialog->open();
}

}
