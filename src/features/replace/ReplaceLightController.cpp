/*
 * Drives the replacement of one light by another: offers candidates from the live bridge or a
 * loaded backup, has a plan worked out, applies it under a journal record, then can undo it or
 * delete the old light. The chosen ids and options go into makePlan, its m_plan goes into apply,
 * and the m_record that comes back decides what the finished page offers. The phase runs choose,
 * planning, review, applying, done; a plan that fails returns to choose. The long steps are
 * coroutines that hold the controller through a QPointer and test it again after waiting, as it
 * may be gone by then. State changes are announced by changed().
 */
#include "features/replace/ReplaceLightController.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QUuid>

#include "features/home/HomeSupport.h"
#include "features/system/SysBackup.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/replace/LightCapabilities.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/store/ResourceBucket.h"
#include "symbols/HueSymbols.h"
#include "symbols/LightBadge.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;
using pellanor::ReplacementRecord;

namespace vantrelisk
{

namespace
{

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// An exception_ptr can only be looked into by rethrowing it. A refusal speaks for itself through
// what(); everything else drops through the empty catch to describeError. The pointer must not be
// null, since rethrowing a null one is undefined, so makePlan tests it first.
QString describeFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const pellanor::ReplacementRefused &refused) {
        return QString::fromUtf8(refused.what());
    } catch (...) {
    }
    return pellanor::describeError(failure);
}

}

// Only stores what it is given; the journal is first read in appear(). The connection goes to the
// PageJob base as well, and the methods here test m_connection before using it.
ReplaceLightController::ReplaceLightController(pellanor::BridgeConnection &connection,
    pellanor::ReplacementJournal journal, ReplaceLightRequest request, bool readOnly)
    : PageJob(&connection)
    , m_connection(&connection)
    , m_journal(std::move(journal))
    , m_request(std::move(request))
    , m_readOnly(readOnly)
{
}

// Takes the ids of the request only where nothing is chosen yet, so a second call keeps the
// choices made since.
void ReplaceLightController::appear()
{
    if (!m_oldID) {
        m_oldID = m_request.oldDeviceID;
    }
    if (!m_newID) {
        m_newID = m_request.newDeviceID;
    }
    // Has to run before the next test, because it is what sets m_journalProblem. An error already
    // on show is kept in favour of the journal's.
    reloadHistory();
    if (m_error.isEmpty()) {
        m_error = m_journalProblem; // a file under a record's name that couldn't be read
    }
    emit changed();
}

// An empty id clears the choice, which makes canReview() false. The id isn't compared with m_newID
// here: candidates() leaves out the light chosen on the other side, and canReview() refuses two
// equal ids.
void ReplaceLightController::setOldID(std::optional<std::string> id)
{
    m_oldID = std::move(id);
    emit changed();
}

void ReplaceLightController::setNewID(std::optional<std::string> id)
{
    m_newID = std::move(id);
    emit changed();
}

// An old light picked from one source need not exist in the other, so that choice is dropped. The
// new light stays, since it comes from the bridge with either source, and a loaded backup stays
// for a later switch back.
void ReplaceLightController::setSource(Source source)
{
    m_source = source;
    m_oldID.reset();
    emit changed();
}

void ReplaceLightController::setOptions(pellanor::ReplacementOptions options)
{
    m_options = options;
    emit changed();
}

// Every check comes before the first assignment, so a file that is refused leaves the earlier
// backup, its name and the chosen old light as they were and only sets the error.
void ReplaceLightController::loadBackup(const QString &path)
{
    pellanor::JSONValue document;
    try {
        document = SysBackup::load(path);
    } catch (...) {
        setError(u"Couldn't read the backup: "_s + describeBackupError(std::current_exception()));
        return;
    }
    auto snapshot = pellanor::BridgeSnapshot::fromBackup(document);
    if (!snapshot) {
        setError(u"That isn't a Vantrelisk backup."_s);
        return;
    }
    const pellanor::JSONValue *bridgeID = document.findPath("bridge.id");
    // Ids are compared in upper case, so "ab12" and "AB12" are the same bridge. The comparison
    // needs both a text id in the file and a live connection; without either it is skipped.
    if (const std::string *id = bridgeID ? bridgeID->asString() : nullptr) {
        if (m_connection && text(*id).toUpper() != text(m_connection->id()).toUpper()) {
            setError(u"That backup is from a different bridge."_s);
            return;
        }
    }
    m_backup = std::move(*snapshot);
    // Keeps what follows the last slash: "/home/backups/june.json" becomes "june.json".
    m_backupName = path.section(u'/', -1);
    m_oldID.reset();
    m_error.clear();
    emit changed();
}

