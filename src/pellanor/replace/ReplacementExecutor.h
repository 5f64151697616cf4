#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "pellanor/replace/ReplacementChange.h"

namespace pellanor
{

class HueClient;

// Where replacement writes go. A write or read that the bridge refuses throws, as the bridge client does.
class ReplacementWriter
{
public:
    virtual ~ReplacementWriter() = default;
    virtual QCoro::Task<> write(ReplacementChange::Target target, JSONValue body) = 0;
    // The target's current content, as a write's body is compared against.
    virtual QCoro::Task<JSONValue> read(ReplacementChange::Target target) = 0;
};

// Writes straight to the bridge client, past the write scheduler: each write is awaited and its answer dropped.
class HueClientWriter final : public ReplacementWriter
{
public:
    explicit HueClientWriter(HueClient &client)
        : m_client(client)
    {
    }
    QCoro::Task<> write(ReplacementChange::Target target, JSONValue body) override;
    // A classic scene's light state is read from the whole scene: the bridge serves no light state on its own.
    QCoro::Task<JSONValue> read(ReplacementChange::Target target) override;

private:
    HueClient &m_client;
};

// True when `current` holds what `expected` writes: every member the body names, arrays as sets. Texts (ids,
// addresses, names), flags and whole numbers must be equal; fractional numbers, which a bridge rounds, only need
// to be numbers. Members a bridge never reports back are ignored.
bool holdsBody(const JSONValue &current, const JSONValue &expected);

namespace ReplacementExecutor
{

struct Outcome
{
    ReplacementChange change;
    std::optional<QString> error;

    bool succeeded() const { return !error; }
    const std::string &id() const { return change.id; }
};

// The changes in order, one write at a time, until the first failure, which is the last outcome. `progress`
// sees each outcome after it joined the returned list. Never throws.
QCoro::Task<std::vector<Outcome>> apply(
    std::vector<ReplacementChange> changes, ReplacementWriter &writer, std::function<void(const Outcome &)> progress);

struct UndoOutcome
{
    enum class Status
    {
        alreadyBack, // the target held the undo body already: nothing written
        written, // the target held what the change wrote, and the undo body was accepted
        changedSince, // the target holds something else now: left as it is
        noUndo, // the change cannot be reversed
        failed, // the read or the undo write failed
    };
    ReplacementChange change;
    Status status = Status::written;
    std::optional<QString> error;

    bool isBack() const { return status == Status::alreadyBack || status == Status::written; }
};

// From the last change to the first, each target read before its undo body is written, going on past failures.
// One outcome per change, latest first; a change that is back is followed by one outcome per side effect, which
// are left alone while their change is not.
QCoro::Task<std::vector<UndoOutcome>> undo(std::vector<ReplacementChange> changes, ReplacementWriter &writer);

// Nothing more that undo could put back: every change is back, or is one that has no way back (the result lists
// those).
bool everythingBack(const std::vector<UndoOutcome> &outcomes);

}

}
