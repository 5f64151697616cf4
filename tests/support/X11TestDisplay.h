#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include <xcb/xcb.h>

namespace vrktest
{

// An Xvfb of the test's own. Started without Qt, so a test class can start it before its application exists and
// run that application on it.
class VirtualDisplay final
{
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // False when there is no Xvfb or it would not start.
    bool start();
    QString name() const { return m_name; } // ":N"

private:
    pid_t m_pid = 0;
    QString m_name;
};

// The part of a window manager that EWMH gives the window states to: it maps what asks to be mapped and marks it
// managed (WM_STATE normal), reads the states a window carries when it maps it, applies the _NET_WM_STATE
// requests sent to the root for the windows it manages, and removes both properties when a window is withdrawn.
// It works only while the test calls `pump()`, on a connection of its own.
class FakeWindowManager final
{
public:
    struct StateRequest
    {
        xcb_window_t window = 0;
        std::uint32_t action = 0; // 0 remove, 1 add, 2 toggle
        std::vector<xcb_atom_t> states;
        std::uint32_t source = 0;
    };

    // Fails (`isRunning()` false) when the display has a window manager already.
    explicit FakeWindowManager(const QString &display);
    ~FakeWindowManager();
    FakeWindowManager(const FakeWindowManager &) = delete;
    FakeWindowManager &operator=(const FakeWindowManager &) = delete;

    bool isRunning() const { return m_running; }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(const char *name) const;

    // Handles everything the server has sent so far.
    void pump();
    // Minimises a managed window: unmapped, WM_STATE iconic.
    void iconify(xcb_window_t window);
    // Whether state requests change anything (a window manager that knows no skip-taskbar state ignores them).
    void setAppliesRequests(bool applies) { m_appliesRequests = applies; }
    // Acts as the desktop's system tray, or stops: a tray owns the screen's _NET_SYSTEM_TRAY_S<n> selection and
    // says so to the root's clients; when it goes, its window goes with it.
    void setSystemTray(bool present);
    bool hasSystemTray() const { return m_trayWindow != XCB_WINDOW_NONE; }
    // The icon windows clients asked the tray to dock, in order.
    const std::vector<xcb_window_t> &dockRequests() const { return m_dockRequests; }

    // The window's _NET_WM_STATE now, as atom names in their order.
    std::vector<std::string> states(xcb_window_t window) const;
    // Every window mapped, in order, with the states it carried then (window ids come back when clients go).
    struct Mapping
    {
        xcb_window_t window = 0;
        std::vector<std::string> states;
    };
    const std::vector<Mapping> &mappings() const { return m_mappings; }
    // The states the window carried when it was last mapped; none when it never was.
    std::vector<std::string> statesAtMap(xcb_window_t window) const;
    const std::vector<StateRequest> &requests() const { return m_requests; }
    bool manages(xcb_window_t window) const { return m_managed.contains(window); }
    // How often a client wrote the window's _NET_WM_STATE itself while it was managed, which EWMH forbids: the
    // window manager would not see it.
    int clientWritesWhileManaged(xcb_window_t window) const;
    std::string atomName(xcb_atom_t atom) const;

private:
    void handle(xcb_generic_event_t *event);
    void applyRequest(const StateRequest &request);
    void withdraw(xcb_window_t window);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_screen = 0;
    xcb_window_t m_trayWindow = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> m_dockRequests;
    bool m_running = false;
    bool m_appliesRequests = true;
    std::set<xcb_window_t> m_managed;
    std::set<xcb_window_t> m_iconifying;
    std::vector<Mapping> m_mappings;
    std::vector<StateRequest> m_requests;
    std::map<xcb_window_t, int> m_ownWrites; // not yet heard back
    std::map<xcb_window_t, int> m_clientWrites;
};

}
