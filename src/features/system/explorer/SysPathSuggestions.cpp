/*
 * Proposes paths while the user types one in the explorer. suggestions() trims the text and hands
 * it to the function for the draft's interface: v2 lists resource types, or ids once a type is
 * complete, v1 mixes fixed roots with the old-style paths found in the bridge's resources, and raw
 * filters a short fixed list. Lists built from ids or v1 paths go through sortSuggestions(), which
 * also cuts them to the cap. All sorting and the exported comparison share one collator, so their
 * orders agree.
 */
#include "features/system/explorer/SysPathSuggestions.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include <QCollator>

#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// The user's language, with digit runs by value and case ignored. The C locale compares code units only, so a
// profile without a language (tests, minimal systems) sorts as English does.
const QCollator &suggestionCollator()
{
    // Built at the first use in each thread and kept, because setting up a collator is costly and
    // one QCollator must not be shared between threads without locking. A default locale changed
    // later is not picked up.
    static thread_local const QCollator made = [] {
        QCollator c(QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale());
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return made;
}

// Blanks and tabs, not line breaks.
QString trimmedPathBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    // A line break stops the trimming at that end, along with any blanks behind it. Text of blanks
    // alone leaves start equal to end and gives an empty string.
    return text.mid(start, end - start);
}

// Sorted by the collation of `key`, each key turned into its collation bytes once: comparing bytes is far cheaper
// than asking the collator for every pair. Only the first `cap` places are ordered.
template <class Key> void sortSuggestions(std::vector<SysPathSuggestion> &list, Key key)
{
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keyed;
    keyed.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        keyed.emplace_back(suggestionCollator().sortKey(key(list[i])), i);
    }
    const auto before = [](const auto &a, const auto &b) {
        const int order = a.first.compare(b.first);
        // partial_sort is not stable, so the original index has to decide between equal keys;
        // without it rows with the same name could change places from one keystroke to the next.
        return order != 0 ? order < 0 : a.second < b.second; // equal keys keep their order
    };
    // The smaller of the two keeps the middle iterator within the range when the list is shorter
    // than the cap.
    const std::size_t count = std::min(list.size(), SysPathSuggestions::cap);
    std::partial_sort(keyed.begin(), keyed.begin() + std::ptrdiff_t(count), keyed.end(), before);
    std::vector<SysPathSuggestion> sorted;
    sorted.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Each index occurs once in `keyed`, so no element is moved from twice. Rows beyond
        // `count` are dropped with the old list.
        sorted.push_back(std::move(list[keyed[i].second]));
    }
    list = std::move(sorted);
}

void capSuggestions(std::vector<SysPathSuggestion> &list)
{
    if (list.size() > SysPathSuggestions::cap) {
        list.resize(SysPathSuggestions::cap);
    }
}

std::vector<SysPathSuggestion> v2Suggestions(const QString &typed, BridgeConnection &bridge)
{
    // The set joins the types the connection knows with those the bridge announces, removes
    // duplicates and gives the rows a fixed alphabetical order.
    std::set<std::string> names;
    for (const ResourceType &type : bridge.knownTypes()) {
        names.insert(std::string(type.rawValue()));
    }
    for (const QString &name : SysPathSuggestions::clipTypes(bridge)) {
        names.insert(pellanor::toStdString(name));
    }
    const QStringList pieces = typed.split(u'/');
    std::vector<SysPathSuggestion> list;
    // The slash after the type switches from types to ids. "/resource/light" splits into three
    // pieces and still lists types; "/resource/light/" gives a fourth, empty piece and lists every
    // light. Text behind a further slash is not looked at.
    if (pieces.size() > 3 && pieces[1] == u"resource"_s) {
        const ResourceType type = ResourceType::fromRawValue(pellanor::toStdString(pieces[2]));
        const QString typeName = pellanor::toQString(std::string(type.rawValue()));
        const QString needle = pieces[3].toLower();
        const QString display = pellanor::toQString(type.displayName());
        for (const auto &[id, json] : bridge.bucket(type).raw()) {
            const std::string rid(id);
            const QString name
                = pellanor::toQString(pellanor::resourceName(bridge, ResourceRef { .rid = rid, .rtype = type }));
            const QString qid = pellanor::toQString(rid);
            // An id has to begin with the typed text, while a name may contain it anywhere. An
            // empty needle lets all resources through.
            if (!needle.isEmpty() && !qid.startsWith(needle) && !name.toLower().contains(needle)) {
                continue;
            }
            std::optional<QString> note = name;
            // A name equal to the type's display name tells the rows apart no better than the path
            // does, so the v1 path takes its place, or no note at all. Rows without a note sort as
            // empty text, ahead of the named ones.
            if (name == display) {
                const JSONValue *v1 = json.find("id_v1");
                const std::string *text = v1 ? v1->asString() : nullptr;
                note = text ? std::optional(pellanor::toQString(*text)) : std::nullopt;
            }
            list.push_back({ u"/resource/"_s + typeName + u'/' + qid, note, u"number"_s });
        }
        sortSuggestions(list, [](const SysPathSuggestion &s) { return s.note.value_or(QString()); });
        return list;
    }
    list.push_back({ u"/resource"_s, u"everything"_s, u"tray.full"_s });
    for (const std::string &name : names) {
        // Announced types of which nothing is held still get a row, just without a count.
        const std::size_t count = bridge.bucket(ResourceType::fromRawValue(name)).count();
        list.push_back({ u"/resource/"_s + pellanor::toQString(name),
            count > 0 ? std::optional(QString::number(count)) : std::nullopt, u"folder"_s });
    }
    if (!typed.isEmpty()) {
        // The match may lie anywhere in the path and respects case: "light" keeps
        // "/resource/grouped_light" as well as "/resource/light", and drops the "/resource" row
        // itself.
        std::erase_if(list, [&](const SysPathSuggestion &s) { return !s.path.contains(typed); });
    }
    // This branch is not sorted by sortSuggestions(), so it has to apply the cap itself.
    capSuggestions(list);
    return list;
}

