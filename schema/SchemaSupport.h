// Helpers shared by the generated element classes: index look-ups over the
// constant tables, the position key, and compile-time checks of the tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "CNode.h"

namespace Orvanta::Korvelan::Scl::SchemaSupport {

// Name id at a 1-based index of a table whose entry 0 is unused; 0 for index 0,
// for a negative index (an index byte of 128 or more), past the end, or a hole.
template <std::size_t N>
constexpr std::uint16_t LookUpNameId(const std::uint16_t (&table)[N], std::int8_t index)
{
    return (index > 0 && static_cast<std::size_t>(index) < N) ? table[index] : 0;
}

// True when the name-id-to-index map and the index-to-name-id table are exact
// inverses: every entry of the table maps back to its index, name id 0 maps to
// no index, and the map has no more cases than the table has entries (its
// cases are distinct, or the switch would not compile), so no other name id
// maps to an index and holes (0) are never answered.
template <std::size_t N, class F>
constexpr bool IsExactInverse(const std::uint16_t (&table)[N], F indexOf, std::size_t mapCases)
{
    if (indexOf(0) != 0 || table[0] != 0) {
        return false;
    }
    std::size_t entries = 0;
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i] != 0) {
            if (indexOf(table[i]) != i) {
                return false;
            }
            ++entries;
        }
    }
    return entries == mapCases;
}

template <std::size_t N, std::size_t M>
constexpr bool SameIds(const std::uint16_t (&a)[N], const std::uint16_t (&b)[M])
{
    if (N != M) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// "#" and the node's position among its parent's children of its class ("#-1"
// without a parent).
inline std::string& PositionKey(const CNode& node, std::string& key)
{
    key = "#";
    key += XclIntToString(node.GetSiblingIndex());
    return key;
}

}  // namespace Orvanta::Korvelan::Scl::SchemaSupport
