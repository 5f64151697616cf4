#include <cmath>
#include <numbers>

#include <QTest>

#include "pellanor/entertainment/AudioAnalysis.h"

using namespace pellanor;

namespace
{

std::vector<float> sine(double hz, int count, double amplitude, int offset = 0)
{
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[std::size_t(i)] = float(amplitude * std::sin(2 * std::numbers::pi * hz * (offset + i) / 48000.0));
    }
    return samples;
}

// Feeds hops of 512 samples stamped 0.01 s apart: a 60 Hz burst every `beatEvery` hops, quiet noise between.
void feedBeats(AudioSpectrumAnalyzer &analyzer, int hops, int beatEvery, std::vector<AudioFeatures> *log = nullptr)
{
    std::uint32_t noise = 12345;
    for (int hop = 0; hop < hops; ++hop) {
        std::vector<float> block(512);
        const bool burst = hop % beatEvery < 4;
        for (int i = 0; i < 512; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (double(noise >> 8) / 16777216.0 - 0.5) * 0.01;
            const double bass = burst ? 0.8 * std::sin(2 * std::numbers::pi * 60 * (hop * 512 + i) / 48000.0) : 0;
            block[std::size_t(i)] = float(hiss + bass);
        }
        analyzer.process(block, 1.0 + hop * 0.01);
        if (log) {
            log->push_back(analyzer.features());
        }
    }
}

}

class TestAudioSpectrumAnalyzer final : public QObject
{
    Q_OBJECT

private slots:
    void bandEdges();
    void firstAnalysisWhenTheRingIsFull();
    void steadyToneRisesToFullScale();
    void sensitivityScalesTheFrame();
    void quietToneAgainstTheBandFloor_data();
    void quietToneAgainstTheBandFloor();
    void beatsAndTempo_data();
    void beatsAndTempo();
    void silenceNeverBeats();
};

void TestAudioSpectrumAnalyzer::bandEdges()
{
    AudioSpectrumAnalyzer analyzer(48000, 2048, 16);
    QCOMPARE(analyzer.bandEdges(), (std::vector<int> { 1, 2, 3, 4, 6, 9, 13, 20, 30, 44, 65, 96, 142, 210, 311, 461, 683 }));
}

void TestAudioSpectrumAnalyzer::firstAnalysisWhenTheRingIsFull()
{
    AudioSpectrumAnalyzer analyzer;
    analyzer.process(sine(440, 2047, 0.5), 1.0);
    QCOMPARE(analyzer.features(), AudioFeatures {});
    analyzer.process(sine(440, 1, 0.5, 2047), 2.0);
    QCOMPARE(analyzer.features().timestamp, 2.0);
    QCOMPARE(analyzer.features().bands.size(), std::size_t(16));
    QVERIFY(!analyzer.features().isBeat); // no previous low bands: no flux
    analyzer.process(sine(440, 511, 0.5, 2048), 3.0);
    QCOMPARE(analyzer.features().timestamp, 2.0);
    analyzer.process(sine(440, 1, 0.5, 2559), 4.0);
    QCOMPARE(analyzer.features().timestamp, 4.0);
}

void TestAudioSpectrumAnalyzer::steadyToneRisesToFullScale()
{
    AudioSpectrumAnalyzer analyzer;
    // 1 kHz sits in band 9 (bins 44 to 64).
    analyzer.process(sine(1000, 48000 * 4, 0.5), 1.0);
    const AudioFeatures features = analyzer.features();
    QVERIFY2(features.bands[9] > 0.95, qPrintable(QString::number(features.bands[9])));
    QVERIFY(features.level > 0.95);
    QVERIFY(std::abs(features.rms - 0.5 / std::sqrt(2.0)) < 0.01);
    // 16 bands: bass 0–3, mid 4–9, treble 10–15.
    double mid = 0;
    for (int b = 4; b < 10; ++b) {
        mid += features.bands[std::size_t(b)];
    }
    QCOMPARE(features.mid, mid / 6);
}

