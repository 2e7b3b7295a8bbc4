// Configured values of a control block written into its components (a
// sub-variable of a logical node's variable): a value lands only in a
// component of its path and tag with room for it, inside the variable's
// data; any other target is left as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "CVmd.h"

namespace MMS {

// The data of the component below the sub-variable, or null; `capacity`,
// when given, takes the component's data size.
std::uint8_t* ComponentData(const MmsKit::SSubVariable& sub, const char* path, MmsKit::RtTag tag, std::size_t size,
                            std::size_t* capacity = nullptr);

void PutComponentBytes(const MmsKit::SSubVariable& sub, const char* path, MmsKit::RtTag tag, const void* value,
                       std::size_t size);

// A text into a visible-string component, cut to the component (null: empty).
void PutComponentText(const MmsKit::SSubVariable& sub, const char* path, const char* text);

// DstAddress: Addr, PRIORITY (top 3 bits of `vlan`), VID (its low 12 bits), APPID.
void PutDstAddress(const MmsKit::SSubVariable& sub, const std::array<std::uint8_t, 6>& mac, std::uint16_t vlan,
                   std::uint16_t appId);

}  // namespace MMS
