#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QTest>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/json/JSONValue.h"

// Readable QCOMPARE failures for the library's text.
template <> inline char *QTest::toString(const std::string &text)
{
    return qstrdup(text.c_str());
}

namespace vrktest
{

// A JSON literal of a test; a typo in it is a fault of the test, so it stops the run at once instead of testing
// nothing.
pellanor::JSONValue json(std::string_view text);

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

// The hand-written home of tests/fixtures/home.json: one bridge's whole resource list, as a full sync reads it.
const pellanor::JSONValue &home();
pellanor::JSONArray homeResources();
std::vector<pellanor::JSONValue> homeResources(std::string_view type);
// The one resource of a type whose metadata (or top-level) name is `name`; stops the run when there is none.
pellanor::JSONValue homeResource(std::string_view type, std::string_view name);

}

// Compares two records and shows both as JSON when they differ.
#define RECORD_COMPARE(actual, expected)                                                                               \
    QVERIFY2((actual) == (expected),                                                                                   \
        (vrktest::encoded(actual) + " differs from " + vrktest::encoded(expected)).c_str())
