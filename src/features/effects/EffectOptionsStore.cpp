#include "features/effects/EffectOptionsStore.h"

#include <QSettings>

#include "features/effects/EffectCatalog.h"

namespace vantrelisk
{

namespace EffectOptionsStore
{

pellanor::EffectOptions load(const QSettings &store)
{
    const QByteArray data = settings::effectOptions.read(store);
    return pellanor::EffectOptions::decode(std::string_view(data.constData(), std::size_t(data.size())));
}

void save(QSettings &store, const pellanor::EffectOptions &options)
{
    if (const std::optional<std::string> encoded = options.encode()) {
        settings::effectOptions.write(store, QByteArray::fromStdString(*encoded));
    }
}

pellanor::LightEffectConfig defaults(const EffectItem &item)
{
    pellanor::LightEffectConfig config;
    config.kind = item.engine.appKind.value_or(pellanor::LightEffectKind::colorLoop);
    config.brightness = item.id == "sunrise" ? 100 : 70;
    config.restoreOnStop
        = item.engine.appKind ? pellanor::LightEffectKinds::restoresByDefault(*item.engine.appKind) : true;
    return config;
}

}

std::vector<pellanor::ResourceRef> decodeTargets(const QByteArray &data)
{
    std::vector<pellanor::ResourceRef> targets;
    const std::optional<pellanor::JSONValue> json
        = pellanor::JSONValue::parse(std::string_view(data.constData(), std::size_t(data.size())));
    const pellanor::JSONArray *list = json ? json->asArray() : nullptr;
    if (!list) {
        return targets;
    }
    for (const pellanor::JSONValue &item : *list) {
        const pellanor::JSONValue *rid = item.find("rid");
        const pellanor::JSONValue *rtype = item.find("rtype");
        if (!rid || !rid->asString() || !rtype || !rtype->asString()) {
            return {};
        }
        targets.push_back(pellanor::ResourceRef {
            .rid = *rid->asString(), .rtype = pellanor::ResourceType::fromRawValue(*rtype->asString()) });
    }
    return targets;
}

QByteArray encodeTargets(const std::vector<pellanor::ResourceRef> &targets)
{
    pellanor::JSONArray list;
    for (const pellanor::ResourceRef &target : targets) {
        list.push_back(target.json());
    }
    const std::optional<std::string> data = pellanor::JSONValue(std::move(list)).data();
    return data ? QByteArray::fromStdString(*data) : QByteArray();
}

}
