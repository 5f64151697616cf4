#pragma once

#include <cstddef>
#include <functional>

namespace pellanor
{

class JSONValue;

// The pretty writer's text copied once into storage of the caller's: `room` is handed the text's size and returns
// where that many bytes go. False, without a call, when writing fails. For large texts kept in another container,
// which would otherwise be copied a second time out of prettyString()'s result.
bool writePrettyInto(const JSONValue &value, const std::function<char *(std::size_t)> &room);

}
