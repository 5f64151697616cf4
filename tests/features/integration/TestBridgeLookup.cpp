#include <QTest>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSupport.h"
#include "pellanor/store/BridgeConnection.h"

using pellanor::BridgeConnection;
using pellanor::BridgeInfo;
using namespace vantrelisk;

namespace
{

class TwoBridges final : public ConnectionSource
{
public:
    std::vector<BridgeConnection *> list;
    std::vector<BridgeConnection *> connections() const override { return list; }
    BridgeConnection *current() const override { return list.front(); }
};

}

// Which bridge a request from outside the windows means: an id names one bridge for good, so every id is tried
// before any host, and a name is matched only when neither is.
class TestBridgeLookup final : public QObject
{
    Q_OBJECT

private slots:
    void idsBeforeHosts();
};

void TestBridgeLookup::idsBeforeHosts()
{
    // The first bridge is reached under a host name that reads like the second one's id.
    const pellanor::BridgeCredentials key { .appKey = "a", .clientKey = std::nullopt };
    BridgeConnection first(BridgeInfo::make("001788FFFE0000AA", "Attic", "001788fffe0000bb"), key);
    BridgeConnection second(BridgeInfo::make("001788FFFE0000BB", "Cellar", "127.0.0.2"), key);
    TwoBridges bridges;
    bridges.list = { &first, &second };
    QCOMPARE(IntegrationSupport::bridge(bridges, "001788fffe0000bb"), &second);
    QCOMPARE(IntegrationSupport::bridge(bridges, "127.0.0.2"), &second);
    QCOMPARE(IntegrationSupport::bridge(bridges, "001788FFFE0000AA"), &first);
    QCOMPARE(IntegrationSupport::bridge(bridges, "Cellr"), &second);
    QCOMPARE(IntegrationSupport::bridge(bridges, "nothing like it"), nullptr);
    QCOMPARE(IntegrationSupport::bridge(bridges, ""), &first);
}

VRK_TEST_GUILESS_MAIN(TestBridgeLookup)
#include "TestBridgeLookup.moc"
