/*
 * Checks EntertainmentStreamer from the renderer's colours to the bytes of the datagram. Most
 * tests need no network and no waiting: a stub renderer supplies fixed colours, produceFrame() or
 * tick() is called with made-up times, and the datagram is decoded again to see what each channel
 * would receive. The last two tests use real threads, one to run the streamer's own timer and one
 * to see how a stream thread asks for real-time scheduling.
 */
#include <atomic>
#include <thread>

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QTest>
#include <QThread>

#include "pellanor/color/HueColor.h"
#include "pellanor/entertainment/EntertainmentStreamer.h"
#include "pellanor/entertainment/HueDTLSConnection.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;

namespace
{

const std::string areaID = "2206aab1-ba47-4efe-827d-ba75f0351021";

// Ids count up from 0, so a channel's id equals its index; the tests below compare record ids with
// list positions on that basis.
std::vector<EntertainmentChannelGeometry> channels(int count)
{
    std::vector<EntertainmentChannelGeometry> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({ .id = i, .position = {}, .memberCount = 1, .serviceIDs = {} });
    }
    return list;
}

// Returns a fixed list of colours and remembers every context it was given.
class ListRenderer final : public EntertainmentRenderer
{
public:
    explicit ListRenderer(std::vector<RGB> colors)
        : m_colors(std::move(colors))
    {
    }
    std::vector<RGB> render(const EntertainmentFrameContext &context) override
    {
        ++calls;
        lastFrame = context.frame;
        lastDt = context.dt;
        lastChannelCount = context.channels.size();
        // The list is returned whole whatever the number of channels, which leaves any mismatch
        // for the streamer to settle.
        return m_colors;
    }
    // Atomic because render() runs on the stream thread in runsOnItsThreadAndStopsForGood() while
    // the test's thread reads the count.
    std::atomic<int> calls = 0;
    std::atomic<std::int64_t> lastFrame = -1;
    std::atomic<double> lastDt = 0;
    std::atomic<std::size_t> lastChannelCount = 0;

private:
    std::vector<RGB> m_colors;
};

// A datagram that does not decode gives an empty list, so a size comparison reports it as zero
// records.
std::vector<HueStreamPacket::RawChannel> sent(const EntertainmentStreamer::Frame &frame)
{
    const auto decoded = HueStreamPacket::decode(frame.datagram);
    return decoded ? decoded->channels : std::vector<HueStreamPacket::RawChannel> {};
}

}

class TestEntertainmentStreamer final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, so events posted by one run
    // are not left for the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void rateIsClamped_data();
    void rateIsClamped();
    void keepsTheFirstTwentyChannels();
    void padsAndCutsTheRenderersColours_data();
    void padsAndCutsTheRenderersColours();
    void capClampsAndZeroesEveryComponent();
    void xyColourSpaceSendsTheBrightestComponent();
    void sequenceStartsAtOneAndWraps();
    void unreadyConnectionSendsNothingButPreviews();
    void previewsAtMostTwentyTimesASecond();
    void runsOnItsThreadAndStopsForGood();
    void aThreadTheSchedulerRefusesAsksTheGrant_data();
    void aThreadTheSchedulerRefusesAsksTheGrant();
};

void TestEntertainmentStreamer::rateIsClamped_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("rate");
    QTest::newRow("zero") << 0.0 << 1.0;
    QTest::newRow("too fast") << 120.0 << 60.0;
    // NaN compares false with every number, so it needs a case of its own; it is expected to give
    // the upper limit, not the lower.
    QTest::newRow("NaN") << std::nan("") << 60.0;
    QTest::newRow("default") << 50.0 << 50.0;
}

void TestEntertainmentStreamer::rateIsClamped()
{
    QFETCH(double, given);
    QFETCH(double, rate);
    // No frame is produced here, so the renderer can be null: the rate is settled by the
    // constructor.
    EntertainmentStreamer streamer(areaID, channels(1), nullptr, given, HueStreamColorSpace::rgb);
    QCOMPARE(streamer.rate(), rate);
}

