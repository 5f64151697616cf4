/*
 * Checks how waits on a Clock end: with true when the time comes, with false when the context
 * object is destroyed first, and not at all once the waiting coroutine is gone. Most tests move a
 * ManualClock by hand, so hours pass at once; the system clock needs a running event loop to reach
 * its time. waitOn reports its result through vrktest::launch, while bareWait hands out the raw
 * coroutine handle so that a test can destroy it in mid-wait.
 */
#include <QTest>

#include "pellanor/core/Clock.h"
#include "pellanor/core/ClockWait.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"

using namespace std::chrono_literals;
using pellanor::Clock;
using pellanor::ClockWait;
using pellanor::ManualClock;

namespace
{

// Counts every resume, so a second one (a wake-up that outlived its wait) shows.
QCoro::Task<bool> waitOn(Clock &clock, Clock::Instant when, QObject *context, std::shared_ptr<int> resumes)
{
    // A local of the coroutine lives in its frame, so the wait survives the suspension and is
    // destroyed along with the frame.
    ClockWait wait(clock, when, context);
    const bool elapsed = co_await wait;
    ++*resumes;
    co_return elapsed;
}

// A bare coroutine whose frame the test destroys while it waits.
struct Frame
{
    struct promise_type
    {
        Frame get_return_object() { return Frame { std::coroutine_handle<promise_type>::from_promise(*this) }; }
        // The body runs at the call, so the wait has already begun when bareWait returns.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // The frame stays after the body ends, so the handle remains valid until someone destroys
        // it.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };
    // Frame has no destructor that frees the coroutine: whoever holds the handle must call
    // destroy(), and only once.
    std::coroutine_handle<promise_type> handle;
};

Frame bareWait(Clock &clock, Clock::Instant when, QObject *context, int *resumes)
{
    ClockWait wait(clock, when, context);
    co_await wait;
    ++*resumes;
}

}

// The clock's wait: it ends when the time comes, or at once when its context goes, and never twice.
class TestClockWait final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void endsWhenTheTimeComes();
    void endsAtOnceWhenTheContextGoes_data();
    void endsAtOnceWhenTheContextGoes();
    void aDestroyedFrameIsNeverResumed();
    void aWakeUpWhoseContextWentIsNotWaiting();
};

void TestClockWait::cleanup()
{
    testsupport::drainPostedEvents();
}

void TestClockWait::endsWhenTheTimeComes()
{
    ManualClock clock;
    QObject context;
    auto resumes = std::make_shared<int>(0);
    const auto waiting = vrktest::launch(waitOn(clock, clock.now() + 10s, &context, resumes));
    // One second short of the deadline nothing may happen; the next step lands exactly on it,
    // which already counts as elapsed.
    clock.advance(9s);
    QVERIFY(!waiting->done);
    clock.advance(1s);
    QVERIFY(waiting->done);
    QCOMPARE(waiting->value, std::optional<bool>(true));

    // The system clock, through the event loop.
    const auto onSystem = vrktest::launch(waitOn(Clock::system(), Clock::system().now() + 5ms, &context, resumes));
    // Runs the event loop until the wait is done or the macro's time limit is reached.
    QTRY_VERIFY(onSystem->done);
    QCOMPARE(onSystem->value, std::optional<bool>(true));
    // Two waits, one resume each.
    QCOMPARE(*resumes, 2);
}

void TestClockWait::endsAtOnceWhenTheContextGoes_data()
{
    QTest::addColumn<bool>("systemClock");
    QTest::newRow("manual clock") << false;
    QTest::newRow("system clock") << true;
}

void TestClockWait::endsAtOnceWhenTheContextGoes()
{
    QFETCH(bool, systemClock);
    ManualClock manual;
    Clock &clock = systemClock ? Clock::system() : manual;
    auto context = std::make_unique<QObject>();
    auto resumes = std::make_shared<int>(0);
    // Both waits share one context, so its end must finish each of them, whatever their deadlines.
    const auto first = vrktest::launch(waitOn(clock, clock.now() + 1h, context.get(), resumes));
    const auto second = vrktest::launch(waitOn(clock, clock.now() + 2h, context.get(), resumes));
    context.reset();
    // Inside the destruction, without a turn of the event loop.
    QVERIFY(first->done && second->done);
    QCOMPARE(first->value, std::optional<bool>(false));
    QCOMPARE(second->value, std::optional<bool>(false));
    // Passes both deadlines on the manual clock, so a wake-up left behind would resume a second
    // time and raise the count above 2.
    manual.advance(3h);
    testsupport::drainPostedEvents();
    QCOMPARE(*resumes, 2);
}

void TestClockWait::aDestroyedFrameIsNeverResumed()
{
    ManualClock clock;
    auto context = std::make_unique<QObject>();
    int resumes = 0;
    // Without a context only the clock can end this wait; the next one is meant to be ended by its
    // context. Together they cover both ways to a resume.
    Frame timed = bareWait(clock, clock.now() + 1s, nullptr, &resumes);
    Frame watching = bareWait(clock, clock.now() + 1h, context.get(), &resumes);
    // The frames must go before the context and the clock move, so that both triggers fire with no
    // coroutine left to resume.
    timed.handle.destroy();
    watching.handle.destroy();
    context.reset();
    clock.advance(2h);
    QCOMPARE(resumes, 0);
}

// A test that moves the clock to its next wake-up does not stop at one that was dropped.
void TestClockWait::aWakeUpWhoseContextWentIsNotWaiting()
{
    ManualClock clock;
    auto gone = std::make_unique<QObject>();
    QObject staying;
    int calls = 0;
    clock.callAt(clock.now() + 1s, gone.get(), [&calls] { ++calls; });
    clock.callAt(clock.now() + 2s, &staying, [&calls] { ++calls; });
    QCOMPARE(clock.nextWakeUp(), std::optional(clock.now() + 1s));
    gone.reset();
    // The clock has not moved, so now() + 2s is still the instant given to callAt.
    QCOMPARE(clock.nextWakeUp(), std::optional(clock.now() + 2s));
    clock.advance(2s);
    QCOMPARE(calls, 1);

    auto alone = std::make_unique<QObject>();
    clock.callAt(clock.now() + 1s, alone.get(), [&calls] { ++calls; });
    QVERIFY(clock.hasWakeUps());
    alone.reset();
    QVERIFY(!clock.hasWakeUps());
    QCOMPARE(clock.nextWakeUp(), std::nullopt);
}

VRK_TEST_GUILESS_MAIN(TestClockWait)
#include "TestClockWait.moc"
