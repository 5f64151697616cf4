#include "features/effects/EffectCatalog.h"

#include <algorithm>

#include "pellanor/model/Light.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

using pellanor::LightEffectKind;
using Engine = EffectItem::Engine;
using Kind = EffectItem::EngineKind;
using Group = EffectItem::Group;

Engine builtIn(const char *effect)
{
    return Engine { .kind = Kind::builtIn, .effect = effect, .appKind = std::nullopt };
}

Engine app(LightEffectKind kind)
{
    return Engine { .kind = Kind::app, .effect = {}, .appKind = kind };
}

Engine builtInOrApp(const char *effect, LightEffectKind kind)
{
    return Engine { .kind = Kind::builtInOrApp, .effect = effect, .appKind = kind };
}

Engine timedOrApp(const char *effect, LightEffectKind kind)
{
    return Engine { .kind = Kind::bridgeTimedOrApp, .effect = effect, .appKind = kind };
}

QString countOf(std::size_t n)
{
    return QString::number(n) + (n == 1 ? u" light"_s : u" lights"_s);
}

bool offers(const pellanor::Light &light, const std::string &effect)
{
    const std::vector<std::string> available = light.availableEffects();
    return std::find(available.begin(), available.end(), effect) != available.end();
}

bool offersTimed(const pellanor::Light &light, const std::string &effect)
{
    if (!light.timedEffects || !light.timedEffects->effectValues) {
        return false;
    }
    const std::vector<std::string> &values = *light.timedEffects->effectValues;
    return std::find(values.begin(), values.end(), effect) != values.end();
}

}

const std::vector<EffectItem> &EffectItem::all()
{
    static const std::vector<EffectItem> catalogue {
        { "candle", u"Candle"_s, u"flame"_s, u"Warm candlelight with a soft, natural flicker."_s, Group::ambience,
            builtInOrApp("candle", LightEffectKind::candle) },
        { "fire", u"Fireplace"_s, u"fireplace"_s, u"Deep orange and amber, like a log fire."_s, Group::ambience,
            builtInOrApp("fire", LightEffectKind::fireplace) },
        { "sparkle", u"Sparkle"_s, u"sparkles"_s, u"Soft light with tiny twinkles."_s, Group::ambience,
            builtIn("sparkle") },
        { "glisten", u"Glisten"_s, u"sparkle"_s, u"A gentle shimmer, like light on water."_s, Group::ambience,
            builtIn("glisten") },
        { "opal", u"Opal"_s, u"circle.hexagongrid"_s, u"Slow drifts between soft pastel tones."_s, Group::ambience,
            builtIn("opal") },
        { "prism", u"Prism"_s, u"rainbow"_s, u"Colours slowly travel around the rainbow."_s, Group::ambience,
            builtIn("prism") },
        { "underwater", u"Underwater"_s, u"water.waves"_s, u"Rippling blues and greens."_s, Group::ambience,
            builtIn("underwater") },
        { "cosmos", u"Cosmos"_s, u"moon.stars"_s, u"Deep blues and purples with drifting stars."_s, Group::ambience,
            builtIn("cosmos") },
        { "sunbeam", u"Sunbeam"_s, u"sun.max"_s, u"Warm sunshine that gently moves."_s, Group::ambience,
            builtIn("sunbeam") },
        { "enchant", u"Enchant"_s, u"wand.and.stars"_s, u"Dreamy pinks and purples that slowly swirl."_s,
            Group::ambience, builtIn("enchant") },
        { "colorLoop", u"Colour Loop"_s, u"arrow.triangle.2.circlepath"_s,
            u"All the lights slowly cycle through a palette together."_s, Group::colour,
            app(LightEffectKind::colorLoop) },
        { "colorWave", u"Colour Wave"_s, u"water.waves"_s, u"A palette flows from light to light."_s, Group::colour,
            app(LightEffectKind::colorWave) },
        { "breathe", u"Breathe"_s, u"lungs"_s, u"Brightness slowly rises and falls."_s, Group::colour,
            app(LightEffectKind::breathe) },
        { "disco", u"Disco"_s, u"party.popper"_s, u"Fast random colours. Best on a few lights."_s, Group::colour,
            app(LightEffectKind::disco) },
        { "sunrise", u"Sunrise"_s, u"sunrise"_s, u"From deep red embers to daylight over a set time."_s, Group::wake,
            timedOrApp("sunrise", LightEffectKind::sunrise) },
        { "sunset", u"Sunset"_s, u"sunset"_s, u"Warms and dims to off over a set time."_s, Group::wake,
            timedOrApp("sunset", LightEffectKind::sunset) },
        { "timeOfDay", u"Follow the Time of Day"_s, u"clock.badge.checkmark"_s,
            u"Cool and bright in the day, warm and dim in the evening."_s, Group::allDay,
            Engine { .kind = Kind::timeOfDay, .effect = {}, .appKind = LightEffectKind::circadian } },
    };
    return catalogue;
}

