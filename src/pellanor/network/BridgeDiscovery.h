#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/network/BridgeInfo.h"
#include "pellanor/network/ServiceBrowser.h"

namespace pellanor
{

// One bridge seen on the local network.
struct DiscoveredBridge
{
    std::string id; // TXT "bridgeid" in upper case, else the service instance name
    std::string serviceName;
    std::optional<std::string> modelId; // TXT "modelid"
    std::optional<std::string> host; // absent until resolved; follows the bridge when it is announced elsewhere
    std::optional<BridgeInfo> info; // what the probe returned, absent until a probe succeeded

    bool operator==(const DiscoveredBridge &) const = default;
};

// Finds Hue bridges by browsing for "_hue._tcp", resolves each one's address and probes it. Entries are kept in
// the order first seen and never removed. Lives on the main thread.
class BridgeDiscovery final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgeDiscovery)

public:
    using BrowserFactory = std::function<std::unique_ptr<ServiceBrowser>()>;
    using Probe = std::function<QCoro::Task<BridgeInfo>(QString host)>;

    // The browser comes from the caller (the desktop's mDNS service, or a test's own); the probe defaults to
    // HueClient::probe.
    explicit BridgeDiscovery(BrowserFactory browserFactory, Probe probe = {}, QObject *parent = nullptr);
    ~BridgeDiscovery() override;

    const std::vector<DiscoveredBridge> &bridges() const { return m_bridges; }
    bool isBrowsing() const { return m_isBrowsing; }
    std::optional<QString> lastError() const { return m_lastError; }

    // Does nothing while a browser is held, a failed one included.
    void start();
    void stop();

signals:
    void bridgesChanged();
    void isBrowsingChanged();
    void lastErrorChanged();

private:
    void browserStateChanged(ServiceBrowser::State state, const QString &message);
    void handle(const ServiceRecord &service);
    void startProbe(const std::string &id, const QString &host);
    void probeFinished(const std::string &id, const QString &host, std::optional<BridgeInfo> info);
    static QCoro::Task<> runProbe(QPointer<BridgeDiscovery> self, Probe probe, std::string id, QString host);
    DiscoveredBridge *find(const std::string &id);
    void setBrowsing(bool browsing);
    void setLastError(std::optional<QString> error);

    BrowserFactory m_browserFactory;
    Probe m_probe;
    std::vector<DiscoveredBridge> m_bridges;
    bool m_isBrowsing = false;
    std::optional<QString> m_lastError;
    std::unique_ptr<ServiceBrowser> m_browser;
    std::set<std::string> m_probing; // ids with a probe running
};

}
