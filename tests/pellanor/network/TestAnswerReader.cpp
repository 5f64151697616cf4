/*
 * Feeds raw HTTP answers to an AnswerReader and checks where it sees the answer end, which status
 * and body it reports and whether the connection can be kept. The table test sends each row
 * through readAnswer twice, all at once and then byte by byte, so a result that depends on how the
 * input is split fails. Two further tests feed the reader directly: one with a sink that refuses
 * data, one with a head that never ends.
 */
#include <QTest>

#include "pellanor/network/AnswerReader.h"

using pellanor::AnswerReader;

namespace
{

enum class End
{
    done, // the answer is whole
    failed, // unreadable: the connection is not used again
    open, // more is awaited
};

// What the reader reports once feeding has stopped. The body holds whatever reached the sink, so
// it can be partly filled even when the answer failed.
struct Read
{
    End end = End::open;
    int status = 0;
    QByteArray body;
    qsizetype leftover = 0; // bytes after the answer's end
    bool keeps = false;
};

// Feeds the bytes `step` at a time (0: all at once), then the end of the connection if `closed`.
Read readAnswer(const QByteArray &bytes, qsizetype step, bool closed, bool withoutBody = false)
{
    AnswerReader reader(withoutBody);
    Read read;
    const auto sink = [&read](QByteArrayView part) {
        read.body.append(part);
        return true;
    };
    qsizetype at = 0;
    while (at < bytes.size() && !reader.isDone() && !reader.isFailed()) {
        const qsizetype length = step == 0 ? bytes.size() - at : std::min(step, bytes.size() - at);
        const qsizetype taken = reader.feed(QByteArrayView(bytes).sliced(at, length), sink);
        at += taken;
        // A short take means the reader stopped inside this slice, and at then marks the end of
        // the answer. In the first row 83 bytes go in at once, 43 are taken, and the 40 bytes of
        // the next answer stay as leftover.
        if (taken < length) {
            break;
        }
    }
    // The end of the connection completes an answer that gave no length, but fails one that still
    // owes bytes.
    if (closed && !reader.isDone() && !reader.isFailed()) {
        reader.endOfInput();
    }
    read.end = reader.isDone() ? End::done : reader.isFailed() ? End::failed : End::open;
    read.status = reader.status();
    read.leftover = bytes.size() - at;
    read.keeps = reader.keepsConnection();
    return read;
}

}

Q_DECLARE_METATYPE(End)

class TestAnswerReader final : public QObject
{
    Q_OBJECT

private slots:
    void framesTheAnswer_data();
    void framesTheAnswer();
    void refusedBodyStopsTheReading();
    void longHeadFails();
};

