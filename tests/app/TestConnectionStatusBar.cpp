// The status line at the foot of the sidebar: a failure's whole message at the sidebar's narrowest, with Retry
// below it, and a tooltip that carries the message too.

#include <QAbstractButton>
#include <QTest>

#include "app/ConnectionStatusBar.h"
#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Buttons.h"
#include "support/ClippedText.h"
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

VRK_TEST_MAIN(TestConnectionStatusBar)
#include "TestConnectionStatusBar.moc"
