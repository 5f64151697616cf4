/*
 * Turns an API request draft into the path to send, and into JSON and back. For storage, the
 * application key is masked in a copy, which is then written in the plain JSON form; reading
 * parses and validates that form first and only then puts the key back. A draft that fails a check
 * is rejected whole, with no partly filled result. Times are seconds from 2001, converted through
 * one shared epoch offset.
 */
#include "shell/SysRequestDraft.h"

#include <cctype>
#include <cmath>

#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

// 1 January 2001 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMs = 978307200000;

// A missing key and a JSON null both count as absent and leave `ok` alone; a value of another type
// clears it. Nothing here sets the flag back to true, so one variable can collect the outcome of
// several calls.
std::optional<QString> optionalString(const JSONValue &json, std::string_view key, bool &ok)
{
    const JSONValue *member = json.find(key);
    if (!member || member->isNull()) {
        return std::nullopt;
    }
    if (const auto *text = member->asString()) {
        return pellanor::toQString(*text);
    }
    ok = false;
    return std::nullopt;
}

std::optional<double> optionalNumber(const JSONValue &json, std::string_view key, bool &ok)
{
    const JSONValue *member = json.find(key);
    if (!member || member->isNull()) {
        return std::nullopt;
    }
    if (auto number = member->doubleValue()) {
        return number;
    }
    ok = false;
    return std::nullopt;
}

