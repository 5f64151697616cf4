/*
 * Sets or clears a window's skip-taskbar state along one of two paths, chosen anew on each call.
 * setListed() makes sure the three atoms are interned, confirms the window exists by reading its
 * geometry, then asks managed() whether a window manager already looks after it. If so,
 * askWindowManager() sends a request to the root window; otherwise writeState() edits the property
 * directly. Each step waits for the server's answer, so calls block for several round trips, and a
 * failed one ends in false.
 */
#include "platform/X11TaskbarState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/XcbHandle.h"

namespace vantrelisk
{

namespace
{

// _NET_WM_STATE client message actions and the source that marks a normal application.
constexpr std::uint32_t removeState = 0;
constexpr std::uint32_t addState = 1;
constexpr std::uint32_t fromApplication = 1;
// ICCCM WM_STATE values.
constexpr std::uint32_t withdrawnState = 0;

// xcb allocates replies and errors with malloc and leaves them to the caller, so they must go
// through free(), not delete. With this deleter, each early return still releases them.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// The 0 is only_if_exists: a name the server doesn't know yet is created. XCB_ATOM_NONE therefore
// means the request itself failed, not that the atom was absent.
xcb_atom_t intern(xcb_connection_t *connection, const char *name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Waits for the server to process the request; xcb_request_check() gives null when there was no
// error. The cookie must come from a _checked request, since errors of unchecked void requests go
// to the event queue instead.
bool succeeded(xcb_connection_t *connection, xcb_void_cookie_t cookie)
{
    const ReplyPtr<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

}

X11TaskbarState::X11TaskbarState(void *connection)
    : m_connection(connection)
{
}

bool X11TaskbarState::setListed(std::uint32_t window, bool listed)
{
    xcb_connection_t *connection = xcbConnection(m_connection);
    // m_netWmState doubles as the "atoms are ready" mark. If one of the three fails it is reset,
    // so the next call interns them all again instead of working with a partial set.
    if (m_netWmState == XCB_ATOM_NONE) {
        m_netWmState = intern(connection, "_NET_WM_STATE");
        m_skipTaskbar = intern(connection, "_NET_WM_STATE_SKIP_TASKBAR");
        m_wmState = intern(connection, "WM_STATE");
        if (m_netWmState == XCB_ATOM_NONE || m_skipTaskbar == XCB_ATOM_NONE || m_wmState == XCB_ATOM_NONE) {
            m_netWmState = XCB_ATOM_NONE;
            return false;
        }
    }
    // Serves two purposes: no reply means the window is gone, and the reply names the root window
    // that a client message has to go to.
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) {
        return false;
    }
    return managed(window) ? askWindowManager(window, geometry->root, listed) : writeState(window, listed);
}

// Mapped, or in the normal or iconic state the window manager records for a window it manages.
bool X11TaskbarState::managed(std::uint32_t window)
{
    xcb_connection_t *connection = xcbConnection(m_connection);
    // Both requests are sent before either reply is awaited, so the two questions cost one round
    // trip.
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(connection, window);
    const xcb_get_property_cookie_t stateCookie = xcb_get_property(connection, 0, window, m_wmState, m_wmState, 0, 1);
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    const ReplyPtr<xcb_get_property_reply_t> state(xcb_get_property_reply(connection, stateCookie, nullptr));
    if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        return true;
    }
    // The value length is in bytes, so at least 4 are needed before the first 32-bit value may be
    // read. A window without WM_STATE counts as unmanaged.
    return state && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4
        && *static_cast<const std::uint32_t *>(xcb_get_property_value(state.get())) != withdrawnState;
}

// Reads the window's states and writes them back with ours added or removed, keeping every other state.
bool X11TaskbarState::writeState(std::uint32_t window, bool listed)
{
    xcb_connection_t *connection = xcbConnection(m_connection);
    std::vector<xcb_atom_t> states;
    // The length limit is in 32-bit units, so this asks for up to 1024 atoms.
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, m_netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *first = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        states.assign(first, first + xcb_get_property_value_length(reply.get()) / 4);
    }
    const auto found = std::find(states.begin(), states.end(), m_skipTaskbar);
    // Nothing to do when the property already agrees. With the atom absent and listed true, both
    // sides are true and it returns; with listed false they differ, and the atom is appended
    // below.
    if ((found == states.end()) == listed) {
        return true;
    }
    if (listed) {
        // Removes each occurrence, so a duplicate entry can't keep the window off the taskbar.
        states.erase(std::remove(states.begin(), states.end(), m_skipTaskbar), states.end());
    } else {
        states.push_back(m_skipTaskbar);
    }
    // Checked, so the state is on the server before this returns, whichever connection maps the window.
    const xcb_void_cookie_t cookie = states.empty()
        ? xcb_delete_property_checked(connection, window, m_netWmState)
        : xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, m_netWmState, XCB_ATOM_ATOM, 32,
            std::uint32_t(states.size()), states.data());
    return succeeded(connection, cookie);
}

bool X11TaskbarState::askWindowManager(std::uint32_t window, std::uint32_t root, bool listed)
{
    xcb_connection_t *connection = xcbConnection(m_connection);
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_netWmState;
    // The sense is inverted: listing the window means removing the skip state.
    message.data.data32[0] = listed ? removeState : addState;
    message.data.data32[1] = m_skipTaskbar;
    message.data.data32[2] = 0;
    message.data.data32[3] = fromApplication;
    // The event goes to the root with the substructure masks, which is how it reaches the window
    // manager. Success means the server accepted the event, not that the window manager has acted
    // on it.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(connection, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char *>(&message));
    return succeeded(connection, cookie);
}

}
