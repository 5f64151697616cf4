#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk
{

class AppModel;

enum class ProblemButton
{
    tryAgain,
    changeAddress,
    pairAgain,
    trustCertificate,
    removeBridge
};
QString problemButtonTitle(ProblemButton button);

// The two rows of buttons for a bridge that cannot be used; the first button of the first row is the main one.
struct ProblemActionRows
{
    std::vector<ProblemButton> first;
    std::vector<ProblemButton> second;
    bool operator==(const ProblemActionRows &) const = default;
};
ProblemActionRows problemActionRows(std::optional<pellanor::BridgeConnection::Problem> problem);

// The certificate the bridge presented when its pin check failed (pin form), if the connection saw one.
std::optional<std::string> presentedCertificate(const pellanor::BridgeConnection &bridge);

QString trustAlertMessage(const QString &bridgeName);

// The ways out for a bridge that cannot be reached, rejects its key or presents a changed certificate: try
// again, change the address, pair again, trust the new certificate, or remove the bridge. The buttons only record
// requests in the model, except Try Again and the trust alert's "Trust and Reconnect".
class BridgeProblemActions final : public QWidget
{
    Q_OBJECT

public:
    BridgeProblemActions(AppModel &model, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    // The trust alert while it is open.
    QMessageBox *trustAlert() const { return m_trustAlert; }

private:
    void rebuild();
    void perform(ProblemButton button);
    void askToTrust();

    AppModel &m_model;
    QPointer<pellanor::BridgeConnection> m_bridge;
    std::optional<pellanor::BridgeConnection::Problem> m_builtFor;
    bool m_built = false;
    QPointer<QMessageBox> m_trustAlert;
};

}
