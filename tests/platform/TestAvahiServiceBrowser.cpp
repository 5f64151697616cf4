/*
 * Checks how the Avahi browser writes a host from an address and port and reads TXT entries, then
 * how BridgeDiscovery reports a desktop without Avahi. The first part calls static functions and
 * needs no bus. The second hands discovery a factory for the browser and waits in the event loop
 * for the error to surface.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include "pellanor/network/BridgeDiscovery.h"
#include "platform/AvahiServiceBrowser.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeDiscovery;
using vantrelisk::AvahiServiceBrowser;

class TestAvahiServiceBrowser final : public QObject
{
    Q_OBJECT

private slots:
    void txtAndHost_data();
    void txtAndHost();
    void missingAvahiIsReported();
};

void TestAvahiServiceBrowser::txtAndHost_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("host");
    QTest::newRow("bridge port") << u"192.168.1.20"_s << 443 << u"192.168.1.20"_s;
    QTest::newRow("scope cut") << u"fe80::1%eth0"_s << 443 << u"fe80::1"_s;
    QTest::newRow("other port kept") << u"127.0.0.1"_s << 8443 << u"127.0.0.1:8443"_s;
    // The brackets keep the port's colon apart from the address's own colons; the scope after % is
    // cut here as well.
    QTest::newRow("IPv6 with port") << u"fe80::1%eth0"_s << 8443 << u"[fe80::1]:8443"_s;
}

void TestAvahiServiceBrowser::txtAndHost()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, host);
    QCOMPARE(AvahiServiceBrowser::hostText(address, quint16(port)), host);
    // One list covers three rules: the first of two equal keys wins, keys are looked up in lower
    // case, and an entry without an equals sign is still present.
    const auto parsed = AvahiServiceBrowser::parseTxt({ QByteArray("bridgeid=001788fffe000001"),
        QByteArray("ModelId=BSB002"), QByteArray("flag"), QByteArray("bridgeid=second") });
    QCOMPARE(parsed.value(u"bridgeid"_s), u"001788fffe000001"_s);
    QCOMPARE(parsed.value(u"modelid"_s), u"BSB002"_s);
    QVERIFY(parsed.contains(u"flag"_s));
}

void TestAvahiServiceBrowser::missingAvahiIsReported()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    // The connection is tested first because the interface is only usable on a connected bus; with
    // no system bus the test still runs.
    if (bus.isConnected() && bus.interface()->isServiceRegistered(u"org.freedesktop.Avahi"_s)) {
        QSKIP("Avahi runs here; this checks the desktop without it");
    }
    BridgeDiscovery discovery([] { return std::make_unique<AvahiServiceBrowser>(); });
    discovery.start();
    QTRY_VERIFY(discovery.lastError().has_value());
    QVERIFY(discovery.lastError()->contains(u"Avahi"_s));
    QVERIFY(!discovery.isBrowsing());
    QVERIFY(discovery.bridges().empty());
}

VRK_TEST_GUILESS_MAIN(TestAvahiServiceBrowser)
#include "TestAvahiServiceBrowser.moc"
