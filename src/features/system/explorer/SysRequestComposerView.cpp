/*
 * Lays out the composer page and connects its panes to one SysRequestComposer, which holds the
 * state. Sending goes from the shortcut to the composer's send(), which may come back through
 * confirmDeleteRequested for a dialog whose Delete button calls perform(). Saving goes from either
 * pane through a name prompt into the store, whose notice is shown above the panes. Both dialogs
 * are opened without blocking, so their handlers run after the opening method has returned.
 */
#include "features/system/explorer/SysRequestComposerView.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "features/system/explorer/SysComposerPanes.h"
#include "features/system/explorer/SysComposerSidebar.h"
#include "features/system/explorer/SysExplorerStore.h"
#include "features/system/explorer/SysRequestComposer.h"
#include "pellanor/network/HueClient.h"
#include "shared/MasterDetailSplit.h"
#include "shared/PageShortcut.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/SystemNavigator.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

SysRequestComposerView::SysRequestComposerView(pellanor::BridgeConnection &bridge, AppModel &model,
    SysExplorerStore &store, pellanor::Clock &clock, QSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_composer(new SysRequestComposer(bridge, store, settings, model.systemNavigator(), this))
    , m_store(store)
    , m_navigator(model.systemNavigator())
    , m_notice(new QLabel)
{
    setObjectName(u"requestComposer"_s);
    // Runs before the panes are made, so they are built on the restored draft or the waiting
    // preset and not on an empty one.
    m_composer->appear();
    m_sidebar = new SysComposerSidebar(*m_composer, clock);
    m_request = new SysRequestPane(*m_composer);
    m_response = new SysResponsePane(*m_composer, model, settings);

    auto *right = new QSplitter(Qt::Vertical);
    right->setObjectName(u"composerPanes"_s);
    right->setChildrenCollapsible(false);
    right->addWidget(m_request);
    right->addWidget(m_response);
    right->setStretchFactor(0, 0);
    // Only the response pane has a stretch factor, so extra height goes to it and the request pane
    // keeps its own.
    right->setStretchFactor(1, 1);
    right->setMinimumWidth(460);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notice->setObjectName(u"storeNotice"_s);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(10, 6, 10, 6);
    m_notice->setFont(textFont(TextStyle::callout));
    setTextRole(m_notice, Theme::orange);
    layout->addWidget(m_notice);
    layout->addWidget(new MasterDetailSplit(model.splitSettings(), u"explorer"_s, m_sidebar, right,
                          MasterDetailBounds { .minWidth = 200, .idealWidth = 240, .maxWidth = 340, .minDetailWidth = 360 }),
        1);

    addPageShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { m_composer->send(); });
    connect(m_composer, &SysRequestComposer::confirmDeleteRequested, this, &SysRequestComposerView::confirmDelete);
    // The request pane proposes the draft's path as the name, while the sidebar starts with an
    // empty field.
    connect(m_request, &SysRequestPane::saveRequested, this, [this] { askToSave(m_composer->draft().path); });
    connect(m_sidebar, &SysComposerSidebar::saveRequested, this, [this] { askToSave(QString()); });
    connect(&store, &SysExplorerStore::noticeChanged, this, &SysRequestComposerView::showNotice);
    // The store may have a notice from before this view was connected, so it is read once here.
    showNotice();
}

void SysRequestComposerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A preset handed over while the composer was hidden is taken at its next appearance.
    if (m_navigator.composerPreset()) {
        // The check above only looks at the preset; appear() takes it. Without that check each
        // showing would reload the draft from the settings.
        m_composer->appear();
    }
}

void SysRequestComposerView::setFilter(const QString &text)
{
    m_sidebar->setFilter(text);
}

void SysRequestComposerView::askToSave(const QString &proposed)
{
    auto *prompt = new QInputDialog(this);
    prompt->setObjectName(u"savePrompt"_s);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(u"Save Request"_s);
    prompt->setLabelText(u"Name"_s);
    prompt->setTextValue(proposed);
    prompt->setOkButtonText(u"Save"_s);
    prompt->setCancelButtonText(u"Cancel"_s);
    QPointer<SysRequestComposer> composer(m_composer);
    connect(prompt, &QInputDialog::textValueSelected, this, [this, composer](const QString &name) {
        if (composer && !name.isEmpty()) { // not trimmed: a name of spaces is a name
            // The draft and key are read when the name is accepted, not when the prompt opens, so
            // the draft saved is the one current at that moment.
            m_store.save(composer->draft(), name, composer->appKey());
        }
    });
    prompt->open();
}

void SysRequestComposerView::confirmDelete()
{
    // Only the Delete button is connected to anything, so Cancel or Escape closes the dialog with
    // nothing sent.
    auto *dialog = new QMessageBox(this);
    dialog->setObjectName(u"deleteConfirmation"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    // A raw path may hold the key; the dialog shows it masked, like every other path on screen.
    dialog->setText(u"Send DELETE "_s + pellanor::HueClient::maskApplicationKey(m_composer->draft().path) + u"?"_s);
    dialog->setInformativeText(u"This deletes the resource on the bridge. There is no undo."_s);
    QPushButton *remove = dialog->addButton(u"Delete"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"confirmDelete"_s);
    dialog->addButton(QMessageBox::Cancel);
    QPointer<SysRequestComposer> composer(m_composer);
    connect(remove, &QPushButton::clicked, this, [composer] {
        if (composer) {
            // perform() and not send(), which would see the DELETE method and ask again.
            composer->perform();
        }
    });
    dialog->open();
}

void SysRequestComposerView::showNotice()
{
    m_notice->setText(m_store.notice());
    // An empty notice hides the label, so it takes no room in the layout.
    m_notice->setVisible(!m_store.notice().isEmpty());
}

}
