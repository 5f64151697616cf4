/*
 * Reads a screen's PipeWire stream on a thread loop of its own and hands scaled-down frames to a
 * callback. `start` builds loop, context, core and stream in that order and offers the formats it
 * can read; `paramChanged` then stores the agreed format and size, which `process` needs to
 * interpret each buffer. Frames and stream failures are reported on the loop's thread, not the
 * caller's. `stop` waits for that thread to end, so the handlers must not call it.
 */
#include "platform/PortalScreenStream.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Bounds both the size offered to the producer and the size `portalFrame` accepts. At the limit,
// tightly packed rows make 16384 * 4 * 16384 bytes, or 1 GiB.
constexpr int largestSide = 16384;

void swapRedAndBlue(ScreenFrame &frame)
{
    // Bytes 10, 20, 30, 255 become 30, 20, 10, 255. The `i + 3` bound leaves an incomplete last
    // pixel alone and also copes with an empty picture.
    for (std::size_t i = 0; i + 3 < frame.bgra.size(); i += 4) {
        std::swap(frame.bgra[i], frame.bgra[i + 2]);
    }
}

std::optional<PortalPixelFormat> pixelFormat(std::uint32_t format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
        return PortalPixelFormat::bgrx;
    case SPA_VIDEO_FORMAT_BGRA:
        return PortalPixelFormat::bgra;
    case SPA_VIDEO_FORMAT_RGBx:
        return PortalPixelFormat::rgbx;
    case SPA_VIDEO_FORMAT_RGBA:
        return PortalPixelFormat::rgba;
    default:
        return std::nullopt;
    }
}

// What we can read: 32-bit pixels of any size, at most the rate asked for, in plain memory (no GPU buffers).
const spa_pod *formatParam(spa_pod_builder &builder, int fps)
{
    // The finished pod lies in the builder's own buffer and is valid only as long as that is. One
    // `choice` frame serves three times, as each choice is popped before the next is pushed.
    spa_pod_frame object;
    spa_pod_frame choice;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(&builder, SPA_VIDEO_FORMAT_BGRx); // the default, then every choice
    for (std::uint32_t format :
        { SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA }) {
        spa_pod_builder_id(&builder, format);
    }
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_size, 0);
    // A range is written as default, minimum, maximum, and that order matters.
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_rectangle(&builder, 1920, 1080);
    spa_pod_builder_rectangle(&builder, 1, 1);
    spa_pod_builder_rectangle(&builder, largestSide, largestSide);
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_fraction(&builder, std::uint32_t(fps), 1);
    // A minimum of 0 also lets in producers with a variable rate, which send a frame only when the
    // screen changes.
    spa_pod_builder_fraction(&builder, 0, 1);
    spa_pod_builder_fraction(&builder, std::uint32_t(fps), 1);
    spa_pod_builder_pop(&builder, &choice);
    return static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &object));
}

const spa_pod *buffersParam(spa_pod_builder &builder)
{
    spa_pod_frame object;
    spa_pod_frame choice;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_dataType, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Flags, 0);
    // The value is a set of bits, one per accepted memory type, so each type number is shifted
    // into place.
    spa_pod_builder_int(&builder, (1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd));
    spa_pod_builder_pop(&builder, &choice);
    return static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &object));
}

}

std::optional<ScreenFrame> portalFrame(PortalPixelFormat format, const unsigned char *data, std::size_t available,
    int sourceWidth, int sourceHeight, int stride, int width)
{
    if (!data || sourceWidth <= 0 || sourceHeight <= 0 || sourceWidth > largestSide || sourceHeight > largestSide
        || width <= 0) {
        return std::nullopt;
    }
    const std::size_t rowBytes = std::size_t(sourceWidth) * 4;
    // Rows may be padded but not shorter than their pixels: a width of 1920 needs a stride of at
    // least 7680. Negative strides, meaning rows stored bottom up, are refused.
    if (stride < 0 || std::size_t(stride) < rowBytes) {
        return std::nullopt;
    }
    // The last row needs only its pixels, not a whole stride.
    const std::size_t needed = std::size_t(stride) * std::size_t(sourceHeight - 1) + rowBytes;
    // For 1920 by 1080 with a stride of 7808 this is 7808 * 1079 + 7680 = 8432512 bytes, 128 fewer
    // than 1080 whole strides.
    if (needed > available) {
        return std::nullopt;
    }
    ScreenFrame frame
        = downscale(data, stride, sourceWidth, sourceHeight, width, captureHeight(sourceWidth, sourceHeight, width));
    if (format == PortalPixelFormat::rgbx || format == PortalPixelFormat::rgba) {
        swapRedAndBlue(frame); // an average does not care which channel it is, so swap the small picture only
    }
    return frame;
}

