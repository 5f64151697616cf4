#pragma once

#include <optional>
#include <vector>

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include "pellanor/json/JSONValue.h"

namespace vantrelisk
{

// The bridge interface a draft's path belongs to; stored as its raw value, which is also the composer's label.
enum class SysAPIKind
{
    v2,
    v1,
    raw
};

QString rawValue(SysAPIKind kind); // "CLIP v2", "v1", "Raw"
std::optional<SysAPIKind> sysAPIKind(const QString &rawValue); // exact, case-sensitive
const std::vector<SysAPIKind> &allSysAPIKinds();

// One request of the API explorer as composed, sent, remembered and saved.
struct SysRequestDraft
{
    QUuid id = QUuid::createUuid();
    std::optional<QString> name {};
    SysAPIKind api = SysAPIKind::v2;
    QString method = QStringLiteral("GET");
    QString path = QStringLiteral("/resource");
    QString body {};
    // Seconds since 1 January 2001 00:00:00 UTC, kept as the double the record stores so that a round trip
    // through the file loses nothing.
    std::optional<double> date {};
    std::optional<qint64> status {};
    std::optional<double> durationMs {};

    // The path to request: "/clip/v2" + path, "/api/" + key + path, or the path itself.
    QString fullPath(const std::optional<QString> &appKey) const;

    // The record's JSON form: absent optionals are left out.
    pellanor::JSONValue json() const;
    // Absent when a required key is missing or of the wrong type, the id is no UUID or the api is unknown.
    static std::optional<SysRequestDraft> fromJSON(const pellanor::JSONValue &json);

    // What is written to the explorer's file and settings: the JSON form with every occurrence of the bridge's
    // application key in the name, path and body replaced by `keyMask`, so a saved draft never holds the key.
    pellanor::JSONValue storageJSON(const std::optional<QString> &appKey) const;
    // Reads a stored draft and puts the current key back where the mask stands.
    static std::optional<SysRequestDraft> fromStorageJSON(
        const pellanor::JSONValue &json, const std::optional<QString> &appKey);
    static inline const QString keyMask = QStringLiteral("$HUE_APP_KEY");

    static double referenceSeconds(const QDateTime &instant); // seconds since 1 January 2001 UTC
    static QDateTime dateTime(double referenceSeconds);

    bool operator==(const SysRequestDraft &) const = default;
};

size_t qHash(const SysRequestDraft &draft, size_t seed = 0) noexcept;

}

template <> struct std::hash<vantrelisk::SysRequestDraft>
{
    std::size_t operator()(const vantrelisk::SysRequestDraft &draft) const noexcept { return vantrelisk::qHash(draft); }
};
