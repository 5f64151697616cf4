#pragma once

#include <optional>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "pellanor/json/JSONValue.h"

namespace vantrelisk
{

// One answer of the bridge as the API explorer shows it.
struct SysAPIResponse
{
    int status = 0;
    double durationMs = 0;
    QList<std::pair<QString, QString>> headers; // sorted by lower-cased name, equal names in arrival order
    QByteArray data; // as received, except for redacted keys (see redactedAnswer)
    std::optional<pellanor::JSONValue> json;
    QDateTime date;

    // The error texts in the answer: the resource interface's "errors" descriptions, else the older interface's
    // "address: description (type n)" items.
    QStringList errors() const;
};

QStringList sysAPIErrors(const std::optional<pellanor::JSONValue> &json);

// Header fields sorted by lower-cased name; a stable sort, so repeated names keep their order.
QList<std::pair<QString, QString>> sysSortedHeaders(QList<std::pair<QString, QString>> headers);

// The older interface's "whitelist" (in "/config", or under "config" in the whole state) lists every
// application's key: a secret of that application. The keys are replaced: this application's own by
// "$HUE_APP_KEY", any other by its first 4 characters and "…". Absent when the value holds no whitelist.
std::optional<pellanor::JSONValue> sysRedactWhitelist(
    const pellanor::JSONValue &json, const std::optional<QString> &appKey);

// A response built from an answer's parts: headers sorted, body parsed, whitelist keys redacted in both the
// JSON and the bytes kept (so neither the viewer, a copy nor a saved file holds another application's key).
SysAPIResponse sysMakeResponse(int status, double durationMs, QList<std::pair<QString, QString>> headers,
    QByteArray body, const std::optional<QString> &appKey, QDateTime date);

}