void TestEntertainmentStreamer::keepsTheFirstTwentyChannels()
{
    // There are as many colours as channels, so the drop from 25 to 20 can come only from the
    // channel limit. The streamer's list, the renderer's context and the datagram must all agree
    // on it, with ids 0 to 19 left.
    auto renderer = std::make_shared<ListRenderer>(std::vector<RGB>(25, RGB::white));
    EntertainmentStreamer streamer(areaID, channels(25), renderer, 50, HueStreamColorSpace::rgb);
    QCOMPARE(streamer.channels().size(), std::size_t(20));
    const auto frame = streamer.produceFrame(0, 0.02);
    QCOMPARE(renderer->lastChannelCount.load(), std::size_t(20));
    QCOMPARE(sent(frame).size(), std::size_t(20));
    QCOMPARE(sent(frame).back().id, 19);
}

void TestEntertainmentStreamer::padsAndCutsTheRenderersColours_data()
{
    QTest::addColumn<int>("returned");
    QTest::newRow("three for five") << 3;
    QTest::newRow("seven for five") << 7;
}

void TestEntertainmentStreamer::padsAndCutsTheRenderersColours()
{
    QFETCH(int, returned);
    auto renderer = std::make_shared<ListRenderer>(std::vector<RGB>(std::size_t(returned), RGB::white));
    EntertainmentStreamer streamer(areaID, channels(5), renderer, 50, HueStreamColorSpace::rgb);
    // The cap starts at 0.5, which would halve white; at 1 a full component reaches 65535.
    streamer.setBrightnessCap(1);
    const auto records = sent(streamer.produceFrame(0, 0.02));
    QCOMPARE(records.size(), std::size_t(5));
    for (int i = 0; i < 5; ++i) {
        // With three colours returned, records 0 to 2 are full and 3 and 4 are black; with seven,
        // all five are full and the last two colours are dropped.
        const std::uint16_t level = i < returned ? 65535 : 0;
        QCOMPARE(records[std::size_t(i)],
            (HueStreamPacket::RawChannel { .id = std::uint8_t(i), .a = level, .b = level, .c = level }));
    }
}

void TestEntertainmentStreamer::capClampsAndZeroesEveryComponent()
{
    // One component above the range, one that is no number and one below it. At the starting cap
    // of 0.5 they become 0.5, 0 and 0: 2.0 is first limited to 1 and then scaled.
    auto renderer = std::make_shared<ListRenderer>(std::vector<RGB> { { 2.0, std::nan(""), -1 } });
    EntertainmentStreamer streamer(areaID, channels(1), renderer, 50, HueStreamColorSpace::rgb);
    QCOMPARE(streamer.brightnessCap(), 0.5);
    QCOMPARE(streamer.produceFrame(0, 0.02).colors, (std::vector<RGB> { { 0.5, 0, 0 } }));
    streamer.setBrightnessCap(1.7);
    QCOMPARE(streamer.brightnessCap(), 1.0);
    // A cap of zero does not leave the channel out: its record is still sent, with all components
    // at zero.
    streamer.setBrightnessCap(0);
    const auto frame = streamer.produceFrame(0, 0.02);
    QCOMPARE(sent(frame).front(), (HueStreamPacket::RawChannel { .id = 0, .a = 0, .b = 0, .c = 0 }));
}

void TestEntertainmentStreamer::xyColourSpaceSendsTheBrightestComponent()
{
    auto renderer = std::make_shared<ListRenderer>(std::vector<RGB> { { 0.5, 1.0, 0.25 } });
    EntertainmentStreamer streamer(areaID, channels(1), renderer, 50, HueStreamColorSpace::xyBrightness);
    const auto frame = streamer.produceFrame(0, 0.02);
    // The cap is a factor, not a ceiling: at 0.5 the colour (0.5, 1.0, 0.25) becomes (0.25, 0.5,
    // 0.125). The third value sent is the largest of these, 0.5, and not a brightness taken from
    // the conversion.
    const XYBrightness xy = HueColor::xy({ 0.25, 0.5, 0.125 });
    QCOMPARE(sent(frame).front(),
        (HueStreamPacket::RawChannel { .id = 0,
            .a = HueStreamPacket::quantise(xy.xy.x),
            .b = HueStreamPacket::quantise(xy.xy.y),
            .c = HueStreamPacket::quantise(0.5) }));
}

