#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include "pellanor/color/RGB.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/scenes/SceneMapping.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

class BridgeConnection;
struct HueScene;

// A file that holds no readable scene. One case, one sentence.
class SceneFileError
{
public:
    QString description() const;
    bool operator==(const SceneFileError &) const = default;
};

// The portable scene file: scenes with their room's name and type, palettes and light actions, and no ids of the
// source bridge, so that another bridge can rebuild them on its own lights.
struct SceneTransferFile
{
    static inline const std::string format = "tessaloom.scenes";
    static inline const QString fileSuffix = QStringLiteral(".hue-scenes.json");

    struct LightEntry
    {
        std::string name; // on the source bridge; its id there when the bridge did not know the light
        std::optional<std::string> archetype;
        JSONValue action; // as the bridge reported it

        bool operator==(const LightEntry &) const = default;
        auto hashedFields() const { return std::tie(name, archetype, action); }
    };

    struct Entry
    {
        QUuid id = QUuid::createUuid(); // never written; fresh at every read
        std::string name;
        std::string groupName;
        std::string groupType;
        std::optional<double> speed;
        std::optional<bool> autoDynamic;
        std::optional<JSONValue> palette;
        std::vector<LightEntry> lights;

        // Drafts with the ids "import-0", "import-1", …, the input of the scene mapping.
        std::vector<SceneSourceAction> draftLights() const;
        std::vector<RGB> previewColors() const;

        bool operator==(const Entry &) const = default;
        auto hashedFields() const
        {
            return std::tie(id, name, groupName, groupType, speed, autoDynamic, palette, lights);
        }
    };

    std::optional<std::string> bridgeName;
    std::optional<QDateTime> exported; // UTC, whole seconds
    std::vector<Entry> scenes;

    // The scenes as the store holds them, stamped `now` (cut to whole seconds). Main thread, with the bridge.
    static SceneTransferFile fromBridge(const std::vector<HueScene> &scenes, BridgeConnection &bridge,
        const QDateTime &now = QDateTime::currentDateTimeUtc());
    // A portable file, a bridge answer {"data": [...]} or one scene. Throws SceneFileError when no scene reads.
    static SceneTransferFile read(const JSONValue &json);
    // The same, taking the actions and palettes over from the tree instead of copying them.
    static SceneTransferFile read(JSONValue &&json);
    JSONValue json() const;
    // The file's text: json() through the pretty writer, byte for byte, written without building the tree. Empty
    // when a number cannot be written.
    std::string prettyString() const;
    // The name offered for the file, made of names from the bridge: pass it through singleFileName() before it
    // becomes a path.
    QString suggestedFilename() const;

    bool operator==(const SceneTransferFile &) const = default;
    auto hashedFields() const { return std::tie(bridgeName, exported, scenes); }
};

// The save panel's document: the file's bytes.
struct SceneExportDocument
{
    QByteArray data;

    static SceneExportDocument read(const QString &path); // empty data for a file without contents
    std::optional<QString> write(const QString &path) const; // the reason on failure
};

// Makes a proposed name one file name in the chosen folder: "/", "\", NUL and control characters become "-",
// and it does not start with ".". Text from another app's scene can then not aim a save elsewhere.
QString singleFileName(const QString &name);

// RFC 3339 internet date-time in UTC with whole seconds and "Z", and its strict reader (whole seconds, "Z" or
// "±hh:mm"; nothing lenient).
QString internetDateTime(const QDateTime &date);
std::optional<QDateTime> parseInternetDateTime(const QString &text);

}
