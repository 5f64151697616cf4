/*
 * Turns the bytes of a connection into one HTTP answer with a state machine that can stop and
 * resume at any byte. feed() loops over its input: the line states gather text in m_line through
 * takeLine() before they act on it, while the body states pass slices straight to the sink.
 * beginBody() picks the framing once an empty line ends the head. The states done and failed are
 * final, and feed() takes nothing after them. endOfInput() has to follow when the connection
 * closes, since a body without length or chunks can end only there.
 */
#include "pellanor/network/AnswerReader.h"

#include <algorithm>

namespace pellanor
{

namespace
{

// A chunk's size line, with any extensions; far more than a size needs.
constexpr qsizetype maxChunkLine = 4 * 1024;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

// The comma-separated tokens of a field, trimmed and in lower case.
QList<QByteArray> tokens(const QByteArray &value)
{
    QList<QByteArray> all;
    for (const QByteArray &token : value.split(',')) {
        all.append(token.trimmed().toLower());
    }
    return all;
}

}

std::optional<qint64> soundLength(const QList<QByteArray> &fields)
{
    std::optional<qint64> length;
    for (const QByteArray &field : fields) {
        for (const QByteArray &part : field.split(',')) {
            const QByteArray value = part.trimmed();
            bool readable = false;
            // Eighteen digits stay below 10^18, which fits a qint64. A sign is no digit, so "-1"
            // and "+5" are refused with the rest.
            const qint64 number = allDigits(value) && value.size() <= 18 ? value.toLongLong(&readable) : -1;
            if (!readable || (length && *length != number)) {
                return std::nullopt;
            }
            length = number;
        }
    }
    // An empty list also ends as nullopt, so beginBody() asks only when it has found at least one
    // length.
    return length;
}

bool AnswerReader::takeLine(QByteArrayView bytes, qsizetype &at, qsizetype limit)
{
    const qsizetype end = bytes.indexOf('\n', at);
    const qsizetype stop = end < 0 ? bytes.size() : end;
    // What earlier calls left in m_line counts too, so a line that never ends fails instead of
    // growing without bound.
    if (m_line.size() + (stop - at) > limit) {
        fail();
        return false;
    }
    m_line.append(bytes.sliced(at, stop - at));
    at = end < 0 ? stop : end + 1;
    // An unfinished line stays in m_line for the next feed() to continue. It returns false just as
    // a failure does; only the state tells the two apart.
    if (end < 0) {
        return false;
    }
    // Looked at only once the line is whole, so a break split over two calls, "\r" in one and "\n"
    // in the next, is still taken off. A bare "\n" ends a line as well.
    if (m_line.endsWith('\r')) {
        m_line.chop(1);
    }
    return true;
}

qsizetype AnswerReader::feed(QByteArrayView bytes, const BodySink &sink)
{
    qsizetype at = 0;
    if (!bytes.isEmpty() && m_state != State::done && m_state != State::failed) {
        m_started = true;
    }
    while (at < bytes.size() && m_state != State::done && m_state != State::failed) {
        switch (m_state) {
        case State::statusLine:
        case State::fieldLine: {
            const qsizetype before = at;
            const bool whole = takeLine(bytes, at, maxHeadBytes - m_headBytes);
            m_headBytes += at - before;
            if (!whole) {
                break;
            }
            const bool read = m_state == State::statusLine ? readStatusLine() : readFieldLine();
            m_line.clear();
            if (!read) {
                fail();
            }
            break;
        }
        case State::body:
        case State::chunkData: {
            const qsizetype available = bytes.size() - at;
            // With 10 bytes left of a body framed by its length and 25 available, the sink gets 10
            // and feed() returns with the other 15 untaken.
            const qsizetype take
                = m_framing == Framing::toClose ? available : qsizetype(std::min<qint64>(m_remaining, available));
            if (!sink(bytes.sliced(at, take))) {
                fail();
                break;
            }
            at += take;
            m_remaining -= take;
            if (m_framing != Framing::toClose && m_remaining == 0) {
                // The data of a chunk is followed by a line break of its own, which chunkEnd must
                // take before the next size line can be read.
                m_state = m_state == State::chunkData ? State::chunkEnd : State::done;
            }
            break;
        }
        case State::chunkSize:
            if (takeLine(bytes, at, maxChunkLine)) {
                const bool read = readChunkSize();
                m_line.clear();
                if (!read) {
                    fail();
                }
            }
            break;
        case State::chunkEnd:
            if (takeLine(bytes, at, maxChunkLine)) {
                // Text before the break means the chunk did not end where its size line said, so
                // the place in the stream is lost.
                const bool empty = m_line.isEmpty();
                m_line.clear();
                if (empty) {
                    m_state = State::chunkSize;
                } else {
                    fail();
                }
            }
            break;
        case State::trailer:
            if (takeLine(bytes, at, maxHeadBytes)) {
                // Trailer fields are read past and dropped. The empty line after them belongs to
                // this answer; left untaken, it would stand in front of the next one.
                const bool empty = m_line.isEmpty();
                m_line.clear();
                if (empty) {
                    m_state = State::done;
                }
            }
            break;
        case State::done:
        case State::failed:
            break;
        }
    }
    return at;
}

void AnswerReader::endOfInput()
{
    if (m_state == State::body && m_framing == Framing::toClose) {
        m_state = State::done;
        return;
    }
    // A connection that closes before its first byte also counts as cut short; hasStarted() tells
    // that case apart.
    if (m_state != State::done && m_state != State::failed) {
        m_cutShort = true;
        fail();
    }
}

bool AnswerReader::readStatusLine()
{
    // "HTTP/1.x 200 OK"; the reason may be empty or absent.
    const QByteArray &line = m_line;
    // "HTTP/1.1 200" is the shortest form: 12 characters, the minor version at index 7, a space at
    // 8, the code at 9 to 11. The size is tested first because the indexed reads rely on it.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !isDigit(line[7]) || line[8] != ' ') {
        return false;
    }
    const QByteArrayView code = QByteArrayView(line).sliced(9, 3);
    if (!allDigits(code) || (line.size() > 12 && line[12] != ' ')) {
        return false;
    }
    m_minorVersion = line[7] - '0';
    m_status = code.toInt();
    // Drops the fields of an interim answer that came before this one.
    m_headers.clear();
    m_state = State::fieldLine;
    return m_status >= 100;
}

