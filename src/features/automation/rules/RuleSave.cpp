/*
 * Turns saving a rule into one awaited result: a write that throws, or a store already gone at the
 * start, comes back as text in `error` and leaves `id` empty.
 */
#include "features/automation/rules/RuleSave.h"

#include <exception>
#include <stdexcept>

namespace vantrelisk
{

QCoro::Task<RuleSaveResult> saveRule(
    QPointer<pellanor::V1Datastore> store, std::optional<std::string> originalID, pellanor::V1Rule rule)
{
    RuleSaveResult result;
    try {
        if (!store) {
            throw std::runtime_error("store gone");
        }
        if (originalID) {
            co_await store->updateRule(*originalID, std::move(rule));
            // An update keeps its id.
            result.id = *originalID;
        } else {
            result.id = co_await store->createRule(std::move(rule));
        }
    } catch (...) {
        result.error = pellanor::V1Datastore::describe(std::current_exception());
    }
    co_return result;
}

}
