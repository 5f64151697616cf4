#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/ResourceType.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/network/EventBacklog.h"

namespace pellanor
{

class BridgeTrustEvaluator;
class EventStream;
class RequestChannels;

// The bytes that the answers of one client hold between them while they arrive.
struct AnswerBudget
{
    qint64 held = 0;
};

// The answer of the resource interface.
struct HueResponse
{
    JSONArray data; // the items of "data"
    std::vector<std::string> errors; // the "description" texts of "errors", in order

    // The data items that read as {"rid", "rtype"}, in order.
    std::vector<ResourceRef> refs() const;
    bool operator==(const HueResponse &) const = default;
};

// One HTTP answer as it came.
struct RawResponse
{
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first field of that name, compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// The HTTPS client of one bridge: the resource interface under "/clip/v2", the older interface under
// "/api/<key>", "/auth/v1" and the event stream. Every connection's certificate is judged by the client's trust
// evaluator. No proxy, cache or cookies are used and redirects are never followed, so the key never travels to
// another host. Requests may run at once; each awaits its answer without blocking the thread.
//
// Failures are thrown: HueError for what the client's own checks find, TransportError for the transport (or the
// certificate refusal that caused it, as a HueError), JSONCodingError for bodies that cannot be written or read.
class HueClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HueClient)

public:
    using PinLearned = std::function<void(const QString &fingerprint)>;
    using PublicConfig = BridgePublicConfig;

