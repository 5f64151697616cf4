#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QTest>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/json/JSONTestPrinting.h"
#include "pellanor/json/JSONValue.h"

namespace recordtest
{

// A JSON literal of a test; a typo in it is a fault of the test, so it stops the run.
inline pellanor::JSONValue json(std::string_view text)
{
    pellanor::JSONError error;
    std::optional<pellanor::JSONValue> value = pellanor::JSONValue::parse(text, &error);
    if (!value) {
        qFatal("bad JSON literal in test: %s", error.message.c_str());
    }
    return std::move(*value);
}

template <class T> std::optional<T> decode(std::string_view text)
{
    return json(text).decode<T>();
}

// The tree a record or value writes, as compact text ("" when it cannot be written).
template <class T> std::string encoded(const T &value)
{
    const std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::encode(value);
    return tree ? tree->compactString() : std::string();
}

// The hand-written home: one bridge's whole resource list.
inline const pellanor::JSONValue &home()
{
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

inline std::vector<pellanor::JSONValue> homeResources(std::string_view type)
{
    std::vector<pellanor::JSONValue> found;
    for (const pellanor::JSONValue &resource : *home().find("data")->asArray()) {
        if (const std::string *t = resource.find("type")->asString(); *t == type) {
            found.push_back(resource);
        }
    }
    return found;
}

// The one resource of a type whose metadata (or top-level) name is `name`.
inline pellanor::JSONValue homeResource(std::string_view type, std::string_view name)
{
    for (const pellanor::JSONValue &resource : homeResources(type)) {
        const pellanor::JSONValue *n = resource.findPath("metadata.name");
        if (!n) {
            n = resource.find("name");
        }
        if (n && n->asString() && *n->asString() == name) {
            return resource;
        }
    }
    qFatal("no %s named %s in the home fixture", std::string(type).c_str(), std::string(name).c_str());
}

}

// Compares two records and shows both as JSON when they differ.
#define RECORD_COMPARE(actual, expected)                                                                               \
    QVERIFY2((actual) == (expected),                                                                                   \
        (recordtest::encoded(actual) + " differs from " + recordtest::encoded(expected)).c_str())
