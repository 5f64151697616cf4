/*
 * Tests the conversion of screen-cast buffers into small BGRA frames, first directly on pictures
 * built in memory, then end to end through PipeWire. The direct tests call portalFrame with chosen
 * layouts, sizes and strides and compare pixels or expect a refusal. The last test runs a private
 * daemon, connects a fake screen and the real stream to it, links their ports with pw-link and
 * waits for frames. Data there crosses from the fake screen's loop thread to the callbacks, which
 * share their results with the test under a mutex.
 */
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <csignal>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include "platform/PortalScreenStream.h"

using namespace vantrelisk;

namespace
{

// A picture of `width` × `height` four-byte pixels in rows of `stride` bytes, each pixel's bytes given in memory
// order; the padding after each row is 0xEE, which no pixel holds.
std::vector<unsigned char> picture(int width, int height, int stride, std::array<unsigned char, 4> pixel)
{
    std::vector<unsigned char> bytes(std::size_t(stride) * std::size_t(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The stride must be at least four times the width; a shorter one would make rows
            // overlap and the last row run past the end.
            std::copy(pixel.begin(), pixel.end(), bytes.begin() + std::ptrdiff_t(y) * stride + x * 4);
        }
    }
    return bytes;
}

// A PipeWire daemon of the test's own, in a directory of its own, with only what two clients and a link need.
class PipeWireDaemon final
{
public:
    // Every early return leaves m_started false, which callers check through started(). True only
    // means that the process runs: its socket may appear later, so connection() has to be retried.
    PipeWireDaemon()
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("pipewire"));
        if (binary.isEmpty() || !m_dir.isValid()) {
            return;
        }
        QFile config(m_dir.filePath(QStringLiteral("test.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            return;
        }
        // The core name is also the name of the socket file, so it has to match the one
        // connection() dials.
        config.write("context.properties = { core.daemon = true core.name = pipewire-0 support.dbus = false "
                     "mem.allow-mlock = false log.level = 1 }\n"
                     "context.spa-libs = { support.* = support/libspa-support }\n"
                     "context.modules = [ { name = libpipewire-module-protocol-native } "
                     "{ name = libpipewire-module-client-node } { name = libpipewire-module-adapter } "
                     "{ name = libpipewire-module-link-factory } { name = libpipewire-module-metadata } "
                     "{ name = libpipewire-module-access } ]\n");
        // Closing flushes the configuration before the daemon reads it.
        config.close();
        m_environment = QProcessEnvironment::systemEnvironment();
        // Both variables lead to the temporary directory. The same environment is given to pw-link
        // in tool(), which is how it finds this daemon and not the desktop's.
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), m_dir.path());
        // An inherited value could send pw-link to another daemon.
        m_environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        m_daemon.setProcessEnvironment(m_environment);
        // The daemon goes with the test, also when the test is killed.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_daemon.start(binary, { QStringLiteral("-c"), config.fileName() });
        m_started = m_daemon.waitForStarted(5000);
    }
    ~PipeWireDaemon()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    bool started() const { return m_started; }
    // A fresh connection to the daemon, as the portal hands one out; -1 until it listens.
    int connection() const
    {
        const QByteArray path = QDir(m_dir.path()).filePath(QStringLiteral("pipewire-0")).toLocal8Bit();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The comparison keeps one byte free for the terminating zero, which the zeroed structure
        // already provides.
        if (std::size_t(path.size()) >= sizeof address.sun_path) {
            return -1;
        }
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        // Close-on-exec keeps the socket out of the pw-link processes started later; an inherited
        // copy would hold the connection open.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    // pw-link's answer, with the daemon's directory.
    QString tool(const QStringList &arguments, bool *ok = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStandardPaths::findExecutable(QStringLiteral("pw-link")), arguments);
        // The wait is bounded, so a hanging pw-link gives back whatever it printed so far, and its
        // process is killed when the QProcess goes out of scope.
        const bool finished = process.waitForFinished(5000);

        // Callers that only read the listing pass no pointer; the one that creates a link needs
        // the exit code, as success prints nothing useful.
        if (ok) {
            *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private:
    // Declared before the process, so it is destroyed after it and the directory is removed only
    // once the daemon has gone.
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_daemon;
    bool m_started = false;
};

// A screen as a compositor casts it: a driving PipeWire stream of 64 × 36 BGRx frames in one colour.
class FakeScreen final
{
public:
    static constexpr int width = 64;
    static constexpr int height = 36;

    ~FakeScreen() { stop(); }

    // Takes over the descriptor: it is closed here on an early failure, and otherwise belongs to
    // the PipeWire connection. A false result may leave some objects built, which stop() releases
    // from the destructor.
    bool start(int remote)
    {
        pw_init(nullptr, nullptr);
        m_loop = pw_thread_loop_new("fake-screen", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        if (!m_context || pw_thread_loop_start(m_loop) < 0) {
            ::close(remote);
            return false;
        }
        // From here the loop has its own thread, so PipeWire calls from this one need the lock.
        // Holding it until the timer is set also keeps callbacks from meeting a half-built stream.
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect_fd(m_context, remote, nullptr, 0);
        m_stream = m_core ? pw_stream_new(m_core, "vrk-test-screen",
                       pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Source",
                           PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, "vrk-test-screen", nullptr))
                          : nullptr;
        if (!m_stream) {
            pw_thread_loop_unlock(m_loop);
            return false;
        }
        // PipeWire keeps a pointer to this table, as it does to the hook, so both are members and
        // not locals.
        m_events.version = PW_VERSION_STREAM_EVENTS;
        m_events.param_changed = [](void *data, std::uint32_t id, const spa_pod *param) {
            static_cast<FakeScreen *>(data)->formatChosen(id, param);
        };
        m_events.process = [](void *data) { static_cast<FakeScreen *>(data)->fill(); };
        pw_stream_add_listener(m_stream, &m_listener, &m_events, this);
        // The pod is built inside this stack buffer, so the buffer has to live until the connect
        // call has read it.
        std::uint8_t buffer[512];
        spa_pod_builder builder {};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        spa_pod_frame object;
        // Each property has a single value and no range, so negotiation can only settle on 64 × 36
        // BGRx or fail.
        spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
        spa_pod_builder_prop(&builder, SPA_FORMAT_mediaType, 0);
        spa_pod_builder_id(&builder, SPA_MEDIA_TYPE_video);
        spa_pod_builder_prop(&builder, SPA_FORMAT_mediaSubtype, 0);
        spa_pod_builder_id(&builder, SPA_MEDIA_SUBTYPE_raw);
        spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
        spa_pod_builder_id(&builder, SPA_VIDEO_FORMAT_BGRx);
        spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_size, 0);
        spa_pod_builder_rectangle(&builder, width, height);
        spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_framerate, 0);
        spa_pod_builder_fraction(&builder, 30, 1);
        const spa_pod *params[] = { static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &object)) };
        // The driver flag lets this stream pace the graph itself, which the timer below relies on.
        // Mapped buffers give fill() a plain memory pointer to write to.
        const int connected = pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        // 20,000,000 ns is 20 ms, so about 50 triggers a second. The same value serves as first
        // delay and as period, and the final false below makes it relative to now.
        timespec interval { .tv_sec = 0, .tv_nsec = 20'000'000 };
        m_timer = pw_loop_add_timer(
            pw_thread_loop_get_loop(m_loop),
            [](void *data, std::uint64_t) { pw_stream_trigger_process(static_cast<FakeScreen *>(data)->m_stream); },
            this);
        pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_timer, &interval, &interval, false);
        pw_thread_loop_unlock(m_loop);
        return connected >= 0;
    }

    // Releases in reverse order of building and copes with a start that broke off halfway, hence
    // the null checks. A second call finds no loop and does nothing, so calling it before the
    // destructor is harmless.
    void stop()
    {
        if (!m_loop) {
            return;
        }
        pw_thread_loop_lock(m_loop);
        // The timer goes first because its callback uses the stream destroyed next.
        if (m_timer) {
            pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_timer);
        }
        if (m_stream) {
            spa_hook_remove(&m_listener);
            pw_stream_destroy(m_stream);
        }
        if (m_core) {
            pw_core_disconnect(m_core);
        }
        // The lock must be released before stopping, because the loop thread needs it to finish
        // and stopping waits for that thread.
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        // The context runs on the loop, so it goes after the thread has ended and before the loop
        // itself is destroyed.
        if (m_context) {
            pw_context_destroy(m_context);
        }
        pw_thread_loop_destroy(m_loop);
        m_loop = nullptr;
    }

