/*
 * Keeps two dialogs over the window in step with two requests in the model, one to repair a bridge
 * and one to remove it. followRepair and followRemoval run at construction and on the model's
 * signals, compare the request with what is open, and open, keep or close a dialog accordingly.
 * When the user closes one, its finished handler acts on the answer and clears the request. When a
 * follow method closes one, that handler is disconnected first.
 */
#include "app/BridgeRepairPresenter.h"

#include <QPushButton>

#include "app/AppContext.h"
#include "app/AppStyle.h"
#include "app/BridgeRepairSheets.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/SheetDialog.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

QString removalTitle(const AppModel &model)
{
    QString name = u"bridge"_s;
    if (const std::optional<std::string> &pending = model.pendingBridgeRemoval()) {
        if (const pellanor::BridgeConnection *bridge = model.connection(*pending)) {
            name = pellanor::toQString(bridge->info().name);
        }
    }
    return u"Remove "_s + name + u"?"_s;
}

QString removalMessage()
{
    return u"Vantrelisk stops using this bridge and deletes its key from this computer. Nothing on the bridge changes, "
           u"and you can pair it again later."_s;
}

BridgeRepairPresenter::BridgeRepairPresenter(AppContext &context, QWidget *window)
    : QObject(window)
    , m_context(context)
    , m_window(window)
{
    connect(&context.model, &AppModel::bridgeRepairChanged, this, &BridgeRepairPresenter::followRepair);
    // A bridge can go while its repair sheet is open, so a change of connections is checked as
    // well.
    connect(&context.model, &AppModel::connectionsChanged, this, &BridgeRepairPresenter::followRepair);
    connect(&context.model, &AppModel::pendingBridgeRemovalChanged, this, &BridgeRepairPresenter::followRemoval);
    // Requests made before this object existed send it no signal, so both are read once here.
    followRepair();
    followRemoval();
}

BridgeRepairPresenter::~BridgeRepairPresenter()
{
    // The dialogs are children of the window and can still be there; their handlers must not reach
    // this object once its members are going.
    if (m_sheet) {
        disconnect(m_sheet, nullptr, this, nullptr);
    }
    if (m_removal) {
        disconnect(m_removal, nullptr, this, nullptr);
    }
}

void BridgeRepairPresenter::closeSheet()
{
    m_shown.reset();
    if (m_sheet) {
        SheetDialog *sheet = m_sheet;
        // close() can emit finished, whose handler calls this method again, so the link is cut and
        // m_sheet cleared first.
        disconnect(sheet, nullptr, this, nullptr);
        m_sheet = nullptr;
        // Deleted later, so its pairing must stop now: an answer still on its way adds nothing.
        if (auto *pairAgain = qobject_cast<BridgePairAgainSheet *>(sheet->content())) {
            pairAgain->abandon();
        }
        sheet->close();
        // The call may come from the sheet's own finished signal, so the sheet cannot be deleted
        // on the spot.
        sheet->deleteLater();
    }
}

void BridgeRepairPresenter::followRepair()
{
    const std::optional<BridgeRepair> &wanted = m_context.model.bridgeRepair();
    pellanor::BridgeConnection *bridge = wanted ? m_context.model.connection(wanted->bridgeID) : nullptr;
    if (wanted && !bridge) {
        // The bridge went (removed elsewhere): nothing to repair, and no empty sheet is left open.
        closeSheet();
        m_context.model.setBridgeRepair(std::nullopt);
        return;
    }
    // connectionsChanged can arrive while the request is unchanged; the sheet already showing it
    // stays open, with whatever the user has entered.
    if (m_sheet && wanted && m_shown && m_shown->id() == wanted->id()) {
        return;
    }
    closeSheet();
    if (!wanted) {
        return;
    }
    auto *sheet = new SheetDialog(m_window);
    sheet->setObjectName(u"repairSheet"_s);
    QWidget *content = nullptr;
    if (wanted->kind == BridgeRepair::Kind::changeAddress) {
        auto *address = new BridgeAddressSheet(m_context, *bridge);
        connect(address, &BridgeAddressSheet::dismissRequested, sheet, &QDialog::reject);
        content = address;
    } else {
        auto *pairAgain = new BridgePairAgainSheet(m_context, *bridge);
        connect(pairAgain, &BridgePairAgainSheet::dismissRequested, sheet, &QDialog::reject);
        content = pairAgain;
    }
    sheet->setContent(content);
    m_sheet = sheet;
    m_shown = wanted;
    const QString id = wanted->id();
    connect(sheet, &QDialog::finished, this, [this, id] {
        closeSheet();
        // A request with another id may have replaced this one meanwhile; it is left for its own
        // sheet.
        if (m_context.model.bridgeRepair() && m_context.model.bridgeRepair()->id() == id) {
            m_context.model.setBridgeRepair(std::nullopt);
        }
    });
    sheet->open();
}

void BridgeRepairPresenter::followRemoval()
{
    const std::optional<std::string> &pending = m_context.model.pendingBridgeRemoval();
    if (!pending) {
        if (m_removal) {
            QMessageBox *box = m_removal;
            disconnect(box, nullptr, this, nullptr);
            m_removal = nullptr;
            box->close();
            box->deleteLater();
        }
        return;
    }
    if (m_removal) {
        m_removal->setText(removalTitle(m_context.model));
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, removalTitle(m_context.model), removalTitle(m_context.model),
        QMessageBox::NoButton, m_window);
    box->setObjectName(u"removalConfirmation"_s);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(removalMessage());
    setPlainMessageTexts(*box);
    QPushButton *remove = box->addButton(u"Remove Bridge"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"remove"_s);
    box->addButton(QMessageBox::Cancel)->setObjectName(u"cancel"_s);
    m_removal = box;
    // The box answers before a button's own handlers run, so the choice is read from it.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        const bool removing = box->clickedButton() == remove;
        // Cleared before the model changes, so that followRemoval, when the last line brings it
        // back, finds no box to close.
        if (m_removal) {
            m_removal->deleteLater();
            m_removal = nullptr;
        }
        // Read now rather than when the box opened: followRemoval changes the text of an open box
        // for a new pending id, and the bridge forgotten must be the one the text names.
        const std::optional<std::string> id = m_context.model.pendingBridgeRemoval();
        if (removing && id) {
            m_context.model.forget(*id);
        }
        m_context.model.setPendingBridgeRemoval(std::nullopt);
    });
    box->open();
}

}
