/*
 * Parses JSON for tests and looks up resources in one home fixture, ending the run through qFatal
 * when text does not parse, the file does not open or a named resource is not found. Every lookup
 * reads the same tree.
 */
#include "support/Json.h"

#include <QByteArray>
#include <QFile>

namespace vrktest
{

pellanor::JSONValue json(std::string_view text)
{
    pellanor::JSONError error;
    std::optional<pellanor::JSONValue> value = pellanor::JSONValue::parse(text, &error);
    if (!value) {
        qFatal("bad JSON literal in test: %s", error.message.c_str());
    }
    return std::move(*value);
}

const pellanor::JSONValue &home()
{
    // Parsed on the first call only; being static, it keeps the returned reference valid
    // afterwards.
    static const pellanor::JSONValue parsed = [] {
        QFile file(QStringLiteral(VRK_FIXTURES_DIR "/home.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qFatal("cannot read the home fixture");
        }
        const QByteArray bytes = file.readAll();
        return json(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }();
    return parsed;
}

pellanor::JSONArray homeResources()
{
    // Takes the array under "data", else a root that is itself an array, else an empty list.
    if (const pellanor::JSONValue *data = home().find("data"); data && data->asArray()) {
        return *data->asArray();
    }
    return home().asArray() ? *home().asArray() : pellanor::JSONArray {};
}

std::vector<pellanor::JSONValue> homeResources(std::string_view type)
{
    std::vector<pellanor::JSONValue> found;
    for (const pellanor::JSONValue &resource : *home().find("data")->asArray()) {
        if (const std::string *t = resource.find("type")->asString(); *t == type) {
            found.push_back(resource);
        }
    }
    return found;
}

pellanor::JSONValue homeResource(std::string_view type, std::string_view name)
{
    for (const pellanor::JSONValue &resource : homeResources(type)) {
        const pellanor::JSONValue *n = resource.findPath("metadata.name");
        // A top-level name counts only when metadata.name is absent, not when it differs.
        if (!n) {
            n = resource.find("name");
        }
        if (n && n->asString() && *n->asString() == name) {
            return resource;
        }
    }
    // A string_view need not be null-terminated, so %s gets std::string copies.
    qFatal("no %s named %s in the home fixture", std::string(type).c_str(), std::string(name).c_str());
}

}
