/*
 * Drives X11KeyGrabber against a real X server that the run starts for itself. The tests open a
 * grabber on that display, let a separate xcb connection press keys through XTest or hold rival
 * grabs, and read the outcome from the result of grab() and from the pressed and refused signals.
 * The server outlives the single tests, so the test that changes Caps Lock or the keyboard mapping
 * also puts it back. Requests on two connections have no order between them, so a client waits for
 * a server reply before the grabber relies on its work.
 */
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include "platform/X11KeyGrabber.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// The keysym of a Latin-1 letter is its character code, so 0x6c is a lowercase l.
constexpr std::uint32_t keysymL = 0x006c;

// An X server of the test's own.
struct VirtualDisplay
{
    QProcess process;
    QString name;

    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (xvfb.isEmpty()) {
            return false;
        }
        // Runs side by side mostly begin at different numbers: process 1234 starts at 140 + 34 =
        // 174, then tries 185, 196 and so on below 500.
        for (int number = 140 + int(QCoreApplication::applicationPid() % 50); number < 500; number += 11) {
            if (QFile::exists(u"/tmp/.X11-unix/X"_s + QString::number(number))
                || QFile::exists(u"/tmp/.X"_s + QString::number(number) + u"-lock"_s)) {
                continue;
            }
            name = u":"_s + QString::number(number);
            // Without -noreset the server starts afresh whenever its last client goes, between two tests.
            process.start(xvfb, { name, u"-nolisten"_s, u"tcp"_s, u"-noreset"_s });
            if (!process.waitForStarted(5000)) {
                return false;
            }
            // A started process does not listen yet. The socket file appears once the server has
            // opened it, and only then can clients connect.
            const bool up = QTest::qWaitFor(
                [&] { return QFile::exists(u"/tmp/.X11-unix/X"_s + QString::number(number)); }, 10'000);
            if (up) {
                return true;
            }
            // The next number reuses this QProcess, which cannot start again until the old process
            // has ended.
            process.kill();
            process.waitForFinished();
        }
        return false;
    }
    ~VirtualDisplay()
    {
        process.kill();
        process.waitForFinished();
    }
};

// Another client of the same display: presses keys through XTest and can hold a grab of its own.
struct OtherClient
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;

    explicit OtherClient(const QString &display)
    {
        connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        symbols = xcb_key_symbols_alloc(connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
    }
    // Returns the first keycode that carries the keysym, or 0 when no key does. The symbol table
    // belongs to this client and is not refreshed, so after swapKeys() an existing client still
    // answers with the old layout.
    xcb_keycode_t code(std::uint32_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t first = codes ? codes[0] : 0;
        std::free(codes);
        return first;
    }
    // Only queues the event. Callers that use it directly rely on a later press() on the same
    // connection to flush it, which also keeps the order.
    void key(xcb_keycode_t code, bool down)
    {
        xcb_test_fake_input(
            connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // Presses the key with the modifier keys given, in order, then lets them all go.
    void press(std::uint32_t keysym, const std::vector<std::uint32_t> &modifiers)
    {
        for (std::uint32_t modifier : modifiers) {
            key(code(modifier), true);
        }
        key(code(keysym), true);
        key(code(keysym), false);
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
            key(code(*modifier), false);
        }
        xcb_flush(connection);
        // The server answers a connection's requests in order, so once this reply is here it has
        // handled the key events queued above.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
};

constexpr std::uint32_t controlL = 0xffe3;
constexpr std::uint32_t altL = 0xffe9;
constexpr std::uint32_t capsLock = 0xffe5;

}

// Keys grabbed on a virtual X display, pressed by another client.
class TestX11KeyGrabber final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pressesArriveWithAndWithoutCapsLock();
    void aRivalGrabIsRefused();
    void aSecondGrabOfHeldKeysIsRefused();
    void ungrabbedKeysAreQuiet();
    void aLayoutThatMovesAKeyOntoAHeldOneIsRefused();

private:
    // One server for all the tests, started in initTestCase() and killed when the test object
    // goes.
    VirtualDisplay m_display;
};

void TestX11KeyGrabber::initTestCase()
{
    if (!m_display.start()) {
        // A skip in initTestCase() skips the test functions too, so none of them runs without a
        // display.
        QSKIP("No Xvfb to run an X server on: the grabs need one.");
    }
}