void TestAnswerReader::framesTheAnswer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<End>("end");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qsizetype>("leftover");
    QTest::addColumn<bool>("keeps");

    const QByteArray next = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno";
    QTest::newRow("length, and the next answer after it")
        << "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello" + next << false << End::done << 200
        << QByteArray("hello") << next.size() << true;
    // The size A is hexadecimal for 10, so the body is 3 + 10 = 13 bytes; neither the extension
    // nor the trailer shows up in it.
    QTest::newRow("chunks with extensions and a trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\n"
                      "Trailer: t\r\n\r\n")
        << false << End::done << 200 << QByteArray("abc0123456789") << qsizetype(0) << true;
    QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 201 Created\nContent-Length: 1\n\nx") << false << End::done
                                     << 201 << QByteArray("x") << qsizetype(0) << true;
    // The 100 head is passed over: status and body come from the 200 that follows.
    QTest::newRow("an interim answer first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << false
        << End::done << 200 << QByteArray("ok") << qsizetype(0) << true;
    QTest::newRow("no length: the end of the connection ends it")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\nall of it") << true << End::done << 200 << QByteArray("all of it")
        << qsizetype(0) << false;
    QTest::newRow("no length, connection still open") << QByteArray("HTTP/1.1 200 OK\r\n\r\nsome") << false << End::open
                                                      << 200 << QByteArray("some") << qsizetype(0) << false;
    // Done at the blank line although no length is given; otherwise this would wait for the
    // connection to close, like the rows above.
    QTest::newRow("not modified has no body") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << false << End::done
                                              << 304 << QByteArray() << qsizetype(0) << true;
    QTest::newRow("the peer closes after it")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n") << false << End::done << 200
        << QByteArray() << qsizetype(0) << false;
    QTest::newRow("HTTP/1.0 closes unless asked to keep")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n") << false << End::done << 200 << QByteArray()
        << qsizetype(0) << false;
    // Repeated lengths are accepted when they agree; the broken rows below hold the case where
    // they differ.
    QTest::newRow("the same length twice") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok") << false
                                           << End::done << 200 << QByteArray("ok") << qsizetype(0) << true;
    // The chunks decide where the body ends, not the 9, so the answer is done after one byte, yet
    // the connection is given up.
    QTest::newRow("length beside chunks is not kept")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n")
        << false << End::done << 200 << QByteArray("x") << qsizetype(0) << false;
    // Three of nine bytes arrived before the close. Status and body are still compared; leftover
    // and keeps are not, as the answer is not done.
    QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc") << true << End::failed
                               << 200 << QByteArray("abc") << qsizetype(0) << true;

    // A status of -1 tells the test to compare the end state alone, so the other columns are only
    // fillers in these rows.
    const auto broken = [](const char *name, const QByteArray &bytes) {
        QTest::newRow(name) << bytes << false << End::failed << -1 << QByteArray() << qsizetype(-1) << false;
    };
    broken("negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n{}");
    broken("two lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 0\r\n\r\n{}");
    broken("a length that is not a number", "HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n{}");
    broken("a chunk size that is not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
    // The size says 1, so after x a line end is due and y breaks the framing.
    broken("a chunk that overruns its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n");
    broken("not HTTP", "SSH-2.0-OpenSSH\r\n\r\n");
    // Unlike 100, a 101 is not skipped as an interim answer.
    broken("a switch of protocol", "HTTP/1.1 101 Switching Protocols\r\n\r\n");
    broken("a field without a colon", "HTTP/1.1 200 OK\r\nContent-Length 2\r\n\r\nok");
}

// Whole or a byte at a time, an answer ends where its head says, and what follows it is left for the caller.
void TestAnswerReader::framesTheAnswer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);
    QFETCH(End, end);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qsizetype, leftover);
    QFETCH(bool, keeps);

    for (const qsizetype step : { qsizetype(0), qsizetype(1) }) {
        const Read read = readAnswer(bytes, step, closed);
        QCOMPARE(read.end, end);
        // Reading bad input in one piece or in single bytes may leave different partial results,
        // so these rows stop at the end state.
        if (end == End::failed && status < 0) {
            continue;
        }
        QCOMPARE(read.status, status);
        QCOMPARE(read.body, body);
        if (end == End::done) {
            QCOMPARE(read.leftover, leftover);
            QCOMPARE(read.keeps, keeps);
        }
    }
}

// The sink refuses as soon as four bytes have been handed over, which is at the end of the first
// chunk. The count staying at 4 shows that efgh was never offered, and the failure must not pass
// for a connection that was cut short.
void TestAnswerReader::refusedBodyStopsTheReading()
{
    AnswerReader reader;
    qsizetype handed = 0;
    const QByteArray bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n4\r\nefgh\r\n0\r\n\r\n";
    reader.feed(bytes, [&handed](QByteArrayView part) {
        handed += part.size();
        return handed < 4;
    });
    QVERIFY(reader.isFailed());
    QVERIFY(!reader.isCutShort());
    QCOMPARE(handed, 4);
}

// A head that never ends is not held past its limit.
void TestAnswerReader::longHeadFails()
{
    AnswerReader reader;
    const QByteArray field = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    reader.feed("HTTP/1.1 200 OK\r\n", [](QByteArrayView) { return true; });
    // Each field is 1012 bytes and the loop runs until sent has passed the limit, so the reader
    // has been given more than maxHeadBytes unless it failed earlier. The status line comes on top
    // and is not counted.
    for (qsizetype sent = 0; sent <= AnswerReader::maxHeadBytes && !reader.isFailed(); sent += field.size()) {
        reader.feed(field, [](QByteArrayView) { return true; });
    }
    QVERIFY(reader.isFailed());
    // No blank line was ever sent, so the head must not count as read.
    QVERIFY(!reader.headRead());
}

VRK_TEST_GUILESS_MAIN(TestAnswerReader)
#include "TestAnswerReader.moc"
