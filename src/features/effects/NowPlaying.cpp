#include "features/effects/NowPlaying.h"

#include <map>

#include "pellanor/entertainment/LightEffects.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

struct KindName
{
    QString title;
    QString symbol;
};

KindName kindName(pellanor::LightEffectKind kind)
{
    using K = pellanor::LightEffectKind;
    switch (kind) {
    case K::colorLoop:
        return { u"Colour loop"_s, u"arrow.triangle.2.circlepath"_s };
    case K::colorWave:
        return { u"Colour wave"_s, u"water.waves"_s };
    case K::candle:
        return { u"Candle flicker"_s, u"flame"_s };
    case K::fireplace:
        return { u"Fireplace"_s, u"fireplace"_s };
    case K::breathe:
        return { u"Breathe"_s, u"lungs"_s };
    case K::disco:
        return { u"Disco"_s, u"party.popper"_s };
    case K::sunrise:
        return { u"Sunrise"_s, u"sunrise"_s };
    case K::sunset:
        return { u"Sunset"_s, u"sunset"_s };
    case K::circadian:
        return { u"Adaptive lighting"_s, u"clock.badge.checkmark"_s };
    }
    return {};
}

QString capitalisedWords(QString text)
{
    bool start = true;
    for (QChar &c : text) {
        if (start && c.isLetter()) {
            c = c.toUpper();
        } else if (!start) {
            c = c.toLower();
        }
        start = c.isSpace();
    }
    return text;
}

class Gathering
{
public:
    PlayingEffect &entry(const std::string &key, const QString &title, const QString &symbol,
        const std::optional<EffectItem> &item)
    {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            return m_entries[found->second];
        }
        m_index.emplace(key, m_entries.size());
        m_entries.push_back(PlayingEffect { .id = key,
            .title = title,
            .symbol = symbol,
            .item = item,
            .builtInLights = {},
            .timedLights = {},
            .appEffects = {} });
        return m_entries.back();
    }
    PlayingEffect &entry(const EffectItem &item) { return entry(item.id, item.title, item.symbol, item); }
    std::vector<PlayingEffect> take() { return std::move(m_entries); }

private:
    std::map<std::string, std::size_t> m_index;
    std::vector<PlayingEffect> m_entries;
};

}

std::vector<std::string> PlayingEffect::lightIDs() const
{
    std::vector<std::string> ids = builtInLights;
    ids.insert(ids.end(), timedLights.begin(), timedLights.end());
    for (const auto &effect : appEffects) {
        ids.insert(ids.end(), effect->lightIDs().begin(), effect->lightIDs().end());
    }
    return ids;
}

std::optional<double> PlayingEffect::progress() const
{
    for (const auto &effect : appEffects) {
        if (effect->progress()) {
            return effect->progress();
        }
    }
    return std::nullopt;
}

std::vector<PlayingEffect> nowPlaying(const std::vector<std::shared_ptr<pellanor::RunningLightEffect>> &running,
    const std::vector<pellanor::Light> &lights)
{
    Gathering gathering;
    for (const auto &effect : running) {
        const pellanor::LightEffectKind kind = effect->config().kind;
        if (const EffectItem *item = EffectItem::item(kind)) {
            gathering.entry(*item).appEffects.push_back(effect);
        } else {
            const KindName name = kindName(kind);
            gathering.entry(std::string(pellanor::LightEffectKinds::rawValue(kind)), name.title, name.symbol, {})
                .appEffects.push_back(effect);
        }
    }
    for (const pellanor::Light &light : lights) {
        if (const std::optional<std::string> own = light.activeEffect()) {
            const EffectItem *found = nullptr;
            for (const EffectItem &item : EffectItem::all()) {
                const bool names = item.engine.kind == EffectItem::EngineKind::builtIn
                    || item.engine.kind == EffectItem::EngineKind::builtInOrApp;
                if (names && item.engine.effect == *own) {
                    found = &item;
                    break;
                }
            }
            PlayingEffect &entry = found ? gathering.entry(*found)
                                         : gathering.entry("builtin:" + *own,
                                             capitalisedWords(QString::fromStdString(*own).replace(u'_', u' ')),
                                             u"wand.and.rays"_s, {});
            entry.builtInLights.push_back(light.id);
        }
        if (light.timedEffects && light.timedEffects->status && *light.timedEffects->status != "no_effect") {
            const std::string &timed = *light.timedEffects->status;
            const EffectItem *found = nullptr;
            for (const EffectItem &item : EffectItem::all()) {
                if (item.engine.kind == EffectItem::EngineKind::bridgeTimedOrApp && item.engine.effect == timed) {
                    found = &item;
                    break;
                }
            }
            PlayingEffect &entry = found ? gathering.entry(*found)
                                         : gathering.entry("timed:" + timed,
                                             capitalisedWords(QString::fromStdString(timed)), u"sunrise"_s, {});
            entry.timedLights.push_back(light.id);
        }
    }
    return gathering.take();
}

QString whereText(pellanor::BridgeConnection &bridge, const std::vector<pellanor::Light> &lights)
{
    QStringList rooms;
    for (const pellanor::Light &light : lights) {
        if (const auto room = pellanor::roomContainingLight(bridge, light.id)) {
            const QString name = QString::fromStdString(room->name());
            if (!rooms.contains(name)) {
                rooms << name;
            }
        }
    }
    QString prefix;
    if (rooms.size() == 1 || rooms.size() == 2) {
        prefix = rooms.join(u", "_s);
    } else if (rooms.size() >= 3) {
        prefix = rooms.first() + u" + "_s + QString::number(rooms.size() - 1) + u" more"_s;
    }
    if (!prefix.isEmpty()) {
        prefix += u" · "_s;
    }
    return prefix + QString::number(lights.size()) + (lights.size() == 1 ? u" light"_s : u" lights"_s);
}

QString elapsedText(const pellanor::RunningLightEffect &effect, const QDateTime &now)
{
    if (!effect.detail().isEmpty() && pellanor::LightEffectKinds::usesDuration(effect.config().kind)) {
        return effect.detail();
    }
    const qint64 s = std::max<qint64>(effect.startedAt().secsTo(now), 0);
    if (s < 3600) {
        return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
    }
    return u"%1:%2:%3"_s.arg(s / 3600).arg((s / 60) % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

}