void TestX11KeyGrabber::pressesArriveWithAndWithoutCapsLock()
{
    std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::open(m_display.name);
    QVERIFY(grabber);
    QVERIFY(grabber->grab(7, keysymL, X11KeyGrabber::controlMask | X11KeyGrabber::altMask));
    QSignalSpy pressed(grabber.get(), &X11KeyGrabber::pressed);
    OtherClient other(m_display.name);
    other.press(keysymL, { controlL, altL });
    // The press reaches the grabber over its own connection, so the count is polled with the event
    // loop running instead of being read once.
    QTRY_COMPARE(pressed.count(), 1);
    QCOMPARE(pressed.first().at(0).value<std::uint32_t>(), 7u);

    // Caps Lock on: the same combination still fires.
    other.key(other.code(capsLock), true);
    // Press and release toggle the lock, which then stays on in the server. The same pair further
    // down switches it off for the tests that follow.
    other.key(other.code(capsLock), false);
    other.press(keysymL, { controlL, altL });
    QTRY_COMPARE(pressed.count(), 2);
    other.key(other.code(capsLock), true);
    other.key(other.code(capsLock), false);

    // Another modifier set is another combination.
    other.press(keysymL, { controlL });
    // A signal that should not come cannot be waited for, so the full combination follows as a
    // marker: 2 so far, 0 for Control+l and 1 for this make 3.
    other.press(keysymL, { controlL, altL });
    QTRY_COMPARE(pressed.count(), 3);
}

void TestX11KeyGrabber::aRivalGrabIsRefused()
{
    OtherClient rival(m_display.name);
    // X lets one client at a time grab a given key and modifier set on a window; a second client
    // gets an access error. The grab ends with the rival's connection, so no ungrab is needed.
    xcb_grab_key(rival.connection, 1, rival.root, X11KeyGrabber::superMask, rival.code(keysymL), XCB_GRAB_MODE_ASYNC,
        XCB_GRAB_MODE_ASYNC);
    // Waits until the rival's grab stands. Otherwise the grabber's request could reach the server
    // first and win.
    free(xcb_get_input_focus_reply(rival.connection, xcb_get_input_focus(rival.connection), nullptr));

    std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::open(m_display.name);
    QVERIFY(grabber);
    QVERIFY(!grabber->grab(1, keysymL, X11KeyGrabber::superMask));
    // Same key, but with Shift added it is another combination, which the rival does not hold.
    QVERIFY(grabber->grab(2, keysymL, X11KeyGrabber::superMask | X11KeyGrabber::shiftMask));
}

void TestX11KeyGrabber::aSecondGrabOfHeldKeysIsRefused()
{
    std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::open(m_display.name);
    QVERIFY(grabber);
    QVERIFY(grabber->grab(1, keysymL, X11KeyGrabber::superMask | X11KeyGrabber::altMask));
    // The server itself would grant it: the grabber refuses it as another client's grab is refused.
    QVERIFY(!grabber->grab(2, keysymL, X11KeyGrabber::superMask | X11KeyGrabber::altMask));
    // Dropping Alt makes a different combination, so the refusal goes by key and modifiers
    // together, not by key alone.
    QVERIFY(grabber->grab(3, keysymL, X11KeyGrabber::superMask));
    grabber->ungrab(2); // never held: the keys stay with the first
    QSignalSpy pressed(grabber.get(), &X11KeyGrabber::pressed);
    OtherClient other(m_display.name);
    constexpr std::uint32_t superL = 0xffeb;
    other.press(keysymL, { superL, altL });
    QTRY_COMPARE(pressed.count(), 1);
    // Id 1 shows three things: the refused grab did not take the keys over, ungrab(2) did not
    // release them, and Super+l under id 3 does not answer to Super+Alt+l.
    QCOMPARE(pressed.first().at(0).value<std::uint32_t>(), 1u);

    // Once the first lets them go, the keys are free for the second.
    grabber->ungrab(1);
    QVERIFY(grabber->grab(2, keysymL, X11KeyGrabber::superMask | X11KeyGrabber::altMask));
    other.press(keysymL, { superL, altL });
    QTRY_COMPARE(pressed.count(), 2);
    QCOMPARE(pressed.last().at(0).value<std::uint32_t>(), 2u);
}

