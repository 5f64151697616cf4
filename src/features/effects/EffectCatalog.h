#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "pellanor/entertainment/LightEffects.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{
struct Light;
}

namespace vantrelisk
{

// One entry of the Effects screen's catalogue and how its effect is produced.
struct EffectItem
{
    enum class Group
    {
        ambience,
        colour,
        wake,
        allDay
    };

    enum class EngineKind
    {
        builtIn, // the lights' own effect `effect`; lights without it are left alone
        app, // the program animates `kind` on every light
        builtInOrApp, // own effect where offered, the program animates `kind` elsewhere
        bridgeTimedOrApp, // the bridge's timed effect where offered, the program elsewhere
        timeOfDay // the program's daily curve on every light
    };

    struct Engine
    {
        EngineKind kind = EngineKind::app;
        std::string effect;
        std::optional<pellanor::LightEffectKind> appKind; // the kind the program animates, whenever it does
        bool operator==(const Engine &) const = default;
        auto hashedFields() const { return std::tie(kind, effect, appKind); }
    };

    std::string id;
    QString title;
    QString symbol;
    QString summary;
    Group group = Group::ambience;
    Engine engine;

    bool operator==(const EffectItem &) const = default;
    auto hashedFields() const { return std::tie(id, title, symbol, summary, group, engine); }

    static const std::vector<EffectItem> &all();
    static const EffectItem *item(std::string_view id); // case-sensitive
    static const EffectItem *item(pellanor::LightEffectKind appKind);
    static const std::vector<Group> &groups();
    static QString groupTitle(Group group);
    static std::optional<Group> groupNamed(const QString &title);
};

// Which of the chosen lights run an entry's effect themselves and which the program animates, told for the user.
struct EffectPlan
{
    EffectItem item;
    std::vector<std::string> onLights;
    std::vector<std::string> byApp;
    int total = 0;

    EffectPlan(const EffectItem &item, const std::vector<pellanor::Light> &lights);

    std::pair<QString, QString> tag() const; // symbol, text
    QString explanation() const;
    bool isEmpty() const { return onLights.empty() && byApp.empty(); }
};

}
