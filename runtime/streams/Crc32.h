// CRC-32 of the reflected polynomial 0xEDB88320 (IEEE 802.3), table driven.
//
// Crc32Update carries a running value the caller supplies: no initial value
// and no final inversion are applied inside. The Dcl files and the GOOSE data
// blocks start at 0xFFFFFFFF and use the result as it comes (the one's
// complement of the standard CRC-32 of the same bytes).
#pragma once

#include <cstddef>
#include <cstdint>

std::uint32_t Crc32Update(const void* bytes, std::size_t count, std::uint32_t crc);
// Over the text's characters without the terminator; 0 for a null text.
std::uint32_t Crc32String(const char* text, std::uint32_t crc);

namespace Streams {
// The 256-entry table of the polynomial.
extern const std::uint32_t* const kCrc32Table;
}  // namespace Streams