const EffectItem *EffectItem::item(std::string_view id)
{
    for (const EffectItem &entry : all()) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

const EffectItem *EffectItem::item(pellanor::LightEffectKind appKind)
{
    for (const EffectItem &entry : all()) {
        if (entry.engine.appKind == appKind) {
            return &entry;
        }
    }
    return nullptr;
}

const std::vector<EffectItem::Group> &EffectItem::groups()
{
    static const std::vector<Group> list { Group::ambience, Group::colour, Group::wake, Group::allDay };
    return list;
}

QString EffectItem::groupTitle(Group group)
{
    switch (group) {
    case Group::ambience:
        return u"Ambience"_s;
    case Group::colour:
        return u"Colour"_s;
    case Group::wake:
        return u"Wake Up & Wind Down"_s;
    case Group::allDay:
        return u"All Day"_s;
    }
    return {};
}

std::optional<EffectItem::Group> EffectItem::groupNamed(const QString &title)
{
    for (Group group : groups()) {
        if (groupTitle(group) == title) {
            return group;
        }
    }
    return std::nullopt;
}

EffectPlan::EffectPlan(const EffectItem &item, const std::vector<pellanor::Light> &lights)
    : item(item)
    , total(int(lights.size()))
{
    const EffectItem::Engine &engine = item.engine;
    for (const pellanor::Light &light : lights) {
        switch (engine.kind) {
        case Kind::builtIn:
            if (offers(light, engine.effect)) {
                onLights.push_back(light.id);
            }
            break;
        case Kind::builtInOrApp:
            (offers(light, engine.effect) ? onLights : byApp).push_back(light.id);
            break;
        case Kind::bridgeTimedOrApp:
            (offersTimed(light, engine.effect) ? onLights : byApp).push_back(light.id);
            break;
        case Kind::app:
        case Kind::timeOfDay:
            byApp.push_back(light.id);
            break;
        }
    }
}

std::pair<QString, QString> EffectPlan::tag() const
{
    const std::size_t n = onLights.size();
    const std::size_t a = byApp.size();
    if (a == 0) {
        if (int(n) == total) {
            return { u"lightbulb"_s, u"Runs on the lights"_s };
        }
        return { u"lightbulb"_s, u"Runs on %1 of %2 lights"_s.arg(n).arg(total) };
    }
    if (n >= 1) {
        return { u"macwindow"_s, u"Needs Vantrelisk open for "_s + countOf(a) };
    }
    return { u"macwindow"_s, u"Needs Vantrelisk open"_s };
}

QString EffectPlan::explanation() const
{
    const std::size_t n = onLights.size();
    const std::size_t a = byApp.size();
    const QString source = item.engine.kind == Kind::bridgeTimedOrApp ? u"The bridge runs this itself"_s
                                                                      : u"Built into your lights"_s;
    const QString keepsGoing = u". It's smooth and keeps going if your computer sleeps or Vantrelisk quits."_s;
    if (a == 0) {
        if (int(n) < total) {
            return source + u" ("_s + countOf(n) + u" of "_s + QString::number(total)
                + u" have it; the others are left alone)"_s + keepsGoing;
        }
        return source + keepsGoing;
    }
    if (n >= 1) {
        return source + u" on "_s + countOf(n) + u", which keep going on their own. "_s
            + u"Vantrelisk plays it on the other "_s + countOf(a)
            + u", which stops if your computer sleeps or you quit Vantrelisk."_s;
    }
    if (item.engine.kind == Kind::timeOfDay) {
        return u"Vantrelisk adjusts the lights every minute, so it only runs while Vantrelisk is open."_s;
    }
    return u"Vantrelisk plays it by changing the lights every second or so, so it stops if your computer sleeps or "
           u"you quit Vantrelisk."_s;
}

}
