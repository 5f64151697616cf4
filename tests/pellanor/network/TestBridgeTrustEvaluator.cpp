#include <QTest>

#include "bridge-sim/Certificate.h"
#include "pellanor/network/BridgeTrustEvaluator.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeTrustEvaluator;
using pellanor::HueError;
using Disposition = BridgeTrustEvaluator::Disposition;

namespace
{

const QString bridgeID = u"001788FFFE5A1B2C"_s;

QSslCertificate certificate(const QString &commonName)
{
    QString error;
    const auto identity = vantrelisk::sim::makeSelfSignedIdentity(commonName, &error);
    if (!identity) {
        qFatal("no certificate: %s", qPrintable(error));
    }
    return identity->certificate;
}

}

class TestBridgeTrustEvaluator : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void initTestCase();
    void pinFormIsTheLeafDigest();
    void firstContactLearnsThePin();
    void firstContactRefusesAnotherName_data();
    void firstContactRefusesAnotherName();
    void pinnedCertificateIsTheWholeTest();
    void learntPinRefusesTheNextCertificate();
    void probeModeAcceptsAndRecords();
    void emptyChainIsLeftToTheDefault();

private:
    QSslCertificate m_bridge; // named after the bridge, in lower case as bridges do
    QSslCertificate m_other; // same name, another key
    QSslCertificate m_stranger;
};

void TestBridgeTrustEvaluator::initTestCase()
{
    m_bridge = certificate(bridgeID.toLower());
    m_other = certificate(bridgeID.toLower());
    m_stranger = certificate(u"ffffffffffffffff"_s);
}

void TestBridgeTrustEvaluator::pinFormIsTheLeafDigest()
{
    const QString pin = BridgeTrustEvaluator::pinForm(m_bridge);
    QCOMPARE(pin, vantrelisk::sim::sha256Hex(m_bridge));
    QCOMPARE(pin.size(), 64);
    QCOMPARE(pin, pin.toLower());
}

void TestBridgeTrustEvaluator::firstContactLearnsThePin()
{
    BridgeTrustEvaluator trust(BridgeTrustEvaluator::BridgeMode { .id = bridgeID, .pinnedSHA256 = std::nullopt });
    QStringList learnt;
    trust.setOnPinLearned([&](const QString &pin) { learnt.append(pin); });

    // The chain's other certificates play no part; only the leaf is judged.
    const auto decision = trust.evaluate({ m_bridge, m_stranger });
    QVERIFY(decision.disposition == Disposition::useCredential);
    const QString pin = BridgeTrustEvaluator::pinForm(m_bridge);
    QCOMPARE(learnt, QStringList { pin });
    QCOMPARE(trust.observedCommonName(), bridgeID.toLower());
    QCOMPARE(trust.observedSHA256(), pin);
    QVERIFY(trust.mode() == BridgeTrustEvaluator::Mode(BridgeTrustEvaluator::BridgeMode { bridgeID, pin }));
    QVERIFY(!trust.lastFailure());
}

void TestBridgeTrustEvaluator::firstContactRefusesAnotherName_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::newRow("another bridge") << u"ffffffffffffffff"_s;
    QTest::newRow("no common name") << QString();
}

void TestBridgeTrustEvaluator::firstContactRefusesAnotherName()
{
    QFETCH(QString, commonName);
    BridgeTrustEvaluator trust(BridgeTrustEvaluator::BridgeMode { .id = bridgeID, .pinnedSHA256 = std::nullopt });
    int learnt = 0;
    trust.setOnPinLearned([&](const QString &) { ++learnt; });
    const auto decision = trust.evaluate({ certificate(commonName) });
    const HueError expected(HueError::CertificateMismatch { .expectedID = bridgeID, .commonName = commonName });
    QVERIFY(decision.disposition == Disposition::cancel);
    QCOMPARE(decision.refusal, expected);
    QCOMPARE(trust.lastFailure(), expected);
    QCOMPARE(trust.observedCommonName(), std::optional(commonName.isNull() ? u""_s : commonName));
    QCOMPARE(learnt, 0);
    QVERIFY(!std::get<BridgeTrustEvaluator::BridgeMode>(trust.mode()).pinnedSHA256);
}

