/*
 * Carries live sound from the desktop or the microphone to the spectrum analyser as 48 kHz mono.
 * AudioCaptureSource starts one input, whose blocks run through mixToMono48k and then AnalyzerFeed
 * on whatever thread delivers them, while a report that the input ended is queued to the source's
 * own thread. The link between the two is a feeder number: opening or closing the feed changes the
 * current number, so late blocks and late end reports of an earlier input no longer match and are
 * ignored.
 */
#include "features/entertainment/capture/CaptureSources.h"

#include <algorithm>
#include <cstring>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QMutexLocker>

#include "pellanor/entertainment/ScreenSync.h"
#include "platform/PulseMonitorCapture.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// At 96000 Hz the ratio is 0.5, so 1024 frames give 512 samples and output 3 takes frame 6; at
// 24000 Hz the ratio is 2 and each frame is used twice. Channels are averaged, not summed, so the
// level does not grow with their number.
std::vector<float> mixToMono48k(std::span<const float> interleaved, int channels, double sampleRate)
{
    const int c = std::max(channels, 1);
    const std::size_t n = interleaved.size() / std::size_t(c);
    // Written as a negation so that a NaN rate is turned away along with zero and negative ones,
    // before the division below.
    if (n == 0 || !(sampleRate > 0)) {
        return {};
    }
    const double ratio = 48000.0 / sampleRate;
    const std::size_t m = std::size_t(ratio * double(n));
    std::vector<float> mono(m);
    for (std::size_t i = 0; i < m; ++i) {
        // The clamp keeps rounding in the division from reaching past the last frame.
        const std::size_t j = std::min(n - 1, std::size_t(double(i) / ratio));
        float sum = 0;
        for (int k = 0; k < c; ++k) {
            sum += interleaved[j * std::size_t(c) + std::size_t(k)];
        }
        mono[i] = sum / float(c);
    }
    return mono;
}

// With two channels a frame is 8 bytes: 20 bytes give 16 whole ones, four samples, and 4 stay in
// m_rest until the next read completes that frame.
std::vector<float> WholeFrames::take(QByteArrayView bytes)
{
    m_rest.append(bytes);
    const qsizetype whole = m_rest.size() / m_frameBytes * m_frameBytes;
    if (whole == 0) {
        // Nothing whole yet: an empty vector has no storage to copy into.
        return {};
    }
    std::vector<float> samples(std::size_t(whole) / sizeof(float));
    std::memcpy(samples.data(), m_rest.constData(), std::size_t(whole));
    m_rest.remove(0, whole);
    return samples;
}

std::uint64_t AnalyzerFeed::open()
{
    QMutexLocker lock(&m_mutex);
    return ++m_current;
}

// Advances the number without handing it out, so no feeder matches until the next open. Taking the
// lock also waits for a block still being analysed.
void AnalyzerFeed::close()
{
    QMutexLocker lock(&m_mutex);
    ++m_current;
}

bool AnalyzerFeed::feed(std::uint64_t feeder, std::span<const float> samples, double time)
{
    // Held across the analysis: a block of the input being replaced cannot overlap one of the new input.
    QMutexLocker lock(&m_mutex);
    if (feeder != m_current) {
        return false;
    }
    m_analyzer.process(samples, time);
    return true;
}

QString audioErrorDescription(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        return u"No errors have occurred."_s;
    case QAudio::OpenError:
        return u"An error occurred opening the audio device."_s;
    case QAudio::IOError:
        return u"An error occurred during read/write of audio device."_s;
    case QAudio::UnderrunError:
        return u"Audio data is not being fed to the audio device at a fast enough rate."_s;
    case QAudio::FatalError:
        return u"A non-recoverable error has occurred, the audio device is not usable at this time."_s;
    }
    // Reached only by a value outside the cases above.
    return u"An unknown error occurred with the audio device."_s;
}

namespace
{

// What the desktop plays, from the sound server's monitor.
class MonitorInput final : public AudioInput
{
public:
    std::optional<QString> start(Block block, Ended ended) override
    {
        const std::optional<QString> failure = m_capture.start(
            [block = std::move(block)](std::span<const float> interleaved, int channels) {
                // The capture passes no rate with its blocks, so its fixed one is added here.
                block(interleaved, channels, PulseMonitorCapture::sampleRate);
            },
            std::move(ended));
        if (failure) {
            return u"System audio capture failed: "_s + *failure;
        }
        return std::nullopt;
    }
    void stop() override { m_capture.stop(); }

private:
    PulseMonitorCapture m_capture;
};

// The default microphone through Qt Multimedia; its blocks arrive on the main thread.
class MicrophoneInput final : public AudioInput
{
public:
    // The qualified call names this class's stop outright, as virtual dispatch no longer reaches
    // further down during destruction. After an earlier stop it finds no source and does nothing.
    ~MicrophoneInput() override { MicrophoneInput::stop(); }

