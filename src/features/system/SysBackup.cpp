/*
 * Turns a bridge's state into one JSON backup document with application keys replaced by
 * placeholders, and reads such documents back. capture gathers the answers of both interfaces and
 * runs assemble on a worker; assemble groups and sorts them and ends in redact, which takes its
 * key table from keyPlaceholders. encode makes bytes of a document. In the other direction load
 * checks and reads a file and hands its bytes to read, which accepts only JSON with the expected
 * format marker. Failures found here are thrown as SysBackupError, and describeBackupError makes
 * text of them and of other exceptions.
 */
#include "features/system/SysBackup.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimeZone>

#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONWriteInto.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueClientWorker.h"
#include "pellanor/network/HueError.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/DateFormat.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;
using pellanor::JSONArray;
using pellanor::JSONKey;
using pellanor::JSONObject;
using pellanor::JSONValue;

QString describeBackupError(const std::exception_ptr &error)
{
    // Rethrowing is the way to learn the type behind the pointer, which must not be null. The
    // backup's own errors bring their text; the rest fall through to the general description.
    try {
        std::rethrow_exception(error);
    } catch (const SysBackupError &e) {
        return e.description();
    } catch (...) {
    }
    return pellanor::describeError(error);
}

namespace SysBackup
{

namespace
{

// assemble copies just these sections of the older interface's answer; a section not named here
// doesn't reach the backup.
const std::string v1Sections[] = { "config", "rules", "schedules", "sensors", "scenes", "groups", "resourcelinks",
    "lights" };
// The types a bridge's full listing may leave out, fetched on their own.
const std::string separateTypes[] = { "behavior_instance", "smart_scene" };

const std::string *stringMember(const JSONValue *object, std::string_view key)
{
    // Takes a null object, so lookups can be chained. A missing member and one that isn't text
    // both give null.
    const JSONValue *member = object ? object->find(key) : nullptr;
    return member ? member->asString() : nullptr;
}

using KeyMap = std::vector<std::pair<std::string, std::string>>;

// Where an address names an application key: each segment after "/api/", up to the next "/" or the end.
std::vector<std::pair<std::size_t, std::size_t>> keySegments(const std::string &address)
{
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    // In "/api/abc/groups/1" the match is at 0, the key starts at 5 and ends before the "/" at 8,
    // which gives the pair (5, 3). In "/api/abc" no "/" follows, and the text's size, also 8, is
    // the end.
    std::size_t at = address.find("/api/");
    while (at != std::string::npos) {
        const std::size_t start = at + 5;
        const std::size_t end = std::min(address.find('/', start), address.size());
        // "/api//groups" has an empty segment, which names no key.
        if (end > start) {
            segments.emplace_back(start, end - start);
        }
        // The search goes on at the "/" that ended the segment, as that same "/" may begin the
        // next "/api/".
        at = address.find("/api/", end);
    }
    return segments;
}

// The keys that addresses below `value` name: every key segment of an "address", the first of any other text that
// is a path of the older interface.
std::vector<std::pair<std::size_t, std::size_t>> addressSegments(const std::string &text, bool isAddress)
{
    if (!isAddress && !text.starts_with("/api/")) {
        return {};
    }
    auto segments = keySegments(text);
    if (!isAddress) {
        // For ordinary text, "/api/abc/x/api/def" gives just abc; as an address it gives abc and
        // def.
        segments.resize(std::min<std::size_t>(segments.size(), 1));
    }
    return segments;
}

void addressKeys(const JSONValue &value, bool isAddress, std::set<std::string> &found)
{
    // Array elements inherit the address flag, while each object member sets it anew from its own
    // name. So texts in an array under "address" count as addresses, but an object there starts
    // over. redactAddresses walks the same way, and the two must stay alike, or keys would be
    // found and not replaced.
    if (const std::string *text = value.asString()) {
        for (const auto &[start, length] : addressSegments(*text, isAddress)) {
            found.insert(text->substr(start, length));
        }
    } else if (const JSONArray *elements = value.asArray()) {
        for (const JSONValue &element : *elements) {
            addressKeys(element, isAddress, found);
        }
    } else if (const JSONObject *members = value.asObject()) {
        for (const auto &[key, member] : *members) {
            addressKeys(member, key == "address", found);
        }
    }
}

const std::string *placeholderOf(const KeyMap &map, const std::string &key)
{
    // Whole keys are compared, so a key that merely begins like another doesn't match it.
    for (const auto &[search, replacement] : map) {
        if (search == key) {
            return &replacement;
        }
    }
    return nullptr;
}

// Replaces the key segments of every "address" below `value`, in place; nothing else is touched.
void redactAddresses(JSONValue &value, bool isAddress, const KeyMap &map)
{
    switch (value.kind()) {
    case JSONValue::Kind::string: {
        // With abc mapped to "<redacted-key-2>", "/api/abc/groups/1" becomes
        // "/api/<redacted-key-2>/groups/1". The offsets refer to the text before any replacement,
        // and a placeholder may differ in length from its key.
        const auto segments = addressSegments(*value.asString(), isAddress);
        if (segments.empty()) {
            return;
        }
        std::string text = *value.asString();
        bool changed = false;
        for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) { // from the end: offsets hold
            if (const std::string *placeholder = placeholderOf(map, text.substr(segment->first, segment->second))) {
                text.replace(segment->first, segment->second, *placeholder);
                changed = true;
            }
        }
        if (changed) {
            value = JSONValue(std::move(text));
        }
        return;
    }
    case JSONValue::Kind::array:
        if (!std::as_const(value).asArray()->empty()) { // the writable view would give an empty list storage
            for (JSONValue &element : *value.asArray()) {
                redactAddresses(element, isAddress, map);
            }
        }
        return;
    case JSONValue::Kind::object:
        for (const auto &[key, member] : *value.asObject()) {
            // Values change in place; the keys keep the object's order.
            redactAddresses(const_cast<JSONValue &>(member), key == "address", map);
        }
        return;
    default:
        return;
    }
}

QString quotedName(const QString &name)
{
    return u"\u201C"_s + name + u"\u201D"_s;
}

}

