#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include "pellanor/core/Clock.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueRecords.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/model/ResourceType.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/network/EventBacklog.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueEvent.h"
#include "pellanor/network/WriteScheduler.h"
#include "pellanor/store/EventLog.h"
#include "pellanor/store/ResourceBucket.h"

namespace pellanor
{

class BridgeConnection;
class BridgeRegistry;
class NameRanks;
class EventStream;
class ReadRetry;

// One consumer's feed of a connection's events: every event applied after the subscription was made, in order,
// buffered so the connection never waits for the consumer. A consumer that lets more wait than the backlog's limit
// loses what waits (the connection's recent errors say so) and is fed again from the next event. Destroying it
// ends the subscription.
class EventSubscription final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventSubscription)

public:
    ~EventSubscription() override;

    // The next event; null once the connection has gone. The event is shared with the other subscribers.
    QCoro::Task<SharedEvent> next();
    // The events waiting, oldest first.
    std::vector<SharedEvent> takeAvailable();
    std::size_t pendingCount() const;

signals:
    void eventsAvailable();

private:
    friend class BridgeConnection;
    struct State;

    EventSubscription(BridgeConnection *connection, QUuid id, EventBacklog::Limit backlog);
    // False once the backlog has passed its limit and was dropped. `bytes` is the event's heldBytes().
    bool push(const SharedEvent &event, std::size_t bytes);
    void end();

    QPointer<BridgeConnection> m_connection;
    QUuid m_id;
    std::shared_ptr<State> m_state;
};

// The live store of one paired bridge and the gateway for every read and write of it: a run loop that syncs
// everything, then applies the event stream, and reconnects after failures; one bucket of raw resources per type
// with typed, memoised queries over them; and optimistic writes paced by a write scheduler. The commands and the
// relations between resources are free functions beside it (LightCommands.h, Relations.h, …). Main thread only.
class BridgeConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgeConnection)