PortalScreenStream::~PortalScreenStream()
{
    stop();
}

std::optional<QString> PortalScreenStream::start(
    int remote, std::uint32_t node, int fps, FrameHandler onFrame, FailureHandler onFailure)
{
    // Starting again replaces a running stream, and the code below can count on all PipeWire
    // members being null.
    stop();
    // The static makes pw_init run once per process, however many streams are started.
    static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    Q_UNUSED(initialised);
    // A request for 120 becomes 60, and 0 becomes 5, which also keeps the division below from
    // dividing by zero.
    fps = std::clamp(fps, 5, 60);
    m_onFrame = std::move(onFrame);
    m_onFailure = std::move(onFailure);
    m_failed = false;
    // At 30 frames a second the interval is 30 ms instead of 33.3 ms.
    m_interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(0.9 / fps)); // a little slack, so a producer at the asked rate is not halved
    m_lastFrame = {};

    // PipeWire closes the descriptor it is given, so it gets a duplicate and the caller keeps
    // `remote`. The 3 keeps the duplicate clear of the standard streams.
    const int ours = ::fcntl(remote, F_DUPFD_CLOEXEC, 3);
    if (ours < 0) {
        return u"The PipeWire remote could not be used."_s;
    }
    m_loop = pw_thread_loop_new("vrk-screen-capture", nullptr);
    if (!m_loop) {
        ::close(ours);
        return u"PipeWire could not start a capture thread."_s;
    }
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    // Until the descriptor is handed to PipeWire, each early return has to close it itself.
    if (!m_context || pw_thread_loop_start(m_loop) < 0) {
        ::close(ours);
        stop();
        return u"PipeWire could not start a capture thread."_s;
    }
    // The loop's thread is running by now, so PipeWire objects may be touched only with its lock
    // held.
    pw_thread_loop_lock(m_loop);
    m_core = pw_context_connect_fd(m_context, ours, nullptr, 0); // PipeWire keeps `ours` from here
    if (!m_core) {
        // Unlocking has to come before `stop`, which waits for a thread that could not finish
        // while the lock was held here.
        pw_thread_loop_unlock(m_loop);
        stop();
        return u"PipeWire refused the portal's remote."_s;
    }
    m_stream = pw_stream_new(m_core, "Vantrelisk screen sync",
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Screen",
            PW_KEY_NODE_NAME, "vantrelisk-screen-sync", nullptr));
    if (!m_stream) {
        pw_thread_loop_unlock(m_loop);
        stop();
        return u"PipeWire could not make a stream."_s;
    }
    // PipeWire keeps a pointer to this table instead of a copy, so it is static and outlives the
    // stream.
    static const pw_stream_events events = [] {
        pw_stream_events made {};
        made.version = PW_VERSION_STREAM_EVENTS;
        made.state_changed = [](void *data, pw_stream_state old, pw_stream_state state, const char *error) {
            stateChanged(data, int(old), int(state), error);
        };
        made.param_changed = &PortalScreenStream::paramChanged;
        made.process = &PortalScreenStream::process;
        return made;
    }();
    // The hook is linked into the stream's listener list, so it must stay at one address until
    // `stop` has removed it.
    auto *listener = new spa_hook {};
    m_listener = listener;
    pw_stream_add_listener(m_stream, listener, &events, this);
    std::uint8_t buffer[1024];
    spa_pod_builder builder {};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    // pw_stream_connect copies the params, so a pod in a stack buffer is enough.
    const spa_pod *params[] = { formatParam(builder, fps) };
    const int connected = pw_stream_connect(m_stream, PW_DIRECTION_INPUT, node,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(m_loop);
    // Success means only that connecting has begun; later trouble is reported through the failure
    // handler.
    if (connected < 0) {
        stop();
        return u"PipeWire could not connect to the screen's stream."_s;
    }
    return std::nullopt;
}