QCoro::Task<SysBackupCapture> capture(pellanor::BridgeConnection &connection)
{
    // The connection may be destroyed while the coroutine waits for an answer; the guarded pointer
    // then turns null, where a plain reference would dangle.
    QPointer<pellanor::BridgeConnection> bridge(&connection);
    // Taken afresh for each request: the connection replaces its client when the host or the pin changes.
    auto client = [bridge]() -> pellanor::HueClient & {
        if (!bridge) {
            throw SysBackupError(u"The bridge is no longer connected."_s);
        }
        return bridge->client();
    };

    // This listing and the older interface's state below are required: an error from either ends
    // the capture. Only the separately fetched types may fail and leave a backup behind.
    pellanor::HueResponse listing = co_await client().v2("GET", u"/resource"_s);
    JSONArray items = std::move(listing.data);
    // The types already in the listing are noted, so that none of them is fetched a second time
    // and its resources doubled.
    std::set<std::string, std::less<>> types;
    for (const JSONValue &item : items) {
        if (const std::string *type = stringMember(&item, "type")) {
            types.insert(*type);
        }
    }

    SysBackupCapture result;
    for (const std::string &type : separateTypes) {
        if (types.contains(type)) {
            continue;
        }
        std::optional<QString> failure;
        try {
            JSONArray more = co_await client().get(pellanor::ResourceType::fromRawValue(type));
            std::move(more.begin(), more.end(), std::back_inserter(items));
        } catch (const pellanor::HueError &error) {
            const auto *http = std::get_if<pellanor::HueError::Http>(&error.value());
            if (!http || http->status != 404) { // a bridge without the feature answers 404: none, not unreadable
                failure = error.description();
            }
        } catch (...) {
            failure = describeBackupError(std::current_exception());
        }
        // The failure is kept beside the document, so the caller can tell which types are missing
        // from it and why.
        if (failure) {
            result.unreadable.emplace_back(type, *failure);
        }
    }

    JSONValue datastore = co_await client().v1("GET", u"/"_s);
    // The connection may have gone during the last wait, and its info and credentials are read
    // next.
    if (!bridge) {
        throw SysBackupError(u"The bridge is no longer connected."_s);
    }

    // A large home's document is built on a worker, and the answers it was built from are freed there.
    auto build = [items = std::move(items), datastore = std::move(datastore), info = bridge->info(),
                     key = bridge->credentials().appKey, date = QDateTime::currentDateTimeUtc()] {
        // The closure owns copies of all it reads, so the worker never touches the connection,
        // which may change or go away meanwhile.
        const JSONValue *config = datastore.find("config");
        // The bridge's own config comes first, then what the connection knew, then an empty text,
        // so each fact is present in the document.
        auto fact = [&](std::string_view name, const std::optional<std::string> &fallback) {
            const std::string *text = stringMember(config, name);
            return JSONValue(text ? *text : fallback.value_or(std::string()));
        };
        JSONObject facts;
        facts.insert_or_assign("id", JSONValue(info.id));
        facts.insert_or_assign("name", fact("name", info.name));
        facts.insert_or_assign("model", fact("modelid", info.modelId));
        facts.insert_or_assign("swversion", fact("swversion", info.swVersion));
        facts.insert_or_assign("apiversion", fact("apiversion", info.apiVersion));
        facts.insert_or_assign("datastoreversion", fact("datastoreversion", std::nullopt));
        return assemble(items, datastore, JSONValue(std::move(facts)), key, date);
    };
    // Named: g++ 12 keeps the temporaries of a co_await's expression on the stack.
    QCoro::Task<JSONValue> building = pellanor::onWorker(std::move(build));
    result.document = co_await std::move(building);
    co_return result;
}

