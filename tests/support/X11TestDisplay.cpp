/*
 * Runs a private Xvfb and plays window manager and system tray on a display over a connection of
 * its own. FakeWindowManager connects to a display by name, such as the one VirtualDisplay reports
 * once its start() has succeeded. Server events are handled only inside pump(), which passes them
 * to handle(); that fills the logs and sets a test reads back, while states() asks the server
 * directly. Whether a window is in the managed set decides if a state request is applied, if an
 * unmap counts as a withdrawal and if a property write is counted. iconify() and setSystemTray()
 * pump by themselves.
 */
#include "support/X11TestDisplay.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <QStandardPaths>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the server
// inherits the test's environment.
extern char **environ;

namespace vrktest
{

namespace
{

// True only when stat succeeds, so a path that cannot be examined counts as absent.
bool exists(const std::string &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
}

// xcb allocates replies and errors with malloc and leaves them to the caller, so they must go back
// through free, not delete. A null reply is fine: unique_ptr then skips the deleter.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// The ICCCM values for the first field of WM_STATE; the second field is the icon window, written
// here as none.
constexpr std::uint32_t wmStateNormal = 1;
constexpr std::uint32_t wmStateIconic = 3;

}

// Waiting after the signal blocks until the server has ended and leaves no zombie. The guard
// matters because kill with pid 0 would signal the test's whole process group.
VirtualDisplay::~VirtualDisplay()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// Tries display numbers until a server of its own accepts a connection. m_pid and m_name are set
// only on that success, so after a false return the destructor has nothing to end.
bool VirtualDisplay::start()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        return false;
    }
    const std::string program = xvfb.toStdString();
    // The process id spreads parallel tests over different starting numbers. Pid 12345 gives 12345
    // % 60 = 45, so it tries 345, 352, 359 and so on up to 695.
    for (int number = 300 + int(::getpid() % 60); number < 700; number += 7) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (exists(socket) || exists("/tmp/.X" + std::to_string(number) + "-lock")) {
            continue;
        }
        const std::string display = ":" + std::to_string(number);
        // Without -noreset the server starts afresh whenever its last client goes.
        std::vector<std::string> words { program, display, "-nolisten", "tcp", "-noreset", "-screen", "0",
            "1280x800x24" };
        // posix_spawn wants writable char pointers ended by a null. They point into the strings of
        // words, which must therefore stay unchanged until the spawn.
        std::vector<char *> arguments;
        for (std::string &word : words) {
            arguments.push_back(word.data());
        }
        arguments.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These redirections apply to the child only; the test's own output is untouched.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return false;
        }
        // Another test may have taken the number in the meantime: then this server ends at once.
        for (int wait = 0; wait < 200; ++wait) {
            // Reaped here, the child no longer owns its pid, so pid is zeroed to keep the kill
            // below from hitting a stranger. The outer loop then goes on to the next number.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = 0;
                break;
            }
            if (exists(socket)) {
                // The socket file can be there before the server answers, so only a working
                // connection counts. xcb_connect returns an object even on failure, hence the
                // disconnect in either case. Thanks to -noreset, the probe leaving as last client
                // does not restart the server.
                xcb_connection_t *probe = xcb_connect(display.c_str(), nullptr);
                const bool up = !xcb_connection_has_error(probe);
                xcb_disconnect(probe);
                if (up) {
                    m_pid = pid;
                    m_name = QString::fromStdString(display);
                    return true;
                }
            }
            // 200 rounds of 50 ms give a server about ten seconds before it is killed and the next
            // number tried.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    return false;
}

// After a failed connection m_running stays false and m_root 0, but m_connection still holds xcb's
// error object, which the destructor releases.
FakeWindowManager::FakeWindowManager(const QString &display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // screenNumber comes from the display name: ":345.1" means one step along the list of screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    m_root = screens.data->root;
    m_screen = screenNumber;
    // Only one client may redirect the root's children: that one is the window manager.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The checked request waits for the server's verdict. An error means that another client
    // already holds the redirection; null means it is ours.
    const ReplyPtr<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask)));
    m_running = !error;
}

FakeWindowManager::~FakeWindowManager()
{
    // The tray goes first because removing it needs the connection.
    setSystemTray(false);
    xcb_disconnect(m_connection);
}

