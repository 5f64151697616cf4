#pragma once

#include <functional>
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
// Whether the button destroys something, so it is drawn in red wherever it is offered.
bool problemButtonDestroys(ProblemButton button);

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
// A pin as a person compares it: upper-case byte pairs joined by colons, eight to a line.
QString certificateFingerprint(const std::string &pin);
// The alert's informative text: the message, then the fingerprint of the certificate that would be trusted.
QString trustAlertDetails(const QString &bridgeName, const std::string &pin);

// Try Again: the connection stops and starts at once, without waiting out a retry pause.
void tryAgain(pellanor::BridgeConnection &bridge);

// The confirmation for trusting `presented` (pin form) for a bridge. Only "Trust and Reconnect" trusts, and it pins
// exactly that certificate; `trusted` runs after it. The alert is a child of `parent`, named "trustAlert".
QMessageBox *openTrustAlert(AppModel &model, const pellanor::BridgeInfo &bridge, const std::string &presented,
    QWidget *parent, std::function<void()> trusted = {});

// "Trust New Certificate…" wherever the problem shows: the alert opens for the certificate the connection last
// refused. With none on record (its client was rebuilt since), the connection tries again first, and the alert opens
// once that refusal shows the certificate; nothing is trusted unseen.
void askToTrustCertificate(AppModel &model, pellanor::BridgeConnection &bridge, QWidget *parent);

// What a problem button does; only Try Again and the trust alert act on the connection, the rest are requests.
void performProblemAction(
    ProblemButton button, AppModel &model, pellanor::BridgeConnection &bridge, QWidget *alertParent);

// The ways out for a bridge that cannot be reached, rejects its key or presents a changed certificate: try
// again, change the address, pair again, trust the new certificate, or remove the bridge. The buttons only record
// requests in the model, except Try Again and the trust alert's "Trust and Reconnect".
class BridgeProblemActions final : public QWidget
{
    Q_OBJECT

public:
    BridgeProblemActions(AppModel &model, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    // The trust alert while it is open.
    QMessageBox *trustAlert() const;

private:
    void rebuild();
    void perform(ProblemButton button);

    AppModel &m_model;
    QPointer<pellanor::BridgeConnection> m_bridge;
    std::optional<pellanor::BridgeConnection::Problem> m_builtFor;
    bool m_built = false;
};

}
