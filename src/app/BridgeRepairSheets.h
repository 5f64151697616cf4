#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "app/AppContext.h"
#include "app/PairingFlow.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/network/PairingSession.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class BusyIndicator;

// The address at which discovery now sees this very bridge (exact id), when it differs from the bridge's own.
std::optional<QString> foundAddress(
    const std::vector<pellanor::DiscoveredBridge> &discovered, const std::string &bridgeID, const std::string &host);
// Bridge ids compared without regard to case.
bool isSameBridge(const std::string &probedID, const std::string &bridgeID);
QString differentBridgeMessage(const pellanor::BridgeInfo &probed);

// Gives a bridge a new address after checking that the same bridge answers there.
class BridgeAddressSheet final : public QWidget
{
    Q_OBJECT

public:
    BridgeAddressSheet(AppContext &context, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    void connectToHost();
    bool isChecking() const { return m_checking; }
    QString error() const;

signals:
    void dismissRequested();

private:
    static QCoro::Task<> check(QPointer<BridgeAddressSheet> sheet, QPointer<pellanor::BridgeConnection> bridge,
        AppContext::Probe probe, QString candidate);
    void finishCheck(std::optional<QString> error);
    void refreshFound();
    void refreshButtons();

    AppContext &m_context;
    QPointer<pellanor::BridgeConnection> m_bridge;
    bool m_checking = false;
    QWidget *m_banner;
    QLabel *m_bannerText;
    QLineEdit *m_host;
    QWidget *m_errorRow;
    QLabel *m_error;
    QWidget *m_checkingRow;
    QPushButton *m_connect;
};

// Pairs a bridge again by its link button and takes over the new key.
class BridgePairAgainSheet final : public QWidget
{
    Q_OBJECT

public:
    BridgePairAgainSheet(AppContext &context, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);
    ~BridgePairAgainSheet() override;

    void start();
    pellanor::PairingSession *session() const { return m_pairing.session(); }
    // The sheet closes: the pairing stops at once, so no key is taken over afterwards.
    void abandon();

signals:
    void dismissRequested();

private:
    void askToTrust();

    AppContext &m_context;
    // By id: trusting a new certificate gives the bridge a new connection while the sheet stays.
    std::string m_bridgeID;
    QVBoxLayout *m_column;
    PairingFlow m_pairing;
    QWidget *m_view = nullptr;
};

}
