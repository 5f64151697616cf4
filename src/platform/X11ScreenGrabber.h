#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QRect>
#include <QString>

namespace vantrelisk
{

// A small BGRA picture of part of the screen, rows top to bottom.
struct ScreenFrame
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgra; // width × height × 4
};

// The height of a capture `width` pixels wide of a display of that size: the display's aspect kept, at least 16.
int captureHeight(int displayWidth, int displayHeight, int width = 128);

// Area-averages a 32-bit BGRA image down to `width` × `height`.
ScreenFrame downscale(const unsigned char *bgra, int bytesPerRow, int sourceWidth, int sourceHeight, int width,
    int height);

// Reads a rectangle of an X11 root window through MIT-SHM (a plain image request where the server has no shared
// memory), with a connection of its own, so it can run on a capture thread. The grab includes our own windows.
class X11ScreenGrabber final
{
public:
    X11ScreenGrabber() = default;
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber &) = delete;
    X11ScreenGrabber &operator=(const X11ScreenGrabber &) = delete;

    // `display` empty: $DISPLAY. The reason when it cannot connect.
    std::optional<QString> open(const QString &display = {});
    // The rectangle in root-window pixels, scaled to `width` × captureHeight(); nullopt when the read fails.
    std::optional<ScreenFrame> grab(const QRect &area, int width = 128);
    QRect rootGeometry() const { return m_root; }

private:
    void releaseSegment();

    void *m_connection = nullptr; // xcb_connection_t
    std::uint32_t m_rootWindow = 0;
    QRect m_root;
    bool m_shm = false;
    std::uint32_t m_segment = 0;
    int m_shmId = -1;
    unsigned char *m_shmData = nullptr;
    std::size_t m_shmSize = 0;
};

}
