/*
 * Serves a simulated bridge over TLS on loopback. start() loads the state once, opens the servers
 * and gives them the certificate; accept() wraps each socket, and its requests pass through
 * record(), the prepared failures, route() and deliver(). Resource changes made through
 * changeResource(), addResource() and deleteResource() alter m_store and publish an event, which
 * m_eventPacing hands to sendEvents() for the open streams. Keys live in m_keys, and validKey()
 * guards both interfaces. m_clock times requests and the link button and can be replaced.
 */
#include "BridgeSimulator.h"

#include <chrono>
#include <utility>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include "bridge-sim/Answers.h"
#include "bridge-sim/ClassicRuleEngine.h"
#include "bridge-sim/DeviceSearch.h"
#include "bridge-sim/ReplacementWrites.h"
#include "bridge-sim/EntertainmentAreas.h"
#include "bridge-sim/SmartScenes.h"
#include "bridge-sim/EntertainmentEndpoint.h"
#include "bridge-sim/EventPacing.h"
#include "bridge-sim/HttpConnection.h"
#include "bridge-sim/SceneBehaviour.h"
#include "bridge-sim/SensorReadings.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

// With `stream` set, the response is only the head, and deliver() keeps the connection open as an
// event stream.
struct BridgeSimulator::Reply
{
    HttpResponse response;
    bool stream = false;
};

namespace
{

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString randomText(QStringView alphabet, int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        // bounded(n) gives 0 to n - 1, so the index always fits; the alphabet must not be empty.
        text += alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))];
    }
    return text;
}

// The older interface writes times without a zone.
QString olderTime(const QDateTime &time)
{
    return time.toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

// The older interface reports errors with status 200 in an array of error items.
HttpResponse olderError(int type, const QString &address, const QString &description)
{
    const QJsonObject error { { u"type"_s, type }, { u"address"_s, address }, { u"description"_s, description } };
    return HttpResponse::json(200, QJsonDocument(QJsonArray { QJsonObject { { u"error"_s, error } } }));
}

// Valid JSON that is not an object, such as an array, counts as no body too.
std::optional<QJsonObject> bodyObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

qint64 steadyMs()
{
    // The steady clock does not jump when the system time is set. Its zero point is arbitrary, so
    // only differences between two values mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The bridge derives its id from its MAC address by putting "fffe" in the middle.
QString macFromBridgeId(const QString &id)
{
    // "001122fffe334455" becomes "001122334455" and then "00:11:22:33:44:55".
    const QString hex = id.left(6) + id.right(6);
    QStringList pairs;
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        pairs.append(hex.mid(i, 2));
    }
    return pairs.join(u':');
}

}

