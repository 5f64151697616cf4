/*
 * Keeps a list of bridges up to date from service announcements and asks them for their facts.
 * start() obtains a browser whose signals lead to browserStateChanged() and handle(); handle()
 * adds or moves an entry and starts a probe as a coroutine, whose outcome comes back through
 * probeFinished(). m_probing holds an id while its probe runs, so an address that changes
 * meanwhile is taken up when that probe ends. stop() drops the browser but leaves the list and
 * running probes alone.
 */
#include "pellanor/network/BridgeDiscovery.h"

#include "pellanor/core/Text.h"
#include "pellanor/network/HueClient.h"

namespace pellanor
{

BridgeDiscovery::BridgeDiscovery(BrowserFactory browserFactory, Probe probe, QObject *parent)
    : QObject(parent)
    , m_browserFactory(std::move(browserFactory))
    , m_probe(std::move(probe))
{
    if (!m_probe) {
        m_probe = [](QString host) { return HueClient::probe(std::move(host)); };
    }
}

BridgeDiscovery::~BridgeDiscovery()
{
    // Cut off first, so that a signal sent while the browser is destroyed cannot reach an object
    // already half taken down.
    if (m_browser) {
        m_browser->disconnect(this);
    }
}

void BridgeDiscovery::start()
{
    if (m_browser || !m_browserFactory) {
        return;
    }
    m_browser = m_browserFactory();
    // Connected before the browser starts, so a state reported during start() is not lost.
    connect(m_browser.get(), &ServiceBrowser::stateChanged, this, &BridgeDiscovery::browserStateChanged);
    connect(m_browser.get(), &ServiceBrowser::serviceResolved, this, &BridgeDiscovery::handle);
    m_browser->start();
}

void BridgeDiscovery::stop()
{
    if (m_browser) {
        // With the signals cut before cancel(), no state change comes back from it;
        // setBrowsing(false) below does that part.
        m_browser->disconnect(this);
        m_browser->cancel();
        m_browser.reset();
    }
    setBrowsing(false);
}

void BridgeDiscovery::browserStateChanged(ServiceBrowser::State state, const QString &message)
{
    switch (state) {
    case ServiceBrowser::State::ready:
        setBrowsing(true);
        break;
    case ServiceBrowser::State::waiting:
        setLastError(QStringLiteral("Waiting: ") + message);
        break;
    case ServiceBrowser::State::failed:
        setLastError(message);
        setBrowsing(false);
        break; // the failed browser stays held until stop()
    case ServiceBrowser::State::cancelled:
        setBrowsing(false);
        break;
    }
}

DiscoveredBridge *BridgeDiscovery::find(const std::string &id)
{
    for (DiscoveredBridge &bridge : m_bridges) {
        if (bridge.id == id) {
            return &bridge;
        }
    }
    return nullptr;
}

void BridgeDiscovery::handle(const ServiceRecord &service)
{
    std::optional<std::string> bridgeID;
    std::optional<std::string> modelID;
    if (service.txt) {
        if (auto found = service.txt->constFind(QStringLiteral("bridgeid")); found != service.txt->constEnd()) {
            bridgeID = toStdString(found->toUpper());
        }
        if (auto found = service.txt->constFind(QStringLiteral("modelid")); found != service.txt->constEnd()) {
            modelID = toStdString(*found);
        }
    }
    const std::string id = bridgeID ? *bridgeID : toStdString(service.serviceName);
    bool changed = false;
    if (!find(id)) {
        m_bridges.push_back(DiscoveredBridge {
            .id = id,
            .serviceName = toStdString(service.serviceName),
            .modelId = modelID,
            .host = std::nullopt,
            .info = std::nullopt,
        });
        changed = true;
    }
    std::optional<QString> host;
    if (service.host && !service.host->isEmpty()) {
        // Drops the zone of an IPv6 address: "host%eth0" becomes "host". Without a '%' indexOf()
        // gives -1, and left(-1) returns the whole string.
        host = service.host->left(service.host->indexOf(u'%'));
    }
    // Looked up only after push_back(), which may move the elements and leave an earlier pointer
    // dangling.
    DiscoveredBridge *bridge = find(id);
    bool moved = false;
    if (host && bridge->host != toStdString(*host)) {
        bridge->host = toStdString(*host); // a bridge announced at a new address is followed there
        moved = true;
    }
    if (changed || moved) {
        emit bridgesChanged();
    }
    if (moved && !m_probing.contains(id)) {
        startProbe(id, *host); // one running probe per id; it looks at the host again when it ends
    }
}

void BridgeDiscovery::startProbe(const std::string &id, const QString &host)
{
    m_probing.insert(id);
    runProbe(QPointer(this), m_probe, id, host);
}

// Static and with its arguments by value, because the coroutine can outlive both the caller's
// references and the object. After the wait only the QPointer tells whether the object still
// exists.
QCoro::Task<> BridgeDiscovery::runProbe(QPointer<BridgeDiscovery> self, Probe probe, std::string id, QString host)
{
    std::optional<BridgeInfo> info;
    try {
        info = co_await probe(host);
    } catch (...) {
        // A bridge that does not answer keeps its address without facts.
    }
    // A failed probe is reported too, without info, since probeFinished() has to release the id.
    if (self) {
        self->probeFinished(id, host, std::move(info));
    }
}

void BridgeDiscovery::probeFinished(const std::string &id, const QString &host, std::optional<BridgeInfo> info)
{
    // Comes before the early returns, which would otherwise block the id for good, and before
    // startProbe(), which inserts it again.
    m_probing.erase(id);
    DiscoveredBridge *bridge = find(id);
    if (!bridge || !bridge->host) {
        return;
    }
    // The facts came from the old address, so they are dropped and the new one is asked.
    if (*bridge->host != toStdString(host)) {
        startProbe(id, toQString(*bridge->host)); // it moved while the probe ran
        return;
    }
    // A failed probe leaves earlier facts in place, and equal facts send no signal.
    if (info && bridge->info != info) {
        bridge->info = std::move(info);
        emit bridgesChanged();
    }
}

void BridgeDiscovery::setBrowsing(bool browsing)
{
    if (browsing != m_isBrowsing) {
        m_isBrowsing = browsing;
        emit isBrowsingChanged();
    }
}

void BridgeDiscovery::setLastError(std::optional<QString> error)
{
    if (error != m_lastError) {
        m_lastError = std::move(error);
        emit lastErrorChanged();
    }
}

}
