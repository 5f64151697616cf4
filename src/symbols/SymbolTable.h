#pragma once

#include <span>
#include <string_view>

namespace vantrelisk
{

struct SymbolFileEntry
{
    std::u16string_view name; // SF Symbols name
    std::u16string_view file; // below the icon resource root
};

// Sorted by name, so it can be searched by halves.
std::span<const SymbolFileEntry> symbolTable();

}
