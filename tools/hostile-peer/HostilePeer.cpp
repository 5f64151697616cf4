/*
 * Runs a local TLS server that meets requests with a chosen kind of answer, from broken heads and
 * endless bodies to event floods and huge JSON arrays. serve() cuts requests out of a connection's
 * bytes and respond() chooses by fault and path: answer() builds a head or a whole answer, and
 * flood() or a plain timer then adds body chunks until the time is up or the client leaves. Atomic
 * counters record the progress for other threads. Two wrappers drive the same server, one on its
 * own thread and one in a child process that reports in text lines.
 */
#include "hostile-peer/HostilePeer.h"

#include <algorithm>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

namespace vantrelisk::hostile
{

namespace
{

// Frames one chunk of a chunked body, its size in hex: 16,384 bytes start with "4000". Never pass
// it empty bytes within a stream, as "0" and a blank line would end the body.
QByteArray chunk(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

// Adds only the blank line that ends the head, so each field in `fields` must bring its own line
// end.
QByteArray head(const QByteArray &statusLine, const QByteArray &fields)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + fields + "\r\n";
}

// Taken for a success, it would empty the client's copy of the bridge.
const QByteArray emptyAnswer = R"({"errors":[],"data":[]})";

// The most a flood keeps queued on its socket, so that the peer's own memory stays small and what it has written
// is about what the client has taken.
constexpr qint64 writeAhead = 512 * 1024;

QByteArray jsonAnswer(const QByteArray &body)
{
    return head("200 OK",
               "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")
        + body;
}

// Pads the index to 12 decimal digits, so 7 ends in 000000000007. The listing and the events both
// name a light's owner through this, which keeps their references equal.
QByteArray deviceId(int index)
{
    return QStringLiteral("f1000de0-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0')).toLatin1();
}

// What follows the brightness in an event's item for the light `index`.
QByteArray itemTail(int index)
{
    return R"(},"id":")" + HostilePeer::floodLightId(index).toLatin1() + R"(","id_v1":"/lights/)"
        + QByteArray::number(index + 1) + R"(","owner":{"rid":")" + deviceId(index)
        + R"(","rtype":"device"},"type":"light"})";
}

// A JSON array of zeros, `bytes` long (an odd number).
QByteArray zeros(qsizetype bytes)
{
    // Starts as all commas and puts a zero at each odd place, then overwrites both ends: 5 bytes
    // go from ",0,0," to "[0,0]". An odd length n holds (n - 1) / 2 zeros; an even one would lose
    // its last zero to the bracket.
    QByteArray text(bytes, ',');
    for (qsizetype i = 1; i < bytes; i += 2) {
        text[i] = '0';
    }
    text[0] = '[';
    text[bytes - 1] = ']';
    return text;
}

// A JSON array of `piece` (made from each element's number) repeated to just under `bytes`.
template <class Piece> QByteArray repeated(qsizetype bytes, Piece piece)
{
    QByteArray text = "[";
    text.reserve(bytes + 64);
    for (qsizetype i = 0;; ++i) {
        const QByteArray next = piece(i); // a QByteArray, never a builder over the piece's own temporaries
        // The 2 leaves room for a comma and the closing bracket, so the result never exceeds
        // `bytes` as long as that is at least 2. With 10 bytes and "{}" it stops after three
        // pieces, at exactly 10: "[{},{},{}]".
        if (text.size() + next.size() + 2 > bytes) {
            break;
        }
        text += (i > 0 ? "," : "") + next;
    }
    return text + "]";
}

// How deep the client's JSON reader reads.
constexpr int readerDepthCap = 64;

// Arrays nested to the reader's depth cap, inside an outer array.
QByteArray nestedToTheCap()
{
    // 63 levels here and the one array that repeated() puts around them make 64.
    return QByteArray(readerDepthCap - 1, '[') + QByteArray(readerDepthCap - 1, ']');
}

