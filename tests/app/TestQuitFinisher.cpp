/*
 * Plays candle on a dozen simulated lights, stops it, and asks to quit while the stop's writes
 * still wait in the connection's scheduler. The finisher must hold that quit, report progress, and
 * release it once the lights are back in the states recorded before the effect. A second part asks
 * twice, and the repeated request must let the quit through.
 */
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "app/QuitFinisher.h"
#include "pellanor/core/Clock.h"
#include "pellanor/entertainment/EffectsHome.h"
#include "pellanor/entertainment/LightEffectsEngine.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"
#include "support/TestMain.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

// A quit while a Stop's writes wait: held until they have gone at the bridge's pace, saying how much is left.
class TestQuitFinisher final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void aQuitDuringAStopFinishesIt();
};

void TestQuitFinisher::aQuitDuringAStopFinishesIt()
{
    const int own = 12;
    QTemporaryDir dir;
    const std::unique_ptr<vrktest::SimulatedBridge> bridge
        = vrktest::startSeededBridge(dir, effectstest::candleHome(own, 0, 0).c_str());
    QVERIFY(bridge);
    const std::unique_ptr<BridgeConnection> connection = bridge->connect(Clock::system());
    connection->connectToBridge();
    QTRY_VERIFY(connection->lastFullSync().has_value());
    LightEffectsEngine engine(*connection);
    const std::vector<std::string> ids = effectstest::candleLights(own, 0).own;
    std::map<std::string, QString> saved;
    // Read before the effect plays: these states are what the stop is later held to.
    for (const std::string &id : ids) {
        saved[id] = effectstest::stateOf(*bridge->sim->resource(u"light"_s, QString::fromStdString(id)));
    }
    QCOMPARE(engine.playNative("candle", ids), own);
    // The play's writes must be gone first, so what waits below comes from the stop.
    QTRY_VERIFY_WITH_TIMEOUT(connection->scheduler().isIdle(), 20'000);
    // No wait follows: the quit has to arrive while these writes are still queued.
    engine.stopNative(ids, true);

    // The lambda reads the connection by reference, so the connection is declared first and
    // outlives the finisher.
    vantrelisk::QuitFinisher finisher([&] { return std::vector<BridgeConnection *> { connection.get() }; });
    QVERIFY(finisher.holdQuit());
    QVERIFY(finisher.isFinishing());
    QVERIFY2(finisher.text().startsWith(u"Finishing "_s) && finisher.text().endsWith(u" lights\u2026"_s),
        qPrintable(finisher.text()));
    QVERIFY(finisher.notice() && finisher.notice()->isVisible());
    vrktest::saveShot(*finisher.notice(), u"quit-finishing"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!finisher.isFinishing(), 30'000);
    QVERIFY(finisher.text().isEmpty());
    for (const std::string &id : ids) {
        const QJsonObject held = *bridge->sim->resource(u"light"_s, QString::fromStdString(id));
        QVERIFY2(effectstest::effectOf(held) == u"no_effect"_s, id.c_str());
        QCOMPARE(effectstest::stateOf(held), saved[id]);
    }

    // A second quit while finishing ends at once, leaving what waits, as the window said.
    engine.stopNative(ids, true);
    QVERIFY(finisher.holdQuit());
    // False means the quit is no longer held.
    QVERIFY(!finisher.holdQuit());
    QCOMPARE(connection->scheduler().pendingCount(), std::size_t(0));
}

VRK_TEST_MAIN(TestQuitFinisher)
#include "TestQuitFinisher.moc"
