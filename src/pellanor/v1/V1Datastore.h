#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/SwitchPlan.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Snapshot.h"

namespace pellanor
{

class BridgeConnection;
class HueClient;
class ReadRetry;

// The classic state of one bridge and the one road for its classic reads and writes. Main thread only. Loads
// never throw (their failure lands in `lastError`); writes throw the bridge client's errors and then bring the
// snapshot up to date by the smallest reload or a local edit. A store loaded from a document is offline: it
// sends nothing, and its writes fail.
class V1Datastore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V1Datastore)

public:
    using ClientProvider = std::function<HueClient *()>; // asked afresh for every request
    using Now = std::function<QDateTime()>;

    // Refusal to change an object that another application made.
    class OwnershipError
    {
    public:
        explicit OwnershipError(std::string object)
            : m_object(std::move(object))
        {
        }
        const std::string &object() const { return m_object; } // "rule 7", "sensor 12", "resource link 3"
        QString description() const;
        bool operator==(const OwnershipError &) const = default;

    private:
        std::string m_object;
    };

    struct ApplyReport
    {
        std::vector<std::string> createdRules; // ids, in creation order (after a roll-back: those still there)
        std::vector<std::string> deletedRules;
        std::vector<std::string> createdSensors;
        std::vector<std::string> deletedSensors;
        std::vector<std::string> keptRules;
        std::vector<std::string> errors; // one sentence per failure, in order
        bool operator==(const ApplyReport &) const = default;
    };

    static inline const QString offlineMessage
        = QStringLiteral("This classic state was read from a file, so nothing is sent to the bridge.");
    static inline const QString badIDMessage = QStringLiteral("This id can't be used in a request.");

    // The lists a read fills, one bit each. A load or a write names the lists it touches, so that an older answer
    // never replaces a newer one; a page names the lists it shows to learn whether they were read.
    enum List : unsigned
    {
        rulesList = 1,
        schedulesList = 2,
        sensorsList = 4,
        linksList = 8,
        restList = 16, // groups, scenes, lights and the configuration
        allLists = 31
    };

    // One list's reads: when it was last read whole, and the failure of a read since then (cleared by the next
    // read of that list that succeeds).
    struct ReadState
    {
        std::optional<QDateTime> readAt;
        std::optional<QString> error;
        bool operator==(const ReadState &) const = default;
    };

    // The list that holds objects of `kind` (groups, lights, scenes and the configuration: the rest).
    static List listOf(V1ResourceKind kind);

    explicit V1Datastore(ClientProvider clientProvider, QObject *parent = nullptr);
    // Holds the connection weakly; once it is gone every call fails with the not-paired error, sending nothing.
    explicit V1Datastore(BridgeConnection *bridge, QObject *parent = nullptr);
    ~V1Datastore() override;

    void setNow(Now now) { m_now = std::move(now); }

    const V1Snapshot &snapshot() const { return m_snapshot; }
    // When every list had been read at least once: the oldest of their reads, so a read of some lists never makes
    // the whole state look fresh. Nullopt while any list was never read.
    const std::optional<QDateTime> &lastRefresh() const { return m_lastRefresh; }
    bool isLoading() const { return m_isLoading; } // a whole load is under way
    // The failure of a list that has not been read since it failed; nullopt when every list's latest read went.
    const std::optional<QString> &lastError() const { return m_lastError; }
    const ReadState &readState(List list) const;
    // Every list of `lists` has been read at least once (an older read may since have failed).
    bool wasRead(unsigned lists) const;
    // The failure of the first list of `lists` whose latest read failed; nullopt when none did.
    std::optional<QString> readError(unsigned lists) const;
    bool isOffline() const { return m_isOffline; }
    const std::vector<V1Rule> &rules() const { return m_snapshot.rules; }
    const std::vector<V1Schedule> &schedules() const { return m_snapshot.schedules; }
    const std::vector<V1Sensor> &sensors() const { return m_snapshot.sensors; }
    const std::vector<V1ResourceLink> &resourceLinks() const { return m_snapshot.resourceLinks; }
    const std::vector<V1Group> &groups() const { return m_snapshot.groups; }
    const std::vector<V1Scene> &scenes() const { return m_snapshot.scenes; }

    // A classic datastore document (the shape of the answer to "/api/<key>"); the store is offline from now on.
    void loadOffline(const JSONValue &full);

    QCoro::Task<> refresh();
    // Both lists fetched at once, each with its own outcome. When they answer while another list's read has
    // failed, the whole state is read again.
    QCoro::Task<> refreshRulesAndSensors();
    QCoro::Task<> refreshSchedules(); // a failure is dropped

    // Ids and subpaths must be plain ids, segment by segment; anything else is refused before a request.
    QCoro::Task<std::string> create(V1ResourceKind kind, JSONValue body); // the new id
    QCoro::Task<> update(V1ResourceKind kind, std::string id, JSONValue body, std::string subpath = {});
    QCoro::Task<> remove(V1ResourceKind kind, std::string id);

    QCoro::Task<std::string> createRule(V1Rule rule);
    QCoro::Task<> updateRule(std::string id, V1Rule rule);
    QCoro::Task<> setRule(std::string id, bool enabled);
    QCoro::Task<> deleteRule(std::string id);
    QCoro::Task<std::string> createSchedule(V1Schedule schedule);
    QCoro::Task<> updateSchedule(std::string id, V1Schedule schedule);
    QCoro::Task<> setSchedule(std::string id, bool enabled);
    QCoro::Task<> deleteSchedule(std::string id);
    QCoro::Task<> setSensorState(std::string id, JSONValue body);

    // Only objects whose name on the bridge starts with an application prefix (and, for sensors, whose type is
    // CLIP) are touched; anything else throws OwnershipError.
    QCoro::Task<> deleteAppRule(std::string id);
    QCoro::Task<> deleteAppSensor(std::string id);
    QCoro::Task<> deleteAppResourceLink(std::string id);
    QCoro::Task<> updateAppResourceLink(std::string id, JSONValue body);

    // Sends each action once, one after another, without waiting for a trigger; the snapshot is left alone. Only
    // GET, PUT, POST and DELETE to a relative path of plain segments are sent; any other counts as failed unsent.
    // Returns how many failed.
    QCoro::Task<int> runActions(std::vector<V1Action> actions);

    // Writes a plan strictly one request after another, rolls back what it created when any creation failed,
    // and ends with a whole reload. Never throws. Plans are written one at a time, in the order they were given,
    // so two screens' plans never interleave on the bridge.
    QCoro::Task<ApplyReport> apply(SwitchPlan plan);
    bool isApplying() const { return m_applying; }

    // The id in the answer to a POST ([{"success": {"id": …}}]), numbers as their text; nullopt for any other shape.
    static std::optional<std::string> newID(const JSONValue &answer);

    // The sentence of any error these operations throw.
    static QString describe(const std::exception_ptr &error);

