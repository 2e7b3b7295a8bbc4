// Records of the data type tree database and their byte layouts.
//
// The five arrays of "DttDB.bin" (and of the region "/sdDttDataBase") hold
// packed little-endian rows. In memory the arrays stay the raw bytes; a row is
// read field by field into one of the plain structures below (Decode) and
// written back the same way (Encode), never by overlaying a structure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FirmwareBase {

// DTT type codes.
enum EDttType : std::uint32_t {
  DTT_NONE = 0,
  DTT_EMPTY = 1,
  DTT_SDO = 2,
  DTT_STRUCT = 3,
  DTT_BOOLEAN = 4,
  DTT_INT8 = 5,
  DTT_INT8U = 6,
  DTT_INT16 = 7,
  DTT_INT16U = 8,
  DTT_INT24 = 9,
  DTT_INT24U = 10,
  DTT_INT32 = 11,
  DTT_INT32U = 12,
  DTT_INT64 = 13,
  DTT_FLOAT32 = 14,
  DTT_ENUM = 15,
  DTT_FOLDED_ENUM = 16,
  DTT_DBPOS = 17,
  DTT_TCMD = 18,
  DTT_CHECK = 19,
  DTT_OCTET64 = 20,
  DTT_VISSTRING64 = 21,
  DTT_VISSTRING129 = 22,
  DTT_VISSTRING255 = 23,
  DTT_UNICODE255 = 24,
  DTT_TIMESTAMP = 25,
  DTT_QUALITY = 26,
  DTT_TRIGGER_CONDITIONS = 27,
  DTT_CONFIG_STRING_ID = 28,
  DTT_ENTRY_TIME = 29,
  DTT_FC_PART = 30,
  DTT_ARRAY = 31,
  DTT_OBJREF = 33,
  DTT_ANALOGUE_VALUE = 39,
  DTT_PACKED_LIST = 40,
  DTT_TEXT255 = 43,
};

inline constexpr std::uint32_t DTT_DATABASE_SIZE_MAX = 0x55000;
inline constexpr std::uint16_t DTT_LOCAL_STRING_ID_MAX = 20480;
inline constexpr std::uint32_t DTT_ARRAY_INDEX_BASE = 0x40000000;
inline constexpr std::uint16_t DTT_SIZE_NOT_SET = 1028;
inline constexpr std::uint16_t DTT_ROW_NOT_SET = 0xFFFF;
inline constexpr int DTT_PATH_IDS = 8;

inline constexpr std::size_t kFileHeaderSize = 24;
inline constexpr std::size_t kSharedHeaderSize = 20;
inline constexpr std::size_t kDaiRowSize = 18;
inline constexpr std::size_t kDoTypeRowSize = 20;
inline constexpr std::size_t kDaTypeRowSize = 18;
inline constexpr std::size_t kFlatRowSize = 68;

// Array order of the file and the region.
enum EDttArray { kArrDai = 0, kArrDaiData = 1, kArrDoType = 2, kArrDaType = 3, kArrFlat = 4, kArrCount = 5 };

namespace DttBytes {
inline std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint16_t U16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline void Put16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
}  // namespace DttBytes

// One data-attribute instance (18 bytes).
struct SDTT_DAI {
  std::uint32_t m_DataOffset = 0;
  std::uint16_t m_Key = 0;
  std::uint32_t m_DaTypeKey = 0;
  std::uint32_t m_Size = 0;
  std::uint32_t m_Reserved = 0;

  void Decode(const std::uint8_t* p) {
    m_DataOffset = DttBytes::U32(p);
    m_Key = DttBytes::U16(p + 4);
    m_DaTypeKey = DttBytes::U32(p + 6);
    m_Size = DttBytes::U32(p + 10);
    m_Reserved = DttBytes::U32(p + 14);
  }
  void Encode(std::uint8_t* p) const {
    DttBytes::Put32(p, m_DataOffset);
    DttBytes::Put16(p + 4, m_Key);
    DttBytes::Put32(p + 6, m_DaTypeKey);
    DttBytes::Put32(p + 10, m_Size);
    DttBytes::Put32(p + 14, m_Reserved);
  }
};

// One data object type (20 bytes).
struct SDTT_DOType {
  std::uint32_t m_Key = 0;
  std::uint32_t m_FirstChild = 0;
  std::uint16_t m_ChildCount = 0;
  std::uint16_t m_DaiKey = 0;
  std::uint16_t m_InstanceSize = DTT_SIZE_NOT_SET;
  std::uint16_t m_FirstRow = DTT_ROW_NOT_SET;
  std::uint32_t m_RowCountPlusOne = 0;