void TestX11KeyGrabber::ungrabbedKeysAreQuiet()
{
    std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::open(m_display.name);
    QVERIFY(grabber);
    QVERIFY(grabber->grab(3, keysymL, X11KeyGrabber::controlMask));
    QVERIFY(grabber->grab(4, 0x006d, X11KeyGrabber::controlMask)); // m
    grabber->ungrab(3);
    QSignalSpy pressed(grabber.get(), &X11KeyGrabber::pressed);
    OtherClient other(m_display.name);
    other.press(keysymL, { controlL });
    other.press(0x006d, { controlL });
    // The m press comes second on the same connection. Had Control+l still been held, its signal
    // would have come first, with id 3 instead of 4.
    QTRY_COMPARE(pressed.count(), 1);
    QCOMPARE(pressed.first().at(0).value<std::uint32_t>(), 4u);
    // The released combination is free for other programs again.
    OtherClient rival(m_display.name);
    xcb_void_cookie_t cookie = xcb_grab_key_checked(rival.connection, 1, rival.root, X11KeyGrabber::controlMask,
        rival.code(keysymL), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waits for the server's verdict: null means the grab was granted, while an access error would
    // mean the grabber still held the keys.
    xcb_generic_error_t *error = xcb_request_check(rival.connection, cookie);
    QVERIFY(!error);
    free(error);
}

// Swaps the keysyms of two keycodes, as a change of keyboard layout does; every client hears a MappingNotify.
void swapKeys(OtherClient &client, xcb_keycode_t a, xcb_keycode_t b)
{
    // The request covers one unbroken range of keycodes, so the codes between the two are read and
    // written back unchanged. Codes 46 and 58 would make a count of 13.
    const xcb_keycode_t first = std::min(a, b);
    const xcb_keycode_t last = std::max(a, b);
    const auto count = std::uint8_t(last - first + 1);
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        client.connection, xcb_get_keyboard_mapping(client.connection, first, count), nullptr);
    // A failure here marks the test as failed but leaves only this function; the caller goes on.
    QVERIFY(mapping);
    const int perCode = mapping->keysyms_per_keycode;
    // Copied because the accessor points into the reply, which is freed next.
    std::vector<xcb_keysym_t> keysyms(xcb_get_keyboard_mapping_keysyms(mapping),
        xcb_get_keyboard_mapping_keysyms(mapping) + xcb_get_keyboard_mapping_keysyms_length(mapping));
    std::free(mapping);
    for (int i = 0; i < perCode; ++i) {
        // Each keycode owns perCode entries in a row, one per shift level or group. With codes 46
        // and 58 and 7 entries each, the last code's entries start at 12 * 7 = 84.
        std::swap(keysyms[std::size_t(i)], keysyms[std::size_t((last - first) * perCode + i)]);
    }
    xcb_change_keyboard_mapping(client.connection, count, first, std::uint8_t(perCode), keysyms.data());
    // On return the server has the new mapping in place.
    free(xcb_get_input_focus_reply(client.connection, xcb_get_input_focus(client.connection), nullptr));
}

void TestX11KeyGrabber::aLayoutThatMovesAKeyOntoAHeldOneIsRefused()
{
    constexpr std::uint32_t keysymM = 0x006d;
    OtherClient rival(m_display.name);
    // Both codes are taken before any swap, and the second swap needs the same pair to undo the
    // first.
    const xcb_keycode_t codeL = rival.code(keysymL);
    const xcb_keycode_t codeM = rival.code(keysymM);
    // The rival holds Super+(the key that says m now).
    xcb_grab_key(
        rival.connection, 1, rival.root, X11KeyGrabber::superMask, codeM, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    free(xcb_get_input_focus_reply(rival.connection, xcb_get_input_focus(rival.connection), nullptr));

    std::unique_ptr<X11KeyGrabber> grabber = X11KeyGrabber::open(m_display.name);
    QVERIFY(grabber);
    QVERIFY(grabber->grab(9, keysymL, X11KeyGrabber::superMask));
    QVERIFY(grabber->grab(10, 0x006e, X11KeyGrabber::superMask)); // n stays where it is
    // Keeps every emission, so the size shows that one layout change brings one signal, and back()
    // shows the latest set.
    std::vector<std::set<std::uint32_t>> refused;
    connect(grabber.get(), &X11KeyGrabber::refused, this,
        [&refused](const std::set<std::uint32_t> &ids) { refused.push_back(ids); });

    // The new layout puts l on the rival's key: Super+l cannot be grabbed there, and says so.
    swapKeys(rival, codeL, codeM);
    QTRY_COMPARE(refused.size(), std::size_t(1));
    // Only id 9 is listed: l now sits on codeM, where the rival holds Super, while n kept its key
    // and its grab.
    QCOMPARE(refused.back(), std::set<std::uint32_t> { 9 });

    // Back to the old layout: the combination is held again.
    swapKeys(rival, codeL, codeM);
    QTRY_COMPARE(refused.size(), std::size_t(2));
    // The signal carries the whole set of ids refused now, so an empty set means that everything
    // is held again.
    QCOMPARE(refused.back(), std::set<std::uint32_t>());
    QSignalSpy pressed(grabber.get(), &X11KeyGrabber::pressed);
    // Created after the swap back, so its symbol table finds l on its old key.
    OtherClient other(m_display.name);
    other.press(keysymL, { 0xffeb }); // Super_L
    QTRY_COMPARE(pressed.count(), 1);
    QCOMPARE(pressed.first().at(0).value<std::uint32_t>(), 9u);
    xcb_ungrab_key(rival.connection, codeM, rival.root, X11KeyGrabber::superMask);
    xcb_flush(rival.connection);
}

VRK_TEST_GUILESS_MAIN(TestX11KeyGrabber)
#include "TestX11KeyGrabber.moc"