private:
    // Runs on the loop thread when a parameter changes. A null format means that the format was
    // cleared, and other parameters are of no interest; a real format is answered with the buffers
    // this screen needs.
    void formatChosen(std::uint32_t id, const spa_pod *param)
    {
        if (id != SPA_PARAM_Format || !param) {
            return;
        }
        std::uint8_t buffer[256];
        spa_pod_builder builder {};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        spa_pod_frame object;
        spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
        spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_buffers, 0);
        spa_pod_builder_int(&builder, 4);
        spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_blocks, 0);
        spa_pod_builder_int(&builder, 1);
        spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_size, 0);
        // 288 bytes a row times 36 rows makes 10,368 bytes, the same size fill() insists on before
        // writing.
        spa_pod_builder_int(&builder, stride * height);
        spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_stride, 0);
        spa_pod_builder_int(&builder, stride);
        const spa_pod *params[] = { static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &object)) };
        pw_stream_update_params(m_stream, params, 1);
    }

    // Runs on the loop thread for each timer trigger that reaches the process event. When every
    // buffer is still in use, that frame is simply left out.
    void fill()
    {
        pw_buffer *buffer = pw_stream_dequeue_buffer(m_stream);
        if (!buffer) {
            return;
        }
        spa_data &plane = buffer->buffer->datas[0];
        if (plane.data && plane.maxsize >= std::uint32_t(stride * height)) {
            auto *bytes = static_cast<unsigned char *>(plane.data);
            for (int i = 0; i < width * height; ++i) {
                const int y = i / width;
                // Pixel 65 is row 1, column 1, so it lands at 288 + 4 = 292 bytes. The padding
                // behind each row is left unwritten.
                unsigned char *pixel = bytes + y * stride + (i % width) * 4;
                pixel[0] = 0x20; // B
                pixel[1] = 0x40; // G
                pixel[2] = 0x80; // R
                pixel[3] = 0;
            }
            // The receiver learns the extent and row length of the picture from the chunk, not
            // from the size of the buffer.
            plane.chunk->offset = 0;
            plane.chunk->size = std::uint32_t(stride * height);
            plane.chunk->stride = stride;
        }
        // Queued back even when nothing was written: a dequeued buffer that is kept would shrink
        // the pool until none were left.
        pw_stream_queue_buffer(m_stream, buffer);
    }

    // 64 × 4 + 32 gives 288 bytes, so a reader that ignores the stride would drift by 8 pixels a
    // row.
    static constexpr int stride = width * 4 + 32; // padded, as compositors align rows
    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    spa_hook m_listener {};
    pw_stream_events m_events {};
    spa_source *m_timer = nullptr;
};

}

