/*
 * Captures a rectangle of the X root window and shrinks it to a requested width as BGRA pixels.
 * open() has to succeed first: it stores the connection, the root window with its size, and
 * whether the server offers the shared memory extension. grab() clips the rectangle, gets the
 * height from captureHeight(), and tries a shared segment that it keeps between calls, or else a
 * plain image request. Either way downscale() makes the final frame. Once shared memory has
 * failed, m_shm stays off for later grabs.
 */
#include "platform/X11ScreenGrabber.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/shm.h>

#include "platform/XcbHandle.h"

namespace vantrelisk
{

// Keeps the display's proportions, rounded down and at least 16: 2000×1000 at width 300 gives 150,
// while 4000×100 at width 320 would give 8 and becomes 16.
int captureHeight(int displayWidth, int displayHeight, int width)
{
    const double aspect = double(displayWidth) / double(std::max(displayHeight, 1));
    // Written as a negation so that it would also catch a NaN. At width 320 the fallback gives
    // 180.
    if (!(aspect > 0) || !std::isfinite(aspect)) {
        return std::max(width * 9 / 16, 16); // a display without a width: taken as 16:9
    }
    const double height = std::trunc(double(width) / aspect);
    return int(std::max(height, 16.0));
}

// Averages the block of source pixels behind each output pixel. bytesPerRow may exceed sourceWidth
// * 4 when rows are padded.
ScreenFrame downscale(
    const unsigned char *bgra, int bytesPerRow, int sourceWidth, int sourceHeight, int width, int height)
{
    ScreenFrame frame {
        .width = width, .height = height, .bgra = std::vector<unsigned char>(std::size_t(width * height * 4))
    };
    // The frame returned here is all zeros, alpha included.
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        return frame;
    }
    // A band of rows is summed byte column by byte column first: that inner loop runs along whole rows, which the
    // compiler vectorises, where summing each output pixel's square would not. 16-bit sums take up to 257 rows of
    // bytes; longer bands are carried into 32-bit sums. Kept per thread, so a frame allocates no scratch.
    constexpr int rowsPerNarrowSum = 257; // 257 × 255 = 65535
    const std::size_t rowBytes = std::size_t(sourceWidth) * 4;
    thread_local std::vector<std::uint16_t> narrow;
    thread_local std::vector<std::uint32_t> wide;
    narrow.resize(rowBytes);
    wide.resize(rowBytes);
    std::uint16_t *const narrowSums = narrow.data();
    std::uint32_t *const wideSums = wide.data();
    for (int y = 0; y < height; ++y) {
        // Output row y covers source rows y0 up to but not including y1: from 1080 to 360 rows, y
        // = 1 covers 3 to 5. When enlarging, the range could be empty; the max keeps one row in
        // it, so the count below is never zero.
        const int y0 = y * sourceHeight / height;
        const int y1 = std::max(y0 + 1, (y + 1) * sourceHeight / height);
        std::fill(wideSums, wideSums + rowBytes, 0u);
        // A band of 600 rows is taken as 257, 257 and 86, with the narrow sums cleared before each
        // part so that they cannot overflow.
        for (int from = y0; from < y1; from += rowsPerNarrowSum) {
            std::fill(narrowSums, narrowSums + rowBytes, std::uint16_t(0));
            for (int sy = from; sy < std::min(y1, from + rowsPerNarrowSum); ++sy) {
                // Widened before multiplying, so the offset of a late row is not limited to the
                // range of int.
                const unsigned char *row = bgra + std::ptrdiff_t(sy) * bytesPerRow;
                for (std::size_t i = 0; i < rowBytes; ++i) {
                    narrowSums[i] = std::uint16_t(narrowSums[i] + row[i]);
                }
            }
            for (std::size_t i = 0; i < rowBytes; ++i) {
                wideSums[i] += narrowSums[i];
            }
        }
        for (int x = 0; x < width; ++x) {
            // Columns are split by the same rule as rows, again with at least one per output
            // pixel.
            const int x0 = x * sourceWidth / width;
            const int x1 = std::max(x0 + 1, (x + 1) * sourceWidth / width);
            std::uint32_t b = 0, g = 0, r = 0;
            for (int sx = x0; sx < x1; ++sx) {
                b += wideSums[sx * 4];
                g += wideSums[sx * 4 + 1];
                r += wideSums[sx * 4 + 2];
            }
            // A 3×3 block divides by 9, rounding down. The 32-bit sums hold for blocks of up to
            // 16,843,009 pixels of value 255.
            const std::uint32_t count = std::uint32_t((y1 - y0) * (x1 - x0));
            unsigned char *out = &frame.bgra[std::size_t((y * width + x) * 4)];
            out[0] = std::uint8_t(b / count);
            out[1] = std::uint8_t(g / count);
            out[2] = std::uint8_t(r / count);
            // The fourth source byte is ignored and the output made opaque, as X gives it no
            // defined meaning at a depth of 24.
            out[3] = 255;
        }
    }
    return frame;
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    // Must precede the disconnect, because detaching the segment is a request on that connection.
    releaseSegment();
    if (m_connection) {
        xcb_disconnect(xcbConnection(m_connection));
    }
}

