/*
 * Hands QTest heap copies made with qstrdup, since it frees with delete[] what toString returns; a
 * tree prints as its compact text and an absent one as "(absent)".
 */
#pragma once

#include <optional>
#include <string>

#include <QTest>

#include "pellanor/json/JSONValue.h"

// Readable QCOMPARE failures for the library's text and trees.
template <> inline char *QTest::toString(const std::string &text)
{
    return qstrdup(text.c_str());
}

template <> inline char *QTest::toString(const pellanor::JSONValue &value)
{
    return qstrdup(value.compactString().c_str());
}

template <> inline char *QTest::toString(const std::optional<pellanor::JSONValue> &value)
{
    return qstrdup(value ? value->compactString().c_str() : "(absent)");
}
