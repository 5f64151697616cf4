/*
 * Talks to one bridge over HTTPS: it builds request targets and fields, sends them through a
 * shared set of channels, and turns the raw answers into resource items, credentials or errors.
 * The v2 and v1 calls both run through raw(), which waits for the exchange and signals whether the
 * bridge answered; static read functions then judge status and JSON together, on a worker when the
 * body is large. They need no client, so one may be destroyed while an answer is awaited. The
 * channels and the event streams share one trust evaluator, while probing and pairing each make a
 * client of their own that lives for the call.
 */
#include "pellanor/network/HueClient.h"

#include <atomic>
#include <cmath>

#include <QNetworkReply>
#include <QPointer>
#include <QTextBoundaryFinder>

#include "pellanor/core/Text.h"
#include "pellanor/network/BridgeSocket.h"
#include "pellanor/network/BridgeTrustEvaluator.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/EventStream.h"
#include "pellanor/network/HueClientWorker.h"
#include "pellanor/network/HueError.h"
#include "pellanor/network/LoopWaiter.h"
#include "pellanor/network/RequestChannels.h"

namespace pellanor
{

using namespace Qt::StringLiterals;

namespace
{

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// One watch for the whole process. It is atomic because answers are also parsed on a worker while
// another thread may set or clear it.
std::atomic<HueClient::ReadWatch> readWatch { nullptr };

// Malformed text, invalid UTF-8 and nesting past the reader's limit all read as no JSON at all.
std::optional<JSONValue> parseAnswer(const RawResponse &answer, JSONError *error)
{
    // Loaded once into a local, so a watch cleared meanwhile can't become null between the test
    // and the call.
    if (const HueClient::ReadWatch watch = readWatch.load()) {
        watch(answer.body.size());
    }
    return JSONValue::parse(std::string_view(answer.body.constData(), std::size_t(answer.body.size())), error);
}

// Once a large answer has been read, or refused, its bytes go and what reading it left is given back.
class AnswerRelief
{
public:
    // Keeps a reference, so the body must outlive this object: declare it after the answer and in
    // the same or an inner scope.
    explicit AnswerRelief(QByteArray &body)
        : m_body(body)
    {
    }
    ~AnswerRelief()
    {
        // The size has to be taken before the bytes go. A body of exactly 1 MiB does not count as
        // large.
        const bool large = m_body.size() > 1024 * 1024;
        // Dropped before releaseReaderMemory() runs, and on a throw from the reading function too,
        // since this is a destructor.
        m_body = QByteArray();
        if (large) {
            releaseReaderMemory();
        }
    }
    AnswerRelief(const AnswerRelief &) = delete;
    AnswerRelief &operator=(const AnswerRelief &) = delete;

private:
    QByteArray &m_body;
};

// What `read` makes of an answer. A large answer is read on a worker, so the window's loop turns meanwhile, and
// its bytes, what reading it left and whatever `read` threw away are freed there.
template <class Read>
QCoro::Task<std::invoke_result_t<Read &, const RawResponse &>> readAnswer(RawResponse answer, Read read)
{
    // An answer of exactly readApartBytes is still read here, on the calling thread; only a longer
    // one pays for the trip to a worker.
    if (answer.body.size() <= readApartBytes) {
        const AnswerRelief relief(answer.body);
        co_return read(answer);
    }
    // The job owns the body and the reading function, so it refers to nothing in this coroutine's
    // frame. It is mutable because AnswerRelief empties the body it was given.
    auto work = [answer = std::move(answer), read = std::move(read)]() mutable {
        const AnswerRelief relief(answer.body);
        return read(answer);
    };
    // Named: g++ 12 keeps the temporaries of a co_await's expression on the stack.
    QCoro::Task<std::invoke_result_t<Read &, const RawResponse &>> reading = onWorker(std::move(work));
    co_return co_await std::move(reading);
}

// Narrows a [begin, end) window from both ends, over spaces and tabs only; line breaks stay. Two
// blanks, "hub" and a tab give begin 2 and end 5, so three characters from 2. In a text of blanks
// alone begin meets end and the result is empty.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Whole user-perceived characters, never a split one.
QString firstCharacters(const QString &text, int count)
{
    // Counts grapheme clusters, not UTF-16 units: a letter with a combining accent is one step
    // though it takes two units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // A negative boundary means the text has fewer characters than asked for: "ab" with a
        // count of 40 gives 1, 2, then -1, and comes back whole.
        if (next < 0) {
            return text;
        }
        end = next;
    }
    return text.left(end);
}

// Encodes the text as a single path segment: a slash becomes %2F and can't start another segment.
// The encoded form is plain ASCII, so reading it as Latin-1 loses nothing.
QString segment(std::string_view text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(toQString(text)));
}

