#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include "bridge-sim/BridgeAdministration.h"
#include "bridge-sim/Certificate.h"
#include "bridge-sim/Consequences.h"
#include "bridge-sim/ExplorerAnswers.h"
#include "bridge-sim/GroupRules.h"
#include "bridge-sim/LightRules.h"
#include "bridge-sim/ClassicHold.h"
#include "bridge-sim/OlderInterface.h"
#include "bridge-sim/ResourceStore.h"
#include "bridge-sim/WriteAnswers.h"

class QSslServer;
class QTimer;

namespace vantrelisk::sim
{

class ClassicRuleEngine;
class DeviceSearch;
class EntertainmentEndpoint;
class EventPacing;
class HttpConnection;
struct HttpRequest;
struct HttpResponse;

// One request as the simulator received it. The application key never appears in clear: the path segment after
// "/api/" and the "hue-application-key" value are replaced by `maskedKey`.
struct RecordedRequest
{
    QString method;
    QString path; // with its query, if any
    QList<std::pair<QString, QString>> headers; // in arrival order, names as sent
    QByteArray body;
    qint64 arrivalMs = 0; // on the simulator's monotonic clock

    QString header(QStringView name) const; // first field of that name (any case); null when absent
    bool hasHeader(QStringView name) const;
    QJsonObject toJson() const;
};

inline const QString maskedKey = QStringLiteral("***");

// What pairing hands out.
struct Credentials
{
    QString username; // the application key
    QString clientKey; // the entertainment key, 32 upper-case hex digits
};

// How a simulator starts.
struct SimulatorOptions
{
    QString bridgeId; // 16 hex digits; empty: the state's bridge resource, else `BridgeSimulator::defaultBridgeId`
    QString stateFile; // empty: `BridgeSimulator::defaultStateFile()`
    QHostAddress address = QHostAddress(QHostAddress::LocalHost); // must be a loopback address
    quint16 port = 0; // 0: an ephemeral port, read it from `BridgeSimulator::port()`
    QString name = QStringLiteral("Hue Bridge Simulator");
    QString modelId = QStringLiteral("BSB002");
    QString swVersion = QStringLiteral("1967054020");
    QString apiVersion = QStringLiteral("1.67.0");
    int keepAliveIntervalMs = 10'000; // between ": hi" comments on the event stream
    int linkButtonWindowMs = 30'000; // how long the link button stays pressed, as on the bridge
    std::optional<TlsIdentity> identity; // nullopt: a new certificate at every start
    QString classicStateFile; // rules, schedules, CLIP sensors, links; empty: `OlderInterface::defaultStateFile()`
    bool otherApplications = false; // eight other applications' keys and a Matter resource (BridgeAdministration.h)
};

// A Hue bridge on loopback: the resource interface under "/clip/v2", its event stream, the pairing, "/api/config"
// and "/api/<key>/config" of the older interface, and "/auth/v1", over HTTPS with a self-signed certificate named
// after the bridge id. Tests steer it through the controls below; everything runs on the thread that owns it.
class BridgeSimulator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgeSimulator)

