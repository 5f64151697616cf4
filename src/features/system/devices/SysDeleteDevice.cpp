/*
 * Works out what deleting a device touches in the bridge's store and turns the result into text.
 * References are sorted by resource type into sets, and the struct built from them is passed to
 * the function that writes the lines. Separate helpers supply the title and test the typed name.
 * No state is kept between calls, so a caller has to compute again when the store changes.
 */
#include "features/system/devices/SysDeleteDevice.h"

#include <algorithm>
#include <set>

#include "features/system/SysConnectionQueries.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/ResourceRef.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// UTF-8 bytes compare in code-point order, which is the order the lists are shown in.
QString joined(const std::vector<std::string> &names)
{
    QStringList texts;
    for (const std::string &name : names) {
        texts.append(pellanor::toQString(name));
    }
    return texts.join(u", "_s);
}

}

SysDeleteConsequences sysDeleteConsequences(pellanor::BridgeConnection &bridge, const pellanor::Device &device)
{
    // One resource can turn up under the device and again under several of its lights. The vector
    // keeps such repeats and the sets below drop them.
    std::vector<pellanor::ResourceRef> refs = sysReferences(bridge, device.id);
    for (const std::string &light : device.serviceIds(pellanor::ResourceType::light)) {
        std::vector<pellanor::ResourceRef> more = sysReferences(bridge, light);
        refs.insert(refs.end(), more.begin(), more.end());
    }
    // Sorting happens on the UTF-8 strings, before conversion: QString compares UTF-16 units,
    // which would put characters above U+FFFF ahead of U+E000 to U+FFFF.
    std::set<std::string> places;
    std::set<std::string> scenes;
    std::set<std::string> automations;
    for (const pellanor::ResourceRef &ref : refs) {
        const std::string_view type = ref.rtype.rawValue();
        if (type == "room" || type == "zone") {
            places.insert(pellanor::resourceName(bridge, ref));
        } else if (type == "scene") {
            // Scenes are counted by id, so two scenes with the same name count as 2, while a room
            // and a zone sharing a name give one entry.
            scenes.insert(ref.rid);
        } else if (type == "behavior_instance" || type == "entertainment_configuration") {
            automations.insert(pellanor::resourceName(bridge, ref));
        }
    }
    return SysDeleteConsequences { .roomsAndZones = { places.begin(), places.end() },
        .sceneCount = int(scenes.size()),
        .automations = { automations.begin(), automations.end() } };
}

QStringList sysDeleteLines(const SysDeleteConsequences &consequences)
{
    QStringList lines;
    QString places = u"It disappears from every room and zone"_s;
    if (!consequences.roomsAndZones.empty()) {
        places += u" ("_s + joined(consequences.roomsAndZones) + u')';
    }
    // The full stop comes last so that it fits both forms: with Hall and Kitchen the line ends in
    // "zone (Hall, Kitchen).", without names in "zone."
    lines.append(places + u'.');
    if (consequences.sceneCount > 0) {
        lines.append(u"It is removed from "_s + QString::number(consequences.sceneCount)
            + (consequences.sceneCount == 1 ? u" scene."_s : u" scenes."_s));
    }
    if (!consequences.automations.empty()) {
        lines.append(
            u"Automations / entertainment areas referencing it will change: "_s + joined(consequences.automations) + u'.');
    }
    // These last three lines don't depend on the consequences, so the list holds four to six lines
    // and is never empty.
    lines.append(u"Rules, schedules and other apps (HomeKit, Alexa, Google…) lose access to it."_s);
    lines.append(
        u"To use it again you must reset it to factory settings and add it back; its old ID will not return."_s);
    lines.append(u"There is no undo."_s);
    return lines;
}

QString sysDeleteTitle(const pellanor::Device &device)
{
    return u"Delete \u201C"_s + pellanor::toQString(device.name()) + u"\u201D?"_s;
}

bool sysDeleteNameMatches(const QString &typed, const pellanor::Device &device)
{
    // Decomposing both sides makes a typed é (U+00E9) equal to a stored e followed by U+0301.
    return typed.normalized(QString::NormalizationForm_D)
        == pellanor::toQString(device.name()).normalized(QString::NormalizationForm_D);
}

}
