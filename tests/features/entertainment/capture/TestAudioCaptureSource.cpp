/*
 * Exercises audio capture from raw samples up to the state a source reports. Mixing, resampling
 * and cutting reads into frames are checked as plain functions on tables of data, and the feed in
 * front of the analyser is checked with two competing threads. The source itself runs either on
 * the machine's real inputs or on a FakeInput supplied by a factory. The test steers and observes
 * that fake through a shared Control, while blocks and the end come from the fake's own thread.
 * The source takes in an end through the main thread's event loop, so the tests wait with QTRY
 * macros where it should be noticed, and avoid them where it must stay pending.
 */
#include <thread>

#include <QSignalSpy>
#include <QTest>

#include "features/entertainment/capture/CaptureSources.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// An input that delivers blocks from a thread of its own until the test ends it, as a sound server ends a stream,
// or refuses to start with the text it is given.
class FakeInput final : public AudioInput
{
public:
    struct Control
    {
        // Read only in start(), never by the delivery thread, so a test can set it while an
        // earlier input is still delivering.
        std::optional<QString> refusal;
        std::atomic<bool> end = false;
        // Not atomic, though the delivery thread reads it: any new text has to be written before
        // end is set, because the thread looks at it only after seeing end.
        QString description = u"Connection terminated"_s;
        std::atomic<int> blocks = 0;
        // Counts the joins that really took place, not the calls to stop(). A repeated stop, such
        // as the one from the destructor, finds no joinable thread and adds nothing.
        std::atomic<int> stops = 0;
        // Set once the ended callback has returned, so whoever sees it true knows the report has
        // already been handed over.
        std::atomic<bool> endTold = false;
    };

    explicit FakeInput(std::shared_ptr<Control> control)
        : m_control(std::move(control))
    {
    }
    // The thread uses this object's members and must be joined before they go; destroying a
    // std::thread that is still joinable terminates the program.
    ~FakeInput() override { FakeInput::stop(); }

    // Returns nothing on success. A refusal returns its text before any thread exists, so neither
    // callback is ever called for it.
    std::optional<QString> start(Block block, Ended ended) override
    {
        if (m_control->refusal) {
            return m_control->refusal;
        }
        // Cleared before the thread is created, or an input started again after a stop would leave
        // its loop at once. A running input needs stop() first, since assigning over a joinable
        // std::thread terminates.
        m_stop = false;
        m_thread = std::thread([this, block = std::move(block), ended = std::move(ended)] {
            // 2048 interleaved samples are 1024 stereo frames, about 21 ms at 48000 Hz. They are
            // sent without pacing, so far faster than real time.
            const std::vector<float> stereo(2048, 0.25f);
            while (!m_stop) {
                // Looked at before each block, so no block follows the end. The thread then
                // returns by itself but stays joinable until stop() collects it.
                if (m_control->end) {
                    ended(m_control->description);
                    m_control->endTold = true;
                    return;
                }
                block(stereo, 2, 48000);
                ++m_control->blocks;
                std::this_thread::yield();
            }
        });
        return std::nullopt;
    }

    void stop() override
    {
        // The flag has to be raised before the join, which would otherwise wait on a loop that
        // never leaves. The delivery thread cannot call this itself, as a thread cannot join
        // itself.
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
            ++m_control->stops;
        }
    }

private:
    // Shared with the test, so the counters can still be read after the source has destroyed the
    // input.
    std::shared_ptr<Control> m_control;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

}

class TestAudioCaptureSource final : public QObject
{
    Q_OBJECT

private slots:
    void mixesAndResamples_data();
    void mixesAndResamples();
    void readsAreCutToWholeFrames_data();
    void readsAreCutToWholeFrames();
    void onlyTheNewestInputReachesTheAnalyser();
    void systemAudioWithoutASoundServerSaysWhy();
    void microphoneWithoutAnInputSaysWhy();
    void anInputThatEndsLeavesTheSourceIdleWithItsReason_data();
    void anInputThatEndsLeavesTheSourceIdleWithItsReason();
    void aLateEndOfAReplacedInputIsNotHeard();
};

