// FirmwareBase::IDTT_Container: one process value (a DTT basic type or a
// whole data object) with its compressed object path, functional constraint,
// reason for inclusion and one pair of 16-bit words per array element.
// Getters write through an out-parameter and answer 0 (-1 for an element
// index at or above the element count); the Has... operations answer
// booleans. A container belongs to one task at a time.
#pragma once

#include <cstdint>

#include "tBinData.h"

namespace FirmwareBase {

// The describing record of a container (39 bytes on the wire).
struct SDTT_ContainerHeader {
  std::uint32_t m_Key = 0;
  std::uint32_t m_Type = 0;
  std::uint32_t m_EnumTypeId = 0;
  std::uint32_t m_Fc = 0;
  std::uint32_t m_ValueSize = 0;
  std::uint32_t m_PathSize = 0;
  std::uint16_t m_AuxWord1 = 0;
  std::uint16_t m_AuxWord2 = 0;
  std::uint8_t m_Reason = 0;
  std::uint8_t m_AuxByte1 = 0xFF;
  std::uint8_t m_ElementCount = 0;
  // The auxiliary record, initialised as one.
  std::uint8_t m_AuxByte2 = 0;
  std::uint8_t m_AuxFlags = 1;
  std::uint32_t m_AuxLong = 0;
  std::uint16_t m_AuxShort = 0xFFFF;
};

struct SDTT_AuxRecord {
  std::uint8_t m_AuxByte2 = 0;
  std::uint8_t m_AuxFlags = 1;
  std::uint32_t m_AuxLong = 0;
  std::uint16_t m_AuxShort = 0xFFFF;
};

// Reason-for-inclusion bits.
inline constexpr std::uint8_t kReasonDchg = 0x01;
inline constexpr std::uint8_t kReasonQchg = 0x02;
inline constexpr std::uint8_t kReasonDupd = 0x04;
inline constexpr std::uint8_t kReasonIntegrity = 0x08;
inline constexpr std::uint8_t kReasonGi = 0x10;
inline constexpr std::uint8_t kReasonAppTrigger = 0x20;

class IDTT_Container {
 public:
  virtual ~IDTT_Container() = default;
  virtual int GetPath(Orvanta::Korvelan::Scl::tBinDataVarLength& path) const = 0;
  virtual int GetKey(std::uint32_t& key) const = 0;
  virtual int GetType(std::uint32_t& type) const = 0;
  virtual int GetEnumTypeId(std::uint32_t& id) const = 0;
  virtual int GetFc(std::uint32_t& fc) const = 0;
  virtual int SetFc(std::uint32_t fc) = 0;
  virtual int GetAuxByte1(std::uint8_t& value) const = 0;
  virtual int SetAuxByte1(std::uint8_t value) = 0;
  virtual int GetAuxWords(std::uint32_t& words) const = 0;
  virtual int GetReason(std::uint8_t& reason) const = 0;
  virtual int GetElementCount(std::uint8_t& count) const = 0;
  virtual int GetElementWords(int index, std::uint16_t words[2]) const = 0;
  virtual int SetElementWords(int index, const std::uint16_t words[2]) = 0;
  virtual bool HasReasonDchg() const = 0;
  virtual bool HasReasonQchg() const = 0;
  virtual bool HasReasonDupd() const = 0;
  virtual bool HasReasonIntegrity() const = 0;
  virtual bool HasReasonGi() const = 0;
  virtual bool HasReasonAppTrigger() const = 0;
  virtual int GetDataPtr(void** data) const = 0;
  virtual int GetSize(std::uint32_t& size) const = 0;
  virtual int GetPathSize(std::uint32_t& size) const = 0;
  virtual int SetPathSize(std::uint32_t size) = 0;
  virtual int GetAuxByte2(std::uint8_t& value) const = 0;
  virtual int GetAuxFlag0(std::uint8_t& value) const = 0;
  virtual bool HasAuxFlag0() const = 0;
  virtual bool HasAuxFlag1() const = 0;
  virtual bool HasAuxFlag2() const = 0;
  virtual bool HasAuxFlag3() const = 0;
  virtual int GetAuxRecord(SDTT_AuxRecord& record) const = 0;
  virtual int SetValue(const void* value) = 0;
  virtual int GetTotalSize(std::uint32_t& size) const = 0;
  // Serialises at buffer[*position] (the caller sized the buffer with
  // GetBufferSize) and advances the position; 0 / -1.
  virtual int WriteToBuffer(std::uint8_t** buffer, int* position) const = 0;
  virtual int GetBufferSize(std::uint32_t& size) const = 0;
  virtual std::uint32_t GetAuxLong() const = 0;
  virtual std::uint16_t GetAuxShort() const = 0;
};

}  // namespace FirmwareBase