// Builds the list for one side, the old light or the new one. Only the old side can come from a
// backup. The light already chosen on the other side is left out, so one light can't be picked for
// both. Without a loaded backup, or without a connection for the bridge's list, the result is
// empty.
std::vector<ReplaceLightController::Candidate> ReplaceLightController::candidates(bool old) const
{
    std::vector<Candidate> list;
    const std::optional<std::string> &other = old ? m_newID : m_oldID;
    const auto join = [](const QStringList &parts) { return parts.join(u" \u00B7 "_s); };
    if (old && m_source == Source::backup) {
        if (!m_backup) {
            return list;
        }
        for (const pellanor::JSONValue &device : m_backup->all("device")) {
            const std::string *id = device.find("id") ? device.find("id")->asString() : nullptr;
            auto light = id ? pellanor::ReplacementLight::read(*id, *m_backup) : std::nullopt;
            // Only devices that the bridge no longer has are offered from a backup. The order of
            // the tests matters: a device without a text id has no light either, so the first test
            // ends the expression before id is dereferenced.
            if (!light || light->lightServices().empty() || (m_connection && m_connection->device(*id))
                || (other && *other == *id)) {
                continue;
            }
            // A backup gives no live state, so the light is left empty and reachable is simply
            // true; the ordering by reachability below applies to the bridge's list only.
            Candidate candidate { *id, text(light->name), {}, false, {}, std::nullopt, true };
            const pellanor::JSONValue *archetype = device.findPath("metadata.archetype");
            candidate.symbol = HueSymbols::symbolForArchetype(archetype && archetype->asString()
                    ? std::optional<std::string>(*archetype->asString())
                    : std::nullopt);
            QStringList parts;
            for (const pellanor::JSONValue &room : m_backup->all("room")) {
                const auto children = pellanor::refList(room.find("children") ? *room.find("children") : pellanor::JSONValue());
                // The first room that lists the device settles it. A room without a text name
                // still counts as a room, but then the detail starts with the product name.
                if (std::any_of(children.begin(), children.end(), [&](const auto &ref) { return ref.rid == *id; })) {
                    candidate.inRoom = true;
                    if (const pellanor::JSONValue *name = room.findPath("metadata.name"); name && name->asString()) {
                        parts.append(text(*name->asString()));
                    }
                    break;
                }
            }
            if (light->productName) {
                parts.append(text(*light->productName));
            }
            candidate.detail = join(parts);
            list.push_back(std::move(candidate));
        }
    } else if (m_connection) {
        const auto rooms = m_connection->rooms();
        for (const pellanor::Device &device : *m_connection->devices()) {
            const auto lights = device.serviceIds(pellanor::ResourceType::light);
            // The first light service stands for the whole device: symbol, live state,
            // reachability and capabilities are all read from it. The test for an empty list must
            // precede front().
            if (lights.empty() || !m_connection->light(lights.front()) || (other && *other == device.id)) {
                continue;
            }
            const pellanor::Light live = *m_connection->light(lights.front());
            Candidate candidate { device.id, text(device.name()), {}, false, lightBadgeSymbol(live), live,
                homeIsReachable(*m_connection, lights.front()) };
            QStringList parts;
            const auto room = std::find_if(rooms->begin(), rooms->end(), [&](const pellanor::HueGroup &group) {
                return std::any_of(group.children.begin(), group.children.end(),
                    [&](const auto &child) { return child.rid == device.id; });
            });
            candidate.inRoom = room != rooms->end();
            // Unlike the list from a backup, a light without a room says so here, giving for
            // example "No room · Bulb" followed by its capabilities.
            parts.append(candidate.inRoom ? text(room->name()) : u"No room"_s);
            if (device.productData && device.productData->productName) {
                parts.append(text(*device.productData->productName));
            }
            if (const pellanor::JSONValue *raw = m_connection->bucket(pellanor::ResourceType::light).find(lights.front())) {
                parts.append(text(pellanor::LightCapabilities::read(*raw).summary()));
            }
            candidate.detail = join(parts);
            list.push_back(std::move(candidate));
        }
    }
    // The name order has to come first: the stable partitions after it keep that order inside each
    // group. For the new side, Attic (in a room), Bulb (in none) and Cellar (in a room) end up as
    // Bulb, Attic, Cellar. A backup's list stays purely by name.
    list = pellanor::sortByName(std::move(list), [](const Candidate &candidate) { return candidate.name.toStdString(); });
    if (!old) {
        // Newly added lights are in no room yet.
        std::stable_partition(list.begin(), list.end(), [](const Candidate &candidate) { return !candidate.inRoom; });
    } else if (m_source == Source::bridge) {
        // A light that no longer answers is the one most likely to be replaced.
        std::stable_partition(list.begin(), list.end(), [](const Candidate &candidate) { return !candidate.reachable; });
    }
    return list;
}