    // Idle limits: the longest wait for more data of one request, and of the event stream. A request that waits
    // longer fails with TransportError(TimeoutError).
    static constexpr std::chrono::milliseconds requestTimeout { 15'000 };
    static constexpr std::chrono::milliseconds streamTimeout { 600'000 };
    // The longest a request may take as a whole, however steadily its answer trickles in (the event stream has
    // none). It also fails with TransportError(TimeoutError).
    static constexpr std::chrono::milliseconds requestDeadline { 60'000 };
    // Larger answers are refused. The largest answer the program reads is the resource list of a very large home
    // (2,000 lights and 8,000 scenes: about 20 MB; the older interface's whole state of that home is under 2 MB),
    // so this leaves it room twice over while a peer that never ends its answer costs less than 64 MB in all. The
    // cap holds for the answers of a client together: one that would take them past it is refused, so answers side
    // by side hold no more than the cap, and one read buffer for each of its connections.
    static constexpr qint64 maxAnswerBytes = 40 * 1024 * 1024;
    // The most of an answer a connection holds before it stops reading its socket, so a peer that sends faster
    // than the program reads is slowed by TCP instead of being held in memory.
    static constexpr qint64 readBufferBytes = 32 * 1024;
    // The same for the event stream, which a flood of small events fills in one go.
    static constexpr qint64 streamBufferBytes = 256 * 1024;

    // Without a bridge id the client only probes: any certificate is accepted and recorded (a pin is ignored).
    HueClient(QString host, std::optional<QString> bridgeID = std::nullopt,
        std::optional<QString> appKey = std::nullopt, std::optional<QString> pinnedSHA256 = std::nullopt,
        PinLearned onPinLearned = {}, QObject *parent = nullptr);
    ~HueClient() override;

    // Shorter idle limits, for tests that cannot wait for the real ones.
    void setIdleTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds stream);
    void setRequestDeadline(std::chrono::milliseconds deadline);

    QString host() const { return m_host; }
    std::optional<QString> bridgeID() const { return m_bridgeID; }
    bool hasAppKey() const { return m_appKey.has_value(); }
    const std::shared_ptr<BridgeTrustEvaluator> &trust() const { return m_trust; }

    // The host as it goes into a URL: trimmed, without an IPv6 zone, a bare IPv6 address in brackets. A host
    // followed by ":port" (one colon, digits after it) keeps its port.
    static QString urlHost(const QString &host);
    QString urlHost() const { return urlHost(m_host); }
    // "https://" and the URL host; a URL that can never resolve when none can be formed.
    QUrl baseURL() const;

    // One request; the status is not judged. `path` is resolved against the base URL and may hold
    // percent-encoded segments.
    // `idleTimeout` replaces the client's own for this request.
    QCoro::Task<RawResponse> raw(QByteArray method, QString path, std::optional<JSONValue> body = std::nullopt,
        bool authenticated = true, std::optional<std::chrono::milliseconds> idleTimeout = std::nullopt);
    // The resource interface; `path` below "/clip/v2".
    QCoro::Task<HueResponse> v2(QByteArray method, QString path, std::optional<JSONValue> body = std::nullopt);
    QCoro::Task<JSONArray> getAll();
    // The answer of "/resource" as it came, for a reader that works from its bytes. A refusal throws as v2()
    // does; a success answer is not read here, so one that is not JSON is the caller's to refuse.
    QCoro::Task<QByteArray> getAllBytes();
    // What v2() makes of an answer: its items and sentences, or the failure it reports.
    static HueResponse readV2Answer(const RawResponse &answer);
    // The same for an answer already read as a tree (nullopt, with the reader's error, when it was not JSON).
    static HueResponse readV2Tree(int status, std::optional<JSONValue> parsed, const JSONError &readError);
    QCoro::Task<JSONArray> get(ResourceType type, std::optional<std::string> id = std::nullopt);
    QCoro::Task<HueResponse> put(ResourceType type, std::string id, JSONValue body);
    QCoro::Task<HueResponse> post(ResourceType type, JSONValue body);
    QCoro::Task<HueResponse> deleteResource(ResourceType type, std::string id);
    // The older interface; `path` below "/api/<key>". Returns the parsed answer (null when it is not JSON).
    QCoro::Task<JSONValue> v1(QByteArray method, QString path, std::optional<JSONValue> body = std::nullopt);
    // The application id from the "hue-application-id" field of "/auth/v1".
    QCoro::Task<QString> applicationID();
    // Opens the event stream; the request starts at once. Events not taken wait up to `backlog`.
    std::unique_ptr<EventStream> events(EventBacklog::Limit backlog = {});

    // Asks an address whether a bridge answers there and who it is; the certificate it presented becomes the
    // returned fingerprint.
    static QCoro::Task<BridgeInfo> probe(QString host);
    // One pairing attempt; nullopt while the link button has not been pressed.
    static QCoro::Task<std::optional<BridgeCredentials>> pair(BridgeInfo bridge, QString deviceType);

    // Ids of the resource interface are plain: letters, digits, "-", "_", "." and "~", and not "." or "..".
    static bool isPlainID(std::string_view id);
    // The URL a request path reaches from `base`: only the base's own scheme, host and port, so the key header
    // never goes elsewhere ("//host/…", "https://other/…", "http:…" and their encoded forms are refused).
    static std::optional<QUrl> requestURL(const QUrl &base, const QString &path);
    // A path with the segment after "/api/" replaced, for showing a path of the older interface.
    static QString maskApplicationKey(const QString &path);

    // Called with an answer's size on the thread that reads it as a tree, for tests that check which thread that
    // is. Null to stop.
    using ReadWatch = void (*)(qsizetype bytes);
    static void setReadWatch(ReadWatch watch);

signals:
    // A request came back with an HTTP status, whatever it was: the bridge answers.
    void answered(int status);
    // A request got no answer at all (it timed out, or no connection could be made; not when the bridge closed
    // it); `write` for any method but GET.
    void unanswered(bool write);

private:
    static JSONValue readV1Answer(const RawResponse &answer, const QString &normalized);
    static QString resourcePath(const ResourceType &type, const std::optional<std::string> &id);

    QString m_host;
    std::optional<QString> m_bridgeID;
    std::optional<QString> m_appKey;
    std::shared_ptr<BridgeTrustEvaluator> m_trust;
    std::chrono::milliseconds m_requestTimeout = requestTimeout;
    std::chrono::milliseconds m_streamTimeout = streamTimeout;
    std::chrono::milliseconds m_requestDeadline = requestDeadline;
    RequestChannels *m_channels; // the requests; the event stream has a connection of its own
    std::shared_ptr<AnswerBudget> m_answers = std::make_shared<AnswerBudget>();
};

}
