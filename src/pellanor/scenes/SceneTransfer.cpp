#include "pellanor/scenes/SceneTransfer.h"

#include <QFile>

#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneJSON.h"
#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

namespace pellanor
{

using namespace scenejson;

QString SceneFileError::description() const
{
    return QStringLiteral("That file doesn\u2019t contain any scenes.");
}

namespace
{

std::optional<std::string> optionalText(const JSONValue &value, std::string_view key)
{
    const std::string *text = textAt(value, { key });
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<JSONValue> optionalValue(const JSONValue &value, std::string_view key)
{
    const JSONValue *found = value.find(key);
    return found ? std::optional<JSONValue>(*found) : std::nullopt;
}

JSONValue actionOrEmpty(const JSONValue &element)
{
    const JSONValue *action = element.find("action");
    return action ? *action : JSONValue(JSONObject {});
}

std::optional<SceneTransferFile::Entry> readEntry(const JSONValue &value)
{
    SceneTransferFile::Entry entry;
    const JSONArray *lights = arrayAt(value, { "lights" });
    const JSONArray *actions = lights ? nullptr : arrayAt(value, { "actions" });
    if (!lights && !actions) {
        return std::nullopt;
    }
    entry.speed = numberAt(value, { "speed" });
    entry.autoDynamic = boolAt(value, { "auto_dynamic" });
    entry.palette = optionalValue(value, "palette");
    if (lights) {
        entry.name = optionalText(value, "name").value_or("Imported");
        const std::string *groupName = textAt(value, { "group", "name" });
        entry.groupName = groupName ? *groupName : std::string();
        const std::string *groupType = textAt(value, { "group", "type" });
        entry.groupType = groupType ? *groupType : "room";
        for (const JSONValue &light : *lights) {
            entry.lights.push_back({ .name = optionalText(light, "name").value_or(std::string()),
                .archetype = optionalText(light, "archetype"),
                .action = actionOrEmpty(light) });
        }
        return entry;
    }
    const std::string *name = textAt(value, { "metadata", "name" });
    entry.name = name ? *name : "Imported";
    const std::string *groupType = textAt(value, { "group", "rtype" });
    entry.groupType = groupType ? *groupType : "room";
    for (const JSONValue &action : *actions) {
        const std::string *target = textAt(action, { "target", "rid" });
        entry.lights.push_back(
            { .name = target ? *target : std::string(), .archetype = std::nullopt, .action = actionOrEmpty(action) });
    }
    return entry;
}

void readEntries(const JSONArray *list, std::vector<SceneTransferFile::Entry> &into)
{
    if (!list) {
        return;
    }
    for (const JSONValue &element : *list) {
        if (auto entry = readEntry(element)) {
            into.push_back(std::move(*entry));
        }
    }
}

}

std::vector<SceneSourceAction> SceneTransferFile::Entry::draftLights() const
{
    std::vector<SceneSourceAction> result;
    result.reserve(lights.size());
    for (std::size_t i = 0; i < lights.size(); ++i) {
        result.push_back({ .name = lights[i].name,
            .archetype = lights[i].archetype,
            .draft = SceneLightDraft::read("import-" + std::to_string(i), lights[i].action) });
    }
    return result;
}

std::vector<RGB> SceneTransferFile::Entry::previewColors() const
{
    std::vector<RGB> colors = ScenePaletteDraft::read(palette).previewColors();
    if (!colors.empty()) {
        return colors;
    }
    for (const SceneSourceAction &light : draftLights()) {
        const std::vector<RGB> shown = light.draft.displayColors();
        colors.insert(colors.end(), shown.begin(), shown.end());
    }
    return colors;
}

SceneTransferFile SceneTransferFile::fromBridge(const std::vector<HueScene> &scenes, BridgeConnection &bridge,
    const QDateTime &now)
{
    SceneTransferFile file;
    file.bridgeName = bridge.info().name;
    QDateTime stamp = now.toUTC();
    stamp.setTime(QTime(stamp.time().hour(), stamp.time().minute(), stamp.time().second()));
    file.exported = stamp;
    ResourceBucket &bucket = bridge.bucket(ResourceType::scene);
    for (const HueScene &scene : scenes) {
        const JSONValue *stored = bucket.find(scene.id);
        const JSONValue raw = stored ? *stored : JSONValue(JSONObject {});
        Entry entry;
        entry.name = scene.name();
        const std::shared_ptr<const HueGroup> group = bridge.group(scene.group);
        entry.groupName = group ? group->name() : resourceName(bridge, scene.group);
        entry.groupType = std::string(scene.group.rtype.rawValue());
        entry.speed = scene.speed;
        entry.autoDynamic = scene.autoDynamic;
        entry.palette = optionalValue(raw, "palette");
        if (const JSONArray *actions = arrayAt(raw, { "actions" })) {
            for (const JSONValue &action : *actions) {
                const std::string *target = textAt(action, { "target", "rid" });
                if (!target) {
                    continue;
                }
                const std::shared_ptr<const Light> light = bridge.light(*target);
                LightEntry lightEntry { .name = light ? light->name() : *target,
                    .archetype = light && light->metadata ? light->metadata->archetype : std::nullopt,
                    .action = actionOrEmpty(action) };
                entry.lights.push_back(std::move(lightEntry));
            }
        }
        file.scenes.push_back(std::move(entry));
    }
    return file;
}

SceneTransferFile SceneTransferFile::read(const JSONValue &json)
{
    SceneTransferFile file;
    const std::string *formatText = textAt(json, { "format" });
    if ((formatText && *formatText == format) || json.find("scenes")) {
        file.bridgeName = optionalText(json, "bridge");
        if (const std::string *exported = textAt(json, { "exported" })) {
            file.exported = parseInternetDateTime(toQString(*exported));
        }
        readEntries(arrayAt(json, { "scenes" }), file.scenes);
    } else if (const JSONArray *data = arrayAt(json, { "data" })) {
        readEntries(data, file.scenes);
    } else if (auto entry = readEntry(json)) {
        file.scenes.push_back(std::move(*entry));
    }
    if (file.scenes.empty()) {
        throw SceneFileError();
    }
    return file;
}

JSONValue SceneTransferFile::json() const
{
    JSONArray sceneList;
    sceneList.reserve(scenes.size());
    for (const Entry &entry : scenes) {
        JSONArray lightList;
        lightList.reserve(entry.lights.size());
        for (const LightEntry &light : entry.lights) {
            JSONValue object = JSONValue::object({ { "name", light.name }, { "action", light.action } });
            if (light.archetype) {
                object.set("archetype", JSONValue(*light.archetype));
            }
            lightList.push_back(std::move(object));
        }
        JSONValue object = JSONValue::object({
            { "name", entry.name },
            { "group", JSONValue::object({ { "name", entry.groupName }, { "type", entry.groupType } }) },
            { "lights", JSONValue(std::move(lightList)) },
        });
        if (entry.speed) {
            object.set("speed", JSONValue(*entry.speed));
        }
        if (entry.autoDynamic) {
            object.set("auto_dynamic", JSONValue(*entry.autoDynamic));
        }
        if (entry.palette) {
            object.set("palette", *entry.palette);
        }
        sceneList.push_back(std::move(object));
    }
    JSONValue file = JSONValue::object({
        { "format", format },
        { "version", 1 },
        { "scenes", JSONValue(std::move(sceneList)) },
    });
    if (bridgeName) {
        file.set("bridge", JSONValue(*bridgeName));
    }
    if (exported) {
        file.set("exported", JSONValue(toStdString(internetDateTime(*exported))));
    }
    return file;
}

QString SceneTransferFile::suggestedFilename() const
{
    if (scenes.size() == 1) {
        return toQString(scenes.front().name) + u" \u2013 " + toQString(scenes.front().groupName) + fileSuffix;
    }
    return u"Scenes (" + QString::number(scenes.size()) + u")" + fileSuffix;
}

SceneExportDocument SceneExportDocument::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return { file.readAll() };
}

std::optional<QString> SceneExportDocument::write(const QString &path) const
{
    return writeFileAtomically(path, data);
}

QString singleFileName(const QString &name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        result += (control || u == u'/' || u == u'\\') ? QChar(u'-') : c;
    }
    for (qsizetype i = 0; i < result.size() && result[i] == u'.'; ++i) {
        result[i] = u'-';
    }
    return result;
}

QString internetDateTime(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

namespace
{

std::optional<int> digitsAt(const QString &text, qsizetype at, int count)
{
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}

std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    // "yyyy-MM-ddTHH:mm:ss" then "Z" or "±hh:mm".
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || text[4] != u'-' || text[7] != u'-'
        || text[10] != u'T' || text[13] != u':' || text[16] != u':') {
        return std::nullopt;
    }
    const QDate date(*year, *month, *day);
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (text.size() == 20 && text[19] == u'Z') {
        offsetSeconds = 0;
    } else if (text.size() == 25 && (text[19] == u'+' || text[19] == u'-') && text[22] == u':') {
        const auto offsetHours = digitsAt(text, 20, 2);
        const auto offsetMinutes = digitsAt(text, 23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (text[19] == u'-' ? -1 : 1) * (*offsetHours * 3600 + *offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    return QDateTime(date, QTime(*hour, *minute, *second), Qt::UTC).addSecs(-offsetSeconds);
}

}
