/*
 * Turns a bridge's problem into two rows of buttons and carries out the one that is pressed.
 * BridgeProblemActions lays the rows out again when the problem changes, and a click goes through
 * perform to performProblemAction. From there Try Again restarts the connection, address, pairing
 * and removal become requests in the model, and trust leads to an alert. That alert needs a
 * certificate to show, so askToTrustCertificate takes the one last refused or reconnects and waits
 * for a new refusal.
 */
#include "app/BridgeProblemActions.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppStyle.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/BridgeTrustEvaluator.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"
#include "shared/Buttons.h"
#include "shared/KeptPlace.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using Problem = BridgeConnection::Problem;

namespace vantrelisk
{

QString problemButtonTitle(ProblemButton button)
{
    switch (button) {
    case ProblemButton::tryAgain:
        return u"Try Again"_s;
    case ProblemButton::changeAddress:
        return u"Change Address\u2026"_s;
    case ProblemButton::pairAgain:
        return u"Pair Again\u2026"_s;
    case ProblemButton::trustCertificate:
        return u"Trust New Certificate\u2026"_s;
    case ProblemButton::removeBridge:
        return u"Remove Bridge\u2026"_s;
    }
    return {};
}

bool problemButtonDestroys(ProblemButton button)
{
    return button == ProblemButton::removeBridge;
}

ProblemActionRows problemActionRows(std::optional<Problem> problem)
{
    // With no problem on record the rows are those for an unreachable bridge, so there are buttons
    // to offer in that state too.
    switch (problem.value_or(Problem::unreachable)) {
    case Problem::certificateChanged:
        return { { ProblemButton::trustCertificate },
            { ProblemButton::pairAgain, ProblemButton::changeAddress, ProblemButton::removeBridge } };
    case Problem::keyRejected:
        return { { ProblemButton::pairAgain }, { ProblemButton::changeAddress, ProblemButton::removeBridge } };
    case Problem::unreachable:
        break;
    }
    return { { ProblemButton::tryAgain, ProblemButton::changeAddress },
        { ProblemButton::pairAgain, ProblemButton::removeBridge } };
}

std::optional<std::string> presentedCertificate(const BridgeConnection &bridge)
{
    // The last failure counts only when it is a changed certificate; no failure, or one of another
    // kind, gives no pin.
    const std::optional<pellanor::HueError> failure = bridge.client().trust()->lastFailure();
    if (failure) {
        if (const auto *changed = failure->as<pellanor::HueError::CertificateChanged>()) {
            return pellanor::toStdString(changed->actual);
        }
    }
    return std::nullopt;
}

QString trustAlertMessage(const QString &bridgeName)
{
    return u"Only do this if you've reset "_s + bridgeName
        + u" or updated its firmware. Otherwise, something else on your network could be pretending to be your "
          u"bridge."_s;
}

QString certificateFingerprint(const std::string &pin)
{
    const QString hex = pellanor::toQString(pin).toUpper();
    QString text;
    // Each step takes one byte, two digits, and 16 digits fill a line. A pin of 20 digits gets
    // colons at 2 to 14, a line break at 16 and a colon at 18: eight pairs, then two. An empty pin
    // gives empty text.
    for (qsizetype at = 0; at < hex.size(); at += 2) {
        if (at > 0) {
            text += at % 16 == 0 ? u'\n' : u':';
        }
        text += hex.mid(at, 2);
    }
    return text;
}

QString trustAlertDetails(const QString &bridgeName, const std::string &pin)
{
    return trustAlertMessage(bridgeName) + u"\n\nSHA-256 fingerprint of the certificate it now presents:\n"_s
        + certificateFingerprint(pin);
}

void tryAgain(BridgeConnection &bridge)
{
    bridge.disconnectFromBridge();
    bridge.connectToBridge();
}

QMessageBox *openTrustAlert(AppModel &model, const pellanor::BridgeInfo &bridge, const std::string &presented,
    QWidget *parent, std::function<void()> trusted)
{
    if (parent) {
        // The search covers the parent's direct children, where an earlier call put its alert. An
        // alert still open is returned as it is, so the new `presented` and `trusted` are dropped;
        // a hidden one does not count as open. Without a parent there is no search.
        auto *open = parent->findChild<QMessageBox *>(u"trustAlert"_s, Qt::FindDirectChildrenOnly);
        if (open && open->isVisible()) {
            open->raise(); // one question at a time
            return open;
        }
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, u"Trust the new certificate?"_s,
        u"Trust the new certificate?"_s, QMessageBox::NoButton, parent);
    alert->setObjectName(u"trustAlert"_s);
    alert->setInformativeText(trustAlertDetails(pellanor::toQString(bridge.name), presented));
    setPlainMessageTexts(*alert);
    QPushButton *trust = alert->addButton(u"Trust and Reconnect"_s, QMessageBox::AcceptRole);
    trust->setObjectName(u"trust"_s);
    QPushButton *cancel = alert->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    cancel->setObjectName(u"cancel"_s);
    alert->setDefaultButton(cancel); // Return never trusts
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The certificate the user was shown is the one that is pinned, whatever answers by the time they decide.
    AppModel *owner = &model;
    // The handler keeps copies of the id and the pin, so neither the bridge nor the caller's
    // string has to outlive this call, but the model must outlive the alert. With the alert as
    // context, the connection ends when it is deleted.
    QObject::connect(
        trust, &QPushButton::clicked, alert, [owner, id = bridge.id, presented, trusted = std::move(trusted)] {
            owner->trustCertificate(id, presented);
            if (trusted) {
                trusted();
            }
        });
    alert->open();
    return alert;
}

void askToTrustCertificate(AppModel &model, BridgeConnection &bridge, QWidget *parent)
{
    if (const std::optional<std::string> presented = presentedCertificate(bridge)) {
        openTrustAlert(model, bridge.info(), *presented, parent);
        return;
    }
    tryAgain(bridge);
    // Waits for this attempt's outcome: a refusal under the old pin records the certificate to ask about.
    QObject *context = parent ? static_cast<QObject *>(parent) : static_cast<QObject *>(&bridge);
    // This object stands for one wait: it is the context of the connection below, so deleting it,
    // or the parent it belongs to, ends the wait.
    auto *waiting = new QObject(context);
    const QPointer<QWidget> alertParent(parent);
    AppModel *owner = &model;
    QObject::connect(&bridge, &BridgeConnection::statusChanged, waiting, [waiting, owner, alertParent, &bridge] {
        using Kind = BridgeConnection::Status::Kind;
        const Kind kind = bridge.status().kind();
        if (kind == Kind::connecting || kind == Kind::disconnected) {
            return;
        }
        // deleteLater leaves the object alive until control returns to the event loop, so the
        // connection is cut first; otherwise another status change could run this handler again.
        QObject::disconnect(&bridge, nullptr, waiting, nullptr);
        waiting->deleteLater();
        const std::optional<std::string> presented = presentedCertificate(bridge);
        // A failure without a changed certificate, or a connection that now succeeds, leaves
        // nothing to ask about.
        if (kind == Kind::failed && presented) {
            openTrustAlert(*owner, bridge.info(), *presented, alertParent);
        }
    });
}

void performProblemAction(ProblemButton button, AppModel &model, BridgeConnection &bridge, QWidget *alertParent)
{
    // The requests carry the bridge's id, and BridgeRepairPresenter answers them with its sheet or
    // confirmation; this function opens neither.
    const std::string id = bridge.id();
    switch (button) {
    case ProblemButton::tryAgain:
        tryAgain(bridge);
        break;
    case ProblemButton::changeAddress:
        model.setBridgeRepair(BridgeRepair::changeAddress(id));
        break;
    case ProblemButton::pairAgain:
        model.setBridgeRepair(BridgeRepair::pairAgain(id));
        break;
    case ProblemButton::removeBridge:
        model.setPendingBridgeRemoval(id);
        break;
    case ProblemButton::trustCertificate:
        askToTrustCertificate(model, bridge, alertParent);
        break;
    }
}

BridgeProblemActions::BridgeProblemActions(AppModel &model, BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bridge(&bridge)
{
    setObjectName(u"problemActions"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    connect(&bridge, &BridgeConnection::problemChanged, this, &BridgeProblemActions::rebuild);
    rebuild();
}

void BridgeProblemActions::rebuild()
{
    // m_built tells rows never built from rows built for no problem: m_builtFor starts empty, so
    // without the flag a bridge with no problem would match it and get no buttons. The same
    // problem reported again leaves the buttons alone.
    if (!m_bridge || (m_built && m_builtFor == m_bridge->problem())) {
        return;
    }
    const KeptPlace kept(*this);
    m_built = true;
    m_builtFor = m_bridge->problem();
    auto *column = static_cast<QVBoxLayout *>(layout());
    // takeAt hands over the layout items but not the buttons, which are children of this widget,
    // so those are deleted by hand. Stretches have no widget, and deleting null does nothing.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    const ProblemActionRows rows = problemActionRows(m_builtFor);
    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    first->addStretch();
    for (ProblemButton button : rows.first) {
        QPushButton *made = button == rows.first.front() ? makeProminentButton(problemButtonTitle(button), this)
                                                         : new QPushButton(problemButtonTitle(button), this);
        made->setMinimumHeight(28);
        connect(made, &QPushButton::clicked, this, [this, button] { perform(button); });
        first->addWidget(made);
        // A child added to a widget already on screen stays hidden until it is shown, which
        // matters when the rows are rebuilt.
        made->show();
    }
    first->addStretch();
    auto *second = new QHBoxLayout;
    second->setSpacing(18);
    second->addStretch();
    for (ProblemButton button : rows.second) {
        QPushButton *made = makeLinkButton(
            problemButtonTitle(button), problemButtonDestroys(button) ? Theme::red : Theme::link, this);
        connect(made, &QPushButton::clicked, this, [this, button] { perform(button); });
        second->addWidget(made);
        made->show();
    }
    second->addStretch();
    column->addLayout(first);
    column->addLayout(second);
}

QMessageBox *BridgeProblemActions::trustAlert() const
{
    return window()->findChild<QMessageBox *>(u"trustAlert"_s, Qt::FindDirectChildrenOnly);
}

void BridgeProblemActions::perform(ProblemButton button)
{
    // The pointer goes null when the connection is destroyed; a click after that does nothing.
    if (m_bridge) {
        performProblemAction(button, m_model, *m_bridge, window());
    }
}

}
