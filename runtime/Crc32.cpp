#include "Crc32.h"

#include <array>
#include <cstring>

namespace {

// Slice tables: slice[0] is the byte table; slice[k][b] advances the CRC of
// byte b by k further zero bytes, so eight bytes are folded per step with the
// same result as the byte-at-a-time update.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeSlices() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
  return t;
}

constexpr auto kSlices = MakeSlices();

}  // namespace

namespace Streams {
const std::uint32_t* const kCrc32Table = kSlices[0].data();
}  // namespace Streams

std::uint32_t Crc32Update(const void* bytes, std::size_t count, std::uint32_t crc) {
  if (bytes == nullptr) return 0;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (count >= 8) {
    // Bytes are combined in stream order, independent of the machine's order.
    std::uint32_t lo = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                              std::uint32_t{p[3]} << 24);
    std::uint32_t hi = std::uint32_t{p[4]} | std::uint32_t{p[5]} << 8 | std::uint32_t{p[6]} << 16 |
                       std::uint32_t{p[7]} << 24;
    crc = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
          kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
          kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
    p += 8;
    count -= 8;
  }
  while (count-- != 0) crc = (crc >> 8) ^ kSlices[0][(crc ^ *p++) & 0xFF];
  return crc;
}

std::uint32_t Crc32String(const char* text, std::uint32_t crc) {
  if (text == nullptr) return 0;
  return Crc32Update(text, std::strlen(text), crc);
}
