/*
 * Holds key grabs on the X root window and reports presses by the caller's id. open() makes the
 * connection; the constructor loads the keysym table, finds the Num Lock bit and has a socket
 * notifier call readEvents(). grab() turns a keysym into keycodes, requests them under each
 * lock-key state and records the result in m_grabs. readEvents() matches presses against that map
 * and passes mapping changes to mappingChanged(), which rebuilds each entry. The keycodes and the
 * Num Lock mask in use must be the same when grabbing and releasing.
 */
#include "platform/X11KeyGrabber.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include <QSocketNotifier>

#include <xcb/xcb_keysyms.h>

#include "platform/XcbHandle.h"

namespace vantrelisk
{

namespace
{

// Caps Lock has a fixed modifier bit in X, while Num Lock's bit depends on the modifier mapping
// and is looked up through its keysym.
constexpr std::uint16_t capsLockMask = 2;
constexpr std::uint32_t numLockKeysym = 0xff7f;

xcb_key_symbols_t *symbols(void *table)
{
    return static_cast<xcb_key_symbols_t *>(table);
}

}

std::unique_ptr<X11KeyGrabber> X11KeyGrabber::open(const QString &display)
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display.toLocal8Bit();
    if (name.isEmpty()) {
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(name.constData(), &screenNumber);
    // xcb_connect() returns an object even on failure, and that object must be disconnected too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The display name selects the screen: ":0.1" gives screen number 1, so the iterator moves on
    // once. If the list runs out first, there is no such screen and no grabber.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11KeyGrabber>(new X11KeyGrabber(connection, screens.data->root));
}

X11KeyGrabber::X11KeyGrabber(void *connection, std::uint32_t root)
    : m_connection(connection)
    , m_symbols(xcb_key_symbols_alloc(xcbConnection(connection)))
    , m_root(root)
{
    // Needs m_symbols, and has to come before the first grab, which uses the mask it finds.
    readLockMasks();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(xcbConnection(m_connection)), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyGrabber::readEvents);
}

X11KeyGrabber::~X11KeyGrabber()
{
    // The notifier goes first because xcb_disconnect() closes the descriptor it watches.
    delete m_notifier;
    xcb_key_symbols_free(symbols(m_symbols));
    xcb_disconnect(xcbConnection(m_connection));
}

std::vector<std::uint8_t> X11KeyGrabber::keycodes(std::uint32_t keysym) const
{
    std::vector<std::uint8_t> codes;
    xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols(m_symbols), keysym);
    // A keysym can sit on several keys; the list ends with XCB_NO_SYMBOL and is null when no key
    // has it, which gives an empty result.
    for (xcb_keycode_t *code = found; code && *code != XCB_NO_SYMBOL; ++code) {
        codes.push_back(*code);
    }
    std::free(found);
    return codes;
}

void X11KeyGrabber::readLockMasks()
{
    const std::vector<std::uint8_t> numLock = keycodes(numLockKeysym);
    xcb_get_modifier_mapping_reply_t *mapping = xcb_get_modifier_mapping_reply(
        xcbConnection(m_connection), xcb_get_modifier_mapping(xcbConnection(m_connection)), nullptr);
    // Without a reply the previous mask stays in use.
    if (!mapping) {
        return;
    }
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // The reply is eight rows, one per modifier bit, padded with zeros. With 4 codes per
            // row, a Num Lock key at index 16 is in row 4, so the mask becomes 1 << 4 = 16.
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code != 0 && std::find(numLock.begin(), numLock.end(), code) != numLock.end()) {
                m_numLockMask = std::uint16_t(1u << modifier);
            }
        }
    }
    std::free(mapping);
}