// Creates the atom if the server does not know it yet, so XCB_ATOM_NONE means the request itself
// failed. Each call is a round trip; nothing is cached.
xcb_atom_t FakeWindowManager::atom(const char *name) const
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string FakeWindowManager::atomName(xcb_atom_t atom) const
{
    const ReplyPtr<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    // The name in the reply is not null-terminated, so its length has to be passed along.
    return reply
        ? std::string(xcb_get_atom_name_name(reply.get()), std::size_t(xcb_get_atom_name_name_length(reply.get())))
        : std::string();
}

std::vector<std::string> FakeWindowManager::states(xcb_window_t window) const
{
    std::vector<std::string> names;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024), nullptr));
    // A missing property comes back with format 0 and gives an empty list. The value length is in
    // bytes: 12 bytes are three atoms.
    if (reply && reply->format == 32) {
        const auto *first = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
            names.push_back(atomName(first[i]));
        }
    }
    return names;
}

std::vector<std::string> FakeWindowManager::statesAtMap(xcb_window_t window) const
{
    // Searched from the newest entry, since a window may be mapped several times and its id may
    // have belonged to an earlier window.
    const auto found = std::find_if(
        m_mappings.rbegin(), m_mappings.rend(), [window](const Mapping &mapping) { return mapping.window == window; });
    return found == m_mappings.rend() ? std::vector<std::string>() : found->states;
}

void FakeWindowManager::pump()
{
    // A round trip: whatever the server sent before it has arrived.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // Handling an event makes round trips of its own; events that arrive during them are queued by
    // xcb and taken by this same loop. Each event is freed right after, so handle() must not keep
    // the pointer.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        handle(event);
        std::free(event);
    }
    // And what it did in turn is done before anything the test does next.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

int FakeWindowManager::clientWritesWhileManaged(xcb_window_t window) const
{
    const auto found = m_clientWrites.find(window);
    return found == m_clientWrites.end() ? 0 : found->second;
}

void FakeWindowManager::handle(xcb_generic_event_t *event)
{
    // The top bit marks events sent by a client with SendEvent. A sent client message arrives as
    // 161, and 161 & 0x7f is 33, XCB_CLIENT_MESSAGE.
    switch (event->response_type & 0x7f) {
    case XCB_MAP_REQUEST: {
        const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t *>(event)->window;
        // The states are read before the window is mapped, so the log shows what the client had
        // set by itself. The map below goes through because the redirection does not apply to the
        // client that holds it.
        m_mappings.push_back({ .window = window, .states = states(window) });
        const std::uint32_t wmState[] = { wmStateNormal, XCB_WINDOW_NONE };
        const xcb_atom_t wmStateAtom = atom("WM_STATE");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, wmStateAtom, wmStateAtom, 32, 2, wmState);
        xcb_map_window(m_connection, window);
        m_managed.insert(window);
        break;
    }
    case XCB_CONFIGURE_REQUEST: {
        // The server reads one value for each bit set in the mask, lowest bit first, so the add
        // calls must keep this order. A mask of 12, width and height, yields just those two
        // values.
        const auto *request = reinterpret_cast<xcb_configure_request_event_t *>(event);
        std::vector<std::uint32_t> values;
        const auto add = [&](std::uint16_t bit, std::uint32_t value) {
            if (request->value_mask & bit) {
                values.push_back(value);
            }
        };
        add(XCB_CONFIG_WINDOW_X, std::uint32_t(request->x));
        add(XCB_CONFIG_WINDOW_Y, std::uint32_t(request->y));
        add(XCB_CONFIG_WINDOW_WIDTH, request->width);
        add(XCB_CONFIG_WINDOW_HEIGHT, request->height);
        add(XCB_CONFIG_WINDOW_BORDER_WIDTH, request->border_width);
        add(XCB_CONFIG_WINDOW_SIBLING, request->sibling);
        add(XCB_CONFIG_WINDOW_STACK_MODE, request->stack_mode);
        xcb_configure_window(m_connection, request->window, request->value_mask, values.data());
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
        // An unmap made by iconify() uses up its mark here and the window stays managed. Any other
        // unmap of a managed window is the client's own and withdraws it.
        if (m_iconifying.erase(window) == 0 && m_managed.contains(window)) {
            withdraw(window);
        }
        break;
    }
    case XCB_CREATE_NOTIFY: {
        // Its property changes, heard in order with its map requests.
        const xcb_window_t window = reinterpret_cast<xcb_create_notify_event_t *>(event)->window;
        // Window ids are reused, so counts left by an earlier window must not carry over to this
        // one.
        m_ownWrites.erase(window);
        m_clientWrites.erase(window);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (notify->atom != atom("_NET_WM_STATE") || !m_managed.contains(notify->window)) {
            break;
        }
        // The event does not say who wrote, so pending own writes are used up first. With one
        // pending, the first notice lowers it to 0 and a second counts as the client's.
        if (m_ownWrites[notify->window] > 0) {
            --m_ownWrites[notify->window];
        } else {
            ++m_clientWrites[notify->window];
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        m_managed.erase(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window);
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
        constexpr std::uint32_t requestDock = 0;
        // In a tray opcode message field 0 is the time, field 1 the opcode and field 2 the icon
        // window to dock.
        if (message->format == 32 && message->window == m_trayWindow && message->type == atom("_NET_SYSTEM_TRAY_OPCODE")
            && message->data.data32[1] == requestDock) {
            m_dockRequests.push_back(message->data.data32[2]);
            break;
        }
        if (message->type != atom("_NET_WM_STATE") || message->format != 32) {
            break;
        }
        StateRequest request { .window = message->window,
            .action = message->data.data32[0],
            .states = {},
            .source = message->data.data32[3] };
        // One request can name two states, and an unused place holds none. It is logged below even
        // when it is not applied.
        for (int i : { 1, 2 }) {
            if (message->data.data32[i] != XCB_ATOM_NONE) {
                request.states.push_back(message->data.data32[i]);
            }
        }
        m_requests.push_back(request);
        if (m_appliesRequests && m_managed.contains(request.window)) {
            applyRequest(request);
        }
        break;
    }
    default:
        break;
    }
}

