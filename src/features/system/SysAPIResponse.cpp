/*
 * Turns the parts of a bridge's answer into the response the explorer shows, and reads error texts
 * out of its JSON. sysMakeResponse sorts the headers, parses the body and passes the JSON to
 * sysRedactWhitelist; when that finds a whitelist, both the JSON and the bytes are replaced by the
 * redacted form. The error functions work on the parsed JSON alone, so a body that didn't parse
 * gives no errors.
 */
#include "features/system/SysAPIResponse.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

// A type shown as a whole number; values beyond 64 bits are clamped, as no bridge sends them.
qint64 errorTypeNumber(const JSONValue *value)
{
    // A missing member, a value that gives no number, an infinity and NaN all become type 0.
    const std::optional<double> number = value ? value->doubleValue() : std::nullopt;
    if (!number || !std::isfinite(*number)) {
        return 0;
    }
    const double truncated = std::trunc(*number);
    // The literal rounds to 2^63 as a double, the first value too large for qint64. Converting
    // such a value would be undefined, so it is caught before the cast.
    if (truncated >= 9223372036854775807.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (truncated <= -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    return qint64(truncated);
}

QString errorStringOr(const JSONValue &object, std::string_view key, const QString &fallback)
{
    // A member that isn't text counts as missing, but an empty text is kept and doesn't give way
    // to the fallback.
    const JSONValue *member = object.find(key);
    const std::string *text = member ? member->asString() : nullptr;
    return text ? pellanor::toQString(*text) : fallback;
}

std::optional<JSONValue> redactedWhitelist(const JSONValue &whitelist, const std::optional<QString> &appKey)
{
    const pellanor::JSONObject *keys = whitelist.asObject();
    if (!keys) {
        return std::nullopt;
    }
    const std::string own = appKey ? pellanor::toStdString(*appKey) : std::string();
    pellanor::JSONObject redacted;
    std::set<std::string> used;
    for (const auto &[key, value] : *keys) {
        std::string shown;
        // Without an own key, or with an empty one, every entry is shortened like another
        // application's.
        if (!own.empty() && key.view() == own) {
            shown = "$HUE_APP_KEY";
        } else {
            const QString text = pellanor::toQString(key.str());
            shown = pellanor::toStdString(text.left(4) + u"…"_s);
        }
        // Two keys that start alike must stay two entries.
        std::string unique = shown;
        // Three keys starting with "abcd" become "abcd…", "abcd… (2)" and "abcd… (3)"; without the
        // number the later entry would overwrite the earlier one.
        for (int n = 2; used.contains(unique); ++n) {
            unique = shown + " (" + std::to_string(n) + ")";
        }
        used.insert(unique);
        redacted.insert_or_assign(unique, value);
    }
    return JSONValue(std::move(redacted));
}

// Whether an answer is a whitelist itself (a GET of "/config/whitelist"): application keys naming objects that
// each carry the entry's name and dates.
bool isWhitelist(const JSONValue &json)
{
    const pellanor::JSONObject *entries = json.asObject();
    // all_of holds for an empty object, so "{}" would otherwise pass as a whitelist.
    if (!entries || entries->empty()) {
        return false;
    }
    return std::ranges::all_of(*entries, [](const auto &entry) {
        const JSONValue &value = entry.second;
        return value.asObject() && value.find("name") && (value.find("create date") || value.find("last use date"));
    });
}

}

QStringList sysAPIErrors(const std::optional<JSONValue> &json)
{
    QStringList errors;
    if (!json) {
        return errors;
    }
    // An "errors" array settles the matter even when it is empty: the item form below is then not
    // tried. Entries without a text description are passed over.
    if (const JSONValue *list = json->find("errors"); list && list->asArray()) {
        for (const JSONValue &item : *list->asArray()) {
            const JSONValue *description = item.find("description");
            if (const std::string *text = description ? description->asString() : nullptr) {
                errors.append(pellanor::toQString(*text));
            }
        }
        return errors;
    }
    if (const pellanor::JSONArray *items = json->asArray()) {
        for (const JSONValue &item : *items) {
            const JSONValue *error = item.find("error");
            if (!error) {
                continue;
            }
            // An item with type 1, address "/lights" and description "unauthorized user" reads
            // "/lights: unauthorized user (type 1)". With all three missing it reads ": error
            // (type 0)".
            errors.append(errorStringOr(*error, "address", QString()) + u": "_s
                + errorStringOr(*error, "description", u"error"_s) + u" (type "_s
                + QString::number(errorTypeNumber(error->find("type"))) + u")"_s);
        }
    }
    return errors;
}

QStringList SysAPIResponse::errors() const
{
    return sysAPIErrors(json);
}

QList<std::pair<QString, QString>> sysSortedHeaders(QList<std::pair<QString, QString>> headers)
{
    std::stable_sort(headers.begin(), headers.end(),
        [](const auto &a, const auto &b) { return a.first.toLower() < b.first.toLower(); });
    return headers;
}

std::optional<JSONValue> sysRedactWhitelist(const JSONValue &json, const std::optional<QString> &appKey)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    // The value itself is tested first, then its "whitelist" member, then its "config" by the same
    // steps. The first one that can be redacted ends the search.
    if (isWhitelist(json)) {
        return redactedWhitelist(json, appKey);
    }
    if (const JSONValue *whitelist = json.find("whitelist")) {
        if (auto redacted = redactedWhitelist(*whitelist, appKey)) {
            // The input is const, so the change goes into a copy, and the members around the
            // whitelist are kept as they were.
            JSONValue copy = json;
            copy.set("whitelist", std::move(*redacted));
            return copy;
        }
    }
    if (const JSONValue *config = json.find("config"); config && config->asObject()) {
        if (auto inner = sysRedactWhitelist(*config, appKey)) {
            JSONValue copy = json;
            copy.set("config", std::move(*inner));
            return copy;
        }
    }
    return std::nullopt;
}

SysAPIResponse sysMakeResponse(int status, double durationMs, QList<std::pair<QString, QString>> headers,
    QByteArray body, const std::optional<QString> &appKey, QDateTime date)
{
    SysAPIResponse response { .status = status,
        .durationMs = durationMs,
        .headers = sysSortedHeaders(std::move(headers)),
        .data = std::move(body),
        .json = std::nullopt,
        .date = std::move(date) };
    // The body was moved into the response above, so it is parsed from there. When it isn't JSON,
    // json stays empty and the bytes are kept as received.
    response.json = JSONValue::parse(std::string_view(response.data.constData(), std::size_t(response.data.size())));
    if (response.json) {
        if (auto redacted = sysRedactWhitelist(*response.json, appKey)) {
            response.json = std::move(redacted);
            // The bytes are written anew from the redacted JSON, so their layout may differ from
            // the bridge's. An answer without a whitelist keeps its own bytes.
            response.data = QByteArray::fromStdString(response.json->prettyString());
        }
    }
    return response;
}

}