QString RecordedRequest::header(QStringView name) const
{
    // The first field of that name wins. An empty text can mean a missing header or an empty one;
    // hasHeader() tells them apart.
    for (const auto &[field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::hasHeader(QStringView name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QJsonObject RecordedRequest::toJson() const
{
    QJsonArray headerList;
    for (const auto &[name, value] : headers) {
        // Pairs in an array keep the order and any repeated names, which an object keyed by name
        // would lose.
        headerList.append(QJsonArray { name, value });
    }
    return QJsonObject {
        { u"method"_s, method },
        { u"path"_s, path },
        { u"headers"_s, headerList },
        { u"body"_s, QString::fromUtf8(body) },
        { u"arrivalMs"_s, arrivalMs },
    };
}

QString BridgeSimulator::seedStateFile()
{
    // The path is fixed at build time through a macro.
    return QStringLiteral(BRIDGE_SIM_SEED);
}

QString BridgeSimulator::defaultStateFile()
{
    const QString home = QStringLiteral(VRK_FIXTURES_DIR) + u"/home.json"_s;
    // A recorded home in the fixtures directory takes precedence; the seed is used when there is
    // none.
    return QFileInfo::exists(home) ? home : seedStateFile();
}

// The administration gets a lambda that reads m_clock at each call, not a copy of the clock, so
// setClock() reaches it as well.
BridgeSimulator::BridgeSimulator(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(steadyMs)
    , m_administration([this] { return m_clock(); }, [this](const QString &key) { return revokeApplicationKey(key); })
    , m_entertainment(std::make_unique<EntertainmentEndpoint>(*this))
    , m_lightRules(new LightRules(*this))
    , m_classicRules(new ClassicRuleEngine(*this))
    , m_deviceSearch(new DeviceSearch(*this, this))
{
    if (m_options.otherApplications) {
        m_administration.addOtherApplications();
    }
    m_keepAlive = new QTimer(this);
    // A line that starts with a colon is a comment in an event stream: clients ignore it, but it
    // keeps the connection in use. The timer starts ticking only in start().
    connect(m_keepAlive, &QTimer::timeout, this, [this] { sendToStreams(": hi\n\n"); });
    // publish() only pushes events; they reach the streams when the pacing calls back with a
    // batch.
    m_eventPacing = new EventPacing([this](const QJsonArray &events) { sendEvents(events); }, this);
    auto *smartSceneClock = new QTimer(this); // running smart scenes move to each timeslot as it starts
    // A timeslot's start is therefore noticed up to about half a minute late.
    smartSceneClock->setInterval(30'000);
    connect(smartSceneClock, &QTimer::timeout, this, [this] { advanceSmartScenes(*this, QDateTime::currentDateTime()); });
    smartSceneClock->start();
}

BridgeSimulator::~BridgeSimulator()
{
    // Connections go first. The entertainment endpoint is then destroyed by hand, while m_store
    // and the other members that its last changes reach still exist.
    stop();
    m_entertainment.reset(); // it changes resources as it goes
}

bool BridgeSimulator::start()
{
    // Makes start() usable as a restart: the old servers let go of their port before it is opened
    // again.
    stop();
    m_error.clear();
    // Tested before anything is loaded or opened, so a refused address leaves only m_error
    // changed.
    if (!m_options.address.isLoopback()) {
        m_error = u"the simulator listens on loopback only, not on "_s + m_options.address.toString();
        return false;
    }
    // The state is read once. A later start() goes on with the resources and keys as they are now.
    if (!m_loaded && !load()) {
        return false;
    }

    QList<QHostAddress> addresses { m_options.address };
    if (m_options.address == QHostAddress(QHostAddress::LocalHost)) {
        addresses.append(QHostAddress(QHostAddress::LocalHostIPv6)); // "localhost" may resolve to either
    }
    // A restart comes back on the port it had, as a bridge keeps its address.
    quint16 port = m_options.port != 0 ? m_options.port : m_port;
    for (const QHostAddress &address : addresses) {
        auto *server = new QSslServer(this);
        server->setHandshakeTimeout(10'000);
        connect(server, &QSslServer::pendingConnectionAvailable, this, [this, server] { accept(server); });
        if (!server->listen(address, port)) {
            // m_servers is still empty only while the first address is being tried, so only its
            // failure ends the start.
            if (m_servers.isEmpty()) {
                m_error = u"cannot listen on "_s + address.toString() + u" port "_s + QString::number(port) + u": "_s
                    + server->errorString();
                delete server;
                return false;
            }
            delete server; // the second address is a convenience
            continue;
        }
        // With port 0 the system picks a free one for the first address, say 50123, and the second
        // address then has to use 50123 too, so both answer on one number.
        port = server->serverPort();
        m_servers.append(server);
    }
    m_port = port;
    m_entertainment->listen(m_options.address);
    // Comes after the loop, because it sets the certificate on the servers found in m_servers.
    applyCertificate();
    m_keepAlive->start(m_options.keepAliveIntervalMs);
    return true;
}

bool BridgeSimulator::load()
{
    const QString path = m_options.stateFile.isEmpty() ? defaultStateFile() : m_options.stateFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = u"cannot read the state file "_s + path + u": "_s + file.errorString();
        return false;
    }
    QString problem;
    std::optional<ResourceStore> store = ResourceStore::fromJson(file.readAll(), &problem);
    if (!store) {
        m_error = u"state file "_s + path + u": "_s + problem;
        return false;
    }

    // The id given in the options wins, then the one in the state file, then the default. Either
    // letter case passes the test below; the lower-case form is what gets stored.
    QString id = m_options.bridgeId.isEmpty() ? store->bridgeId() : m_options.bridgeId;
    if (id.isEmpty()) {
        id = defaultBridgeId;
    }
    static const QRegularExpression bridgeIdForm(u"^[0-9a-fA-F]{16}$"_s);
    if (!bridgeIdForm.match(id).hasMatch()) {
        m_error = u"a bridge id is 16 hexadecimal digits, not "_s + id;
        return false;
    }
    // An identity given in the options is used as it is; otherwise one is made for this bridge id.
    std::optional<TlsIdentity> identity
        = m_options.identity ? m_options.identity : makeSelfSignedIdentity(id.toLower(), &problem);
    if (!identity) {
        m_error = u"cannot make the certificate: "_s + problem;
        return false;
    }

    const QString classic
        = m_options.classicStateFile.isEmpty() ? OlderInterface::defaultStateFile() : m_options.classicStateFile;
    if (!classic.isEmpty() && !m_older.seedFromFile(classic, &problem)) {
        m_error = problem;
        return false;
    }
    // The classic state's other applications, kept with the others so a DELETE of their key takes them out.
    const QJsonObject &seeded = m_older.seededWhitelist();
    for (auto it = seeded.begin(); it != seeded.end(); ++it) {
        m_administration.setOtherApplication(it.key(), it.value().toObject());
    }

    // A matter resource from the state file is kept; this one is added only where there is none.
    // Its id is constant, so it stays the same from run to run.
    if (m_options.otherApplications && store->ofType(u"matter"_s).isEmpty()) {
        store->insert(QJsonObject { { u"id"_s, u"5d1c8a3e-7b2f-4e6a-9c0d-1f2e3a4b5c6d"_s }, { u"type"_s, u"matter"_s }, { u"max_fabrics"_s, 16 },
            { u"software_version_string"_s, u"1.3.0"_s }, { u"has_qr_code"_s, true } });
    }
    // Nothing from here on can fail. m_store is replaced only now and m_loaded is set last, so
    // after a failed load the next start() tries again. The scene and rule helpers are told once
    // the new store is in place.
    m_store = std::move(*store);
    m_consequences.scenesChanged();
    m_classicRules->stateLoaded();
    m_bridgeId = id.toLower();
    m_store.setBridgeId(m_bridgeId);
    // m_original stays as it is from here, so presentOriginalCertificate() can return to it after
    // m_current has changed.
    m_original = *identity;
    m_current = *identity;
    m_loaded = true;
    return true;
}

// Keys, resources and m_port are left alone, which lets a following start() come back as the same
// bridge.
void BridgeSimulator::stop()
{
    m_keepAlive->stop();
    closeConnections();
    for (QSslServer *server : std::as_const(m_servers)) {
        server->close();
        delete server;
    }
    m_servers.clear();
}

bool BridgeSimulator::isListening() const
{
    return !m_servers.isEmpty();
}

QString BridgeSimulator::certificateSha256() const
{
    return sha256Hex(m_current.certificate);
}

void BridgeSimulator::applyCertificate()
{
    // Only handshakes that begin afterwards use the new certificate. Open connections keep the one
    // they started with, so callers that swap the identity close them too.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_current.certificate);
    configuration.setPrivateKey(m_current.key);
    // Clients are not asked for a certificate; they identify themselves by application key.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    for (QSslServer *server : std::as_const(m_servers)) {
        server->setSslConfiguration(configuration);
    }
}

void BridgeSimulator::closeConnections()
{
    // Works on a copy, because a closing connection runs the handler from accept(), which removes
    // it from m_connections.
    const QList<QPointer<HttpConnection>> connections = m_connections;
    for (const QPointer<HttpConnection> &connection : connections) {
        if (connection) {
            connection->abort();
        }
    }
    m_connections.clear();
    // Streams already taken out by that handler have been signalled there; this covers only those
    // still listed.
    if (!m_streams.isEmpty()) {
        m_streams.clear();
        emit eventStreamsChanged();
    }
}

void BridgeSimulator::accept(QSslServer *server)
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (server->hasPendingConnections()) {
        QTcpSocket *socket = server->nextPendingConnection();
        if (!socket) {
            continue;
        }
        auto *connection = new HttpConnection(
            socket, [this](HttpConnection *from, const HttpRequest &request) { handle(from, request); }, this);
        m_connections.append(connection);
        // A closed connection leaves both lists. removeAll() tells whether it was a stream, so the
        // signal is sent only when the number of streams really changed.
        connect(connection, &HttpConnection::closed, this, [this, connection] {
            m_connections.removeAll(connection);
            if (m_streams.removeAll(connection) > 0) {
                emit eventStreamsChanged();
            }
        });
    }
}

void BridgeSimulator::record(const HttpRequest &request)
{
    RecordedRequest recorded;
    recorded.method = QString::fromLatin1(request.method);
    recorded.path = QString::fromUtf8(request.target);
    static const QRegularExpression keyInPath(u"^/api/(?!config(?:[/?]|$))[^/?]+"_s);
    // In "/api/<key>/lights" only the key is replaced. "/api/config" stays readable, since there
    // "config" stands where a key would; the lookahead lets it through only as a whole segment, so
    // "/api/configx" is masked.
    recorded.path.replace(keyInPath, u"/api/"_s + maskedKey);
    for (const auto &[name, value] : request.headers) {
        const QString field = QString::fromLatin1(name);
        const bool secret = field.compare(u"hue-application-key"_s, Qt::CaseInsensitive) == 0;
        recorded.headers.append({ field, secret ? maskedKey : QString::fromUtf8(value) });
    }
    recorded.body = request.body;
    recorded.arrivalMs = m_clock();
    m_requests.append(std::move(recorded));
    // One request is added per call, so removing one is enough to keep the limit; the oldest goes.
    if (m_requests.size() > maxRecordedRequests) {
        m_requests.removeFirst();
    }
    emit requestRecorded();
}

void BridgeSimulator::handle(HttpConnection *connection, const HttpRequest &request)
{
    record(request);
    // Tested after record(), so unanswered requests show up in the recording as well.
    if (m_silent) {
        return; // the connection stays open and unanswered until its client gives up
    }
    Reply reply;
    // Event streams stay open for long, so they do not count towards the load and do not use up a
    // canned answer.
    const bool counted = !request.path.startsWith("/eventstream");
    // m_answering is the number of counted answers still waiting out their delay. A refusal is
    // sent at once, without a delay of its own.
    if (counted && m_consequences.refuses(m_answering)) {
        deliver(connection, Reply { .response = resourceError(429, u"Too many requests"_s), .stream = false });
        return;
    }
    // A prepared failure takes the place of routing, so the request changes nothing. After
    // failNextRequests(Failure::unavailable, 2) the next two requests get 503 and the third goes
    // on as usual; event stream requests use up failures too.
    if (m_failuresLeft > 0) {
        --m_failuresLeft;
        switch (m_failure) {
        case Failure::forbidden:
            reply.response = resourceError(403, u"unauthorized user"_s);
            break;
        case Failure::unavailable:
            reply.response = HttpResponse::empty(503);
            break;
        case Failure::notJson:
            reply.response = HttpResponse { .status = 200,
                .contentType = "text/html",
                .body = "<html><body>Bridge busy</body></html>",
                .headers = {} };
            break;
        }
    } else if (auto canned = counted ? m_explorer.takeCanned() : std::nullopt) {
        reply.response = std::move(*canned);
    } else if (const auto trapped = m_traps.takeFailure(request)) {
        // A trap without a response cuts the connection, so the client gets no HTTP answer at all.
        if (!*trapped) {
            connection->abort();
            return;
        }
        reply.response = **trapped;
    } else if (const auto refusal = m_writeAnswers.takeRefusal(request)) {
        if (!refusal->response) {
            connection->abort();
            return;
        }
        reply.response = *refusal->response;
    } else {
        // The batch lives until the end of this block and so spans the routing and both
        // amendments.
        Consequences::Batch batch(m_consequences, *this);
        reply = route(request);
        m_writeAnswers.amend(request, reply.response);
        m_traps.amend(request, reply.response);
    }
    // When take() returns true, the answer is sent by the callback, not here. The request has
    // already taken effect by then, and the QPointer covers a client that has gone in the
    // meantime.
    if (m_classicHold.take(request, [this, held = QPointer(connection), reply] {
            if (held) {
                deliver(held, reply);
            }
        })) {
        return;
    }
    if (m_delayMs <= 0) {
        deliver(connection, reply);
        return;
    }
    QPointer<HttpConnection> target(connection);
    // Only the answer is late; the change itself is done. The count goes down when the timer fires
    // even if the client has left, or it would creep up and cause refusals for good.
    m_answering += counted ? 1 : 0;
    QTimer::singleShot(m_delayMs, this, [this, target, reply, counted] {
        m_answering -= counted ? 1 : 0;
        if (target) {
            deliver(target, reply);
        }
    });
}

void BridgeSimulator::deliver(HttpConnection *connection, const Reply &reply)
{
    if (!reply.stream) {
        connection->respond(reply.response);
        return;
    }
    // The head goes out before the connection joins m_streams, so no event can get ahead of it.
    connection->startStream(reply.response);
    m_streams.append(connection);
    emit eventStreamsChanged();
    connection->sendChunk(": hi\n\n"); // the bridge greets every new listener
}

void BridgeSimulator::runSchedulesUntil(const QDateTime &utc)
{
    // Each call covers the span since the one before: 10:00:00 to 10:00:01, then 10:00:01 to
    // 10:00:02. The first call has no start and only sets the mark.
    const std::optional<QDateTime> from = std::exchange(m_schedulesRunTo, utc);
    const QString zoneID = m_store.timeZone();
    // An empty or unknown zone name falls back to UTC.
    const QTimeZone zone = zoneID.isEmpty() ? QTimeZone::utc() : QTimeZone(zoneID.toUtf8());
    if (!from) {
        return;
    }
    for (const DueCommand &due : m_older.runSchedules(*from, utc, zone.isValid() ? zone : QTimeZone::utc())) {
        HttpRequest request;
        request.method = due.command.value(u"method"_s).toString(u"PUT"_s).toLatin1();
        request.path = due.command.value(u"address"_s).toString().toUtf8();
        request.target = request.path;
        request.body = QJsonDocument(due.command.value(u"body"_s).toObject()).toJson(QJsonDocument::Compact);
        // Goes straight to route(), so a schedule's command is neither recorded nor delayed nor
        // hit by a prepared failure. Its answer is dropped, as no client waits for it.
        route(request);
    }
}

void BridgeSimulator::startScheduleClock()
{
    // On a first run this only sets the starting mark, so schedules due before now are not caught
    // up.
    runSchedulesUntil(m_classicRules->utcNow());
    auto *tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, [this] { runSchedulesUntil(m_classicRules->utcNow()); });
    tick->start(1000);
}

BridgeSimulator::Reply BridgeSimulator::route(const HttpRequest &request)
{
    // Empty parts are skipped, so a trailing slash makes no difference: "/clip/v2/resource/" and
    // "/clip/v2/resource" both give three segments.
    const QStringList segments
        = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path)).split(u'/', Qt::SkipEmptyParts);
    if (segments.size() >= 3 && segments[0] == u"clip"_s && segments[1] == u"v2"_s && segments[2] == u"resource"_s) {
        return routeResource(request, segments);
    }
    if (segments == QStringList { u"eventstream"_s, u"clip"_s, u"v2"_s }) {
        return eventStream(request);
    }
    if (!segments.isEmpty() && segments[0] == u"api"_s) {
        return routeOlder(request, segments);
    }
    if (segments == QStringList { u"auth"_s, u"v1"_s }) {
        return applicationId(request);
    }
    if (segments == QStringList { u"description.xml"_s } && request.method == "GET") {
        return { .response = ExplorerAnswers::description(m_options.name, m_options.modelId, m_bridgeId), .stream = false };
    }
    return { .response = HttpResponse::empty(404), .stream = false };
}

// Finding a key also marks it as used now, which the whitelist shows. The pointer leads into
// m_keys and holds only until that list changes.
BridgeSimulator::ApplicationKey *BridgeSimulator::validKey(const QString &key)
{
    if (key.isEmpty()) {
        return nullptr;
    }
    for (ApplicationKey &entry : m_keys) {
        if (entry.key == key) {
            entry.lastUsed = olderTime(QDateTime::currentDateTimeUtc());
            return &entry;
        }
    }
    return nullptr;
}

BridgeSimulator::Reply BridgeSimulator::routeResource(const HttpRequest &request, const QStringList &segments)
{
    auto answer = [](HttpResponse response) { return Reply { .response = std::move(response), .stream = false }; };
    if (!validKey(QString::fromUtf8(request.header("hue-application-key")))) {
        return answer(resourceError(403, u"unauthorized user"_s));
    }
    const QByteArray method = request.method;
    // Without a type the path stands for the full listing, which can only be read.
    if (segments.size() == 3) {
        return answer(method == "GET" ? resourceAnswer(200, m_administration.listing(m_store.all()))
                                      : resourceError(405, u"method not allowed"_s));
    }
    const QString type = segments[3];
    // Asked before the known-type test, so a type left out of the listing gives its chosen answer
    // whether or not the store knows it.
    if (method == "GET" && segments.size() == 4) {
        if (std::optional<HttpResponse> leftOut = m_administration.typeAnswer(type)) {
            return answer(std::move(*leftOut));
        }
    }
    // A path is at most "clip/v2/resource/<type>/<id>", which is five segments.
    if (segments.size() > 5 || !m_store.isKnownType(type)) {
        return answer(resourceError(404, u"Not Found"_s));
    }

    // The special writers from here on each return nothing for a request that is not theirs, and
    // the first that answers ends the search. value(4) is empty when the path has no id, as in a
    // create.
    if (type == u"scene"_s && (method == "POST" || method == "PUT")) {
        if (auto handled = sceneWrite(*this, method, segments.value(4), request.body)) {
            return answer(std::move(*handled));
        }
    }

    if (method == "PUT") {
        if (auto handled = m_deviceSearch->write(type, segments.value(4), request.body)) {
            return answer(std::move(*handled));
        }
    }
    if (method == "POST" || method == "PUT" || method == "DELETE") {
        if (auto handled = groupWrite(*this, method, type, segments.value(4), request.body)) {
            return answer(std::move(*handled));
        }
        if (auto handled = entertainmentAreaWrite(*this, method, type, segments.value(4), request.body)) {
            return answer(std::move(*handled));
        }
        if (auto handled = sensorWrite(*this, method, type, segments.value(4), request.body)) {
            return answer(std::move(*handled));
        }
        if (auto handled = smartSceneWrite(*this, method, type, segments.value(4), request.body)) {
            return answer(std::move(*handled));
        }
    }

    if (segments.size() == 4) {
        if (method == "GET") {
            return answer(resourceAnswer(200, m_store.ofType(type)));
        }
        if (method != "POST") {
            return answer(resourceError(405, u"method not allowed"_s));
        }
        std::optional<QJsonObject> body = bodyObject(request.body);
        if (!body) {
            return answer(resourceError(400, u"Body contains invalid JSON"_s));
        }
        // The id and type are set here whatever the client sent, so the type always agrees with
        // the path.
        body->insert(u"id"_s, newUuid());
        body->insert(u"type"_s, type);
        return answer(resourceReference(addResource(*body), type));
    }

    const QString id = segments[4];
    // From here on the resource is known to exist, which the GET below relies on when it reads the
    // result of find() directly.
    if (!m_store.find(type, id)) {
        return answer(resourceError(404, u"Not Found"_s));
    }
    if (method == "GET") {
        return answer(resourceAnswer(200, QJsonArray { *m_store.find(type, id) }));
    }
    if (method == "PUT") {
        std::optional<QJsonObject> body = bodyObject(request.body);
        if (!body) {
            return answer(resourceError(400, u"Body contains invalid JSON"_s));
        }
        // A copy of what the client asked for, taken before the body goes to check(). written()
        // gets this copy on both paths below, and only after the change is made.
        const QJsonObject requested = *body;
        if (auto refused = m_lightRules->check(type, id, *body)) {
            return answer(std::move(*refused));
        }
        if (type == u"entertainment_configuration"_s && body->value(u"action"_s).isString()) {
            // The same header passed validKey() at the top of this method, which is why the caller
            // is used without a null test.
            const ApplicationKey *caller = validKey(QString::fromUtf8(request.header("hue-application-key")));
            switch (m_entertainment->action(
                id, body->value(u"action"_s).toString(), caller->applicationId, caller->clientKey)) {
            case EntertainmentEndpoint::Outcome::accepted:
                return answer(resourceReference(id, type));
            case EntertainmentEndpoint::Outcome::refused:
                return answer(resourceError(503, u"service unavailable"_s));
            case EntertainmentEndpoint::Outcome::busy:
                return answer(resourceError(403, u"another application is streaming"_s));
            }
        }
        // Some writes are carried out in full by the consequences; the plain merge into the store
        // follows only when they decline.
        if (auto handled = m_consequences.write(*this, type, id, *body)) {
            m_lightRules->written(type, id, requested);
            return answer(std::move(*handled));
        }
        changeResource(type, id, *body);
        m_lightRules->written(type, id, requested);
        return answer(resourceReference(id, type));
    }
    if (method == "DELETE") {
        if (type == u"device"_s) {
            // Announced before the delete, while the device can still be looked up in the store.
            m_lightRules->deviceDeleting(id);
        }
        deleteResource(type, id);
        return answer(resourceReference(id, type));
    }
    return answer(resourceError(405, u"method not allowed"_s));
}

BridgeSimulator::Reply BridgeSimulator::eventStream(const HttpRequest &request)
{
    if (request.method != "GET") {
        return { .response = HttpResponse::empty(405), .stream = false };
    }
    if (!validKey(QString::fromUtf8(request.header("hue-application-key")))) {
        return { .response = resourceError(403, u"unauthorized user"_s), .stream = false };
    }
    // Only the head is built here; the body stays empty because deliver() sends the events in
    // chunks as they come.
    HttpResponse head { .status = 200,
        .contentType = "text/event-stream; charset=utf-8",
        .body = {},
        .headers = { { "Cache-Control", "no-cache" } } };
    return { .response = head, .stream = true };
}

BridgeSimulator::Reply BridgeSimulator::routeOlder(const HttpRequest &request, const QStringList &segments)
{
    auto answer = [](HttpResponse response) { return Reply { .response = std::move(response), .stream = false }; };
    const QString method = QString::fromLatin1(request.method);
    // "/api" alone is the pairing address, the one place in the older interface where a POST needs
    // no key.
    if (segments.size() == 1) {
        if (method == u"POST"_s) {
            return pair(request);
        }
        return answer(olderError(4, u"/"_s, u"method, "_s + method + u", not available for resource, /"_s));
    }

    // "/api/<key>/lights/1" leaves "lights" and "1", and error items name the address "/lights/1",
    // without the key.
    const QStringList rest = segments.mid(2);
    const QString address = u"/"_s + rest.join(u'/');
    const bool isConfig = rest == QStringList { u"config"_s };
    // Here "config" stands in the key's place, so this has to be answered before the key is
    // tested.
    if (segments.size() == 2 && segments[1] == u"config"_s && method == u"GET"_s) {
        return answer(HttpResponse::json(200, QJsonDocument(publicConfig())));
    }
    if (!validKey(segments[1])) {
        // Without a valid key the bridge still tells anyone its public facts.
        if (isConfig && method == u"GET"_s) {
            return answer(HttpResponse::json(200, QJsonDocument(publicConfig())));
        }
        return answer(olderError(1, address, u"unauthorized user"_s));
    }
    // The administration has the first say, so a PUT to the configuration is answered there and
    // does not reach the refusal below.
    if (std::optional<HttpResponse> handled = m_administration.handle(method, rest, request.body)) {
        return answer(std::move(*handled));
    }
    if (isConfig) {
        if (method == u"GET"_s) {
            return answer(HttpResponse::json(200, QJsonDocument(fullConfig())));
        }
        return answer(olderError(4, address, u"method, "_s + method + u", not available for resource, "_s + address));
    }
    if (rest == QStringList { u"capabilities"_s } && method == u"GET"_s) {
        return answer(ExplorerAnswers::capabilities(m_store));
    }
    // The older interface works on a snapshot of all resources and the configuration.
    // classicLightAndSceneWrite() then gets the response before it is sent.
    HttpResponse response = m_older.handle(method, rest, request.body, segments[1], m_store.all(), fullConfig());
    classicLightAndSceneWrite(*this, method, rest, request.body, response);
    return answer(std::move(response));
}

BridgeSimulator::Reply BridgeSimulator::pair(const HttpRequest &request)
{
    auto answer = [](HttpResponse response) { return Reply { .response = std::move(response), .stream = false }; };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // Checks run from form to permission: a faulty body gets its own error even while the link
    // button is closed, and a key is made only once all of them have passed.
    if (error.error != QJsonParseError::NoError) {
        return answer(olderError(2, u"/"_s, u"body contains invalid JSON"_s));
    }
    const QJsonObject body = document.object();
    const QJsonValue deviceType = body.value(u"devicetype"_s);
    const QJsonValue generateClientKey = body.value(u"generateclientkey"_s);
    // "generateclientkey" may be left out, but if present it has to be a boolean. A body that is
    // an array gives an empty object above and is turned down here.
    if (!document.isObject() || !deviceType.isString()
        || !(generateClientKey.isUndefined() || generateClientKey.isBool())) {
        return answer(olderError(5, u"/"_s, u"invalid/missing parameters in body"_s));
    }
    // The bridge takes at most 40 characters here and refuses longer names rather than cutting them.
    if (deviceType.toString().isEmpty() || deviceType.toString().size() > 40) {
        return answer(olderError(
            7, u"/devicetype"_s, u"invalid value, "_s + deviceType.toString() + u", for parameter, devicetype"_s));
    }
    if (!isLinkButtonOpen()) {
        return answer(olderError(101, u""_s, u"link button not pressed"_s));
    }
    const Credentials credentials = addApplicationKey(deviceType.toString());
    QJsonObject success { { u"username"_s, credentials.username } };
    // A client key is always made and kept with the entry; the client is told of it only if it
    // asked.
    if (generateClientKey.toBool()) {
        success.insert(u"clientkey"_s, credentials.clientKey);
    }
    return answer(HttpResponse::json(200, QJsonDocument(QJsonArray { QJsonObject { { u"success"_s, success } } })));
}

BridgeSimulator::Reply BridgeSimulator::applicationId(const HttpRequest &request)
{
    // A wrong method and an unknown key end in the same 403.
    const ApplicationKey *key
        = request.method == "GET" ? validKey(QString::fromUtf8(request.header("hue-application-key"))) : nullptr;
    if (!key) {
        return { .response = HttpResponse::empty(403), .stream = false };
    }
    HttpResponse response = HttpResponse::empty(200);
    // The id travels in a header, and the body stays empty.
    response.headers.append({ "hue-application-id", key->applicationId.toLatin1() });
    return { .response = response, .stream = false };
}

QJsonObject BridgeSimulator::publicConfig() const
{
    QJsonObject config {
        { u"name"_s, m_options.name },
        { u"datastoreversion"_s, u"163"_s },
        { u"swversion"_s, m_options.swVersion },
        { u"apiversion"_s, m_options.apiVersion },
        { u"mac"_s, macFromBridgeId(m_bridgeId) },
        { u"bridgeid"_s, m_bridgeId.toUpper() },
        { u"factorynew"_s, false },
        { u"replacesbridgeid"_s, QJsonValue::Null },
        { u"modelid"_s, m_options.modelId },
        { u"starterkitid"_s, u""_s },
    };
    // Applied last, so a name or version changed at run time replaces the one from the options.
    m_administration.decoratePublic(config);
    return config;
}

QJsonObject BridgeSimulator::fullConfig() const
{
    const QDateTime utc = m_classicRules->utcNow();
    QJsonObject whitelist;
    // Only keys paired here are listed at this point; decorateFull() adds those of other
    // applications.
    for (const ApplicationKey &key : m_keys) {
        whitelist.insert(key.key,
            QJsonObject { { u"last use date"_s, key.lastUsed }, { u"create date"_s, key.created },
                { u"name"_s, key.deviceType } });
    }
    QJsonObject config = publicConfig();
    const QString timeZone = m_store.timeZone();
    const QJsonObject rest {
        { u"zigbeechannel"_s, 25 },
        { u"dhcp"_s, true },
        { u"ipaddress"_s, m_options.address.toString() },
        { u"netmask"_s, u"255.0.0.0"_s },
        { u"gateway"_s, m_options.address.toString() },
        { u"proxyaddress"_s, u"none"_s },
        { u"proxyport"_s, 0 },
        { u"UTC"_s, olderTime(utc) },
        { u"localtime"_s, olderTime(m_classicRules->localNow()) },
        { u"timezone"_s, timeZone.isEmpty() ? u"Etc/UTC"_s : timeZone },
        { u"swupdate2"_s,
            QJsonObject {
                { u"checkforupdate"_s, false },
                { u"lastchange"_s, olderTime(utc) },
                { u"bridge"_s, QJsonObject { { u"state"_s, u"noupdates"_s }, { u"lastinstall"_s, olderTime(utc) } } },
                { u"state"_s, u"noupdates"_s },
                { u"autoinstall"_s, QJsonObject { { u"updatetime"_s, u"T14:00:00"_s }, { u"on"_s, true } } },
            } },
        { u"linkbutton"_s, isLinkButtonOpen() },
        { u"portalservices"_s, false },
        { u"analyticsconsent"_s, false },
        { u"portalconnection"_s, u"disconnected"_s },
        { u"portalstate"_s,
            QJsonObject { { u"signedon"_s, false }, { u"incoming"_s, false }, { u"outgoing"_s, false },
                { u"communication"_s, u"disconnected"_s } } },
        { u"internetservices"_s,
            QJsonObject { { u"internet"_s, u"disconnected"_s }, { u"remoteaccess"_s, u"disconnected"_s },
                { u"time"_s, u"disconnected"_s }, { u"swupdate"_s, u"disconnected"_s } } },
        { u"backup"_s, QJsonObject { { u"status"_s, u"idle"_s }, { u"errorcode"_s, 0 } } },
        { u"whitelist"_s, whitelist },
    };
    for (auto it = rest.begin(); it != rest.end(); ++it) {
        config.insert(it.key(), it.value());
    }
    // Has to come last: it edits the "swupdate2" and "whitelist" objects inserted just above, and
    // done earlier its changes would be overwritten by them.
    m_administration.decorateFull(config);
    return config;
}

std::optional<QJsonObject> BridgeSimulator::resource(const QString &type, const QString &id) const
{
    return m_store.find(type, id);
}

bool BridgeSimulator::changeResource(const QString &type, const QString &id, const QJsonObject &patch,
    const QString &createdAt)
{
    // What update() returns is the event's data, not the patch as given. When it returns nothing,
    // no event goes out and no rule is told.
    const std::optional<QJsonObject> change = m_store.update(type, id, patch);
    if (!change) {
        return false;
    }
    // Published before the consequences and rules run, so events that they cause come after the
    // change that set them off.
    publish(u"update"_s, QJsonArray { *change }, createdAt);
    if (type == u"light"_s) {
        m_consequences.lightChanged(*this, id, patch);
    } else if (type == u"scene"_s) {
        m_consequences.scenesChanged();
    }
    m_classicRules->resourceChanged(type, id, patch);
    return true;
}

QString BridgeSimulator::addResource(const QJsonObject &resource)
{
    QJsonObject added = resource;
    // An id given as text is kept, which lets a caller choose it; otherwise a new one is made.
    if (!added.value(u"id"_s).isString()) {
        added.insert(u"id"_s, newUuid());
    }
    // When the store refuses the resource, the empty text tells the caller, and neither an event
    // nor a scene update follows.
    if (!m_store.insert(added)) {
        return {};
    }
    if (added.value(u"type"_s) == u"scene"_s) {
        m_consequences.scenesChanged();
    }
    publish(u"add"_s, QJsonArray { added });
    return added.value(u"id"_s).toString();
}

bool BridgeSimulator::deleteResource(const QString &type, const QString &id)
{
    const std::optional<QJsonObject> removed = m_store.remove(type, id);
    if (!removed) {
        return false;
    }
    if (type == u"scene"_s) {
        m_consequences.scenesChanged();
    }
    // The resource has already left the store, so the event is built from what remove() handed
    // back.
    publish(u"delete"_s, QJsonArray { *removed });
    m_classicRules->resourceDeleted(type, id);
    return true;
}

void BridgeSimulator::publish(const QString &kind, const QJsonArray &data, const QString &createdAt)
{
    // An empty `createdAt` means now, in UTC. Each event gets an id of its own, apart from the ids
    // of the resources in its data.
    const QJsonObject event {
        { u"creationtime"_s, createdAt.isEmpty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODate) : createdAt },
        { u"data"_s, data },
        { u"id"_s, newUuid() },
        { u"type"_s, kind },
    };
    m_eventPacing->push(event);
}