// Works out the new list from the current one and writes it whole. Toggling A and B on a window
// that has only A leaves only B. Adding a state already there changes nothing, so no duplicates
// arise, and an action other than 1 or 2 removes.
void FakeWindowManager::applyRequest(const StateRequest &request)
{
    std::vector<xcb_atom_t> now;
    for (const std::string &name : states(request.window)) {
        now.push_back(atom(name.c_str()));
    }
    for (xcb_atom_t state : request.states) {
        const auto found = std::find(now.begin(), now.end(), state);
        const bool add = request.action == 1 || (request.action == 2 && found == now.end());
        if (add && found == now.end()) {
            now.push_back(state);
        } else if (!add && found != now.end()) {
            now.erase(found);
        }
    }
    // Counted even when the list stays the same, because the server reports a replaced property
    // regardless of its value.
    ++m_ownWrites[request.window];
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
        std::uint32_t(now.size()), now.data());
}

// As EWMH asks of a window manager when a window is withdrawn.
void FakeWindowManager::withdraw(xcb_window_t window)
{
    // Once the window is off the list, the notices of the two deletions below are ignored instead
    // of being counted as client writes.
    m_managed.erase(window);
    xcb_delete_property(m_connection, window, atom("_NET_WM_STATE"));
    xcb_delete_property(m_connection, window, atom("WM_STATE"));
}

void FakeWindowManager::setSystemTray(bool present)
{
    // Asking for the present situation is a no-op, and without the window manager role no tray is
    // made.
    if (present == hasSystemTray() || !m_running) {
        return;
    }
    if (!present) {
        // The selection goes with its owner's window, as when a tray ends.
        xcb_destroy_window(m_connection, m_trayWindow);
        m_trayWindow = XCB_WINDOW_NONE;
        pump();
        return;
    }
    // An input-only window that is never mapped: it shows nothing and serves to own the selection
    // and receive dock messages.
    m_trayWindow = xcb_generate_id(m_connection);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_trayWindow, m_root, -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    // The selection is named after the screen: _NET_SYSTEM_TRAY_S0 on screen 0.
    const xcb_atom_t selection = atom(("_NET_SYSTEM_TRAY_S" + std::to_string(m_screen)).c_str());
    xcb_set_selection_owner(m_connection, m_trayWindow, selection, XCB_CURRENT_TIME);
    // The announcement the system tray protocol asks for, so clients already running find the tray.
    xcb_client_message_event_t manager {};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = m_root;
    manager.type = atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = m_trayWindow;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
    pump();
}

void FakeWindowManager::iconify(xcb_window_t window)
{
    // Marked before pump() sees the unmap, or handle() would take it for a withdrawal. The window
    // must be mapped: unmapping one that is not produces no event, and the mark would then swallow
    // its next real unmap.
    m_iconifying.insert(window);
    const std::uint32_t wmState[] = { wmStateIconic, XCB_WINDOW_NONE };
    const xcb_atom_t wmStateAtom = atom("WM_STATE");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, wmStateAtom, wmStateAtom, 32, 2, wmState);
    xcb_unmap_window(m_connection, window);
    pump();
}

}
