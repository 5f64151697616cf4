#include "features/system/SysPathSuggestions.h"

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
    return text.mid(start, end - start);
}

void capSuggestions(std::vector<SysPathSuggestion> &list)
{
    if (list.size() > SysPathSuggestions::cap) {
        list.resize(SysPathSuggestions::cap);
    }
}

std::vector<SysPathSuggestion> v2Suggestions(const QString &typed, BridgeConnection &bridge)
{
    std::set<std::string> names;
    for (const ResourceType &type : bridge.knownTypes()) {
        names.insert(std::string(type.rawValue()));
    }
    for (const QString &name : SysPathSuggestions::clipTypes(bridge)) {
        names.insert(pellanor::toStdString(name));
    }
    const QStringList pieces = typed.split(u'/');
    std::vector<SysPathSuggestion> list;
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
            if (!needle.isEmpty() && !qid.startsWith(needle) && !name.toLower().contains(needle)) {
                continue;
            }
            std::optional<QString> note = name;
            if (name == display) {
                const JSONValue *v1 = json.find("id_v1");
                const std::string *text = v1 ? v1->asString() : nullptr;
                note = text ? std::optional(pellanor::toQString(*text)) : std::nullopt;
            }
            list.push_back({ u"/resource/"_s + typeName + u'/' + qid, note, u"number"_s });
        }
        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
            return sysLocalizedStandardCompare(a.note.value_or(QString()), b.note.value_or(QString())) < 0;
        });
        capSuggestions(list);
        return list;
    }
    list.push_back({ u"/resource"_s, u"everything"_s, u"tray.full"_s });
    for (const std::string &name : names) {
        const std::size_t count = bridge.bucket(ResourceType::fromRawValue(name)).count();
        list.push_back({ u"/resource/"_s + pellanor::toQString(name),
            count > 0 ? std::optional(QString::number(count)) : std::nullopt, u"folder"_s });
    }
    if (!typed.isEmpty()) {
        std::erase_if(list, [&](const SysPathSuggestion &s) { return !s.path.contains(typed); });
    }
    capSuggestions(list);
    return list;
}

std::vector<SysPathSuggestion> v1Suggestions(const QString &typed, BridgeConnection &bridge)
{
    std::vector<SysPathSuggestion> list;
    for (const char16_t *path : { u"/config", u"/lights", u"/groups", u"/scenes", u"/rules", u"/schedules",
             u"/sensors", u"/resourcelinks", u"/capabilities", u"/" }) {
        list.push_back({ QString::fromUtf16(path), std::nullopt, u"folder"_s });
    }
    if (typed.size() < 2) {
        return list;
    }
    std::unordered_set<std::string> seen;
    for (const ResourceType &type : bridge.knownTypes()) {
        for (const auto &[id, json] : bridge.bucket(type).raw()) {
            const JSONValue *v1 = json.find("id_v1");
            const std::string *path = v1 ? v1->asString() : nullptr;
            if (!path || path->empty() || !seen.insert(*path).second) {
                continue;
            }
            list.push_back({ pellanor::toQString(*path),
                pellanor::toQString(pellanor::resourceName(bridge, ResourceRef { .rid = id, .rtype = type })),
                u"number"_s });
        }
    }
    const QString needle = typed.toLower();
    QString noteNeedle = needle;
    while (noteNeedle.startsWith(u'/')) {
        noteNeedle.remove(0, 1);
    }
    while (noteNeedle.endsWith(u'/')) {
        noteNeedle.chop(1);
    }
    std::erase_if(list, [&](const SysPathSuggestion &s) {
        return !s.path.toLower().startsWith(needle) && !(s.note && s.note->toLower().contains(noteNeedle));
    });
    std::stable_sort(list.begin(), list.end(),
        [](const auto &a, const auto &b) { return sysLocalizedStandardCompare(a.path, b.path) < 0; });
    capSuggestions(list);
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
    std::copy_if(all.begin(), all.end(), std::back_inserter(list),
        [&](const SysPathSuggestion &s) { return s.path.startsWith(typed); });
    return list;
}

}

int sysLocalizedStandardCompare(const QString &a, const QString &b)
{
    return suggestionCollator().compare(a, b);
}

std::vector<QString> SysPathSuggestions::clipTypes(BridgeConnection &bridge)
{
    std::vector<QString> types;
    const auto &raw = bridge.bucket(ResourceType::clip).raw();
    if (raw.empty()) {
        return types;
    }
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
    return {};
}

}
