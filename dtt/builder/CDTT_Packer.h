// CDTT_Packer: the producer's store of the data type tree database.
//
// The builder (CDTT_Startup::AddDOTypeNode / AddDATypeNode) appends types,
// their children and the data-attribute instances (DAIs) that carry the
// children's configuration values; MoveToSharedData then works out instance
// sizes, flat rows, functionally constrained data and valKinds, and packs
// everything into the shared region "/sdDttDataBase" in the layout the
// module reads. One store per process; it runs on one task.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "DttRecords.h"

namespace FirmwareBase {

// A child of a type: a DA or SDO of a DOType, or a BDA of a DAType.
struct SDTT_Child {
  std::uint32_t m_NameId = 0;
  std::uint32_t m_Type = 0;          // DTT type code; 31 for an array
  std::uint32_t m_TypeRef = 0;       // DAType key, DOType key or enumeration type id
  std::uint16_t m_Size = DTT_SIZE_NOT_SET;
  std::uint16_t m_DaiKey = 0;        // DAI with the child's special attributes
  std::uint16_t m_Count = 0;         // array element count
  std::uint32_t m_ElementType = 0;   // element type code of an array
  std::uint32_t m_Rows = 0;          // flat rows the child contributes (set by the packer)
  std::uint32_t m_Fc = 0;            // DA only
  std::uint32_t m_ValKind = 0;
  std::uint32_t m_SourceLine = 0;    // line of its SCL element (0: not read from XML text), for the reports
};

class CDTT_Packer {
 public:
  static CDTT_Packer* GetInstance();

  // -1 when a type of that key is there already. The line is the SCL
  // element's (0: none), named by the reports about the type.
  int AddDOType(std::uint32_t key, std::uint16_t specialDaiKey, std::uint32_t sourceLine = 0);
  int AddDAType(std::uint32_t key, std::uint32_t sourceLine = 0);
  // The source line a type was added with; 0 for none or an unknown type.
  std::uint32_t GetTypeLine(std::uint32_t key, bool doType) const;
  bool HasDAType(std::uint32_t key) const { return m_DaTypeIndex.count(key) != 0; }
  bool HasDOType(std::uint32_t key) const { return m_DoTypeIndex.count(key) != 0; }
  int AddDA(std::uint32_t doTypeKey, const SDTT_Child& da);
  int AddBDA(std::uint32_t daTypeKey, const SDTT_Child& bda);
  int AddDAI(std::uint16_t key, std::uint32_t daTypeKey);
  int SetDAIData32(std::uint16_t key, std::uint32_t nameId, std::uint32_t value);
  int SetDAIData16(std::uint16_t key, std::uint32_t nameId, std::uint16_t value);
  int SetDAIDataInt16(std::uint16_t key, std::uint32_t nameId, std::int16_t value);
  // Instance size of a DAType with basic and structured members only; -1 on failure.
  int GetDATypeSize(std::uint32_t daTypeKey) const;
  // Ids the builder registered itself (accepted by the dynamic-id check).
  void AcceptDynamicId(std::int32_t id);

  // Resolves the store and packs it into an image of the region layout
  // (20-byte header, the five arrays each at a 4-aligned offset); 0 / -1.
  int BuildImage(std::vector<std::uint8_t>& image);
  // The same content in the file layout of "DttDB.bin" (version 1); 0 / -1.
  int BuildFileImage(std::vector<std::uint8_t>& file);
  // BuildImage, copy into "/sdDttDataBase" (which must be new) and clear; 0 / -1.
  int MoveToSharedData();
  // Why the last BuildImage failed: the type and child its first report
  // names ("phsB of DOType T_WYE refers to DOType T_CMV_B, which does not
  // exist (SDO at line 32)"); empty when it did not fail on a type.
  const std::string& GetFailure() const { return m_Failure; }
  void Clear();

 private:
  CDTT_Packer() = default;
  struct SType {
    std::uint32_t m_Key = 0;
    std::uint32_t m_Kind = 0;  // 2 DOType, 3 DAType
    std::uint16_t m_DaiKey = 0;
    std::vector<SDTT_Child> m_Children;
    std::uint32_t m_FirstChild = 0;
    std::uint16_t m_Size = DTT_SIZE_NOT_SET;
    std::uint32_t m_Rows = 0;
    std::uint32_t m_FirstRow = 0;
    int m_State = 0;  // 0 not resolved, 1 resolving, 2 resolved
    std::uint32_t m_SourceLine = 0;
  };
  struct SDai {
    std::uint16_t m_Key = 0;
    std::uint32_t m_DaTypeKey = 0;
    std::vector<std::uint8_t> m_Block;
  };

  SType* FindType(std::uint32_t key, std::uint32_t kind);
  const SType* FindType(std::uint32_t key, std::uint32_t kind) const;
  SDai* FindDai(std::uint16_t key);
  // Appends a child to a type unless the type has one of that name; 0 / -1.
  int AppendChild(std::uint32_t typeKey, std::uint32_t kind, const SDTT_Child& child);
  int GetBDAOffset(std::uint32_t daTypeKey, std::uint32_t nameId, std::uint32_t& offset, std::uint32_t& type) const;
  std::uint8_t* DaiPlace(std::uint16_t key, std::uint32_t nameId, std::uint32_t& type);
  // Reports a type the store cannot be packed with (error id, the reason
  // after the report's prefix) and keeps the first reason of a build.
  void Refuse(int errorId, const std::string& reason);
  int ResolveType(SType& type, int depth);
  int ResolveChild(SDTT_Child& child, int depth, const SType& owner);
  int EmitRows(const SType& type, std::uint32_t owner, const std::uint32_t* path, int depth, std::uint32_t offset,
               std::uint32_t fc, std::uint32_t valKind, std::vector<SDTT_FlatType>& rows);
  int EmitChild(const SDTT_Child& child, std::uint32_t owner, const std::uint32_t* path, int depth,
                std::uint32_t offset, std::uint32_t fc, std::uint32_t valKind, std::vector<SDTT_FlatType>& rows);
  void CheckDynamicIds(const std::vector<SDTT_FlatType>& rows) const;

  std::vector<SType> m_DoTypes;
  std::vector<SType> m_DaTypes;
  std::unordered_map<std::uint32_t, std::size_t> m_DoTypeIndex;
  std::unordered_map<std::uint32_t, std::size_t> m_DaTypeIndex;
  std::vector<SDai> m_Dais;
  std::unordered_map<std::uint16_t, std::size_t> m_DaiIndex;
  std::uint32_t m_ChildTotal = 0;
  std::vector<std::int32_t> m_DynamicIds;
  std::string m_Failure;
};

}  // namespace FirmwareBase
