#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>

#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/entertainment/HueStreamPacket.h"

namespace pellanor
{

class HueDTLSConnection;
class StreamTicker;

// Real-time scheduling granted by someone other than the scheduler (the desktop's RealtimeKit), for a thread the
// scheduler refused it to. Called on that thread, which waits for the answer.
class RealtimeGrant
{
public:
    virtual ~RealtimeGrant() = default;
    // Whether the thread with that kernel thread id now runs with round-robin scheduling at `priority` (or the
    // highest the granter allows, when that is lower).
    virtual bool makeThreadRealtime(std::int64_t threadID, int priority) = 0;
};

// The thread a session streams on. Where the system grants it (root, CAP_SYS_NICE or an RLIMIT_RTPRIO), it runs
// with round-robin real-time scheduling at the lowest real-time priority, so a busy desktop cannot hold a frame
// back; where the scheduler refuses, it asks `fallback` (which must outlive the thread), and failing that it stays
// a normal thread. Its timers have no slack.
class EntertainmentStreamThread final : public QThread
{
public:
    explicit EntertainmentStreamThread(RealtimeGrant *fallback = nullptr, QObject *parent = nullptr)
        : QThread(parent)
        , m_fallback(fallback)
    {
    }

    // Whether the real-time scheduling was granted; from any thread once the thread runs.
    bool isRealTime() const { return m_realTime.loadAcquire() != 0; }

protected:
    void run() override;

private:
    RealtimeGrant *m_fallback;
    QAtomicInt m_realTime;
};

// What a renderer is given for one frame.
struct EntertainmentFrameContext
{
    double time = 0; // seconds since the stream started
    double dt = 0; // seconds since the previous frame; 1 / rate for the first
    std::int64_t frame = 0;
    std::span<const EntertainmentChannelGeometry> channels; // at most 20, in stream order
};

// A source of colours, one per channel in the context's order. Called on the stream thread, one frame at a time;
// settings changed from other threads are guarded by the renderer itself.
class EntertainmentRenderer
{
public:
    virtual ~EntertainmentRenderer() = default;
    virtual std::vector<RGB> render(const EntertainmentFrameContext &context) = 0;
};

// One steady colour on every channel.
class SolidColorRenderer final : public EntertainmentRenderer
{
public:
    explicit SolidColorRenderer(const RGB &color);
    RGB color() const;
    void setColor(const RGB &color);
    std::vector<RGB> render(const EntertainmentFrameContext &context) override;

private:
    mutable QMutex m_mutex;
    RGB m_color;
};

// The stream's figures.
struct EntertainmentStreamStats
{
    std::int64_t framesSent = 0;
    std::int64_t sendErrors = 0;
    double fps = 0; // in the last closed one-second window
    double renderMs = 0; // mean render, convert and encode time in that window
    std::optional<double> inputLatencyMs;
    std::optional<QString> lastSendError;
    bool operator==(const EntertainmentStreamStats &) const = default;
};

// Renders, limits and encodes one frame per tick of its timer and hands it to the attached connection while that
// is ready. The timer runs on the given stream thread with absolute deadlines, so the rate does not drift and no
// frame waits for the main thread.
class EntertainmentStreamer final
{
public:
    using Stats = EntertainmentStreamStats;
    using LatencyProbe = std::function<std::optional<double>()>; // age of the renderer's input, in seconds
    using FrameCallback = std::function<void(const std::vector<RGB> &colors, const Stats &stats)>;

    struct Frame
    {
        std::vector<RGB> colors; // after padding, clamping and the cap
        QByteArray datagram; // empty when the frame cannot be encoded
    };

    static constexpr double minRate = 1;
    static constexpr double maxRate = 60;

    // Keeps the first 20 channels; the rate is clamped to 1…60 (NaN gives 60). `streamThread` must run an event
    // loop; null: the calling thread.
    EntertainmentStreamer(std::string configurationID, std::vector<EntertainmentChannelGeometry> channels,
        std::shared_ptr<EntertainmentRenderer> renderer, double rate, HueStreamColorSpace colorSpace,
        QThread *streamThread = nullptr);
    ~EntertainmentStreamer();
    Q_DISABLE_COPY_MOVE(EntertainmentStreamer)

    const std::string &configurationID() const { return m_configurationID; }
    const std::vector<EntertainmentChannelGeometry> &channels() const { return m_channels; }
    double rate() const { return m_rate; }
    HueStreamColorSpace colorSpace() const { return m_colorSpace; }

    void start(); // the first frame comes at once; nothing when running
    // Returns once no frame is being produced; never call it on the stream thread.
    void stop();
    bool isRunning() const;

    // Replaces the connection frames go to (the previous one is left as it is).
    void attach(std::shared_ptr<HueDTLSConnection> connection);
    std::shared_ptr<HueDTLSConnection> detach();

    std::shared_ptr<EntertainmentRenderer> renderer() const;
    void setRenderer(std::shared_ptr<EntertainmentRenderer> renderer); // used from the next frame
    double brightnessCap() const;
    void setBrightnessCap(double cap); // clamped to 0…1
    void setLatencyProbe(LatencyProbe probe);
    // Set both before start(): the stream thread reads them without a lock.
    void setOnFrame(FrameCallback callback) { m_onFrame = std::move(callback); }
    void setPreviewRate(double rate) { m_previewRate = rate; }
    Stats stats() const;

    // One frame as the timer makes it (advances the frame counter and the sequence). Stream thread only.
    Frame produceFrame(double time, double dt);
    // One timer tick at `time` seconds since the start. Stream thread only.
    void tick(double time);

private:
    friend class StreamTicker;

    void sendErrorReported(const QString &text);

    const std::string m_configurationID;
    const std::vector<EntertainmentChannelGeometry> m_channels;
    const double m_rate;
    const HueStreamColorSpace m_colorSpace;
    QThread *m_thread;

    mutable QMutex m_mutex;
    std::shared_ptr<HueDTLSConnection> m_connection;
    StreamTicker *m_ticker = nullptr;
    std::shared_ptr<EntertainmentRenderer> m_renderer;
    double m_brightnessCap = 0.5;
    Stats m_stats;
    LatencyProbe m_latencyProbe;
    std::shared_ptr<EntertainmentStreamer *> m_self; // the send-error hook's weak way back

    FrameCallback m_onFrame;
    double m_previewRate = 20;

    // Stream thread only.
    std::uint8_t m_sequence = 0;
    double m_previousFrameTime = 0;
    std::int64_t m_frame = 0;
    double m_windowStart = 0;
    std::int64_t m_windowFrames = 0;
    double m_renderTotalMs = 0;
    std::int64_t m_renderCount = 0;
    double m_lastPreview = 0;
    std::vector<HueStreamChannelValue> m_values;
};

}