void BridgeSimulator::sendEvents(const QJsonArray &events)
{
    // The message id is "<seconds>:<sequence>", such as "1700000000:5"; the sequence tells apart
    // messages of the same second. Compact JSON has no line breaks and so fits the single data
    // line, and the blank line ends the message.
    const QByteArray message = "id: " + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + ':'
        + QByteArray::number(m_eventSequence++)
        + "\ndata: " + QJsonDocument(events).toJson(QJsonDocument::Compact) + "\n\n";
    sendToStreams(message);
}

void BridgeSimulator::sendToStreams(const QByteArray &chunk)
{
    // Silence covers open streams too. What would be sent meanwhile is dropped, not kept for
    // later.
    if (m_silent) {
        return;
    }
    for (const QPointer<HttpConnection> &stream : std::as_const(m_streams)) {
        if (stream) {
            stream->sendChunk(chunk);
        }
    }
}

void BridgeSimulator::pressLinkButton()
{
    m_linkButtonPressedAt = m_clock();
}

bool BridgeSimulator::isLinkButtonOpen() const
{
    // False if the button was never pressed. The end is exclusive: pressed at 1000 with a window
    // of 30000, it is open at 30999 and closed at 31000.
    return m_linkButtonPressedAt && m_clock() - *m_linkButtonPressedAt < m_options.linkButtonWindowMs;
}

