#pragma once

#include <cstdint>

namespace vantrelisk
{

// Whether the desktop's taskbar lists one of our top-level X11 windows: the window's _NET_WM_STATE_SKIP_TASKBAR.
// A withdrawn window carries the state in its own _NET_WM_STATE, which the window manager reads when it maps the
// window; a managed one (shown or minimised) is changed only by asking the window manager, with a client message
// to the root window, as EWMH requires. Works on a borrowed connection: given Qt's own, a state written before Qt
// maps the window is in place when it does. Main thread only.
class X11TaskbarState final
{
public:
    explicit X11TaskbarState(void *connection); // xcb_connection_t, which must outlive this

    // False when the window is gone or the server refused the change.
    bool setListed(std::uint32_t window, bool listed);

private:
    bool managed(std::uint32_t window);
    bool writeState(std::uint32_t window, bool listed);
    bool askWindowManager(std::uint32_t window, std::uint32_t root, bool listed);

    void *m_connection;
    std::uint32_t m_netWmState = 0;
    std::uint32_t m_skipTaskbar = 0;
    std::uint32_t m_wmState = 0;
};

}
