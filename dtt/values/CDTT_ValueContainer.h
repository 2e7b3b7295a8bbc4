// CDTT_ValueContainer, the one implementation of IDTT_Container, and its
// factories. A container is one block (memory consumer 145, pool 5): the
// object with its header copy, then the value area, the element words and
// the path block (u32 length L, L bytes of the compressed path, zero fill),
// each rounded up to a multiple of 4. Value and path sizes are kept rounded.
//
// Serialised form (little-endian, nothing between the fields): u32 path size
// P (multiple of 4, 4 to 32), P bytes path block, u32 key, u32 type, u32
// enum type id, u32 fc, u32 value size V, u16 aux word 1, u16 aux word 2, u8
// reason, u8 aux byte 1, u8 element count N, u8 aux byte 2, u8 aux flags,
// u32 aux long, u16 aux short, V bytes value, N x (u16, u16): 39 + P + V + 4N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CDTT_Quality.h"
#include "IDTT_Container.h"

namespace FirmwareBase {

class CDTT_ValueContainer final : public IDTT_Container {
 public:
  static constexpr std::uint32_t kMaxPathBlock = 32;
  // No value of this system is larger (a whole data object is at most 1028).
  static constexpr std::uint32_t kMaxValueSize = 4096;

  // Frees the whole block.
  static void operator delete(void* p);

  int GetPath(Orvanta::Korvelan::Scl::tBinDataVarLength& path) const override;
  int GetKey(std::uint32_t& key) const override { return Out(key, m_Header.m_Key); }
  int GetType(std::uint32_t& type) const override { return Out(type, m_Header.m_Type); }
  int GetEnumTypeId(std::uint32_t& id) const override { return Out(id, m_Header.m_EnumTypeId); }
  int GetFc(std::uint32_t& fc) const override { return Out(fc, m_Header.m_Fc); }
  int SetFc(std::uint32_t fc) override {
    m_Header.m_Fc = fc;
    return 0;
  }
  int GetAuxByte1(std::uint8_t& value) const override { return Out(value, m_Header.m_AuxByte1); }
  int SetAuxByte1(std::uint8_t value) override {
    m_Header.m_AuxByte1 = value;
    return 0;
  }
  int GetAuxWords(std::uint32_t& words) const override {
    return Out(words, std::uint32_t{m_Header.m_AuxWord1} | (std::uint32_t{m_Header.m_AuxWord2} << 16));
  }
  int GetReason(std::uint8_t& reason) const override { return Out(reason, m_Header.m_Reason); }
  int GetElementCount(std::uint8_t& count) const override { return Out(count, m_Header.m_ElementCount); }
  int GetElementWords(int index, std::uint16_t words[2]) const override;
  int SetElementWords(int index, const std::uint16_t words[2]) override;
  bool HasReasonDchg() const override { return (m_Header.m_Reason & kReasonDchg) != 0; }
  bool HasReasonQchg() const override { return (m_Header.m_Reason & kReasonQchg) != 0; }
  bool HasReasonDupd() const override { return (m_Header.m_Reason & kReasonDupd) != 0; }
  bool HasReasonIntegrity() const override { return (m_Header.m_Reason & kReasonIntegrity) != 0; }
  bool HasReasonGi() const override { return (m_Header.m_Reason & kReasonGi) != 0; }
  bool HasReasonAppTrigger() const override { return (m_Header.m_Reason & kReasonAppTrigger) != 0; }
  int GetDataPtr(void** data) const override;
  int GetSize(std::uint32_t& size) const override { return Out(size, m_Header.m_ValueSize); }
  int GetPathSize(std::uint32_t& size) const override { return Out(size, m_Header.m_PathSize); }
  int SetPathSize(std::uint32_t size) override {
    m_Header.m_PathSize = size;
    return 0;
  }
  int GetAuxByte2(std::uint8_t& value) const override { return Out(value, m_Header.m_AuxByte2); }
  int GetAuxFlag0(std::uint8_t& value) const override { return Out(value, std::uint8_t(m_Header.m_AuxFlags & 1u)); }
  bool HasAuxFlag0() const override { return (m_Header.m_AuxFlags & 1u) != 0; }
  bool HasAuxFlag1() const override { return (m_Header.m_AuxFlags & 2u) != 0; }
  bool HasAuxFlag2() const override { return (m_Header.m_AuxFlags & 4u) != 0; }
  bool HasAuxFlag3() const override { return (m_Header.m_AuxFlags & 8u) != 0; }
  int GetAuxRecord(SDTT_AuxRecord& record) const override;
  int SetValue(const void* value) override;
  int GetTotalSize(std::uint32_t& size) const override { return Out(size, m_TotalSize); }
  int WriteToBuffer(std::uint8_t** buffer, int* position) const override;
  int GetBufferSize(std::uint32_t& size) const override;
  std::uint32_t GetAuxLong() const override { return m_Header.m_AuxLong; }
  std::uint16_t GetAuxShort() const override { return m_Header.m_AuxShort; }

  const SDTT_ContainerHeader& GetHeader() const { return m_Header; }

 private:
  friend IDTT_Container* CreateDttContainerFromRef(const SDTT_ContainerHeader& header,
                                                   const Orvanta::Korvelan::Scl::tBinDataVarLength& path);
  CDTT_ValueContainer() = default;
  template <typename T, typename U>
  static int Out(T& out, U value) {
    out = static_cast<T>(value);
    return 0;
  }

  SDTT_ContainerHeader m_Header;
  std::uint8_t* m_Value = nullptr;
  std::uint8_t* m_Elements = nullptr;
  std::uint8_t* m_PathBlock = nullptr;
  std::uint32_t m_TotalSize = 0;
};

// Factories: null when the type or the sizes cannot be served (1812 when the
// memory runs out).
IDTT_Container* CreateDttContainerFromRef(const SDTT_ContainerHeader& header,
                                          const Orvanta::Korvelan::Scl::tBinDataVarLength& path);
IDTT_Container* CreateDttContainerByType(const Orvanta::Korvelan::Scl::tBinDataVarLength& path, std::uint32_t type);
IDTT_Container* CreateDttContainer(const Orvanta::Korvelan::Scl::tBinDataVarLength& path, std::uint32_t type,
                                   const void* value);
// Value size of a container of a type, 0 for a type containers do not carry.
std::uint32_t GetDttContainerValueSize(std::uint32_t type);

// Reads one serialised container from buffer[*position] within `length`
// bytes and advances the position. A path size above 32, a path length that
// does not fit its block, or fields past the end give null (the position
// stays where it was).
IDTT_Container* CreateDttContainerFromBuffer(const std::uint8_t* buffer, std::size_t length, int* position);
// m_Reason and m_AuxByte2 of the serialised container at the start of the
// buffer, without building it (both 0 when the buffer does not hold them).
void PeekDttContainerFlags(const std::uint8_t* buffer, std::size_t length, std::uint8_t* reason,
                           std::uint8_t* auxByte2);

}  // namespace FirmwareBase