bool isASCII(std::string_view text)
{
    // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
    // negative there and pass as below 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `needle` is lower-cased already. ASCII is compared in place; anything else as Qt lower-cases it.
bool lowerStartsWith(std::string_view text, std::string_view needle)
{
    if (!isASCII(text) || !isASCII(needle)) {
        return pellanor::toQString(std::string(text)).toLower().startsWith(pellanor::toQString(std::string(needle)));
    }
    // The length test must come first, since std::equal with three iterators reads as many bytes
    // of `text` as `needle` has.
    return text.size() >= needle.size()
        && std::equal(needle.begin(), needle.end(), text.begin(), [](char n, char t) { return n == lowerASCII(t); });
}

bool lowerContains(std::string_view text, std::string_view needle)
{
    if (!isASCII(text) || !isASCII(needle)) {
        return pellanor::toQString(std::string(text)).toLower().contains(pellanor::toQString(std::string(needle)));
    }
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
               [](char t, char n) { return lowerASCII(t) == n; })
        != text.end();
}

// The name a resource gives itself, as resourceName reads it first: "metadata"."name", else "name".
const std::string *ownName(const JSONValue &json)
{
    // A "metadata" object without a text name falls through to the top-level "name". The pointer
    // leads into `json` and is valid while that value stays in place; null means that the resource
    // names itself nowhere.
    if (const JSONValue *metadata = json.find("metadata")) {
        const JSONValue *name = metadata->find("name");
        if (const std::string *text = name ? name->asString() : nullptr) {
            return text;
        }
    }
    const JSONValue *name = json.find("name");
    return name ? name->asString() : nullptr;
}

