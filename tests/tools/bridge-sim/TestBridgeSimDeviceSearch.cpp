#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "SimHttp.h"
#include "bridge-sim/DeviceSearch.h"
#include "bridge-sim/SimulatorFixture.h"
#include "support/DrainPostedEvents.h"

using namespace vantrelisk::sim;
using namespace Qt::StringLiterals;
using bridgesimtest::Client;

namespace
{

const QString discovery = u"035561d2-91df-4587-a80d-b3ff3d041a4e"_s;
const QString discoveryPath = u"/clip/v2/resource/zigbee_device_discovery/"_s + discovery;

// A light device and its light service, with ids of its own.
DeviceSearch::Joiner lightJoiner(const QString &name, DeviceSearch::Joiner::Needs needs = DeviceSearch::Joiner::Needs::nothing)
{
    const QString tail = QString::fromLatin1(name.toUtf8().toHex().leftJustified(12, '0').left(12));
    const QString device = u"dd000000-0000-4000-8000-"_s + tail;
    const QString light = u"11000000-0000-4000-8000-"_s + tail;
    DeviceSearch::Joiner joiner;
    joiner.resources = QJsonArray {
        QJsonObject { { u"id"_s, device }, { u"type"_s, u"device"_s },
            { u"metadata"_s, QJsonObject { { u"name"_s, name }, { u"archetype"_s, u"classic_bulb"_s } } },
            { u"services"_s, QJsonArray { QJsonObject { { u"rid"_s, light }, { u"rtype"_s, u"light"_s } } } } },
        QJsonObject { { u"id"_s, light }, { u"type"_s, u"light"_s },
            { u"owner"_s, QJsonObject { { u"rid"_s, device }, { u"rtype"_s, u"device"_s } } },
            { u"on"_s, QJsonObject { { u"on"_s, true } } } },
    };
    joiner.needs = needs;
    return joiner;
}

QByteArray search(const QString &type, const QStringList &codes = {})
{
    QJsonObject action { { u"action_type"_s, type } };
    if (!codes.isEmpty()) {
        action.insert(u"search_codes"_s, QJsonArray::fromStringList(codes));
    }
    return QJsonDocument(QJsonObject { { u"action"_s, action } }).toJson(QJsonDocument::Compact);
}

}

class TestBridgeSimDeviceSearch final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusesMalformedSearches_data();
    void refusesMalformedSearches();
    void searchRunsForItsTimeAndEachKindOfJoinerJoins();

private:
    bool hasDevice(const QString &name) const;
    std::unique_ptr<SimulatorFixture> m_bridge;
    std::unique_ptr<Client> m_client;
    QString m_key;
};

void TestBridgeSimDeviceSearch::init()
{
    m_bridge = std::make_unique<SimulatorFixture>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorString()));
    m_key = m_bridge->pair().username;
    m_client = std::make_unique<Client>(*m_bridge);
}

void TestBridgeSimDeviceSearch::cleanup()
{
    m_client.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

bool TestBridgeSimDeviceSearch::hasDevice(const QString &name) const
{
    for (const QJsonValue &resource : (*m_bridge)->resources()) {
        const QJsonObject object = resource.toObject();
        if (object.value(u"type"_s) == u"device"_s
            && object.value(u"metadata"_s).toObject().value(u"name"_s).toString() == name) {
            return true;
        }
    }
    return false;
}

void TestBridgeSimDeviceSearch::refusesMalformedSearches_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("unlisted action type") << search(u"search_everything"_s);
    QStringList eleven;
    for (int i = 0; i < 11; ++i) {
        eleven.append(u"A1B2C%1"_s.arg(i % 10));
    }
    QTest::newRow("eleven codes") << search(u"search"_s, eleven);
    QTest::newRow("a code of five digits") << search(u"search"_s, { u"A1B2C"_s });
    QTest::newRow("a code that isn't hex") << search(u"search"_s, { u"A1B2CZ"_s });
    QTest::newRow("install code of 15 digits")
        << QByteArray(R"({"add_install_code":{"mac_address":"00:17:88:01:02:03:04:05","ic":"0123456789ABCDE"}})");
    QTest::newRow("mac of 7 pairs")
        << QByteArray(R"({"add_install_code":{"mac_address":"00:17:88:01:02:03:04","ic":"0123456789ABCDEF"}})");
}