// Gives 0 for a missing value as well as for one that has no integer reading, so an error without
// a usable type is still reported.
std::int64_t wholeNumber(const JSONValue *value)
{
    if (!value) {
        return 0;
    }
    return value->intValue().value_or(0);
}

}

// Items that don't decode as a reference are skipped, so the result keeps the order of `data` but
// may be shorter; its indexes don't match those of `data`.
std::vector<ResourceRef> HueResponse::refs() const
{
    std::vector<ResourceRef> refs;
    for (const JSONValue &item : data) {
        if (auto ref = item.decode<ResourceRef>()) {
            refs.push_back(std::move(*ref));
        }
    }
    return refs;
}

// The first field of that name wins, in whatever case it was sent. A field that is there but empty
// gives an empty value, not nullopt.
std::optional<QByteArray> RawResponse::header(QByteArrayView name) const
{
    for (const auto &[field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// With a bridge id the evaluator judges that bridge, with the pin if one is given; without an id
// it only probes, and `pinnedSHA256` is not used. The initializer of m_trust reads m_bridgeID, as
// the parameter has been moved from by then, so m_bridgeID must stay declared before m_trust in
// the class.
HueClient::HueClient(QString host, std::optional<QString> bridgeID, std::optional<QString> appKey,
    std::optional<QString> pinnedSHA256, PinLearned onPinLearned, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_bridgeID(std::move(bridgeID))
    , m_appKey(std::move(appKey))
    , m_trust(std::make_shared<BridgeTrustEvaluator>(m_bridgeID
              ? BridgeTrustEvaluator::Mode(
                  BridgeTrustEvaluator::BridgeMode { .id = *m_bridgeID, .pinnedSHA256 = pinnedSHA256 })
              : BridgeTrustEvaluator::Mode(BridgeTrustEvaluator::ProbeMode {})))
{
    // Host and port are settled once, for the life of the channels; 443 stands in when the host
    // text names no port.
    const QUrl base = baseURL();
    m_channels = new RequestChannels(base.host(), quint16(base.port(443)), m_trust, m_answers, this);
    m_trust->setOnPinLearned(std::move(onPinLearned));
}

HueClient::~HueClient()
{
    // Every request still running ends as cancelled; its caller resumes from the event loop.
    m_channels->cancelAll();
}

// Makes typed host text fit for a URL. "hub" and "hub:8443" pass as they are; an IPv6 literal is
// put in brackets, or its colons would read as the start of a port.
QString HueClient::urlHost(const QString &host)
{
    QString text = trimBlanks(host);
    // An IPv6 zone names an interface of this machine and is cut off with its percent sign before
    // the colons are counted.
    if (const qsizetype zone = text.indexOf(u'%'); zone >= 0) {
        text.truncate(zone);
    }
    if (!text.contains(u':') || text.startsWith(u'[')) {
        return text;
    }
    // One colon means a port only when digits alone follow it. "hub:" and "hub:x" fall through to
    // the brackets, where they make no valid host, and baseURL() then turns them down.
    if (text.count(u':') == 1) {
        const QString port = text.mid(text.indexOf(u':') + 1);
        bool numeric = !port.isEmpty();
        for (const QChar c : port) {
            numeric = numeric && c >= u'0' && c <= u'9';
        }
        if (numeric) {
            return text; // a host with its port
        }
    }
    return u"["_s + text + u"]"_s;
}

// Doesn't throw on an unusable host: requests then go to a name that can't resolve and fail as
// transport errors. The path test catches host text such as "hub/x", which parses as host "hub"
// with path "/x".
QUrl HueClient::baseURL() const
{
    const QUrl url(u"https://"_s + urlHost(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty()) {
        return QUrl(u"https://bridge.invalid"_s); // a reserved name that never resolves
    }
    return url;
}

// Applies to requests sent and streams opened afterwards: raw() and events() pass the values on by
// copy, so what is already running keeps its own.
void HueClient::setIdleTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds stream)
{
    m_requestTimeout = request;
    m_streamTimeout = stream;
}

void HueClient::setRequestDeadline(std::chrono::milliseconds deadline)
{
    m_requestDeadline = deadline;
}

// Resolves `path` against the base and accepts only a result with the same scheme, host and port.
// Ports are compared as written: with a base that names none, port() is -1, so a full address with
// ":443" is refused although it leads to the same place.
std::optional<QUrl> HueClient::requestURL(const QUrl &base, const QString &path)
{
    const QUrl relative(path, QUrl::TolerantMode);
    const QUrl url = base.resolved(relative);
    // A path that names another host (a "//host/..." reference) would take the key along: refused.
    if (!relative.isValid() || !url.isValid() || url.scheme() != base.scheme() || url.host() != base.host()
        || url.port() != base.port()) {
        return std::nullopt;
    }
    return url;
}

// Sends one request and suspends until its exchange is done. An answer with any HTTP status is
// returned, 404 and 500 included, and the caller judges it; exceptions are for requests that can't
// be written, failed transport, and answers too large or malformed.
QCoro::Task<RawResponse> HueClient::raw(QByteArray method, QString path, std::optional<JSONValue> body,
    bool authenticated, std::optional<std::chrono::milliseconds> idleTimeout)
{
    const std::optional<QUrl> url = requestURL(baseURL(), path);
    if (!url) {
        throw HueError(HueError::Unsupported { u"This request address can't be used."_s });
    }
    // The request line carries path and query only. Host and port belong to the channels, and a
    // fragment is never sent to a server.
    RequestChannels::Request request {
        .method = method,
        .target = url->toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment),
        .fields = {},
        .body = std::nullopt,
        .idleTimeout = idleTimeout.value_or(m_requestTimeout),
        .deadline = m_requestDeadline,
    };
    // An empty path on a base without one encodes to nothing, while a request line needs at least
    // "/".
    if (request.target.isEmpty()) {
        request.target = "/";
    }
    // Without a key the request still goes out, only without this field; callers that can't do
    // without one check m_appKey first.
    if (authenticated && m_appKey) {
        request.fields.append({ QByteArrayLiteral("hue-application-key"), m_appKey->toUtf8() });
    }
    if (body) {
        const std::optional<std::string> text = body->data();
        if (!text) {
            throw JSONCodingError(u"The request body can't be written as JSON."_s);
        }
        request.fields.append({ QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json") });
        request.body = QByteArray::fromStdString(*text);
    }
    // The result is shared with the channels, so it stays valid here even if the client is
    // destroyed while this coroutine waits.
    const std::shared_ptr<ExchangeResult> state = m_channels->send(std::move(request));
    const QPointer<HueClient> self(this);
    const bool write = method != "GET";

    // A wake-up is no promise that the exchange is done, so `done` is tested again after each one.
    while (!state->done) {
        co_await state->waiter->wait(false); // `this` may be gone from here on
    }

    // Tested first, so such an answer is reported as invalid whatever error or status the exchange
    // recorded beside it.
    if (state->oversized || state->malformed) {
        throw HueError(HueError::InvalidResponse {});
    }
    // Codes below 100 are the transport's own; the others come with an HTTP status, which is the answer.
    const bool transportFailed = state->error != QNetworkReply::NoError && (int(state->error) < 100 || !state->status);
    // ConnectionRefusedError is 1 and always a transport failure. ContentNotFoundError is 203:
    // with status 404 it is an answer and is returned below, without a status it is a failure.
    if (transportFailed) {
        // Thrown ahead of the signal, so a refused connection is not reported as an unanswered
        // one.
        if (state->refusal) {
            throw *state->refusal;
        }
        // A connection the bridge closed is an answer of sorts: the bridge is there.
        if (self && state->error != QNetworkReply::OperationCanceledError
            && state->error != QNetworkReply::RemoteHostClosedError) {
            emit self->unanswered(write);
        }
        throw TransportError(state->error);
    }
    if (!state->status) {
        throw HueError(HueError::InvalidResponse {});
    }
    // Signalled for every status, errors too, since any of them shows that the bridge is there. A
    // slot may destroy the client, so nothing after this touches it.
    if (self) {
        emit self->answered(*state->status);
    }
    co_return RawResponse { .status = *state->status, .body = std::move(state->body), .headers = state->headers };
}

// `path` is relative to "/clip/v2". The key is read before the wait; afterwards only a static
// function runs, which needs no client.
QCoro::Task<HueResponse> HueClient::v2(QByteArray method, QString path, std::optional<JSONValue> body)
{
    if (!m_appKey) {
        throw HueError(HueError::NotPaired {});
    }
    RawResponse answer = co_await raw(method, u"/clip/v2"_s + path, std::move(body), true);
    QCoro::Task<HueResponse> reading = readAnswer(std::move(answer), &HueClient::readV2Answer);
    co_return co_await std::move(reading);
}

HueResponse HueClient::readV2Answer(const RawResponse &answer)
{
    JSONError readError;
    std::optional<JSONValue> parsed = parseAnswer(answer, &readError);
    return readV2Tree(answer.status, std::move(parsed), readError);
}

// Turns status and tree into a response or an exception. Below 400 the tree must be an object;
// from 400 on the status decides, and the tree only adds messages.
HueResponse HueClient::readV2Tree(int status, std::optional<JSONValue> parsed, const JSONError &readError)
{
    // A 302, an empty 204 and a 200 whose root is an array all stop here. A 500 with an HTML body
    // goes on, as its status says enough.
    if (status < 400 && (!isSuccess(status) || !parsed || !parsed->asObject())) {
        // Taken as an empty success, such an answer would empty the caller's copy of the bridge.
        throw HueError::unreadable(readError);
    }
    JSONValue json = std::move(parsed).value_or(JSONValue());
    QStringList messages;
    std::vector<std::string> errors;
    // The two lists are filled together: `errors` travels with a response, `messages` with an
    // exception.
    if (const JSONValue *items = json.find("errors"); items && items->asArray()) {
        for (const JSONValue &item : *items->asArray()) {
            const JSONValue *description = item.find("description");
            if (const std::string *text = description ? description->asString() : nullptr) {
                errors.push_back(*text);
                messages.append(toQString(*text));
            }
        }
    }
    JSONArray data;
    JSONValue *items = json.asObject() ? json.asObject()->find("data") : nullptr;
    if (JSONArray *elements = items ? items->asArray() : nullptr) {
        data = std::move(*elements); // taken, not copied: a large home's items are a tree of their own
    }
    if (status < 400) {
        // Data together with errors is a partial success, and both are returned. No data and no
        // messages is a valid empty list; only messages without data throw.
        if (!data.empty() || messages.isEmpty()) {
            return HueResponse { .data = std::move(data), .errors = std::move(errors) };
        }
        throw HueError(HueError::Bridge { .messages = messages });
    }
    if (status == 403 && messages.isEmpty()) {
        messages.append(u"Unauthorized \u2014 the app key may have been removed."_s);
    }
    throw HueError(HueError::Http { .status = status, .messages = messages });
}

// Null removes the watch. It gets the size of each body about to be parsed, and for large answers
// it is called on a worker, so it must be fit for any thread.
void HueClient::setReadWatch(ReadWatch watch)
{
    readWatch.store(watch);
}

// Accepts just the characters that need no escaping in a URL, so an accepted id reads the same in
// the path as it was given. "." and ".." pass the character test but are path steps:
// "/resource/light/.." would resolve to "/resource/" and address something else.
bool HueClient::isPlainID(std::string_view id)
{
    if (id.empty() || id == "." || id == "..") {
        return false;
    }
    for (const char c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '~';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// Gives "/resource/light" without an id and "/resource/light/abc" with one. It throws on an unfit
// id, and callers build the path before sending, so no request goes out.
QString HueClient::resourcePath(const ResourceType &type, const std::optional<std::string> &id)
{
    QString path = u"/resource/"_s + segment(type.rawValue());
    if (id) {
        if (!isPlainID(*id)) {
            throw HueError(HueError::Unsupported { u"This resource id can't be used in a request."_s });
        }
        path += u"/"_s + segment(*id);
    }
    return path;
}

// Passes on the items alone; errors that came beside them are dropped with the response. Call v2()
// to see both.
QCoro::Task<JSONArray> HueClient::getAll()
{
    HueResponse response = co_await v2("GET", u"/resource"_s);
    co_return std::move(response.data);
}

// A successful body is returned as received, without being parsed, so the caller must be ready for
// bytes that are not valid JSON.
QCoro::Task<QByteArray> HueClient::getAllBytes()
{
    if (!m_appKey) {
        throw HueError(HueError::NotPaired {});
    }
    RawResponse answer = co_await raw("GET", u"/clip/v2/resource"_s, std::nullopt, true);
    if (isSuccess(answer.status)) {
        co_return std::move(answer.body);
    }
    // readV2Answer throws for every status that is not a success.
    QCoro::Task<HueResponse> reading = readAnswer(std::move(answer), &HueClient::readV2Answer);
    // Awaited for its exception, which carries the status and the bridge's messages.
    co_await std::move(reading);
    throw HueError(HueError::InvalidResponse {});
}

// Without an id this lists every resource of the type.
QCoro::Task<JSONArray> HueClient::get(ResourceType type, std::optional<std::string> id)
{
    const QString path = resourcePath(type, id);
    HueResponse response = co_await v2("GET", path);
    co_return std::move(response.data);
}

QCoro::Task<HueResponse> HueClient::put(ResourceType type, std::string id, JSONValue body)
{
    const QString path = resourcePath(type, id);
    co_return co_await v2("PUT", path, std::move(body));
}

QCoro::Task<HueResponse> HueClient::post(ResourceType type, JSONValue body)
{
    const QString path = resourcePath(type, std::nullopt);
    co_return co_await v2("POST", path, std::move(body));
}

QCoro::Task<HueResponse> HueClient::deleteResource(ResourceType type, std::string id)
{
    const QString path = resourcePath(type, id);
    co_return co_await v2("DELETE", path);
}

// Replaces the segment after each "/api/", so that a path can be shown without its key. In
// "/api/abc/lights" the segment starts at 5 and its slash is at 8, which gives
// "/api/<key>/lights".
QString HueClient::maskApplicationKey(const QString &path)
{
    static const QString marker = u"/api/"_s;
    QString masked = path;
    qsizetype from = 0;
    while ((from = masked.indexOf(marker, from)) >= 0) {
        const qsizetype start = from + marker.size();
        // The key is the whole segment after "/api/", whatever it holds; a query or fragment ends it only where
        // it ends the path after a key ("/api/<key>?x=1"), never where more segments follow.
        qsizetype slash = masked.indexOf(u'/', start);
        slash = slash < 0 ? masked.size() : slash;
        qsizetype end = slash;
        for (qsizetype at = start; at < slash; ++at) {
            if (masked[at] == u'?' || masked[at] == u'#') {
                // "/api/abc?x=1" has no later slash, so the key ends at 8 and the query stays. In
                // "/api/a?b/lights" a slash follows, so "a?b" is masked whole.
                if (at > start && slash == masked.size()) {
                    end = at;
                }
                break;
            }
        }
        const QStringView name = QStringView(masked).mid(start, end - start);
        // "config" is the public endpoint that probe() reads, not a key.
        if (!name.isEmpty() && name != u"config" && name != u"<key>") {
            masked.replace(start, end - start, u"<key>"_s);
        }
        // Goes on from the segment's start, not past its closing slash, because that slash may
        // begin the next marker: in "/api//api/abc" the second "/api/" starts at 5. Each match
        // lies beyond the one before, so the loop ends.
        from = start;
    }
    return masked;
}

// This interface takes the key in the path, so raw() is told not to add the header field.
// `normalized` is the path without the key, kept for error texts.
QCoro::Task<JSONValue> HueClient::v1(QByteArray method, QString path, std::optional<JSONValue> body)
{
    if (!m_appKey) {
        throw HueError(HueError::NotPaired {});
    }
    // "lights" and "/lights" become the same path; "/" adds nothing, so the request ends right
    // after the key.
    const QString normalized = path.startsWith(u'/') ? path : u"/"_s + path;
    const QString requestPath = u"/api/"_s + QString::fromLatin1(QUrl::toPercentEncoding(*m_appKey))
        + (normalized == u"/"_s ? QString() : normalized);
    RawResponse answer = co_await raw(method, requestPath, std::move(body), false);
    // The path is captured by value, as the reading may happen on a worker.
    QCoro::Task<JSONValue> reading
        = readAnswer(std::move(answer), [normalized](const RawResponse &read) { return readV1Answer(read, normalized); });
    co_return co_await std::move(reading);
}

// Any JSON root is accepted below 400, not only an object as in v2, because a v1 answer may also
// be an array of results.
JSONValue HueClient::readV1Answer(const RawResponse &answer, const QString &normalized)
{
    JSONError readError;
    std::optional<JSONValue> parsed = parseAnswer(answer, &readError);
    if (answer.status < 400 && (!isSuccess(answer.status) || !parsed)) {
        throw HueError::unreadable(readError);
    }
    JSONValue json = std::move(parsed).value_or(JSONValue());
    // Errors can come as array items under a success status. The first one found throws, even when
    // items before it report success.
    if (const JSONArray *items = json.asArray()) {
        for (const JSONValue &item : *items) {
            const JSONValue *error = item.asObject() ? item.find("error") : nullptr;
            if (!error) {
                continue;
            }
            const JSONValue *address = error->find("address");
            const JSONValue *description = error->find("description");
            const std::string *addressText = address ? address->asString() : nullptr;
            const std::string *descriptionText = description ? description->asString() : nullptr;
            // The bridge's address text may repeat the request path, key included, so it is
            // masked; the fallback never held the key.
            throw HueError(HueError::V1 {
                .type = wholeNumber(error->find("type")),
                .address = addressText ? maskApplicationKey(toQString(*addressText)) : normalized,
                .description = descriptionText ? toQString(*descriptionText) : u"Unknown error"_s,
            });
        }
    }
    // Comes after the items, so an error the bridge described is preferred to the bare status.
    if (answer.status >= 400) {
        throw HueError(HueError::Http { .status = answer.status, .messages = {} });
    }
    return json;
}

// The id arrives as a header field and the body is ignored. An answer below 400 without that field
// is as invalid as an error status.
QCoro::Task<QString> HueClient::applicationID()
{
    const RawResponse answer = co_await raw("GET", u"/auth/v1"_s, std::nullopt, true);
    if (answer.status < 400) {
        if (const auto id = answer.header("hue-application-id")) {
            co_return QString::fromUtf8(*id);
        }
    }
    throw HueError(HueError::InvalidResponse {});
}

// Never throws for a missing key: the caller gets a stream that has already ended with NotPaired
// and meets the error there, as with any other end.
std::unique_ptr<EventStream> HueClient::events(EventBacklog::Limit backlog)
{
    if (!m_appKey) {
        return std::unique_ptr<EventStream>(new EventStream(std::make_exception_ptr(HueError(HueError::NotPaired {}))));
    }
    const QUrl base = baseURL();
    const quint16 port = quint16(base.port(443));
    QByteArray request = requestHead("GET", "/eventstream/clip/v2", base.host(), port,
        { { QByteArrayLiteral("hue-application-key"), m_appKey->toUtf8() },
            { QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream") } },
        std::nullopt);
    // Made with `new` because the constructor is private to EventStream and its friend, out of
    // reach of make_unique. The stream has no parent, so the returned pointer is its only owner,
    // and it holds its own share of the trust evaluator.
    return std::unique_ptr<EventStream>(
        new EventStream(base.host(), port, m_trust, std::move(request), m_streamTimeout, backlog));
}

// Asks a host for its public configuration, with neither id nor key. The client lives in this
// coroutine's frame, so it lasts through the waits and its trust evaluator can be asked afterwards
// what it saw.
QCoro::Task<BridgeInfo> HueClient::probe(QString host)
{
    const auto client = std::make_unique<HueClient>(host);
    RawResponse answer = co_await client->raw("GET", u"/api/config"_s, std::nullopt, false);
    if (answer.status != 200) {
        throw HueError(HueError::Http { .status = answer.status, .messages = {} });
    }
    QCoro::Task<std::optional<PublicConfig>> reading = readAnswer(std::move(answer), [](const RawResponse &read) {
        const auto json = parseAnswer(read, nullptr);
        return json ? PublicConfig::decode(*json) : std::nullopt;
    });
    const std::optional<PublicConfig> config = co_await std::move(reading);
    if (!config) {
        throw JSONCodingError(u"The bridge's public configuration could not be read."_s);
    }
    // Compares the certificate's name with the id in the body, ignoring case: "00AB" matches
    // "00ab". Both exist only now, after the connection and the parsing.
    const std::optional<QString> commonName = client->trust()->observedCommonName();
    const QString reportedID = toQString(config->bridgeid);
    if (commonName && !commonName->isEmpty() && commonName->toLower() != reportedID.toLower()) {
        throw HueError(HueError::CertificateMismatch { .expectedID = reportedID, .commonName = *commonName });
    }
    const std::optional<QString> fingerprint = client->trust()->observedSHA256();
    co_return BridgeInfo::make(config->bridgeid, config->name, toStdString(host), config->modelid, config->swversion,
        config->apiversion, fingerprint ? std::optional(toStdString(*fingerprint)) : std::nullopt);
}

// Returns nullopt while the link button is unpressed, so a caller can simply ask again; every
// other failure throws. The client is given the bridge's id and, where known, its certificate
// fingerprint, but no key, as this call is what obtains one.
QCoro::Task<std::optional<BridgeCredentials>> HueClient::pair(BridgeInfo bridge, QString deviceType)
{
    const auto client = std::make_unique<HueClient>(toQString(bridge.host), toQString(bridge.id), std::nullopt,
        bridge.certificateSHA256 ? std::optional(toQString(*bridge.certificateSHA256)) : std::nullopt);
    // The name is cut to 40 characters as a reader counts them, so its length in bytes can be
    // greater.
    const JSONValue body = JSONValue::object({
        { "devicetype", toStdString(firstCharacters(deviceType, 40)) },
        { "generateclientkey", true },
    });
    RawResponse answer = co_await client->raw("POST", u"/api"_s, body, false);
    QCoro::Task<std::optional<JSONValue>> reading
        = readAnswer(std::move(answer), [](const RawResponse &read) { return parseAnswer(read, nullptr); });
    const std::optional<JSONValue> json = co_await std::move(reading);
    if (!json) {
        throw JSONCodingError(u"The bridge's pairing answer could not be read."_s);
    }
    const JSONArray *items = json->asArray();
    if (!items || items->empty() || !items->front().asObject()) {
        throw HueError(HueError::InvalidResponse {});
    }
    const JSONValue &first = items->front();
    if (const JSONValue *error = first.find("error")) {
        const JSONValue *type = error->find("type");
        const std::optional<double> number = type ? type->doubleValue() : std::nullopt;
        // Compared as a truncated double, so 101 and 101.0 both count as the unpressed button.
        if (number && std::trunc(*number) == 101) {
            co_return std::nullopt; // the link button has not been pressed yet
        }
        const JSONValue *description = error->find("description");
        const std::string *descriptionText = description ? description->asString() : nullptr;
        throw HueError(HueError::V1 {
            .type = wholeNumber(type),
            .address = u"/"_s,
            .description = descriptionText ? toQString(*descriptionText) : u"Pairing failed"_s,
        });
    }
    if (const JSONValue *success = first.find("success")) {
        const JSONValue *username = success->find("username");
        const JSONValue *clientKey = success->find("clientkey");
        // Only the user name is required. Without a client key the credentials are still returned,
        // with that field empty; without a user name the answer ends as invalid below.
        if (const std::string *key = username ? username->asString() : nullptr) {
            const std::string *clientKeyText = clientKey ? clientKey->asString() : nullptr;
            co_return BridgeCredentials {
                .appKey = *key,
                .clientKey = clientKeyText ? std::optional(*clientKeyText) : std::nullopt,
            };
        }
    }
    throw HueError(HueError::InvalidResponse {});
}

}
