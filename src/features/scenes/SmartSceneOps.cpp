#include "features/scenes/SmartSceneOps.h"

#include <algorithm>

#include <QPalette>

#include "features/scenes/ScenesModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/SmartScene.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/SceneCommands.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::SmartScene;

namespace vantrelisk
{

namespace SmartSceneOps
{

bool isActive(const SmartScene &smart)
{
    return smart.state == std::optional<std::string>("active");
}

std::optional<int> activeSlot(const SmartScene &smart)
{
    if (!isActive(smart) || !smart.activeTimeslot || !smart.activeTimeslot->timeslotId) {
        return std::nullopt;
    }
    const std::int64_t id = *smart.activeTimeslot->timeslotId;
    if (id < 0 || id > 1'000'000) {
        return std::nullopt; // no day holds that many slots
    }
    return int(id);
}

std::optional<std::string> activeDay(const SmartScene &smart)
{
    return smart.activeTimeslot ? smart.activeTimeslot->weekday : std::nullopt;
}

void setActive(pellanor::BridgeConnection &bridge, ScenesModel &model, const SmartScene &smart, bool on)
{
    pellanor::recallSmartScene(bridge, smart.id, on);
    model.flash((on ? u"Activated "_s : u"Deactivated "_s) + sceneQuoted(pellanor::toQString(smart.name())));
}

QCoro::Task<> remove(std::string id, QPointer<pellanor::BridgeConnection> bridge, QPointer<ScenesModel> model)
{
    if (!bridge) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await bridge->remove(pellanor::ResourceType::smartScene, id, pellanor::BridgeConnection::Partial::fails);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (bridge) {
            bridge->report(failure, u"Delete smart scene"_s);
        }
        co_return;
    }
    if (!model) {
        co_return;
    }
    model->flash(u"Deleted smart scene"_s);
    const std::vector<SceneRoute> &path = model->path();
    if (!path.empty() && path.back().kind == SceneRoute::Kind::smartScene && path.back().id == id) {
        model->pop();
    }
}

QString deleteTitle(pellanor::BridgeConnection &bridge, const std::optional<std::string> &id)
{
    QString name = u"smart scene"_s;
    if (id) {
        for (const SmartScene &smart : *bridge.smartScenes()) {
            if (smart.id == *id) {
                name = pellanor::toQString(smart.name());
                break;
            }
        }
    }
    return u"Delete "_s + sceneQuoted(name) + u"?"_s;
}

QColor nameOnColors(const std::vector<QColor> &colors, const QPalette &palette)
{
    const QColor dark = Theme::color(Theme::shadow, palette);
    const QColor light = Theme::color(Theme::labelOnPicture, palette);
    double darkWorst = 21;
    double lightWorst = 21;
    const QColor window = palette.color(QPalette::Window);
    for (const QColor &color : colors) {
        QColor opaque = color;
        opaque.setAlpha(255);
        const QColor face = mixed(window, opaque, color.alphaF()); // a see-through fill shows the window through it
        darkWorst = std::min(darkWorst, contrastRatio(dark, face));
        lightWorst = std::min(lightWorst, contrastRatio(light, face));
    }
    return darkWorst >= lightWorst ? dark : light;
}

}

}
