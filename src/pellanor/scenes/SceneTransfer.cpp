/*
 * Carries scenes between a bridge, a JSON file and the import screen's drafts. Scenes come in
 * through fromBridge or read, are held as entries of a SceneTransferFile, and leave through json()
 * as a value or prettyString() as text. Reading accepts an exported file, a bridge reply with a
 * "data" list, or one bare scene, and throws when no scene comes out. The two ways of writing
 * spell out the same keys in the same order separately, so a change to the layout has to be made
 * in both. The remaining functions handle file names, file contents and UTC timestamps.
 */
#include "pellanor/scenes/SceneTransfer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>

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

// The text is copied, so the result does not depend on the JSON value, which may later be taken
// apart.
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

// The reader works on a `const JSONValue` it copies from, or on a `JSONValue` handed to it, whose actions and
// palettes it takes over instead of copying: a large file is then not copied value by value.
template <class Value> Value *memberOf(Value &value, std::string_view key)
{
    if constexpr (std::is_const_v<Value>) {
        return value.find(key);
    } else {
        JSONObject *object = value.asObject();
        // A value that is not an object simply has no members, so malformed input ends up as a
        // missing member.
        return object ? object->find(key) : nullptr;
    }
}

// Null stands both for a missing member and for one that is not an array. The pointer is const or
// not, following Value, which lets the loops below work in either mode.
template <class Value> auto *arrayOf(Value &value, std::string_view key)
{
    Value *member = memberOf(value, key);
    return member ? member->asArray() : nullptr;
}

template <class Value> JSONValue taken(Value &value)
{
    if constexpr (std::is_const_v<Value>) {
        return value;
    } else {
        // Leaves the member moved from, so a part of the input can be taken once and must not be
        // read afterwards.
        return std::move(value);
    }
}

// A light without an action gets an empty object, so it stays in the list and its action can be
// written out again.
template <class Value> JSONValue actionOrEmpty(Value &element)
{
    Value *action = memberOf(element, "action");
    return action ? taken(*action) : JSONValue(JSONObject {});
}

// Reads one scene in either of two layouts: "lights" from an exported file, or "actions" from a
// bridge scene. An empty list is enough to make an entry; with neither list there is none.
template <class Value> std::optional<SceneTransferFile::Entry> readEntry(Value &value)
{
    SceneTransferFile::Entry entry;
    auto *lights = arrayOf(value, "lights");
    // "lights" wins when both are present, so exactly one of the two pointers is set past the
    // check below.
    auto *actions = lights ? nullptr : arrayOf(value, "actions");
    if (!lights && !actions) {
        return std::nullopt;
    }
    // These three members have the same names in both layouts, so they are read before the paths
    // part.
    entry.speed = numberAt(value, { "speed" });
    entry.autoDynamic = boolAt(value, { "auto_dynamic" });
    // In the moving mode this empties the palette within the input; the members read further down
    // are separate and stay intact.
    if (Value *palette = memberOf(value, "palette")) {
        entry.palette = taken(*palette);
    }
    if (lights) {
        entry.name = optionalText(value, "name").value_or("Imported");
        const std::string *groupName = textAt(value, { "group", "name" });
        entry.groupName = groupName ? *groupName : std::string();
        const std::string *groupType = textAt(value, { "group", "type" });
        entry.groupType = groupType ? *groupType : "room";
        entry.lights.reserve(lights->size());
        for (Value &light : *lights) {
            entry.lights.push_back({ .name = optionalText(light, "name").value_or(std::string()),
                .archetype = optionalText(light, "archetype"),
                .action = actionOrEmpty(light) });
        }
        return entry;
    }
    // A bridge scene keeps its name under "metadata" and its group as a reference with "rtype". It
    // carries no group name, so that field is left at its default.
    const std::string *name = textAt(value, { "metadata", "name" });
    entry.name = name ? *name : "Imported";
    const std::string *groupType = textAt(value, { "group", "rtype" });
    entry.groupType = groupType ? *groupType : "room";
    entry.lights.reserve(actions->size());
    for (Value &action : *actions) {
        const std::string *target = textAt(action, { "target", "rid" });
        // The scene refers to its lights by id, so the id stands in for the name, and the
        // archetype is unknown.
        entry.lights.push_back(
            { .name = target ? *target : std::string(), .archetype = std::nullopt, .action = actionOrEmpty(action) });
    }
    return entry;
}

