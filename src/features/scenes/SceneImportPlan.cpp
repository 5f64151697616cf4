#include "features/scenes/SceneImportPlan.h"

#include <set>

#include <QTimeZone>

#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneMapping.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/DateFormat.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::SceneImport
{

namespace
{

std::vector<pellanor::Light> lightsOf(pellanor::BridgeConnection &bridge, const pellanor::HueGroup &group)
{
    std::vector<pellanor::Light> lights;
    for (const std::string &id : pellanor::lightIDs(bridge, group.ref())) {
        if (auto light = bridge.light(id)) {
            lights.push_back(*light);
        }
    }
    return lights;
}

std::string lower(const std::string &text)
{
    return pellanor::toStdString(pellanor::toQString(text).toLower());
}


}

std::vector<pellanor::HueGroup> candidateGroups(pellanor::BridgeConnection &bridge)
{
    std::vector<pellanor::HueGroup> groups = *bridge.rooms();
    const auto zones = bridge.zones();
    groups.insert(groups.end(), zones->begin(), zones->end());
    return groups;
}

std::optional<pellanor::HueGroup> bestGroup(const pellanor::SceneTransferFile::Entry &entry,
    const std::vector<pellanor::HueGroup> &groups, pellanor::BridgeConnection &bridge)
{
    std::set<std::string> names;
    for (const pellanor::SceneTransferFile::LightEntry &light : entry.lights) {
        names.insert(lower(light.name));
    }
    const pellanor::HueGroup *best = nullptr;
    std::size_t bestCount = 0;
    for (const pellanor::HueGroup &group : groups) {
        std::size_t count = 0;
        for (const pellanor::Light &light : lightsOf(bridge, group)) {
            count += names.contains(lower(light.name())) ? 1 : 0;
        }
        if (count > bestCount) {
            best = &group;
            bestCount = count;
        }
    }
    return best ? std::optional(*best) : std::nullopt;
}

SceneImportPlans autoPlan(const pellanor::SceneTransferFile &file, pellanor::BridgeConnection &bridge)
{
    const std::vector<pellanor::HueGroup> groups = candidateGroups(bridge);
    SceneImportPlans plans;
    for (const pellanor::SceneTransferFile::Entry &entry : file.scenes) {
        const QString wanted = pellanor::toQString(entry.groupName);
        auto sameName = [&](const pellanor::HueGroup &group) {
            return pellanor::toQString(group.name()).compare(wanted, Qt::CaseInsensitive) == 0;
        };
        std::optional<pellanor::HueGroup> chosen;
        for (const pellanor::HueGroup &group : groups) {
            if (sameName(group) && group.type.rawValue() == entry.groupType) {
                chosen = group;
                break;
            }
        }
        if (!chosen) {
            for (const pellanor::HueGroup &group : groups) {
                if (sameName(group)) {
                    chosen = group;
                    break;
                }
            }
        }
        if (!chosen) {
            chosen = bestGroup(entry, groups, bridge);
        }
        plans[entry.id] = SceneImportPlan {
            .include = true, .groupID = chosen ? std::optional(chosen->id) : std::nullopt, .name = entry.name
        };
    }
    return plans;
}

SceneImportPlan planFor(const SceneImportPlans &plans, const pellanor::SceneTransferFile::Entry &entry)
{
    const auto found = plans.find(entry.id);
    return found != plans.end() ? found->second : SceneImportPlan { .include = true, .groupID = {}, .name = entry.name };
}

int readyCount(const pellanor::SceneTransferFile &file, const SceneImportPlans &plans)
{
    int count = 0;
    for (const pellanor::SceneTransferFile::Entry &entry : file.scenes) {
        const auto found = plans.find(entry.id);
        count += found != plans.end() && found->second.include && found->second.groupID ? 1 : 0;
    }
    return count;
}

QString sourceLabel(
    const pellanor::SceneTransferFile::Entry &entry, std::optional<std::size_t> source, const std::string &how)
{
    if (!source || *source >= entry.lights.size()) {
        return u"Default"_s;
    }
    const QString name = u"\u2190 "_s + pellanor::toQString(entry.lights[*source].name);
    if (how == "name") {
        return name + u" (same name)"_s;
    }
    if (how == "type") {
        return name + u" (same type)"_s;
    }
    return name;
}

pellanor::SceneDraft draft(const pellanor::SceneTransferFile::Entry &entry, const pellanor::HueGroup &target,
    const std::string &name, pellanor::BridgeConnection &bridge)
{
    pellanor::SceneDraft made;
    made.name = name;
    made.group = target.ref();
    made.lights = pellanor::SceneTools::map(entry.draftLights(), lightsOf(bridge, target));
    made.palette = pellanor::ScenePaletteDraft::read(entry.palette);
    made.speed = entry.speed.value_or(0.6);
    made.autoDynamic = entry.autoDynamic.value_or(false);
    return made;
}

QString title(std::size_t count)
{
    return u"Import "_s + QString::number(count) + (count == 1 ? u" scene"_s : u" scenes"_s);
}

QString subtitle(const pellanor::SceneTransferFile &file)
{
    QStringList facts;
    if (file.bridgeName) {
        facts << u"From \u201C"_s + pellanor::toQString(*file.bridgeName) + u"\u201D"_s;
    }
    if (file.exported) {
        facts << DateFormat::abbreviatedDateTime(*file.exported, QTimeZone::systemTimeZone());
    }
    const QString sentence = u"Lights are matched by name, then type; the rest are spread across the room."_s;
    return facts.isEmpty() ? sentence : facts.join(u" \u00B7 "_s) + u". "_s + sentence;
}

}
