/*
 * Paces, renders and sends colour frames on a dedicated thread. EntertainmentStreamer::start()
 * creates a ticker, moves it to the stream thread and starts it there; each tick then has the
 * renderer fill the channels, caps and encodes the colours, and hands the datagram to the
 * connection if that is ready. The mutex guards what other threads may change: renderer, cap,
 * connection, probe, ticker pointer and stats. The frame counters and window totals are used
 * without it, so produceFrame() and tick() belong to the stream thread while the ticker runs.
 */
#include "pellanor/entertainment/EntertainmentStreamer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "pellanor/color/HueColor.h"
#include "pellanor/entertainment/HueDTLSConnection.h"

namespace pellanor
{

void EntertainmentStreamThread::run()
{
#ifdef __linux__
    // Acts on the calling thread only, so it has to be here in run(). The value is in nanoseconds;
    // 0 would restore the default slack instead of removing it.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0) {
        m_realTime.storeRelease(1);
    }
#ifdef __linux__
    else if (m_fallback && m_fallback->makeThreadRealtime(std::int64_t(gettid()), parameters.sched_priority)) {
        m_realTime.storeRelease(1);
    }
#endif
    // Scheduling is settled before the event loop starts, so the ticker's first frame already runs
    // with it.
    exec();
}

// Fires the streamer's ticks on the stream thread at absolute deadlines: start + n / rate. A coarse timer wakes
// the thread a millisecond before the deadline, an absolute sleep takes it to just before it and a short spin
// lands on it, so neither drift nor timer slack nor a late wake-up from sleep reaches the frame.
class StreamTicker final : public QObject
{
public:
    using SteadyClock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds spin { 200 };

    explicit StreamTicker(EntertainmentStreamer *streamer)
        : m_streamer(streamer)
        , m_period(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / streamer->rate())))
    {
    }

    // On the stream thread.
    void begin(SteadyClock::time_point start)
    {
        m_start = start;
        // Created here rather than in the constructor because a QTimer must be started on its own
        // thread, and the constructor runs before the move to the stream thread.
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { fire(); });
        m_slot = 0;
        schedule();
    }

private:
    // At 50 frames a second slot 3 is due 60 ms after the start: the timer wakes the thread by
    // about 59 ms, the sleep lasts until 59.8 ms and the spin covers the rest. When already late,
    // both waits are passed over and the frame goes out at once.
    void fire()
    {
        const SteadyClock::time_point deadline = m_start + m_period * m_slot;
        const SteadyClock::time_point wake = deadline - spin;
        if (SteadyClock::now() < wake) {
            const auto since = wake.time_since_epoch();
            timespec until {};
            until.tv_sec = std::time_t(std::chrono::duration_cast<std::chrono::seconds>(since).count());
            until.tv_nsec = long((since - std::chrono::seconds(until.tv_sec)).count());
            // steady_clock is CLOCK_MONOTONIC on Linux.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
        }
        while (SteadyClock::now() < deadline) {
        }
        // The measured time, not the slot's nominal one, so a late frame shows the renderer its
        // real moment.
        const double time = std::chrono::duration<double>(SteadyClock::now() - m_start).count();
        m_streamer->tick(time);
        ++m_slot;
        schedule();
    }

    void schedule()
    {
        const SteadyClock::time_point now = SteadyClock::now();
        SteadyClock::time_point deadline = m_start + m_period * m_slot;
        // Lateness of up to one period is made up by firing at once. With a 20 ms period and slot
        // 5 due at 100 ms, a thread back at 130 ms moves to slot 130 / 20 + 1 = 7, due at 140 ms,
        // and stays on the original grid.
        if (deadline + m_period < now) {
            // A stalled thread skips the missed slots instead of sending them in a burst.
            m_slot = (now - m_start) / m_period + 1;
            deadline = m_start + m_period * m_slot;
        }
        // The cast drops the fraction, so 19.6 ms becomes 19 - 1 = 18 ms and the timer errs on the
        // early side. A deadline already passed gives a negative wait, raised to 0 below.
        const auto wait
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) - std::chrono::milliseconds(1);
        m_timer->start(std::max(std::chrono::milliseconds(0), wait));
    }

    EntertainmentStreamer *m_streamer;
    SteadyClock::duration m_period;
    SteadyClock::time_point m_start;
    QTimer *m_timer = nullptr;
    std::int64_t m_slot = 0;
};

SolidColorRenderer::SolidColorRenderer(const RGB &color)
    : m_color(color)
{
}

RGB SolidColorRenderer::color() const
{
    QMutexLocker lock(&m_mutex);
    return m_color;
}

void SolidColorRenderer::setColor(const RGB &color)
{
    QMutexLocker lock(&m_mutex);
    m_color = color;
}

