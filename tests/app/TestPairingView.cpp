/*
 * Checks the pairing view on a real session whose bridge is a function handed in by the test, with
 * a manual clock so that waiting takes no real time. One test maps session states to status lines
 * without a view; the others drive a session through failure or cancelling and look at the labels,
 * buttons and callbacks that follow.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/PairingView.h"
#include "pellanor/network/HueError.h"
#include "shared/Theme.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using pellanor::PairingSession;
using vantrelisk::PairingStatusLine;
using Tone = PairingStatusLine::Tone;

// Lets the state travel through the test table, where addColumn and QFETCH need a metatype.
Q_DECLARE_METATYPE(PairingSession::State)

namespace
{

// A bridge that refuses the pairing with an unexpected answer.
PairingSession::Pair refusing()
{
    return [](pellanor::BridgeInfo, QString) -> QCoro::Task<std::optional<pellanor::BridgeCredentials>> {
        // The co_return below is never reached, but it makes the lambda a coroutine: the error is
        // kept in the task and comes out where that is awaited, not from the call itself.
        throw pellanor::HueError(pellanor::HueError::InvalidResponse {});
        co_return std::nullopt;
    };
}

}

class TestPairingView final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void statusLine_data();
    void statusLine();
    void failureOffersTryAgain();
    void cancelStopsTheSessionFirst();
};

void TestPairingView::statusLine_data()
{
    QTest::addColumn<PairingSession::State>("state");
    QTest::addColumn<PairingStatusLine>("line");
    QTest::newRow("before the first attempt")
        << PairingSession::State(PairingSession::Idle {}) << PairingStatusLine { u"Starting\u2026"_s };
    // The seconds left come from the state itself: 57 there becomes "57s" in the line.
    QTest::newRow("countdown") << PairingSession::State(PairingSession::WaitingForButton { 57 })
                               << PairingStatusLine { u"Waiting for the button\u2026 57s"_s };
    QTest::newRow("paired") << PairingSession::State(PairingSession::Paired {})
                            << PairingStatusLine { u"Paired!"_s, Tone::success, true };
    // The failure's own sentence is shown unchanged; only the tone marks it as a failure.
    QTest::newRow("timed out") << PairingSession::State(
        PairingSession::Failed { u"Timed out waiting for the link button."_s })
                               << PairingStatusLine { u"Timed out waiting for the link button."_s, Tone::failure };
}

void TestPairingView::statusLine()
{
    QFETCH(PairingSession::State, state);
    QFETCH(PairingStatusLine, line);
    QCOMPARE(vantrelisk::pairingStatusLine(state), line);
}

void TestPairingView::failureOffersTryAgain()
{
    // Destruction runs in reverse, so the view goes before the session it shows, and the session
    // before its clock.
    pellanor::ManualClock clock;
    PairingSession session(pellanor::BridgeInfo::make("AAA", "Living room bridge", "10.0.0.7"), clock, refusing());
    int retries = 0;
    vantrelisk::PairingView view(
        session, [] {}, [&retries] { ++retries; });
    auto *tryAgain = view.findChild<QPushButton *>(u"tryAgain"_s);
    QCOMPARE(view.findChild<QLabel *>(u"title"_s)->text(), u"Press the link button on Living room bridge"_s);
    QCOMPARE(view.findChild<QLabel *>(u"status"_s)->text(), u"Starting\u2026"_s);
    // The view is not shown yet, so isVisible would be false for any child; isHidden tells whether
    // the button itself was hidden.
    QVERIFY(tryAgain->isHidden());

    session.start(u"vantrelisk#test"_s, 60, [](const pellanor::BridgeCredentials &) {});
    QTRY_VERIFY(std::holds_alternative<PairingSession::Failed>(session.state()));
    // Taken from the same kind of error the bridge throws, so rewording that sentence does not
    // break the test.
    const QString sentence = pellanor::HueError(pellanor::HueError::InvalidResponse {}).description();
    QCOMPARE(view.findChild<QLabel *>(u"status"_s)->text(), sentence);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    vrktest::saveShot(view, u"pairing-failed"_s);
    VERIFY_NO_CLIPPED_TEXT(view);
    // The expected red is resolved against the view's own palette, so the check does not depend on
    // the desktop's colours.
    QCOMPARE(view.findChild<QLabel *>(u"status"_s)->palette().color(QPalette::WindowText),
        vantrelisk::Theme::color(vantrelisk::Theme::red, view.palette()));
    QVERIFY(!tryAgain->isHidden());
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    QCOMPARE(retries, 1);
}

void TestPairingView::cancelStopsTheSessionFirst()
{
    pellanor::ManualClock clock;
    auto waiting = [](pellanor::BridgeInfo, QString) -> QCoro::Task<std::optional<pellanor::BridgeCredentials>> {
        // An empty result keeps the session waiting, unlike the thrown error above, which ends it
        // as failed.
        co_return std::nullopt; // the button is never pressed
    };
    PairingSession session(pellanor::BridgeInfo::make("AAA", "Attic", "10.0.0.7"), clock, waiting);
    // Stays empty if the callback never runs, which sets that case apart from a session seen as
    // Idle.
    std::optional<PairingSession::State> seenByCancel;
    vantrelisk::PairingView view(
        session, [&] { seenByCancel = session.state(); }, [] {});
    session.start(u"vantrelisk#test"_s, 60, [](const pellanor::BridgeCredentials &) {});
    QTRY_COMPARE(session.state(), PairingSession::State(PairingSession::WaitingForButton { 60 }));
    QCOMPARE(view.statusLine().text, u"Waiting for the button\u2026 60s"_s);

    QTest::mouseClick(view.findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
    // The state was copied inside the callback. Had the view called it before stopping the
    // session, it would hold WaitingForButton with 60 here.
    QCOMPARE(seenByCancel, std::optional(PairingSession::State(PairingSession::Idle {})));
    // A session still waiting would have time to move on in these two seconds; a cancelled one
    // must stay Idle.
    clock.advance(std::chrono::seconds(2));
    QCOMPARE(session.state(), PairingSession::State(PairingSession::Idle {})); // no further attempt
}

VRK_TEST_MAIN(TestPairingView)
#include "TestPairingView.moc"
