// Typed value objects for the DTT types that are not plain integers, floats
// or times: double-point position, tap-change command, the length-prefixed
// strings of fixed capacity, a text held by string id and an object
// reference. The access cursor fills them from a stored value and writes them
// back; they own no memory.
#pragma once

#include <cstdint>
#include <cstring>

#include "tBinData.h"

namespace FirmwareBase {

// Two-bit states (0..3); any integer outside 0..2 becomes 3.
template <typename Tag>
class TDTT_TwoBitValue {
 public:
  explicit TDTT_TwoBitValue(std::uint8_t value) : m_Value(value) {}
  explicit TDTT_TwoBitValue(int value) { SetFromInt(value); }
  TDTT_TwoBitValue(const TDTT_TwoBitValue&) = default;
  TDTT_TwoBitValue& operator=(const TDTT_TwoBitValue& other) {
    if (this != &other) m_Value = other.m_Value;
    return *this;
  }
  virtual ~TDTT_TwoBitValue() = default;
  bool operator!=(const TDTT_TwoBitValue& other) const {
    return static_cast<std::int8_t>(m_Value) != static_cast<std::int8_t>(other.m_Value);
  }
  void SetFromInt(int value) { m_Value = static_cast<unsigned>(value) <= 2u ? static_cast<std::uint8_t>(value) : 3; }
  void SetByte(std::uint8_t value) { m_Value = value; }
  void SetInt(int value) { m_Value = static_cast<std::uint8_t>(value); }
  int GetInt() const { return static_cast<std::int8_t>(m_Value); }
  std::uint8_t GetByte() const { return m_Value; }

 private:
  std::uint8_t m_Value = 3;
};

struct SDbposTag {};
struct STcmdTag {};
// 0 intermediate, 1 off, 2 on, 3 bad.
using CDTT_DbposValue = TDTT_TwoBitValue<SDbposTag>;
using CDTT_TcmdValue = TDTT_TwoBitValue<STcmdTag>;

// A length byte and up to Capacity characters or octets, zero-terminated.
template <std::uint8_t Capacity, typename Tag>
class TDTT_LengthValue {
 public:
  static constexpr std::uint8_t kCapacity = Capacity;
  TDTT_LengthValue() = default;
  virtual ~TDTT_LengthValue() = default;
  // -1 for null data or a length above the capacity (the old value stays).
  int Set(std::uint32_t length, const void* data) {
    if (data == nullptr || length > Capacity) return -1;
    std::memcpy(m_Text, data, length);
    m_Text[length] = 0;
    m_Length = static_cast<std::uint8_t>(length);
    return 0;
  }
  std::uint8_t GetLength() const { return m_Length; }
  const std::uint8_t* GetText() const { return m_Text; }

 protected:
  std::uint8_t m_Length = 0;
  std::uint8_t m_Text[Capacity + 1] = {};
};

struct SVisString64Tag {};
struct SVisString129Tag {};
struct SOctet64Tag {};
using CDTT_VisString64Value = TDTT_LengthValue<64, SVisString64Tag>;
using CDTT_VisString129Value = TDTT_LengthValue<129, SVisString129Tag>;

class CDTT_Octet64Value : public TDTT_LengthValue<64, SOctet64Tag> {
 public:
  CDTT_Octet64Value() = default;
  // From a 66-byte stored value: a length above 64 gives an empty value.
  explicit CDTT_Octet64Value(const std::uint8_t stored[66]) {
    if (stored == nullptr || stored[0] > 64) return;
    m_Length = stored[0];
    std::memcpy(m_Text, stored + 1, 65);
  }
};

class CDTT_VisString255Value {
 public:
  CDTT_VisString255Value() = default;
  virtual ~CDTT_VisString255Value() = default;
  void SetId(std::uint32_t id) { m_Id = id; }
  std::uint32_t GetId() const { return m_Id; }

 private:
  std::uint32_t m_Id = 0;
};

// 32 bytes: an object path in its length-prefixed form (u32 length, at most
// 28 bytes).
class CDTT_ObjRefValue {
 public:
  static constexpr std::uint32_t kSize = 32;
  CDTT_ObjRefValue() = default;
  virtual ~CDTT_ObjRefValue() = default;
  int Set(const Orvanta::Korvelan::Scl::tBinDataVarLength& path);
  int Get(Orvanta::Korvelan::Scl::tBinDataVarLength& path) const;
  int SetRaw(const std::uint8_t* bytes);
  const std::uint8_t* GetRaw() const { return m_Bytes; }

 private:
  std::uint8_t m_Bytes[kSize] = {};
};

}  // namespace FirmwareBase