// A 36-character hyphenated UUID in either case; QUuid alone would also take braces.
std::optional<QUuid> uuid(const std::string &text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The 8-4-4-4-12 grouping puts the hyphens at indexes 8, 13, 18 and 23; every other
        // position must hold a hex digit.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because isxdigit is undefined for the negative values a plain char can
        // hold.
        if (hyphen ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

QString masked(QString text, const QString &key)
{
    return text.replace(key, SysRequestDraft::keyMask);
}

QString unmasked(QString text, const QString &key)
{
    return text.replace(SysRequestDraft::keyMask, key);
}

}

QString rawValue(SysAPIKind kind)
{
    switch (kind) {
    case SysAPIKind::v2:
        return u"CLIP v2"_s;
    case SysAPIKind::v1:
        return u"v1"_s;
    case SysAPIKind::raw:
        return u"Raw"_s;
    }
    return {};
}

// Searches by rawValue, so writing and reading share one set of labels. A kind left out of
// allSysAPIKinds could be written but not read back.
std::optional<SysAPIKind> sysAPIKind(const QString &text)
{
    for (SysAPIKind kind : allSysAPIKinds()) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

const std::vector<SysAPIKind> &allSysAPIKinds()
{
    static const std::vector<SysAPIKind> kinds { SysAPIKind::v2, SysAPIKind::v1, SysAPIKind::raw };
    return kinds;
}

QString SysRequestDraft::fullPath(const std::optional<QString> &appKey) const
{
    // "lights" and "/lights" give the same path, and an empty path becomes "/".
    QString p = path.startsWith(u'/') ? path : u"/"_s + path;
    switch (api) {
    case SysAPIKind::v2:
        // A bare "/" adds nothing, so the result is "/clip/v2" with no trailing slash.
        return u"/clip/v2"_s + (p == u"/"_s ? QString() : p);
    case SysAPIKind::v1:
        return u"/api/"_s + appKey.value_or(QString()) + (p == u"/"_s ? QString() : p);
    case SysAPIKind::raw:
        return p;
    }
    return p;
}

JSONValue SysRequestDraft::json() const
{
    JSONValue json = JSONValue::object({
        { "id", pellanor::toStdString(id.toString(QUuid::WithoutBraces).toUpper()) },
        { "api", pellanor::toStdString(rawValue(api)) },
        { "method", pellanor::toStdString(method) },
        { "path", pellanor::toStdString(path) },
        { "body", pellanor::toStdString(body) },
    });
    if (name) {
        json.set("name", JSONValue(pellanor::toStdString(*name)));
    }
    if (date) {
        json.set("date", JSONValue(*date));
    }
    if (status) {
        json.set("status", JSONValue(*status));
    }
    if (durationMs) {
        json.set("durationMs", JSONValue(*durationMs));
    }
    return json;
}

std::optional<SysRequestDraft> SysRequestDraft::fromJSON(const JSONValue &json)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    auto required = [&](std::string_view key) -> const std::string * {
        const JSONValue *member = json.find(key);
        return member ? member->asString() : nullptr;
    };
    const std::string *id = required("id");
    const std::string *api = required("api");
    const std::string *method = required("method");
    const std::string *path = required("path");
    const std::string *body = required("body");
    if (!id || !api || !method || !path || !body) {
        return std::nullopt;
    }
    const auto parsedId = uuid(*id);
    const auto kind = sysAPIKind(pellanor::toQString(*api));
    if (!parsedId || !kind) {
        return std::nullopt;
    }
    // Shared by the optional reads below and tested once after the last of them, the status.
    bool ok = true;
    SysRequestDraft draft {
        .id = *parsedId,
        .name = optionalString(json, "name", ok),
        .api = *kind,
        .method = pellanor::toQString(*method),
        .path = pellanor::toQString(*path),
        .body = pellanor::toQString(*body),
        .date = optionalNumber(json, "date", ok),
        .status = std::nullopt,
        .durationMs = optionalNumber(json, "durationMs", ok),
    };
    // NaN fails the trunc comparison and infinities fail the range test, so the cast sees only
    // values it can represent: 200.0 becomes 200, while 200.5 rejects the draft.
    if (const auto status = optionalNumber(json, "status", ok)) {
        // An integral status that a 64-bit integer holds; 2^63 itself is out of range.
        if (*status != std::trunc(*status) || *status < -9223372036854775808.0 || *status >= 9223372036854775808.0) {
            return std::nullopt;
        }
        draft.status = static_cast<qint64>(*status);
    }
    if (!ok) {
        return std::nullopt;
    }
    return draft;
}

JSONValue SysRequestDraft::storageJSON(const std::optional<QString> &appKey) const
{
    // An empty key must not reach QString::replace, which would match around every character and
    // scatter the mask through the text.
    if (!appKey || appKey->isEmpty()) {
        return json();
    }
    SysRequestDraft copy = *this;
    if (copy.name) {
        copy.name = masked(*copy.name, *appKey);
    }
    copy.path = masked(copy.path, *appKey);
    copy.body = masked(copy.body, *appKey);
    return copy.json();
}

std::optional<SysRequestDraft> SysRequestDraft::fromStorageJSON(
    const JSONValue &json, const std::optional<QString> &appKey)
{
    auto draft = fromJSON(json);
    // Without a key the mask stays in the text as it was stored.
    if (!draft || !appKey || appKey->isEmpty()) {
        return draft;
    }
    if (draft->name) {
        draft->name = unmasked(*draft->name, *appKey);
    }
    draft->path = unmasked(draft->path, *appKey);
    draft->body = unmasked(draft->body, *appKey);
    return draft;
}

// One and a half seconds after the reference instant is 978307201500 ms since the Unix epoch,
// which gives 1.5.
double SysRequestDraft::referenceSeconds(const QDateTime &instant)
{
    return double(instant.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

QDateTime SysRequestDraft::dateTime(double referenceSeconds)
{
    // The limit of 1e14 seconds is 1e17 milliseconds, well inside 64 bits, so neither the rounding
    // nor the sum below can overflow.
    if (!std::isfinite(referenceSeconds) || std::abs(referenceSeconds) > 1e14) {
        return {}; // beyond any calendar QDateTime keeps
    }
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + qint64(std::llround(referenceSeconds * 1000.0)), Qt::UTC);
}

// Covers the same fields as the defaulted equality, so equal drafts hash alike. The has_value
// flags feed the hash too, so that an absent optional differs in input from a present zero or
// empty string.
size_t qHash(const SysRequestDraft &draft, size_t seed) noexcept
{
    return qHashMulti(seed, draft.id, draft.name.has_value(), draft.name.value_or(QString()), int(draft.api),
        draft.method, draft.path, draft.body, draft.date.has_value(), draft.date.value_or(0.0),
        draft.status.has_value(), draft.status.value_or(0), draft.durationMs.has_value(),
        draft.durationMs.value_or(0.0));
}

}