void TestBridgeSimDeviceSearch::refusesMalformedSearches()
{
    QFETCH(QByteArray, body);
    const auto answer = m_client->request("PUT", discoveryPath, body, m_key);
    QCOMPARE(answer.status, 400);
    QCOMPARE((*m_bridge)->resource(u"zigbee_device_discovery"_s, discovery)->value(u"status"_s).toString(), u"ready"_s);
    QVERIFY(!(*m_bridge)->deviceSearch().isActive());
}

void TestBridgeSimDeviceSearch::searchRunsForItsTimeAndEachKindOfJoinerJoins()
{
    using Needs = DeviceSearch::Joiner::Needs;
    DeviceSearch &devices = (*m_bridge)->deviceSearch();
    devices.setSearchMs(400);
    devices.setJoinDelayMs(50);
    DeviceSearch::Joiner plain = lightJoiner(u"Plain"_s);
    for (const QJsonValue &resource : (*m_bridge)->resources()) {
        if (resource.toObject().value(u"type"_s) == u"room"_s) {
            plain.roomId = resource.toObject().value(u"id"_s).toString();
            break;
        }
    }
    const int roomSize = int((*m_bridge)->resource(u"room"_s, plain.roomId)->value(u"children"_s).toArray().size());
    DeviceSearch::Joiner reset = lightJoiner(u"Reset"_s, Needs::serial);
    reset.serial = u"A1B2C3"_s;
    DeviceSearch::Joiner coded = lightJoiner(u"Coded"_s, Needs::installCode);
    coded.mac = u"00:17:88:01:02:03:04:05"_s;
    devices.queue(plain);
    devices.queue(reset);
    devices.queue(coded);
    devices.queue(lightJoiner(u"Old switch"_s, Needs::defaultLinkKey));

    // A plain search: the plain light joins into its room; the others wait for what they need.
    QCOMPARE(m_client->request("PUT", discoveryPath, search(u"search"_s), m_key).status, 200);
    QCOMPARE((*m_bridge)->resource(u"zigbee_device_discovery"_s, discovery)->value(u"status"_s).toString(), u"active"_s);
    QTRY_VERIFY(hasDevice(u"Plain"_s));
    QCOMPARE(int((*m_bridge)->resource(u"room"_s, plain.roomId)->value(u"children"_s).toArray().size()), roomSize + 1);
    QTRY_COMPARE((*m_bridge)->resource(u"zigbee_device_discovery"_s, discovery)->value(u"status"_s).toString(), u"ready"_s);
    QVERIFY(!hasDevice(u"Reset"_s) && !hasDevice(u"Coded"_s) && !hasDevice(u"Old switch"_s));

    // Naming the serial and giving the install code bring those two; only the default-link-key search the last.
    QCOMPARE(m_client->request("PUT", discoveryPath,
                 R"({"add_install_code":{"mac_address":"00:17:88:01:02:03:04:05","ic":"0123456789ABCDEF"}})", m_key)
                 .status,
        200);
    QCOMPARE(m_client->request("PUT", discoveryPath, search(u"search"_s, { u"a1b2c3"_s }), m_key).status, 200);
    QTRY_VERIFY(hasDevice(u"Reset"_s) && hasDevice(u"Coded"_s));
    QTRY_VERIFY(!devices.isActive());
    QVERIFY(!hasDevice(u"Old switch"_s));
    QCOMPARE(m_client->request("PUT", discoveryPath, search(u"search_allow_default_link_key"_s), m_key).status, 200);
    QTRY_VERIFY(hasDevice(u"Old switch"_s));
    QCOMPARE(devices.queued(), 0);
}

VRK_TEST_GUILESS_MAIN(TestBridgeSimDeviceSearch)
#include "TestBridgeSimDeviceSearch.moc"
