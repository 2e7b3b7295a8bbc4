// Paths of the request bridge: the packed bytes of the object directory's
// paths as the service layer's compressed paths.
#pragma once

#include "CVmd.h"
#include "tBinData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MMS {

// The compressed path of packed bytes; with `sub`, the two paths joined.
Orvanta::Korvelan::Scl::tCompressedPath RequestPathOf(const std::vector<std::uint8_t>& base);
Orvanta::Korvelan::Scl::tCompressedPath RequestPathOf(const std::vector<std::uint8_t>& base,
                                                      const std::vector<std::uint8_t>& sub);

// A leaf of a variable that lies in an element of an array below its data
// object (an SDO array such as har, or an array attribute): for each such
// array, outermost first, the position of the array's name among the names
// of the relative path and the element's index. Taken from the leaf's place
// in the variable memory (`data`), since the kit hands every element of an
// array the same runtime element.
struct SArrayIndex {
    std::size_t position = 0;
    std::uint32_t index = 0;
};
std::vector<SArrayIndex> LeafArrayIndices(const MmsKit::SVariable& variable, std::size_t element,
                                          const std::uint8_t* data);

// The relative path with each array's name element carrying the element's
// index as a second id (the string id of its decimal text, as the main
// board names "har[2]"); the path unchanged when it cannot be rewritten.
std::vector<std::uint8_t> IndexedSubPath(const std::vector<std::uint8_t>& sub, const std::vector<SArrayIndex>& indices,
                                         std::int32_t (*sid)(const std::string& text));
} // namespace MMS