void TestEntertainmentStreamer::sequenceStartsAtOneAndWraps()
{
    EntertainmentStreamer streamer(
        areaID, channels(1), std::make_shared<SolidColorRenderer>(RGB::white), 50, HueStreamColorSpace::rgb);
    QCOMPARE(HueStreamPacket::decode(streamer.produceFrame(0, 0.02).datagram)->sequence, 1);
    // These are frames 2 to 255, so the next one is the 256th. Its number no longer fits the
    // single sequence byte and becomes 0, which is sent and not skipped.
    for (int i = 2; i < 256; ++i) {
        streamer.produceFrame(0, 0.02);
    }
    QCOMPARE(HueStreamPacket::decode(streamer.produceFrame(0, 0.02).datagram)->sequence, 0);
}

void TestEntertainmentStreamer::unreadyConnectionSendsNothingButPreviews()
{
    auto renderer = std::make_shared<ListRenderer>(std::vector<RGB> { RGB::white });
    EntertainmentStreamer streamer(areaID, channels(1), renderer, 10, HueStreamColorSpace::rgb);
    int previews = 0;
    streamer.setOnFrame([&](const std::vector<RGB> &, const EntertainmentStreamStats &) { ++previews; });
    // connect() is never called, so the link stays idle and nothing has to listen on the port.
    streamer.attach(std::make_shared<HueDTLSConnection>(QStringLiteral("127.0.0.1"), 9));
    // Thirteen ticks, from 0.0 to 1.2 s. That the last frame number is 12 shows that rendering
    // goes on while nothing can be sent.
    for (int i = 0; i <= 12; ++i) {
        streamer.tick(i * 0.1);
    }
    const EntertainmentStreamStats stats = streamer.stats();
    QCOMPARE(stats.framesSent, 0);
    QCOMPARE(stats.fps, 0.0);
    QVERIFY(stats.renderMs > 0);
    QCOMPARE(renderer->lastFrame.load(), 12);
    QCOMPARE(previews, 12); // every frame but the very first, whose time is below 1/20 s
}

void TestEntertainmentStreamer::previewsAtMostTwentyTimesASecond()
{
    EntertainmentStreamer streamer(
        areaID, channels(1), std::make_shared<SolidColorRenderer>(RGB::white), 50, HueStreamColorSpace::rgb);
    // The callback runs inside tick(), so it sees the loop's current value of the shared frame
    // counter.
    QList<int> previewed;
    int frame = 0;
    streamer.setOnFrame([&](const std::vector<RGB> &, const EntertainmentStreamStats &) { previewed.append(frame); });
    for (frame = 0; frame < 50; ++frame) {
        streamer.tick(frame * 0.02);
    }
    // Frames are 0.02 s apart and previews at least 0.05 s. Frame 2 at 0.04 s is too early, so
    // frame 3 at 0.06 s is first; the next is due from 0.11 s, which makes it frame 6 at 0.12 s.
    QCOMPARE(previewed.first(), 3);
    QCOMPARE(previewed.at(1), 6);
    QVERIFY(previewed.size() <= 20);
}

