#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace pellanor
{

// Reads one HTTP/1.1 answer from the bytes of its connection, as they come: the head, then the body framed by its
// Content-Length, by chunks, or by the end of the connection. Interim (1xx) answers are passed over. The body is
// handed on as it arrives and never held here. An answer whose head is unreadable, too long or leaves the end of
// its body to a guess fails, and the connection that carried it is not to be used again.
class AnswerReader final
{
public:
    // The whole head of an answer; a bridge's is a few hundred bytes.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    // Takes a part of the body; false stops the reading (the answer is refused).
    using BodySink = std::function<bool(QByteArrayView)>;

    // `withoutBody`: the answer to a HEAD request, whose length fields describe a body that is not sent.
    explicit AnswerReader(bool withoutBody = false)
        : m_withoutBody(withoutBody)
    {
    }

    // Reads from `bytes` up to the end of the answer; returns how many it took. Bytes left over follow the answer.
    qsizetype feed(QByteArrayView bytes, const BodySink &sink);
    // The connection has ended: a body that runs to its end is complete, anything else is cut short.
    void endOfInput();

    bool headRead() const { return m_headRead; }
    bool isDone() const { return m_state == State::done; }
    bool isFailed() const { return m_state == State::failed; } // unreadable, or refused by the sink
    bool isCutShort() const { return m_cutShort; }
    // Some byte of the answer has come.
    bool hasStarted() const { return m_started; }
    int status() const { return m_status; }
    const QList<std::pair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    // The body's length, when the head gives it.
    std::optional<qint64> declaredLength() const { return m_length; }
    // The connection may carry another answer after this one.
    bool keepsConnection() const { return m_keepAlive && m_framing != Framing::toClose; }

private:
    enum class State
    {
        statusLine,
        fieldLine,
        body,
        chunkSize,
        chunkData,
        chunkEnd,
        trailer,
        done,
        failed
    };
    enum class Framing
    {
        none,
        length,
        chunked,
        toClose
    };

    // Gathers a line of the head or of the chunk framing; true once it is whole (in m_line, without its break).
    bool takeLine(QByteArrayView bytes, qsizetype &at, qsizetype limit);
    bool readStatusLine();
    bool readFieldLine();
    bool beginBody();
    bool readChunkSize();
    void fail() { m_state = State::failed; }

    bool m_withoutBody;
    State m_state = State::statusLine;
    Framing m_framing = Framing::none;
    bool m_started = false;
    bool m_headRead = false;
    bool m_cutShort = false;
    bool m_keepAlive = true;
    int m_minorVersion = 1;
    int m_status = 0;
    qsizetype m_headBytes = 0;
    QByteArray m_line;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    std::optional<qint64> m_length;
    qint64 m_remaining = 0; // of the body, or of the current chunk
};

// Whether a set of Content-Length values (each field, as it came) says soundly where the body ends: every value
// a whole number, all of them the same. Nullopt when they do not; the length itself otherwise.
std::optional<qint64> soundLength(const QList<QByteArray> &fields);

}
