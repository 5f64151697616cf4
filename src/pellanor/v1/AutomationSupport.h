/*
 * Builds the addresses, conditions and actions of v1 rules and picks them apart again. Rules are
 * recognised by their addresses, so the path builders and the functions that parse a path must
 * keep to the same spelling. No state is kept between calls; appendUnique alone changes its
 * argument, the caller's list.
 */
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Models.h"

// Small pieces the switch and motion compilers and readers share.
namespace pellanor::automation
{

// An operator that compares with nothing, such as dx, is given no value.
inline V1Condition makeCondition(std::string address, V1Operator op, std::optional<std::string> value = std::nullopt)
{
    return V1Condition(std::move(address), op, std::move(value));
}

inline V1Action put(std::string address, JSONObject body)
{
    return V1Action::make(std::move(address), "PUT", JSONValue(std::move(body)));
}

inline std::string groupActionPath(std::string_view group)
{
    return "/groups/" + std::string(group) + "/action";
}

inline std::string anyOnPath(std::string_view group)
{
    return "/groups/" + std::string(group) + "/state/any_on";
}

inline std::string buttonPath(std::string_view sensorID)
{
    return "/sensors/" + std::string(sensorID) + "/state/buttonevent";
}

// The operator as the bridge wrote it: an unknown text is not read as eq here.
inline bool hasOperator(const V1Condition &condition, std::string_view op)
{
    return condition.rawOperator() == op;
}

// The group of a "/groups/<id>/action" address.
inline std::optional<std::string> groupOf(const V1Action &action)
{
    V1Address address = action.parsedAddress();
    // "/groups/3/action" gives "3"; "/groups/3/state/any_on" gives nothing, as its attribute
    // differs.
    if (address.kind == V1ResourceKind::groups && address.id && address.attribute == "action") {
        return std::move(address.id);
    }
    return std::nullopt;
}

inline std::string leafOf(std::string_view path)
{
    return V1Address(path).leaf();
}

inline std::optional<std::string> idOf(std::string_view path)
{
    return V1Address(path).id;
}

inline bool endsWith(std::string_view text, std::string_view suffix)
{
    // The sizes are compared first, because the unsigned subtraction would otherwise wrap and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

template <class T> void appendUnique(std::vector<T> &list, const T &value)
{
    // A linear search, which keeps the order of first appearance and needs only ==.
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

}