JSONValue assemble(const JSONArray &v2, const JSONValue &v1, const JSONValue &bridgeInfo,
    const std::optional<std::string> &ownKey, const QDateTime &date)
{
    // Each type's resources by id, the ids read once; a resource is copied only into its place.
    using Entry = std::pair<std::string_view, const JSONValue *>;
    // The map holds views and pointers into v2, which must stay alive and unchanged until the
    // resources are copied below. Being ordered, it also yields the types sorted by name.
    std::map<std::string_view, std::vector<Entry>> groups;
    for (const JSONValue &resource : v2) {
        const std::string *type = stringMember(&resource, "type");
        const std::string *id = stringMember(&resource, "id");
        // A resource without a text type goes under "unknown"; one without an id gets an empty id
        // and sorts to the front of its type.
        groups[type ? std::string_view(*type) : std::string_view("unknown")].emplace_back(
            id ? std::string_view(*id) : std::string_view(), &resource);
    }
    JSONObject byType;
    for (auto &[type, entries] : groups) {
        // Sorting by id makes the order independent of the bridge's listing; resources with equal
        // ids keep the order they arrived in.
        std::stable_sort(
            entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.first < b.first; });
        JSONArray resources;
        resources.reserve(entries.size());
        for (const Entry &entry : entries) {
            resources.push_back(*entry.second);
        }
        byType.insert_or_assign(JSONKey(type), JSONValue(std::move(resources)));
    }

    JSONObject sections;
    for (const std::string &section : v1Sections) {
        // A section the bridge didn't send is left out, not written as empty.
        if (const JSONValue *found = v1.find(section)) {
            sections.insert_or_assign(section, *found);
        }
    }

    JSONObject document;
    document.insert_or_assign("format", JSONValue(format));
    document.insert_or_assign("version", JSONValue(1));
    // The quoted Z is a literal in the pattern and converts nothing, so the time must be turned to
    // UTC first.
    document.insert_or_assign("created",
        JSONValue(pellanor::toStdString(date.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_s))));
    document.insert_or_assign("generator", JSONValue("Vantrelisk"));
    document.insert_or_assign("bridge", bridgeInfo);
    document.insert_or_assign("v2", JSONValue(std::move(byType)));
    document.insert_or_assign("v1", JSONValue(std::move(sections)));
    // Redaction comes last because it looks up keys by their place in the finished document, under
    // "v1".
    return redact(JSONValue(std::move(document)), ownKey);
}

