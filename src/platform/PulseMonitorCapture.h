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

    PulseMonitorCapture() = default;
    ~PulseMonitorCapture();
    PulseMonitorCapture(const PulseMonitorCapture &) = delete;
    PulseMonitorCapture &operator=(const PulseMonitorCapture &) = delete;

    // Connects to the sound server and starts reading; the reason when it cannot.
    std::optional<QString> start(Block block);
    // Returns once no block is being delivered.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

private:
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

}