void TestAudioCaptureSource::mixesAndResamples_data()
{
    QTest::addColumn<QList<float>>("input");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QList<float>>("mono");
    // Each output is the mean of one frame: (1 + 0) / 2 = 0.5, (0.5 + 0.5) / 2 = 0.5 and (-1 + 1)
    // / 2 = 0.
    QTest::newRow("stereo at 48 kHz is averaged") << QList<float> { 1, 0, 0.5, 0.5, -1, 1 } << 2 << 48000.0
                                                 << QList<float> { 0.5, 0.5, 0 };
    QTest::newRow("24 kHz repeats each frame") << QList<float> { 0.25, 0.75 } << 1 << 24000.0
                                              << QList<float> { 0.25, 0.25, 0.75, 0.75 };
    QTest::newRow("96 kHz keeps every other frame") << QList<float> { 1, 2, 3, 4 } << 1 << 96000.0
                                                   << QList<float> { 1, 3 };
    // Output n reads input position n × 44100 / 48000, rounded down: 0, 0.92 and 1.84 give frames
    // 0, 0 and 1. Three frames stretch to 3.27 outputs, of which three are kept.
    QTest::newRow("44.1 kHz takes the frame at or before") << QList<float> { 1, 2, 3 } << 1 << 44100.0
                                                          << QList<float> { 1, 1, 2 };
    QTest::newRow("a partial frame is dropped") << QList<float> { 1 } << 2 << 48000.0 << QList<float> {};
}

void TestAudioCaptureSource::mixesAndResamples()
{
    QFETCH(QList<float>, input);
    QFETCH(int, channels);
    QFETCH(double, rate);
    QFETCH(QList<float>, mono);
    const std::vector<float> in(input.begin(), input.end());
    const std::vector<float> out = mixToMono48k(in, channels, rate);
    QCOMPARE(QList<float>(out.begin(), out.end()), mono);
}

void TestAudioCaptureSource::readsAreCutToWholeFrames_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("reads"); // bytes a read gives, in turn, until the stream is used up
    // A stereo frame is 8 bytes. Reads of 1 and 3 bytes complete nothing; the 7 after them make
    // 11, which is one frame with 3 bytes left over for the next read.
    QTest::newRow("stereo, odd byte counts") << 2 << QList<int> { 1, 3, 7, 13, 5, 11 };
    QTest::newRow("stereo, one sample short then whole") << 2 << QList<int> { 4, 8, 16 };
    QTest::newRow("mono, a byte at a time") << 1 << QList<int> { 1 };
    // A frame is 24 bytes here: 23 falls one short, 25 more lands exactly on two frames, and 2
    // then 47 overshoot two frames by one byte.
    QTest::newRow("six channels, across frames") << 6 << QList<int> { 23, 25, 2, 47 };
}

void TestAudioCaptureSource::readsAreCutToWholeFrames()
{
    QFETCH(int, channels);
    QFETCH(QList<int>, reads);
    std::vector<float> samples(std::size_t(channels) * 40);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Every sample has a value of its own, so a lost, repeated or shifted one shows up in the
        // final comparison.
        samples[i] = float(i) + 0.5f;
    }
    const QByteArray stream(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    WholeFrames frames(channels);
    std::vector<float> out;
    qsizetype at = 0;
    // The read sizes repeat in a cycle and the last is cut to what remains. The stream holds
    // exactly 40 frames, so nothing may be left waiting at the end.
    for (qsizetype turn = 0; at < stream.size(); ++turn) {
        const qsizetype size = std::min<qsizetype>(reads.at(turn % reads.size()), stream.size() - at);
        const std::vector<float> block = frames.take(QByteArrayView(stream).sliced(at, size));
        // An empty block passes too, which is the right answer while a read has not yet completed
        // a frame.
        QCOMPARE(block.size() % std::size_t(channels), std::size_t(0));
        out.insert(out.end(), block.begin(), block.end());
        at += size;
    }
    QCOMPARE(out, samples); // every sample in its place, none lost or shifted
}

void TestAudioCaptureSource::onlyTheNewestInputReachesTheAnalyser()
{
    pellanor::AudioSpectrumAnalyzer analyzer;
    AnalyzerFeed feed(analyzer);
    const std::uint64_t microphone = feed.open();
    const std::uint64_t system = feed.open(); // switching inputs
    const std::vector<float> ring(2048, 0.1f);
    // Opening the second feed made the first number stale. Its block is turned down and the
    // analyser's features stay at their defaults.
    QVERIFY(!feed.feed(microphone, ring, 1.0)); // the input still stopping
    QCOMPARE(analyzer.features(), pellanor::AudioFeatures {});
    QVERIFY(feed.feed(system, ring, 2.0));
    QCOMPARE(analyzer.features().timestamp, 2.0);

    // Two threads feeding at once never overlap inside the analyser, and only the current one is heard.
    std::atomic<int> heard = 0;
    auto run = [&](std::uint64_t feeder) {
        const std::vector<float> hop(512, 0.2f);
        for (int i = 0; i < 200; ++i) {
            // Counted here and checked after the joins: 200 calls from each thread, of which only
            // the 200 from the current feeder may return true.
            heard += feed.feed(feeder, hop, 3.0 + i) ? 1 : 0;
        }
    };
    std::thread old(run, microphone);
    std::thread current(run, system);
    old.join();
    current.join();
    QCOMPARE(heard.load(), 200);
    feed.close();
    QVERIFY(!feed.feed(system, ring, 9.0));
}

