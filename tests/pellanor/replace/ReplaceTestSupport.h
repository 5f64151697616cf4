#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueError.h"
#include "pellanor/replace/ReplacementExecutor.h"
#include "support/Awaiting.h"

namespace replacetest
{

using pellanor::JSONValue;
using pellanor::ReplacementChange;

// A bridge in memory: each target holds one JSON object; a write merges its body, as the bridge applies a PUT.
class MemoryWriter : public pellanor::ReplacementWriter
{
public:
    std::map<std::string, JSONValue> content; // by target key
    std::vector<std::string> writes; // "<target key> <body>", in order
    int reads = 0;
    int failWrite = 0; // the nth write (from 1) is refused
    std::set<std::string> unreadable; // target keys whose read fails
    std::function<void()> beforeWrite;

    QCoro::Task<> write(ReplacementChange::Target target, JSONValue body) override
    {
        if (beforeWrite) {
            beforeWrite();
        }
        const std::string key = ReplacementChange::targetKey(target);
        if (int(writes.size()) + 1 == failWrite) {
            writes.push_back(key + " refused");
            throw pellanor::HueError(pellanor::HueError::Bridge { { QStringLiteral("device is unreachable") } });
        }
        writes.push_back(key + " " + body.compactString());
        content[key].merge(body);
        co_return;
    }

    QCoro::Task<JSONValue> read(ReplacementChange::Target target) override
    {
        ++reads;
        const std::string key = ReplacementChange::targetKey(target);
        if (unreadable.contains(key)) {
            throw pellanor::HueError(pellanor::HueError::Http { 404, {} });
        }
        JSONValue copy = content[key]; // QCoro moves from an lvalue handed to co_return
        co_return copy;
    }
};

// Runs the task to its end; a failure ends the test with the client's sentence for it.
template <class T> T finished(QCoro::Task<T> task)
{
    try {
        return vrktest::finish(std::move(task));
    } catch (...) {
        throw std::runtime_error(pellanor::describeError(std::current_exception()).toStdString());
    }
}

inline JSONValue parsed(const char *text)
{
    auto value = JSONValue::parse(text);
    if (!value) {
        throw std::runtime_error(std::string("fixture is not JSON: ") + text);
    }
    return *value;
}

// A room change: `children` in place of `before`.
inline ReplacementChange roomChange(const std::string &room, std::initializer_list<const char *> before,
    std::initializer_list<const char *> after, bool withUndo = true)
{
    auto children = [](std::initializer_list<const char *> ids) {
        pellanor::JSONArray list;
        for (const char *id : ids) {
            list.push_back(JSONValue::object({ { "rid", id }, { "rtype", "device" } }));
        }
        return JSONValue::object({ { "children", JSONValue(std::move(list)) } });
    };
    ReplacementChange change;
    change.category = ReplacementChange::Category::room;
    change.target = ReplacementChange::V2Target { "room", room };
    change.id = ReplacementChange::makeID(change.category, change.target);
    change.title = room;
    change.summary = "Put the new light in " + room;
    change.body = children(after);
    if (withUndo) {
        change.undo = children(before);
    }
    return change;
}

}
