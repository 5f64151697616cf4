#pragma once

#include <string>
#include <vector>

#include <QDateTime>
#include <QTimeZone>

#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Snapshot.h"

namespace pellanor
{

// One finding of the validator, with its ready sentence.
struct V1Issue
{
    enum class Severity
    {
        warning = 0,
        error = 1
    };
    Severity severity = Severity::warning;
    std::string message;

    std::string id() const; // "warning-…" or "error-…"
    bool operator==(const V1Issue &) const = default;
};

bool hasErrors(const std::vector<V1Issue> &issues);

// Checks of rules and schedules against the bridge's limits and grammars, and against a snapshot when one is
// given, before they are sent. Issues come in a fixed order; nothing is changed and nothing throws.
namespace V1Validator
{
std::vector<V1Issue> validate(const V1Rule &rule, const V1Snapshot *snapshot, bool isNew);
// `now` and `zone` decide whether a one-off time is in the past.
std::vector<V1Issue> validate(const V1Schedule &schedule, const V1Snapshot *snapshot, bool isNew,
    const QDateTime &now = QDateTime::currentDateTimeUtc(), const QTimeZone &zone = QTimeZone::systemTimeZone());
std::vector<V1Issue> validate(const V1Condition &condition, const V1Snapshot *snapshot);
std::vector<V1Issue> validate(const V1Action &action, const V1Snapshot *snapshot);
}

}