// One screen-cast buffer turned into the small BGRA frame Screen Sync analyses, and every buffer whose sizes do
// not add up refused before a byte is read.
class TestPortalScreenStream final : public QObject
{
    Q_OBJECT

private slots:
    void convertsEachLayoutToBgra_data();
    void convertsEachLayoutToBgra();
    void averagesAreasAndKeepsTheAspect();
    void refusesSizesTheBufferCannotHold_data();
    void refusesSizesTheBufferCannotHold();
    void framesOfAPipeWireNodeArriveConverted();
};

void TestPortalScreenStream::convertsEachLayoutToBgra_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("pixel"); // memory order
    QTest::addColumn<QByteArray>("bgr");
    // Each row expects the same blue, green and red whatever their order in memory. The fourth
    // byte varies, while the test wants 255 there in each case. The explicit length of 4 keeps a
    // final zero byte, which a length taken from the C string would lose.
    QTest::newRow("BGRx") << int(PortalPixelFormat::bgrx) << QByteArray("\x10\x20\x30\x00", 4)
                          << QByteArray("\x10\x20\x30");
    QTest::newRow("BGRA") << int(PortalPixelFormat::bgra) << QByteArray("\x10\x20\x30\x80", 4)
                          << QByteArray("\x10\x20\x30");
    QTest::newRow("RGBx") << int(PortalPixelFormat::rgbx) << QByteArray("\x30\x20\x10\x00", 4)
                          << QByteArray("\x10\x20\x30");
    QTest::newRow("RGBA") << int(PortalPixelFormat::rgba) << QByteArray("\x30\x20\x10\xff", 4)
                          << QByteArray("\x10\x20\x30");
}

