#pragma once

#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace vantrelisk::sim
{

// The bridge's resources in memory, in the order the state file listed them (new ones at the end), each a JSON
// object with a string "id" and "type".
class ResourceStore final
{
public:
    // Reads a "/clip/v2/resource" answer ({"errors": [], "data": [...]}) or a bare array of resources.
    static std::optional<ResourceStore> fromJson(const QByteArray &json, QString *error = nullptr);

    // The resource types a bridge serves; a type that the store holds counts too.
    bool isKnownType(const QString &type) const;

    QJsonArray all() const;
    QJsonArray ofType(const QString &type) const;
    std::optional<QJsonObject> find(const QString &type, const QString &id) const;
    bool containsId(const QString &id) const;

    // Deep-merges `patch` into the resource; returns what changed as the event reports it (the resource's
    // identity and the patch), or nullopt when there is no such resource. "id" and "type" never change.
    std::optional<QJsonObject> update(const QString &type, const QString &id, const QJsonObject &patch);
    // `resource` must carry a string "id" and "type" that are not taken yet; returns false otherwise.
    bool insert(const QJsonObject &resource);
    // Returns the identity of the removed resource, or nullopt when there is none.
    std::optional<QJsonObject> remove(const QString &type, const QString &id);

    // The first bridge resource's "bridge_id", or an empty string.
    QString bridgeId() const;
    void setBridgeId(const QString &bridgeId);
    QString timeZone() const; // the bridge's IANA zone, empty when the state has none

    // Objects merge key by key, the patch winning; anything else is replaced.
    static QJsonObject deepMerge(QJsonObject base, const QJsonObject &patch);
    // "id", "id_v1", "type", "owner" and "service_id" where present: what every event item carries.
    static QJsonObject identity(const QJsonObject &resource);

private:
    qsizetype indexOf(const QString &type, const QString &id) const;

    QList<QJsonObject> m_resources;
};

}
