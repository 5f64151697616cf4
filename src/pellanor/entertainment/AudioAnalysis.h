#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QMutex>

namespace pellanor
{

// The analyser's latest picture of the music.
struct AudioFeatures
{
    std::vector<double> bands; // smoothed, peak-normalised levels 0…1; empty before the first analysis
    double bass = 0;
    double mid = 0;
    double treble = 0;
    double level = 0; // loudness 0…1 against the running peak
    double rms = 0; // of the gain-scaled frame
    bool isBeat = false; // only in the analysis that found the beat
    std::int64_t beatCount = 0;
    std::optional<double> bpm; // after six beat intervals
    double timestamp = 0; // uptime in seconds of the analysis
    bool operator==(const AudioFeatures &) const = default;
};

// Turns mono samples into AudioFeatures: every quarter frame the last N samples are windowed, transformed,
// grouped into logarithmic bands, normalised against slowly falling peaks and smoothed; beats come from the
// spectral flux of the low bands, the tempo from the median of recent beat intervals. `process` belongs to one
// feeding thread at a time; `features` and the sensitivity may be used from any thread.
class AudioSpectrumAnalyzer final
{
public:
    // `fftSize` a power of two of at least 4, `bandCount` at least 2; other values are raised to those.
    AudioSpectrumAnalyzer(double sampleRate = 48000, int fftSize = 2048, int bandCount = 16);
    ~AudioSpectrumAnalyzer();
    Q_DISABLE_COPY_MOVE(AudioSpectrumAnalyzer)

    void process(std::span<const float> samples, double time);
    AudioFeatures features() const;
    double sensitivity() const;
    void setSensitivity(double sensitivity);
    int fftSize() const { return m_fftSize; }
    int bandCount() const { return m_bandCount; }
    const std::vector<int> &bandEdges() const { return m_bandEdges; }

private:
    void analyse(double time);

    const double m_sampleRate;
    const int m_fftSize;
    const int m_bandCount;
    mutable QMutex m_mutex;
    double m_sensitivity = 1.0;
    AudioFeatures m_features;

    void *m_plan = nullptr; // fftwf_plan
    float *m_input = nullptr; // fftwf_malloc'd, N
    void *m_output = nullptr; // fftwf_complex, N / 2 + 1
    std::vector<float> m_window;
    std::vector<float> m_ring;
    std::vector<float> m_magnitudes;
    std::int64_t m_ringFill = 0;
    int m_hopCounter = 0;
    int m_hop;
    std::vector<int> m_bandEdges;
    std::vector<double> m_bandPeaks;
    double m_levelPeak = 0.01;
    std::vector<double> m_prevLow;
    std::vector<double> m_fluxHistory;
    double m_lastBeat = 0;
    std::vector<double> m_beatTimes;
    std::int64_t m_beatCount = 0;
    std::vector<double> m_smoothed;
    std::vector<double> m_raw;
    std::vector<double> m_sorted;
    AudioFeatures m_spare;
};

}
