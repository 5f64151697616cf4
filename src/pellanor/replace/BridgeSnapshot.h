#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "pellanor/json/JSONValue.h"

namespace pellanor
{

class HueClient;

// One bridge frozen for planning: resources as the bridge sent them, by type name and id, and the whole classic
// datastore. Plain data: nothing here writes to a bridge.
class BridgeSnapshot
{
public:
    using Resources = std::map<std::string, std::map<std::string, JSONValue, std::less<>>, std::less<>>;

    BridgeSnapshot() = default;
    // Files each object with a string "type" and "id"; anything else is dropped, a later duplicate wins.
    BridgeSnapshot(const JSONArray &resources, JSONValue v1);
    // Only the document's "v2" (type name to resource list) and "v1"; nothing when "v2" is not a usable object.
    static std::optional<BridgeSnapshot> fromBackup(const JSONValue &document);

    struct Captured;
    // The full list, then behaviour instances and smart scenes when the list lacks them, then the classic root,
    // one request at a time. Only the full list's failure throws; other failed reads become warnings (a 404 for
    // the two separate types means the bridge has none).
    static QCoro::Task<Captured> capture(HueClient &client);
    // Reads the light states of the classic light scenes that list this classic light; failed reads are ignored.
    QCoro::Task<> loadLightSceneStates(std::string v1LightID, HueClient &client);

    const Resources &v2() const { return m_v2; }
    const JSONValue &v1() const { return m_v1; }
    const JSONValue *resource(std::string_view type, std::string_view id) const;
    // By id ascending; empty for a type the snapshot lacks.
    std::vector<JSONValue> all(std::string_view type) const;
    std::vector<JSONValue> allResources() const;
    // Its "metadata"."name", its "name", its owning device's name, else the type name.
    std::string name(std::string_view type, std::string_view id) const;
    // The members of a classic section ("groups", "rules" ...), empty when it is not an object.
    std::map<std::string, JSONValue> v1Section(std::string_view section) const;

private:
    Resources m_v2;
    JSONValue m_v1 = JSONObject {};
};

struct BridgeSnapshot::Captured
{
    BridgeSnapshot snapshot;
    std::vector<QString> warnings; // a sentence for each read that failed, naming it
};

// Recursive string operations over a resource's JSON; member names are never matched.
namespace SnapshotJSON
{
bool containsString(const JSONValue &value, const std::set<std::string, std::less<>> &texts);
// Paths "a.0.b" of every matching string, members in name order.
std::vector<std::string> paths(const JSONValue &value, const std::set<std::string, std::less<>> &texts,
    const std::string &prefix = {});
JSONValue replacingStrings(const JSONValue &value, const std::map<std::string, std::string, std::less<>> &map);
}

}