// The lights the events change, as "/clip/v2/resource" lists them.
QByteArray floodResources()
{
    // Uses the same ids as the events, so that each light an event changes is one the client has
    // been told of.
    QByteArray data;
    for (int i = 0; i < HostilePeer::largeEventItems; ++i) {
        data += QByteArray(i > 0 ? "," : "") + R"({"dimming":{"brightness":50.0},"id":")"
            + HostilePeer::floodLightId(i).toLatin1() + R"(","id_v1":"/lights/)" + QByteArray::number(i + 1)
            + R"(","metadata":{"archetype":"classic_bulb","name":"Flood )" + QByteArray::number(i + 1)
            + R"("},"on":{"on":true},"owner":{"rid":")" + deviceId(i) + R"(","rtype":"device"},"type":"light"})";
    }
    return R"({"errors":[],"data":[)" + data + "]}";
}

}

HostilePeer::HostilePeer(Fault fault, QObject *parent)
    : QObject(parent)
    , m_fault(fault)
{
}

QString HostilePeer::floodLightId(int index)
{
    return QStringLiteral("f1000d00-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
}

HostilePeer::~HostilePeer()
{
    // The QPointers are null for sockets already deleted. Aborting drops whatever a flood still
    // has queued instead of waiting for a client that may not be reading.
    for (const QPointer<QSslSocket> &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->abort();
        }
    }
}

bool HostilePeer::start()
{
    std::optional<sim::TlsIdentity> identity = sim::makeSelfSignedIdentity(bridgeId, &m_error);
    if (!identity) {
        return false;
    }
    m_identity = *identity;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_identity.certificate);
    configuration.setPrivateKey(m_identity.key);
    // The server asks the client for no certificate; this has no bearing on how the client checks
    // the server's.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (m_server->hasPendingConnections()) {
            serve(qobject_cast<QSslSocket *>(m_server->nextPendingConnection()));
        }
    });
    // Port 0 lets the system pick a free one, which is known only after listen() has succeeded.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_error = m_server->errorString();
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

QString HostilePeer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QString HostilePeer::certificateSha256() const
{
    return sim::sha256Hex(m_identity.certificate);
}

