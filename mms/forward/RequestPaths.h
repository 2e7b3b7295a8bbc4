// Paths of the request bridge: the packed bytes of the object directory's
// paths as the service layer's compressed paths.
#pragma once

#include "tBinData.h"

#include <cstdint>
#include <vector>

namespace MMS {

// The compressed path of packed bytes; with `sub`, the two paths joined.
Orvanta::Korvelan::Scl::tCompressedPath RequestPathOf(const std::vector<std::uint8_t>& base);
Orvanta::Korvelan::Scl::tCompressedPath RequestPathOf(const std::vector<std::uint8_t>& base,
                                                      const std::vector<std::uint8_t>& sub);
} // namespace MMS
