/*
 * Checks how error toasts follow the failures a bridge connection records, with time driven by
 * hand rather than by waiting. Failures go in through `report()`, `ToastQueue` or `ErrorToasts`
 * picks which ones to show, and the results are read back from the view and from the connection's
 * recent errors. Both sides are compared because a toast that closes, for whatever reason, also
 * takes its entry out of the connection, while entries that never got a toast stay. The earlier
 * tests use the queue alone; the last two click real widgets, where fades still run in real time
 * and have to be polled for.
 */
#include <QGraphicsEffect>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/ErrorToasts.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/Events.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::BridgeConnection;
using vantrelisk::ErrorToasts;
using vantrelisk::ToastQueue;

namespace
{

// Keeps the order of the entries, so one comparison checks both which toasts are shown and that
// the oldest comes first.
QStringList contexts(const std::vector<BridgeConnection::ErrorEntry> &entries)
{
    QStringList result;
    for (const auto &entry : entries) {
        result << entry.context;
    }
    return result;
}

// Unlike `contexts(queue.shown())`, this also lists entries that have no toast at the moment.
QStringList recent(const BridgeConnection &bridge)
{
    QStringList result;
    for (const auto &entry : bridge.recentErrors()) {
        result << entry.context;
    }
    return result;
}

// The clock has to be declared before the connection: members are built in this order, and the
// connection's constructor is handed the clock. Tests declare this before any queue or widget, so
// it is destroyed after them.
struct Bridge
{
    pellanor::ManualClock clock;
    BridgeConnection connection { vrktest::bridgeInfo("AAA", "Attic"), vrktest::keyFor("AAA"), nullptr, clock };
};

}

class TestErrorToasts final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void oneToastClosesAfterSixSeconds();
    void newestThreeAndThePushedOutOneGoes();
    void closingCancelsTheTimer();
    void equalFailuresAreTwoToasts();
    void viewGoingAwayTakesItsToasts();
    void toastsAreDrawnNewestAtTheBottom();
    void closedToastFadesOutAndAnOlderOneReturnsOnTop();
};

void TestErrorToasts::oneToastClosesAfterSixSeconds()
{
    Bridge bridge;
    ToastQueue queue(bridge.connection, bridge.clock);
    QVERIFY(queue.shown().empty());
    bridge.connection.report(u"The bridge did not answer."_s, u"Light 4d665e8f"_s);
    QCOMPARE(contexts(queue.shown()), QStringList { u"Light 4d665e8f"_s });
    // Tests both sides of the limit: 1 ms before the lifetime ends the entry is still there, and
    // the next millisecond removes it.
    bridge.clock.advance(ToastQueue::lifetime - 1ms);
    QCOMPARE(recent(bridge.connection), QStringList { u"Light 4d665e8f"_s });
    bridge.clock.advance(1ms);
    QVERIFY(bridge.connection.recentErrors().empty());
    QVERIFY(queue.shown().empty());
}

void TestErrorToasts::newestThreeAndThePushedOutOneGoes()
{
    Bridge bridge;
    ToastQueue queue(bridge.connection, bridge.clock);
    // Reports fall at 0, 1 and 2 s and "four" at 3 s, so "two", "three" and "four" are due at 7, 8
    // and 9 s. The advances below stop at 7 s and 9 s.
    for (const QString &context : { u"one"_s, u"two"_s, u"three"_s }) {
        bridge.connection.report(u"failed"_s, context);
        bridge.clock.advance(1s);
    }
    bridge.connection.report(u"failed"_s, u"four"_s);
    QCOMPARE(contexts(queue.shown()), (QStringList { u"two"_s, u"three"_s, u"four"_s }));
    QCOMPARE(recent(bridge.connection), (QStringList { u"two"_s, u"three"_s, u"four"_s })); // "one" went at once

    // Each keeps its own six seconds from when it appeared.
    bridge.clock.advance(4s); // "two" has been shown 6 s
    QCOMPARE(recent(bridge.connection), (QStringList { u"three"_s, u"four"_s }));
    bridge.clock.advance(2s);
    QCOMPARE(recent(bridge.connection), QStringList {});
}

void TestErrorToasts::closingCancelsTheTimer()
{
    Bridge bridge;
    ToastQueue queue(bridge.connection, bridge.clock);
    bridge.connection.report(u"failed"_s, u"one"_s);
    const QUuid first = bridge.connection.recentErrors().front().id;
    queue.dismiss(first);
    QVERIFY(queue.shown().empty());
    bridge.connection.report(u"failed"_s, u"two"_s);
    // The spy starts after both reports and the dismissal, so it counts only changes caused by the
    // clock. The clock has not moved yet, so a timer left over from "one" would be due in this
    // same advance.
    QSignalSpy changed(&bridge.connection, &BridgeConnection::recentErrorsChanged);
    bridge.clock.advance(ToastQueue::lifetime);
    QCOMPARE(changed.count(), 1); // only "two" timed out; the closed toast's timer never fired
}

void TestErrorToasts::equalFailuresAreTwoToasts()
{
    Bridge bridge;
    ToastQueue queue(bridge.connection, bridge.clock);
    // Text and context are identical, so only separate entries can give a size of 2. Reported at 0
    // s and 2 s, they leave one by one at 6 s and 8 s.
    bridge.connection.report(u"failed"_s, u"Create scene"_s);
    bridge.clock.advance(2s);
    bridge.connection.report(u"failed"_s, u"Create scene"_s);
    QCOMPARE(queue.shown().size(), 2u);
    bridge.clock.advance(4s);
    QCOMPARE(bridge.connection.recentErrors().size(), 1u);
    bridge.clock.advance(2s);
    QVERIFY(bridge.connection.recentErrors().empty());
}

