/*
 * Turns a switch action into one line of plain words. plain() picks a branch by the alternative
 * the variant holds, and the branches fill in names that sceneName() and groupName() look up by id
 * through the automation context. Nothing is kept between calls, so the wording follows the
 * snapshot in force at the time of the call, and a renamed scene shows its new name only when the
 * caller asks again.
 */
#include "features/automation/switches/SwitchActionWording.h"

#include <cmath>

#include "features/automation/AutomationContext.h"
#include "pellanor/v1/V1Datastore.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace switchwording
{

// Joins several lambdas into one callable by inheriting every call operator. std::visit needs a
// match for each alternative, so an action type added to the variant without a branch in plain()
// stops the build.
template <class... Ts> struct Visit : Ts...
{
    using Ts::operator()...;
};

QString sceneName(const AutomationContext &ctx, const std::string &id)
{
    // Null when the snapshot has no scene of this id, which is why the name is read only after the
    // test below.
    const pellanor::V1Scene *scene = ctx.store->snapshot().scene(id);
    return scene ? QString::fromStdString(scene->name) : u"Deleted scene"_s;
}

QString groupName(const AutomationContext &ctx, const std::string &id)
{
    return QString::fromStdString(ctx.groupName(id));
}

}

using namespace switchwording;

QString plain(const AutomationContext &ctx, const pellanor::SwitchAction &action)
{
    return std::visit(
        Visit {
            [&](const pellanor::SwitchToggle &toggle) -> QString {
                QString text = u"Toggle "_s + groupName(ctx, toggle.group);
                if (toggle.onScene) {
                    text += u" (on with "_s + sceneName(ctx, *toggle.onScene) + u')';
                }
                return text;
            },
            [&](const pellanor::SwitchOn &on) -> QString { return u"Turn "_s + groupName(ctx, on.group) + u" on"_s; },
            [&](const pellanor::SwitchOff &off) -> QString {
                return u"Turn "_s + groupName(ctx, off.group) + u" off"_s;
            },
            [&](const pellanor::SwitchRecall &recall) -> QString {
                return sceneName(ctx, recall.scene) + u" in "_s + groupName(ctx, recall.group);
            },
            [&](const pellanor::SceneCycle &cycle) -> QString {
                QStringList steps;
                for (const std::string &scene : cycle.scenes) {
                    steps << sceneName(ctx, scene);
                }
                if (cycle.includeOff) {
                    steps << u"off"_s;
                }
                // The parts after the first are optional. Scenes A and B with off, in Hall, reset
                // after 10, give "Each press: A → B → off in Hall · back to the start after 10 s".
                QStringList parts { u"Each press: "_s + steps.join(u" \u2192 "_s) + u" in "_s
                    + groupName(ctx, cycle.group) };
                if (cycle.resetAfter) {
                    parts << u"back to the start after "_s + QString::number(*cycle.resetAfter) + u" s"_s;
                }
                if (cycle.restartWhenOff) {
                    parts << u"starts from the first scene when the room is off"_s;
                }
                return parts.join(u" \u00B7 "_s);
            },
            [&](const pellanor::SwitchDim &dim) -> QString {
                // The sign of the step decides the verb; a step of 0 reads as "Brighten".
                return (dim.step < 0 ? u"Dim "_s : u"Brighten "_s) + groupName(ctx, dim.group);
            },
            [&](const pellanor::SwitchBrightness &brightness) -> QString {
                // std::round takes halves away from zero.
                const double percent = std::round(double(brightness.bri) / 2.54);
                // 254 is the full value: 127 gives 50%, 254 gives 100%, and 1 gives 0.39, which
                // reads as 0%.
                return groupName(ctx, brightness.group) + u" to "_s + QString::number(percent, 'f', 0) + u'%';
            },
            [&](const pellanor::SwitchAllOff &) -> QString { return u"Turn everything off"_s; },
            [&](const pellanor::SwitchCustom &custom) -> QString {
                // One describer serves all raw actions; an empty list yields an empty string.
                const pellanor::V1Describer describer = ctx.describer();
                QStringList parts;
                for (const pellanor::V1Action &each : custom.actions) {
                    parts << QString::fromStdString(pellanor::plainText(describer.describe(each)));
                }
                return parts.join(u", "_s);
            },
        },
        action);
}

}