int HostilePeer::openConnections() const
{
    // A socket deletes itself after disconnecting, which clears its QPointer; one that is still
    // closing exists but is no longer in ConnectedState.
    return int(std::count_if(m_sockets.begin(), m_sockets.end(), [](const QPointer<QSslSocket> &socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void HostilePeer::serve(QSslSocket *socket)
{
    if (!socket) {
        return;
    }
    // Entries are never removed, since the list's size is also the count of connections made.
    m_sockets.append(socket);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer belongs to the connection's handler and outlives each read, so a head split over
    // several reads is put together here.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, received] {
        received->append(socket->readAll());
        // Caps what is held for one connection at 64 KiB, in case a head never ends.
        if (received->size() > 64 * 1024) {
            socket->abort();
            return;
        }
        // Requests without a body only; the head ends at the first blank line.
        while (received->contains("\r\n\r\n")) {
            // "GET /clip/v2/resource HTTP/1.1" splits into three words, of which respond() gets
            // the second; a line without a space gives an empty path. The loop answers every
            // complete head already received, in order.
            const QList<QByteArray> requestLine = received->left(received->indexOf("\r\n")).split(' ');
            received->remove(0, received->indexOf("\r\n\r\n") + 4);
            // Counted before respond(), which uses the number to name an answer and to spot the
            // first request.
            ++m_requests;
            respond(socket, requestLine.value(1));
        }
    });
}

// Gives the full answer for the one-shot faults, but for the endless and flood faults only the
// head, after which the caller must supply the chunks. The event heads carry a first chunk with a
// comment line, which an event-stream reader ignores.
QByteArray HostilePeer::answer(Fault fault)
{
    switch (fault) {
    case Fault::htmlOk: {
        const QByteArray body = "<html><body><h1>Welcome</h1></body></html>";
        return head("200 OK", "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")
            + body;
    }
    case Fault::invalidUtf8Ok: {
        const QByteArray body = "{\"errors\":[],\"data\":[{\"id\":\"a\",\"type\":\"light\",\"name\":\"\xff\xfe\"}]}";
        return head("200 OK",
                   "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")
            + body;
    }
    case Fault::deepNestingOk: {
        const QByteArray body = "{\"errors\":[],\"data\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}";
        return head("200 OK",
                   "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")
            + body;
    }
    case Fault::negativeLength:
        return head("200 OK", "Content-Type: application/json\r\nContent-Length: -1\r\n") + emptyAnswer;
    case Fault::conflictingLengths:
        // The fields say 23, the true length, and then 0, so a reader that takes the last one sees
        // an empty body and has 23 stray bytes left on the connection.
        return head("200 OK",
                   "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(emptyAnswer.size())
                       + "\r\nContent-Length: 0\r\n")
            + emptyAnswer;
    case Fault::emptyRedirect:
        return head("302 Found", "Location: /elsewhere\r\nContent-Length: 0\r\n");
    case Fault::notModified:
        return head("304 Not Modified", "");
    case Fault::endlessLine:
        return head("200 OK", "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n");
    case Fault::endlessBody:
    case Fault::slowBody:
    case Fault::bodyFlood:
    case Fault::byteChunks:
        return head("200 OK", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n");
    case Fault::eventFlood:
    case Fault::largeEventFlood:
    case Fault::pacedEvents:
    case Fault::batchedEvents:
    case Fault::nearCapEvents:
    case Fault::smallItemEvents:
    case Fault::zeroEvents:
    case Fault::nestedEvents:
        return head("200 OK", "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n") + chunk(": hi\n\n");
    case Fault::fileAnswer: {
        // A file that cannot be opened gives the empty answer instead, so a wrong path shows up as
        // a home without resources, not as an error.
        QFile file(qEnvironmentVariable("VRK_PEER_ANSWER"));
        return jsonAnswer(file.open(QIODevice::ReadOnly) ? file.readAll() : emptyAnswer);
    }
    case Fault::zeroAnswer:
    case Fault::smallZeroAnswer:
        return jsonAnswer(zeros(fault == Fault::zeroAnswer ? zeroAnswerBytes : smallZeroAnswerBytes));
    case Fault::nestedAnswer:
        // An element is 126 brackets and takes 127 bytes with its comma, so the answer holds some
        // 63,000 nests.
        return jsonAnswer(repeated(8'000'000, [](qsizetype) { return nestedToTheCap(); }));
    case Fault::budgetZeroAnswer:
        return jsonAnswer(zeros(2 * 3'000'000 + 1));
    case Fault::overBudgetZeroAnswer:
        return jsonAnswer(zeros(2 * 3'400'000 + 1));
    case Fault::longKeyAnswer:
        // The number comes first and the filler brings each key to 1,000 bytes, so no two keys are
        // equal. An element is 1,006 bytes, which makes about 29,800 of them.
        return jsonAnswer(repeated(30'000'000, [](qsizetype i) -> QByteArray {
            const QByteArray number = QByteArray::number(i);
            return "{\"" + number + QByteArray(1000 - number.size(), 'k') + "\":0}";
        }));
    case Fault::longStringAnswer:
        return jsonAnswer(repeated(40 * 1024 * 1024, [](qsizetype i) -> QByteArray {
            const QByteArray number = QByteArray::number(i);
            return "\"" + number + QByteArray(1000 - number.size(), 's') + "\"";
        }));
    case Fault::smallObjectAnswer:
        return jsonAnswer(repeated(16'000'000, [](qsizetype) { return QByteArray(R"({"a":0})"); }));
    case Fault::emptyObjectAnswer:
        // Each takes 3 bytes with its comma, so 12,000,000 bytes hold 3,999,999 of them.
        return jsonAnswer(repeated(12'000'000, [](qsizetype) { return QByteArray("{}"); }));
    case Fault::unaskedAnswer:
        return jsonAnswer(unaskedBody);
    }
    return {};
}

// Writes `count` events numbered from `first` as event-stream text, not yet framed as a chunk. The
// number sets the event's id and its brightness, so a caller must go on from where it stopped.
QByteArray HostilePeer::events(qint64 first, qint64 count) const
{
    // Built once, because joining the ids anew for each item would slow the floods.
    static const QList<QByteArray> tails = [] {
        QList<QByteArray> all;
        for (int i = 0; i < largeEventItems; ++i) {
            all.append(itemTail(i));
        }
        return all;
    }();
    // Just under the parser's 4 MB line cap, with room for the line's own framing.
    constexpr qsizetype nearCap = 4 * 1024 * 1024 - 4096;
    const auto event = [this](qint64 n) -> QByteArray {
        QByteArray text = "{\"creationtime\":\"2026-01-01T00:00:00Z\",\"data\":[";
        if (m_fault == Fault::smallItemEvents || m_fault == Fault::zeroEvents || m_fault == Fault::nestedEvents) {
            static const QByteArray items = [this] {
                QByteArray all;
                const qsizetype room = nearCap - 512 - 48;
                all.reserve(room + 64);
                // Inside the line's outer array and its event's "data", two levels short of the cap.
                const QByteArray nest = QByteArray(readerDepthCap - 3, '[') + QByteArray(readerDepthCap - 3, ']');
                for (int i = 0; all.size() < room; ++i) {
                    all += (i > 0 ? "," : "")
                        + (m_fault == Fault::zeroEvents ? QByteArray("0")
                                : m_fault == Fault::nestedEvents
                                ? nest
                                : R"({"id":")" + floodLightId(i % largeEventItems).toLatin1() + R"(","type":"light"})");
                }
                return all;
            }();
            text += items;
        }
        // Runs from 0.5 to 99.5, so event 250 carries 50.5. Neighbouring events always differ, and
        // none repeats the 50.0 of the resource listing, so each one is a real change.
        const QByteArray brightness = QByteArray::number(double(n % 100) + 0.5);
        const int items = m_fault == Fault::largeEventFlood ? largeEventItems : 1;
        // The lights repeat in a near-cap event, so the mirror stays at the flood's 200.
        const bool filled
            = m_fault == Fault::smallItemEvents || m_fault == Fault::zeroEvents || m_fault == Fault::nestedEvents;
        // A near-cap event grows until 512 bytes are left, which is enough for the item that
        // crosses that mark and the event's closing fields. With a single item the index stays 0,
        // so such events all change the first light.
        for (int i = 0; !filled && (m_fault == Fault::nearCapEvents ? text.size() < nearCap - 512 : i < items); ++i) {
            text += (i > 0 ? ",{\"dimming\":{\"brightness\":" : "{\"dimming\":{\"brightness\":") + brightness
                + tails[i % largeEventItems];
        }
        return text + "],\"id\":\""
            + QStringLiteral("e7e40000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')).toLatin1()
            + "\",\"type\":\"update\"}";
    };
    QByteArray text;
    // Puts the whole batch into one data line, as one array under the first event's id; the other
    // faults give each event a message of its own.
    if (m_fault == Fault::batchedEvents) {
        text = "id: " + QByteArray::number(first) + ":0\ndata: [";
        for (qint64 n = first; n < first + count; ++n) {
            text += (n > first ? "," : "") + event(n);
        }
        return text + "]\n\n";
    }
    for (qint64 n = first; n < first + count; ++n) {
        text += "id: " + QByteArray::number(n) + ":0\ndata: [" + event(n) + "]\n\n";
    }
    return text;
}

// Sends body chunks on one connection until the flood's time is up. The pump closure does one
// round of work and is called at once, by a timer and, unless paced, whenever the socket has sent
// something.
void HostilePeer::flood(QSslSocket *socket)
{
    struct Flood
    {
        QElapsedTimer clock;
        qint64 events = 0;
        bool over = false;
    };
    // Shared because the signal and the timer each hold their own copy of the closure; the clock,
    // the event number and the end mark must be common to both.
    auto state = std::make_shared<Flood>();
    state->clock.start();
    const bool paced = m_fault == Fault::pacedEvents;
    const bool body = m_fault == Fault::bodyFlood || m_fault == Fault::byteChunks;
    // What one write of a body adds to the answer, and its bytes on the wire.
    const qint64 pieceBytes = 16 * 1024;
    QByteArray piece;
    if (m_fault == Fault::byteChunks) {
        // A one-byte chunk is 6 bytes on the wire, so 16,384 body bytes become 98,304.
        piece.reserve(pieceBytes * 6);
        for (qint64 i = 0; i < pieceBytes; ++i) {
            piece += chunk("[");
        }
    } else {
        piece = chunk(QByteArray(pieceBytes, '['));
    }
    const auto pump = [this, socket, state, paced, body, piece, pieceBytes] {
        // The timer goes on firing after the end, so without this mark the stream would be ended
        // and counted again.
        if (state->over) {
            return;
        }
        const qint64 elapsed = state->clock.elapsed();
        if (elapsed >= m_floodDurationMs) {
            state->over = true;
            ++m_floodsEnded;
            if (body) {
                // Queued, because the pump may be running inside one of this socket's own signals.
                // The body gets no final chunk, so the client sees it cut off.
                QMetaObject::invokeMethod(socket, &QSslSocket::abort, Qt::QueuedConnection);
            } else {
                socket->write("0\r\n\r\n"); // the stream ends cleanly
            }
            return;
        }
        if (paced) {
            // Works from the total due rather than from the ticks, so a late timer is made up for:
            // at 1,000 a second, 250 ms in with 248 sent, 2 are due.
            const qint64 due = qint64(m_eventsPerSecond) * elapsed / 1000 - state->events;
            if (due > 0) {
                socket->write(chunk(events(state->events + 1, due)));
                state->events += due;
                m_eventsSent += due;
            }
            return;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        // Counted before and after encryption: a TLS socket hands what it has encrypted to a buffer of its own.
        while (socket->bytesToWrite() + socket->encryptedBytesToWrite() < writeAhead) {
            if (body) {
                if (socket->write(piece) < 0) {
                    return;
                }
                // Counts body bytes without the chunk framing.
                m_bodyBytesSent += pieceBytes;
                continue;
            }
            // Events per chunk: 12,000 for a batch, 50 for small events, and one where a single
            // event is already large.
            const qint64 count = m_fault == Fault::batchedEvents ? eventsPerLine
                : m_fault == Fault::eventFlood                   ? 50
                                                                 : 1;
            if (socket->write(chunk(events(state->events + 1, count))) < 0) {
                return;
            }
            state->events += count;
            m_eventsSent += count;
        }
    };
    // Refills the queue as soon as it drains. The paced flood is left out because its clock alone
    // decides when to write.
    if (!paced) {
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
    }
    // Paces the paced flood, and ends every flood on time even when the client has stopped reading.
    auto *timer = new QTimer(socket);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(paced ? 2 : 10);
    timer->callOnTimeout(socket, pump);
    timer->start();
    pump();
}

// Handles the faults from the most particular to the most general: one large answer, sound answers
// beside an event flood, the unasked answer, and last the faults that treat every path alike.
void HostilePeer::respond(QSslSocket *socket, const QByteArray &path)
{
    const bool stream = m_fault == Fault::eventFlood || m_fault == Fault::largeEventFlood
        || m_fault == Fault::pacedEvents || m_fault == Fault::batchedEvents || m_fault == Fault::nearCapEvents
        || m_fault == Fault::smallItemEvents || m_fault == Fault::zeroEvents || m_fault == Fault::nestedEvents;
    const bool oneAnswer = m_fault == Fault::zeroAnswer || m_fault == Fault::smallZeroAnswer
        || m_fault == Fault::fileAnswer || m_fault == Fault::nestedAnswer || m_fault == Fault::budgetZeroAnswer
        || m_fault == Fault::overBudgetZeroAnswer || m_fault == Fault::longKeyAnswer
        || m_fault == Fault::longStringAnswer || m_fault == Fault::smallObjectAnswer
        || m_fault == Fault::emptyObjectAnswer;
    if (oneAnswer) {
        if (path.startsWith("/eventstream/")) {
            socket->write(answer(Fault::nearCapEvents)); // open, and nothing more
        } else {
            // The fault is confined to the one path, so the client's other requests succeed and
            // cannot hide its effect.
            socket->write(path == "/clip/v2/resource" ? answer(m_fault) : jsonAnswer(emptyAnswer));
        }
        return;
    }
    if (stream && !path.startsWith("/eventstream/")) {
        socket->write(jsonAnswer(path == "/clip/v2/resource" ? floodResources() : emptyAnswer));
        return;
    }
    if (m_fault == Fault::unaskedAnswer) {
        // The count covers the whole peer, so only its very first request, on whichever
        // connection, brings the extra answer.
        const int number = m_requests;
        socket->write(jsonAnswer(
            R"({"errors":[],"data":[{"id":"answer-)" + QByteArray::number(number) + R"(","type":"light"}]})"));
        if (number == 1) {
            // Later, so that it finds the connection idle rather than ending the same read as the answer.
            QTimer::singleShot(200, socket, [this, socket] {
                // The timer is tied to the socket, so nothing is written if the client has gone
                // and the socket was deleted in the meantime.
                socket->write(answer(Fault::unaskedAnswer));
                ++m_unaskedSent;
            });
        }
        return;
    }
    socket->write(answer(m_fault));
    if (stream || m_fault == Fault::bodyFlood || m_fault == Fault::byteChunks) {
        flood(socket);
        return;
    }
    if (m_fault == Fault::negativeLength) {
        // Unlike abort(), this sends what is queued before it closes.
        socket->disconnectFromHost(); // the end of the connection ends a body of unknown length
        return;
    }
    // One-shot answers are complete at this point, and the connection stays open for the next
    // request.
    if (m_fault != Fault::endlessLine && m_fault != Fault::endlessBody && m_fault != Fault::slowBody) {
        return;
    }
    // The body goes on until the client leaves; what is sent never ends a line or a JSON value.
    auto *pump = new QTimer(socket);
    // One body byte per tick: at the default 250 ms, four a second.
    if (m_fault == Fault::slowBody) {
        pump->setInterval(m_slowIntervalMs);
        pump->callOnTimeout(socket, [socket] { socket->write(chunk("[")); });
    } else {
        pump->setInterval(1);
        const QByteArray piece = chunk(QByteArray(16 * 1024, m_fault == Fault::endlessLine ? 'x' : '['));
        pump->callOnTimeout(socket, [socket, piece] {
            // Skips a tick while 1 MiB is waiting, so a client that stops reading does not make
            // the peer's memory grow.
            if (socket->bytesToWrite() < 1024 * 1024) {
                socket->write(piece);
            }
        });
    }
    pump->start();
}

}

namespace vantrelisk::hostile
{

// The peer gets no parent, because Qt refuses to move an object with a parent to another thread.
PeerThread::PeerThread(HostilePeer::Fault fault)
    : m_thread(new QThread)
    , m_peer(new HostilePeer(fault))
{
}

PeerThread::~PeerThread()
{
    if (m_thread->isRunning()) {
        HostilePeer *peer = m_peer;
        // The peer's server, sockets and timers belong to its thread, so it must be deleted there,
        // while the event loop still turns. The blocking call makes sure it is gone before quit().
        QMetaObject::invokeMethod(
            peer, [peer] { delete peer; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    } else {
        delete m_peer;
    }
    delete m_thread;
}

// Moves the peer first, so that its server and sockets are created on the new thread. The call
// blocks until the peer listens or has failed, which is why `started` can be held by reference;
// calling this from the peer's own thread would deadlock.
bool PeerThread::start()
{
    m_peer->moveToThread(m_thread);
    m_thread->start();
    bool started = false;
    HostilePeer *peer = m_peer;
    QMetaObject::invokeMethod(
        peer, [peer, &started] { started = peer->start(); }, Qt::BlockingQueuedConnection);
    return started;
}

}

namespace vantrelisk::hostile
{

PeerProcess::PeerProcess(HostilePeer::Fault fault, QObject *parent)
    : QObject(parent)
    , m_fault(fault)
    , m_process(new QProcess(this))
    , m_poll(new QTimer(this))
{
    // The child's error output goes straight to this process's, which keeps its standard output
    // free for the lines parsed here.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PeerProcess::readReports);
    m_poll->setInterval(10);
    m_poll->callOnTimeout(this, [this] { m_process->write("report\n"); });
}

PeerProcess::~PeerProcess()
{
    m_poll->stop();
    // Waiting below can still deliver output, which must not reach readReports() on an object
    // being destroyed.
    m_process->disconnect(this);
    m_process->closeWriteChannel(); // the peer quits once its input ends
    if (!m_process->waitForFinished(10'000)) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

bool PeerProcess::start()
{
    const QString fault = QString::fromLatin1(QMetaEnum::fromType<HostilePeer::Fault>().valueToKey(int(m_fault)));
    // The settings travel as arguments, so a setter called after this has no effect on the running
    // peer.
    m_process->start(QStringLiteral(VRK_HOSTILE_PEER_PROGRAM),
        { fault, QString::number(m_floodDurationMs), QString::number(m_eventsPerSecond),
            QString::number(m_slowIntervalMs) });
    if (!m_process->waitForStarted(30'000)) {
        m_error = m_process->errorString();
        return false;
    }
    if (!waitForLine("listening ")) {
        m_error = QStringLiteral("the peer did not start listening");
        return false;
    }
    m_poll->start();
    return true;
}

bool PeerProcess::refresh()
{
    const int before = m_reports;
    m_process->write("report\n");
    // Compares counts rather than looking at its own read, since the readyRead signal may already
    // have parsed the report during the wait. On failure the counters keep their last values.
    while (m_reports == before) {
        if (!m_process->waitForReadyRead(30'000)) {
            return false;
        }
        readReports();
    }
    return true;
}

bool PeerProcess::waitForLine(const QByteArray &prefix)
{
    while (true) {
        // Reads before waiting, as the line may have arrived already and no further output need
        // follow it.
        readReports();
        if (prefix == "listening " && !m_hostAndPort.isEmpty()) {
            return true;
        }
        if (!m_process->waitForReadyRead(30'000)) {
            return false;
        }
    }
}

// Takes in whatever has arrived and handles whole lines only; an unfinished line stays in
// m_received for the next call.
void PeerProcess::readReports()
{
    m_received += m_process->readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_received.indexOf('\n')) >= 0) {
        const QList<QByteArray> words = m_received.left(end).split(' ');
        m_received.remove(0, end + 1);
        if (words.value(0) == "listening" && words.size() == 3) {
            m_hostAndPort = QString::fromLatin1(words[1]);
            m_sha256 = QString::fromLatin1(words[2]);
        } else if (words.value(0) == "report") {
            // The getters go by position: "report 2 150 0 1 1 0" means 2 requests, 150 events, no
            // body bytes, 1 flood ended, 1 open connection and no unasked answer. A missing place
            // reads as 0.
            m_counters.clear();
            for (qsizetype i = 1; i < words.size(); ++i) {
                m_counters.append(words[i].toLongLong());
            }
            ++m_reports;
        }
    }
}

}
