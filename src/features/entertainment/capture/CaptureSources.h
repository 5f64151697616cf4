#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QMutex>
#include <QtMultimedia/qaudio.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "features/entertainment/CaptureTypes.h"
#include "pellanor/entertainment/AudioAnalysis.h"

namespace vantrelisk
{

// One block mixed down to mono and resampled to 48 kHz by taking, for each output sample, the input frame at or
// before its time (no filtering). `frames` interleaved frames of `channels` values at `sampleRate`.
std::vector<float> mixToMono48k(std::span<const float> interleaved, int channels, double sampleRate);

// Cuts a stream of interleaved float frames, read in pieces of any size, into whole frames: the part of a frame a
// read leaves over is kept and put in front of the next read, so a short read never shifts the samples after it.
class WholeFrames final
{
public:
    explicit WholeFrames(int channels)
        : m_frameBytes(qsizetype(sizeof(float)) * std::max(channels, 1))
    {
    }
    // The whole frames that `bytes` completes, interleaved.
    std::vector<float> take(QByteArrayView bytes);

private:
    qsizetype m_frameBytes;
    QByteArray m_rest;
};

// Lets exactly one input at a time reach the analyser: a block from an input that was replaced or stopped is
// dropped, and blocks never reach the analyser at once from two threads.
class AnalyzerFeed final
{
public:
    explicit AnalyzerFeed(pellanor::AudioSpectrumAnalyzer &analyzer)
        : m_analyzer(analyzer)
    {
    }
    std::uint64_t open(); // a new feeder; every earlier one is shut out
    void close(); // shuts every feeder out
    bool feed(std::uint64_t feeder, std::span<const float> samples, double time); // false when shut out

private:
    pellanor::AudioSpectrumAnalyzer &m_analyzer;
    QMutex m_mutex;
    std::uint64_t m_current = 0;
};

// Qt's description of a failed audio input ("An error occurred opening the audio device.").
QString audioErrorDescription(QAudio::Error error);

// One running input of sound. Blocks arrive on the input's own thread; an input that ends on its own (the sound
// server closed the stream, the device went away) says so once, from any thread, with the failure's description.
class AudioInput
{
public:
    using Block = std::function<void(std::span<const float> interleaved, int channels, double sampleRate)>;
    using Ended = std::function<void(const QString &description)>;

    virtual ~AudioInput() = default;
    // Starts delivering; the text for the user when it cannot.
    virtual std::optional<QString> start(Block block, Ended ended) = 0;
    // Returns once no block is being delivered; no end is reported after it.
    virtual void stop() = 0;
};

// Music mode's sound: system audio through the sound server's monitor, or the microphone through Qt Multimedia,
// mixed to mono at 48 kHz and handed to the analyser it owns. An input that ends leaves the source idle with the
// failure's description. Main thread; blocks arrive on the inputs' threads.
class AudioCaptureSource final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioCaptureSource)

public:
    // Makes the input for a source; the desktop's own (the sound server's monitor, the default microphone) unless
    // a test puts others in their place.
    using Inputs = std::function<std::unique_ptr<AudioInput>(AudioInputSource source)>;

    explicit AudioCaptureSource(QObject *parent = nullptr);
    explicit AudioCaptureSource(Inputs inputs, QObject *parent = nullptr);
    ~AudioCaptureSource() override;

    bool isRunning() const { return m_running; }
    std::optional<AudioInputSource> activeSource() const { return m_activeSource; }
    const std::optional<QString> &error() const { return m_error; }
    // This desktop asks no permission for the microphone.
    CapturePermission micPermission() const { return CapturePermission::granted; }
    pellanor::AudioSpectrumAnalyzer &analyzer() { return m_analyzer; }

    void start(AudioInputSource source);
    void stop();

signals:
    void changed();

private:
    void ended(std::uint64_t feeder, const QString &description);
    void setState(bool running, std::optional<AudioInputSource> source);
    void setError(std::optional<QString> text);

    pellanor::AudioSpectrumAnalyzer m_analyzer { 48000, 2048, 16 };
    AnalyzerFeed m_feed { m_analyzer };
    Inputs m_inputs;
    std::unique_ptr<AudioInput> m_input;
    std::uint64_t m_feeder = 0; // the running input's, so a late end of a replaced one is not heard
    bool m_running = false;
    std::optional<AudioInputSource> m_activeSource;
    std::optional<QString> m_error;
};

}
