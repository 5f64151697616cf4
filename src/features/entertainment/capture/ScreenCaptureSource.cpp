/*
 * Captures one display and has each frame analysed into colours for the lights. Frames come either
 * from a polling X11 thread or from a portal stream, and both paths meet in deliver(), which
 * analyses the frame, calls the colour callback and now and then posts a thumbnail. The workers
 * keep no bare pointer to the source: they share the inputs, hold a copy of the callback, and
 * reach the object only through calls queued to the main thread. A portal start may have to wait
 * for the chooser, so its rate is kept until the grant arrives. Stopping ends the worker before
 * the state is reset.
 */
#include "features/entertainment/capture/ScreenCaptureSource.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "platform/PortalScreenCast.h"
#include "platform/PortalScreenStream.h"
#include "platform/X11ScreenGrabber.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

std::uint32_t displayID(const QString &name)
{
    // FNV-1a: qHash is seeded per run, and an id must survive restarts.
    std::uint32_t hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        // The cast stops bytes above 127 from being sign-extended where char is signed, which
        // would flip the upper 24 bits and give another id.
        hash ^= std::uint8_t(byte);
        // Relies on unsigned overflow wrapping modulo 2^32.
        hash *= 16777619u;
    }
    return hash;
}

double frameInterval(int fps)
{
    // Clamping comes before the division, so a rate of 0 gives 0.2 s rather than infinity, and 120
    // gives 1/60 s.
    return 1.0 / double(std::clamp(fps, 5, 60));
}

ScreenCaptureSource::ScreenCaptureSource(QObject *parent)
    : QObject(parent)
    , m_permission(onWayland() ? CapturePermission::unknown : CapturePermission::granted)
{
    // Displays are not read here: the list stays empty until a screen comes or goes, a lister is
    // set, or an X11 start refreshes it.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, &ScreenCaptureSource::refreshDisplays);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenCaptureSource::refreshDisplays);
    }
}

void ScreenCaptureSource::setDisplayLister(DisplayLister lister)
{
    m_lister = std::move(lister);
    refreshDisplays();
}

ScreenCaptureSource::~ScreenCaptureSource()
{
    // Destroying a joinable std::thread terminates the program, so the join in stop() has to
    // happen before the members go.
    stop();
}

bool ScreenCaptureSource::onWayland()
{
    // The second test also catches an X11 platform plugin running inside a Wayland session.
    return QGuiApplication::platformName().startsWith(u"wayland"_s)
        || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s;
}

void ScreenCaptureSource::setRunning(bool running)
{
    if (running != m_running) {
        m_running = running;
        emit changed();
    }
}

void ScreenCaptureSource::setPermission(CapturePermission permission)
{
    if (permission != m_permission) {
        m_permission = permission;
        emit changed();
    }
}

void ScreenCaptureSource::setError(std::optional<QString> text)
{
    if (text != m_error) {
        m_error = std::move(text);
        emit changed();
    }
}

void ScreenCaptureSource::setThumbnail(QImage image)
{
    // Emits on each call, unlike the setters above; stop() checks for a null image first so that
    // an idle source stays silent.
    m_thumbnail = std::move(image);
    emit changed();
}

void ScreenCaptureSource::setOnColors(ColorsCallback callback)
{
    m_onColors = std::move(callback);
}

void ScreenCaptureSource::usePortal(QDBusConnection bus)
{
    m_portalBus = std::move(bus);
    // Permission that needed no portal does not carry over to it; only a grant already held by the
    // cast keeps the state.
    if (m_permission == CapturePermission::granted && !(m_cast && m_cast->cast())) {
        setPermission(CapturePermission::unknown);
    }
}

void ScreenCaptureSource::requestPermission()
{
    if (!viaPortal()) {
        setPermission(CapturePermission::granted);
        return;
    }
    askPortal();
}

void ScreenCaptureSource::askPortal()
{
    if (m_cast && (m_cast->isPending() || m_cast->cast())) {
        return; // the chooser is open, or its grant waits for a start
    }
    m_cast = std::make_unique<PortalScreenCast>(m_portalBus.value_or(QDBusConnection::sessionBus()));
    // Connected before request(), so that even an answer given during that call is heard.
    connect(m_cast.get(), &PortalScreenCast::finished, this,
        [this](PortalScreenCast::Outcome outcome, const QString &error) { portalAnswered(int(outcome), error); });
    m_cast->request();
}

void ScreenCaptureSource::dropCast()
{
    // Later: this may run inside the cast's own signal.
    if (m_cast) {
        // release() empties m_cast at once, so askPortal() can make a new cast while the old one
        // still waits for deletion.
        m_cast.release()->deleteLater();
    }
}

