/*
 * Keeps a local copy of one bridge's classic state and carries reads and writes between that copy
 * and the bridge. Requests all pass through send, which refuses them once the store is offline.
 * Each load takes a ticket before its request, and each applied load or local edit stamps its
 * lists, so a slow answer can't overwrite something newer. Operations are coroutines on an object
 * that may be destroyed while they wait, so they hold a QPointer and test it after an await before
 * touching members again. Plans queue by number in apply, and applyNow writes their creations
 * first and their deletions last.
 */
#include "pellanor/v1/V1Datastore.h"

#include <algorithm>
#include <bit>

#include <QUrl>

#include <QCoro/QCoroSignal>

#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ReadRetry.h"

using namespace Qt::StringLiterals;

namespace pellanor
{

namespace
{

// Values are handed on as rvalues for fromJSON to take over, so the caller must not rely on the
// contents of `members` afterwards.
template <class Record> std::vector<Record> readMembers(JSONObject &members)
{
    return v1SortedTaking(
        members, [](const std::string &id, JSONValue &&json) { return Record::fromJSON(id, std::move(json)); });
}

// An id that isn't in the list leaves it as it was, so callers need not look first.
template <class Record> void removeID(std::vector<Record> &records, const std::string &id)
{
    std::erase_if(records, [&](const Record &record) { return record.id == id; });
}

// Throws instead of returning an empty piece, so a bad id stops the caller before a request is
// made. Percent-encoded text is plain ASCII, which is why the Latin-1 conversion loses nothing.
QString segment(std::string_view id)
{
    if (!HueClient::isPlainID(id)) {
        throw HueError(HueError::Unsupported { V1Datastore::badIDMessage });
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(toQString(id)));
}

// "/groups/1/action" as a path below the key: plain segments only, no empty one, nothing before the first "/".
std::optional<QString> relativePath(std::string_view address)
{
    // A lone "/" has no segment to address, so it is refused together with addresses that don't
    // start at the root.
    if (!address.starts_with('/') || address.size() < 2) {
        return std::nullopt;
    }
    address.remove_prefix(1);
    QString path;
    while (true) {
        // With no slash left, find gives npos and substr takes the whole remainder.
        // "/groups/1/action" yields "groups", "1" and "action"; a trailing slash would leave an
        // empty last piece, which isn't a plain id.
        const std::size_t slash = address.find('/');
        const std::string_view piece = address.substr(0, slash);
        if (!HueClient::isPlainID(piece)) {
            return std::nullopt;
        }
        path += u"/"_s + toQString(piece);
        if (slash == std::string_view::npos) {
            return path;
        }
        address.remove_prefix(slash + 1);
    }
}

JSONValue statusBody(bool enabled)
{
    return JSONObject { { "status", enabled ? "enabled" : "disabled" } };
}

}

QString V1Datastore::OwnershipError::description() const
{
    return u"Refusing to modify "_s + toQString(m_object)
        + u": it wasn't created by Vantrelisk (no \u201CVRK:\u201D prefix)."_s;
}

V1Datastore::V1Datastore(ClientProvider clientProvider, QObject *parent)
    : QObject(parent)
    , m_clientProvider(std::move(clientProvider))
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

V1Datastore::V1Datastore(BridgeConnection *bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    // Runs for each request, so a bridge destroyed in the meantime is noticed: the QPointer is
    // then null and the placeholder takes over. The placeholder is built on first need and kept,
    // so the returned pointer stays valid as long as the store.
    m_clientProvider = [this]() -> HueClient * {
        if (m_bridge) {
            return &m_bridge->client();
        }
        if (!m_placeholder) {
            // No key: every classic call fails with the not-paired error before anything is sent.
            m_placeholder = std::make_unique<HueClient>(u"invalid.invalid"_s);
        }
        return m_placeholder.get();
    };
}

// Defined here because the header only forward-declares HueClient, and destroying the unique_ptr
// to it needs the complete type.
V1Datastore::~V1Datastore() = default;

// OwnershipError is told apart by rethrowing; for any other type the empty handler just lets
// control reach describeError with the same pointer. `error` must not be null, since rethrowing a
// null exception_ptr is undefined.
QString V1Datastore::describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OwnershipError &refusal) {
        return refusal.description();
    } catch (...) {
    }
    return describeError(error);
}