bool X11KeyGrabber::grabKeys(const std::vector<std::uint8_t> &codes, std::uint16_t modifiers)
{
    // The same combination must fire whatever the lock keys are set to.
    const std::array<std::uint16_t, 4> locks { 0, capsLockMask, m_numLockMask,
        std::uint16_t(capsLockMask | m_numLockMask) };
    // The requests are all sent before the first answer is awaited, which saves a round trip for
    // each: two keycodes make eight requests.
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint8_t code : codes) {
        for (const std::uint16_t lock : locks) {
            cookies.push_back(xcb_grab_key_checked(xcbConnection(m_connection), 1, m_root,
                std::uint16_t(modifiers | lock), code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool refused = false;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(xcbConnection(m_connection), cookie)) {
            refused = true; // BadAccess: another client holds it
            std::free(error);
        }
    }
    // All or nothing: combinations that were granted are released again. Releasing one that this
    // connection does not hold has no effect.
    if (refused) {
        ungrabKeys(codes, modifiers);
    }
    return !refused && !codes.empty();
}

void X11KeyGrabber::ungrabKeys(const std::vector<std::uint8_t> &codes, std::uint16_t modifiers)
{
    // Built from the current Num Lock mask, so a release has to run before readLockMasks() can
    // change it.
    const std::array<std::uint16_t, 4> locks { 0, capsLockMask, m_numLockMask,
        std::uint16_t(capsLockMask | m_numLockMask) };
    for (const std::uint8_t code : codes) {
        for (const std::uint16_t lock : locks) {
            xcb_ungrab_key(xcbConnection(m_connection), code, m_root, std::uint16_t(modifiers | lock));
        }
    }
    // These requests have no reply to wait for, so without the flush they could linger in the
    // output buffer.
    xcb_flush(xcbConnection(m_connection));
}

bool X11KeyGrabber::heldByAnother(std::uint32_t id, const std::vector<std::uint8_t> &codes, std::uint16_t modifiers) const
{
    for (const auto &[other, entry] : m_grabs) {
        // Entries that are not held own no keys on the server and so block nobody.
        if (other == id || !entry.held || entry.modifiers != modifiers) {
            continue;
        }
        for (const std::uint8_t code : codes) {
            if (std::find(entry.keycodes.begin(), entry.keycodes.end(), code) != entry.keycodes.end()) {
                return true;
            }
        }
    }
    return false;
}

bool X11KeyGrabber::grab(std::uint32_t id, std::uint32_t keysym, std::uint16_t modifiers)
{
    // The id's earlier grab goes first, so a failure below leaves the id without any grab.
    ungrab(id);
    Grab entry { .keysym = keysym, .modifiers = modifiers, .keycodes = keycodes(keysym) };
    // The server grants a program's second grab of the same keys without a word, a press reaches only one of
    // them, and letting either go would free the keys of both: refused, as another client's grab is.
    if (heldByAnother(id, entry.keycodes, modifiers) || !grabKeys(entry.keycodes, modifiers)) {
        return false;
    }
    m_grabs.emplace(id, std::move(entry));
    // Waiting for the grab's answer may have read events into the connection's queue, where the socket's
    // notifier cannot see them.
    QMetaObject::invokeMethod(this, &X11KeyGrabber::readEvents, Qt::QueuedConnection);
    return true;
}

void X11KeyGrabber::ungrab(std::uint32_t id)
{
    auto found = m_grabs.find(id);
    if (found == m_grabs.end()) {
        return;
    }
    // An entry that is not held may share its keys with another id that does hold them; releasing
    // them here would take them from that id.
    if (found->second.held) {
        ungrabKeys(found->second.keycodes, found->second.modifiers);
    }
    m_grabs.erase(found);
    m_refused.erase(id);
}

void X11KeyGrabber::mappingChanged(void *event)
{
    // The keys behind each keysym may have moved: release the old keys and grab the new ones.
    for (auto &[id, entry] : m_grabs) {
        if (entry.held) {
            ungrabKeys(entry.keycodes, entry.modifiers);
        }
    }
    xcb_refresh_keyboard_mapping(symbols(m_symbols), static_cast<xcb_mapping_notify_event_t *>(event));
    readLockMasks();
    std::set<std::uint32_t> refusedNow;
    // All entries are cleared before any is grabbed again, so heldByAnother() sees only keys taken
    // in this pass. If two ids swap keycodes 38 and 56, the first would otherwise find its new key
    // in the second's old list and be refused.
    for (auto &[id, entry] : m_grabs) {
        entry.held = false;
    }
    for (auto &[id, entry] : m_grabs) {
        entry.keycodes = keycodes(entry.keysym);
        // The map runs in ascending id order, so when two entries now land on the same key the
        // lower id gets it.
        entry.held = !heldByAnother(id, entry.keycodes, entry.modifiers) && grabKeys(entry.keycodes, entry.modifiers);
        if (!entry.held) {
            refusedNow.insert(id);
        }
    }
    if (refusedNow != m_refused) {
        m_refused = refusedNow;
        emit refused(m_refused);
    }
}

void X11KeyGrabber::readEvents()
{
    const std::uint16_t ignored = capsLockMask | m_numLockMask;
    // Drains the queue completely, since the notifier reports only new data on the socket, not
    // events xcb has already read.
    while (xcb_generic_event_t *event = xcb_poll_for_event(xcbConnection(m_connection))) {
        // The top bit marks events sent by another client and is not part of the type.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            // Drops the lock bits, and the mouse button bits above 0xff. Control with Num Lock is
            // 4 + 16 = 20; without the ignored 2 + 16 it is 4, the value stored in the entry.
            const std::uint16_t modifiers = press->state & ~ignored & 0xff;
            for (const auto &[id, entry] : m_grabs) {
                if (entry.held && entry.modifiers == modifiers
                    && std::find(entry.keycodes.begin(), entry.keycodes.end(), press->detail) != entry.keycodes.end()) {
                    emit pressed(id);
                    // Leaving at once also means the iterator is not used again if a receiver
                    // changed m_grabs.
                    break;
                }
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            mappingChanged(event);
        }
        std::free(event);
    }
}

}
