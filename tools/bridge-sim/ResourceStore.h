#pragma once

#include <optional>
#include <vector>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace vantrelisk::sim
{

// The bridge's resources in memory, in the order the state file listed them (new ones at the end), each a JSON
// object with a string "id" and "type". Found by id through an index, so a light change costs the same in a home of
// thousands of resources as in a small one.
class ResourceStore final
{
public:
    // What a grouped light is worked out from: one light's power and brightness.
    struct LightLevel
    {
        bool on = false;
        std::optional<double> brightness;
    };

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

    // The rooms, zones and homes whose lights include any of these ids, in store order. A room's lights are its
    // light children and the lights of its device children; the home's are every light.
    QList<QJsonObject> groupsOfLights(const QSet<QString> &lightIds) const;
    // The levels of the lights of that room, zone or home, each light once, in the order of its children; ids
    // that name no light are left out.
    std::vector<LightLevel> lightLevels(const QString &groupId) const;

    // The first bridge resource's "bridge_id", or an empty string.
    QString bridgeId() const;
    void setBridgeId(const QString &bridgeId);
    QString timeZone() const; // the bridge's IANA zone, empty when the state has none

    // Objects merge key by key, the patch winning; anything else is replaced.
    static QJsonObject deepMerge(QJsonObject base, const QJsonObject &patch);
    // "id", "id_v1", "type", "owner" and "service_id" where present: what every event item carries.
    static QJsonObject identity(const QJsonObject &resource);

private:
    // Which lights each group holds, by position; made when first asked for after a change to what groups hold.
    struct Groups
    {
        QHash<QString, std::vector<qsizetype>> ofLight; // light id -> positions of the groups naming it
        QHash<qsizetype, std::vector<qsizetype>> lightsOf; // group position -> positions of its lights
    };

    qsizetype indexOf(const QString &type, const QString &id) const;
    void reindexFrom(qsizetype position);
    const Groups &groups() const;
    static LightLevel levelOf(const QJsonObject &resource);

    QList<QJsonObject> m_resources;
    QHash<QString, qsizetype> m_positions; // id -> position in m_resources
    std::vector<LightLevel> m_levels; // beside m_resources; meaningful for lights only
    mutable std::optional<Groups> m_groups;
};

}