// A blank search matches everything. The detail is searched too, so typing "kitchen" also finds
// lights by their room, and a product name works the same way.
bool ReplaceLightController::matches(const Candidate &candidate, const QString &search)
{
    const QString wanted = search.trimmed();
    return wanted.isEmpty() || candidate.name.contains(wanted, Qt::CaseInsensitive)
        || candidate.detail.contains(wanted, Qt::CaseInsensitive);
}

// Works from review only, so a call while changes are being written, or after, does nothing. The
// plan stays in m_plan, but apply() runs only in review, and only a new makePlan leads there
// again.
void ReplaceLightController::back()
{
    if (m_phase == Phase::review) {
        m_phase = Phase::choose;
        emit changed();
    }
}

QString ReplaceLightController::subtitle() const
{
    switch (m_phase) {
    case Phase::choose:
        return u"Move a light's room, scenes and automations onto another light"_s;
    case Phase::planning:
        return u"Working out what to change\u2026"_s;
    case Phase::review:
        return u"Check the changes, then replace"_s;
    case Phase::applying:
        return u"Replacing\u2026"_s;
    case Phase::done:
        break;
    }
    // The finished page is worded by what happened last. A record that is wholly undone wins over
    // an undo that left something, and both win over how the replacement itself ended; one that
    // stopped and was then undone reads "Undone".
    if (m_record && m_record->undone) {
        return u"Undone"_s;
    }
    if (m_undoRan) {
        return u"Partly undone"_s;
    }
    return stopped() ? u"Stopped after an error"_s : u"Done"_s;
}

// A replacement can stop in two ways: the journal couldn't be saved, kept in m_applyStop, or a
// change failed, seen in its outcome. With neither, even an empty list of outcomes counts as not
// stopped.
bool ReplaceLightController::stopped() const
{
    return m_applyStop
        || std::any_of(m_outcomes.begin(), m_outcomes.end(), [](const auto &o) { return !o.succeeded(); });
}

// True for changes that the last undo of this page's record wrote back or found already back. A
// new apply() empties the set.
bool ReplaceLightController::putBack(const std::string &changeID) const
{
    return m_putBack.contains(changeID);
}

bool ReplaceLightController::canReview() const
{
    return m_oldID && m_newID && *m_oldID != *m_newID && m_phase != Phase::planning;
}

// An empty plan has nothing to write. Read-only doesn't prevent planning: makePlan doesn't test
// it, while apply, deleteOld and undo do.
bool ReplaceLightController::canReplace() const
{
    return !m_readOnly && m_plan && !m_plan->changes.empty();
}

// Also true after a replacement that stopped midway, as long as its record lists something
// applied.
bool ReplaceLightController::offersUndoAll() const
{
    return m_record && !m_record->undone && !m_record->applied.empty();
}

bool ReplaceLightController::offersDeleteOld() const
{
    // Only a replacement that stands, whole: not after a stop, nor once an undo has run.
    return m_plan && !m_plan->fromBackup && !m_oldDeleted && !(m_record && m_record->undone) && !stopped()
        && !m_undoRan;
}

QString ReplaceLightController::applyQuestion() const
{
    return u"Replace "_s + (m_plan ? text(m_plan->old.name) : u"light"_s) + u"?"_s;
}

QString ReplaceLightController::applyMessage() const
{
    const qsizetype count = m_plan ? qsizetype(m_plan->changes.size()) : 0;
    return u"This makes %1 changes to your bridge. A record is kept so you can undo them."_s.arg(count);
}