void TestAudioSpectrumAnalyzer::sensitivityScalesTheFrame()
{
    AudioSpectrumAnalyzer plain;
    AudioSpectrumAnalyzer doubled;
    doubled.setSensitivity(2);
    const auto tone = sine(300, 2048, 0.2);
    plain.process(tone, 1);
    doubled.process(tone, 1);
    QVERIFY(std::abs(doubled.features().rms - 2 * plain.features().rms) < 1e-6);
}

void TestAudioSpectrumAnalyzer::quietToneAgainstTheBandFloor_data()
{
    // A sine on bin 50 (band 9, bins 44 to 64) through the Hann window puts a quarter of n times its amplitude in
    // its bin and an eighth in each neighbour; a magnitude is twice that, as a one-sided spectrum reads. The band's
    // level is the root of its bins' mean, 21 bins here, and a band weaker than the floor of 0.02 reads as its share
    // of the floor: the scale decides which tones reach full scale, and the beat threshold stands on the same floor.
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("band");
    const auto level = [](double amplitude) { return std::sqrt(2 * (2048 / 4.0 + 2 * 2048 / 8.0) * amplitude / 21); };
    QTest::newRow("below the floor: its share of it") << 3e-6 << level(3e-6) / 0.02;
    QTest::newRow("just above the floor: full scale") << 5e-6 << 1.0;
}

void TestAudioSpectrumAnalyzer::quietToneAgainstTheBandFloor()
{
    QFETCH(double, amplitude);
    QFETCH(double, band);
    AudioSpectrumAnalyzer analyzer(48000, 2048, 16);
    analyzer.process(sine(50 * 48000.0 / 2048, 2048, amplitude), 1.0);
    const double shown = analyzer.features().bands[9];
    QVERIFY2(std::abs(shown - band) < 0.01, qPrintable(QString::number(shown)));
}

void TestAudioSpectrumAnalyzer::beatsAndTempo_data()
{
    QTest::addColumn<int>("beatEvery");
    QTest::addColumn<double>("bpm");
    QTest::newRow("0.5 s apart") << 50 << 120.0;
    QTest::newRow("1 s apart, doubled") << 100 << 120.0;
    QTest::newRow("0.25 s apart, halved") << 25 << 120.0;
}

void TestAudioSpectrumAnalyzer::beatsAndTempo()
{
    QFETCH(int, beatEvery);
    QFETCH(double, bpm);
    AudioSpectrumAnalyzer analyzer;
    std::vector<AudioFeatures> log;
    feedBeats(analyzer, beatEvery * 12, beatEvery, &log);
    const AudioFeatures last = analyzer.features();
    QVERIFY2(last.beatCount >= 8, qPrintable(QString::number(last.beatCount)));
    QVERIFY(last.bpm.has_value());
    QVERIFY2(std::abs(*last.bpm - bpm) < 1e-6, qPrintable(QString::number(*last.bpm)));
    // isBeat marks exactly the analyses that counted a beat.
    std::int64_t count = 0;
    for (const AudioFeatures &features : log) {
        if (features.beatCount != count) {
            QVERIFY(features.isBeat);
            QCOMPARE(features.beatCount, count + 1);
            count = features.beatCount;
        } else {
            QVERIFY(!features.isBeat);
        }
    }
}

void TestAudioSpectrumAnalyzer::silenceNeverBeats()
{
    AudioSpectrumAnalyzer analyzer;
    const std::vector<float> silence(48000 * 3, 0.0f);
    analyzer.process(silence, 1.0);
    QCOMPARE(analyzer.features().beatCount, 0);
    QCOMPARE(analyzer.features().bpm, std::nullopt);
}

VRK_TEST_GUILESS_MAIN(TestAudioSpectrumAnalyzer)
#include "TestAudioSpectrumAnalyzer.moc"