public:
    using Options = SimulatorOptions;

    enum class Failure
    {
        forbidden, // 403 with the resource interface's "unauthorized user" error
        unavailable, // 503 with an empty body
        notJson, // 200 with an HTML body
    };
    Q_ENUM(Failure)

    using Clock = std::function<qint64()>; // monotonic milliseconds

    static inline const QString defaultBridgeId = QStringLiteral("001788fffe5a1b2c");
    // The shared home fixture when it exists, else the small seed beside the simulator.
    static QString defaultStateFile();
    static QString seedStateFile();

    explicit BridgeSimulator(Options options = {}, QObject *parent = nullptr);
    ~BridgeSimulator() override;

    // The first start loads the state and makes the certificate; then it listens. On failure returns false and
    // says why in `errorString()`. `stop()` and `start()` again is a bridge restart: the connections are gone, and
    // the port, certificate, keys and resources are those it had.
    bool start();
    void stop(); // closes the port and every connection
    bool isListening() const;
    QString errorString() const { return m_error; }

    QHostAddress address() const { return m_options.address; }
    quint16 port() const { return m_port; } // also after `stop()`: the port a restart comes back on
    QString bridgeId() const { return m_bridgeId; } // lower case, as in the certificate
    QSslCertificate certificate() const { return m_current.certificate; }
    QString certificateSha256() const; // lower-case hex of the DER bytes, the client's pin form

    // Resources.
    QJsonArray resources() const { return m_store.all(); }
    const ResourceStore &store() const { return m_store; }
    std::optional<QJsonObject> resource(const QString &type, const QString &id) const;
    // As if a device changed: merge and send an "update" event, stamped `createdAt` when given (an event the bridge
    // passes on late), else now. False when there is no such resource.
    bool changeResource(const QString &type, const QString &id, const QJsonObject &patch, const QString &createdAt = {});
    // Adds a resource (given "id" kept, else a new UUID) and sends an "add" event; returns its id, or an empty
    // string when it has no string "type" or its id is taken.
    QString addResource(const QJsonObject &resource);
    // One event message of `kind` holding exactly `items` (EventInjection.h).
    void sendEvent(const QString &kind, const QJsonArray &items);
    // Removes a resource and sends a "delete" event. False when there is no such resource.
    bool deleteResource(const QString &type, const QString &id);

    // The older interface's own objects (rules, schedules, CLIP sensors, resource links) and its canned answers.
    OlderInterface &older() { return m_older; }
    // The configuration's name, firmware update and whitelist, and types left out of the full listing.
    BridgeAdministration &administration() { return m_administration; }
    ClassicHold &classicHold() { return m_classicHold; }
    // Runs the classic schedules due up to `utc` on the clock of the configured zone, each command as if its
    // address had been sent; the first call only starts the clock. startScheduleClock() calls it every second
    // with the rule engine's wall clock, and the control port after each change of that clock.
    void runSchedulesUntil(const QDateTime &utc);
    void startScheduleClock();
    // How writes to lights and devices are checked and carried out (see LightRules.h).
    LightRules &lightRules() { return *m_lightRules; }
    // The older interface's rule engine, the devices that feed it (presses, presence, light level) and its wall
    // clock (see ClassicRuleEngine.h).
    ClassicRuleEngine &classicRules() { return *m_classicRules; }

    // Application keys and the link button.
    void pressLinkButton(); // open for `linkButtonWindowMs` from now
    bool isLinkButtonOpen() const;
    Credentials addApplicationKey(const QString &deviceType); // pairs without the link button
    bool revokeApplicationKey(const QString &key); // its later requests get 403; open streams stay open
    bool isApplicationKeyValid(const QString &key) const;

    // The event stream.
    int eventStreamCount() const;
    void dropEventStreams(); // aborts each stream's connection
    void closeEventStreams(); // ends each stream's response cleanly

    // Failures.
    void failNextRequests(Failure failure, int count); // any path, including the event stream
    int pendingFailures() const { return m_failuresLeft; }
    void setResponseDelay(int ms); // every later answer, the stream's head included
    // Writes (PUT, POST and DELETE under "/clip/v2/resource"). The next `count` are refused with `status` and the
    // bridge's error body, changing nothing; status 0 drops the connection without an answer.
    void refuseNextWrites(int status, int count = 1);
    // The next `count` are carried out and answered with `status` and these descriptions in "errors" beside
    // "data", as a bridge answers a write it carried out only in part.
    void answerNextWritesWithErrors(const QStringList &descriptions, int status = 207, int count = 1);
    // The `nth` request (from 1) with this method and a path starting with `pathPrefix`, counted from now, is
    // refused with `status` (0: the connection is dropped), or carried out with `descriptions` beside "data".
    void failRequest(const QByteArray &method, const QString &pathPrefix, int nth, int status);
    void answerRequestWithErrors(const QByteArray &method, const QString &pathPrefix, int nth,
        const QStringList &descriptions, int status = 207);
    // Every later request with this method and a path starting with `pathPrefix` is refused with `status` (as a
    // bridge that cannot answer its classic interface), until `stopRefusingRequests`; with `wholePath`, only a
    // request for `pathPrefix` itself (the full classic state, not its lists).
    void refuseRequests(const QByteArray &method, const QString &pathPrefix, int status, bool wholePath = false);
    void stopRefusingRequests();
    // While off, the bridge answers nothing: requests are taken and recorded but never answered, and the event
    // streams stay open with nothing on them, not even their keep-alive, as a bridge that has hung.
    void setAnswering(bool answering);
    bool isAnswering() const { return !m_silent; }
    // Presents a new certificate on a new key, named `commonName` (nullopt: the bridge id; empty: no common
    // name), and closes every open connection so that the next request meets it. Returns its SHA-256, or an
    // empty string when it cannot be made.
    QString presentNewCertificate(const std::optional<QString> &commonName = std::nullopt);
    void presentOriginalCertificate();

    // Recorded requests, oldest first; the newest `maxRecordedRequests` are kept.
    static constexpr qsizetype maxRecordedRequests = 10'000;
    QList<RecordedRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // Byte-for-byte answers for the next requests (see ExplorerAnswers.h).
    ExplorerAnswers &explorer() { return m_explorer; }

    // What the bridge does after a change, and its limit of requests in flight.
    Consequences &consequences() { return m_consequences; }

    // The entertainment stream: area actions and the DTLS endpoint (see EntertainmentEndpoint.h).
    EntertainmentEndpoint &entertainment() { return *m_entertainment; }
    // The Zigbee search and the devices queued to join during one (DeviceSearch.h).
    DeviceSearch &deviceSearch() { return *m_deviceSearch; }
    // Batching and holding back of events (see EventPacing.h).
    EventPacing &eventPacing() { return *m_eventPacing; }

    void setClock(Clock clock); // for arrival times and the link button's window
    qint64 now() const { return m_clock(); }

