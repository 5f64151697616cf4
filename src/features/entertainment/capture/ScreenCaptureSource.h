#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QDBusConnection>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include "features/entertainment/capture/CaptureSources.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/entertainment/ScreenSync.h"

class QScreen;

namespace vantrelisk
{

class PortalScreenCast;
class PortalScreenStream;
struct ScreenFrame;

// The stable id of a display, from its name (the same name gives the same id in every run).
std::uint32_t displayID(const QString &name);
// The pause between frames for a requested rate, kept within 5…60 frames a second.
double frameInterval(int fps);

// Screen Sync's picture: one display captured small (128 pixels wide) on a thread of its own, each frame analysed
// into one colour per channel and handed to `onColors` on that thread. Main thread otherwise.
//
// On X11 the grab reads the root window, so the program's own windows are part of the picture. Wayland offers
// the screen only through the desktop portal: its chooser grants one monitor (the user picks it there, whatever
// display was asked for), read through PipeWire; without the portal the permission is denied.
class ScreenCaptureSource final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenCaptureSource)

public:
    struct Display
    {
        std::uint32_t id = 0;
        QString name;
        int width = 0;
        int height = 0;
        QRect area; // in device pixels of the X screen
        bool operator==(const Display &) const = default;
    };
    using ColorsCallback
        = std::function<void(const std::vector<pellanor::RGB> &colors, const pellanor::ScreenRegion &content, double capturedAt)>;

    static inline const QString waylandMessage = QStringLiteral(
        "Screen capture on Wayland needs the desktop portal (xdg-desktop-portal) with a ScreenCast backend, which "
        "this desktop does not offer.");

    // The displays there are now; the desktop's screens unless replaced.
    using DisplayLister = std::function<std::vector<Display>()>;

    // Follows the desktop's screens as they are added and removed.
    explicit ScreenCaptureSource(QObject *parent = nullptr);
    ~ScreenCaptureSource() override;

    // Another source of displays (a test's); read again at once and whenever a screen comes or goes.
    void setDisplayLister(DisplayLister lister);

    CapturePermission permission() const { return m_permission; }
    const std::vector<Display> &displays() const { return m_displays; }
    bool isRunning() const { return m_running; }
    const std::optional<QString> &error() const { return m_error; }
    const QImage &thumbnail() const { return m_thumbnail; }

    void setOnColors(ColorsCallback callback); // set before start
    // Captures through the desktop portal on `bus` whatever the session (Wayland takes the session bus itself).
    void usePortal(QDBusConnection bus);
    // X11 asks nobody; through the portal this opens the desktop's chooser, `unknown` until the user answers.
    void requestPermission();
    void refreshDisplays();
    // Does nothing while a capture runs: through the portal a restart would ask the user to pick a screen again.
    void start(std::optional<std::uint32_t> displayID, int fps);
    void stop(); // returns once no frame is being analysed
    void update(std::vector<pellanor::EntertainmentChannelGeometry> channels, bool screenArea,
        const pellanor::ScreenSyncSettings &settings);

signals:
    void changed();

private:
    struct Inputs
    {
        QMutex mutex;
        std::vector<pellanor::EntertainmentChannelGeometry> channels;
        bool screenArea = true;
        pellanor::ScreenSyncSettings settings;
        std::int64_t frameCount = 0; // capture thread only; kept across starts
    };

    void setRunning(bool running);
    void setPermission(CapturePermission permission);
    void setError(std::optional<QString> text);
    void setThumbnail(QImage image);
    static bool onWayland();
    static std::vector<Display> desktopDisplays();
    bool viaPortal() const { return m_portalBus.has_value() || onWayland(); }
    void askPortal();
    void dropCast();
    void portalAnswered(int outcome, const QString &error);
    void startPortalStream(int fps);
    void portalStreamEnded(const QString &reason);
    // On the capture thread: one frame analysed and handed on; every sixth also becomes the thumbnail.
    static void deliver(const ScreenFrame &frame, double capturedAt, Inputs &inputs, const ColorsCallback &onColors,
        const QPointer<ScreenCaptureSource> &self);

    CapturePermission m_permission = CapturePermission::granted;
    std::vector<Display> m_displays;
    DisplayLister m_lister;
    bool m_running = false;
    std::optional<QString> m_error;
    QImage m_thumbnail;
    ColorsCallback m_onColors;
    std::shared_ptr<Inputs> m_inputs = std::make_shared<Inputs>();
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::optional<QDBusConnection> m_portalBus;
    std::unique_ptr<PortalScreenCast> m_cast; // the chooser's grant; one stream uses it up
    std::unique_ptr<PortalScreenStream> m_portalStream;
    std::optional<int> m_startWhenGranted; // the rate of a start waiting for the chooser
    unsigned m_streamGeneration = 0;
};

}