// The result is the error text, so an empty optional means success.
std::optional<QString> X11ScreenGrabber::open(const QString &display)
{
    const QByteArray name = display.toLocal8Bit();
    // A null name makes xcb use the DISPLAY variable.
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return QStringLiteral("Cannot connect to the X display.");
    }
    m_connection = connection;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    m_rootWindow = screen->root;
    m_root = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // This reply is cached and owned by xcb, so it must not be freed.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_shm_id);
    m_shm = extension && extension->present;
    return std::nullopt;
}

void X11ScreenGrabber::releaseSegment()
{
    if (m_shmData) {
        if (m_connection) {
            xcb_shm_detach(xcbConnection(m_connection), m_segment);
        }
        shmdt(m_shmData);
        m_shmData = nullptr;
    }
    // A size of 0 makes the next grab that uses shared memory create a new segment.
    m_shmSize = 0;
}

std::optional<ScreenFrame> X11ScreenGrabber::grab(const QRect &wanted, int width)
{
    if (!m_connection) {
        return std::nullopt;
    }
    // Only the part on the root window is captured: a rectangle at x = -100 with width 300 becomes
    // x = 0 with width 200, and the output height follows from that smaller area.
    const QRect area = wanted.intersected(m_root);
    if (area.isEmpty()) {
        return std::nullopt;
    }
    xcb_connection_t *connection = xcbConnection(m_connection);
    const int height = captureHeight(area.width(), area.height(), width);
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    // The segment only grows; a smaller area reuses it. At four bytes per pixel 1920×1080 needs
    // 8,294,400 bytes.
    if (m_shm && m_shmSize < bytes) {
        releaseSegment();
        m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (m_shmId >= 0) {
            m_shmData = static_cast<unsigned char *>(shmat(m_shmId, nullptr, 0));
            // Marked for removal at once: the segment goes when both sides have detached.
            shmctl(m_shmId, IPC_RMID, nullptr);
            if (m_shmData == reinterpret_cast<unsigned char *>(-1)) {
                m_shmData = nullptr;
            } else {
                m_segment = xcb_generate_id(connection);
                xcb_shm_attach(connection, m_segment, std::uint32_t(m_shmId), 1);
                m_shmSize = bytes;
            }
        }
        // Reached with no data when the segment could not be created or mapped; later grabs then
        // skip the attempt.
        if (!m_shmData) {
            m_shm = false;
        }
    }
    if (m_shm && m_shmData) {
        xcb_generic_error_t *error = nullptr;
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(connection,
            xcb_shm_get_image(connection, m_rootWindow, std::int16_t(area.x()), std::int16_t(area.y()),
                std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment,
                0),
            &error);
        if (reply && !error) {
            std::free(reply);
            return downscale(m_shmData, area.width() * 4, area.width(), area.height(), width, height);
        }
        // Either pointer may be null here, which free() accepts.
        std::free(reply);
        std::free(error);
        releaseSegment();
        m_shm = false; // fall back to plain image requests from now on
    }
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_rootWindow, std::int16_t(area.x()),
            std::int16_t(area.y()), std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
        &error);
    if (!reply || error) {
        std::free(reply);
        std::free(error);
        return std::nullopt;
    }
    const int length = xcb_get_image_data_length(reply);
    std::optional<ScreenFrame> frame;
    // Guards downscale() against reading past the reply when the server uses fewer than four bytes
    // per pixel: 800×600 needs 1,920,000 bytes, but at two bytes per pixel only 960,000 arrive,
    // and no frame is returned.
    if (std::size_t(length) >= bytes) {
        frame = downscale(xcb_get_image_data(reply), area.width() * 4, area.width(), area.height(), width, height);
    }
    // The image data lies inside the reply, so it is freed only after scaling.
    std::free(reply);
    return frame;
}

}