void TestBridgeTrustEvaluator::pinnedCertificateIsTheWholeTest()
{
    const QString pin = BridgeTrustEvaluator::pinForm(m_stranger);
    // Stored in upper case, as some stores keep it; the name on the pinned certificate does not matter.
    BridgeTrustEvaluator trust(BridgeTrustEvaluator::BridgeMode { .id = bridgeID, .pinnedSHA256 = pin.toUpper() });
    QVERIFY(trust.evaluate({ m_stranger }).disposition == Disposition::useCredential);
    QVERIFY(!trust.lastFailure());

    // Another certificate is refused even though it carries the bridge's own name.
    const auto decision = trust.evaluate({ m_bridge });
    QVERIFY(decision.disposition == Disposition::cancel);
    const HueError changed(
        HueError::CertificateChanged { .expected = pin.toUpper(), .actual = BridgeTrustEvaluator::pinForm(m_bridge) });
    QCOMPARE(decision.refusal, changed);
    QCOMPARE(trust.lastFailure(), changed);

    // A refusal does not stop the next evaluation, and the last failure stays recorded.
    QVERIFY(trust.evaluate({ m_stranger }).disposition == Disposition::useCredential);
    QCOMPARE(trust.lastFailure(), changed);
}

void TestBridgeTrustEvaluator::learntPinRefusesTheNextCertificate()
{
    BridgeTrustEvaluator trust(BridgeTrustEvaluator::BridgeMode { .id = bridgeID, .pinnedSHA256 = std::nullopt });
    QVERIFY(trust.evaluate({ m_bridge }).disposition == Disposition::useCredential);
    const auto decision = trust.evaluate({ m_other });
    QVERIFY(decision.disposition == Disposition::cancel);
    QCOMPARE(decision.refusal,
        HueError(HueError::CertificateChanged {
            .expected = BridgeTrustEvaluator::pinForm(m_bridge), .actual = BridgeTrustEvaluator::pinForm(m_other) }));

    // Forgetting the pin makes the next certificate be judged by its name and learnt again.
    trust.updatePin(std::nullopt);
    QVERIFY(trust.evaluate({ m_other }).disposition == Disposition::useCredential);
    QCOMPARE(
        std::get<BridgeTrustEvaluator::BridgeMode>(trust.mode()).pinnedSHA256, BridgeTrustEvaluator::pinForm(m_other));
}

void TestBridgeTrustEvaluator::probeModeAcceptsAndRecords()
{
    BridgeTrustEvaluator trust(BridgeTrustEvaluator::ProbeMode {});
    int learnt = 0;
    trust.setOnPinLearned([&](const QString &) { ++learnt; });
    for (const QSslCertificate &leaf : { m_bridge, m_stranger }) {
        QVERIFY(trust.evaluate({ leaf }).disposition == Disposition::useCredential);
        QCOMPARE(trust.observedSHA256(), BridgeTrustEvaluator::pinForm(leaf));
    }
    QCOMPARE(trust.observedCommonName(), u"ffffffffffffffff"_s);
    trust.updatePin(u"00"_s);
    QVERIFY(trust.mode() == BridgeTrustEvaluator::Mode(BridgeTrustEvaluator::ProbeMode {}));
    QCOMPARE(learnt, 0);
    QVERIFY(!trust.lastFailure());
}

void TestBridgeTrustEvaluator::emptyChainIsLeftToTheDefault()
{
    BridgeTrustEvaluator trust(BridgeTrustEvaluator::BridgeMode { .id = bridgeID, .pinnedSHA256 = std::nullopt });
    QVERIFY(trust.evaluate({}).disposition == Disposition::performDefaultHandling);
    QVERIFY(!trust.observedCommonName());
    QVERIFY(!trust.observedSHA256());
    QVERIFY(!trust.lastFailure());
}

VRK_TEST_GUILESS_MAIN(TestBridgeTrustEvaluator)
#include "TestBridgeTrustEvaluator.moc"