QString ReplaceLightController::deleteQuestion() const
{
    QString name = u"old light"_s;
    if (m_plan) {
        name = text(m_plan->old.name);
        // The plan holds the name read before the replacement. When both options are on and the
        // light came from the bridge, "Lamp" is therefore asked about as "Old – Lamp".
        if (m_options.renameOld && m_options.copyName && !m_plan->fromBackup) {
            name = u"Old \u2013 "_s + name;
        }
    }
    return u"Delete "_s + name + u"?"_s;
}

// The first eight records in the order the journal gave them. The minimum keeps the end inside the
// list: three records give three, twelve give eight.
std::vector<ReplacementRecord> ReplaceLightController::recent() const
{
    return { m_history.begin(), m_history.begin() + std::ptrdiff_t(std::min<std::size_t>(m_history.size(), 8)) };
}

// Reads like "Undo Hall → Porch (date)". apply() stamps records in UTC, so the date is turned into
// the system's time zone for display.
QString ReplaceLightController::recentItemText(const ReplacementRecord &record)
{
    return u"Undo "_s + record.oldName + u" \u2192 "_s + record.newName + u" ("_s
        + DateFormat::abbreviatedDateTime(record.date, QTimeZone::systemTimeZone()) + u")"_s;
}

// Without a connection both the history and the problem are cleared. Of several problems only the
// first is kept. apply() and undo() call this once they have finished with the journal, so that
// recent() reflects the outcome.
void ReplaceLightController::reloadHistory()
{
    QStringList problems;
    m_history = m_connection ? m_journal.load(text(m_connection->id()), &problems) : std::vector<ReplacementRecord> {};
    m_journalProblem = problems.isEmpty() ? QString() : problems.front();
}

void ReplaceLightController::setError(QString message)
{
    m_error = std::move(message);
    emit changed();
}

namespace
{

// The plan for the chosen lights, read from the bridge as it is now; none when the controller went meanwhile.
// Kept apart from the caller's try block: a coroutine returns from there only by its end.
// Its arguments are the caller's own locals, never temporaries of the co_await, which GCC may destroy twice.
QCoro::Task<std::optional<pellanor::ReplacementPlan>> readPlan(const QPointer<pellanor::BridgeConnection> &connection,
    const std::optional<pellanor::BridgeSnapshot> &backup, const std::string &oldID, const std::string &newID,
    const pellanor::ReplacementOptions &options)
{
    auto captured = co_await pellanor::BridgeSnapshot::capture(connection->client());
    // The connection may have gone during the capture, and its client is needed again below.
    if (!connection) {
        co_return std::nullopt;
    }
    // Only the snapshot is moved out; captured.warnings is still read further down.
    pellanor::BridgeSnapshot current = std::move(captured.snapshot);
    std::optional<pellanor::ReplacementPlan> plan;
    if (!backup) {
        // The old light's scene states have to be in the snapshot before the planner reads it.
        // They are fetched under the light's v1ID; a light that can't be read or has none goes to
        // the planner without them. For a backup the old side comes from the file, so nothing is
        // fetched.
        if (auto old = pellanor::ReplacementLight::read(oldID, current); old && old->v1ID) {
            co_await current.loadLightSceneStates(*old->v1ID, connection->client());
        }
        plan = pellanor::LightReplacementPlanner::plan(current, current, oldID, newID, options);
    } else {
        plan = pellanor::LightReplacementPlanner::plan(*backup, current, oldID, newID, options);
    }
    // A part of the bridge that couldn't be read is named before anything is replaced.
    std::vector<std::string> warnings;
    for (const QString &warning : captured.warnings) {
        warnings.push_back(warning.toStdString());
    }
    // Both branches above have set the plan, so it can be dereferenced. The warnings from the
    // capture go in front of the planner's own.
    plan->warnings.insert(plan->warnings.begin(), warnings.begin(), warnings.end());
    co_return plan;
}

}

