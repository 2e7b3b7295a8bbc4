// FirmwareBase::CEnumTypeDB: the enumeration types of the device
// configuration (SCL EnumType elements): per type its id and its values, per
// value its ord and up to six 32-bit attributes (mask bits 1, 2, 4, 8, 16, 32;
// 2 is the ord, 32 the string id of the literal, 16 the text reference).
//
// The module imports "/main/hd/cfg/ETDB.bin" (ImportDB); the producer builds
// the types one by one (CEnumType, AddEnumType) and exports region and file
// (Finalize). The file and the region "/sdEtDataBaseCtrl" keep their 32-bit
// address fields; in memory they hold byte offsets into the data block, which
// a reader recomputes itself. An import checks the block against the counts
// of the control block and every type's value count against the values read.
//
// Lookups may run on any task; the current ords of iterations are kept per
// (context, type) under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CBSemaphore.h"
#include "CSharedData.h"

namespace FirmwareBase {

inline constexpr std::int32_t kEnumNoOrd = static_cast<std::int32_t>(0x80000000u);

struct CEnumVal {
  std::uint32_t m_Mask = 0;
  std::uint32_t m_Attr[6] = {};  // attributes 1, 2 (the ord), 4, 8, 16, 32

  // Index of an attribute mask of exactly one bit, -1 otherwise.
  static int AttrIndex(std::uint32_t mask);
  void Set(std::uint32_t mask, std::uint32_t value);
  std::int32_t GetOrd() const { return (m_Mask & 2u) ? static_cast<std::int32_t>(m_Attr[1]) : kEnumNoOrd; }
};

// One enumeration type while it is built.
class CEnumType {
 public:
  CEnumType(std::uint32_t typeId, std::uint32_t declaredValues);
  int AddValue(const CEnumVal& value);
  int Close();
  bool IsComplete() const { return m_Complete; }
  std::uint32_t GetId() const { return m_Id; }
  const std::vector<CEnumVal>& GetValues() const { return m_Values; }

 private:
  std::uint32_t m_Id;
  std::uint32_t m_Declared;
  bool m_Complete = false;
  std::vector<CEnumVal> m_Values;
};

class CEnumTypeDB {
 public:
  static constexpr const char* kFileName = "/main/hd/cfg/ETDB.bin";
  static constexpr const char* kCtrlRegionName = "/sdEtDataBaseCtrl";
  static constexpr const char* kDataRegionName = "/sdEtDataBase";
  static constexpr std::uint32_t kMarker = 0xA5A5A5A5u;
  static constexpr std::size_t kCtrlSize = 21;
  static constexpr std::size_t kTypeRecordSize = 17;
  static constexpr std::size_t kValueRecordSize = 28;

  static CEnumTypeDB* GetInstance();

  int ImportDB();
  int ImportDB(const char* path);
  // Checks a file image and takes a copy of its data block; used by the fuzz
  // target. 0 / -1 (reported as for the file).
  int ImportImage(const std::uint8_t* image, std::size_t length);

  // Index of the type, -1 when not found.
  int FindEnumType(std::uint32_t typeId) const;
  int GetEnumValue(int mode, std::uint32_t typeId, std::int32_t ord, std::uint32_t mask, std::uint32_t& value,
                   std::uintptr_t context);
  int GetEnumValueByOrd(std::uint32_t typeId, std::int32_t ord, std::uint32_t mask, std::uint32_t& value,
                        std::uintptr_t context) {
    return GetEnumValue(0, typeId, ord, mask, value, context);
  }
  int GetFirstEnumValue(std::uint32_t typeId, std::uint32_t mask, std::uint32_t& value, std::uintptr_t context) {
    return GetEnumValue(1, typeId, 0, mask, value, context);
  }
  int GetNextEnumValue(std::uint32_t typeId, std::uint32_t mask, std::uint32_t& value, std::uintptr_t context) {
    return GetEnumValue(2, typeId, 0, mask, value, context);
  }
  int GetPrevEnumValue(std::uint32_t typeId, std::uint32_t mask, std::uint32_t& value, std::uintptr_t context) {
    return GetEnumValue(3, typeId, 0, mask, value, context);
  }
  int GetLastEnumValue(std::uint32_t typeId, std::uint32_t mask, std::uint32_t& value, std::uintptr_t context) {
    return GetEnumValue(4, typeId, 0, mask, value, context);
  }
  std::int32_t FindOrdByField(std::uint32_t typeId, std::uint32_t mask, std::uint32_t value) const;
  std::uint32_t GetValueCount(std::uint32_t typeId) const;

  // Value of a type by ord and attribute mask; neighbour ords (0x80000000
  // when there is none).
  int GetValue(int typeIndex, std::int32_t ord, std::uint32_t mask, std::uint32_t& value) const;
  std::int32_t GetFirstOrd(int typeIndex) const;
  std::int32_t GetLastOrd(int typeIndex) const;
  std::int32_t GetNextOrd(int typeIndex, std::int32_t ord) const;
  std::int32_t GetPrevOrd(int typeIndex, std::int32_t ord) const;

  // Producer path: types are appended while the state is 0; Finalize packs
  // them into "/sdEtDataBase", marks the database complete and writes the file.
  int AddEnumType(CEnumType* type);
  int Finalize();
  int Finalize(const char* path);

  // Back to the state after construction: nothing imported or being built,
  // the control block's state 0 (the producer may build again), the data
  // region forgotten (its name stays with the kernel) and no iteration ords.
  void Clear();

  bool IsInitialised() const { return m_Initialised; }
  std::uint32_t GetTypeCount() const { return m_TypeCount; }
  std::uint32_t GetTotalValues() const { return m_ValueCount; }

 private:
  CEnumTypeDB();
  struct STypeView {
    std::uint32_t id;
    std::uint32_t firstValue;  // index of the first value
    std::uint32_t count;
  };
  struct SCurrentOrd {
    std::uint32_t typeId;
    std::int32_t ord;
    std::uintptr_t context;
  };
  STypeView TypeAt(int index) const;
  bool ValueAt(std::uint32_t index, CEnumVal& value) const;
  // Index among the type's values of the value with that ord, -1 when none.
  int FindValueIndex(const STypeView& type, std::int32_t ord) const;
  void RecordOrd(std::uintptr_t context, std::uint32_t typeId, std::int32_t ord);
  std::int32_t CurrentOrd(std::uintptr_t context, std::uint32_t typeId) const;
  // Checks the block; keeps a copy in the no-delete pool (a file's) or in
  // the image buffer this object owns (ImportImage's).
  int ImportBlock(const std::uint8_t* ctrl, const std::uint8_t* block, std::uint32_t length, bool fromFile);
  void WriteCtrl(std::uint8_t state);

  bool m_Initialised = false;
  General::CSharedData m_CtrlRegion;
  General::CSharedData m_DataRegion;
  std::uint8_t* m_Ctrl = nullptr;
  std::uint8_t* m_Data = nullptr;
  std::uint8_t* m_ImageCopy = nullptr;
  std::uint32_t m_DataSize = 0;
  std::uint32_t m_TypeCount = 0;
  std::uint32_t m_ValueCount = 0;
  std::vector<CEnumType*> m_Building;
  std::vector<SCurrentOrd> m_CurrentOrds;
  mutable General::CBSemaphore m_OrdLock{true};
};

}  // namespace FirmwareBase