// Looks at the first array item alone and gives up at the first step that doesn't fit. An answer
// of [{"success": {"id": "7"}}] gives "7"; an empty array gives nullopt.
std::optional<std::string> V1Datastore::newID(const JSONValue &answer)
{
    const JSONArray *items = answer.asArray();
    const JSONValue *success = items && !items->empty() ? items->front().find("success") : nullptr;
    const JSONValue *id = success ? success->find("id") : nullptr;
    return id ? V1Condition::stringify(*id) : std::nullopt;
}

HueClient *V1Datastore::client()
{
    return m_clientProvider();
}

// Builds the path below the key: sensors, "12" and "state" become "/sensors/12/state", while no id
// gives the bare collection that create posts to. Throws through segment when a part isn't a plain
// id.
QString V1Datastore::pathFor(V1ResourceKind kind, const std::optional<std::string> &id, const std::string &subpath)
{
    QString path = u"/"_s + toQString(rawValue(kind));
    if (id) {
        path += u"/"_s + segment(*id); // an empty id is refused too: "/sensors//state" is "/sensors/state"
    }
    if (!subpath.empty()) {
        // The subpath is split before encoding so its slashes stay separators and each piece is
        // checked by itself.
        std::string_view rest = subpath;
        while (true) {
            const std::size_t slash = rest.find('/');
            path += u"/"_s + segment(rest.substr(0, slash));
            if (slash == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(slash + 1);
        }
    }
    return path;
}

// The offline test lives inside the coroutine, so its error reaches the caller at the co_await,
// just like a failure of the request itself.
QCoro::Task<JSONValue> V1Datastore::send(QByteArray method, QString path, std::optional<JSONValue> body)
{
    if (m_isOffline) {
        // Its ids came from a document: aimed at the live bridge they could name other objects.
        throw HueError(HueError::Unsupported { offlineMessage });
    }
    co_return co_await client()->v1(std::move(method), std::move(path), std::move(body));
}

void V1Datastore::setSnapshot(V1Snapshot snapshot)
{
    // An equal snapshot raises no signal, so a reload that finds nothing new doesn't make
    // listeners rebuild.
    if (snapshot == m_snapshot) {
        return;
    }
    m_snapshot = std::move(snapshot);
    emit snapshotChanged();
}

// Example: a whole load begins with ticket 5, and a rule is switched meanwhile, stamping the rules
// list with 6. When the load's answer arrives, 6 < 5 fails for rules, so the result is 31 without
// bit 1, that is 30, and the caller keeps its present rules.
unsigned V1Datastore::takeFresh(std::uint64_t ticket, unsigned lists)
{
    unsigned fresh = 0;
    for (int i = 0; i < listCount; ++i) {
        const unsigned list = 1U << unsigned(i);
        if ((lists & list) && m_applied[i] < ticket) {
            m_applied[i] = ticket;
            fresh |= list;
        }
    }
    return fresh;
}

V1Datastore::List V1Datastore::listOf(V1ResourceKind kind)
{
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later.
    switch (kind) {
    case V1ResourceKind::rules:
        return rulesList;
    case V1ResourceKind::schedules:
        return schedulesList;
    case V1ResourceKind::sensors:
        return sensorsList;
    case V1ResourceKind::resourcelinks:
        return linksList;
    case V1ResourceKind::groups:
    case V1ResourceKind::lights:
    case V1ResourceKind::scenes:
    case V1ResourceKind::config:
        break;
    }
    return restList;
}

const V1Datastore::ReadState &V1Datastore::readState(List list) const
{
    // Turns the bit into an array index: sensorsList is 4, which has two trailing zeros, so entry
    // 2. Pass exactly one list: a combination would give its lowest one, and 0 would index past
    // the array.
    return m_reads[std::countr_zero(unsigned(list))];
}

// An empty set of lists counts as read. An error recorded after a good read doesn't matter here,
// because setRead leaves readAt in place on failure.
bool V1Datastore::wasRead(unsigned lists) const
{
    for (int i = 0; i < listCount; ++i) {
        if ((lists & (1U << unsigned(i))) && !m_reads[i].readAt) {
            return false;
        }
    }
    return true;
}

std::optional<QString> V1Datastore::readError(unsigned lists) const
{
    // Lists are tried in bit order, so when several have failed the rules come first and the rest
    // list last.
    for (int i = 0; i < listCount; ++i) {
        if ((lists & (1U << unsigned(i))) && m_reads[i].error) {
            return m_reads[i].error;
        }
    }
    return std::nullopt;
}

void V1Datastore::setRead(unsigned lists, std::optional<QString> error)
{
    bool changed = false;
    for (int i = 0; i < listCount; ++i) {
        if (!(lists & (1U << unsigned(i)))) {
            continue;
        }
        ReadState next = m_reads[i];
        // A failure keeps the earlier read time, since the data from that read is still shown; a
        // success renews the time and clears the error.
        if (error) {
            next.error = error;
        } else {
            next.readAt = m_now();
            next.error.reset();
        }
        changed = changed || next != m_reads[i];
        m_reads[i] = std::move(next);
    }
    std::optional<QDateTime> oldest;
    // The minimum below dereferences each readAt, so all of them must be set first. With rules
    // read at 10:00 and the other lists at 10:05, the whole state counts as refreshed at 10:00.
    if (wasRead(allLists)) {
        oldest = std::ranges::min(m_reads, {}, [](const ReadState &read) { return *read.readAt; }).readAt;
    }
    const std::optional<QString> failure = readError(allLists);
    const bool refreshed = oldest != m_lastRefresh;
    const bool failed = failure != m_lastError;
    // Both summary members are stored before the first signal goes out, so a slot that reads
    // lastError or lastRefresh during any of them sees matching values.
    m_lastRefresh = std::move(oldest);
    m_lastError = failure;
    if (changed) {
        emit readStateChanged();
    }
    if (refreshed) {
        emit lastRefreshChanged();
    }
    if (failed) {
        emit lastErrorChanged();
    }
}

void V1Datastore::setLoading(bool loading)
{
    if (loading == m_isLoading) {
        return;
    }
    m_isLoading = loading;
    emit isLoadingChanged();
}

void V1Datastore::loadOffline(const JSONValue &full)
{
    // The flag goes up before the data is replaced, so slots told of the new snapshot already see
    // an offline store. The read time set below is the moment of loading, not the age of the
    // document.
    if (!m_isOffline) {
        m_isOffline = true;
        emit isOfflineChanged();
    }
    setSnapshot(V1Snapshot::fromFull(full));
    setRead(allLists);
}

QCoro::Task<> V1Datastore::refresh()
{
    if (m_isOffline) {
        co_return;
    }
    QPointer self(this);
    // Taken before the request, so loads are ranked by when they began and not by when their
    // answers arrive.
    const std::uint64_t ticket = beginLoad();
    setLoading(true);
    std::optional<JSONValue> full;
    std::exception_ptr failure;
    try {
        full = co_await send("GET", u"/"_s);
    } catch (...) {
        // Stored rather than handled here, because the store may be gone by now and `self` has to
        // be tested before any member is used.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The snapshot keeps its last good contents. The failure is recorded before loading ends,
        // so a listener woken by isLoadingChanged, such as the retry set up below, already finds
        // it.
        setRead(allLists, describe(failure));
        setLoading(false);
        co_return;
    }
    V1Snapshot next = V1Snapshot::fromFull(std::move(*full));
    const unsigned fresh = takeFresh(ticket, allLists);
    // A list a newer load or write has already brought up to date keeps that newer state.
    if (!(fresh & rulesList)) {
        next.rules = m_snapshot.rules;
    }
    if (!(fresh & schedulesList)) {
        next.schedules = m_snapshot.schedules;
    }
    if (!(fresh & sensorsList)) {
        next.sensors = m_snapshot.sensors;
    }
    if (!(fresh & linksList)) {
        next.resourceLinks = m_snapshot.resourceLinks;
    }
    // These five parts share one bit, so they are kept or replaced together.
    if (!(fresh & restList)) {
        next.groups = m_snapshot.groups;
        next.scenes = m_snapshot.scenes;
        next.lights = m_snapshot.lights;
        next.config = m_snapshot.config;
        next.whitelist = m_snapshot.whitelist;
    }
    setSnapshot(std::move(next));
    setRead(allLists);
    setLoading(false);
}

QCoro::Task<> V1Datastore::refreshRulesAndSensors()
{
    if (m_isOffline) {
        co_return;
    }
    QPointer self(this);
    const std::uint64_t ticket = beginLoad();
    // Both requests are under way before either is awaited.
    QCoro::Task<JSONValue> rulesRequest = send("GET", u"/rules"_s);
    // A QCoro task starts running when it is called, so this request doesn't wait for the rules
    // answer. Both share one ticket because they belong to the same load.
    QCoro::Task<JSONValue> sensorsRequest = send("GET", u"/sensors"_s);
    std::optional<JSONValue> rules;
    std::optional<JSONValue> sensors;
    std::exception_ptr rulesFailure;
    std::exception_ptr sensorsFailure;
    try {
        rules = co_await std::move(rulesRequest);
    } catch (...) {
        rulesFailure = std::current_exception();
    }
    // Has its own try so that a failed rules request doesn't discard a good sensors answer.
    try {
        sensors = co_await std::move(sensorsRequest);
    } catch (...) {
        sensorsFailure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // A list whose request failed isn't stamped, so an older load still under way may fill it. If
    // only the rules answered, the set passed is 1.
    const unsigned fresh = takeFresh(ticket, (rules ? rulesList : 0U) | (sensors ? sensorsList : 0U));
    V1Snapshot next = m_snapshot;
    JSONObject *ruleMembers = rules ? rules->asObject() : nullptr;
    JSONObject *sensorMembers = sensors ? sensors->asObject() : nullptr;
    if (ruleMembers && (fresh & rulesList)) {
        next.rules = readMembers<V1Rule>(*ruleMembers);
    }
    if (sensorMembers && (fresh & sensorsList)) {
        next.sensors = readMembers<V1Sensor>(*sensorMembers);
    }
    setSnapshot(std::move(next));
    // An answer of another shape reads nothing: the list keeps its state, as after a failure.
    if (rulesFailure) {
        setRead(rulesList, describe(rulesFailure));
    } else if (ruleMembers) {
        setRead(rulesList);
    }
    if (sensorsFailure) {
        setRead(sensorsList, describe(sensorsFailure));
    } else if (sensorMembers) {
        setRead(sensorsList);
    }
    // The bridge answers again: what it refused before is read now, not left to the next visit.
    if (!rulesFailure && !sensorsFailure && readError(allLists & ~(rulesList | sensorsList)) && !m_isLoading) {
        // Started without being awaited, so the caller isn't held up by it; refresh keeps its own
        // failure. The mask tested above is 31 without 5, that is 26: schedules, resource links
        // and the rest.
        refresh();
    }
}

QCoro::Task<> V1Datastore::refreshSchedules()
{
    if (m_isOffline) {
        co_return;
    }
    QPointer self(this);
    const std::uint64_t ticket = beginLoad();
    std::optional<JSONValue> answer;
    try {
        answer = co_await send("GET", u"/schedules"_s);
    } catch (...) {
        co_return; // the screens reload again soon; a failure here is not worth a banner
    }
    if (!self) {
        co_return;
    }
    // Returns 0 when a newer load or a deletion has already stamped the schedules, and the answer
    // is then dropped.
    if (takeFresh(ticket, schedulesList)) {
        V1Snapshot next = m_snapshot;
        JSONObject *members = answer->asObject();
        next.schedules = members ? readMembers<V1Schedule>(*members) : std::vector<V1Schedule> {};
        setSnapshot(std::move(next));
    }
    setRead(schedulesList);
}

// Leaves the snapshot alone; createRule and createSchedule reload after it, and applyNow reloads
// once at its end. An answer without a readable id is an error, because the caller could not
// address the new object.
QCoro::Task<std::string> V1Datastore::create(V1ResourceKind kind, JSONValue body)
{
    const JSONValue answer = co_await send("POST", pathFor(kind), std::move(body));
    const auto text = newID(answer);
    if (!text) {
        throw HueError(HueError::InvalidResponse {});
    }
    co_return *text;
}

QCoro::Task<> V1Datastore::update(V1ResourceKind kind, std::string id, JSONValue body, std::string subpath)
{
    co_await send("PUT", pathFor(kind, id, subpath), std::move(body));
}

QCoro::Task<> V1Datastore::remove(V1ResourceKind kind, std::string id)
{
    co_await send("DELETE", pathFor(kind, id));
}

QCoro::Task<std::string> V1Datastore::createRule(V1Rule rule)
{
    QPointer self(this);
    // If the write throws, the reload below is skipped and the error goes to the caller. Once it
    // succeeds the id is returned even if that reload fails, as loads don't throw.
    std::string id = co_await create(V1ResourceKind::rules, rule.body(true));
    if (self) {
        co_await refreshRulesAndSensors();
    }
    co_return id;
}

QCoro::Task<> V1Datastore::updateRule(std::string id, V1Rule rule)
{
    QPointer self(this);
    co_await update(V1ResourceKind::rules, id, rule.body(true));
    if (self) {
        co_await refreshRulesAndSensors();
    }
}

// Edits the local copy instead of reloading. If the rule is no longer listed, the copy equals the
// present snapshot and no signal is raised.
QCoro::Task<> V1Datastore::setRule(std::string id, bool enabled)
{
    QPointer self(this);
    co_await update(V1ResourceKind::rules, id, statusBody(enabled));
    if (!self) {
        co_return;
    }
    // Stamped before the edit so that a load begun before this point can't bring back the old
    // status when it answers.
    markWritten(rulesList);
    V1Snapshot next = m_snapshot;
    for (V1Rule &rule : next.rules) {
        if (rule.id == id) {
            rule.status = enabled ? "enabled" : "disabled";
            break;
        }
    }
    setSnapshot(std::move(next));
}

QCoro::Task<> V1Datastore::deleteRule(std::string id)
{
    QPointer self(this);
    co_await remove(V1ResourceKind::rules, id);
    if (!self) {
        co_return;
    }
    markWritten(rulesList);
    V1Snapshot next = m_snapshot;
    removeID(next.rules, id);
    setSnapshot(std::move(next));
}

QCoro::Task<std::string> V1Datastore::createSchedule(V1Schedule schedule)
{
    QPointer self(this);
    std::string id = co_await create(V1ResourceKind::schedules, schedule.body());
    if (self) {
        co_await refreshSchedules();
    }
    co_return id;
}

QCoro::Task<> V1Datastore::updateSchedule(std::string id, V1Schedule schedule)
{
    JSONValue body = schedule.body();
    // `stored` points into the snapshot, which a reload may replace, so it is used here before the
    // first await. For a schedule that isn't listed there is nothing to compare, and the flag is
    // sent.
    if (const V1Schedule *stored = m_snapshot.schedule(id); stored && stored->autodelete == schedule.autodelete) {
        body.set("autodelete", std::nullopt); // unchanged: leave the bridge's own flag alone
    }
    QPointer self(this);
    co_await update(V1ResourceKind::schedules, id, std::move(body));
    if (self) {
        co_await refreshSchedules();
    }
}

QCoro::Task<> V1Datastore::setSchedule(std::string id, bool enabled)
{
    QPointer self(this);
    co_await update(V1ResourceKind::schedules, id, statusBody(enabled));
    if (self) {
        co_await refreshSchedules();
    }
}

QCoro::Task<> V1Datastore::deleteSchedule(std::string id)
{
    QPointer self(this);
    co_await remove(V1ResourceKind::schedules, id);
    if (!self) {
        co_return;
    }
    markWritten(schedulesList);
    V1Snapshot next = m_snapshot;
    removeID(next.schedules, id);
    setSnapshot(std::move(next));
}

QCoro::Task<> V1Datastore::setSensorState(std::string id, JSONValue body)
{
    QPointer self(this);
    // Goes to "/sensors/<id>/state", so the sensor's name and configuration aren't part of this
    // write.
    co_await update(V1ResourceKind::sensors, id, std::move(body), "state");
    if (self) {
        co_await refreshRulesAndSensors();
    }
}

// Asks the bridge instead of the snapshot, which may be out of date. A name that is absent or
// isn't text counts as someone else's, and so does a type that can't be read when a CLIP sensor is
// required: "CLIPGenericStatus" passes, "ZLLSwitch" doesn't.
QCoro::Task<> V1Datastore::checkOwned(QString path, std::string object, bool mustBeCLIP)
{
    const JSONValue current = co_await send("GET", std::move(path));
    const JSONValue *name = current.find("name");
    const std::string *nameText = name ? name->asString() : nullptr;
    bool owned = nameText && V1Limits::isAppName(*nameText);
    if (mustBeCLIP) {
        const JSONValue *type = current.find("type");
        const std::string *typeText = type ? type->asString() : nullptr;
        owned = owned && typeText && typeText->starts_with("CLIP");
    }
    if (!owned) {
        throw OwnershipError(std::move(object));
    }
}

QCoro::Task<> V1Datastore::deleteAppRule(std::string id)
{
    QPointer self(this);
    // A refusal leaves as an exception from this await, so the deletion below is not reached.
    co_await checkOwned(pathFor(V1ResourceKind::rules, id), "rule " + id, false);
    if (self) {
        co_await deleteRule(id);
    }
}

QCoro::Task<> V1Datastore::deleteAppSensor(std::string id)
{
    QPointer self(this);
    co_await checkOwned(pathFor(V1ResourceKind::sensors, id), "sensor " + id, true);
    if (!self) {
        co_return;
    }
    co_await remove(V1ResourceKind::sensors, id);
    if (!self) {
        co_return;
    }
    markWritten(sensorsList);
    // Edited in place, past setSnapshot and its comparison, so the signal has to be sent by hand.
    removeID(m_snapshot.sensors, id);
    // Told whether or not the id was still listed: a reload may have dropped it first.
    emit snapshotChanged();
}

QCoro::Task<> V1Datastore::deleteAppResourceLink(std::string id)
{
    QPointer self(this);
    co_await checkOwned(pathFor(V1ResourceKind::resourcelinks, id), "resource link " + id, false);
    if (!self) {
        co_return;
    }
    co_await remove(V1ResourceKind::resourcelinks, id);
    if (!self) {
        co_return;
    }
    markWritten(linksList);
    removeID(m_snapshot.resourceLinks, id);
    // Told whether or not the id was still listed: a reload may have dropped it first.
    emit snapshotChanged();
}

QCoro::Task<> V1Datastore::updateAppResourceLink(std::string id, JSONValue body)
{
    QPointer self(this);
    co_await checkOwned(pathFor(V1ResourceKind::resourcelinks, id), "resource link " + id, false);
    if (self) {
        co_await update(V1ResourceKind::resourcelinks, id, std::move(body));
    }
}

QCoro::Task<int> V1Datastore::runActions(std::vector<V1Action> actions)
{
    QPointer self(this);
    int failures = 0;
    for (V1Action &action : actions) {
        // Tested at the top of each round because the previous request may have outlived the
        // store, and send needs a live one.
        if (!self) {
            co_return failures;
        }
        // The comparison is case-sensitive, so "put" counts as a failure. The view stays valid
        // across the await because `actions` lives in the coroutine's frame.
        const std::string_view method = action.method;
        const bool known = method == "GET" || method == "PUT" || method == "POST" || method == "DELETE";
        const std::optional<QString> path = relativePath(action.address.view());
        if (!known || !path) {
            ++failures;
            continue;
        }
        std::optional<JSONValue> body;
        if (method == "PUT" || method == "POST") {
            body = std::move(action.body);
        }
        // Made before the try: GCC mishandles temporaries of a co_await inside one.
        QCoro::Task<JSONValue> request
            = send(QByteArray(method.data(), qsizetype(method.size())), *path, std::move(body));
        try {
            co_await std::move(request);
        } catch (...) {
            // One failure doesn't stop the rest: with three actions, one with a bad path and one
            // refused by the bridge, the third is still sent and the result is 2. In an offline
            // store send throws, so each action counts as failed.
            ++failures;
        }
    }
    co_return failures;
}

QCoro::Task<V1Datastore::ApplyReport> V1Datastore::apply(SwitchPlan plan)
{
    QPointer self(this);
    // Works like numbered tickets at a counter. The first plan takes 0 and starts at once; a
    // second takes 1 and waits until the first has raised the serving number to 1.
    const std::uint64_t ticket = m_applyTickets++;
    // A loop, because the signal wakes every waiting plan and only the one whose number is up may
    // go on.
    while (ticket != m_applyServing) {
        co_await qCoro(this, &V1Datastore::applyFinished);
        if (!self) {
            co_return ApplyReport {};
        }
    }
    m_applying = true;
    // Failures come back inside the report. An exception leaving applyNow would skip the lines
    // that advance the queue, and later plans would wait for good.
    ApplyReport report = co_await applyNow(std::move(plan));
    if (self) {
        m_applying = false;
        // Raised before the signal, since woken plans compare their ticket with it.
        ++m_applyServing;
        emit applyFinished();
    }
    co_return report;
}

QCoro::Task<V1Datastore::ApplyReport> V1Datastore::applyNow(SwitchPlan plan)
{
    QPointer self(this);
    ApplyReport report;
    auto sentence = [](const std::exception_ptr &error) { return toStdString(describe(error)); };
    for (const V1Rule &rule : plan.keep) {
        report.keptRules.push_back(rule.id);
    }

    // Maps a planned sensor's key to the id the bridge gave it. Rules are planned before those ids
    // exist, so they are filled in by resolve further down.
    std::map<std::string, std::string> sensorIDs;
    for (const PlannedSensor &planned : plan.createSensors) {
        std::exception_ptr failure;
        try {
            const std::string id = co_await create(V1ResourceKind::sensors, planned.body);
            if (HueClient::isPlainID(id)) {
                sensorIDs[planned.key] = id;
                report.createdSensors.push_back(id);
            } else {
                // Nothing can be addressed under such an id: the sensor counts as not created.
                report.errors.push_back("Sensor “" + planned.name + "”: " + toStdString(badIDMessage));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return report;
        }
        if (failure) {
            report.errors.push_back("Sensor “" + planned.name + "”: " + sentence(failure));
        }
    }

    for (const V1Rule &rule : plan.create) {
        // The skip is recorded as an error, so a single rule with a foreign name also causes
        // everything created by this plan to be rolled back.
        if (!V1Limits::isAppName(rule.name)) {
            report.errors.push_back("Skipped non-VRK rule " + rule.name);
            continue;
        }
        const std::optional<V1Rule> resolved = SwitchPlan::resolve(rule, sensorIDs);
        if (!resolved) {
            report.errors.push_back("Rule “" + rule.name + "”: its state sensor could not be created");
            continue;
        }
        std::exception_ptr failure;
        try {
            report.createdRules.push_back(co_await create(V1ResourceKind::rules, resolved->body(true)));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return report;
        }
        if (failure) {
            report.errors.push_back("Rule “" + rule.name + "”: " + sentence(failure));
        }
    }

    // Old objects are deleted only when every creation succeeded, so a plan that fails halfway
    // leaves the switch's former rules in place.
    if (!report.errors.empty()) {
        // Undo what was created. What cannot be removed stays listed, so the caller knows it is still there.
        std::vector<std::string> rulesLeft;
        // Rules are removed before sensors because a rule may refer to a sensor created with it.
        // deleteAppRule reads each name again, so the roll-back passes the same ownership check as
        // any other deletion.
        for (const std::string &id : report.createdRules) {
            std::exception_ptr failure;
            try {
                co_await deleteAppRule(id);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self) {
                co_return report;
            }
            if (failure) {
                rulesLeft.push_back(id);
                report.errors.push_back("Roll back rule " + id + ": " + sentence(failure));
            }
        }
        std::vector<std::string> sensorsLeft;
        for (const std::string &id : report.createdSensors) {
            std::exception_ptr failure;
            try {
                co_await deleteAppSensor(id);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self) {
                co_return report;
            }
            if (failure) {
                sensorsLeft.push_back(id);
                report.errors.push_back("Roll back sensor " + id + ": " + sentence(failure));
            }
        }
        // Replaces the creation lists only now, as the loops above are still walking through them.
        report.createdRules = std::move(rulesLeft);
        report.createdSensors = std::move(sensorsLeft);
    } else {
        // A failure from here on is reported but undoes nothing: the new rules are complete, and
        // what could not be deleted simply stays.
        for (const V1Rule &rule : plan.deleteRules) {
            std::exception_ptr failure;
            try {
                co_await deleteAppRule(rule.id);
                report.deletedRules.push_back(rule.id);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self) {
                co_return report;
            }
            if (failure) {
                report.errors.push_back("Delete rule " + rule.id + ": " + sentence(failure));
            }
        }
        for (const V1Sensor &sensor : plan.deleteSensors) {
            std::exception_ptr failure;
            try {
                co_await deleteAppSensor(sensor.id);
                report.deletedSensors.push_back(sensor.id);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self) {
                co_return report;
            }
            if (failure) {
                report.errors.push_back("Delete sensor " + sensor.id + ": " + sentence(failure));
            }
        }
    }

    // Runs after success and roll-back alike, to pick up the created objects, which weren't added
    // to the snapshot one by one. If it fails, that shows in lastError and not in the report.
    co_await refresh();
    co_return report;
}

ReadRetry *retryFailedReads(V1Datastore &store, BridgeConnection &bridge)
{
    // The retry belongs to the bridge connection and may outlive the store, so its callbacks hold
    // the store weakly. Once the store is gone they report neither a failure nor a load under way,
    // and reading does nothing.
    QPointer<V1Datastore> held(&store);
    auto *retry = new ReadRetry(bridge,
        { .failed = [held] { return held && held->lastError().has_value() && !held->isOffline(); },
            .busy = [held] { return held && held->isLoading(); },
            .read = [held]() -> QCoro::Task<> {
                if (held) {
                    co_await held->refresh();
                }
            } },
        &bridge);
    QObject::connect(&store, &V1Datastore::readStateChanged, retry, &ReadRetry::check);
    QObject::connect(&store, &V1Datastore::isLoadingChanged, retry, &ReadRetry::check);
    // Checked once by hand, because a read may have failed before the signals were connected.
    retry->check();
    return retry;
}

}