signals:
    void requestRecorded();
    void eventStreamsChanged(); // a stream opened or ended: read `eventStreamCount()`

private:
    struct ApplicationKey
    {
        QString key;
        QString clientKey;
        QString applicationId;
        QString deviceType;
        QString created; // older interface's local time text
        QString lastUsed;
    };
    struct Reply; // an answer, or the head of an event stream

    bool load();
    void accept(QSslServer *server);
    void handle(HttpConnection *connection, const HttpRequest &request);
    void record(const HttpRequest &request);
    Reply route(const HttpRequest &request);
    Reply routeResource(const HttpRequest &request, const QStringList &segments);
    Reply routeOlder(const HttpRequest &request, const QStringList &segments);
    Reply pair(const HttpRequest &request);
    Reply applicationId(const HttpRequest &request);
    Reply eventStream(const HttpRequest &request);
    void deliver(HttpConnection *connection, const Reply &reply);

    QJsonObject publicConfig() const;
    QJsonObject fullConfig() const;
    ApplicationKey *validKey(const QString &key);
    void publish(const QString &kind, const QJsonArray &data, const QString &createdAt = {});
    void sendEvents(const QJsonArray &events); // one message
    void sendToStreams(const QByteArray &chunk);
    void closeConnections();
    void applyCertificate();

    Options m_options;
    QString m_error;
    bool m_loaded = false;
    QString m_bridgeId;
    quint16 m_port = 0;
    ResourceStore m_store;
    QList<QSslServer *> m_servers;
    QList<QPointer<HttpConnection>> m_connections;
    QList<QPointer<HttpConnection>> m_streams;
    QTimer *m_keepAlive = nullptr;
    TlsIdentity m_original;
    TlsIdentity m_current;
    QList<ApplicationKey> m_keys;
    std::optional<qint64> m_linkButtonPressedAt;
    Failure m_failure = Failure::forbidden;
    int m_failuresLeft = 0;
    int m_delayMs = 0;
    bool m_silent = false;
    WriteAnswers m_writeAnswers;
    Consequences m_consequences;
    int m_answering = 0; // requests whose delayed answer is still to come
    RequestTraps m_traps;
    QList<RecordedRequest> m_requests;
    Clock m_clock;
    quint64 m_eventSequence = 0;
    OlderInterface m_older;
    BridgeAdministration m_administration;
    ExplorerAnswers m_explorer;
    ClassicHold m_classicHold;
    std::optional<QDateTime> m_schedulesRunTo;
    std::unique_ptr<EntertainmentEndpoint> m_entertainment;
    EventPacing *m_eventPacing = nullptr;
    LightRules *m_lightRules = nullptr; // a child
    ClassicRuleEngine *m_classicRules = nullptr; // a child
    DeviceSearch *m_deviceSearch = nullptr; // a child
};

}