Credentials BridgeSimulator::addApplicationKey(const QString &deviceType)
{
    static const QString keyAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-"_s;
    const QString now = olderTime(QDateTime::currentDateTimeUtc());
    // The key is 40 characters from an alphabet of 63, the client key 32 hexadecimal digits, which
    // is 16 bytes. The link button is not asked here; pair() does that, so a direct call can add a
    // key at any time.
    ApplicationKey key {
        .key = randomText(keyAlphabet, 40),
        .clientKey = randomText(u"0123456789ABCDEF", 32),
        .applicationId = newUuid(),
        .deviceType = deviceType,
        .created = now,
        .lastUsed = now,
    };
    m_keys.append(key);
    return Credentials { .username = key.key, .clientKey = key.clientKey };
}

bool BridgeSimulator::revokeApplicationKey(const QString &key)
{
    // True only if an entry was really removed, which is how the administration tells a revoked
    // key from an unknown one.
    return m_keys.removeIf([&key](const ApplicationKey &entry) { return entry.key == key; }) > 0;
}

bool BridgeSimulator::isApplicationKeyValid(const QString &key) const
{
    // Unlike validKey(), this leaves the key's last use untouched.
    return std::any_of(m_keys.begin(), m_keys.end(), [&key](const ApplicationKey &entry) { return entry.key == key; });
}

