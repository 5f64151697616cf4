#pragma once

#include <span>
#include <string_view>

#include <QString>

namespace vantrelisk
{

struct SymbolFileEntry
{
    std::u16string_view name; // SF Symbols name
    std::u16string_view file; // below the icon resource root
};

// Sorted by name, so it can be searched by halves.
std::span<const SymbolFileEntry> symbolTable();

// A table text as a QString over the table's static storage, without a copy.
inline QString symbolTableText(std::u16string_view text)
{
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

}
