/*
 * Checks screen capture on X11, from its arithmetic to a running source. Capture size, frame
 * interval, display numbers and downscaling are compared with fixed results. The other tests start
 * a private Xvfb server, paint coloured windows on it through their own connection, and then grab
 * or capture that screen as a separate client; they are skipped where no such server can be
 * started. Colours reach the test through a callback, which shares its results under a mutex and
 * an atomic counter.
 */
#include <atomic>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include <xcb/xcb.h>

#include "features/entertainment/capture/ScreenCaptureSource.h"
#include "platform/X11ScreenGrabber.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// A private X server for one test, painted by a connection of its own.
struct VirtualScreen
{
    QProcess process;
    QString display;
    // Owned here and left null after a failed attempt, which start() and the destructor both rely
    // on.
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;

    bool start(int width, int height)
    {
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (xvfb.isEmpty()) {
            return false;
        }
        // Starts at a number taken from the process ID so that parallel runs rarely meet: ID 1234
        // gives 90 + 34 = 124, then 131, 138 and so on below 400.
        for (int number = 90 + int(QCoreApplication::applicationPid() % 50); number < 400; number += 7) {
            // A socket or lock file marks a display number as taken, perhaps by a real desktop, so
            // it is passed over.
            if (QFile::exists(u"/tmp/.X11-unix/X"_s + QString::number(number))
                || QFile::exists(u"/tmp/.X"_s + QString::number(number) + u"-lock"_s)) {
                continue;
            }
            display = u":"_s + QString::number(number);
            process.start(xvfb, { display, u"-screen"_s, u"0"_s, u"%1x%2x24"_s.arg(width).arg(height),
                                    u"-nolisten"_s, u"tcp"_s });
            if (!process.waitForStarted(5000)) {
                return false;
            }
            // Polls until the server accepts a connection or its process has died. Both end the
            // wait, so a server that exits at once does not cost the full ten seconds; the
            // connection being null tells the two apart.
            const bool up = QTest::qWaitFor(
                [&] {
                    connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
                    if (!xcb_connection_has_error(connection)) {
                        return true;
                    }
                    // xcb_connect returns an object even when it fails, and that object must be
                    // released as well before the next try.
                    xcb_disconnect(connection);
                    connection = nullptr;
                    return process.state() != QProcess::Running;
                },
                10'000);
            if (up && connection) {
                screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
                return true;
            }
            // One QProcess serves all attempts, and it cannot be started again until the previous
            // server is gone.
            process.kill();
            process.waitForFinished();
        }
        return false;
    }

    // A window filling the rectangle with one colour (0xRRGGBB).
    void paint(int x, int y, int width, int height, std::uint32_t rgb)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        // The values must follow the order of the mask bits: background pixel first, then override
        // redirect, which keeps a window manager from interfering.
        const std::uint32_t values[] = { rgb, 1 };
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x), std::int16_t(y),
            std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, window);
        // A width and height of zero mean the rest of the window, so the whole of it is filled
        // with the background colour.
        xcb_clear_area(connection, 0, window, 0, 0, 0, 0);
        // The reply comes only after the server has handled everything sent before it, so a grab
        // from another connection will find the window painted.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // a round trip
    }

    ~VirtualScreen()
    {
        // Disconnects before the server is killed, while there is still something to disconnect
        // from.
        if (connection) {
            xcb_disconnect(connection);
        }
        process.kill();
        process.waitForFinished(5000);
    }
};

pellanor::EntertainmentChannelGeometry at(double x, double y, double z)
{
    return { .id = 0, .position = { .x = x, .y = y, .z = z }, .memberCount = 1, .serviceIDs = {} };
}

}

class TestScreenCaptureSource final : public QObject
{
    Q_OBJECT

private slots:
    void captureSize_data();
    void captureSize();
    void frameRate();
    void displayIDsAreStable();
    void downscaleAveragesAreas();
    void grabsTheRootWindowUnderXvfb();
    void capturesAndAnalysesUnderXvfb();
};

void TestScreenCaptureSource::captureSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rows");
    // The rows follow from a capture 128 pixels wide: 128 × 1080 / 1920 = 72. Fractions are cut,
    // so 3440 × 1440 gives 53.58 and then 53, and results under 16 are raised to 16, as with 8000
    // × 100, which comes to 1.6.
    QTest::newRow("1920 × 1080") << 1920 << 1080 << 72;
    QTest::newRow("3440 × 1440") << 3440 << 1440 << 53;
    QTest::newRow("1080 × 1920") << 1080 << 1920 << 227;
    QTest::newRow("8000 × 100") << 8000 << 100 << 16;
    QTest::newRow("height 0 read as 1") << 100 << 0 << 16;
}

void TestScreenCaptureSource::captureSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rows);
    QCOMPARE(captureHeight(width, height), rows);
}

void TestScreenCaptureSource::frameRate()
{
    // The rate is held between 5 and 60 frames a second: 0 is treated as 5, giving 0.2 s, and 120
    // as 60.
    QCOMPARE(frameInterval(0), 0.2);
    QCOMPARE(frameInterval(30), 1.0 / 30);
    QCOMPARE(frameInterval(120), 1.0 / 60);
}

void TestScreenCaptureSource::displayIDsAreStable()
{
    QCOMPARE(displayID(u"DP-1"_s), displayID(u"DP-1"_s));
    QVERIFY(displayID(u"DP-1"_s) != displayID(u"DP-2"_s));
    QCOMPARE(displayID(QString()), 2166136261u);
}

