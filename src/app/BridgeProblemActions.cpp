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

ProblemActionRows problemActionRows(std::optional<Problem> problem)
{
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
    if (!m_bridge || (m_built && m_builtFor == m_bridge->problem())) {
        return;
    }
    m_built = true;
    m_builtFor = m_bridge->problem();
    auto *column = static_cast<QVBoxLayout *>(layout());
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
        made->show();
    }
    first->addStretch();
    auto *second = new QHBoxLayout;
    second->setSpacing(18);
    second->addStretch();
    for (ProblemButton button : rows.second) {
        QPushButton *made = makeLinkButton(
            problemButtonTitle(button), button == ProblemButton::removeBridge ? Theme::red : Theme::link, this);
        connect(made, &QPushButton::clicked, this, [this, button] { perform(button); });
        second->addWidget(made);
        made->show();
    }
    second->addStretch();
    column->addLayout(first);
    column->addLayout(second);
}

void BridgeProblemActions::perform(ProblemButton button)
{
    if (!m_bridge) {
        return;
    }
    const std::string id = m_bridge->id();
    switch (button) {
    case ProblemButton::tryAgain:
        m_bridge->disconnectFromBridge();
        m_bridge->connectToBridge();
        break;
    case ProblemButton::changeAddress:
        m_model.setBridgeRepair(BridgeRepair::changeAddress(id));
        break;
    case ProblemButton::pairAgain:
        m_model.setBridgeRepair(BridgeRepair::pairAgain(id));
        break;
    case ProblemButton::removeBridge:
        m_model.setPendingBridgeRemoval(id);
        break;
    case ProblemButton::trustCertificate:
        askToTrust();
        break;
    }
}

void BridgeProblemActions::askToTrust()
{
    if (m_trustAlert || !m_bridge) {
        return;
    }
    // The certificate the user is asked about is the one that is trusted, whatever answers afterwards.
    const std::optional<std::string> presented = presentedCertificate(*m_bridge);
    auto *alert = new QMessageBox(QMessageBox::Warning, u"Trust the new certificate?"_s,
        u"Trust the new certificate?"_s, QMessageBox::NoButton, window());
    alert->setObjectName(u"trustAlert"_s);
    alert->setInformativeText(trustAlertMessage(pellanor::toQString(m_bridge->info().name)));
    setPlainMessageTexts(*alert);
    QPushButton *trust = alert->addButton(u"Trust and Reconnect"_s, QMessageBox::AcceptRole);
    trust->setObjectName(u"trust"_s);
    alert->addButton(u"Cancel"_s, QMessageBox::RejectRole)->setObjectName(u"cancel"_s);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<BridgeConnection> bridge(m_bridge);
    AppModel *model = &m_model;
    connect(trust, &QPushButton::clicked, alert, [bridge, model, presented] {
        if (!bridge) {
            return;
        }
        if (presented) {
            model->trustCertificate(bridge->id(), *presented);
        } else {
            // No refused certificate is on record (the client was just rebuilt): trusting blindly would accept
            // whatever answers next, so try again under the old pin; a refusal records the certificate to ask about.
            bridge->disconnectFromBridge();
            bridge->connectToBridge();
        }
    });
    m_trustAlert = alert;
    alert->open();
}

}
