#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <QString>

#include "features/entertainment/CaptureSources.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/entertainment/ScreenSync.h"

class QScreen;

namespace vantrelisk
{

// The stable id of a display, from its name (the same name gives the same id in every run).
std::uint32_t displayID(const QString &name);
// The pause between frames for a requested rate, kept within 5…60 frames a second.
double frameInterval(int fps);

// Screen Sync's picture: one display captured small (128 pixels wide) on a thread of its own, each frame analysed
// into one colour per channel and handed to `onColors` on that thread. Main thread otherwise.
//
// On X11 the grab reads the root window, so the program's own windows are part of the picture. Wayland offers
// the screen only through the desktop portal, which this build does not speak: there the permission is denied.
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
        "this build does not use.");

    explicit ScreenCaptureSource(QObject *parent = nullptr);
    ~ScreenCaptureSource() override;

    CapturePermission permission() const { return m_permission; }
    const std::vector<Display> &displays() const { return m_displays; }
    bool isRunning() const { return m_running; }
    const std::optional<QString> &error() const { return m_error; }
    const QImage &thumbnail() const { return m_thumbnail; }

    void setOnColors(ColorsCallback callback); // set before start
    void requestPermission();
    void refreshDisplays();
    // Stops a running capture first, so the newest start wins.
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
    void setError(std::optional<QString> text);
    void setThumbnail(QImage image);
    static bool onWayland();

    CapturePermission m_permission = CapturePermission::granted;
    std::vector<Display> m_displays;
    bool m_running = false;
    std::optional<QString> m_error;
    QImage m_thumbnail;
    ColorsCallback m_onColors;
    std::shared_ptr<Inputs> m_inputs = std::make_shared<Inputs>();
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

}
