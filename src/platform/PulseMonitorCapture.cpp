#include "platform/PulseMonitorCapture.h"

#include <vector>

#include <pulse/error.h>
#include <pulse/simple.h>

namespace vantrelisk
{

PulseMonitorCapture::~PulseMonitorCapture()
{
    stop();
}

std::optional<QString> PulseMonitorCapture::start(Block block, Ended ended)
{
    stop();
    const pa_sample_spec spec { .format = PA_SAMPLE_FLOAT32LE, .rate = sampleRate, .channels = channels };
    // About 1024 frames per read, so blocks arrive some 47 times a second.
    pa_buffer_attr attributes {};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = 1024 * channels * sizeof(float);
    int error = 0;
    pa_simple *connection = pa_simple_new(nullptr, "Vantrelisk", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
        "Music mode", &spec, nullptr, &attributes, &error);
    if (!connection) {
        return QString::fromUtf8(pa_strerror(error));
    }
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([connection, stopFlag = m_stop, block = std::move(block), ended = std::move(ended)] {
        std::vector<float> buffer(1024 * channels);
        int readError = 0;
        std::optional<QString> failure;
        while (!stopFlag->load()) {
            if (pa_simple_read(connection, buffer.data(), buffer.size() * sizeof(float), &readError) < 0) {
                failure = QString::fromUtf8(pa_strerror(readError));
                break;
            }
            if (!stopFlag->load() && block) {
                block(buffer, channels);
            }
        }
        pa_simple_free(connection);
        // The server ended the stream (it restarted, the output went away): whoever listens must stop showing it.
        if (failure && !stopFlag->load() && ended) {
            ended(*failure);
        }
    });
    return std::nullopt;
}

void PulseMonitorCapture::stop()
{
    if (m_stop) {
        m_stop->store(true);
    }
    if (m_thread.joinable()) {
        m_thread.join(); // a read returns within one block, about 21 ms
    }
    m_stop.reset();
}

}
