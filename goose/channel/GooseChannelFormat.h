// What every GOOSE message on the high-priority channels shares: the two
// channels (module id 0, channel id 1; protocol 2 for the data blocks,
// protocol 4 for the GI request and the two status messages), the limits,
// the 16-byte object address, the little-endian fields and the check word.
//
// Every field of a payload is a 32-bit word, least significant byte first
// (pinned here, whatever the processor), except the 16-byte addresses; only
// the channel header in front of the payload is big-endian. The last 4 bytes
// of a payload are the CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF, no
// final inversion) of all payload bytes before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MMS::Goose {

inline constexpr std::uint32_t kGoChannelModuleId = 0;
inline constexpr std::uint32_t kGoChannelId = 1;
inline constexpr std::uint32_t kGoDataProtocol = 2;
inline constexpr std::uint32_t kGoStatusProtocol = 4;

inline constexpr std::size_t kGoChannelHeaderRoom = 20;
// A received payload is at most this long; a longer data block is ignored.
inline constexpr std::size_t kGoMaxReceivedPayload = 1518;
// No frame sent, channel header included, is longer.
inline constexpr std::size_t kGoMaxSentFrame = 1480;

inline constexpr std::size_t kGoObjectAddressSize = 16;
inline constexpr std::size_t kGoObjectAddressMaxPath = 12;

// 16-byte object address: 32-bit byte count n (n at most 12), the n bytes of
// a packed path, zeros up to 16. Publishers and inputs are known by all 16
// bytes, compared byte for byte.
struct SGoObjectAddress {
  std::uint8_t bytes[kGoObjectAddressSize] = {};

  // From a packed path of n bytes; false (address left zero) when n > 12.
  bool Set(const std::uint8_t* path, std::uint32_t n);
  bool operator==(const SGoObjectAddress& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }
  bool operator!=(const SGoObjectAddress& other) const { return !(*this == other); }
};

inline std::uint32_t GetLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The check word of n bytes.
std::uint32_t GoChannelCrc(const std::uint8_t* bytes, std::size_t n);
// Writes the check word of the n bytes before it at bytes + n.
void GoChannelSeal(std::uint8_t* bytes, std::size_t n);
// Whether the last 4 of size bytes are the check word of the others (false
// for fewer than 4 bytes).
bool GoChannelCrcMatches(const std::uint8_t* payload, std::size_t size);

// Why a received message was not taken.
enum class EGoMessageCheck {
  kOk,
  kTooLong,          // above kGoMaxReceivedPayload
  kNoCheckWord,      // fewer than 4 bytes
  kBadCrc,           // the check word does not match (counted as ClRxError)
  kShortHead,        // the fixed head does not fit before the check word
  kEntryOverrun,     // an entry or record runs past the check word
  kBadEntryLength,   // an entry shorter than its head or than its value
};
const char* DescribeGoMessageCheck(EGoMessageCheck check);

}  // namespace MMS::Goose
