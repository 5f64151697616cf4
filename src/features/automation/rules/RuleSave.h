#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/v1/V1Datastore.h"

namespace vantrelisk
{

struct RuleSaveResult
{
    std::string id; // the new rule's, or the one written over
    std::optional<QString> error; // the failure as the user reads it
};

// Creates `rule`, or writes it over the rule `originalID`. A store gone before the answer is a failure.
QCoro::Task<RuleSaveResult> saveRule(
    QPointer<pellanor::V1Datastore> store, std::optional<std::string> originalID, pellanor::V1Rule rule);

}
