/*
 * Drives a BridgeDiscovery with a fake service browser, whose signals the tests raise by hand, and
 * with a probe that records hosts, fails, or asks a simulator. makeDiscovery wires both in and
 * starts the discovery; only after that does m_browser point to something a test can announce
 * through. An announcement shows in the list of bridges as soon as the signal returns, while the
 * outcome of a probe needs the event loop, which is why the tests retry or wait for it.
 */
#include <QSignalSpy>
#include <QTest>

#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/network/HueError.h"
#include "support/DrainPostedEvents.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using pellanor::BridgeDiscovery;
using pellanor::BridgeInfo;
using pellanor::DiscoveredBridge;
using pellanor::ServiceBrowser;
using pellanor::ServiceRecord;
using vantrelisk::sim::SimulatorFixture;

namespace
{

// Stands in for the desktop's mDNS service.
class FakeBrowser final : public ServiceBrowser
{
public:
    // The counter belongs to the test because the browser belongs to the discovery: it goes on
    // counting when one browser is replaced by the next.
    explicit FakeBrowser(int *starts)
        : m_starts(starts)
    {
    }
    void start() override { ++*m_starts; }
    void cancel() override { emit stateChanged(State::cancelled, QString()); }

    // A nullopt stands for a record or an address that was not resolved, as distinct from an empty
    // one.
    void announce(const QString &name, std::optional<QHash<QString, QString>> txt, std::optional<QString> host)
    {
        emit serviceResolved(ServiceRecord { .serviceName = name, .txt = std::move(txt), .host = std::move(host) });
    }

private:
    int *m_starts;
};

QHash<QString, QString> txt(const QString &bridgeID, const QString &modelID = u"BSB002"_s)
{
    return { { u"bridgeid"_s, bridgeID }, { u"modelid"_s, modelID } };
}

}

class TestBridgeDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void init();

    void resultsBecomeEntries();
    void resolvedBridgeIsProbed();
    void bridgeAnnouncedElsewhereIsFollowed();
    void failedProbeLeavesTheHost();
    void browserStates();
    void startHoldsOneBrowser();

private:
    std::unique_ptr<BridgeDiscovery> makeDiscovery(BridgeDiscovery::Probe probe = {});

    // Not owned: the discovery holds the browser, so this is usable only while that browser lives.
    // The factory sets it anew for each browser it makes.
    FakeBrowser *m_browser = nullptr;
    int m_starts = 0;
    QStringList m_probed;
};

// Runs before each test. The last test's discovery took its browser with it, so the old pointer
// must not be kept, and the counts have to start from zero.
void TestBridgeDiscovery::init()
{
    m_browser = nullptr;
    m_starts = 0;
    m_probed.clear();
}

std::unique_ptr<BridgeDiscovery> TestBridgeDiscovery::makeDiscovery(BridgeDiscovery::Probe probe)
{
    if (!probe) {
        probe = [this](QString host) -> QCoro::Task<BridgeInfo> {
            m_probed.append(host);
            throw pellanor::HueError(pellanor::HueError::Timeout {});
            // Never reached, but it makes the lambda a coroutine: the exception then travels in
            // the task instead of leaving the call itself.
            co_return BridgeInfo {};
        };
    }
    auto discovery = std::make_unique<BridgeDiscovery>(
        [this] {
            auto browser = std::make_unique<FakeBrowser>(&m_starts);
            // Taken before ownership moves to the discovery with the return.
            m_browser = browser.get();
            return browser;
        },
        std::move(probe));
    discovery->start();
    return discovery;
}

void TestBridgeDiscovery::resultsBecomeEntries()
{
    auto discovery = makeDiscovery();
    QSignalSpy changed(discovery.get(), &BridgeDiscovery::bridgesChanged);
    // Without a txt record the service name has to serve as the entry's id, and the model stays
    // unset.
    m_browser->announce(u"Hue Bridge - 5A1B2C"_s, std::nullopt, std::nullopt);
    m_browser->announce(u"Hue Bridge - 000001"_s, txt(u"001788fffe000001"_s), std::nullopt);
    // The same bridge seen again (another interface, another name): one entry, left as it was.
    m_browser->announce(u"Hue Bridge - 000001 (2)"_s, txt(u"001788FFFE000001"_s, u"BSB003"_s), std::nullopt);

    const std::vector<DiscoveredBridge> expected {
        { .id = "Hue Bridge - 5A1B2C",
            .serviceName = "Hue Bridge - 5A1B2C",
            .modelId = std::nullopt,
            .host = std::nullopt,
            .info = std::nullopt },
        { .id = "001788FFFE000001",
            .serviceName = "Hue Bridge - 000001",
            .modelId = "BSB002",
            .host = std::nullopt,
            .info = std::nullopt },
    };
    QCOMPARE(discovery->bridges(), expected);
    // Three announcements, two changes: the ids are compared regardless of case, so the third
    // matches the second entry. That entry keeps its first name and BSB002, and no signal is sent.
    QCOMPARE(changed.count(), 2);
    QVERIFY(m_probed.isEmpty()); // nothing to probe without an address
}