std::vector<std::pair<std::string, std::string>> keyPlaceholders(
    const JSONValue &document, const std::optional<std::string> &ownKey)
{
    // The order of this list decides the numbers in the placeholders: whitelist keys first, then
    // the own key if it isn't listed, then keys found elsewhere.
    std::vector<std::string> keys;
    const JSONValue *whitelist = document.findPath("v1/config/whitelist");
    if (whitelist && whitelist->asObject()) {
        for (const auto &[key, entry] : *whitelist->asObject()) {
            keys.push_back(key.str());
        }
    }
    if (ownKey && !ownKey->empty() && std::find(keys.begin(), keys.end(), *ownKey) == keys.end()) {
        keys.push_back(*ownKey);
    }

    // Keys of other applications that the whitelist no longer lists still stand in owners and addresses.
    std::set<std::string> found;
    if (const JSONValue *v1 = document.find("v1"); v1 && v1->asObject()) {
        for (const auto &[section, objects] : *v1->asObject()) {
            // The config section holds no owned objects, so its members aren't searched for
            // owners. Its addresses are still searched below.
            if (section != "config" && objects.asObject()) {
                for (const auto &[id, object] : *objects.asObject()) {
                    if (const std::string *owner = stringMember(&object, "owner"); owner && !owner->empty()) {
                        found.insert(*owner);
                    }
                }
            }
            addressKeys(objects, false, found);
        }
    }
    for (const std::string &key : found) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    }

    std::vector<std::pair<std::string, std::string>> map;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].empty()) {
            continue; // an empty text would match everywhere
        }
        // The number is the key's place in the list, and the own key and empty ones use up a place
        // too. For the keys a, own, b the result is "<redacted-key-1>", "<redacted-key-this-app>"
        // and "<redacted-key-3>".
        map.emplace_back(keys[i],
            ownKey && keys[i] == *ownKey ? std::string("<redacted-key-this-app>")
                                         : "<redacted-key-" + std::to_string(i + 1) + ">");
    }
    return map;
}

JSONValue redact(JSONValue document, const std::optional<std::string> &ownKey)
{
    // The table must be complete before anything is replaced, since it is read from the very
    // places that are changed below. One table for the whole document gives a key the same
    // placeholder everywhere, so an owner can still be matched to its whitelist entry.
    const KeyMap map = keyPlaceholders(document, ownKey);
    JSONValue *v1 = document.asObject() ? document.asObject()->find("v1") : nullptr;
    if (map.empty() || !v1 || !v1->asObject()) {
        return document;
    }
    // By place only: the whitelist's member names, classic objects' owners and the key segment of addresses. A key
    // that happens to read like other text ("none") leaves that text alone.
    for (const auto &[section, constObjects] : *v1->asObject()) {
        JSONValue &objects = const_cast<JSONValue &>(constObjects);
        if (section == "config") {
            JSONValue *whitelist = objects.asObject() ? objects.asObject()->find("whitelist") : nullptr;
            if (whitelist && whitelist->asObject()) {
                // Placeholders may sort differently from the keys they replace, so the object is
                // built anew instead of being renamed in place. The entries are moved out of the
                // old object, which is overwritten right after.
                JSONObject::Storage renamed;
                renamed.reserve(whitelist->asObject()->size());
                for (const auto &[key, entry] : *whitelist->asObject()) {
                    const std::string *placeholder = placeholderOf(map, key.str());
                    renamed.emplace_back(placeholder ? *placeholder : key.str(), std::move(const_cast<JSONValue &>(entry)));
                }
                *whitelist = JSONValue(JSONObject::fromUnsorted(std::move(renamed)));
            }
        } else if (objects.asObject()) {
            for (const auto &[id, object] : *objects.asObject()) {
                JSONValue *owner = object.asObject() ? const_cast<JSONValue &>(object).asObject()->find("owner") : nullptr;
                const std::string *ownerKey = owner ? owner->asString() : nullptr;
                // keyPlaceholders gathered every non-empty owner text, so each of them has a
                // placeholder here. Empty owners and those that aren't text stay as they are.
                if (const std::string *placeholder = ownerKey ? placeholderOf(map, *ownerKey) : nullptr) {
                    *owner = JSONValue(*placeholder);
                }
            }
        }
        redactAddresses(objects, false, map);
    }
    return document;
}

