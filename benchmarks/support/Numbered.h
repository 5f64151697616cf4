#pragma once

#include <cstddef>
#include <string>

namespace vantrelisk::bench
{

// A prefix and a number, appended: GCC 12 at -O3 takes `"a" + std::to_string(n)` for a memcpy past any object.
inline std::string numbered(const char *prefix, std::size_t number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

}