  void Decode(const std::uint8_t* p) {
    m_Key = DttBytes::U32(p);
    m_FirstChild = DttBytes::U32(p + 4);
    m_ChildCount = DttBytes::U16(p + 8);
    m_DaiKey = DttBytes::U16(p + 10);
    m_InstanceSize = DttBytes::U16(p + 12);
    m_FirstRow = DttBytes::U16(p + 14);
    m_RowCountPlusOne = DttBytes::U32(p + 16);
  }
  void Encode(std::uint8_t* p) const {
    DttBytes::Put32(p, m_Key);
    DttBytes::Put32(p + 4, m_FirstChild);
    DttBytes::Put16(p + 8, m_ChildCount);
    DttBytes::Put16(p + 10, m_DaiKey);
    DttBytes::Put16(p + 12, m_InstanceSize);
    DttBytes::Put16(p + 14, m_FirstRow);
    DttBytes::Put32(p + 16, m_RowCountPlusOne);
  }
};

// One data attribute type (18 bytes; size and row fields 2 bytes earlier
// than those of the data object type).
struct SDTT_DAType {
  std::uint32_t m_Key = 0;
  std::uint32_t m_FirstChild = 0;
  std::uint16_t m_ChildCount = 0;
  std::uint16_t m_InstanceSize = DTT_SIZE_NOT_SET;
  std::uint16_t m_FirstRow = DTT_ROW_NOT_SET;
  std::uint32_t m_RowCountPlusOne = 0;

  void Decode(const std::uint8_t* p) {
    m_Key = DttBytes::U32(p);
    m_FirstChild = DttBytes::U32(p + 4);
    m_ChildCount = DttBytes::U16(p + 8);
    m_InstanceSize = DttBytes::U16(p + 10);
    m_FirstRow = DttBytes::U16(p + 12);
    m_RowCountPlusOne = DttBytes::U32(p + 14);
  }
  void Encode(std::uint8_t* p) const {
    DttBytes::Put32(p, m_Key);
    DttBytes::Put32(p + 4, m_FirstChild);
    DttBytes::Put16(p + 8, m_ChildCount);
    DttBytes::Put16(p + 10, m_InstanceSize);
    DttBytes::Put16(p + 12, m_FirstRow);
    DttBytes::Put32(p + 14, m_RowCountPlusOne);
  }
};

// One element of a type's flattened tree (68 bytes).
struct SDTT_FlatType {
  std::uint32_t m_Type = 0;
  std::uint32_t m_TypeRef = 0;
  std::uint32_t m_UnfoldedType = 0;
  std::uint16_t m_ValueSize = 0;
  std::uint16_t m_DaiKey = 0;
  std::uint32_t m_ValueOffset = 0;
  std::uint32_t m_Fc = 0;
  std::uint32_t m_FcdOffset = 0;
  std::uint32_t m_ValKind = 0;
  std::uint32_t m_Owner = 0;
  std::uint32_t m_Path[DTT_PATH_IDS] = {};

  void Decode(const std::uint8_t* p) {
    m_Type = DttBytes::U32(p);
    m_TypeRef = DttBytes::U32(p + 4);
    m_UnfoldedType = DttBytes::U32(p + 8);
    m_ValueSize = DttBytes::U16(p + 12);
    m_DaiKey = DttBytes::U16(p + 14);
    m_ValueOffset = DttBytes::U32(p + 16);
    m_Fc = DttBytes::U32(p + 20);
    m_FcdOffset = DttBytes::U32(p + 24);
    m_ValKind = DttBytes::U32(p + 28);
    m_Owner = DttBytes::U32(p + 32);
    for (int i = 0; i < DTT_PATH_IDS; ++i) m_Path[i] = DttBytes::U32(p + 36 + 4 * i);
  }
  void Encode(std::uint8_t* p) const {
    DttBytes::Put32(p, m_Type);
    DttBytes::Put32(p + 4, m_TypeRef);
    DttBytes::Put32(p + 8, m_UnfoldedType);
    DttBytes::Put16(p + 12, m_ValueSize);
    DttBytes::Put16(p + 14, m_DaiKey);
    DttBytes::Put32(p + 16, m_ValueOffset);
    DttBytes::Put32(p + 20, m_Fc);
    DttBytes::Put32(p + 24, m_FcdOffset);
    DttBytes::Put32(p + 28, m_ValKind);
    DttBytes::Put32(p + 32, m_Owner);
    for (int i = 0; i < DTT_PATH_IDS; ++i) DttBytes::Put32(p + 36 + 4 * i, m_Path[i]);
  }
};

}  // namespace FirmwareBase