QByteArray encode(const JSONValue &document)
{
    QByteArray bytes;
    // The callback sizes the array once the length is known and hands out its storage, so the text
    // is written straight into it.
    const bool written = pellanor::writePrettyInto(document, [&bytes](std::size_t size) {
        bytes.resize(qsizetype(size));
        return bytes.data();
    });
    // An empty array means the document couldn't be written; callers must check for it before
    // saving.
    return written ? bytes : QByteArray();
}

JSONValue read(const QByteArray &bytes, const QString &name)
{
    pellanor::JSONError error;
    std::optional<JSONValue> document
        = JSONValue::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), &error);
    if (!document) {
        throw SysBackupError(quotedName(name) + u" isn't valid JSON: "_s + pellanor::toQString(error.message));
    }
    const JSONValue *kind = document->find("format");
    // A missing marker, one that isn't text and a different text are all refused with the same
    // message.
    if (!kind || !kind->asString() || *kind->asString() != format) {
        throw SysBackupError(quotedName(name) + u" isn't a Vantrelisk backup."_s);
    }
    return std::move(*document);
}

JSONValue load(const QString &path)
{
    // Messages name the file without its folders.
    const QString name = QFileInfo(path).fileName();
    auto failed = [&](const QString &why) { return SysBackupError(quotedName(name) + why); };
    // Opened without blocking and checked on the open file: a FIFO or a device put in the file's place after it
    // was chosen is refused, never waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, as building the message may call functions that change it.
        const int code = errno;
        if (code == ENOENT) {
            throw failed(u" couldn't be opened because it doesn't exist."_s);
        }
        throw failed(u" couldn't be opened: "_s + QString::fromLocal8Bit(std::strerror(code)) + u"."_s);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw failed(u" isn't a file."_s);
    }
    // The size is checked before memory is reserved for it, so a huge file is refused without
    // being read.
    if (status.st_size > maxFileBytes) {
        ::close(fd);
        throw failed(u" is too large to be a backup."_s);
    }
    QByteArray bytes;
    bytes.resize(qsizetype(status.st_size));
    qsizetype done = 0;
    // One read may return less than asked for: a 10-byte file may come as 6 bytes and then 4, with
    // done going from 0 to 6 to 10. Bytes added to the file after its size was taken aren't read.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Closing the file could change errno, so the code is saved first.
            const int code = errno;
            ::close(fd);
            throw failed(u" couldn't be read: "_s + QString::fromLocal8Bit(std::strerror(code)) + u"."_s);
        }
        if (got == 0) {
            break; // shortened meanwhile: what is there is judged as it stands
        }
        done += got;
    }
    ::close(fd);
    // Cuts off the part that was never filled when the file turned out shorter than its stated
    // size.
    bytes.truncate(done);
    return read(bytes, name);
}

QString summary(const JSONValue &document)
{
    std::size_t count = 0;
    if (const JSONValue *v2 = document.find("v2"); v2 && v2->asObject()) {
        for (const auto &[type, resources] : *v2->asObject()) {
            // A type whose value isn't an array adds nothing to the count.
            count += resources.asArray() ? resources.asArray()->size() : 0;
        }
    }
    const std::string *name = stringMember(document.findPath("bridge"), "name");
    // The question mark stays when "created" is missing, isn't text or can't be read as a date.
    QString date = u"?"_s;
    if (const std::string *created = stringMember(&document, "created")) {
        if (const std::optional<QDateTime> parsed = SysFormat::date(pellanor::toQString(*created))) {
            date = DateFormat::abbreviatedDateTime(*parsed, QTimeZone::systemTimeZone());
        }
    }
    // A document named Home with 42 resources reads "Home · date · 42 resources", the date in the
    // system's time zone; without a name it begins with "Bridge".
    return (name ? pellanor::toQString(*name) : u"Bridge"_s) + u" \u00B7 "_s + date + u" \u00B7 "_s
        + QString::number(count) + u" resources"_s;
}

}

}