template <class List> void readEntries(List *list, std::vector<SceneTransferFile::Entry> &into)
{
    if (!list) {
        return;
    }
    into.reserve(list->size());
    for (auto &element : *list) {
        // An element without a light list is skipped and the others are still read, so one bad
        // scene does not spoil a whole file.
        if (auto entry = readEntry(element)) {
            into.push_back(std::move(*entry));
        }
    }
}

template <class Value> SceneTransferFile readFile(Value &json)
{
    SceneTransferFile file;
    const std::string *formatText = textAt(json, { "format" });
    // Either sign is enough: a file with a "scenes" member is accepted whatever its format text
    // says. Once this branch is taken, "data" is not looked at, even if the scene list turns out
    // empty.
    if ((formatText && *formatText == SceneTransferFile::format) || json.find("scenes")) {
        file.bridgeName = optionalText(json, "bridge");
        if (const std::string *exported = textAt(json, { "exported" })) {
            // A date that cannot be parsed leaves the field empty and does not stop the import.
            file.exported = parseInternetDateTime(toQString(*exported));
        }
        readEntries(arrayOf(json, "scenes"), file.scenes);
    } else if (auto *data = arrayOf(json, "data")) {
        // The layout is chosen anew for each element, so one list may hold both kinds.
        readEntries(data, file.scenes);
    } else if (auto entry = readEntry(json)) {
        file.scenes.push_back(std::move(*entry));
    }
    // Covers unknown layouts as well as known ones without a usable scene, such as an empty
    // "scenes" list. A file that is returned therefore holds at least one scene.
    if (file.scenes.empty()) {
        throw SceneFileError();
    }
    return file;
}

}

std::vector<SceneSourceAction> SceneTransferFile::Entry::draftLights() const
{
    std::vector<SceneSourceAction> result;
    result.reserve(lights.size());
    for (std::size_t i = 0; i < lights.size(); ++i) {
        // The position makes the id, "import-0", "import-1" and so on, so that lights with equal
        // names stay apart.
        result.push_back({ .name = lights[i].name,
            .archetype = lights[i].archetype,
            .draft = SceneLightDraft::read("import-" + std::to_string(i), lights[i].action) });
    }
    return result;
}

