#pragma once

#include <string>

#include "pellanor/json/JSONRecord.h"
#include "pellanor/model/ResourceType.h"

namespace pellanor
{

// A resource on a bridge, named by its id and type. Both keys are required in JSON; other keys are ignored.
struct ResourceRef
{
    std::string rid;
    ResourceType rtype;

    static constexpr auto fields
        = pellanor::fields(field("rid", &ResourceRef::rid), field("rtype", &ResourceRef::rtype));

    const std::string &id() const { return rid; }
    // {"rid": ..., "rtype": ...}, the form references take in request bodies.
    JSONValue json() const;

    bool operator==(const ResourceRef &) const = default;
};

}
