// CDTT_DataProcessor: the loaded data type tree database of this process.
//
// The five arrays (DAI rows, DAI data, DOType rows, DAType rows, flat rows)
// are either loaded from "/main/ram/cfg/DttDB.bin" (InitFile) or attached in
// the shared region "/sdDttDataBase" that the packer fills (InitSharedData).
// A load checks every row against the arrays it refers to (DAI blocks inside
// the DAI data, type runs inside the flat rows, value offsets inside the
// owning type's instance, DAI blocks large enough for their type) and refuses
// the whole file with error 2149 when one does not fit, so the lookups and the
// access cursor never reach outside the arrays.
//
// Loading happens once on the start-up task; afterwards every operation only
// reads and may be called from any task. Results: 0 / -1, or a found flag
// with the row copied into the caller's record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CDttKeyIndex.h"
#include "CSharedData.h"
#include "DTTPath.h"
#include "DttRecords.h"

namespace FirmwareBase {

class CDTT_DataProcessor {
 public:
  static constexpr const char* kFileName = "/main/ram/cfg/DttDB.bin";
  static constexpr const char* kWriteFileName = "/dynfs/ram/cfg/DttDB.bin";
  static constexpr const char* kRegionName = "/sdDttDataBase";

  static CDTT_DataProcessor* GetInstance();

  int InitFile();
  int InitFile(const char* path);
  int InitSharedData();
  // Checks a file image in memory and attaches to it without copying (the
  // image must outlive the attachment); the same checks and reports as
  // InitFile. Used by tools and the fuzz target.
  int AttachImage(std::uint8_t* image, std::size_t length);
  int WriteFile();
  int WriteFile(const char* path);

  bool FindDAI(std::uint32_t key, SDTT_DAI& dai, std::uint32_t& index) const;
  bool FindDOType(std::uint32_t key, SDTT_DOType& type, std::uint16_t& index) const;
  bool GetDOType(std::uint16_t index, SDTT_DOType& type) const;
  bool FindDAType(std::uint32_t key, SDTT_DAType& type, std::uint16_t& index) const;
  bool GetDAType(std::uint16_t index, SDTT_DAType& type) const;
  bool GetFlatRow(std::int32_t index, SDTT_FlatType& row, std::uint32_t& lastId, std::int32_t& depth) const;
  bool FindFlatRow(std::uint16_t firstRow, const DTTPath& path, SDTT_FlatType& row, std::uint16_t& position,
                   std::int32_t& depth) const;
  // Address of the value of the named attribute inside a DAI, null when it is
  // not found or would not lie inside the DAI's block.
  std::uint8_t* GetDAIData(std::uint16_t daiKey, std::uint32_t nameId, std::uint32_t& type) const;

  static int GetValueSize(std::uint32_t type, std::uint32_t& size);
  static std::uint32_t Align4(std::uint32_t n) { return (n + 3u) & ~3u; }
  static std::uint16_t GetNewLocalStringId();

  // Back to the unloaded state: the arrays are forgotten and so is the
  // region, so the next InitSharedData looks it up by name again.
  void Clear();

  bool IsLoaded() const { return m_Arrays[kArrDoType] != nullptr; }
  const std::uint8_t* GetArray(int which) const { return m_Arrays[which]; }
  std::uint32_t GetArraySize(int which) const { return m_Sizes[which]; }
  std::uint16_t GetDOTypeCount() const { return m_DoTypeCount; }
  std::uint16_t GetDATypeCount() const { return m_DaTypeCount; }
  std::int32_t GetFlatRowCount() const { return m_FlatCount; }
  std::uint32_t GetDAICount() const { return m_DaiCount; }

  // Checks the rows of five arrays against each other; 0, or -1 with the
  // reason written into `reason`.
  static int CheckArrays(const std::uint8_t* const arrays[kArrCount], const std::uint32_t sizes[kArrCount],
                         char* reason, std::size_t reasonSize);

 private:
  CDTT_DataProcessor() = default;
  // Header checks and array bounds of a file image; 0 or -1 (reported).
  static int ParseImage(const std::uint8_t* image, std::size_t length, std::size_t offsets[kArrCount],
                        std::uint32_t sizes[kArrCount]);
  void SetCounts();

  General::CSharedData m_Region;
  std::uint8_t* m_Arrays[kArrCount] = {};
  std::uint32_t m_Sizes[kArrCount] = {};
  std::uint16_t m_DoTypeCount = 0;
  std::uint16_t m_DaTypeCount = 0;
  std::int32_t m_FlatCount = 0;
  std::uint32_t m_DaiCount = 0;
  // The first row of every key (lookups by key without a scan).
  CDttKeyIndex m_DoTypeIndex;
  CDttKeyIndex m_DaTypeIndex;
  CDttKeyIndex m_DaiIndex;
};

}  // namespace FirmwareBase