void TestPortalScreenStream::convertsEachLayoutToBgra()
{
    QFETCH(int, format);
    QFETCH(QByteArray, pixel);
    QFETCH(QByteArray, bgr);
    // Rows padded past their pixels, as compositors align them; the padding must never be read.
    const int width = 256;
    const int height = 144;
    // 1024 bytes of pixels and 64 of padding give a stride of 1088.
    const int stride = width * 4 + 64;
    const auto bytes = picture(width, height, stride,
        { std::uint8_t(pixel[0]), std::uint8_t(pixel[1]), std::uint8_t(pixel[2]), std::uint8_t(pixel[3]) });
    const auto frame = portalFrame(PortalPixelFormat(format), bytes.data(), bytes.size(), width, height, stride);
    QVERIFY(frame);
    // 256 × 144 shrinks by two each way, so a result pixel covers a 2 × 2 block. Since that block
    // has one colour, averaging must return it exactly, and a padding byte mixed in would show.
    QCOMPARE(frame->width, 128);
    QCOMPARE(frame->height, 72);
    for (std::size_t i = 0; i < frame->bgra.size(); i += 4) {
        QCOMPARE(frame->bgra[i], std::uint8_t(bgr[0]));
        QCOMPARE(frame->bgra[i + 1], std::uint8_t(bgr[1]));
        QCOMPARE(frame->bgra[i + 2], std::uint8_t(bgr[2]));
        QCOMPARE(frame->bgra[i + 3], std::uint8_t(255));
    }
}

void TestPortalScreenStream::averagesAreasAndKeepsTheAspect()
{
    // Left half black, right half white, on a 3440 × 1440 screen: 128 × 53, each half of the frame one tone.
    const int width = 3440;
    const int height = 1440;
    std::vector<unsigned char> bytes(std::size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        // In each row the fill starts at pixel 1720 and covers 1720 pixels, or 6880 bytes.
        std::fill_n(bytes.begin() + (std::ptrdiff_t(y) * width + width / 2) * 4, width / 2 * 4, 0xFF);
    }
    const auto frame = portalFrame(PortalPixelFormat::bgrx, bytes.data(), bytes.size(), width, height, width * 4);
    QVERIFY(frame);
    QCOMPARE(frame->width, 128);
    // 1440 × 128 / 3440 is about 53.6, and the fraction is dropped.
    QCOMPARE(frame->height, 53);
    QCOMPARE(frame->bgra[0], std::uint8_t(0));
    QCOMPARE(frame->bgra[std::size_t(127 * 4)], std::uint8_t(255));
    // Columns 63 and 64 of the last row lie on either side of the edge. A result pixel spans 3440
    // / 128 = 26.875 source columns, and 64 of them end exactly at 1720, so no pixel mixes the two
    // tones.
    QCOMPARE(frame->bgra[std::size_t((52 * 128 + 63) * 4)], std::uint8_t(0));
    QCOMPARE(frame->bgra[std::size_t((52 * 128 + 64) * 4)], std::uint8_t(255));
}

void TestPortalScreenStream::refusesSizesTheBufferCannotHold_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("stride");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<bool>("read");
    // 25,200 + 400 = 25,600 bytes, the smallest buffer that holds the picture.
    const qint64 exact = 63 * 400 + 100 * 4; // 64 rows of 400 bytes, the last without its padding
    QTest::newRow("last row without padding fits") << 100 << 64 << 400 << exact << true;
    QTest::newRow("one byte short") << 100 << 64 << 400 << exact - 1 << false;
    // A row needs 400 bytes. The 1,048,576 bytes offered here and below are plenty for a picture
    // of this size, so the refusal must come from the bad value and not from a short buffer.
    QTest::newRow("stride shorter than a row") << 100 << 64 << 396 << qint64(1 << 20) << false;
    QTest::newRow("negative stride") << 100 << 64 << -400 << qint64(1 << 20) << false;
    QTest::newRow("no width") << 0 << 64 << 400 << qint64(1 << 20) << false;
    QTest::newRow("negative height") << 100 << -1 << 400 << qint64(1 << 20) << false;
    // Sizes whose product would overflow a 32-bit count, over a small buffer.
    QTest::newRow("absurd size") << 1'000'000 << 1'000'000 << std::numeric_limits<int>::max() << qint64(1 << 20)
                                 << false;
    // 16,384 rows of 2,147,483,647 bytes would leave −16,384 in a signed 32-bit count, which looks
    // smaller than any buffer. The width is valid and the stride is longer than a row, so only the
    // total can rule this out.
    QTest::newRow("tall picture, huge stride")
        << 16 << 16384 << std::numeric_limits<int>::max() << qint64(1 << 20) << false;
}