// Works on a half-built stream as well as a complete one, and a second call finds nothing left to
// do.
void PortalScreenStream::stop()
{
    if (m_loop) {
        pw_thread_loop_lock(m_loop);
        if (m_listener) {
            spa_hook_remove(static_cast<spa_hook *>(m_listener)); // a stop we asked for is no failure
        }
        if (m_stream) {
            pw_stream_destroy(m_stream);
            m_stream = nullptr;
        }
        if (m_core) {
            pw_core_disconnect(m_core);
            m_core = nullptr;
        }
        pw_thread_loop_unlock(m_loop);
        // The thread must have ended before the context goes, and the context before the loop it
        // runs on.
        pw_thread_loop_stop(m_loop);
    }
    if (m_context) {
        pw_context_destroy(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pw_thread_loop_destroy(m_loop);
        m_loop = nullptr;
    }
    delete static_cast<spa_hook *>(m_listener);
    m_listener = nullptr;
}

void PortalScreenStream::fail(const QString &reason)
{
    // An error is often followed by the unconnected state; only the first of them is reported
    // until `start` clears the flag.
    if (m_failed) {
        return;
    }
    m_failed = true;
    if (m_onFailure) {
        m_onFailure(reason);
    }
}

void PortalScreenStream::stateChanged(void *data, int, int state, const char *error)
{
    auto *self = static_cast<PortalScreenStream *>(data);
    if (state == PW_STREAM_STATE_ERROR) {
        self->fail(error ? QString::fromUtf8(error) : u"The screen's stream failed."_s);
    } else if (state == PW_STREAM_STATE_UNCONNECTED) {
        self->fail(u"The desktop ended the screen's stream."_s);
    }
}

void PortalScreenStream::paramChanged(void *data, std::uint32_t id, const spa_pod *param)
{
    auto *self = static_cast<PortalScreenStream *>(data);
    // A null param means the format was withdrawn; the last known one is kept.
    if (id != SPA_PARAM_Format || !param) {
        return;
    }
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    spa_video_info_raw info {};
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
        || mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    const std::optional<PortalPixelFormat> format = pixelFormat(info.format);
    if (!format) {
        self->fail(u"The screen's stream offered no pixel format we read."_s);
        return;
    }
    // `process` runs on this same thread, so these fields need no lock between the two.
    self->m_format = *format;
    self->m_width = int(info.size.width);
    self->m_height = int(info.size.height);
    std::uint8_t buffer[256];
    spa_pod_builder builder {};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    const spa_pod *params[] = { buffersParam(builder) };
    // Answering with the buffer needs completes the negotiation, after which buffers can be
    // allocated.
    pw_stream_update_params(self->m_stream, params, 1);
}

void PortalScreenStream::process(void *data)
{
    auto *self = static_cast<PortalScreenStream *>(data);
    pw_buffer *buffer = pw_stream_dequeue_buffer(self->m_stream);
    if (!buffer) {
        return;
    }
    const spa_buffer *spa = buffer->buffer;
    const auto now = std::chrono::steady_clock::now();
    // A buffer that is empty, corrupted or too early is passed over. At 30 frames a second, one
    // that comes 20 ms after the last delivered frame is dropped.
    if (spa && spa->n_datas > 0 && spa->datas[0].data && spa->datas[0].chunk
        && !(spa->datas[0].chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) && spa->datas[0].chunk->size > 0
        && now - self->m_lastFrame >= self->m_interval) {
        const spa_data &plane = spa->datas[0];
        const std::size_t offset = plane.chunk->offset;
        // An offset past the end would make the subtraction below wrap round to a huge size.
        if (offset < plane.maxsize) {
            // A stride of 0 is taken to mean tightly packed rows, so 1920 pixels give 7680 bytes.
            const int stride = plane.chunk->stride != 0 ? plane.chunk->stride : self->m_width * 4;
            const std::optional<ScreenFrame> frame
                = portalFrame(self->m_format, static_cast<const unsigned char *>(plane.data) + offset,
                    std::size_t(plane.maxsize) - offset, self->m_width, self->m_height, stride);
            if (frame && self->m_onFrame) {
                // The clock moves only when a frame is delivered, so an unreadable one does not
                // delay the next.
                self->m_lastFrame = now;
                self->m_onFrame(*frame);
            }
        }
    }
    // Each dequeued buffer has to go back, used or not, or the producer would run out of them.
    pw_stream_queue_buffer(self->m_stream, buffer);
}

}