void TestAudioCaptureSource::systemAudioWithoutASoundServerSaysWhy()
{
    AudioCaptureSource source;
    QCOMPARE(source.micPermission(), CapturePermission::granted);
    source.start(AudioInputSource::system);
    // The outcome depends on the machine. With a sound server the running state is checked and the
    // rest skipped; without one the start must leave a worded error and no active source.
    if (source.isRunning()) {
        QCOMPARE(source.activeSource(), std::optional(AudioInputSource::system));
        source.stop();
        QCOMPARE(source.activeSource(), std::nullopt);
        QSKIP("a sound server is running here; its absence cannot be shown");
    }
    QVERIFY(source.error().has_value());
    QVERIFY2(source.error()->startsWith(u"System audio capture failed: "_s), qPrintable(*source.error()));
    QCOMPARE(source.activeSource(), std::nullopt);
}

void TestAudioCaptureSource::microphoneWithoutAnInputSaysWhy()
{
    AudioCaptureSource source;
    source.start(AudioInputSource::microphone);
    if (source.isRunning()) {
        source.stop();
        QSKIP("this machine has a microphone input");
    }
    QVERIFY(source.error().has_value());
    QCOMPARE(source.activeSource(), std::nullopt);
}

void TestAudioCaptureSource::anInputThatEndsLeavesTheSourceIdleWithItsReason_data()
{
    QTest::addColumn<AudioInputSource>("source");
    QTest::newRow("system audio") << AudioInputSource::system;
    QTest::newRow("microphone") << AudioInputSource::microphone;
}

// The input runs and is heard, then ends on its own: the source says why, in the input's words, and is idle.
void TestAudioCaptureSource::anInputThatEndsLeavesTheSourceIdleWithItsReason()
{
    QFETCH(AudioInputSource, source);
    auto control = std::make_shared<FakeInput::Control>();
    AudioCaptureSource capture([control](AudioInputSource) { return std::make_unique<FakeInput>(control); });
    QSignalSpy changed(&capture, &AudioCaptureSource::changed);
    capture.start(source);
    QVERIFY(capture.isRunning());
    QCOMPARE(capture.activeSource(), std::optional(source));
    QTRY_VERIFY(capture.analyzer().features().timestamp > 0);

    control->end = true;
    QTRY_VERIFY(!capture.isRunning());
    QCOMPARE(capture.activeSource(), std::nullopt);
    QCOMPARE(capture.error(), std::optional(u"Connection terminated"_s));
    // The source has to stop the input once even though its thread had already returned by itself.
    QCOMPARE(control->stops.load(), 1);
    QVERIFY(changed.count() >= 2);

    // Started again, the error is cleared; a refusal to start is told as the input words it.
    control->end = false;
    capture.start(source);
    QVERIFY(capture.isRunning());
    QCOMPARE(capture.error(), std::nullopt);
    control->refusal = u"Microphone failed: An error occurred opening the audio device."_s;
    // Asks for the other kind of input, so the running one is replaced rather than kept. When the
    // new one refuses, nothing is left running.
    capture.start(source == AudioInputSource::system ? AudioInputSource::microphone : AudioInputSource::system);
    QVERIFY(!capture.isRunning());
    QCOMPARE(capture.error(), control->refusal);
}

// An input stopped by the user, or replaced by another, that reports its end late changes nothing.
void TestAudioCaptureSource::aLateEndOfAReplacedInputIsNotHeard()
{
    auto first = std::make_shared<FakeInput::Control>();
    auto second = std::make_shared<FakeInput::Control>();
    int made = 0;
    AudioCaptureSource capture([&](AudioInputSource) {
        // The first input made gets one Control and later ones the other, which lets the test end
        // the replaced input alone.
        return std::make_unique<FakeInput>(made++ == 0 ? first : second);
    });
    capture.start(AudioInputSource::system);
    QTRY_VERIFY(first->blocks > 0);
    first->end = true;
    // Spins without running the event loop on purpose: a QTRY wait would let the main thread
    // handle the end before the switch.
    while (!first->endTold) {
        std::this_thread::yield(); // its end is on its way to the main thread as the input is switched
    }
    capture.start(AudioInputSource::microphone);
    QVERIFY(capture.isRunning());
    // Now the replaced input's report can arrive. It must neither stop the second input nor leave
    // an error behind.
    QCoreApplication::processEvents();
    QTRY_VERIFY(second->blocks > 0);
    QVERIFY(capture.isRunning());
    QCOMPARE(capture.activeSource(), std::optional(AudioInputSource::microphone));
    QCOMPARE(capture.error(), std::nullopt);
}

VRK_TEST_GUILESS_MAIN(TestAudioCaptureSource)
#include "TestAudioCaptureSource.moc"