// Turns the current choices into m_plan and moves to review, or returns to choose with the reason
// in m_error. A call while planning is under way is ignored.
QCoro::Task<> ReplaceLightController::makePlan(QPointer<ReplaceLightController> self)
{
    if (!self || !self->m_oldID || !self->m_newID || !self->m_connection || self->m_phase == Phase::planning) {
        co_return;
    }
    auto running = self->begin();
    self->m_phase = Phase::planning;
    self->m_error.clear();
    emit self->changed();
    std::optional<pellanor::ReplacementPlan> plan;
    std::exception_ptr failure;
    // The setters can still be called while the bridge is being read. These copies tie the plan to
    // the choices as they stood at the start, and they live in this frame for as long as readPlan
    // refers to them.
    const QPointer<pellanor::BridgeConnection> connection = self->m_connection;
    const std::optional<pellanor::BridgeSnapshot> backup
        = self->m_source == Source::backup ? self->m_backup : std::nullopt;
    const std::string oldID = *self->m_oldID;
    const std::string newID = *self->m_newID;
    const pellanor::ReplacementOptions options = self->m_options;
    const bool backupMissing = self->m_source == Source::backup && !self->m_backup;
    try {
        // Thrown inside the try so that a missing backup ends like any other failure, with its
        // text taken from the refusal.
        if (backupMissing) {
            throw pellanor::ReplacementRefused(pellanor::ReplacementError::oldNotFound);
        }
        plan = co_await readPlan(connection, backup, oldID, newID, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // No plan and no failure means that the connection went away; the page then returns to choose
    // without a message.
    if (failure || !plan) {
        self->m_error = failure ? describeFailure(failure) : QString();
        self->m_phase = Phase::choose;
    } else {
        self->m_plan = std::move(plan);
        self->m_phase = Phase::review;
    }
    emit self->changed();
}

// Writes the plan's changes through the journal. It starts only in review and leaves that phase
// before its first wait, so a second call returns at once.
QCoro::Task<> ReplaceLightController::apply(QPointer<ReplaceLightController> self)
{
    if (!self || !self->m_plan || self->m_readOnly || !self->m_connection || self->m_phase != Phase::review) {
        co_return;
    }
    auto running = self->begin();
    self->m_phase = Phase::applying;
    // Clears what an earlier apply or undo left behind; otherwise stopped(), putBack() and
    // subtitle() would mix two runs.
    self->m_outcomes.clear();
    self->m_error.clear();
    self->m_applyStop.reset();
    self->m_undoRan = false;
    self->m_undoLeft.clear();
    self->m_putBack.clear();
    emit self->changed();

    const pellanor::ReplacementPlan &plan = *self->m_plan;
    ReplacementRecord record;
    record.id = QUuid::createUuid();
    // Cut to whole seconds, in UTC: 12:00:05.900 is recorded as 12:00:05.
    record.date = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    record.bridgeID = text(self->m_connection->id());
    record.oldName = text(plan.old.name);
    record.newName = text(plan.replacement.name);
    record.oldDeviceID = text(plan.old.deviceID);
    record.newDeviceID = text(plan.replacement.deviceID);
    pellanor::HueClientWriter writer(self->m_connection->client());
    // The callback reaches the controller through this frame's guard, so what the call's arguments hold is plain.
    const QPointer<ReplaceLightController> guard = self;
    // Points into this coroutine's frame, which outlasts the awaited call, so the callback may use
    // it throughout that call.
    const QPointer<ReplaceLightController> *reach = &guard;
    auto run = co_await pellanor::applyJournaled(plan.changes, std::move(record), writer, self->m_journal,
        [reach](const pellanor::ReplacementExecutor::Outcome &outcome) {
            // Empty once the controller has gone; outcomes are then no longer collected. While it
            // lives, each outcome is announced at once, so the page can follow the progress.
            if (ReplaceLightController *controller = reach->data()) {
                controller->m_outcomes.push_back(outcome);
                emit controller->changed();
            }
        });
    if (!self) {
        co_return;
    }
    // Kept after a stop as well, so that the part already applied can be undone.
    self->m_record = std::move(run.record);
    if (run.saveError) {
        // The page's summary names the stop and its reason; the footer says it in short.
        self->m_applyStop = *run.saveError;
        self->m_error = u"The replacement journal couldn't be saved, so nothing more was written."_s;
    }
    // A change that failed stops the rest; once the sheet went it is told as a toast.
    const auto stopped = std::find_if(self->m_outcomes.begin(), self->m_outcomes.end(),
        [](const pellanor::ReplacementExecutor::Outcome &outcome) { return !outcome.succeeded(); });
    // A failed change is reported ahead of a journal that couldn't be saved, so at most one
    // message goes to fail().
    if (stopped != self->m_outcomes.end()) {
        self->fail(u"\u201C"_s + text(stopped->change.title) + u"\u201D: "_s + stopped->error.value_or(QString()),
            u"Replace light"_s);
    } else if (!self->m_error.isEmpty()) {
        self->fail(self->m_error, u"Replace light"_s);
    }
    self->reloadHistory();
    // Reached after a stop too; stopped() tells the two endings apart.
    self->m_phase = Phase::done;
    emit self->changed();
}

// Removes the old device from the bridge. m_working keeps a second delete or an undo from starting
// meanwhile. After a failure m_oldDeleted stays false, so the deletion can be offered again.
QCoro::Task<> ReplaceLightController::deleteOld(QPointer<ReplaceLightController> self)
{
    if (!self || !self->m_plan || self->m_readOnly || !self->m_connection || self->m_working) {
        co_return;
    }
    auto running = self->begin();
    self->m_working = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        co_await self->m_connection->remove(pellanor::ResourceType::device, self->m_plan->old.deviceID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        self->m_error = u"Couldn't delete the old light: "_s + pellanor::describeError(failure);
        self->fail(self->m_error, u"Replace light"_s);
    } else {
        self->m_oldDeleted = true;
    }
    self->m_working = false;
    emit self->changed();
}

// Undoes the record it is given, either this page's or an earlier one from recent(). The record is
// taken by value because m_record and m_history can be replaced during the wait.
QCoro::Task<> ReplaceLightController::undo(QPointer<ReplaceLightController> self, ReplacementRecord record)
{
    if (!self || self->m_readOnly || !self->m_connection || self->m_working) {
        co_return;
    }
    auto running = self->begin();
    self->m_working = true;
    self->m_error.clear();
    emit self->changed();
    pellanor::HueClientWriter writer(self->m_connection->client());
    auto run = co_await pellanor::undoJournaled(std::move(record), writer, self->m_journal);
    if (!self) {
        co_return;
    }

    using Status = pellanor::ReplacementExecutor::UndoOutcome::Status;
    QStringList left;
    QStringList failures;
    std::set<std::string> putBack;
    for (const auto &outcome : run.outcomes) {
        const QString title = u"\u201C"_s + text(outcome.change.title) + u"\u201D"_s;
        switch (outcome.status) {
        // Whether the undo had to write or found the old state in place, the change counts as put
        // back.
        case Status::alreadyBack:
        case Status::written:
            putBack.insert(outcome.change.id);
            break;
        case Status::changedSince:
            left.append(title + u" was changed since, so it was left as it is."_s);
            break;
        case Status::noUndo:
            left.append(title + u": " + text(outcome.change.summary) + u" can't be undone."_s);
            break;
        // A failure goes into both lists: failures feeds the error message, left feeds the page's
        // account of what was not put back.
        case Status::failed:
            failures.append(text(outcome.change.title) + u": "_s + outcome.error.value_or(QString()));
            left.append(title + u" couldn't be put back."_s);
            break;
        }
    }
    // A scene a room change touched is met again among that change's side effects: named once.
    left.removeDuplicates();
    // Failed changes take precedence over a save error, and only the first is spelled out: two
    // give "Couldn't undo 2 changes: " and the first one's text, one gives "1 change". Changes
    // skipped as altered since, or as impossible to undo, are not errors and appear only in left.
    if (!failures.isEmpty()) {
        self->m_error = u"Couldn't undo %1 change%2: "_s.arg(failures.size()).arg(failures.size() == 1 ? u""_s : u"s"_s)
            + failures.front();
    } else if (run.saveError) {
        self->m_error = u"The replacement journal couldn't be saved: "_s + *run.saveError;
    }
    if (!failures.isEmpty() || run.saveError) {
        self->fail(self->m_error, u"Undo replacing a light"_s);
    }
    // Only an undo of this sheet's record is reported on its page; one from the Recent menu changes the menu.
    if (self->m_record && self->m_record->id == run.record.id) {
        // Takes over the record as the undo returned it; its undone mark is what subtitle(),
        // offersUndoAll() and offersDeleteOld() read.
        self->m_record = run.record;
        // An undo that could not even save the record first wrote nothing.
        if (!run.outcomes.empty()) {
            self->m_undoRan = true;
            self->m_undoLeft = left;
            self->m_putBack = std::move(putBack);
        }
    }
    // The undo may have altered the stored record, so the history is read again before changed()
    // lets the menu be rebuilt.
    self->reloadHistory();
    self->m_working = false;
    emit self->changed();
}

}
