// The 20-byte header in front of every high-priority channel frame: five
// 32-bit words, most significant byte first (the only big-endian format
// between module and main board): total length of the frame (header
// included), kind (1: data), module id, channel id, protocol id.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KOR_COM::HighPrioAPI {

inline constexpr std::size_t kChannelHeaderSize = 20;
inline constexpr std::uint32_t kFrameKindData = 1;
// Largest frame (header included) either side sends or takes.
inline constexpr std::size_t kMaxChannelFrameSize = 2048;

struct SChannelHeader {
  std::uint32_t totalLength = 0;
  std::uint32_t kind = kFrameKindData;
  std::uint32_t moduleId = 0;
  std::uint32_t channelId = 0;
  std::uint32_t protocolId = 0;
};

enum class EHeaderCheck {
  kOk,
  kTooShort,        // fewer bytes than the header
  kTooLong,         // more than kMaxChannelFrameSize
  kLengthMismatch,  // total length is not the frame's length
  kUnknownKind,     // kind is not kFrameKindData
};

// Writes the header into the first kChannelHeaderSize bytes of out.
void WriteChannelHeader(std::uint8_t* out, const SChannelHeader& header);

// Reads and checks the header of a received frame of size bytes; the fields
// are filled as far as the bytes allow also when the check fails.
EHeaderCheck ReadChannelHeader(const std::uint8_t* frame, std::size_t size, SChannelHeader& header);

// Short text of a check result ("shorter than its header" ...).
const char* DescribeHeaderCheck(EHeaderCheck check);

}  // namespace KOR_COM::HighPrioAPI
