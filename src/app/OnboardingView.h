#pragma once

#include <functional>
#include <memory>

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
class QStackedLayout;
class QVBoxLayout;

namespace vantrelisk
{

class BusyIndicator;
class PairingView;

// How a discovered bridge is listed.
QString discoveredName(const pellanor::DiscoveredBridge &bridge);
// Model text, host and id, those present, joined by " · ".
QString discoveredDetails(const pellanor::DiscoveredBridge &bridge);
bool discoveredIsPro(const pellanor::DiscoveredBridge &bridge);
enum class RowTrailing
{
    paired,
    spinner,
    pairButton
};
RowTrailing discoveredTrailing(const pellanor::DiscoveredBridge &bridge, bool isPaired);
QString probeFailureMessage(const QString &host, const QString &description);

// One discovered bridge: glyph, name, details and "Paired", a spinner or "Pair…".
class DiscoveredBridgeRow final : public QWidget
{
    Q_OBJECT

public:
    DiscoveredBridgeRow(
        const pellanor::DiscoveredBridge &bridge, bool isPaired, std::function<void()> pair, QWidget *parent = nullptr);
};

// Where a bridge is added: the bridges found on the network and an address field, then the pairing by the link
// button. It fills the window at first run and is the add-bridge sheet otherwise.
class OnboardingView final : public QWidget
{
    Q_OBJECT

public:
    OnboardingView(AppContext &context, bool isSheet, QWidget *parent = nullptr);
    ~OnboardingView() override;

    bool isSheet() const { return m_isSheet; }
    pellanor::PairingSession *pairing() const { return m_pairing.session(); }
    bool isProbing() const { return m_probing; }
    PairingView *pairingView() const { return m_pairingView; }

    void probeManual();
    void startPairing(const pellanor::BridgeInfo &bridge);
    // The sheet closes: a running probe and the pairing are abandoned, so nothing is added afterwards.
    void abandon();

signals:
    // The sheet asks to close: its Cancel, or a pairing that succeeded.
    void dismissRequested();

private:
    QWidget *makeChooser();
    void refreshDiscovered();
    void refreshConnectButton();
    void showChooser();
    void askToTrust();
    static QCoro::Task<> runProbe(
        QPointer<OnboardingView> view, AppContext::Probe probe, quint64 generation, QString host);
    void manualProbeFinished(
        quint64 generation, const QString &host, std::optional<pellanor::BridgeInfo> info, const QString &error);

    AppContext &m_context;
    bool m_isSheet;
    PairingFlow m_pairing;
    QStackedLayout *m_stack;
    QWidget *m_chooser = nullptr;
    QVBoxLayout *m_rows = nullptr;
    BusyIndicator *m_browsing = nullptr;
    QLineEdit *m_host = nullptr;
    QPushButton *m_connect = nullptr;
    QLabel *m_manualError = nullptr;
    bool m_probing = false;
    quint64 m_probeGeneration = 0;
    PairingView *m_pairingView = nullptr;
};

}