void TestEntertainmentStreamer::runsOnItsThreadAndStopsForGood()
{
    QThread thread;
    thread.start();
    auto renderer = std::make_shared<ListRenderer>(std::vector<RGB> { RGB::white });
    EntertainmentStreamer streamer(areaID, channels(2), renderer, 60, HueStreamColorSpace::rgb, &thread);
    streamer.start();
    // A second start, like the second stop() below, must change nothing.
    streamer.start();
    QVERIFY(streamer.isRunning());
    QTRY_VERIFY(renderer->calls >= 5);
    streamer.stop();
    QVERIFY(!streamer.isRunning());
    // Taken after stop() has returned: from here on not a single further render is allowed.
    const int calls = renderer->calls;
    streamer.stop();
    // The thread's remaining events run before it ends: a surviving timer would render once more.
    thread.quit();
    thread.wait();
    QCOMPARE(renderer->calls.load(), calls);
}

namespace
{

// Stands in for the service that would grant real-time scheduling and records the request. The
// recorded values are atomic because the request is made away from the test's thread; the answer
// is set before any thread starts.
struct RecordingGrant final : pellanor::RealtimeGrant
{
    bool answer = true;
    std::atomic<std::int64_t> asked = 0;
    std::atomic<int> priority = 0;
    bool makeThreadRealtime(std::int64_t threadID, int wanted) override
    {
        asked = threadID;
        priority = wanted;
        return answer;
    }
};

// Takes CAP_SYS_NICE out of the calling thread's effective set (threads made from it inherit that), as an ordinary
// user's threads lack it. False when the scheduler would still grant real-time scheduling (an RLIMIT_RTPRIO).
bool dropRealtimeRights()
{
    // Version 3 of the interface spreads the capabilities over two 32-bit words, hence the array
    // of two. The 0 means the calling thread. The set is read first and written back with one bit
    // cleared, so the other capabilities stay as they were.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (syscall(SYS_capget, &header, data) == 0) {
        data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        syscall(SYS_capset, &header, data);
    }
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    // An actual attempt decides, since a resource limit can allow real-time scheduling without the
    // capability.
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) != 0) {
        return true;
    }
    // The attempt succeeded, so the thread goes back to ordinary scheduling, where 0 is the only
    // valid priority.
    parameters.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &parameters);
    return false;
}

}

void TestEntertainmentStreamer::aThreadTheSchedulerRefusesAsksTheGrant_data()
{
    QTest::addColumn<bool>("granted");
    QTest::newRow("granted") << true;
    QTest::newRow("refused too") << false;
}

void TestEntertainmentStreamer::aThreadTheSchedulerRefusesAsksTheGrant()
{
    QFETCH(bool, granted);
    RecordingGrant grant;
    grant.answer = granted;
    bool refusedHere = false;
    std::int64_t streamThreadID = 0;
    bool realTime = false;
    // Made from a thread without the right to real-time scheduling, so the stream thread lacks it too.
    std::thread ordinary([&] {
        // The results are plain variables: they are read only after join(), which orders these
        // writes before the reads. The skip also has to wait until then, because QSKIP in here
        // would return from the lambda and not from the test.
        refusedHere = dropRealtimeRights();
        if (!refusedHere) {
            return;
        }
        pellanor::EntertainmentStreamThread thread(&grant);
        thread.start();
        // An object living in the stream thread makes the call run there. The blocking call
        // returns only when that thread's event loop has handled it, so the id is set and the
        // thread is past its start-up when isRealTime() is read.
        auto *inside = new QObject;
        inside->moveToThread(&thread);
        QMetaObject::invokeMethod(
            inside, [&] { streamThreadID = gettid(); }, Qt::BlockingQueuedConnection);
        realTime = thread.isRealTime();
        inside->deleteLater();
        thread.quit();
        thread.wait();
    });
    ordinary.join();
    if (!refusedHere) {
        QSKIP("The scheduler grants real-time scheduling here even without CAP_SYS_NICE");
    }
    QCOMPARE(grant.asked.load(), streamThreadID); // the stream thread itself, by its kernel id
    QCOMPARE(grant.priority.load(), sched_get_priority_min(SCHED_RR));
    QCOMPARE(realTime, granted);
}

VRK_TEST_GUILESS_MAIN(TestEntertainmentStreamer)
#include "TestEntertainmentStreamer.moc"
