/*
 * Gives the rule tests a small home as JSON, short builders for rules and actions, and a store
 * filled from both without a bridge. A test makes rules with rule() or recipeRule(), hands them to
 * storeWith() and passes the store on through contextOf(). The context holds a plain pointer, so
 * the store must outlive it.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/automation/AutomationContext.h"
#include "features/automation/RulesViewState.h"
#include "features/automation/rules/RuleRows.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1RuleRecipe.h"

namespace rulestest
{

// A small classic home: the daylight sensor, a hall motion sensor, a dimmer, a CLIP switch and flag, a light
// level sensor; the Kitchen room; a desk lamp; one other app in the whitelist.
inline constexpr std::string_view home = R"({
    "sensors": {
        "1": {"name": "Daylight", "type": "Daylight", "state": {"daylight": true}, "config": {"on": true}},
        "5": {"name": "Hall sensor", "type": "ZLLPresence", "state": {"presence": false}, "config": {"on": true}},
        "6": {"name": "Hall light level", "type": "ZLLLightLevel", "state": {"dark": true}, "config": {"on": true}},
        "8": {"name": "Dimmer", "type": "ZLLSwitch", "modelid": "RWL021", "state": {"buttonevent": 1002},
              "config": {"on": true}},
        "20": {"name": "Remote", "type": "CLIPSwitch", "state": {"buttonevent": 1002}, "config": {"on": true}},
        "21": {"name": "Night flag", "type": "CLIPGenericFlag", "state": {"flag": false}, "config": {"on": true}}
    },
    "groups": {"1": {"name": "Kitchen", "type": "Room", "lights": ["3"], "action": {"on": false}}},
    "lights": {"3": {"name": "Desk lamp", "type": "Extended color light", "state": {"on": false}}},
    "scenes": {},
    "config": {"name": "Home", "whitelist": {
        "3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e": {"name": "Hue app#Phone"}
    }}
})";

// The key of the home's one whitelist entry, so a rule with this owner can be traced to a named
// app; the next one has no entry.
inline const std::string otherApp = "3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e";
inline const std::string unknownApp = "deadbeefdeadbeefdeadbeefdeadbeef";

using pellanor::V1Action;
using pellanor::V1Condition;
using pellanor::V1Operator;
using pellanor::V1Rule;

// The dx operator reacts to a change and compares with nothing, hence no value. The address is
// that of the hall motion sensor.
inline const V1Condition motionChange("/sensors/5/state/presence", V1Operator::dx, std::nullopt);

// Owner, creation time and run facts stay unset; a test that needs them sets the fields on the
// result.
inline V1Rule rule(std::string id, std::string name, std::vector<V1Condition> conditions,
    std::vector<V1Action> actions, std::string status = "enabled")
{
    V1Rule made = V1Rule::make(std::move(id), std::move(name), std::move(status), false, std::move(conditions),
        std::move(actions));
    return made;
}

// Despite the name, on = false makes the action that switches the group off. Group 1 is the
// Kitchen.
inline V1Action groupOn(std::string group = "1", bool on = true)
{
    return V1Action::make("/groups/" + group + "/action", "PUT", pellanor::JSONObject { { "on", on } });
}

// The conditions and actions come from the recipe itself, so the result has the shape the program
// writes. The id is set afterwards because the recipe is given none.
inline V1Rule recipeRule(std::string id, pellanor::V1RuleRecipe::Trigger trigger, std::string name = "Recipe")
{
    pellanor::V1RuleRecipe recipe { .name = std::move(name),
        .trigger = std::move(trigger),
        .checks = {},
        .steps = { pellanor::V1RuleRecipe::PowerStep { .groupID = "1", .on = true } } };
    V1Rule made = recipe.rule();
    made.id = std::move(id);
    return made;
}

// The home with these rules, in an offline store (rules keep their owner and run facts through their JSON).
inline std::unique_ptr<pellanor::V1Datastore> storeWith(const std::vector<V1Rule> &rules)
{
    // With an empty provider the store has no client, so its content comes from loadOffline()
    // below.
    auto store = std::make_unique<pellanor::V1Datastore>(pellanor::V1Datastore::ClientProvider {});
    pellanor::JSONValue full = *pellanor::JSONValue::parse(home);
    // Added even when no rules follow, so the store sees an empty list and not a missing one.
    full.set("rules", pellanor::JSONObject {});
    for (const V1Rule &one : rules) {
        pellanor::JSONValue body = one.body(true);
        // Set separately because body() leaves out a status it doesn't know, such as "weird", and
        // a test may need just that.
        body.set("status", pellanor::JSONValue(one.status));
        if (one.owner) {
            body.set("owner", pellanor::JSONValue(one.owner->str()));
        }
        if (one.lastTriggered) {
            body.set("lasttriggered", pellanor::JSONValue(one.lastTriggered->str()));
        }
        if (one.created) {
            body.set("created", pellanor::JSONValue(one.created->str()));
        }
        body.set("timestriggered", pellanor::JSONValue(double(one.timesTriggered)));
        // The id is the key under "rules" and not part of the body, so the ids in one call must
        // differ.
        full.set({ "rules", one.id }, body);
    }
    store->loadOffline(full);
    return store;
}

// The connection is null, so this suits code that needs nothing but the store.
inline vantrelisk::AutomationContext contextOf(pellanor::V1Datastore &store)
{
    return { nullptr, &store, {} };
}

}

// These stand outside the namespace because the macro specialises a Qt template at global scope.
// They let the types be used as columns of test data.
Q_DECLARE_METATYPE(vantrelisk::RulesFilter)
Q_DECLARE_METATYPE(vantrelisk::RulesMadeBy)
Q_DECLARE_METATYPE(vantrelisk::RuleSortOrder)
Q_DECLARE_METATYPE(pellanor::V1Rule)
Q_DECLARE_METATYPE(pellanor::V1Condition)
Q_DECLARE_METATYPE(pellanor::V1RuleSource)
Q_DECLARE_METATYPE(pellanor::V1RuleHealth)