public:
    class Status
    {
    public:
        enum class Kind
        {
            reconnecting,
            failed,
            disconnected,
            connecting,
            connected
        };

        static Status reconnecting(QString text) { return Status(Kind::reconnecting, std::move(text)); }
        static Status failed(QString text) { return Status(Kind::failed, std::move(text)); }
        static Status disconnected() { return Status(Kind::disconnected); }
        static Status connecting() { return Status(Kind::connecting); }
        static Status connected() { return Status(Kind::connected); }

        Kind kind() const { return m_kind; }
        const QString &text() const { return m_text; } // for reconnecting and failed
        QString label() const;
        bool isConnected() const { return m_kind == Kind::connected; }
        bool operator==(const Status &) const = default;

    private:
        explicit Status(Kind kind, QString text = {})
            : m_kind(kind)
            , m_text(std::move(text))
        {
        }
        Kind m_kind;
        QString m_text;
    };

    enum class Problem
    {
        unreachable,
        keyRejected,
        certificateChanged
    };
    Q_ENUM(Problem)

    struct ErrorEntry
    {
        QUuid id;
        QDateTime date;
        QString context; // what was being done
        QString message;
    };

    using Key = WriteScheduler::Key;
    // An optimistic change still put back over the bridge's reports until `until`. What the bridge reports of the
    // resource meanwhile is kept beside it and shown when the hold ends.
    struct Overlay
    {
        JSONValue patch;
        Clock::Instant until;
        std::optional<JSONValue> reported; // the bridge's reports since the hold began, merged; none yet if absent
    };

    static constexpr std::chrono::milliseconds overlayLifetime { 1500 };
    static constexpr std::size_t maxRecentErrors = 50;
    static inline const QString certificateChangedMessage = QStringLiteral(
        "The bridge's security certificate has changed since it was paired. That's expected after a factory reset "
        "or some firmware updates.");
    static inline const QString keyRejectedMessage = QStringLiteral(
        "The bridge no longer accepts this computer's key. It may have been removed in the Hue app, or the bridge was "
        "reset.");
    // The text of the status while the bridge has stopped answering and the event stream is still open.
    static inline const QString notRespondingMessage = QStringLiteral("The bridge is not responding.");

    // An idle connection. With a registry, changes of `info` (pin, host, names and versions) are written to the
    // bridge's entry there. `clock` paces writes, times overlays and the waits between reconnects.
    BridgeConnection(BridgeInfo info, BridgeCredentials credentials, BridgeRegistry *registry = nullptr,
        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~BridgeConnection() override;

    // State.
    const std::string &id() const { return m_id; }
    const BridgeInfo &info() const { return m_info; }
    const BridgeCredentials &credentials() const { return m_credentials; }
    const Status &status() const { return m_status; }
    const std::optional<QDateTime> &lastFullSync() const { return m_lastFullSync; }
    const std::deque<ErrorEntry> &recentErrors() const { return m_recentErrors; }
    std::optional<Problem> problem() const { return m_problem; }
    const std::optional<JSONValue> &v1Config() const { return m_v1Config; }
    // Why the latest read of the classic configuration failed; nullopt once a read went. While it is set, the
    // configuration is read again once the bridge can be read again (ReadRetry: paced by `retryWait`).
    const std::optional<QString> &v1ConfigError() const { return m_v1ConfigError; }
    const ReadRetry &v1ConfigRetry() const { return *m_v1ConfigRetry; }
    EventLog &eventLog() { return m_eventLog; }
    HueClient &client() const { return *m_client; }
    Clock &clock() const { return m_clock; }
    bool persistsToRegistry() const { return m_persistsToRegistry; }
    bool isOffline() const { return m_offline; }
    // A run loop was started and neither disconnected nor rebuilt since (it may have ended by itself).
    bool hasRunTask() const { return m_run != nullptr; }
    WriteScheduler &scheduler() { return *m_scheduler; }
    const std::unordered_map<Key, Overlay, WriteScheduler::KeyHash> &overlays() const { return m_overlays; }

    // The bucket of a type, created empty on first use.
    ResourceBucket &bucket(const ResourceType &type);
    // Adds a failure to the recent errors, keeping the newest 50.
    void report(const std::exception_ptr &error, const QString &context);
    void report(const QString &message, const QString &context);
    void dismissError(const QUuid &id);

    // Run loop.
    void connectToBridge();
    void disconnectFromBridge();
    void updateHost(const std::string &host);
    void retrustCertificate();

    // Full sync, classic configuration and offline snapshot.
    QCoro::Task<> fullSync();
    QCoro::Task<> refreshV1Config(); // never throws; its outcome is in v1Config and v1ConfigError
    void loadOffline(JSONArray resources);
    // The same from the bytes of a "/resource" answer, read as a sync reads them; `capacity` as for
    // ResourceScan::read. False, changing nothing, when the answer cannot be read.
    bool loadOfflineAnswer(std::string_view answer, std::size_t capacity = 0);

    // Events: the run loop applies each one as it arrives; public so tools and benchmarks can feed events.
    void apply(const HueEvent &event);
    // The same for an event that is already shared, which the subscribers then share too.
    void apply(SharedEvent event);
    // The event whose changes the buckets are signalling, while apply() runs; nullptr for any other change (a
    // sync, the user's own write, an answer read back).
    const HueEvent *eventBeingApplied() const { return m_applying; }
    std::unique_ptr<EventSubscription> events(EventBacklog::Limit backlog = {});
    // What may wait in the connection's own event stream before it is dropped and everything read again; from the
    // next opening of the stream.
    void setEventBacklogLimit(EventBacklog::Limit limit) { m_streamBacklog = limit; }

    // Typed queries; lists are sorted by display name and memoised per bucket revision.
    std::vector<ResourceType> knownTypes() const;
    std::optional<JSONValue> resource(const ResourceRef &ref);
    SharedList<Light> lights();
    std::shared_ptr<const Light> light(std::string_view id);
    // Some of the lights in the order lights() gives them, equal names keeping their order here.
    std::vector<Light> inNameOrder(std::vector<Light> some);
    SharedList<GroupedLight> groupedLights();
    std::shared_ptr<const GroupedLight> groupedLight(std::string_view id);
    SharedList<HueGroup> rooms();
    SharedList<HueGroup> zones();
    std::shared_ptr<const HueGroup> home();
    std::shared_ptr<const HueGroup> group(const ResourceRef &ref);
    std::shared_ptr<const HueGroup> room(std::string_view id);
    std::shared_ptr<const HueGroup> zone(std::string_view id);
    SharedList<HueScene> scenes();
    std::shared_ptr<const HueScene> scene(std::string_view id);
    SharedList<SmartScene> smartScenes();
    SharedList<Device> devices();
    std::shared_ptr<const Device> device(std::string_view id);
    SharedList<EntertainmentConfiguration> entertainmentConfigurations();
    SharedList<BehaviorInstance> behaviorInstances();
    SharedList<BehaviorScript> behaviorScripts();
    std::shared_ptr<const BridgeResource> bridgeResource();
    std::optional<std::string> bridgeModelID();
    bool isBridgePro();
    // The device named as the owner of a resource; looked for among the devices whatever the owner's type.
    std::shared_ptr<const Device> owner(std::string_view id, const ResourceType &type);
    // The device's services of a type, decoded as T, in the device's order; missing or undecodable ones left out.
    template <class T> std::vector<T> services(const Device &device, const ResourceType &type);

    // Writes. Direct writes wait for the bridge and throw its error. A bridge that carries out a write only in
    // part answers with its sentences in `errors` beside `data`: they are entered in the recent errors, and the
    // caller finds them in the answer, or, asking for `Partial::fails`, gets them thrown as a failed step.
    enum class Partial
    {
        answers, // the answer, errors and all
        fails, // every member must be carried out
    };
    QCoro::Task<HueResponse> put(ResourceType type, std::string id, JSONValue body, Partial partial = Partial::answers);
    // The new resource's references are the answer's `refs()`.
    QCoro::Task<HueResponse> create(ResourceType type, JSONValue body, Partial partial = Partial::answers);
    // Removes the resource from the mirror once the bridge has reported it deleted.
    QCoro::Task<HueResponse> remove(ResourceType type, std::string id, Partial partial = Partial::answers);
    // Shows `optimistic` (else the patch) at once and for 1.5 s over the bridge's reports, and queues the patch
    // on the write scheduler. A JSON null local value changes nothing locally.
    // `placement` says whether the patch is a frame of an effect and whether it follows what waits rather than
    // merging into it. Once the hold ends and nothing of the resource waits or is in flight, what is shown is what
    // the bridge took and reported: a value never sent is not.
    void update(const ResourceType &type, const std::string &id, const JSONValue &patch,
        const std::optional<JSONValue> &optimistic = std::nullopt, WriteScheduler::Placement placement = {});
    // A command given to a light, a grouped light, a room, a zone, the home or a scene recall (by `update` or
    // `put`): every write still waiting for the lights it covers, and for grouped lights wholly inside them, loses
    // the fields it sets, so that nothing queued before it lands after it. The lights a resource covers, from the
    // mirror.
    std::vector<std::string> coveredLights(const ResourceType &type, const std::string &id);
    // Drops the frames of an effect still waiting for the resource, so that a state sent next is not merged into
    // them; the user's own changes still go.
    void dropFrames(const ResourceType &type, const std::string &id);
    void setWriteLimits(const WriteScheduler::Limits &limits);
    void cancelPendingWrites();
    // The program is quitting once what waits has gone: what it plays puts its lights back now (`finishing`).
    void beginFinishing();
    // The lights and other resources whose writes wait or are in flight.
    std::size_t resourcesWaiting() const;

signals:
    void infoChanged();
    void credentialsChanged();
    void statusChanged();
    void lastFullSyncChanged();
    void recentErrorsChanged();
    void problemChanged();
    void v1ConfigChanged(); // the configuration or its read's failure
    void clientChanged();
    // Some part of the bridge answered (a request's success or an event) after one of its answers failed: the
    // first sign that the bridge answers again.
    void answeredAgain();
    void offlineChanged();
    // A change the user made is in the buckets: an optimistic value, or the bridge's answer or report of a write
    // this program sent. Comes after the buckets' own signals, so watchers show it on the next frame.
    void ownChangeApplied();
    // A command switched these lights off (`switchedOff`) or recalled a scene on them: what the program plays on
    // them ends.
    void lightsTakenBack(const std::vector<std::string> &lightIDs, bool switchedOff);
    void finishing();

private:
    friend class EventSubscription;
    struct RunState;
    struct Sleep;
    using Grouping = std::unordered_map<ResourceType, ResourceBucket::RawMap>;

    std::unique_ptr<HueClient> makeClient();
    void wireClient();
    // What the bridge's answers tell of it, whichever part of it answered.
    void noteAnswer(bool success);
    void noteFailure();
    void noteUnanswered(bool write);
    std::unique_ptr<WriteScheduler> makeScheduler();
    void rebuildClient();
    void pinLearned(std::uint64_t clientGeneration, const QString &pin);
    void persistInfo();
    void cancelRun();
    static QCoro::Task<> run(QPointer<BridgeConnection> self, std::shared_ptr<RunState> state);
    static QCoro::Task<> sendPatch(QPointer<BridgeConnection> self, Key key, JSONValue patch);
    static QCoro::Task<> readBack(QPointer<BridgeConnection> self, Key key);
    void applyReadBack(const Key &key, std::optional<JSONValue> held);
    // The bridge took a write: its local values are the bridge's now.
    void writeAnswered(const Key &key, const JSONValue &local);
    // Nothing of the resource waits or is in flight and no hold is on: shows what the bridge holds. Whether it did:
    // false while a write or a hold is still on, or when no write of the resource was made.
    bool settle(const Key &key);
    // A refused write whose resource could not be read back either: the resource as the bridge last reported it.
    void restoreBeforeWrites(const Key &key);
    // The bridge's coming reports of these resources show the user's direct write.
    void awaitReportOf(const std::vector<ResourceRef> &written);
    // The rule of `coveredLights` for one command.
    void supersedeCovered(const ResourceType &type, const std::string &id, const JSONValue &patch);
    // Enters a partly carried-out write in the recent errors; throws it when `partial` asks so.
    void checkAnswer(const HueResponse &answer, const ResourceType &type, const std::string &id, Partial partial);
    // apply() in parts: the event's record, its items from `from` to `to` (`own` is set when one of them reports
    // the user's write), then its signal and its readers.
    void beginApplying(const HueEvent &event);
    void applyItems(const HueEvent &event, std::size_t from, std::size_t to, bool &own);
    void endApplying(SharedEvent shared, bool own);
    // The body of fullSync(), which reports an answer it cannot read.
    QCoro::Task<> syncResources();
    static Grouping groupByType(JSONArray items);
    void replaceBuckets(Grouping grouping, bool emptyTheRest);
    // What a sync brings to each bucket. Its ids view the scan (or the caller's own strings).
    using SyncPlan = std::unordered_map<ResourceType, std::vector<ResourceBucket::Incoming>>;
    // Reads the trees only of resources whose bytes differ from what their buckets hold. Throws
    // HueError(InvalidResponse), changing nothing, when one of those cannot be read. `capacity` is how many bytes
    // may be read from answer.data(), as ResourceScan::read takes it.
    SyncPlan planSync(const ResourceScan &scan, std::string_view answer, std::size_t capacity) const;
    // planSync() in two halves: which resources are to be read (here, against the buckets), then reading them,
    // which touches only the plan, the scan and the answer, so it may run on another thread.
    struct PlannedSync
    {
        struct Unread
        {
            std::vector<ResourceBucket::Incoming> *group; // the map's values stay put; their elements may move
            std::size_t position;
            std::size_t item; // in the scan's items
        };
        SyncPlan plan;
        std::vector<Unread> unread;
    };
    PlannedSync planIncoming(const ResourceScan &scan) const;
    static void readUnread(
        PlannedSync &planned, const ResourceScan &scan, std::string_view answer, std::size_t capacity);
    // `leave` names types whose buckets stay as they are even when `emptyTheRest` empties the others.
    void applySync(SyncPlan plan, bool emptyTheRest, const std::vector<ResourceType> &leave);
    // Goes offline, stops the run, lets `fill` set the buckets, and reports the loaded state as connected.
    void fillOffline(const std::function<void()> &fill);

    using OverlayMap = std::unordered_map<Key, Overlay, WriteScheduler::KeyHash>;
    // Ends the overlay's hold when its time comes (or later, if it was refreshed meanwhile).
    void watchHold(const Key &key, Clock::Instant until);
    // Drops the overlay and puts back over the user's values what the bridge reported during the hold.
    void endHold(OverlayMap::iterator overlay);
    // A full read shows the bridge's records: what it reported before them is not put back.
    void forgetHeldReports();

    void setStatus(Status status);
    void setProblem(std::optional<Problem> problem);
    void setLastFullSyncNow();
    void unsubscribe(const QUuid &id);

    template <class T> std::shared_ptr<const T> record(const ResourceType &type, std::string_view id);
    template <class T, class Name> SharedList<T> sortedByName(const ResourceType &type, Name name);
    template <class T> std::shared_ptr<const T> first(const ResourceType &type);

    // The last order by name of each type sorted so, kept across changes that rename nothing.
    std::map<ResourceType, std::shared_ptr<NameRanks>> m_nameRanks;
    std::string m_id;
    BridgeInfo m_info;
    BridgeCredentials m_credentials;
    QPointer<BridgeRegistry> m_registry;
    bool m_persistsToRegistry = false;
    Clock &m_clock;
    Status m_status = Status::disconnected();
    std::optional<QDateTime> m_lastFullSync;
    std::deque<ErrorEntry> m_recentErrors;
    std::optional<Problem> m_problem;
    std::optional<JSONValue> m_v1Config;
    std::optional<QString> m_v1ConfigError;
    bool m_v1ConfigReading = false;
    ReadRetry *m_v1ConfigRetry;
    EventLog m_eventLog;
    const HueEvent *m_applying = nullptr;
    std::uint64_t m_clientGeneration = 0;
    std::unique_ptr<HueClient> m_client;
    std::unordered_map<ResourceType, std::unique_ptr<ResourceBucket>> m_buckets;
    std::shared_ptr<RunState> m_run;
    std::unique_ptr<WriteScheduler> m_scheduler;
    OverlayMap m_overlays;
    // Resources as the bridge holds them as far as its answers and reports tell, kept from their first optimistic
    // change until the bridge has taken or answered for the changes and their hold is over.
    std::unordered_map<Key, JSONValue, WriteScheduler::KeyHash> m_beforeWrites;
    // What the bridge reported of a resource while a write of it was in flight: newer than the write's own values.
    std::unordered_map<Key, JSONValue, WriteScheduler::KeyHash> m_reportedInFlight;
    std::map<QUuid, EventSubscription *> m_subscribers;
    bool m_offline = false;
    bool m_answerFailed = false; // an answer failed since the bridge last answered
    int m_unanswered = 0; // reads without an answer in a row; a write counts twice
    EventBacklog::Limit m_streamBacklog;
    // Resources the user changed, until the bridge's first report of them is in or the overlay time has passed.
    std::unordered_map<Key, Clock::Instant, WriteScheduler::KeyHash> m_directWrites;
};

template <class T> std::vector<T> BridgeConnection::services(const Device &device, const ResourceType &type)
{
    std::vector<T> records;
    ResourceBucket &services = bucket(type);
    for (const std::string &id : device.serviceIds(type)) {
        if (std::shared_ptr<const T> record = services.decoded<T>(id)) {
            records.push_back(*record);
        }
    }
    return records;
}

}