    std::optional<QString> start(Block block, Ended ended) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            return u"No microphone input available."_s;
        }
        QAudioFormat format = device.preferredFormat();
        // Keeps the device's preferred rate and channel count but forces float samples, since
        // blocks are handed on as floats; the changed format therefore has to be checked again.
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format) || format.sampleRate() <= 0) {
            return u"No microphone input available."_s;
        }
        auto microphone = std::make_unique<QAudioSource>(device, format);
        microphone->setBufferSize(1024 * format.bytesPerFrame());
        QIODevice *stream = microphone->start();
        if (!stream || microphone->error() != QAudio::NoError) {
            return u"Microphone failed: "_s + audioErrorDescription(microphone->error());
        }
        const int channels = format.channelCount();
        const double rate = format.sampleRate();
        // Shared so that the bytes left over from one readyRead are still there at the next.
        auto frames = std::make_shared<WholeFrames>(channels);
        QObject::connect(stream, &QIODevice::readyRead, microphone.get(), [stream, channels, rate, frames, block] {
            // Up to 1024 frames a read, as the tap of the platform delivered them.
            const qint64 frameBytes = qint64(sizeof(float)) * std::max(channels, 1);
            while (stream->bytesAvailable() > 0) {
                const std::vector<float> samples = frames->take(stream->read(1024 * frameBytes));
                if (!samples.empty()) {
                    block(samples, channels, rate);
                }
            }
        });
        // A device that goes away (unplugged, taken by the sound server) stops the source with an error.
        QAudioSource *source = microphone.get();
        // Connected after start has succeeded, so a failure to open is returned to the caller and
        // not also reported as an end. A stop without an error is not reported either.
        QObject::connect(source, &QAudioSource::stateChanged, source, [source, ended](QAudio::State state) {
            if (state == QAudio::StoppedState && source->error() != QAudio::NoError) {
                ended(audioErrorDescription(source->error()));
            }
        });
        m_microphone = std::move(microphone);
        return std::nullopt;
    }

    void stop() override
    {
        if (!m_microphone) {
            return;
        }
        QAudioSource *source = m_microphone.release();
        // Disconnected before stopping, so the state change that stop causes is not taken for an
        // end.
        QObject::disconnect(source, nullptr, nullptr, nullptr);
        source->stop();
        source->deleteLater(); // it may be inside one of its own signals
    }

private:
    std::unique_ptr<QAudioSource> m_microphone;
};

std::unique_ptr<AudioInput> desktopInput(AudioInputSource source)
{
    if (source == AudioInputSource::microphone) {
        return std::make_unique<MicrophoneInput>();
    }
    return std::make_unique<MonitorInput>();
}

}

AudioCaptureSource::AudioCaptureSource(QObject *parent)
    : AudioCaptureSource(desktopInput, parent)
{
}

AudioCaptureSource::AudioCaptureSource(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
}

AudioCaptureSource::~AudioCaptureSource()
{
    stop();
}

void AudioCaptureSource::setState(bool running, std::optional<AudioInputSource> source)
{
    // Fields are written before the signal, so a listener reads the new values, and an unchanged
    // state emits nothing.
    if (running == m_running && source == m_activeSource) {
        return;
    }
    m_running = running;
    m_activeSource = source;
    emit changed();
}

void AudioCaptureSource::setError(std::optional<QString> text)
{
    if (text == m_error) {
        return;
    }
    m_error = std::move(text);
    emit changed();
}

// Starting the source already running changes nothing; otherwise the old input is stopped first,
// so a failed start leaves the source idle with the error. On a new object, stop moves the feed's
// number to 1 and open to 2; switching inputs then gives 4, and a late block carrying 2 is
// dropped.
void AudioCaptureSource::start(AudioInputSource source)
{
    if (m_running && m_activeSource == source) {
        return;
    }
    stop();
    setError(std::nullopt);
    std::unique_ptr<AudioInput> input = m_inputs(source);
    // Opened before the input starts, because blocks may arrive before start returns.
    const std::uint64_t feeder = m_feed.open();
    AnalyzerFeed *feed = &m_feed;
    QPointer<AudioCaptureSource> self(this);
    const std::optional<QString> failure = input->start(
        [feed, feeder](std::span<const float> block, int channels, double rate) {
            feed->feed(feeder, mixToMono48k(block, channels, rate), pellanor::systemUptime());
        },
        [self, feeder](const QString &description) {
            // Queued even when the report comes from this thread: the input is then not torn down
            // inside its own signal, and the end is handled only after m_input and m_feeder are
            // set below.
            QMetaObject::invokeMethod(
                self.get(),
                [self, feeder, description] {
                    if (self) {
                        self->ended(feeder, description);
                    }
                },
                Qt::QueuedConnection);
        });
    if (failure) {
        m_feed.close();
        setError(*failure);
        return;
    }
    m_input = std::move(input);
    m_feeder = feeder;
    setState(true, source);
}

void AudioCaptureSource::ended(std::uint64_t feeder, const QString &description)
{
    if (!m_input || feeder != m_feeder) {
        return; // an input already stopped or replaced
    }
    // Stopping first means the source is already idle when the error is announced. stop itself
    // leaves m_error alone; the next start that goes ahead clears it.
    stop();
    setError(description);
}

void AudioCaptureSource::stop()
{
    // Shut before the input is stopped, so blocks delivered while it winds down are dropped.
    // Calling stop when idle is harmless: setState then finds nothing to change.
    m_feed.close();
    if (m_input) {
        m_input->stop();
        m_input.reset();
    }
    setState(false, std::nullopt);
}

}