void TestErrorToasts::viewGoingAwayTakesItsToasts()
{
    Bridge bridge;
    for (int n = 0; n < 5; ++n) {
        bridge.connection.report(u"failed"_s, QString::number(n));
    }
    {
        // The queue takes up the newest three entries that were recorded before it existed. The
        // inner scope destroys it while the connection lives on, so the effect of its destructor
        // can be checked.
        ToastQueue queue(bridge.connection, bridge.clock);
        QCOMPARE(contexts(queue.shown()), (QStringList { u"2"_s, u"3"_s, u"4"_s }));
    }
    QCOMPARE(recent(bridge.connection), (QStringList { u"0"_s, u"1"_s })); // never shown, so left alone
}

void TestErrorToasts::toastsAreDrawnNewestAtTheBottom()
{
    Bridge bridge;
    QWidget column;
    column.resize(900, 600);
    // The column owns the toasts as their parent, and being declared after the bridge it is
    // destroyed first, while the connection and clock still exist.
    auto *toasts = new ErrorToasts(bridge.connection, bridge.clock, &column);
    column.show();
    QVERIFY(toasts->isHidden());
    bridge.connection.report(u"The bridge answered 503"_s, u"Grouped Light 1234abcd"_s);
    // Eight repeats make the message too long for one line within the 420 pixel limit, which the
    // height comparison below relies on.
    bridge.connection.report(u"The bridge did not accept the new name. "_s.repeated(8), u"Rename scene"_s);
    QTRY_VERIFY(toasts->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // A toast still fading in would be drawn half transparent in the saved shot, so wait until its
    // effect is gone or disabled.
    for (QWidget *toast : toasts->findChildren<QWidget *>(u"toast"_s)) { // faded in
        QTRY_VERIFY(!toast->graphicsEffect() || !toast->graphicsEffect()->isEnabled());
    }
    vrktest::saveShot(column, u"error-toasts"_s);
    VERIFY_NO_CLIPPED_TEXT(column);
    const QList<QWidget *> shown = toasts->findChildren<QWidget *>(u"toast"_s);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0]->findChild<QLabel *>(u"context"_s)->text(), u"Grouped Light 1234abcd"_s);
    QCOMPARE(shown[1]->findChild<QLabel *>(u"context"_s)->text(), u"Rename scene"_s);
    // Applies any pending layout now, so the positions and sizes compared below are current.
    toasts->layout()->activate();
    QVERIFY(shown[1]->y() > shown[0]->y());
    for (QWidget *toast : shown) {
        QVERIFY(toast->width() <= 420);
    }
    QVERIFY(shown[1]->height() > shown[0]->height()); // the long message wraps
    QCOMPARE(toasts->geometry().bottom(), column.rect().bottom());

    QTest::mouseClick(shown[0]->findChild<QToolButton *>(u"close"_s), Qt::LeftButton);
    QCOMPARE(recent(bridge.connection), QStringList { u"Rename scene"_s });
}

void TestErrorToasts::closedToastFadesOutAndAnOlderOneReturnsOnTop()
{
    Bridge bridge;
    for (int n = 0; n < 5; ++n) {
        bridge.connection.report(u"failed"_s, QString::number(n)); // recorded before the view came
    }
    QWidget column;
    column.resize(900, 600);
    auto *toasts = new ErrorToasts(bridge.connection, bridge.clock, &column);
    column.show();
    // Reads `toasts()` rather than searching the children, because a closed toast stays a child
    // widget until its fade ends but is no longer listed there.
    const auto shownContexts = [toasts] {
        QStringList result;
        for (QWidget *toast : toasts->toasts()) {
            result << toast->findChild<QLabel *>(u"context"_s)->text();
        }
        return result;
    };
    QCOMPARE(shownContexts(), (QStringList { u"2"_s, u"3"_s, u"4"_s }));

    // Only the toasts take clicks; the margin beside them does not.
    toasts->layout()->activate();
    const QRect first = toasts->toasts().first()->geometry();
    QVERIFY(toasts->mask().contains(first.center()));
    QVERIFY(!toasts->mask().contains(QPoint(first.left() - 4, first.center().y())));

    // The guarded pointer turns null when the widget is deleted, which lets the test tell a toast
    // that is still fading from one that is gone.
    QPointer<QWidget> closed = toasts->toasts().last();
    QTest::mouseClick(closed->findChild<QToolButton *>(u"close"_s), Qt::LeftButton); // deletes no button in its click
    QCOMPARE(recent(bridge.connection), (QStringList { u"0"_s, u"1"_s, u"2"_s, u"3"_s }));
    QCOMPARE(shownContexts(), (QStringList { u"1"_s, u"2"_s, u"3"_s }));
    QVERIFY(closed && !closed->isEnabled()); // fading out in its place
    QTRY_VERIFY(!closed);
    // With the faded toast deleted, the child widgets match the three listed toasts again.
    QCOMPARE(toasts->findChildren<QWidget *>(u"toast"_s).size(), 3);
    QVERIFY(toasts->toasts().first()->y() < toasts->toasts().last()->y());

    // Each shown toast, the returning one included, closes on its own.
    bridge.clock.advance(ToastQueue::lifetime);
    QCOMPARE(recent(bridge.connection), QStringList { u"0"_s });
    QCOMPARE(shownContexts(), QStringList { u"0"_s });
}

VRK_TEST_MAIN(TestErrorToasts)
#include "TestErrorToasts.moc"