void ScreenCaptureSource::portalAnswered(int outcome, const QString &error)
{
    // The outcome travels as an int because the header only forward-declares PortalScreenCast and
    // cannot name its nested enum.
    const auto answer = PortalScreenCast::Outcome(outcome);
    if (answer == PortalScreenCast::Outcome::granted) {
        setPermission(CapturePermission::granted);
        // The exchange lets a waiting rate start one stream only. After a bare requestPermission()
        // there is none, and the grant stays in m_cast for a later start().
        if (const std::optional<int> fps = std::exchange(m_startWhenGranted, std::nullopt)) {
            startPortalStream(*fps);
        }
        return;
    }
    // The waiting rate and the cast go before setPermission() emits changed(), so a listener that
    // asks again from that signal gets a new cast.
    m_startWhenGranted.reset();
    dropCast();
    setPermission(CapturePermission::denied);
    if (answer == PortalScreenCast::Outcome::unavailable) {
        setError(waylandMessage);
    } else if (answer == PortalScreenCast::Outcome::failed) {
        setError(u"Screen capture failed: "_s + error);
    }
}

void ScreenCaptureSource::startPortalStream(int fps)
{
    // Needs a cast that holds its grant: both dereferences are unchecked.
    const PortalCast cast = *m_cast->cast();
    m_portalStream = std::make_unique<PortalScreenStream>();
    // Tags this stream's end report. If it starts as 3 and stop() moves the counter to 4, a late
    // report carrying 3 is ignored.
    const unsigned generation = ++m_streamGeneration;
    const QPointer<ScreenCaptureSource> self(this);
    const std::optional<QString> failure = m_portalStream->start(
        cast.remote.fileDescriptor(), cast.node, fps,
        [self, inputs = m_inputs, onColors = m_onColors](
            const ScreenFrame &frame) { deliver(frame, pellanor::systemUptime(), *inputs, onColors, self); },
        [self, generation](const QString &reason) {
            // Queued because portalStreamEnded() destroys the stream, which must not happen inside
            // the stream's own callback. It is posted to qApp since the source may be gone by
            // then; self is tested on the main thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, reason] {
                    if (self && self->m_streamGeneration == generation) {
                        self->portalStreamEnded(reason);
                    }
                },
                Qt::QueuedConnection);
        });
    if (failure) {
        m_portalStream.reset();
        // The grant goes with the failed stream, so the next start asks the portal again.
        dropCast();
        setError(u"Screen capture failed: "_s + *failure);
        return;
    }
    setRunning(true);
}

void ScreenCaptureSource::portalStreamEnded(const QString &reason)
{
    ++m_streamGeneration;
    m_portalStream.reset();
    dropCast();
    setRunning(false);
    setError(reason);
}

void ScreenCaptureSource::deliver(const ScreenFrame &frame, double capturedAt, Inputs &inputs,
    const ColorsCallback &onColors, const QPointer<ScreenCaptureSource> &self)
{
    std::vector<pellanor::EntertainmentChannelGeometry> channels;
    bool screenArea = true;
    pellanor::ScreenSyncSettings settings;
    {
        // Copied under the lock, so update() on the main thread waits for a copy at most, not for
        // an analysis.
        QMutexLocker lock(&inputs.mutex);
        channels = inputs.channels;
        screenArea = inputs.screenArea;
        settings = inputs.settings;
    }
    const unsigned char *base = frame.bgra.data();
    // Rows are packed at 4 bytes a pixel: a width of 128 gives 512 bytes.
    const int rowBytes = frame.width * 4;
    const auto result
        = pellanor::ScreenColorAnalyzer::analyse(frame.width, frame.height, channels, screenArea, settings,
            [base, rowBytes](int x, int y) { return pellanor::ScreenColorAnalyzer::bgraPixel(base, rowBytes, x, y); });
    if (onColors) {
        onColors(result.colors, result.content, capturedAt);
    }
    // At 30 frames a second this makes 5 thumbnails a second.
    if (++inputs.frameCount % 6 == 0) {
        // This image only wraps the frame's memory, so the queued call must carry a deep copy.
        const QImage image(frame.bgra.data(), frame.width, frame.height, rowBytes, QImage::Format_RGB32);
        QMetaObject::invokeMethod(
            qApp,
            [self, thumbnail = image.copy()] {
                // A thumbnail queued just before stop() would otherwise come back after stop() had
                // cleared it.
                if (self && self->m_running) {
                    self->setThumbnail(thumbnail);
                }
            },
            Qt::QueuedConnection);
    }
}

