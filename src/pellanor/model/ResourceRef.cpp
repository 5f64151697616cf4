/*
 * Builds the JSON object by hand; an unknown type's name comes from its kept text.
 */
#include "pellanor/model/ResourceRef.h"

namespace pellanor
{

JSONValue ResourceRef::json() const
{
    return JSONValue::object({ { "rid", rid }, { "rtype", rtype.rawValue() } });
}

}
