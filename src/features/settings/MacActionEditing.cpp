/*
 * Works out the texts, ranges and menu contents that an action editor displays. The functions keep
 * no state: they read the action and, for names, the bridge connection they are given.
 * editorConnection() comes first, as it picks that connection and may return null, while the menu
 * and title functions take a reference and so need a caller that has checked. valueStepper() holds
 * the ranges that steppedValue() keeps to.
 */
#include "features/settings/MacActionEditing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

struct KindRow
{
    MacAction::Kind kind;
    const char *title;
    const char *symbol;
};

using K = MacAction::Kind;
// kindRow() indexes this table by the kind's numeric value, with no bounds check. The rows must
// therefore stand in the order of the enum, one for each kind, and a new kind needs its row here.
constexpr std::array<KindRow, 9> kindRows { {
    { K::toggle, "Toggle", "power" },
    { K::turnOn, "Turn on", "lightbulb.fill" },
    { K::turnOff, "Turn off", "lightbulb.slash" },
    { K::brighter, "Brighter", "sun.max" },
    { K::dimmer, "Dimmer", "sun.min" },
    { K::setBrightness, "Set brightness", "slider.horizontal.3" },
    { K::setColor, "Set colour", "paintpalette" },
    { K::recallScene, "Recall scene", "photo.on.rectangle.angled" },
    { K::allOff, "All lights off", "moon.zzz" },
} };

const KindRow &kindRow(MacAction::Kind kind)
{
    return kindRows[std::size_t(kind)];
}

}

QString kindTitle(MacAction::Kind kind)
{
    return QString::fromUtf8(kindRow(kind).title);
}

QString kindSymbol(MacAction::Kind kind)
{
    return QString::fromUtf8(kindRow(kind).symbol);
}

std::optional<ValueStepper> valueStepper(MacAction::Kind kind)
{
    switch (kind) {
    case K::brighter:
    case K::dimmer:
        // For these two kinds the value is the size of a step, so it starts at 1; for
        // setBrightness it is a level, and 0 is allowed.
        return ValueStepper { .minimum = 1, .maximum = 50, .step = 5, .fallback = 10 };
    case K::setBrightness:
        return ValueStepper { .minimum = 0, .maximum = 100, .step = 10, .fallback = 100 };
    default:
        return std::nullopt;
    }
}

double steppedValue(const MacAction &action, int direction)
{
    const std::optional<ValueStepper> stepper = valueStepper(action.kind);
    if (!stepper) {
        return action.value.value_or(0);
    }
    double shown = action.value.value_or(stepper->fallback);
    // NaN would pass through the sum and the clamp unchanged, so stepping starts from the fallback
    // instead.
    if (std::isnan(shown)) {
        shown = stepper->fallback;
    }
    // Steps count from the value itself, not from multiples of the step: brighter at 3 goes down
    // to 1 (3 - 5 = -2, clamped), and up from there to 6. setBrightness without a value goes down
    // from 100 to 90.
    return std::clamp(shown + direction * stepper->step, stepper->minimum, stepper->maximum);
}

QString valueLabel(double value)
{
    long long whole = 0;
    // NaN and both bounds are handled before the cast, since converting a double outside the
    // integer's range is undefined. The largest long long has no exact double and rounds up to
    // 2^63, so the upper test must include equality.
    if (std::isnan(value)) {
        whole = 0;
    } else if (value >= double(std::numeric_limits<long long>::max())) {
        whole = std::numeric_limits<long long>::max();
    } else if (value <= double(std::numeric_limits<long long>::min())) {
        whole = std::numeric_limits<long long>::min();
    } else {
        whole = static_cast<long long>(std::trunc(value));
    }
    return QString::number(whole) + u'%';
}

pellanor::BridgeConnection *editorConnection(const MacAction &action, const AppModel &model)
{
    if (action.bridgeID) {
        // A bridge ID that has no connection falls through to the current bridge; the action
        // itself keeps its ID.
        if (pellanor::BridgeConnection *own = model.connection(*action.bridgeID)) {
            return own;
        }
    }
    return model.current();
}

std::vector<TargetSection> targetSections(pellanor::BridgeConnection &connection)
{
    // The first text must equal a target's kindLabel exactly, and the second is the heading. A
    // target whose label is not in this table appears in no section.
    static const std::array<std::pair<const char *, const char *>, 4> kinds { {
        { "Home", "" },
        { "Room", "Rooms" },
        { "Zone", "Zones" },
        { "Light", "Lights" },
    } };
    // Fetched once and scanned for each kind, so targets keep their relative order inside a
    // section.
    const std::vector<IntegrationSupport::NamedTarget> all = IntegrationSupport::targets(connection, true);
    std::vector<TargetSection> sections;
    for (const auto &[kind, title] : kinds) {
        TargetSection section { .title = QString::fromUtf8(title), .entries = {} };
        for (const IntegrationSupport::NamedTarget &target : all) {
            if (target.kindLabel == kind) {
                section.entries.push_back(target);
            }
        }
        if (!section.entries.empty()) {
            sections.push_back(std::move(section));
        }
    }
    return sections;
}

QString targetTitle(const MacAction &action, pellanor::BridgeConnection &connection)
{
    if (!action.target) {
        return u"Choose\u2026"_s;
    }
    return pellanor::toQString(IntegrationSupport::name(*action.target, connection));
}

std::vector<SceneSubmenu> sceneSubmenus(pellanor::BridgeConnection &connection)
{
    std::vector<SceneSubmenu> menus;
    // Adds a submenu for one group, or nothing when it has no scenes. IDs and names are copied
    // out, so the menu data holds no scene objects.
    const auto add = [&](const pellanor::HueGroup &group) {
        const auto scenes = pellanor::scenes(connection, group);
        if (scenes->empty()) {
            return;
        }
        SceneSubmenu menu { .title = pellanor::toQString(group.name()), .scenes = {} };
        for (const pellanor::HueScene &scene : *scenes) {
            menu.scenes.push_back({ .id = scene.id, .name = pellanor::toQString(scene.name()) });
        }
        menus.push_back(std::move(menu));
    };
    for (const pellanor::HueGroup &room : *connection.rooms()) {
        add(room);
    }
    for (const pellanor::HueGroup &zone : *connection.zones()) {
        add(zone);
    }
    return menus;
}

QString sceneTitle(const MacAction &action, pellanor::BridgeConnection &connection)
{
    if (action.sceneID) {
        // A stored scene that the bridge does not know reads the same as none chosen. A known one
        // reads like "Relax · Kitchen", the scene and then its group.
        if (const std::shared_ptr<const pellanor::HueScene> scene = connection.scene(*action.sceneID)) {
            return pellanor::toQString(scene->name()) + u" \u00b7 "_s
                + pellanor::toQString(pellanor::resourceName(connection, scene->group));
        }
    }
    return u"Choose scene\u2026"_s;
}

}