void TestBridgeDiscovery::resolvedBridgeIsProbed()
{
    SimulatorFixture bridge(seedOptions());
    QVERIFY2(bridge.start(), qPrintable(bridge.errorString()));
    auto discovery = makeDiscovery([](QString host) { return pellanor::HueClient::probe(std::move(host)); });
    const QString id = bridgeIDOf(bridge);
    // Announced in lower case, while the probe's info is expected with the id in upper case.
    m_browser->announce(u"Hue Bridge"_s, txt(id.toLower()), hostOf(bridge));

    QTRY_VERIFY(discovery->bridges().front().info.has_value());
    const DiscoveredBridge &entry = discovery->bridges().front();
    QCOMPARE(entry.host, hostOf(bridge).toStdString());
    QCOMPARE(entry.info->id, id.toStdString());
    QCOMPARE(entry.info->host, hostOf(bridge).toStdString());
    QCOMPARE(QString::fromStdString(*entry.info->certificateSHA256), bridge.certificateSha256());

    // Announcing it again at the same address probes nothing more.
    m_browser->announce(u"Hue Bridge"_s, txt(id), hostOf(bridge));
    // Gives an unwanted second probe time to reach the simulator; the single request counted next
    // is the one from the first announcement.
    QTest::qWait(50);
    QCOMPARE(bridge->requests().size(), 1);
}

void TestBridgeDiscovery::bridgeAnnouncedElsewhereIsFollowed()
{
    // This probe succeeds and echoes the host it was asked for, so the info shows which address
    // was probed last.
    auto discovery = makeDiscovery([this](QString host) -> QCoro::Task<BridgeInfo> {
        m_probed.append(host);
        co_return BridgeInfo::make("001788fffe000001", "Hue", host.toStdString());
    });
    m_browser->announce(u"Hue"_s, txt(u"001788fffe000001"_s), u"192.168.1.20%eth0"_s);
    QTRY_VERIFY(discovery->bridges().front().info.has_value());
    QCOMPARE(discovery->bridges().front().host, "192.168.1.20"); // scope dropped

    m_browser->announce(u"Hue"_s, txt(u"001788fffe000001"_s), u"192.168.1.31"_s);
    QCOMPARE(discovery->bridges().front().host, "192.168.1.31");
    // The entry's host has changed already, but its info still comes from the old address until
    // the second probe ends, hence the retry.
    QTRY_COMPARE(discovery->bridges().front().info->host, "192.168.1.31");
    QCOMPARE(m_probed, (QStringList { u"192.168.1.20"_s, u"192.168.1.31"_s }));
    // The same id updates the entry in place rather than adding a second one.
    QCOMPARE(discovery->bridges().size(), 1u);
}

void TestBridgeDiscovery::failedProbeLeavesTheHost()
{
    auto discovery = makeDiscovery();
    m_browser->announce(u"Hue"_s, txt(u"001788fffe000001"_s), u"192.168.1.20"_s);
    QTRY_COMPARE(m_probed.size(), 1);
    // The probe has only been called so far; this lets its failure arrive before the entry is
    // checked.
    QTest::qWait(20);
    QCOMPARE(discovery->bridges().front().host, "192.168.1.20");
    QVERIFY(!discovery->bridges().front().info);
    m_browser->announce(u"Hue"_s, txt(u"001788fffe000001"_s), u"192.168.1.20"_s);
    QTest::qWait(20);
    QCOMPARE(m_probed.size(), 1); // not repeated while the address stays
}

void TestBridgeDiscovery::browserStates()
{
    auto discovery = makeDiscovery();
    QSignalSpy browsing(discovery.get(), &BridgeDiscovery::isBrowsingChanged);
    // A waiting browser reports its text behind a prefix, while a failed one, further down, has
    // its text taken as it is.
    emit m_browser->stateChanged(ServiceBrowser::State::waiting, u"no network"_s);
    QCOMPARE(discovery->lastError(), u"Waiting: no network"_s);
    emit m_browser->stateChanged(ServiceBrowser::State::ready, QString());
    QVERIFY(discovery->isBrowsing());
    QCOMPARE(discovery->lastError(), u"Waiting: no network"_s); // kept until a later problem
    emit m_browser->stateChanged(ServiceBrowser::State::ready, QString());
    // The one signal came from the first ready; waiting sent none, since browsing was already
    // false.
    QCOMPARE(browsing.count(), 1); // an equal value notifies nobody
    emit m_browser->stateChanged(ServiceBrowser::State::failed, u"Avahi is gone."_s);
    QCOMPARE(discovery->lastError(), u"Avahi is gone."_s);
    QVERIFY(!discovery->isBrowsing());
}

// The counter rises with each browser started, so it shows whether a call to start had an effect.
// The first start happens in makeDiscovery, the second is ignored, and even a failure does not
// free the place: only stop does, after which the count reaches 2.
void TestBridgeDiscovery::startHoldsOneBrowser()
{
    auto discovery = makeDiscovery();
    discovery->start();
    QCOMPARE(m_starts, 1);
    emit m_browser->stateChanged(ServiceBrowser::State::failed, u"broken"_s);
    discovery->start(); // a failed browser is still held
    QCOMPARE(m_starts, 1);
    discovery->stop();
    discovery->start();
    QCOMPARE(m_starts, 2);
}

VRK_TEST_GUILESS_MAIN(TestBridgeDiscovery)
#include "TestBridgeDiscovery.moc"
