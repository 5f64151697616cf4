/*
 * Turns a stream of audio samples into band levels, loudness, beats and a tempo. process() fills a
 * ring buffer and, every quarter window, calls analyse(), which windows the newest samples,
 * transforms them, groups the bins into bands and compares the low bands with the previous pass to
 * find beats. Peaks, smoothing and beat history belong to the processing side and are used without
 * a lock, so process() calls must not overlap. The mutex covers only the sensitivity and the
 * published features, which other threads may use meanwhile.
 */
#include "pellanor/entertainment/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QMutexLocker>

#include <fftw3.h>

namespace pellanor
{

namespace
{

// Rounds up, so 1000 becomes 1024. The result is at least 4, which keeps the hop at 1 or more, and
// the cap at 2^24 stops the doubling before it can overflow.
int powerOfTwoAtLeast(int n)
{
    int size = 4;
    while (size < n && size < (1 << 24)) {
        size *= 2;
    }
    return size;
}

double meanOf(const std::vector<double> &values, int from, int to)
{
    from = std::clamp(from, 0, int(values.size()));
    to = std::clamp(to, 0, int(values.size()));
    if (to <= from) {
        return 0;
    }
    double sum = 0;
    for (int i = from; i < to; ++i) {
        sum += values[std::size_t(i)];
    }
    return sum / double(to - from);
}

}

AudioSpectrumAnalyzer::AudioSpectrumAnalyzer(double sampleRate, int fftSize, int bandCount)
    : m_sampleRate(sampleRate > 0 ? sampleRate : 48000)
    , m_fftSize(powerOfTwoAtLeast(fftSize))
    , m_bandCount(std::max(bandCount, 2))
    , m_hop(m_fftSize / 4)
{
    const int n = m_fftSize;
    m_input = fftwf_alloc_real(std::size_t(n));
    m_output = fftwf_alloc_complex(std::size_t(n / 2 + 1));
    // Planned once: planning is slow and not thread-safe, executing a plan is both cheap and safe.
    m_plan = fftwf_plan_dft_r2c_1d(n, m_input, static_cast<fftwf_complex *>(m_output), FFTW_ESTIMATE);
    m_window.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        // Dividing by n rather than n - 1 makes the Hann window periodic, as suits overlapping
        // blocks.
        m_window[std::size_t(i)] = float(0.5 * (1 - std::cos(2 * std::numbers::pi * i / n)));
    }
    m_ring.assign(std::size_t(n), 0.0f);
    m_magnitudes.assign(std::size_t(n / 2), 0.0f);

    const double binHz = m_sampleRate / n;
    const double top = std::min(m_sampleRate * 0.5 * 0.95, 16000.0);
    const double ratio = top / 30;
    for (int i = 0; i <= m_bandCount; ++i) {
        // Edges are spaced evenly in pitch from 30 Hz to the top. With 48000 Hz and 2048 samples a
        // bin is about 23.4 Hz wide, so the edges run from bin 1 to bin 683.
        const double f = 30 * std::pow(ratio, double(i) / m_bandCount);
        m_bandEdges.push_back(std::clamp(int(std::round(f / binHz)), 1, n / 2 - 1));
    }
    // Low edges often round to the same bin; pushing each past the one before gives every band a
    // width of at least one. This may move edges beyond the last bin, which analyse() allows for.
    for (std::size_t i = 1; i < m_bandEdges.size(); ++i) {
        if (m_bandEdges[i] <= m_bandEdges[i - 1]) {
            m_bandEdges[i] = m_bandEdges[i - 1] + 1;
        }
    }
    m_bandPeaks.assign(std::size_t(m_bandCount), 0.001);
    m_smoothed.assign(std::size_t(m_bandCount), 0.0);
    m_raw.assign(std::size_t(m_bandCount), 0.0);
    const int lowCount = m_bandCount < 6 ? 2 : m_bandCount / 3;
    m_prevLow.reserve(std::size_t(lowCount));
    m_fluxHistory.reserve(std::size_t(m_sampleRate / m_hop) + 1);
    m_beatTimes.reserve(17);
    m_sorted.reserve(17);
    m_spare.bands.reserve(std::size_t(m_bandCount));
}