std::vector<RGB> SceneTransferFile::Entry::previewColors() const
{
    // The palette comes first; the lights' own colours are gathered only when it shows none. Those
    // follow the order of the lights, and repeated colours are kept.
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
    // Cuts off the milliseconds, since the written timestamp holds whole seconds: 12:00:05.700
    // becomes 12:00:05, the same value that reading the file back gives.
    stamp.setTime(QTime(stamp.time().hour(), stamp.time().minute(), stamp.time().second()));
    file.exported = stamp;
    ResourceBucket &bucket = bridge.bucket(ResourceType::scene);
    for (const HueScene &scene : scenes) {
        const JSONValue *stored = bucket.find(scene.id);
        // A scene missing from the bucket yields an empty object: its entry keeps the name, group
        // and speed from the HueScene but has no palette and no lights.
        const JSONValue raw = stored ? *stored : JSONValue(JSONObject {});
        Entry entry;
        entry.name = scene.name();
        const std::shared_ptr<const HueGroup> group = bridge.group(scene.group);
        // When the group cannot be found, the name is looked up through the resource reference
        // instead.
        entry.groupName = group ? group->name() : resourceName(bridge, scene.group);
        entry.groupType = std::string(scene.group.rtype.rawValue());
        entry.speed = scene.speed;
        entry.autoDynamic = scene.autoDynamic;
        entry.palette = optionalValue(raw, "palette");
        if (const JSONArray *actions = arrayAt(raw, { "actions" })) {
            for (const JSONValue &action : *actions) {
                const std::string *target = textAt(action, { "target", "rid" });
                // An action without a target cannot be tied to a light and is left out.
                if (!target) {
                    continue;
                }
                const std::shared_ptr<const Light> light = bridge.light(*target);
                // Names are stored so the file can be understood apart from this bridge; a light
                // the bridge does not know is listed under its id.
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
    // The argument is const here, so the template picks the copying mode and the caller's value
    // stays whole.
    return readFile(json);
}

SceneTransferFile SceneTransferFile::read(JSONValue &&json)
{
    // A named rvalue reference is an lvalue, so Value becomes a plain JSONValue and the moving
    // mode is chosen. The caller's value is left with its palettes and actions moved out.
    return readFile(json);
}

namespace
{

// The file's keys, made once: every object of a written file shares them instead of allocating its own copy.
struct FileKeys
{
    JSONKey action { "action" };
    JSONKey archetype { "archetype" };
    JSONKey autoDynamic { "auto_dynamic" };
    JSONKey bridge { "bridge" };
    JSONKey exported { "exported" };
    JSONKey format { "format" };
    JSONKey group { "group" };
    JSONKey lights { "lights" };
    JSONKey name { "name" };
    JSONKey palette { "palette" };
    JSONKey scenes { "scenes" };
    JSONKey speed { "speed" };
    JSONKey type { "type" };
    JSONKey version { "version" };
};

const FileKeys &fileKeys()
{
    // Built on the first call; the language guarantees that this happens once even when threads
    // arrive together.
    static const FileKeys keys;
    return keys;
}

// Members go in in key order, so each lands at the end of its object.
JSONValue lightJSON(const SceneTransferFile::LightEntry &light)
{
    const FileKeys &key = fileKeys();
    JSONObject object;
    object.reserve(3);
    object.insert_or_assign(key.action, light.action);
    if (light.archetype) {
        object.insert_or_assign(key.archetype, JSONValue(*light.archetype));
    }
    object.insert_or_assign(key.name, JSONValue(light.name));
    return JSONValue(std::move(object));
}

JSONValue entryJSON(const SceneTransferFile::Entry &entry)
{
    const FileKeys &key = fileKeys();
    JSONArray lightList;
    lightList.reserve(entry.lights.size());
    for (const SceneTransferFile::LightEntry &light : entry.lights) {
        lightList.push_back(lightJSON(light));
    }
    JSONObject group;
    group.reserve(2);
    group.insert_or_assign(key.name, JSONValue(entry.groupName));
    group.insert_or_assign(key.type, JSONValue(entry.groupType));

    JSONObject object;
    // Room for the most members an entry can have. Absent optional values are left out instead of
    // being written as null, and readEntry then finds them missing.
    object.reserve(6);
    if (entry.autoDynamic) {
        object.insert_or_assign(key.autoDynamic, JSONValue(*entry.autoDynamic));
    }
    object.insert_or_assign(key.group, JSONValue(std::move(group)));
    object.insert_or_assign(key.lights, JSONValue(std::move(lightList)));
    object.insert_or_assign(key.name, JSONValue(entry.name));
    if (entry.palette) {
        object.insert_or_assign(key.palette, *entry.palette);
    }
    if (entry.speed) {
        object.insert_or_assign(key.speed, JSONValue(*entry.speed));
    }
    return JSONValue(std::move(object));
}

}

JSONValue SceneTransferFile::json() const
{
    const FileKeys &key = fileKeys();
    JSONArray sceneList;
    sceneList.reserve(scenes.size());
    for (const Entry &entry : scenes) {
        sceneList.push_back(entryJSON(entry));
    }
    JSONObject file;
    file.reserve(6);
    if (bridgeName) {
        file.insert_or_assign(key.bridge, JSONValue(*bridgeName));
    }
    if (exported) {
        file.insert_or_assign(key.exported, JSONValue(toStdString(internetDateTime(*exported))));
    }
    file.insert_or_assign(key.format, JSONValue(format));
    file.insert_or_assign(key.scenes, JSONValue(std::move(sceneList)));
    // Written for readers of the file; readFile itself does not look at it.
    file.insert_or_assign(key.version, JSONValue(1));
    return JSONValue(std::move(file));
}

namespace
{

// Lays text out exactly as JSONValue's pretty writer does (two-space indent, " : " after a key, "/" plain), for
// the file's own structure; the values it carries unchanged (actions, palettes) go through that writer itself.
class PrettyFileWriter
{
public:
    // Writes into a per-thread buffer that keeps its capacity, so a large file is not copied at every doubling.
    PrettyFileWriter()
        : text(scratch())
    {
        // The buffer still holds the text of the previous file. Writers on one thread share it, so
        // a second one created while the first is in use would wipe the first one's text.
        text.clear();
    }
    ~PrettyFileWriter()
    {
        // The limit is 16 MiB. Swapping with a temporary releases the memory, which clear() would
        // not do.
        if (text.capacity() > (std::size_t(16) << 20)) {
            std::string().swap(text); // a thread that once wrote something huge should not keep that much
        }
    }
    PrettyFileWriter(const PrettyFileWriter &) = delete;
    PrettyFileWriter &operator=(const PrettyFileWriter &) = delete;

    std::string &text;
    // Once set it stays set. Writing carries on, and prettyString() checks the flag at the end.
    bool failed = false; // a number JSON cannot hold

    void open(char bracket) { text += bracket; }
    void close(char bracket, int depth)
    {
        // The closing bracket gets a line of its own, so an empty list must not go through open
        // and close; callers write "[]" for it.
        newline(depth);
        text += bracket;
    }
    // A member of an object at `depth`: everything up to its value.
    void key(std::string_view name, int depth, bool first)
    {
        element(depth, first);
        string(name);
        text += " : ";
    }
    // An element of an array at `depth`: everything up to it.
    void element(int depth, bool first)
    {
        if (!first) {
            text += ',';
        }
        // Contents sit one level deeper than their container: at depth 3 the line starts with 4 *
        // 2 = 8 spaces.
        newline(depth + 1);
    }

    void string(std::string_view value)
    {
        static constexpr char hex[] = "0123456789abcdef";
        text += '"';
        // Start of the run not yet written. Plain bytes are appended in whole runs, when an escape
        // interrupts them or at the end.
        std::size_t plain = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Unsigned, because the bytes of non-ASCII UTF-8 text would be negative in a signed
            // char and be taken for control characters. As it is, they pass through unchanged.
            const auto byte = static_cast<unsigned char>(value[i]);
            const char escape = byte == '"' ? '"'
                : byte == '\\'              ? '\\'
                : byte >= 0x20              ? 0
                : byte == '\b'              ? 'b'
                : byte == '\f'              ? 'f'
                : byte == '\n'              ? 'n'
                : byte == '\r'              ? 'r'
                : byte == '\t'              ? 't'
                                            : 'u';
            if (escape == 0) {
                continue;
            }
            text.append(value.substr(plain, i - plain));
            plain = i + 1;
            text += '\\';
            text += escape;
            if (escape == 'u') {
                text += "00";
                text += hex[byte >> 4];
                text += hex[byte & 15];
            }
        }
        text.append(value.substr(plain));
        text += '"';
    }

    void number(double x)
    {
        // Large enough for each form below; the shortest text of a double takes at most 24
        // characters.
        char digits[32];
        char *end = digits;
        // As the value layer writes numbers: integral magnitudes below 2^53 as integers (so -0 is 0), other
        // integral values in exponent form, the rest as the shortest text that reads back the same.
        if (x > -9007199254740992.0 && x < 9007199254740992.0 && double(std::int64_t(x)) == x) {
            // The range tests stand before the cast because converting a NaN or an oversized
            // double to an integer is undefined. 3.0 is written as "3".
            end = std::to_chars(digits, digits + sizeof digits, std::int64_t(x)).ptr;
        } else if (!std::isfinite(x)) {
            failed = true;
            return;
        } else if (std::round(x) == x) {
            // Integral but too large for the first case: 1e20 becomes "1e+20".
            end = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific).ptr;
        } else {
            end = std::to_chars(digits, digits + sizeof digits, x).ptr;
        }
        text.append(digits, end);
    }

    void boolean(bool value) { text += value ? "true" : "false"; }

    // A value carried as it is, written by the value layer and indented to sit at `depth`.
    void value(const JSONValue &value, int depth)
    {
        const std::string written = value.prettyString();
        // The value layer's empty text is treated as a failure, since a valid JSON value takes at
        // least one character.
        if (written.empty()) {
            failed = true;
            return;
        }
        const std::string_view rest(written);
        std::size_t from = 0;
        // Indents the lines after each break. The first line gets nothing, as it continues the
        // line holding the key. Strings are not disturbed, because JSON text holds line breaks
        // inside them only in escaped form.
        for (std::size_t at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n', at + 1)) {
            text.append(rest.substr(from, at + 1 - from));
            text.append(std::size_t(depth) * 2, ' ');
            from = at + 1;
        }
        text.append(rest.substr(from));
    }

private:
    static std::string &scratch()
    {
        // One buffer for each thread, so files written at the same time on different threads do
        // not mix.
        thread_local std::string buffer;
        return buffer;
    }

    void newline(int depth)
    {
        text += '\n';
        text.append(std::size_t(depth) * 2, ' ');
    }
};

// Depths: the file 0, its scene list 1, an entry 2, its group and light list 3, a light 4.
void writeLight(PrettyFileWriter &out, const SceneTransferFile::LightEntry &light)
{
    out.open('{');
    out.key("action", 4, true);
    // One more than the depth of the object, so that the value's closing bracket lines up with the
    // key, both at 10 spaces.
    out.value(light.action, 5);
    if (light.archetype) {
        out.key("archetype", 4, false);
        out.string(*light.archetype);
    }
    out.key("name", 4, false);
    out.string(light.name);
    out.close('}', 4);
}

void writeEntry(PrettyFileWriter &out, const SceneTransferFile::Entry &entry)
{
    out.open('{');
    // The first member written must not be preceded by a comma, and which one that is depends on
    // the optional value. From "group" on, which is always present, the answer is fixed.
    bool first = true;
    if (entry.autoDynamic) {
        out.key("auto_dynamic", 2, true);
        out.boolean(*entry.autoDynamic);
        first = false;
    }
    out.key("group", 2, first);
    out.open('{');
    out.key("name", 3, true);
    out.string(entry.groupName);
    out.key("type", 3, false);
    out.string(entry.groupType);
    out.close('}', 3);
    out.key("lights", 2, false);
    if (entry.lights.empty()) {
        // Keeps an empty list on one line; the light list otherwise opens at this depth and closes
        // at 3.
        out.text += "[]";
    } else {
        out.open('[');
        for (std::size_t i = 0; i < entry.lights.size(); ++i) {
            out.element(3, i == 0);
            writeLight(out, entry.lights[i]);
        }
        out.close(']', 3);
    }
    out.key("name", 2, false);
    out.string(entry.name);
    if (entry.palette) {
        out.key("palette", 2, false);
        out.value(*entry.palette, 3);
    }
    if (entry.speed) {
        out.key("speed", 2, false);
        out.number(*entry.speed);
    }
    out.close('}', 2);
}

}

std::string SceneTransferFile::prettyString() const
{
    PrettyFileWriter out;
    out.open('{');
    // Two optional members may come before "format", so the flag is carried along until the first
    // one is written.
    bool first = true;
    if (bridgeName) {
        out.key("bridge", 0, true);
        out.string(*bridgeName);
        first = false;
    }
    if (exported) {
        out.key("exported", 0, first);
        out.string(toStdString(internetDateTime(*exported)));
        first = false;
    }
    out.key("format", 0, first);
    out.string(format);
    out.key("scenes", 0, false);
    if (scenes.empty()) {
        out.text += "[]";
    } else {
        out.open('[');
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            out.element(1, i == 0);
            writeEntry(out, scenes[i]);
        }
        out.close(']', 1);
    }
    out.key("version", 0, false);
    out.text += '1';
    out.close('}', 0);
    // The text is copied out, because the buffer belongs to the thread and is reused by the next
    // writer. An empty string tells the caller that some number or value could not be written.
    return out.failed ? std::string() : out.text;
}