bool AnswerReader::readFieldLine()
{
    if (m_line.isEmpty()) {
        return beginBody();
    }
    if (m_line.front() == ' ' || m_line.front() == '\t') {
        // A folded line continues the field before it.
        if (m_headers.isEmpty()) {
            return false;
        }
        m_headers.back().second += ' ' + m_line.trimmed();
        return true;
    }
    const qsizetype colon = m_line.indexOf(':');
    if (colon <= 0) {
        return false;
    }
    const QByteArray name = m_line.left(colon);
    // "Content-Length : 5" is refused rather than tidied up, since readers that treat such a name
    // differently would disagree on where the body ends.
    if (name.contains(' ') || name.contains('\t')) {
        return false;
    }
    m_headers.append({ name, m_line.mid(colon + 1).trimmed() });
    return true;
}

bool AnswerReader::beginBody()
{
    if (m_status < 200) {
        if (m_status == 101) {
            return false; // a switch of protocol nobody asked for
        }
        m_state = State::statusLine; // an interim answer: the real one follows
        m_headBytes = 0;
        return true;
    }
    // Set only past the interim answers, so once headRead() is true, status() and headers() belong
    // to the final one.
    m_headRead = true;
    QList<QByteArray> lengths;
    bool chunked = false;
    bool encoded = false;
    bool close = false;
    bool keepAlive = false;
    for (const auto &[name, value] : std::as_const(m_headers)) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            lengths.append(value);
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            encoded = true;
            // The last coding decides: "gzip, chunked" is read by chunks, "chunked, gzip" runs to
            // the end of the connection. split() gives at least one part even for an empty value,
            // so constLast() has something to return.
            chunked = tokens(value).constLast() == "chunked";
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            const QList<QByteArray> options = tokens(value);
            close = close || options.contains("close");
            keepAlive = keepAlive || options.contains("keep-alive");
        }
    }
    // HTTP/1.1 keeps the connection unless told to close, 1.0 only when told to keep it; "close"
    // wins over "keep-alive".
    m_keepAlive = m_minorVersion >= 1 ? !close : keepAlive && !close;
    // Must come before the framing fields are used: a 304 may state the length of a body that is
    // not sent, and the reader would wait for it.
    if (m_withoutBody || m_status == 204 || m_status == 304) {
        m_length = 0;
        m_state = State::done;
        return true;
    }
    if (encoded) {
        // A length beside a transfer coding could be read either way by what sits between: not used again.
        m_keepAlive = m_keepAlive && lengths.isEmpty();
        m_framing = chunked ? Framing::chunked : Framing::toClose;
        m_state = chunked ? State::chunkSize : State::body;
        return true;
    }
    if (!lengths.isEmpty()) {
        m_length = soundLength(lengths);
        if (!m_length) {
            return false;
        }
        m_framing = Framing::length;
        m_remaining = *m_length;
        // A length of 0 is done at once, because feed() does no work without further bytes and
        // none may come.
        m_state = m_remaining > 0 ? State::body : State::done;
        return true;
    }
    m_framing = Framing::toClose;
    m_state = State::body;
    return true;
}

bool AnswerReader::readChunkSize()
{
    QByteArrayView size(m_line);
    if (const qsizetype extension = size.indexOf(';'); extension >= 0) {
        size = size.first(extension);
    }
    size = size.trimmed();
    // Fifteen hex digits are at most 60 bits, so the sum below cannot overflow a qint64.
    if (size.isEmpty() || size.size() > 15) {
        return false;
    }
    qint64 value = 0;
    for (const char c : size) {
        const int digit = isDigit(c) ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
        if (digit < 0) {
            return false;
        }
        // "1a" gives 1, then 1 * 16 + 10 = 26.
        value = value * 16 + digit;
    }
    // The chunk of size 0 is the last one and has no data, so the trailer follows directly.
    if (value == 0) {
        m_state = State::trailer;
    } else {
        m_remaining = value;
        m_state = State::chunkData;
    }
    return true;
}

}
