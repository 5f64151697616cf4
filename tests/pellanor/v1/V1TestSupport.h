/*
 * Gives tests readable failure text for optional and listed standard strings, declares metatypes
 * so string values can sit in test data columns, and parses JSON literals, aborting the run on a
 * malformed one.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QTest>

#include "support/Json.h"
#include "pellanor/json/JSONValue.h"

template <> inline char *QTest::toString(const std::optional<std::string> &text)
{
    // The temporary string survives until the full expression ends, so qstrdup copies it in time;
    // QTest deletes the returned array.
    return qstrdup(text ? ("\"" + *text + "\"").c_str() : "(absent)");
}

template <> inline char *QTest::toString(const std::vector<std::string> &texts)
{
    std::string joined = "[";
    for (const std::string &text : texts) {
        // A size of 1 means only the bracket is there, so no comma goes before the first text.
        joined += (joined.size() > 1 ? ", \"" : "\"") + text + "\"";
    }
    return qstrdup((joined + "]").c_str());
}

namespace v1test
{

// A JSON literal of a test; an unreadable one fails loudly.
inline pellanor::JSONValue json(std::string_view text)
{
    auto value = pellanor::JSONValue::parse(text);
    if (!value) {
        qFatal("test JSON does not parse: %s", std::string(text).c_str());
    }
    return *value;
}

}

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)