AudioSpectrumAnalyzer::~AudioSpectrumAnalyzer()
{
    fftwf_destroy_plan(static_cast<fftwf_plan>(m_plan));
    fftwf_free(m_input);
    fftwf_free(m_output);
}

AudioFeatures AudioSpectrumAnalyzer::features() const
{
    QMutexLocker lock(&m_mutex);
    return m_features;
}

double AudioSpectrumAnalyzer::sensitivity() const
{
    QMutexLocker lock(&m_mutex);
    return m_sensitivity;
}

void AudioSpectrumAnalyzer::setSensitivity(double sensitivity)
{
    QMutexLocker lock(&m_mutex);
    m_sensitivity = sensitivity;
}

// The first pass comes once the ring is full, later ones a hop apart. All passes within one call
// share `time`, so a call can report at most one new beat.
void AudioSpectrumAnalyzer::process(std::span<const float> samples, double time)
{
    const auto n = std::int64_t(m_fftSize);
    for (const float sample : samples) {
        m_ring[std::size_t(m_ringFill % n)] = sample;
        ++m_ringFill;
        ++m_hopCounter;
        if (m_hopCounter >= m_hop && m_ringFill >= n) {
            m_hopCounter = 0;
            analyse(time);
        }
    }
}

void AudioSpectrumAnalyzer::analyse(double time)
{
    const int n = m_fftSize;
    const int bands = m_bandCount;
    double gain = 1;
    {
        QMutexLocker lock(&m_mutex);
        gain = m_sensitivity;
    }
    // The next slot to be written holds the oldest sample, so reading from there gives the window
    // in time order.
    const std::size_t start = std::size_t(m_ringFill % n);
    float squares = 0;
    for (int i = 0; i < n; ++i) {
        const float sample = m_ring[(start + std::size_t(i)) % std::size_t(n)] * float(gain);
        squares += sample * sample;
        m_input[i] = sample * m_window[std::size_t(i)];
    }
    const double rms = double(std::sqrt(squares / float(n)));

    fftwf_execute(static_cast<fftwf_plan>(m_plan));
    // The packed forward transform holds twice the plain sum; bin 0 pairs the DC and Nyquist terms.
    const auto *spectrum = static_cast<const fftwf_complex *>(m_output);
    m_magnitudes[0] = 2 * std::hypot(spectrum[0][0], spectrum[n / 2][0]);
    for (int k = 1; k < n / 2; ++k) {
        m_magnitudes[std::size_t(k)] = 2 * std::hypot(spectrum[k][0], spectrum[k][1]);
    }

    for (int b = 0; b < bands; ++b) {
        const int lo = m_bandEdges[std::size_t(b)];
        const int hiCount = std::max(lo + 1, m_bandEdges[std::size_t(b + 1)]);
        // Reading stops at the last bin, but the divisor stays the nominal width; a band wholly
        // beyond the spectrum comes out as 0.
        const int hi = std::min(n / 2, hiCount);
        float sum = 0;
        for (int k = lo; k < hi; ++k) {
            sum += m_magnitudes[std::size_t(k)];
        }
        m_raw[std::size_t(b)] = std::sqrt(double(sum) / double(hiCount - lo));
    }

    for (int b = 0; b < bands; ++b) {
        const std::size_t i = std::size_t(b);
        // Each band is measured against its own slowly fading peak, so quiet and loud music both
        // fill the range. The floor of 0.02 keeps near-silence from being blown up to full level.
        const double peak = std::max(std::max(m_bandPeaks[i] * 0.9985, m_raw[i]), 0.02);
        m_bandPeaks[i] = peak;
        const double norm = std::min(m_raw[i] / peak, 1.0);
        // Rises show at once, falls ease out: from 1 with silence after it, the next values are
        // 0.82 and 0.67.
        m_smoothed[i] = norm > m_smoothed[i] ? norm : m_smoothed[i] * 0.82 + norm * 0.18;
    }
    m_levelPeak = std::max({ m_levelPeak * 0.999, rms, 0.002 });

    const std::size_t lowCount = std::size_t(bands < 6 ? 2 : bands / 3);
    double flux = 0;
    if (m_prevLow.size() == lowCount) {
        for (std::size_t i = 0; i < lowCount; ++i) {
            // Only rises count, each relative to its band's peak. The first pass has nothing to
            // compare with and leaves the flux at 0.
            flux += std::max(m_raw[i] - m_prevLow[i], 0.0) / std::max(m_bandPeaks[i], 0.02);
        }
    }
    m_prevLow.assign(m_raw.begin(), m_raw.begin() + std::ptrdiff_t(lowCount));

    // About one second of passes: 187 at 48000 Hz with a hop of 256.
    const std::size_t keep = std::size_t(int(m_sampleRate / m_hop));
    m_fluxHistory.push_back(flux);
    if (m_fluxHistory.size() > keep) {
        m_fluxHistory.erase(m_fluxHistory.begin(), m_fluxHistory.end() - std::ptrdiff_t(keep));
    }
    double mean = 0;
    for (double f : m_fluxHistory) {
        mean += f;
    }
    mean /= double(m_fluxHistory.size());
    double variance = 0;
    for (double f : m_fluxHistory) {
        variance += (f - mean) * (f - mean);
    }
    variance /= double(m_fluxHistory.size());

    bool isBeat = false;
    // A beat must stand out from the last second's flux, come more than 0.22 s after the previous
    // one and not be near-silence.
    if (flux > mean + 1.4 * std::sqrt(variance) + 0.05 && time - m_lastBeat > 0.22 && rms > 0.003) {
        if (m_lastBeat > 0) {
            m_beatTimes.push_back(time - m_lastBeat);
        }
        if (m_beatTimes.size() >= 17) {
            m_beatTimes.erase(m_beatTimes.begin());
        }
        m_lastBeat = time;
        ++m_beatCount;
        isBeat = true;
    }

    std::optional<double> bpm;
    if (m_beatTimes.size() >= 6) {
        m_sorted.assign(m_beatTimes.begin(), m_beatTimes.end());
        std::sort(m_sorted.begin(), m_sorted.end());
        // The median ignores a few missed or extra beats. Halving or doubling brings the tempo
        // into 70…180: intervals of 0.25 s give 240, then 120.
        double tempo = 60 / m_sorted[m_sorted.size() / 2];
        while (tempo < 70) {
            tempo *= 2;
        }
        while (tempo > 180) {
            tempo /= 2;
        }
        bpm = tempo;
    }

    // With 16 bands, bass takes 0 to 3, mid 4 to 9 and treble 10 to 15.
    const int bassEnd = std::max(bands, 4) / 4;
    const int midEnd = std::max(bands * 10 / 16, bassEnd + 1);
    // Written into the spare value and swapped in, so the band lists' storage is reused and nothing is allocated.
    m_spare.bands.assign(m_smoothed.begin(), m_smoothed.end());
    m_spare.bass = meanOf(m_smoothed, 0, bassEnd);
    m_spare.mid = meanOf(m_smoothed, bassEnd, midEnd);
    m_spare.treble = meanOf(m_smoothed, midEnd, bands);
    m_spare.level = std::min(rms / m_levelPeak, 1.0);
    m_spare.rms = rms;
    m_spare.isBeat = isBeat;
    m_spare.beatCount = m_beatCount;
    m_spare.bpm = bpm;
    m_spare.timestamp = time;
    // Held for the swap alone, so readers hardly wait. The spare then holds the previous result,
    // and the next pass must set every field again.
    QMutexLocker lock(&m_mutex);
    std::swap(m_features, m_spare);
}

}
