// MMS::Goose::CGoPubInfo: read view of a publication data block (main board
// to module, protocol 2) over its received payload, without copying; and
// MMS::Goose::CGoPubInfoMember, the view of one of its entries.
//
// Payload: N (u32), publisher address (16 bytes), flags (u32: bit 0 valid,
// bit 1 transmission enabled, bit 2 transmission held), block sequence
// (u32), N entries, CRC-32. Entry: L (u32, the entry's bytes with its 22-byte
// head), element name id, selector A, selector B, value size (u32 each), DTT
// basic type (byte), a byte the module does not evaluate, the value.
//
// Parse takes a block only when it is whole: the check word matches and the
// N entries lie, each at its length and with its value inside it, before the
// check word (a block whose entries ran past its end would make the reader
// leave the message). Bytes between the last entry and the check word are
// allowed. The view stays valid while the payload does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GooseChannelFormat.h"

namespace MMS::Goose {

class CGoPubInfoMember {
 public:
  static constexpr std::size_t kHeadSize = 22;
  CGoPubInfoMember() = default;
  explicit CGoPubInfoMember(const std::uint8_t* entry) : m_Entry(entry) {}

  std::uint32_t GetLength() const { return GetLe32(m_Entry); }
  std::uint32_t GetNameId() const { return GetLe32(m_Entry + 4); }
  std::uint32_t GetSelectorA() const { return GetLe32(m_Entry + 8); }
  std::uint32_t GetSelectorB() const { return GetLe32(m_Entry + 12); }
  std::uint32_t GetValueSize() const { return GetLe32(m_Entry + 16); }
  std::uint8_t GetType() const { return m_Entry[20]; }
  std::uint8_t GetFlag() const { return m_Entry[21]; }
  const std::uint8_t* GetValue() const { return m_Entry + kHeadSize; }

 private:
  const std::uint8_t* m_Entry = nullptr;
};

class CGoPubInfo {
 public:
  static constexpr std::size_t kHeadSize = 28;
  static constexpr std::uint32_t kFlagValid = 0x1;
  static constexpr std::uint32_t kFlagTransmissionEnabled = 0x2;
  static constexpr std::uint32_t kFlagTransmissionHeld = 0x4;

  // kOk and the view set, or why the block is not taken (the view then
  // answers nothing). kTooLong: ignore without counting; kBadCrc: count
  // ClRxError; the others are malformed blocks to report.
  EGoMessageCheck Parse(const std::uint8_t* payload, std::size_t size);

  std::uint32_t GetCount() const { return m_Payload != nullptr ? GetLe32(m_Payload) : 0; }
  // The 16 address bytes (all zero before a good Parse).
  const SGoObjectAddress& GetAddress() const { return m_Address; }
  std::uint32_t GetFlags() const { return m_Payload != nullptr ? GetLe32(m_Payload + 20) : 0; }
  bool IsValid() const { return (GetFlags() & kFlagValid) != 0; }
  bool IsTransmissionEnabled() const { return (GetFlags() & kFlagTransmissionEnabled) != 0; }
  bool IsTransmissionHeld() const { return (GetFlags() & kFlagTransmissionHeld) != 0; }
  std::uint32_t GetSequence() const { return m_Payload != nullptr ? GetLe32(m_Payload + 24) : 0; }
  // Entry i (below GetCount), found by walking the checked lengths; false
  // for an index beyond the entries.
  bool GetMember(std::uint32_t index, CGoPubInfoMember& member) const;

 private:
  const std::uint8_t* m_Payload = nullptr;
  SGoObjectAddress m_Address;
};

}  // namespace MMS::Goose