int BridgeSimulator::eventStreamCount() const
{
    return int(m_streams.size());
}

void BridgeSimulator::dropEventStreams()
{
    // A copy, since an aborted connection's closed handler in accept() removes it from m_streams;
    // that handler also sends the signal.
    const QList<QPointer<HttpConnection>> streams = m_streams;
    for (const QPointer<HttpConnection> &stream : streams) {
        if (stream) {
            stream->abort();
        }
    }
}

void BridgeSimulator::closeEventStreams()
{
    const QList<QPointer<HttpConnection>> streams = m_streams;
    // Cleared before the streams end, so the closed handler finds nothing left to remove and the
    // signal is sent once, below, for all of them.
    m_streams.clear();
    for (const QPointer<HttpConnection> &stream : streams) {
        if (stream) {
            stream->endStream();
        }
    }
    if (!streams.isEmpty()) {
        emit eventStreamsChanged();
    }
}

void BridgeSimulator::failNextRequests(Failure failure, int count)
{
    m_failure = failure;
    // A new call replaces what was left of the one before; zero or less switches the failures off.
    m_failuresLeft = std::max(count, 0);
}

void BridgeSimulator::setResponseDelay(int ms)
{
    // Zero or less sends answers at once. Those already waiting keep the delay they started with.
    m_delayMs = std::max(ms, 0);
}

QString BridgeSimulator::presentNewCertificate(const std::optional<QString> &commonName)
{
    std::optional<TlsIdentity> identity = makeSelfSignedIdentity(commonName.value_or(m_bridgeId));
    // When no certificate can be made, the current one stays in use, connections stay open and the
    // empty text reports it.
    if (!identity) {
        return {};
    }
    m_current = *identity;
    applyCertificate();
    // Makes clients connect again, so they meet the new certificate in their next handshake.
    closeConnections();
    return certificateSha256();
}

void BridgeSimulator::presentOriginalCertificate()
{
    // Goes back to the identity kept by load(), so a client that remembers its fingerprint finds
    // the same one again.
    m_current = m_original;
    applyCertificate();
    closeConnections();
}

void BridgeSimulator::setClock(Clock clock)
{
    // An empty clock restores the steady one. Times already held, such as that of the link button,
    // came from the former clock and are compared with the new one, so set the clock before
    // pressing the button.
    m_clock = clock ? std::move(clock) : Clock(steadyMs);
}

}
