// The status line at the foot of the sidebar: a failure's whole message at the sidebar's narrowest, with Retry
// below it, and a tooltip that carries the message too.

#include <QAbstractButton>
#include <QTest>

#include "app/ConnectionStatusBar.h"
#include "features/system/bridge/SysLatencyMonitor.h"
#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Buttons.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using Status = BridgeConnection::Status;

class TestConnectionStatusBar final : public QObject
{
    Q_OBJECT

private slots:
    void toolTipCarriesTheMessage();
    void changedCertificateShowsInFull();
    void aBridgeThatStopsAnsweringIsToldUntilItAnswers();
};

void TestConnectionStatusBar::toolTipCarriesTheMessage()
{
    const auto failed = vantrelisk::statusBarState(Status::failed(BridgeConnection::certificateChangedMessage));
    QCOMPARE(vantrelisk::statusBarToolTip(failed, u"192.168.1.20"_s),
        BridgeConnection::certificateChangedMessage + u"\n192.168.1.20"_s);
    QCOMPARE(vantrelisk::statusBarToolTip(vantrelisk::statusBarState(Status::connected()), u"192.168.1.20"_s),
        u"192.168.1.20"_s);
}

// A bridge whose certificate is not the one paired: the bar, as narrow as the sidebar gets, shows the whole
// sentence and Retry under it.
void TestConnectionStatusBar::changedCertificateShowsInFull()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    pellanor::BridgeInfo info = live.info();
    info.certificateSHA256 = std::string(64, '0');
    BridgeConnection bridge(info, live.bridgeCredentials(), nullptr, pellanor::Clock::system());
    bridge.connectToBridge();
    QTRY_COMPARE(bridge.status(), Status::failed(BridgeConnection::certificateChangedMessage));

    QWidget sidebar; // at its narrowest
    sidebar.setFixedWidth(200);
    vantrelisk::ConnectionStatusBar bar(bridge, &sidebar);
    bar.setFixedWidth(200);
    bar.setFixedHeight(bar.heightForWidth(200));
    sidebar.resize(200, bar.height());
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    QTRY_VERIFY(!bar.isHidden());

    const QStringList lines = bar.shownLines();
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.join(u' '), BridgeConnection::certificateChangedMessage);
    auto *text = bar.findChild<QWidget *>(u"statusText"_s);
    QVERIFY(text->height() >= lines.size() * text->fontMetrics().lineSpacing());
    auto *retry = bar.findChild<QAbstractButton *>(u"retry"_s);
    QVERIFY(retry);
    QVERIFY(retry->isVisible());
    QVERIFY(retry->geometry().top() >= text->geometry().bottom()); // below the text, not beside it
    QVERIFY(bar.rect().contains(retry->geometry()));
    QCOMPARE(retry->font(), vantrelisk::controlFont(vantrelisk::ControlSize::small));
    QCOMPARE(bar.toolTip(), BridgeConnection::certificateChangedMessage + u'\n' + live.sim.hostAndPort());
    VERIFY_NO_CLIPPED_TEXT(sidebar);
    vrktest::saveShot(sidebar, u"connection-status-certificate"_s);
}

// The bridge hangs with its event stream open: two round trips of the connection's latency probe lost in a row
// show the bar with the bridge not responding and an orange dot, and its next answer takes the bar away.
void TestConnectionStatusBar::aBridgeThatStopsAnsweringIsToldUntilItAnswers()
{
    using vantrelisk::SysLatencyMonitor;
    // Two probes lost and the wait between them: the bar says so well within 20 s of the last answer.
    static_assert(2 * SysLatencyMonitor::probeTimeout + std::chrono::seconds(2) <= std::chrono::seconds(15));
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    pellanor::ManualClock clock;
    std::unique_ptr<BridgeConnection> bridge = live.connect(clock);
    bridge->connectToBridge();
    QTRY_COMPARE(live.sim->eventStreamCount(), 1);
    QTRY_VERIFY(bridge->status().isConnected());
    vantrelisk::ConnectionStatusBar bar(*bridge);
    QVERIFY(!bar.state().visible);

    SysLatencyMonitor probe(clock);
    probe.setProbeTimeout(std::chrono::milliseconds(1000)); // shorter than the real limit: the same two losses
    const auto sampleOnce = [&] {
        const std::size_t sampled = probe.samples().size();
        clock.advance(std::chrono::seconds(2));
        return QTest::qWaitFor([&] { return probe.samples().size() > sampled; }, 10'000);
    };
    probe.start([&]() -> pellanor::HueClient & { return bridge->client(); });
    QTRY_COMPARE(probe.samples().size(), std::size_t(1));

    live.sim->setAnswering(false);
    QVERIFY(sampleOnce());
    QVERIFY(!probe.samples().back().ms);
    testsupport::drainPostedEvents();
    QVERIFY2(!bar.state().visible, "one lost round trip is not yet a bridge that stopped answering");
    QVERIFY(sampleOnce());
    QTRY_VERIFY(bar.state().visible);
    QCOMPARE(bar.state().text, u"Reconnecting\u2026 (The bridge is not responding.)"_s);
    QCOMPARE(bar.state().dot, std::optional(vantrelisk::Theme::orange));
    QCOMPARE(live.sim->eventStreamCount(), 1); // the stream's own limit is its own
    vrktest::saveShot(bar, u"connection-status-not-responding"_s);

    live.sim->setAnswering(true);
    QVERIFY(sampleOnce());
    QVERIFY(probe.samples().back().ms);
    QVERIFY(bridge->status().isConnected());
    QTRY_VERIFY(!bar.state().visible);
    probe.stop();
}

VRK_TEST_MAIN(TestConnectionStatusBar)
#include "TestConnectionStatusBar.moc"
