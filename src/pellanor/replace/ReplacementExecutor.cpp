/*
 * Sends a replacement's changes to the bridge one at a time and can walk them back again. Applying
 * and undoing both go through a ReplacementWriter, whose HueClientWriter form picks the newer or
 * the classic interface by the kind of target. Undo reads each target before it writes and lets
 * holdsBody decide, from the bodies stored in the change, whether the old state is back, the
 * change still stands or something else has moved in. Failed writes, and failed reads during undo,
 * become text in an outcome instead of leaving as exceptions. The writer is held by reference, so
 * it must outlive the awaited task.
 */
#include "pellanor/replace/ReplacementExecutor.h"

#include <algorithm>
#include <exception>

#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueError.h"

namespace pellanor
{

namespace
{

// The length is passed along, so a zero byte inside the text does not cut it short.
QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Type "room" with id "7" gives "/resource/room/7".
QString v2Path(const ReplacementChange::V2Target &target)
{
    return u"/resource/" + fromUtf8(target.type) + u'/' + fromUtf8(target.id);
}

// The writer's failure as its sentence, or nothing when it wrote.
QCoro::Task<std::optional<QString>> attempt(
    ReplacementWriter &writer, const ReplacementChange::Target &target, const JSONValue &body)
{
    // The exception is kept and turned into text after the handler, so callers branch on a plain
    // value: an empty optional means the write was accepted.
    std::exception_ptr failure;
    try {
        co_await writer.write(target, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return std::nullopt;
    }
    co_return describeError(failure);
}

// These keys may be absent from what was read without counting as a difference; when one is
// present, holdsBody compares it like any other member.
bool isWriteOnly(std::string_view key)
{
    return key == "storelightstate" || key == "transitiontime";
}

// The cast drops the fraction, so 2.0 survives the round trip and 2.5 comes back as 2 and differs.
bool isWhole(double number)
{
    return number == static_cast<double>(static_cast<long long>(number));
}

}

// The comparison is one-sided and recursive. A current {"on":true,"bri":50} holds an expected
// {"on":true}, but not the other way round, because extra members are ignored only on the current
// side. Swapping the arguments changes the answer.
bool holdsBody(const JSONValue &current, const JSONValue &expected)
{
    switch (expected.kind()) {
    case JSONValue::Kind::object: {
        const JSONObject *have = current.asObject();
        if (!have) {
            return false;
        }
        for (const auto &[key, value] : *expected.asObject()) {
            const JSONValue *member = have->find(key.view());
            if (!member) {
                if (isWriteOnly(key.view())) {
                    continue;
                }
                return false;
            }
            if (!holdsBody(*member, value)) {
                return false;
            }
        }
        return true;
    }
    case JSONValue::Kind::array: {
        const JSONArray *have = current.asArray();
        const JSONArray &want = *expected.asArray();
        if (!have || have->size() != want.size()) {
            return false;
        }
        // Each current element can be claimed once, so duplicates count: wanting [a, a] from [a,
        // b] fails on the second a even though the sizes agree. Order does not matter.
        std::vector<bool> used(have->size(), false);
        for (const JSONValue &element : want) {
            bool found = false;
            for (std::size_t i = 0; i < have->size() && !found; ++i) {
                if (!used[i] && holdsBody((*have)[i], element)) {
                    used[i] = found = true;
                }
            }
            if (!found) {
                return false;
            }
        }
        return true;
    }
    case JSONValue::Kind::number: {
        const auto have = current.doubleValue();
        const double want = *expected.doubleValue();
        if (!have) {
            return false;
        }
        // Equality is demanded only when both sides are whole: 50 against 51 differs, while 0.3127
        // against 0.3129 passes, as does 50 against 49.8.
        if (isWhole(want) && isWhole(*have)) {
            return *have == want;
        }
        return true;
    }
    default:
        return current == expected;
    }
}

QCoro::Task<> HueClientWriter::write(ReplacementChange::Target target, JSONValue body)
{
    if (const auto *v2 = std::get_if<ReplacementChange::V2Target>(&target)) {
        co_await m_client.v2("PUT", v2Path(*v2), std::move(body));
    } else {
        co_await m_client.v1("PUT", fromUtf8(std::get<ReplacementChange::V1Target>(target).path), std::move(body));
    }
}

QCoro::Task<JSONValue> HueClientWriter::read(ReplacementChange::Target target)
{
    if (const auto *v2 = std::get_if<ReplacementChange::V2Target>(&target)) {
        HueResponse answer = co_await m_client.v2("GET", v2Path(*v2));
        // An answer without a resource leaves nothing to compare, so it is raised as an error and
        // undo reports the target as failed.
        if (answer.data.empty()) {
            throw HueError(HueError::InvalidResponse {});
        }
        co_return answer.data.front();
    }
    const std::string &path = std::get<ReplacementChange::V1Target>(target).path;
    const std::string_view marker = "/lightstates/";
    if (path.starts_with("/scenes/")) {
        // For "/scenes/ab/lightstates/4" the marker is found at 10: "/scenes/ab" is fetched and
        // "4" is looked up among its light states.
        if (const auto at = path.find(marker); at != std::string::npos) {
            const JSONValue scene = co_await m_client.v1("GET", fromUtf8(path.substr(0, at)));
            const JSONValue *states = scene.find("lightstates");
            const JSONValue *state = states ? states->find(path.substr(at + marker.size())) : nullptr;
            // A light the scene no longer lists gives a default value rather than an exception, so
            // undo compares it instead of reporting a failed read.
            co_return state ? *state : JSONValue();
        }
    }
    co_return co_await m_client.v1("GET", fromUtf8(path));
}

namespace ReplacementExecutor
{

QCoro::Task<std::vector<Outcome>> apply(
    std::vector<ReplacementChange> changes, ReplacementWriter &writer, std::function<void(const Outcome &)> progress)
{
    std::vector<Outcome> outcomes;
    outcomes.reserve(changes.size());
    for (ReplacementChange &change : changes) {
        // The write is awaited before the change is moved into its outcome, since attempt works on
        // references to the change's target and body.
        auto error = co_await attempt(writer, change.target, change.body);
        outcomes.push_back(Outcome { std::move(change), std::move(error) });
        const bool failed = !outcomes.back().succeeded();
        if (progress) {
            progress(outcomes.back());
        }
        // Later changes get no outcome at all, so a result shorter than the input means the run
        // stopped at its last entry.
        if (failed) {
            break;
        }
    }
    co_return outcomes;
}

namespace
{

// Read first: already back, put back from what the change left, or changed since and left alone.
QCoro::Task<UndoOutcome> undoOne(ReplacementChange change, ReplacementWriter &writer)
{
    using Status = UndoOutcome::Status;
    // A change without an undo body returns here with noUndo, before the bridge is asked anything.
    UndoOutcome outcome { std::move(change), Status::noUndo, std::nullopt };
    if (!outcome.change.undo) {
        co_return outcome;
    }
    std::optional<JSONValue> current;
    std::exception_ptr failure;
    try {
        current = co_await writer.read(outcome.change.target);
    } catch (...) {
        failure = std::current_exception();
    }
    // The undo body is tested first, so a target that matches both bodies counts as back and is
    // not written. The undo write sits in the last condition and is reached only when the target
    // still holds what the change wrote.
    if (failure) {
        outcome.status = Status::failed;
        outcome.error = describeError(failure);
    } else if (holdsBody(*current, *outcome.change.undo)) {
        outcome.status = Status::alreadyBack;
    } else if (!holdsBody(*current, outcome.change.body)) {
        outcome.status = Status::changedSince;
    } else if (auto error = co_await attempt(writer, outcome.change.target, *outcome.change.undo)) {
        outcome.status = Status::failed;
        outcome.error = std::move(error);
    } else {
        outcome.status = Status::written;
    }
    co_return outcome;
}

}

QCoro::Task<std::vector<UndoOutcome>> undo(std::vector<ReplacementChange> changes, ReplacementWriter &writer)
{
    std::vector<UndoOutcome> outcomes;
    outcomes.reserve(changes.size());
    // Later changes may build on earlier ones, so they are taken back first.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        // The effects are taken out before the change is moved away. The change in the outcome
        // therefore carries none, and each effect shows up as an outcome of its own.
        std::vector<ReplacementChange> effects = std::move(change->sideEffects);
        change->sideEffects.clear();
        outcomes.push_back(co_await undoOne(std::move(*change), writer));
        // What the bridge did by itself goes back once the change that made it do so has: the old light must be
        // in its room again before its scene settings are.
        if (outcomes.back().isBack()) {
            for (ReplacementChange &effect : effects) {
                outcomes.push_back(co_await undoOne(std::move(effect), writer));
            }
        }
    }
    // A scene change listed but never written (a run cut short after the room change) finds its scene as the
    // bridge left it, neither its undo nor its body: once that is undone the scene holds its undo after all.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        // Say a room change with a side effect on scene S was written, but the following change to
        // S was not. Undo meets the change to S first and marks it changedSince, then restores the
        // room and S through the side effect. This pass finds that later outcome and corrects the
        // first to alreadyBack.
        if (outcomes[i].status != UndoOutcome::Status::changedSince) {
            continue;
        }
        const bool backLater = std::any_of(outcomes.begin() + std::ptrdiff_t(i) + 1, outcomes.end(),
            [&](const UndoOutcome &later) {
                // Both the target and the undo body must match: a later outcome that restored the
                // same target to another state proves nothing about this one. Only the status is
                // altered here; nothing more is written.
                return later.isBack() && later.change.target == outcomes[i].change.target
                    && later.change.undo == outcomes[i].change.undo;
            });
        if (backLater) {
            outcomes[i].status = UndoOutcome::Status::alreadyBack;
        }
    }
    co_return outcomes;
}

// An empty list counts as everything back, while a single changedSince or failed outcome is enough
// for false. The journal stores the answer as the record's undone flag.
bool everythingBack(const std::vector<UndoOutcome> &outcomes)
{
    for (const UndoOutcome &outcome : outcomes) {
        if (!outcome.isBack() && outcome.status != UndoOutcome::Status::noUndo) {
            return false;
        }
    }
    return true;
}

}

}