void TestScreenCaptureSource::downscaleAveragesAreas()
{
    // 4 × 2 pixels: left half blue 200 and 100, right half red 40.
    std::vector<unsigned char> bgra(4 * 2 * 4, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            unsigned char *p = &bgra[std::size_t((y * 4 + x) * 4)];
            if (x < 2) {
                p[0] = y == 0 ? 200 : 100;
            } else {
                p[2] = 40;
            }
        }
    }
    // The source rows are 16 bytes apart, and each output pixel covers a 2 × 2 block. The left one
    // averages blue to (200 + 200 + 100 + 100) / 4 = 150, and the right one keeps red 40. Alpha
    // comes out as 255 although the input had 0.
    const ScreenFrame frame = downscale(bgra.data(), 16, 4, 2, 2, 1);
    QCOMPARE(frame.bgra, (std::vector<unsigned char> { 150, 0, 0, 255, 0, 0, 40, 255 }));
}

void TestScreenCaptureSource::grabsTheRootWindowUnderXvfb()
{
    VirtualScreen x;
    if (!x.start(320, 180)) {
        QSKIP("Xvfb is not available here");
    }
    x.paint(0, 0, 160, 180, 0xFF0000);
    x.paint(160, 0, 160, 180, 0x0000FF);
    X11ScreenGrabber grabber;
    QCOMPARE(grabber.open(x.display), std::nullopt);
    QCOMPARE(grabber.rootGeometry(), QRect(0, 0, 320, 180));
    const std::optional<ScreenFrame> frame = grabber.grab(grabber.rootGeometry());
    QVERIFY(frame);
    // 320 × 180 shrinks to 128 columns and 128 × 180 / 320 = 72 rows.
    QCOMPARE(frame->width, 128);
    QCOMPARE(frame->height, 72);
    auto pixel = [&](int px, int py) { return pellanor::ScreenColorAnalyzer::bgraPixel(frame->bgra.data(), 128 * 4, px, py); };
    // The colours meet at column 64 of the shrunken frame, so columns 10 and 120 lie well inside
    // one colour each and no averaging across the edge can reach them.
    QCOMPARE(pixel(10, 30), (pellanor::RGB { 1, 0, 0 }));
    QCOMPARE(pixel(120, 30), (pellanor::RGB { 0, 0, 1 }));
}

void TestScreenCaptureSource::capturesAndAnalysesUnderXvfb()
{
    VirtualScreen x;
    // The offscreen platform's one screen is 800 × 600 at the origin.
    if (!x.start(800, 600)) {
        QSKIP("Xvfb is not available here");
    }
    x.paint(0, 0, 400, 600, 0x00FF00);
    x.paint(400, 0, 400, 600, 0xFF0000);
    const QByteArray previous = qgetenv("DISPLAY");
    // Set before the source is created, so that it finds the private server and not the desktop's
    // own.
    qputenv("DISPLAY", x.display.toLocal8Bit());

    ScreenCaptureSource source;
    QCOMPARE(source.permission(), CapturePermission::granted);
    source.update({ at(-1, 0, 0), at(1, 0, 0) }, true, {});
    std::atomic<int> frames = 0;
    QMutex mutex;
    std::vector<pellanor::RGB> latest;
    source.setOnColors([&](const std::vector<pellanor::RGB> &colors, const pellanor::ScreenRegion &, double) {
        // The test's thread reads the colours while frames keep coming in, so both sides take the
        // lock. The counter rises after the colours are stored, so a count above zero means there
        // are some to read.
        QMutexLocker lock(&mutex);
        latest = colors;
        ++frames;
    });
    source.start(std::nullopt, 30);
    QVERIFY2(source.isRunning(), qPrintable(source.error().value_or(QString())));
    QCOMPARE(source.displays().size(), std::size_t(1));
    // Seven frames take the capture past the sixth, when a thumbnail is due.
    QTRY_VERIFY(frames >= 7);
    {
        QMutexLocker lock(&mutex);
        QCOMPARE(latest, (std::vector<pellanor::RGB> { { 0, 1, 0 }, { 1, 0, 0 } })); // left strip green, right red
    }
    QTRY_VERIFY(!source.thumbnail().isNull()); // every sixth frame
    QCOMPARE(source.thumbnail().width(), 128);
    // A second start while capturing leaves the capture as it runs (through the portal a restart would ask the
    // user to pick a screen again).
    QSignalSpy changed(&source, &ScreenCaptureSource::changed);
    source.start(std::nullopt, 30);
    QVERIFY(source.isRunning());
    QVERIFY(!source.thumbnail().isNull());
    // The spy was created after the first start, so it would count only what the second one
    // caused.
    QCOMPARE(changed.count(), 0);
    source.stop();
    QVERIFY(!source.isRunning());
    QVERIFY(source.thumbnail().isNull());
    const int atStop = frames;
    source.stop();
    // The second stop must be harmless, and a frame analysed after the first would have raised the
    // count.
    QCOMPARE(frames.load(), atStop); // nothing is analysed once stop() has returned
    // Put back so that code run later in this process does not look for the private server.
    qputenv("DISPLAY", previous);
}

VRK_TEST_MAIN(TestScreenCaptureSource)
#include "TestScreenCaptureSource.moc"