signals:
    void snapshotChanged();
    void readStateChanged(); // any list's read time or failure
    void lastRefreshChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    void isOfflineChanged();
    void applyFinished(); // one plan is written; the next waiting one may start

private:
    QCoro::Task<JSONValue> send(QByteArray method, QString path, std::optional<JSONValue> body = std::nullopt);
    // Throws OwnershipError unless the object at `path` is the application's own.
    QCoro::Task<> checkOwned(QString path, std::string object, bool mustBeCLIP);
    static QString pathFor(
        V1ResourceKind kind, const std::optional<std::string> &id = std::nullopt, const std::string &subpath = {});
    HueClient *client();
    QCoro::Task<ApplyReport> applyNow(SwitchPlan plan);

    void setSnapshot(V1Snapshot snapshot);

    static constexpr int listCount = 5;
    std::uint64_t beginLoad() { return ++m_ticket; }
    // The lists of `lists` that no newer load or write has applied since `ticket` began; marks them applied.
    unsigned takeFresh(std::uint64_t ticket, unsigned lists);
    void markWritten(unsigned lists) { takeFresh(++m_ticket, lists); }
    // Records the outcome of a read of `lists`: read now, or failed with `error`.
    void setRead(unsigned lists, std::optional<QString> error = std::nullopt);
    void setLoading(bool loading);

    ClientProvider m_clientProvider;
    QPointer<BridgeConnection> m_bridge;
    std::unique_ptr<HueClient> m_placeholder;
    Now m_now;
    V1Snapshot m_snapshot;
    std::optional<QDateTime> m_lastRefresh;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    ReadState m_reads[listCount];
    bool m_isOffline = false;
    bool m_applying = false;
    std::uint64_t m_applyTickets = 0; // handed out to each plan as it arrives
    std::uint64_t m_applyServing = 0; // the ticket whose plan may be written
    std::uint64_t m_ticket = 0;
    std::uint64_t m_applied[listCount] = {};
};

// Reads the store again, whole, whenever a list's latest read failed and the bridge can be read again (ReadRetry);
// the retry is the connection's child and follows it alone, so a connection made anew for the same bridge gets its own.
ReadRetry *retryFailedReads(V1Datastore &store, BridgeConnection &bridge);

}
