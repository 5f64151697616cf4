#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include <QString>

namespace vantrelisk
{

// Reads what the desktop plays, from the sound server's monitor of the default output ("@DEFAULT_MONITOR@",
// PulseAudio or PipeWire's pulse server), as 48 kHz stereo float, on a thread of its own. Qt lists no monitor
// sources, so this goes through libpulse-simple.
class PulseMonitorCapture final
{
public:
    // Called on the capture thread with interleaved stereo frames.
    using Block = std::function<void(std::span<const float> interleaved, int channels)>;
    // Called once on the capture thread when the sound server ends the stream, with its description of why.
    using Ended = std::function<void(const QString &description)>;

    PulseMonitorCapture() = default;
    ~PulseMonitorCapture();
    PulseMonitorCapture(const PulseMonitorCapture &) = delete;
    PulseMonitorCapture &operator=(const PulseMonitorCapture &) = delete;

    // Connects to the sound server and starts reading; the reason when it cannot.
    std::optional<QString> start(Block block, Ended ended = {});
    // Returns once no block is being delivered; a stream ended by stop() reports no end.
    void stop();
    bool isRunning() const { return m_thread.joinable(); } // also after the stream ended, until stop()

    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

private:
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

}