std::vector<RGB> SolidColorRenderer::render(const EntertainmentFrameContext &context)
{
    // The colour is read once per frame, so a concurrent setColor() cannot split one frame between
    // two colours.
    return std::vector<RGB>(context.channels.size(), color());
}

static double clampedRate(double rate)
{
    // std::clamp would let NaN through, and the ticker divides by this rate to get its period.
    if (std::isnan(rate)) {
        return EntertainmentStreamer::maxRate;
    }
    return std::clamp(rate, EntertainmentStreamer::minRate, EntertainmentStreamer::maxRate);
}

static std::vector<EntertainmentChannelGeometry> firstChannels(std::vector<EntertainmentChannelGeometry> channels)
{
    if (channels.size() > std::size_t(HueStreamPacket::maxChannels)) {
        channels.resize(std::size_t(HueStreamPacket::maxChannels));
    }
    return channels;
}

EntertainmentStreamer::EntertainmentStreamer(std::string configurationID,
    std::vector<EntertainmentChannelGeometry> channels, std::shared_ptr<EntertainmentRenderer> renderer, double rate,
    HueStreamColorSpace colorSpace, QThread *streamThread)
    : m_configurationID(std::move(configurationID))
    , m_channels(firstChannels(std::move(channels)))
    , m_rate(clampedRate(rate))
    , m_colorSpace(colorSpace)
    , m_thread(streamThread ? streamThread : QThread::currentThread())
    , m_renderer(std::move(renderer))
    , m_self(std::make_shared<EntertainmentStreamer *>(this))
{
    // Cleared and refilled every frame within this capacity, so the list does not allocate while
    // streaming.
    m_values.reserve(m_channels.size());
}

EntertainmentStreamer::~EntertainmentStreamer()
{
    // Comes first: after it no tick can use the members about to be destroyed.
    stop();
    m_self.reset();
}

void EntertainmentStreamer::start()
{
    QMutexLocker lock(&m_mutex);
    if (m_ticker) {
        return;
    }
    // Zero tells tick() that there is no previous frame, so it uses 1 / rate as the first
    // interval.
    m_previousFrameTime = 0;
    m_windowStart = 0;
    auto *ticker = new StreamTicker(this);
    ticker->moveToThread(m_thread);
    m_ticker = ticker;
    // Taken before the queued call, so slot 0 is already due when begin() runs.
    const auto start = StreamTicker::SteadyClock::now();
    QMetaObject::invokeMethod(ticker, [ticker, start] { ticker->begin(start); }, Qt::QueuedConnection);
}

void EntertainmentStreamer::stop()
{
    StreamTicker *ticker = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // Only the pointer is taken under the lock. tick() needs the same mutex, so holding it
        // during the blocking call below would deadlock with a tick in progress.
        ticker = std::exchange(m_ticker, nullptr);
    }
    if (!ticker) {
        return;
    }
    // A blocking call to the current thread would wait for itself, and a thread that is not
    // running would never answer, so the ticker is deleted directly in both cases.
    if (ticker->thread() == QThread::currentThread() || !ticker->thread()->isRunning()) {
        delete ticker;
        return;
    }
    // Runs after any tick in progress, so no frame follows this call.
    QMetaObject::invokeMethod(ticker, [ticker] { delete ticker; }, Qt::BlockingQueuedConnection);
}

bool EntertainmentStreamer::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_ticker != nullptr;
}

void EntertainmentStreamer::attach(std::shared_ptr<HueDTLSConnection> connection)
{
    if (!connection) {
        return;
    }
    // The hook holds only a weak pointer, so a connection that outlives the streamer drops its
    // later errors.
    std::weak_ptr<EntertainmentStreamer *> weak = m_self;
    connection->setOnSendError([weak](const QString &text) {
        if (auto self = weak.lock()) {
            (*self)->sendErrorReported(text);
        }
    });
    QMutexLocker lock(&m_mutex);
    m_connection = std::move(connection);
}

// A tick that has already copied the connection may still send one frame through it after this
// returns.
std::shared_ptr<HueDTLSConnection> EntertainmentStreamer::detach()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_connection, nullptr);
}

std::shared_ptr<EntertainmentRenderer> EntertainmentStreamer::renderer() const
{
    QMutexLocker lock(&m_mutex);
    return m_renderer;
}

void EntertainmentStreamer::setRenderer(std::shared_ptr<EntertainmentRenderer> renderer)
{
    QMutexLocker lock(&m_mutex);
    m_renderer = std::move(renderer);
}

double EntertainmentStreamer::brightnessCap() const
{
    QMutexLocker lock(&m_mutex);
    return m_brightnessCap;
}

void EntertainmentStreamer::setBrightnessCap(double cap)
{
    QMutexLocker lock(&m_mutex);
    m_brightnessCap = std::isnan(cap) ? 0.0 : std::clamp(cap, 0.0, 1.0);
}

void EntertainmentStreamer::setLatencyProbe(LatencyProbe probe)
{
    QMutexLocker lock(&m_mutex);
    m_latencyProbe = std::move(probe);
}

