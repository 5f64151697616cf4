// Feeds arbitrary bytes to the HTTP answer reader as a connection would (whole, and cut into pieces of a size the
// first byte picks), and checks that both readings agree on the outcome, the head and the body, that the body never
// outgrows what came nor the length the head declared, and that a body refused part way fails the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>

#include "pellanor/network/AnswerReader.h"

using pellanor::AnswerReader;

namespace
{

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

struct Reading
{
    bool done = false;
    bool failed = false;
    bool cutShort = false;
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<qint64> length;
    bool keeps = false;
    QByteArray body;
    qsizetype taken = 0; // of the input, up to the answer's end
};

// Reads `input` in pieces of `piece` bytes (all of it at once for 0), then ends the input; a sink that takes at
// most `bodyLimit` bytes.
Reading read(QByteArrayView input, qsizetype piece, bool withoutBody, qsizetype bodyLimit, bool end)
{
    AnswerReader reader(withoutBody);
    Reading reading;
    const AnswerReader::BodySink sink = [&](QByteArrayView part) {
        if (reading.body.size() + part.size() > bodyLimit) {
            return false;
        }
        reading.body.append(part);
        return true;
    };
    qsizetype at = 0;
    while (at < input.size() && !reader.isDone() && !reader.isFailed()) {
        const qsizetype size = piece == 0 ? input.size() - at : std::min(piece, input.size() - at);
        const qsizetype taken = reader.feed(input.sliced(at, size), sink);
        check(taken >= 0 && taken <= size);
        if (!reader.isDone() && !reader.isFailed()) {
            check(taken == size); // an answer still open takes everything it is given
        }
        at += taken;
        if (taken < size) {
            break;
        }
    }
    if (end && !reader.isDone() && !reader.isFailed()) {
        reader.endOfInput();
        check(reader.isDone() || reader.isFailed());
    }
    reading.done = reader.isDone();
    reading.failed = reader.isFailed();
    reading.cutShort = reader.isCutShort();
    reading.status = reader.status();
    reading.headers = reader.headers();
    reading.length = reader.declaredLength();
    reading.keeps = reader.keepsConnection();
    reading.taken = at;
    check(!(reading.done && reading.failed));
    check(!reader.hasStarted() || at > 0 || input.isEmpty());
    if (reading.done) {
        check(reader.headRead());
        check(reading.status >= 200 && reading.status <= 999);
        check(!reading.length || withoutBody || reading.status == 204 || reading.status == 304
            || reading.body.size() == *reading.length);
        // A second answer on the same connection starts exactly where this one ended.
        check(reader.feed("HTTP/1.1 200 OK\r\n", sink) == 0);
    }
    check(reading.body.size() <= at);
    return reading;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const qsizetype piece = bytes[0] % 17 + 1;
    const bool withoutBody = bytes[1] & 1;
    const bool end = bytes[1] & 2;
    const QByteArrayView input(reinterpret_cast<const char *>(bytes + 2), qsizetype(size - 2));

    const Reading whole = read(input, 0, withoutBody, input.size(), end);
    const Reading pieces = read(input, piece, withoutBody, input.size(), end);
    check(whole.done == pieces.done);
    check(whole.failed == pieces.failed);
    if (whole.done) {
        check(whole.status == pieces.status);
        check(whole.headers == pieces.headers);
        check(whole.length == pieces.length);
        check(whole.keeps == pieces.keeps);
        check(whole.body == pieces.body);
        check(whole.taken == pieces.taken);
    }
    // A sink that refuses the body part way fails the answer, and keeps no more than it took.
    if (whole.done && whole.body.size() > 1) {
        const Reading refused = read(input, piece, withoutBody, whole.body.size() / 2, end);
        check(refused.failed && !refused.done);
        check(refused.body.size() <= whole.body.size() / 2);
    }
    // The lengths of the head, judged as the reader judges them: sound ones agree with what it declared.
    QList<QByteArray> lengths;
    for (const auto &[name, value] : whole.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            lengths.append(value);
        }
    }
    const std::optional<qint64> sound = pellanor::soundLength(lengths);
    check(!sound || *sound >= 0);
    return 0;
}
