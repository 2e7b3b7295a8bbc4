// Serialised value containers as the log framework reads and writes them.
//
// Stand-in for the data type tree's value containers until that component
// exists: only the wire form (host byte order, little-endian, no padding) and
// the few operations the logs need. A container on the wire:
//   u32 path size P (multiple of 4, at most 32), P bytes path block
//   (u32 L, L bytes, zero fill), u32 key, u32 type, u32 enum type id, u32 fc,
//   u32 value size V, u16 aux word 1, u16 aux word 2, u8 reason, u8 aux byte 1,
//   u8 element count N, u8 aux byte 2, u8 aux flags, u32 aux long,
//   u16 aux short, V bytes value, N x (u16, u16) element words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FirmwareBase::ApplicationFramework::Log::Wire {

// DTT basic type codes the logs look at.
constexpr uint32_t kTypeTimestamp = 25;
constexpr uint32_t kTypeEntryTime = 29;

// Reason-for-inclusion bits of a container.
constexpr uint8_t kReasonDchg = 0x01;
constexpr uint8_t kReasonQchg = 0x02;
constexpr uint8_t kReasonDupd = 0x04;
constexpr uint8_t kReasonIntegrity = 0x08;
constexpr uint8_t kReasonGi = 0x10;
constexpr uint8_t kReasonAppTrigger = 0x20;

struct SValueContainer {
  std::vector<uint8_t> path;  // compressed object path (L bytes)
  uint32_t key = 0;
  uint32_t type = 0;
  uint32_t enumTypeId = 0;
  uint32_t fc = 0;
  uint16_t auxWord1 = 0;
  uint16_t auxWord2 = 0;
  uint8_t reason = 0;
  uint8_t auxByte1 = 0xFF;
  uint8_t auxByte2 = 0;
  uint8_t auxFlags = 1;
  uint32_t auxLong = 0;
  uint16_t auxShort = 0xFFFF;
  std::vector<uint8_t> value;                    // rounded up to a multiple of 4 on the wire
  std::vector<std::pair<uint16_t, uint16_t>> elements;

  // Serialised size: 39 + P + V + 4N.
  size_t WireSize() const;
  // Appends the wire form; false when the path block would exceed 32 bytes
  // or there are more than 255 elements.
  bool Encode(std::vector<uint8_t>& out) const;
  // Reads one container from [data, data + length); answers the bytes used,
  // 0 when the bytes do not hold a whole, well-formed container.
  size_t Decode(const uint8_t* data, size_t length);
  // The 64-bit UTC value of a Timestamp or EntryTime container.
  bool GetTime(uint64_t& time) const;
};

// Reason byte and aux byte 2 of the serialised container at the start of the
// bytes, without building it; both 0 for a null or too short buffer.
void PeekContainerFlags(const uint8_t* data, size_t length, uint8_t& reason, uint8_t& auxByte2);

}  // namespace FirmwareBase::ApplicationFramework::Log::Wire