QString SceneTransferFile::suggestedFilename() const
{
    if (scenes.size() == 1) {
        // A single scene gives its own name and its group's; any other number, zero included,
        // gives a count such as "Scenes (3)". The names go in unchanged.
        return toQString(scenes.front().name) + u" \u2013 " + toQString(scenes.front().groupName) + fileSuffix;
    }
    return u"Scenes (" + QString::number(scenes.size()) + u")" + fileSuffix;
}

SceneExportDocument SceneExportDocument::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened gives a default document and no error.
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
        // The control characters are those below 0x20 and the range from DEL to 0x9f. Replacement
        // is one for one, so "Bar/Lounge" becomes "Bar-Lounge" and the length stays the same.
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        result += (control || u == u'/' || u == u'\\') ? QChar(u'-') : c;
    }
    // Only the dots at the front are replaced, since they would hide the file on Unix or form
    // "..": "..a" becomes "--a", while "a.b" is kept.
    for (qsizetype i = 0; i < result.size() && result[i] == u'.'; ++i) {
        result[i] = u'-';
    }
    return result;
}

QString internetDateTime(const QDateTime &date)
{
    // The "Z" is literal text in the pattern, so the conversion to UTC has to come first for it to
    // be true.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

namespace
{

std::optional<int> digitsAt(const QString &text, qsizetype at, int count)
{
    // Text that is too short fails here, before any character past its end is read.
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        // Accepts ASCII digits alone; a sign, a space or a digit of another script makes the whole
        // field fail.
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
    // The digit checks come first for a reason: a second that was found proves at least 19
    // characters, so the separators can be indexed without further length tests.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != u'-' || text[7] != u'-'
        || text[10] != u'T' || text[13] != u':' || text[16] != u':') {
        return std::nullopt;
    }
    const QDate date(*year, *month, *day);
    // QDate rejects days such as 30 February. A leap second, written as 60, is refused as well.
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    // The exact lengths leave no room for anything else, so fractions of a second or a missing
    // zone make the text invalid.
    if (text.size() == 20 && text[19] == u'Z') {
        offsetSeconds = 0;
    } else if (text.size() == 25 && (text[19] == u'+' || text[19] == u'-') && text[22] == u':') {
        const auto offsetHours = digitsAt(text, 20, 2);
        const auto offsetMinutes = digitsAt(text, 23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800
        // seconds.
        offsetSeconds = (text[19] == u'-' ? -1 : 1) * (*offsetHours * 3600 + *offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    // The digits are local time, so the offset is taken away to reach UTC: 12:00 at "+02:00" is
    // 10:00, and at "-05:30" it is 17:30. The date moves along when midnight is crossed.
    return QDateTime(date, QTime(*hour, *minute, *second), Qt::UTC).addSecs(-offsetSeconds);
}

}
