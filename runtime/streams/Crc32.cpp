#include "Crc32.h"

#include <array>
#include <cstring>

namespace {

// Slice tables: slice[0] is the byte table; slice[k][b] advances the CRC of
// byte b by k further zero bytes, so sixteen bytes are folded per step with the
// same result as the byte-at-a-time update.
constexpr std::array<std::array<std::uint32_t, 256>, 16> MakeSlices() {
  std::array<std::array<std::uint32_t, 256>, 16> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (int s = 1; s < 16; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
  return t;
}

constexpr auto kSlices = MakeSlices();

inline std::uint32_t Word(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

namespace Streams {
const std::uint32_t* const kCrc32Table = kSlices[0].data();
}  // namespace Streams

std::uint32_t Crc32Update(const void* bytes, std::size_t count, std::uint32_t crc) {
  if (bytes == nullptr) return 0;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (count >= 16) {
    // Bytes are taken in stream order, independent of the machine's order.
    std::uint32_t w0 = crc ^ Word(p);
    std::uint32_t w1 = Word(p + 4);
    std::uint32_t w2 = Word(p + 8);
    std::uint32_t w3 = Word(p + 12);
    crc = kSlices[15][w0 & 0xFF] ^ kSlices[14][(w0 >> 8) & 0xFF] ^ kSlices[13][(w0 >> 16) & 0xFF] ^
          kSlices[12][w0 >> 24] ^ kSlices[11][w1 & 0xFF] ^ kSlices[10][(w1 >> 8) & 0xFF] ^
          kSlices[9][(w1 >> 16) & 0xFF] ^ kSlices[8][w1 >> 24] ^ kSlices[7][w2 & 0xFF] ^
          kSlices[6][(w2 >> 8) & 0xFF] ^ kSlices[5][(w2 >> 16) & 0xFF] ^ kSlices[4][w2 >> 24] ^
          kSlices[3][w3 & 0xFF] ^ kSlices[2][(w3 >> 8) & 0xFF] ^ kSlices[1][(w3 >> 16) & 0xFF] ^
          kSlices[0][w3 >> 24];
    p += 16;
    count -= 16;
  }
  while (count-- != 0) crc = (crc >> 8) ^ kSlices[0][(crc ^ *p++) & 0xFF];
  return crc;
}

std::uint32_t Crc32String(const char* text, std::uint32_t crc) {
  if (text == nullptr) return 0;
  return Crc32Update(text, std::strlen(text), crc);
}