EntertainmentStreamer::Stats EntertainmentStreamer::stats() const
{
    QMutexLocker lock(&m_mutex);
    return m_stats;
}

void EntertainmentStreamer::sendErrorReported(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    ++m_stats.sendErrors;
    m_stats.lastSendError = text;
}

static double limited(double component, double cap)
{
    // Scales rather than cuts off: with a cap of 0.5, 0.8 becomes 0.4 and 1.7 becomes 0.5, while
    // NaN and infinities turn black.
    return std::isfinite(component) ? cap * std::clamp(component, 0.0, 1.0) : 0.0;
}

EntertainmentStreamer::Frame EntertainmentStreamer::produceFrame(double time, double dt)
{
    std::shared_ptr<EntertainmentRenderer> renderer;
    double cap = 0;
    {
        // Rendering happens outside the lock, so a slow renderer does not hold up the setters; the
        // shared pointer keeps it alive if it is replaced meanwhile.
        QMutexLocker lock(&m_mutex);
        renderer = m_renderer;
        cap = m_brightnessCap;
    }
    Frame frame;
    if (renderer) {
        frame.colors = renderer->render(
            EntertainmentFrameContext { .time = time, .dt = dt, .frame = m_frame, .channels = m_channels });
    }
    // Missing colours become black and surplus ones are dropped; without a renderer the whole
    // frame is black.
    frame.colors.resize(m_channels.size(), RGB::black);
    m_values.clear();
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        RGB &color = frame.colors[i];
        color = { limited(color.r, cap), limited(color.g, cap), limited(color.b, cap) };
        if (m_colorSpace == HueStreamColorSpace::rgb) {
            m_values.push_back(HueStreamChannelValue::rgb(m_channels[i].id, color));
        } else {
            const XYBrightness xy = HueColor::xy(color);
            // Brightness is the largest component after limiting, so it stays within the cap too.
            m_values.push_back(HueStreamChannelValue::xy(m_channels[i].id, xy.xy, color.maxComponent()));
        }
    }
    // Wraps from 255 to 0, and advances even for frames that fail to encode or are not sent.
    ++m_sequence;
    try {
        HueStreamPacket::encode(frame.datagram, m_configurationID, m_sequence, m_colorSpace, m_values);
    } catch (const HueStreamPacket::EncodingError &) {
        frame.datagram.clear();
    }
    return frame;
}

void EntertainmentStreamer::tick(double time)
{
    const double dt = m_previousFrameTime == 0 ? 1.0 / m_rate : time - m_previousFrameTime;
    m_previousFrameTime = time;

    const auto began = std::chrono::steady_clock::now();
    Frame frame = produceFrame(time, dt);
    m_renderTotalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    ++m_renderCount;
    ++m_frame;

    std::shared_ptr<HueDTLSConnection> connection;
    LatencyProbe probe;
    {
        QMutexLocker lock(&m_mutex);
        connection = m_connection;
        probe = m_latencyProbe;
    }
    bool handedOver = false;
    // While the connection is not ready the frame is dropped, not queued, so no stale colours
    // follow once it is.
    if (connection && !frame.datagram.isEmpty()
        && connection->state().kind() == HueDTLSConnection::State::Kind::ready) {
        connection->send(frame.datagram);
        ++m_windowFrames;
        handedOver = true;
    }
    std::optional<double> latencyMs;
    if (probe) {
        if (const std::optional<double> age = probe()) {
            latencyMs = *age * 1000;
        }
    }

    const bool windowClosed = time - m_windowStart >= 1.0;
    // Divides by the real length of the window: 50 frames in 1.02 s give about 49. The lower bound
    // avoids dividing by zero on a tick at the window's start.
    const double fps = double(m_windowFrames) / std::max(time - m_windowStart, 0.001);
    const double renderMs = m_renderTotalMs / double(std::max<std::int64_t>(m_renderCount, 1));
    if (windowClosed) {
        m_windowStart = time;
        m_windowFrames = 0;
        m_renderTotalMs = 0;
        m_renderCount = 0;
    }
    Stats copy;
    {
        QMutexLocker lock(&m_mutex);
        if (windowClosed) {
            m_stats.fps = fps;
            m_stats.renderMs = renderMs;
        }
        if (handedOver) {
            ++m_stats.framesSent;
        }
        m_stats.inputLatencyMs = latencyMs;
        copy = m_stats;
    }
    // Previews fall on ticks: at 20 a second the gap is 0.05 s, so a 50 Hz stream shows every
    // third frame, 0.06 s apart. The callback runs on the stream thread, outside the lock, with a
    // copy of the stats.
    if (1.0 / m_previewRate <= time - m_lastPreview) {
        m_lastPreview = time;
        if (m_onFrame) {
            m_onFrame(frame.colors, copy);
        }
    }
}

}