void TestPortalScreenStream::refusesSizesTheBufferCannotHold()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, stride);
    QFETCH(qint64, available);
    QFETCH(bool, read);
    // The buffer holds exactly `available` bytes, so a read past it shows under the address sanitiser.
    std::vector<unsigned char> bytes(std::size_t(available), 0x40);
    const auto frame = portalFrame(PortalPixelFormat::bgrx, bytes.data(), bytes.size(), width, height, stride);
    QCOMPARE(frame.has_value(), read);
}

void TestPortalScreenStream::framesOfAPipeWireNodeArriveConverted()
{
    PipeWireDaemon daemon;
    if (!daemon.started()) {
        QSKIP("no PipeWire daemon here");
    }
    int remote = -1;
    // The daemon's process can be up before its socket exists, so the connection is retried until
    // one succeeds.
    QTRY_VERIFY((remote = daemon.connection()) >= 0);
    FakeScreen screen;
    QVERIFY(screen.start(remote));

    // Guards the frame, the count and the failure text, which the callbacks write while the test
    // reads them.
    std::mutex mutex;
    std::optional<ScreenFrame> received;
    int frames = 0;
    QString failure;
    // Declared after everything its callbacks capture by reference, so it is destroyed before
    // them, also when a check returns early.
    PortalScreenStream stream;
    const int ours = daemon.connection();
    QVERIFY(ours >= 0);
    // An empty result means that the stream started; otherwise it holds the reason, which the
    // check below prints.
    const std::optional<QString> refused = stream.start(
        ours, PW_ID_ANY, 30,
        [&](const ScreenFrame &frame) {
            const std::lock_guard lock(mutex);
            received = frame;
            ++frames;
        },
        [&](const QString &reason) {
            const std::lock_guard lock(mutex);
            failure = reason;
        });
    ::close(ours); // the stream keeps its own copy
    QVERIFY2(!refused, qPrintable(refused.value_or(QString())));

    // No session manager links the two here: the test does, as the desktop would.
    QString output;
    QString input;
    // Ports show up only after both nodes have registered with the daemon, so the lists are read
    // again until each name is found. A name found in one round is kept for the next.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString &line : daemon.tool({ QStringLiteral("-o") }).split(u'\n')) {
                if (line.startsWith(QStringLiteral("vrk-test-screen:"))) {
                    output = line.trimmed();
                }
            }
            for (const QString &line : daemon.tool({ QStringLiteral("-i") }).split(u'\n')) {
                if (line.startsWith(QStringLiteral("vantrelisk-screen-sync:"))) {
                    input = line.trimmed();
                }
            }
            return !output.isEmpty() && !input.isEmpty();
        }(),
        10'000);
    bool linked = false;
    // Given two port names, pw-link links them and reports the outcome by its exit code, so the
    // text is ignored.
    daemon.tool({ output, input }, &linked);
    QVERIFY(linked);

    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::lock_guard lock(mutex);
            // Three frames show that buffers go round and not just that one arrived. A failure
            // ends the wait at once, and its text is compared after it.
            return frames >= 3 || !failure.isEmpty();
        }(),
        10'000);
    // Stopped before the lock is taken, so that a callback waiting for the mutex can still finish.
    stream.stop();
    const std::lock_guard lock(mutex);
    QCOMPARE(failure, QString());
    QVERIFY(received);
    // The 64 × 36 source is smaller than the result, so here the picture is enlarged by two each
    // way.
    QCOMPARE(received->width, 128);
    QCOMPARE(received->height, 72);
    for (std::size_t i = 0; i < received->bgra.size(); i += 4) {
        QCOMPARE(received->bgra[i], std::uint8_t(0x20));
        QCOMPARE(received->bgra[i + 1], std::uint8_t(0x40));
        QCOMPARE(received->bgra[i + 2], std::uint8_t(0x80));
    }
}

VRK_TEST_GUILESS_MAIN(TestPortalScreenStream)
#include "TestPortalScreenStream.moc"
