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

std::vector<float> mixToMono48k(std::span<const float> interleaved, int channels, double sampleRate)
{
    const int c = std::max(channels, 1);
    const std::size_t n = interleaved.size() / std::size_t(c);
    if (n == 0 || !(sampleRate > 0)) {
        return {};
    }
    const double ratio = 48000.0 / sampleRate;
    const std::size_t m = std::size_t(ratio * double(n));
    std::vector<float> mono(m);
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = std::min(n - 1, std::size_t(double(i) / ratio));
        float sum = 0;
        for (int k = 0; k < c; ++k) {
            sum += interleaved[j * std::size_t(c) + std::size_t(k)];
        }
        mono[i] = sum / float(c);
    }
    return mono;
}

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

AudioCaptureSource::AudioCaptureSource(QObject *parent)
    : QObject(parent)
{
}

AudioCaptureSource::~AudioCaptureSource()
{
    stop();
}

void AudioCaptureSource::setState(bool running, std::optional<AudioInputSource> source)
{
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

void AudioCaptureSource::start(AudioInputSource source)
{
    if (m_running && m_activeSource == source) {
        return;
    }
    stop();
    setError(std::nullopt);
    if (source == AudioInputSource::microphone) {
        startMicrophone();
    } else {
        startSystemAudio();
    }
}

void AudioCaptureSource::startSystemAudio()
{
    auto monitor = std::make_unique<PulseMonitorCapture>();
    const std::uint64_t feeder = m_feed.open();
    AnalyzerFeed *feed = &m_feed;
    const std::optional<QString> failure = monitor->start([feed, feeder](std::span<const float> block, int channels) {
        const std::vector<float> mono = mixToMono48k(block, channels, PulseMonitorCapture::sampleRate);
        feed->feed(feeder, mono, pellanor::systemUptime());
    });
    if (failure) {
        m_feed.close();
        setError(u"System audio capture failed: "_s + *failure);
        return;
    }
    m_monitor = std::move(monitor);
    setState(true, AudioInputSource::system);
}

void AudioCaptureSource::startMicrophone()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        setError(u"No microphone input available."_s);
        return;
    }
    QAudioFormat format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format) || format.sampleRate() <= 0) {
        setError(u"No microphone input available."_s);
        return;
    }
    auto *microphone = new QAudioSource(device, format, this);
    microphone->setBufferSize(1024 * format.bytesPerFrame());
    QIODevice *stream = microphone->start();
    if (!stream || microphone->error() != QAudio::NoError) {
        delete microphone;
        setError(u"Microphone failed: the input could not be opened."_s);
        return;
    }
    const std::uint64_t feeder = m_feed.open();
    const int channels = format.channelCount();
    const double rate = format.sampleRate();
    auto frames = std::make_shared<WholeFrames>(channels);
    connect(stream, &QIODevice::readyRead, this, [this, stream, feeder, channels, rate, frames] {
        // Up to 1024 frames a read, as the tap of the platform delivered them.
        const qint64 frameBytes = qint64(sizeof(float)) * std::max(channels, 1);
        while (stream->bytesAvailable() > 0) {
            const std::vector<float> block = frames->take(stream->read(1024 * frameBytes));
            if (!block.empty()) {
                m_feed.feed(feeder, mixToMono48k(block, channels, rate), pellanor::systemUptime());
            }
        }
    });
    m_microphone = microphone;
    m_microphoneDevice = stream;
    setState(true, AudioInputSource::microphone);
}

void AudioCaptureSource::stop()
{
    m_feed.close();
    if (m_microphone) {
        m_microphone->stop();
        m_microphone->deleteLater();
        m_microphone = nullptr;
    }
    if (m_monitor) {
        m_monitor->stop();
        m_monitor.reset();
    }
    setState(false, std::nullopt);
}

}
