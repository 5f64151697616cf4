/*
 * Chooses what fills the window and which sheets lie over it, following the application model.
 * `RootView` stays blank until the model has loaded, then shows onboarding or, once there are
 * bridges, a `MainSplitView`; it also runs the add-bridge sheet and the notice alerts.
 * `MainSplitView` puts the sidebar beside the current bridge's detail and opens one shared sheet
 * at a time for the model's requests. Model signals call the `follow` methods, which compare the
 * model with what is shown and return when the two agree. A sheet that the user dismisses resets
 * the field that asked for it.
 */
#include "app/RootView.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/AppStyle.h"
#include "app/BridgeRepairPresenter.h"
#include "app/ErrorToasts.h"
#include "app/OnboardingView.h"
#include "app/SectionHost.h"
#include "app/Sidebar.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/EmptyState.h"
#include "shared/SheetDialog.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

namespace
{

// Retires a view that may be running the very handler that caused its replacement.
void retire(QWidget *widget)
{
    // Hidden at once but deleted only when control is back in the event loop. Null is accepted, so
    // callers needn't check whether there was a view to replace.
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

// A shared sheet that no feature registered: it names itself and can be closed.
QWidget *unbuiltSheet(const QString &name, QDialog &sheet)
{
    auto *content = new QWidget;
    content->setObjectName(u"unbuiltSheet"_s);
    content->setMinimumSize(420, 160);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    auto *title = new QLabel(name, content);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    column->addWidget(title);
    column->addStretch();
    auto *close = new QPushButton(u"Close"_s, content);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    // `reject` makes the dialog emit `finished`, which `openSheet` ties to `sheetClosed`, so
    // closing this page resets its request as with any other sheet.
    QObject::connect(close, &QPushButton::clicked, &sheet, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignRight);
    return content;
}

}

DetailColumn::DetailColumn(AppContext &context, BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_host(new SectionHost(context, bridge, this))
    , m_toasts(nullptr)
{
    setObjectName(u"detailColumn"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    // A child of the column but not part of its layout: it takes no room from the section host
    // and, made later, is stacked above it.
    m_toasts = new ErrorToasts(bridge, context.clock, this);
}

MainSplitView::MainSplitView(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_splitter(new QSplitter(Qt::Horizontal, this))
    , m_sidebar(new Sidebar(context.model, m_splitter))
    , m_detailStack(new QStackedLayout)
    , m_repair(new BridgeRepairPresenter(context, this))
{
    setObjectName(u"mainSplitView"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    m_sidebar->setMinimumWidth(200);
    m_sidebar->setMaximumWidth(280);
    auto *detail = new QWidget(m_splitter);
    detail->setObjectName(u"detail"_s);
    detail->setLayout(m_detailStack);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(detail);
    // With factors 0 and 1 the detail takes up the change when the window is resized, and the
    // sidebar keeps its width.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(true);
    m_splitter->setSizes({ 220, 10000 });

    connect(&context.model, &AppModel::connectionsChanged, this, &MainSplitView::followCurrent);
    connect(&context.model, &AppModel::selectedBridgeIDChanged, this, &MainSplitView::followCurrent);
    connect(&context.model, &AppModel::isAddingDevicesChanged, this, &MainSplitView::followSheets);
    connect(&context.model, &AppModel::editDeviceRequestChanged, this, &MainSplitView::followSheets);
    connect(&context.model, &AppModel::replaceRequestChanged, this, &MainSplitView::followSheets);
    followCurrent();
}

void MainSplitView::followCurrent()
{
    BridgeConnection *current = m_context.model.current();
    // Content without a detail column means that the "No bridge selected" panel is up. Nothing is
    // rebuilt while the same bridge stays current or there is still none; on the first call there
    // is no content yet, so one of the two is always made.
    const bool showingPanel = m_detailContent && !m_detail;
    if ((current && m_detail && m_detailFor == current) || (!current && showingPanel)) {
        return;
    }
    QWidget *next = nullptr;
    if (current) {
        // Built afresh for each bridge: nothing of one bridge's screens carries over to another's.
        auto *column = new DetailColumn(m_context, *current);
        m_detail = column;
        m_detailFor = current;
        next = column;
    } else {
        AppModel *model = &m_context.model;
        next = new EmptyState(u"No bridge selected"_s, u"server.rack"_s,
            u"Choose a bridge in the sidebar, or add one."_s, EmptyState::Style::page,
            EmptyStateAction { .title = u"Add Bridge\u2026"_s, .help = QString(), .isEnabled = true, .action = [model] {
                                  model->setAddingBridge(true);
                              } });
        next->setObjectName(u"noBridgeSelected"_s);
        m_detail = nullptr;
        m_detailFor = nullptr;
    }
    // The new page is added and made current before the old one leaves, so the stack isn't without
    // a page in between.
    m_detailStack->addWidget(next);
    m_detailStack->setCurrentWidget(next);
    if (m_detailContent) {
        m_detailStack->removeWidget(m_detailContent);
        // `removeWidget` only takes the page out of the layout; hiding and deleting it are left to
        // `retire`.
        retire(m_detailContent);
    }
    m_detailContent = next;
    // An open sheet works on the bridge it was made for, which may be on its way out: it is made again for the
    // new one.
    closeSheet();
    followSheets();
}

void MainSplitView::followSheets()
{
    AppModel &model = m_context.model;
    BridgeConnection *bridge = m_detail ? m_detail->bridge() : nullptr;
    if (!bridge) {
        closeSheet(); // no sheet belongs to the "No bridge selected" panel
        return;
    }
    // The requests are tested in a fixed order: adding, editing, replacing. If more than one is
    // set, the first wins and the next can open once that field is reset.
    if (model.isAddingDevices()) {
        const QString identity = u"addDevices"_s;
        // The identity says which request the open sheet was made for. A repeated signal for the
        // same request returns here instead of building the sheet anew.
        if (m_sheet && m_sheetIdentity == identity) {
            return;
        }
        QWidget *content = nullptr;
        auto *sheet = new SheetDialog(this);
        content = m_context.registry.makeAddDevicesSheet(
            *sheet, model.addDevicesRoomID(), m_context.screenContext(*bridge));
        m_sheet = sheet;
        openSheet(identity, u"Add Lights"_s, content);
        return;
    }
    if (const std::optional<DeviceEditRequest> &request = model.editDeviceRequest()) {
        // The request's id is part of the identity, so a second edit request replaces the open
        // sheet while the same one leaves it alone.
        const QString identity = u"editDevice-"_s + pellanor::toQString(request->id());
        if (m_sheet && m_sheetIdentity == identity) {
            return;
        }
        const std::shared_ptr<const pellanor::Device> device = bridge->device(request->deviceID);
        if (!device) {
            closeSheet();
            // The sheet is closed before this reset, whose change signal may call this method
            // again. `request` may refer to the model's own field, so it isn't read afterwards.
            model.setEditDeviceRequest(std::nullopt); // nothing to edit: the request ends without a sheet
            return;
        }
        auto *sheet = new SheetDialog(this);
        QWidget *content = nullptr;
        content = m_context.registry.makeDeviceEditSheet(
            *sheet, *device, request->lightID, m_context.screenContext(*bridge));
        m_sheet = sheet;
        openSheet(identity, u"Edit Name & Room"_s, content);
        return;
    }
    if (const std::optional<ReplaceLightRequest> &request = model.replaceRequest()) {
        const QString identity = u"replace-"_s + request->id.toString();
        if (m_sheet && m_sheetIdentity == identity) {
            return;
        }
        auto *sheet = new SheetDialog(this);
        QWidget *content = nullptr;
        content = m_context.registry.makeReplaceLightSheet(*sheet, *request, m_context.screenContext(*bridge));
        m_sheet = sheet;
        openSheet(identity, u"Replace Light"_s, content);
        return;
    }
    closeSheet();
}

// The caller must already have stored the new dialog in `m_sheet`: it is the one kept, and the
// other children named "sharedSheet" are closed as older ones. Null `content` is allowed and gives
// the page from `unbuiltSheet`.
void MainSplitView::openSheet(const QString &identity, const QString &name, QWidget *content)
{
    SheetDialog *sheet = m_sheet;
    // A request with another identity replaces the open sheet.
    const QList<SheetDialog *> older = findChildren<SheetDialog *>(u"sharedSheet"_s, Qt::FindDirectChildrenOnly);
    for (SheetDialog *old : older) {
        if (old != sheet) {
            // Disconnected before closing: `m_sheetIdentity` still holds the old identity here, so
            // the old sheet's `finished` would pass the check in `sheetClosed`, reset its request
            // and close the new sheet held in `m_sheet`.
            disconnect(old, nullptr, this, nullptr);
            old->close();
            old->deleteLater();
        }
    }
    sheet->setObjectName(u"sharedSheet"_s);
    sheet->setContent(content ? content : unbuiltSheet(name, *sheet));
    m_sheetIdentity = identity;
    // The closure keeps its own copy of the identity, by which `sheetClosed` can tell whether the
    // sheet that finished is still the current one.
    connect(sheet, &QDialog::finished, this, [this, identity] { sheetClosed(identity); });
    sheet->open();
}

void MainSplitView::closeSheet()
{
    if (m_sheet) {
        SheetDialog *sheet = m_sheet;
        // Without this, closing from code would count as a dismissal by the user and reset the
        // model's request, although `followCurrent` means to make the sheet again for the new
        // bridge.
        disconnect(sheet, nullptr, this, nullptr);
        m_sheet = nullptr;
        sheet->close();
        sheet->deleteLater();
    }
    m_sheetIdentity.clear();
}

void MainSplitView::sheetClosed(const QString &identity)
{
    // A sheet that has been replaced must not reset a request made since.
    if (identity != m_sheetIdentity) {
        return;
    }
    // The sheet goes before the field is reset, because the reset's change signal runs
    // `followSheets`, which may open the next sheet at once; closing afterwards would take that
    // one down. It also clears `m_sheetIdentity`, so the tests below go by the argument.
    closeSheet();
    // Dismissal resets the field that asked for the sheet; the add-devices room stays.
    AppModel &model = m_context.model;
    // The identity decides which field is reset. Whatever is neither of the first two counts as a
    // replace sheet, so a new kind of sheet needs a branch of its own.
    if (identity == u"addDevices"_s) {
        model.setAddingDevices(false);
    } else if (identity.startsWith(u"editDevice-"_s)) {
        model.setEditDeviceRequest(std::nullopt);
    } else {
        model.setReplaceRequest(std::nullopt);
    }
}

RootView::RootView(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(u"rootView"_s);
    m_stack->addWidget(new QWidget(this)); // blank until the bridges are restored
    connect(&context.model, &AppModel::connectionsChanged, this, &RootView::followConnections);
    connect(&context.model, &AppModel::loaded, this, &RootView::followConnections);
    connect(&context.model, &AppModel::isAddingBridgeChanged, this, &RootView::followAddingBridge);
    connect(&context.model, &AppModel::noticesChanged, this, &RootView::followNotices);
    // Run once by hand, since the model may already be loaded, be adding a bridge or hold notices
    // before the signals are connected.
    followConnections();
    followAddingBridge();
    followNotices();
}

void RootView::followNotices()
{
    const std::vector<AppNotice> &notices = m_context.model.notices();
    // One alert at a time: later notices wait in the model until the one shown is dismissed.
    if (m_noticeAlert || notices.empty()) {
        return;
    }
    // A copy, because the handler below uses the notice after this call has returned, when the
    // model's list may have changed.
    const AppNotice notice = notices.front();
    auto *alert = new QMessageBox(QMessageBox::Warning, u"Vantrelisk"_s, notice.text, QMessageBox::NoButton, this);
    alert->setObjectName(u"noticeAlert"_s);
    setPlainMessageTexts(*alert);
    QPushButton *pairAgain = nullptr;
    if (notice.pairAgain) {
        pairAgain = alert->addButton(u"Pair Again\u2026"_s, QMessageBox::AcceptRole);
        pairAgain->setObjectName(u"pairAgain"_s);
    }
    alert->addButton(QMessageBox::Ok)->setObjectName(u"ok"_s);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_noticeAlert = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert, pairAgain, notice] {
        if (pairAgain && alert->clickedButton() == pairAgain) {
            // The bridge's link button pairs it again, in the add-bridge sheet, as at first.
            m_context.model.setAddingBridge(true);
            // Setting the flag runs `followAddingBridge` through its signal, which makes the
            // sheet. If there is none, or it holds something else, no pairing is started.
            if (auto *onboarding = m_addBridge ? qobject_cast<OnboardingView *>(m_addBridge->content()) : nullptr) {
                onboarding->startPairing(*notice.pairAgain);
            }
        }
        // Cleared before the dismissal, because the model's change signal calls `followNotices`,
        // which returns while an alert is set. If that call has already opened the next alert, the
        // one below finds it and does nothing.
        m_noticeAlert = nullptr;
        m_context.model.dismissNotice(notice.id); // the next notice, if any, follows
        followNotices();
    });
    alert->open();
}

void RootView::followConnections()
{
    // Before loading ends an empty list doesn't mean that there are no bridges, and onboarding
    // would appear too early.
    if (!m_context.model.isLoaded()) {
        return;
    }
    const bool empty = m_context.model.connections().empty();
    // The page changes only when the list turns from empty to filled or back. Going from one
    // bridge to two takes neither branch and leaves the split view alone.
    if (empty && !m_onboarding) {
        auto *onboarding = new OnboardingView(m_context, false, this);
        m_stack->addWidget(onboarding);
        m_stack->setCurrentWidget(onboarding);
        retire(m_split);
        m_onboarding = onboarding;
    } else if (!empty && !m_split) {
        auto *split = new MainSplitView(m_context, this);
        m_stack->addWidget(split);
        m_stack->setCurrentWidget(split);
        // Abandoned as well as retired: deletion comes later, and a probe or pairing could finish
        // before it. Control may be here from within this view's own pairing callback, since a
        // success adds the bridge to the model.
        if (m_onboarding) {
            m_onboarding->abandon();
        }
        retire(m_onboarding);
        m_split = split;
    }
}

void RootView::followAddingBridge()
{
    const bool adding = m_context.model.isAddingBridge();
    // A sheet held in `m_addBridge` means that adding is on show, so equal values leave nothing to
    // do.
    if (adding == bool(m_addBridge)) {
        return;
    }
    if (!adding) {
        SheetDialog *sheet = m_addBridge;
        // Cleared before the sheet is closed, so that a call arriving meanwhile finds the flag and
        // the pointer in agreement.
        m_addBridge = nullptr;
        if (auto *onboarding = qobject_cast<OnboardingView *>(sheet->content())) {
            onboarding->abandon(); // no probe or pairing outlives the sheet
        }
        disconnect(sheet, nullptr, this, nullptr);
        sheet->close();
        sheet->deleteLater();
        return;
    }
    auto *sheet = new SheetDialog(this);
    sheet->setObjectName(u"addBridgeSheet"_s);
    auto *onboarding = new OnboardingView(m_context, true);
    sheet->setContent(onboarding);
    sheet->setFixedSize(640, 520);
    m_addBridge = sheet;
    // The view's request becomes `reject`, `finished` then clears the model's flag, and the flag's
    // signal brings `followAddingBridge` back to take the sheet down. Cancel, a successful pairing
    // and a dismissal of the dialog itself so end by the same path.
    connect(onboarding, &OnboardingView::dismissRequested, sheet, &QDialog::reject);
    connect(sheet, &QDialog::finished, this, [this] { m_context.model.setAddingBridge(false); });
    sheet->open();
}

}
