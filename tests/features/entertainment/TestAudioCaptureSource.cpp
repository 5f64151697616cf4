/*
 * Checks the way from captured sound to the spectrum analyser: mixing to mono at 48 kHz, the feed
 * that lets only the latest opened input through, and the source that starts a real input. The
 * first two run on made-up samples and give the same result everywhere. The last two depend on the
 * machine, so they check the error text where no input can start and skip where one does.
 */
#include <thread>

#include <QSignalSpy>
#include <QTest>

#include "features/entertainment/CaptureSources.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

class TestAudioCaptureSource final : public QObject
{
    Q_OBJECT

private slots:
    void mixesAndResamples_data();
    void mixesAndResamples();
    void onlyTheNewestInputReachesTheAnalyser();
    void systemAudioWithoutASoundServerSaysWhy();
    void microphoneWithoutAnInputSaysWhy();
};

void TestAudioCaptureSource::mixesAndResamples_data()
{
    QTest::addColumn<QList<float>>("input");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QList<float>>("mono");
    // The frames average to (1 + 0) / 2 = 0.5, (0.5 + 0.5) / 2 = 0.5 and (-1 + 1) / 2 = 0.
    QTest::newRow("stereo at 48 kHz is averaged") << QList<float> { 1, 0, 0.5, 0.5, -1, 1 } << 2 << 48000.0
                                                 << QList<float> { 0.5, 0.5, 0 };
    // Each output sample moves half an input frame: positions 0, 0.5, 1 and 1.5 take frames 0, 0,
    // 1 and 1.
    QTest::newRow("24 kHz repeats each frame") << QList<float> { 0.25, 0.75 } << 1 << 24000.0
                                              << QList<float> { 0.25, 0.25, 0.75, 0.75 };
    // Each output sample moves two input frames, so frames 0 and 2 are taken. Nothing is averaged
    // between them.
    QTest::newRow("96 kHz keeps every other frame") << QList<float> { 1, 2, 3, 4 } << 1 << 96000.0
                                                   << QList<float> { 1, 3 };
    // The step is 44100 / 48000 = 0.91875 frames: positions 0, 0.919 and 1.838 take frames 0, 0
    // and 1. Three input frames make 3.27 output samples, cut to 3.
    QTest::newRow("44.1 kHz takes the frame at or before") << QList<float> { 1, 2, 3 } << 1 << 44100.0
                                                          << QList<float> { 1, 1, 2 };
    // One sample cannot fill a frame of two channels, so the result is empty.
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

void TestAudioCaptureSource::onlyTheNewestInputReachesTheAnalyser()
{
    pellanor::AudioSpectrumAnalyzer analyzer;
    AnalyzerFeed feed(analyzer);
    // open() returns the number by which an input identifies itself. The second call makes the
    // first number stale without any call from the first input.
    const std::uint64_t microphone = feed.open();
    const std::uint64_t system = feed.open(); // switching inputs
    const std::vector<float> ring(2048, 0.1f);
    QVERIFY(!feed.feed(microphone, ring, 1.0)); // the input still stopping
    // A refused feed must leave the analyser untouched, so its features still equal the defaults.
    QCOMPARE(analyzer.features(), pellanor::AudioFeatures {});
    QVERIFY(feed.feed(system, ring, 2.0));
    QCOMPARE(analyzer.features().timestamp, 2.0);

    // Two threads feeding at once never overlap inside the analyser, and only the current one is heard.
    std::atomic<int> heard = 0;
    auto run = [&](std::uint64_t feeder) {
        const std::vector<float> hop(512, 0.2f);
        for (int i = 0; i < 200; ++i) {
            // Both threads add to the same counter, hence the atomic. The times start at 3.0,
            // after the 2.0 fed above.
            heard += feed.feed(feeder, hop, 3.0 + i) ? 1 : 0;
        }
    };
    std::thread old(run, microphone);
    std::thread current(run, system);
    // Both threads must have ended before the count is read and the feed closed. Of the 400 feeds,
    // just the 200 from the current input may count.
    old.join();
    current.join();
    QCOMPARE(heard.load(), 200);
    feed.close();
    // After close() even the number that was current is refused.
    QVERIFY(!feed.feed(system, ring, 9.0));
}

void TestAudioCaptureSource::systemAudioWithoutASoundServerSaysWhy()
{
    AudioCaptureSource source;
    QCOMPARE(source.micPermission(), CapturePermission::granted);
    source.start(AudioInputSource::system);
    // With a sound server present the failure cannot be provoked, so this branch checks that
    // stop() clears the active source before it skips.
    if (source.isRunning()) {
        QCOMPARE(source.activeSource(), std::optional(AudioInputSource::system));
        source.stop();
        QCOMPARE(source.activeSource(), std::nullopt);
        QSKIP("a sound server is running here; its absence cannot be shown");
    }
    // Has to come before the line below, which dereferences the error; QVERIFY leaves the test
    // when it fails.
    QVERIFY(source.error().has_value());
    QVERIFY2(source.error()->startsWith(u"System audio capture failed: "_s), qPrintable(*source.error()));
    QCOMPARE(source.activeSource(), std::nullopt);
}

void TestAudioCaptureSource::microphoneWithoutAnInputSaysWhy()
{
    AudioCaptureSource source;
    source.start(AudioInputSource::microphone);
    // Stopped before the skip, so that no capture is left running on a machine that has an input.
    if (source.isRunning()) {
        source.stop();
        QSKIP("this machine has a microphone input");
    }
    QVERIFY(source.error().has_value());
    QCOMPARE(source.activeSource(), std::nullopt);
}

VRK_TEST_GUILESS_MAIN(TestAudioCaptureSource)
#include "TestAudioCaptureSource.moc"
