#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "platform/X11ScreenGrabber.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_pod;

namespace vantrelisk
{

// The 32-bit pixel layouts asked of a screen cast, named by their byte order in memory.
enum class PortalPixelFormat
{
    bgrx,
    bgra,
    rgbx,
    rgba
};

// One buffer of a screen cast as a BGRA frame `width` pixels wide (the display's aspect kept), area-averaged.
// None when the sizes the buffer claims do not fit in the `available` bytes at `data`: a buffer's word is
// checked, never trusted.
std::optional<ScreenFrame> portalFrame(PortalPixelFormat format, const unsigned char *data, std::size_t available,
    int sourceWidth, int sourceHeight, int stride, int width = 128);

// Reads the frames of one PipeWire node over the remote the desktop portal handed out, on PipeWire's own thread
// (the capture thread), each converted to a 128-pixel frame. Started and stopped from the main thread.
class PortalScreenStream final
{
public:
    using FrameHandler = std::function<void(const ScreenFrame &frame)>;
    using FailureHandler = std::function<void(const QString &reason)>;

    PortalScreenStream() = default;
    ~PortalScreenStream();
    PortalScreenStream(const PortalScreenStream &) = delete;
    PortalScreenStream &operator=(const PortalScreenStream &) = delete;

    // Takes its own copy of `remote`. Both handlers run on the capture thread. The reason when it cannot start.
    std::optional<QString> start(
        int remote, std::uint32_t node, int fps, FrameHandler onFrame, FailureHandler onFailure);
    // Returns once no frame is being handled.
    void stop();

private:
    static void stateChanged(void *data, int old, int state, const char *error);
    static void paramChanged(void *data, std::uint32_t id, const spa_pod *param);
    static void process(void *data);
    void fail(const QString &reason);

    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    void *m_listener = nullptr; // spa_hook
    FrameHandler m_onFrame;
    FailureHandler m_onFailure;
    bool m_failed = false; // capture thread only
    PortalPixelFormat m_format = PortalPixelFormat::bgrx;
    int m_width = 0;
    int m_height = 0;
    std::chrono::steady_clock::duration m_interval {};
    std::chrono::steady_clock::time_point m_lastFrame {};
};

}