std::vector<SysPathSuggestion> v1Suggestions(const QString &typed, BridgeConnection &bridge)
{
    std::vector<SysPathSuggestion> list;
    const QString needle = typed.toLower();
    for (const char16_t *path : { u"/config", u"/lights", u"/groups", u"/scenes", u"/rules", u"/schedules",
             u"/sensors", u"/resourcelinks", u"/capabilities", u"/" }) {
        const QString text = QString::fromUtf16(path);
        if (typed.size() < 2 || text.startsWith(needle)) {
            list.push_back({ text, std::nullopt, u"folder"_s });
        }
    }
    // With nothing or a single character typed, the roots come back in the order above and the
    // resources are not walked. From two characters on, roots and resources are sorted together by
    // path.
    if (typed.size() < 2) {
        return list;
    }
    QString noteNeedle = needle;
    // Names seldom hold slashes, so those at the ends are taken off for the name search:
    // "/kitchen" matches no path but finds "Kitchen lamp" through "kitchen". The path search keeps
    // the slash.
    while (noteNeedle.startsWith(u'/')) {
        noteNeedle.remove(0, 1);
    }
    while (noteNeedle.endsWith(u'/')) {
        noteNeedle.chop(1);
    }
    const std::string pathKey = pellanor::toStdString(needle);
    const std::string noteKey = pellanor::toStdString(noteNeedle);
    // Views into the buckets' JSON, which stays put for the length of this call.
    // Sized for every resource up front: growing it on the way rehashed it several times per keystroke.
    const std::vector<ResourceType> types = bridge.knownTypes();
    std::size_t total = 0;
    for (const ResourceType &type : types) {
        total += bridge.bucket(type).count();
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(total);
    for (const ResourceType &type : types) {
        for (const auto &[id, json] : bridge.bucket(type).raw()) {
            const JSONValue *v1 = json.find("id_v1");
            const std::string *path = v1 ? v1->asString() : nullptr;
            // The path is claimed before the filter below runs, so the name shown for it does not
            // depend on what is typed.
            if (!path || path->empty() || !seen.insert(*path).second) {
                continue; // a path held by several resources keeps the name of the first
            }
            // Most resources carry their own name; only the others need the owner walk of resourceName.
            const std::string *own = ownName(json);
            const std::string walked = own ? std::string() : pellanor::resourceName(bridge, ResourceRef { .rid = id, .rtype = type });
            // A view spares a copy for each resource that is then filtered out. `walked` has to
            // stay a named variable, since the view may point into it.
            const std::string_view name = own ? std::string_view(*own) : std::string_view(walked);
            if (!lowerStartsWith(*path, pathKey) && !lowerContains(name, noteKey)) {
                continue;
            }
            list.push_back({ pellanor::toQString(*path), pellanor::toQString(name), u"number"_s });
        }
    }
    sortSuggestions(list, [](const SysPathSuggestion &s) { return s.path; });
    return list;
}

std::vector<SysPathSuggestion> rawSuggestions(const QString &typed)
{
    const std::vector<SysPathSuggestion> all {
        { u"/api/config"_s, u"public, unauthenticated"_s, u"arrow.turn.down.right"_s },
        { u"/clip/v2/resource"_s, u"all v2 resources"_s, u"arrow.turn.down.right"_s },
        { u"/auth/v1"_s, u"returns hue-application-id header"_s, u"arrow.turn.down.right"_s },
        { u"/description.xml"_s, u"UPnP description"_s, u"arrow.turn.down.right"_s },
    };
    std::vector<SysPathSuggestion> list;
    // A case-sensitive prefix match: "/a" leaves "/api/config" and "/auth/v1", and empty text
    // leaves the whole list.
    std::copy_if(all.begin(), all.end(), std::back_inserter(list),
        [&](const SysPathSuggestion &s) { return s.path.startsWith(typed); });
    return list;
}

}

int sysLocalizedStandardCompare(const QString &a, const QString &b)
{
    return suggestionCollator().compare(a, b);
}

// Returns positions, not texts, so a caller can reorder parallel data: "Lamp 10", "lamp 2", "Lamp
// 1" give 2, 1, 0, as digits count by value and case is ignored. Unlike sortSuggestions() it
// orders the whole input.
std::vector<std::size_t> sysCollatedOrder(const std::vector<QString> &texts)
{
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keyed;
    keyed.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        keyed.emplace_back(suggestionCollator().sortKey(texts[i]), i);
    }
    // Equal texts keep their input order through the stable sort, so the keys alone are compared.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto &entry : keyed) {
        order.push_back(entry.second);
    }
    return order;
}

std::vector<QString> SysPathSuggestions::clipTypes(BridgeConnection &bridge)
{
    std::vector<QString> types;
    const auto &raw = bridge.bucket(ResourceType::clip).raw();
    if (raw.empty()) {
        return types;
    }
    // The first resource of the bucket is the one read. A missing or differently shaped list gives
    // no types, and entries that are not text are passed over, so v2Suggestions() then works with
    // the known types alone.
    const JSONValue *list = raw.begin()->second.find("resources");
    if (!list || !list->asArray()) {
        return types;
    }
    for (const JSONValue &item : *list->asArray()) {
        if (const std::string *text = item.asString()) {
            types.push_back(pellanor::toQString(*text));
        }
    }
    return types;
}

std::vector<SysPathSuggestion> SysPathSuggestions::suggestions(const SysRequestDraft &draft, BridgeConnection &bridge)
{
    const QString typed = trimmedPathBlanks(draft.path);
    switch (draft.api) {
    case SysAPIKind::v2:
        return v2Suggestions(typed, bridge);
    case SysAPIKind::v1:
        return v1Suggestions(typed, bridge);
    case SysAPIKind::raw:
        return rawSuggestions(typed);
    }
    // Reached just for a value outside the three enumerators. The switch has no default, so
    // compilers can warn when an interface is added without a case.
    return {};
}

}
