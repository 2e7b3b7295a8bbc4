// Paths of the request bridge: the packed bytes of the object directory's
// paths as the service layer's compressed paths, and the string ids among a
// path's elements.
#pragma once

#include "tBinData.h"

#include <cstdint>
#include <vector>

namespace MMS {

// The compressed path of packed bytes; with `sub`, the two paths joined.
Orvanta::Korvelan::Scl::tCompressedPath RequestPathOf(const std::vector<std::uint8_t>& base);
Orvanta::Korvelan::Scl::tCompressedPath RequestPathOf(const std::vector<std::uint8_t>& base,
                                                      const std::vector<std::uint8_t>& sub);
// Every string id held by the string-id elements of a packed path (empty
// for a path that does not decode).
std::vector<std::int32_t> RequestPathStringIds(const std::vector<std::uint8_t>& packed);

} // namespace MMS
