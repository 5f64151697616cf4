/*
 * Picks an area's display name; a name that is present but empty still counts.
 */
#include "pellanor/model/EntertainmentRecords.h"

namespace pellanor
{

std::string EntertainmentConfiguration::displayName() const
{
    if (metadata && metadata->name) {
        return *metadata->name;
    }
    return name.value_or("Entertainment area");
}

}