void ScreenCaptureSource::refreshDisplays()
{
    std::vector<Display> displays;
    // An empty lister falls back to the desktop's screens.
    if (m_lister) {
        displays = m_lister();
    } else {
        displays = desktopDisplays();
    }
    if (displays != m_displays) {
        m_displays = std::move(displays);
        emit changed();
    }
}

std::vector<ScreenCaptureSource::Display> ScreenCaptureSource::desktopDisplays()
{
    std::vector<Display> displays;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        // width and height stay in Qt's logical units while the size of area is scaled: 1280 at a
        // ratio of 1.5 becomes 1920.
        displays.push_back({ .id = displayID(screen->name()),
            .name = screen->name(),
            .width = geometry.width(),
            .height = geometry.height(),
            .area = QRect(qRound(geometry.x() * ratio), qRound(geometry.y() * ratio), qRound(geometry.width() * ratio),
                qRound(geometry.height() * ratio)) });
    }
    return displays;
}

void ScreenCaptureSource::update(std::vector<pellanor::EntertainmentChannelGeometry> channels, bool screenArea,
    const pellanor::ScreenSyncSettings &settings)
{
    // Reaches a running capture with its next frame, without a restart; while stopped, the values
    // wait for the next start.
    QMutexLocker lock(&m_inputs->mutex);
    m_inputs->channels = std::move(channels);
    m_inputs->screenArea = screenArea;
    m_inputs->settings = settings;
}

void ScreenCaptureSource::start(std::optional<std::uint32_t> wanted, int fps)
{
    if (m_running) {
        return;
    }
    stop(); // a start still waiting for the chooser: the newest start's rate wins
    setError(std::nullopt);
    if (viaPortal()) {
        // A grant from an earlier requestPermission() is used directly, with no second chooser.
        if (m_cast && m_cast->cast()) {
            startPortalStream(fps);
        } else {
            m_startWhenGranted = fps; // the newest start's rate wins
            askPortal();
        }
        return;
    }
    refreshDisplays();
    if (m_displays.empty()) {
        setError(u"No display to capture."_s);
        return;
    }
    // With no wanted id, or one whose display is gone, the first display is taken.
    auto chosen = std::find_if(
        m_displays.begin(), m_displays.end(), [&](const Display &d) { return wanted && d.id == *wanted; });
    const Display display = chosen != m_displays.end() ? *chosen : m_displays.front();

    auto grabber = std::make_unique<X11ScreenGrabber>();
    // Opened before the thread exists, so a failure can be reported here and nothing needs
    // stopping.
    if (const std::optional<QString> failure = grabber->open()) {
        setError(u"Screen capture failed: "_s + *failure);
        return;
    }
    m_stop = std::make_shared<std::atomic<bool>>(false);
    const QPointer<ScreenCaptureSource> self(this);
    const auto interval = std::chrono::duration<double>(frameInterval(fps));
    m_thread = std::thread([self, stopFlag = m_stop, inputs = m_inputs, onColors = m_onColors,
                               grabber = std::move(grabber), area = display.area, interval]() mutable {
        auto next = std::chrono::steady_clock::now();
        while (!stopFlag->load()) {
            // Taken before the grab, so a frame's age includes the time spent grabbing and
            // analysing it.
            const double capturedAt = pellanor::systemUptime();
            // A failed grab skips this frame only; the loop tries again at the next deadline.
            if (std::optional<ScreenFrame> frame = grabber->grab(area)) {
                deliver(*frame, capturedAt, *inputs, onColors, self);
            }
            // Deadlines advance from the last deadline, so work time does not add to the interval.
            // At 20 frames a second a 12 ms round sleeps 38 ms; after a 70 ms round the deadline
            // moves up to now, and missed frames are not made up in a burst.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
            const auto now = std::chrono::steady_clock::now();
            if (next < now) {
                next = now;
            }
            std::this_thread::sleep_until(next);
        }
    });
    setRunning(true);
}

void ScreenCaptureSource::stop()
{
    if (m_stop) {
        m_stop->store(true);
    }
    if (m_thread.joinable()) {
        // Waits for the current frame and the rest of its sleep, so up to about 0.2 s at the
        // lowest rate even when grabs are quick.
        m_thread.join();
    }
    m_stop.reset();
    // A chooser still open is left open; a grant given there later is kept but starts nothing.
    m_startWhenGranted.reset();
    if (m_portalStream) {
        // Raised first, so an end report from the stream being torn down no longer matches.
        ++m_streamGeneration;
        m_portalStream.reset(); // returns once no frame is being handled
        dropCast(); // its grant is used up; the session closes
    }
    if (!m_thumbnail.isNull()) {
        setThumbnail({});
    }
    setRunning(false);
}

}
