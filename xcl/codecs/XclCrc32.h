// Table-driven CRC-32 of the reflected polynomial 0xEDB88320 over a running
// value the caller supplies (no start or end handling). The Dcl files start it
// at 0xFFFFFFFF and store the result without final inversion.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Orvanta::Korvelan::Scl {

std::uint32_t XclCrc32Update(std::uint32_t crc, const void* data, std::size_t length);

}  // namespace Orvanta::Korvelan::Scl
