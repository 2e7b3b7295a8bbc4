#include "CDTT_DataProcessor.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "CSharedData.h"
#include "CallError.h"
#include "DttFiles.h"
#include "IoLib.h"
#include "MemMgmt.h"
#include "Stdio.h"

namespace FirmwareBase {

namespace {

// A file longer than this cannot be a database of this system.
constexpr long kMaxFileLength = 64L * 1024 * 1024;
constexpr int kErrInconsistent = 2149;

void ReportInconsistent(const char* reason) {
  CallError(kErrInconsistent, 0, 100, "CDTT_DataProcessor error, the data base is refused: %s", reason);
}

}  // namespace

CDTT_DataProcessor* CDTT_DataProcessor::GetInstance() {
  static CDTT_DataProcessor* s_Instance = new (MemConsumer::ISDC, MemPool::NoDelete_C) CDTT_DataProcessor();
  return s_Instance;
}

void CDTT_DataProcessor::SetCounts() {
  std::uint32_t doTypes = m_Sizes[kArrDoType] / kDoTypeRowSize;
  std::uint32_t daTypes = m_Sizes[kArrDaType] / kDaTypeRowSize;
  // Type indexes are 16-bit: rows past 0xFFFF could never be addressed.
  m_DoTypeCount = static_cast<std::uint16_t>(doTypes > 0xFFFF ? 0xFFFF : doTypes);
  m_DaTypeCount = static_cast<std::uint16_t>(daTypes > 0xFFFF ? 0xFFFF : daTypes);
  m_FlatCount = static_cast<std::int32_t>(m_Sizes[kArrFlat] / kFlatRowSize);
  m_DaiCount = m_Sizes[kArrDai] / kDaiRowSize;
  m_DoTypeIndex.Build(m_Arrays[kArrDoType], m_DoTypeCount, kDoTypeRowSize, 0, false);
  m_DaTypeIndex.Build(m_Arrays[kArrDaType], m_DaTypeCount, kDaTypeRowSize, 0, false);
  m_DaiIndex.Build(m_Arrays[kArrDai], m_DaiCount, kDaiRowSize, 4, true);
}

int CDTT_DataProcessor::ParseImage(const std::uint8_t* image, std::size_t length, std::size_t offsets[kArrCount],
                                   std::uint32_t sizes[kArrCount]) {
  if (image == nullptr || length < kFileHeaderSize) {
    CallError(1822, 0, 100, nullptr);
    return -1;
  }
  if (DttBytes::U32(image) > 1) {
    CallError(1823, 0, 100, nullptr);
    return -1;
  }
  bool tooLarge = false;
  for (int i = 0; i < kArrCount; ++i) {
    sizes[i] = DttBytes::U32(image + 4 + 4 * i);
    if (sizes[i] == 0) {
      CallError(2147, 0, 100, nullptr);
      return -1;
    }
    if (sizes[i] > DTT_DATABASE_SIZE_MAX) tooLarge = true;
  }
  if (tooLarge) {
    CallError(2146, 0, 100,
              "CDTT_DataProcessor error InitFile, the data base can not be initialized because one or more sizes of "
              "the data base arrays is outside array boundary");
  }
  std::size_t at = kFileHeaderSize;
  for (int i = 0; i < kArrCount; ++i) {
    if (length - at < sizes[i]) {
      CallError(1824 + i, 0, 100, nullptr);
      return -1;
    }
    offsets[i] = at;
    at += sizes[i];
  }
  return 0;
}

int CDTT_DataProcessor::CheckArrays(const std::uint8_t* const arrays[kArrCount], const std::uint32_t sizes[kArrCount],
                                    char* reason, std::size_t reasonSize) {
  const std::uint32_t daiCount = sizes[kArrDai] / kDaiRowSize;
  const std::uint32_t doCount = sizes[kArrDoType] / kDoTypeRowSize;
  const std::uint32_t daCount = sizes[kArrDaType] / kDaTypeRowSize;
  const std::uint64_t flatCount = sizes[kArrFlat] / kFlatRowSize;

  // DAI blocks lie inside the DAI data.
  for (std::uint32_t i = 0; i < daiCount; ++i) {
    SDTT_DAI dai;
    dai.Decode(arrays[kArrDai] + i * kDaiRowSize);
    if (std::uint64_t{dai.m_DataOffset} + dai.m_Size > sizes[kArrDaiData]) {
      std::snprintf(reason, reasonSize, "DAI row %u (key %u): block %u+%u outside the DAI data of %u bytes", i,
                    dai.m_Key, dai.m_DataOffset, dai.m_Size, sizes[kArrDaiData]);
      return -1;
    }
  }

  // One type's run: inside the flat rows, every row owned by the type and
  // inside its instance, the row after the run owned by another type.
  auto checkRun = [&](const char* kind, std::uint32_t index, std::uint32_t key, std::uint16_t instanceSize,
                      std::uint16_t firstRow, std::uint32_t rowCountPlusOne) -> bool {
    if (rowCountPlusOne <= 1) return true;
    std::uint64_t rows = rowCountPlusOne - 1;
    if (firstRow == DTT_ROW_NOT_SET || firstRow + rows > flatCount) {
      std::snprintf(reason, reasonSize, "%s row %u: rows %u+%llu outside the %llu flat rows", kind, index, firstRow,
                    static_cast<unsigned long long>(rows), static_cast<unsigned long long>(flatCount));
      return false;
    }
    for (std::uint64_t r = firstRow; r < firstRow + rows; ++r) {
      SDTT_FlatType row;
      row.Decode(arrays[kArrFlat] + r * kFlatRowSize);
      if (row.m_Owner != key) {
        std::snprintf(reason, reasonSize, "flat row %llu: owner %u inside the run of %s %u",
                      static_cast<unsigned long long>(r), row.m_Owner, kind, key);
        return false;
      }
      std::uint32_t basic = 0;
      if (GetValueSize(row.m_Type, basic) == 0 && row.m_ValueSize < basic) {
        std::snprintf(reason, reasonSize, "flat row %llu: value size %u below %u of type %u",
                      static_cast<unsigned long long>(r), row.m_ValueSize, basic, row.m_Type);
        return false;
      }
      if (std::uint64_t{row.m_ValueOffset} + row.m_ValueSize > instanceSize || row.m_FcdOffset > row.m_ValueOffset) {
        std::snprintf(reason, reasonSize, "flat row %llu: value %u+%u (fc offset %u) outside the %u bytes of %s %u",
                      static_cast<unsigned long long>(r), row.m_ValueOffset, row.m_ValueSize, row.m_FcdOffset,
                      instanceSize, kind, key);
        return false;
      }
    }
    if (firstRow + rows < flatCount && DttBytes::U32(arrays[kArrFlat] + (firstRow + rows) * kFlatRowSize + 32) == key) {
      std::snprintf(reason, reasonSize, "flat row %llu: the run of %s %u goes on past its row count",
                    static_cast<unsigned long long>(firstRow + rows), kind, key);
      return false;
    }
    return true;
  };

  std::unordered_map<std::uint32_t, std::uint16_t> daTypeSizes;
  for (std::uint32_t i = 0; i < daCount; ++i) {
    SDTT_DAType t;
    t.Decode(arrays[kArrDaType] + i * kDaTypeRowSize);
    if (!checkRun("DAType", i, t.m_Key, t.m_InstanceSize, t.m_FirstRow, t.m_RowCountPlusOne)) return -1;
    daTypeSizes.emplace(t.m_Key, t.m_InstanceSize);  // the first type of a key wins, as in FindDAType
  }
  for (std::uint32_t i = 0; i < doCount; ++i) {
    SDTT_DOType t;
    t.Decode(arrays[kArrDoType] + i * kDoTypeRowSize);
    if (!checkRun("DOType", i, t.m_Key, t.m_InstanceSize, t.m_FirstRow, t.m_RowCountPlusOne)) return -1;
  }
  // A DAI's block holds a whole instance of its type.
  for (std::uint32_t i = 0; i < daiCount; ++i) {
    SDTT_DAI dai;
    dai.Decode(arrays[kArrDai] + i * kDaiRowSize);
    auto it = daTypeSizes.find(dai.m_DaTypeKey);
    if (it != daTypeSizes.end() && it->second > dai.m_Size) {
      std::snprintf(reason, reasonSize, "DAI row %u (key %u): block of %u bytes smaller than its type's %u", i,
                    dai.m_Key, dai.m_Size, it->second);
      return -1;
    }
  }
  return 0;
}

int CDTT_DataProcessor::AttachImage(std::uint8_t* image, std::size_t length) {
  if (IsLoaded()) {
    CallError(1821, 0, 100, nullptr);
    return -1;
  }
  std::size_t offsets[kArrCount];
  std::uint32_t sizes[kArrCount];
  if (ParseImage(image, length, offsets, sizes) != 0) return -1;
  const std::uint8_t* arrays[kArrCount];
  for (int i = 0; i < kArrCount; ++i) arrays[i] = image + offsets[i];
  char reason[200];
  if (CheckArrays(arrays, sizes, reason, sizeof reason) != 0) {
    ReportInconsistent(reason);
    return -1;
  }
  for (int i = 0; i < kArrCount; ++i) {
    m_Arrays[i] = image + offsets[i];
    m_Sizes[i] = sizes[i];
  }
  SetCounts();
  return 0;
}

int CDTT_DataProcessor::InitFile() { return InitFile(kFileName); }

int CDTT_DataProcessor::InitFile(const char* path) {
  if (IsLoaded()) {
    CallError(1821, 0, 100, nullptr);
    return -1;
  }
  Platform::FILE* file = nullptr;
  for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
    file = Platform::fopen(path, "rb");
    if (file == nullptr) CallError(1829, 0, 100, nullptr);
  }
  if (file == nullptr) return -1;

  // The whole file is read and checked before anything is kept, so a refused
  // file leaves nothing behind in the no-delete pool.
  long length = -1;
  if (Platform::fseek(file, 0, 2) == 0) length = Platform::ftell(file);
  Platform::fseek(file, 0, 0);
  if (length < static_cast<long>(kFileHeaderSize)) {
    Platform::fclose(file);
    CallError(1822, 0, 100, nullptr);
    return -1;
  }
  if (length > kMaxFileLength) {
    Platform::fclose(file);
    ReportInconsistent("the file is longer than any data base");
    return -1;
  }
  auto* image = new (MemConsumer::ISDC, MemPool::Common_C) std::uint8_t[static_cast<std::size_t>(length)];
  if (image == nullptr) {
    Platform::fclose(file);
    CallError(2094, 0, 100, nullptr);
    return -1;
  }
  std::size_t got = Platform::fread(image, 1, static_cast<std::size_t>(length), file);
  Platform::fclose(file);

  std::size_t offsets[kArrCount];
  std::uint32_t sizes[kArrCount];
  int result = ParseImage(image, got, offsets, sizes);
  if (result == 0) {
    const std::uint8_t* arrays[kArrCount];
    for (int i = 0; i < kArrCount; ++i) arrays[i] = image + offsets[i];
    char reason[200];
    if (CheckArrays(arrays, sizes, reason, sizeof reason) != 0) {
      ReportInconsistent(reason);
      result = -1;
    }
  }
  for (int i = 0; result == 0 && i < kArrCount; ++i) {
    m_Arrays[i] = new (MemConsumer::ISDC, MemPool::NoDelete_C) std::uint8_t[sizes[i]];
    if (m_Arrays[i] == nullptr) {
      CallError(2094 + i, 0, 100, nullptr);
      Clear();
      result = -1;
      break;
    }
    std::memcpy(m_Arrays[i], image + offsets[i], sizes[i]);
    m_Sizes[i] = sizes[i];
  }
  delete[] image;
  if (result != 0) return -1;
  SetCounts();
  return 0;
}

int CDTT_DataProcessor::InitSharedData() {
  if (IsLoaded()) {
    CallError(1816, 0, 100, nullptr);
    return -1;
  }
  void* address = nullptr;
  bool created = false;
  if (m_Region.Open(kRegionName, kSharedHeaderSize, &address, &created, false) != 0) {
    CallError(1817, 0, 100, nullptr);
    return -1;
  }
  if (address == nullptr) {
    CallError(1818, 0, 100, nullptr);
    return -1;
  }
  auto* base = static_cast<std::uint8_t*>(address);
  std::uint32_t sizes[kArrCount];
  for (int i = 0; i < kArrCount; ++i) {
    sizes[i] = DttBytes::U32(base + 4 * i);
    if (sizes[i] == 0) {
      CallError(1820, 0, 100, nullptr);
      return -1;
    }
  }
  bool tooLarge = false;
  std::uint64_t total = kSharedHeaderSize;
  std::size_t offsets[kArrCount];
  for (int i = 0; i < kArrCount; ++i) {
    if (sizes[i] > DTT_DATABASE_SIZE_MAX) tooLarge = true;
    offsets[i] = static_cast<std::size_t>(total);
    total += Align4(sizes[i]);
  }
  if (tooLarge) {
    CallError(2145, 0, 100,
              "CDTT_DataProcessor minor hint, no error, one of the data base arrays size reaches the "
              "DTT_DATABASE_SIZE_MAX boundary.  Please increase this const DTT_DATABASE_SIZE_MAX in file DTT_Types");
  }
  std::size_t regionSize = m_Region.GetSize();
  if (total > regionSize) {
    ReportInconsistent("the arrays announced by the region's header do not fit into the region");
    return -1;
  }
  const std::uint8_t* arrays[kArrCount];
  for (int i = 0; i < kArrCount; ++i) arrays[i] = base + offsets[i];
  char reason[200];
  if (CheckArrays(arrays, sizes, reason, sizeof reason) != 0) {
    ReportInconsistent(reason);
    return -1;
  }
  for (int i = 0; i < kArrCount; ++i) {
    m_Arrays[i] = base + offsets[i];
    m_Sizes[i] = sizes[i];
  }
  SetCounts();
  return 0;
}

int CDTT_DataProcessor::WriteFile() { return WriteFile(kWriteFileName); }

int CDTT_DataProcessor::WriteFile(const char* path) {
  for (int i = 0; i < kArrCount; ++i) {
    if (m_Arrays[i] == nullptr) {
      CallError(1830 + i, 0, 100, nullptr);
      return -1;
    }
  }
  MakeParentDirectory(path);
  Platform::FILE* file = Platform::fopen(path, "wb");
  if (file == nullptr) {
    CallError(1841, 0, 100, nullptr);
    return -1;
  }
  std::uint8_t header[kFileHeaderSize];
  DttBytes::Put32(header, 1);
  for (int i = 0; i < kArrCount; ++i) DttBytes::Put32(header + 4 + 4 * i, m_Sizes[i]);
  if (Platform::fwrite(header, 1, sizeof header, file) != sizeof header) {
    Platform::fclose(file);
    CallError(1835, 0, 100, nullptr);
    return -1;
  }
  for (int i = 0; i < kArrCount; ++i) {
    if (Platform::fwrite(m_Arrays[i], 1, m_Sizes[i], file) != m_Sizes[i]) {
      Platform::fclose(file);
      CallError(1836 + i, 0, 100, nullptr);
      return -1;
    }
  }
  if (Platform::fclose(file) != 0) {
    CallError(1840, 0, 100, nullptr);
    return -1;
  }
  return 0;
}

bool CDTT_DataProcessor::FindDAI(std::uint32_t key, SDTT_DAI& dai, std::uint32_t& index) const {
  if (m_Arrays[kArrDai] == nullptr) {
    CallError(1843, 0, 100, nullptr);
    return false;
  }
  // Keys compare as 16-bit values; the first row with the key wins.
  const std::int64_t i = m_DaiIndex.Find(static_cast<std::uint16_t>(key));
  if (i < 0) return false;
  dai.Decode(m_Arrays[kArrDai] + static_cast<std::size_t>(i) * kDaiRowSize);
  index = static_cast<std::uint32_t>(i);
  return true;
}

bool CDTT_DataProcessor::FindDOType(std::uint32_t key, SDTT_DOType& type, std::uint16_t& index) const {
  if (m_Arrays[kArrDoType] == nullptr || m_DoTypeCount == 0) {
    CallError(1844, 0, 100, nullptr);
    return false;
  }
  // The first row with the key wins.
  const std::int64_t i = m_DoTypeIndex.Find(key);
  if (i < 0) return false;
  type.Decode(m_Arrays[kArrDoType] + static_cast<std::size_t>(i) * kDoTypeRowSize);
  index = static_cast<std::uint16_t>(i);
  return true;
}

bool CDTT_DataProcessor::GetDOType(std::uint16_t index, SDTT_DOType& type) const {
  if (m_Arrays[kArrDoType] == nullptr) {
    CallError(1845, 0, 100, nullptr);
    return false;
  }
  if (index >= m_DoTypeCount) return false;
  type.Decode(m_Arrays[kArrDoType] + index * kDoTypeRowSize);
  return true;
}

bool CDTT_DataProcessor::FindDAType(std::uint32_t key, SDTT_DAType& type, std::uint16_t& index) const {
  if (m_Arrays[kArrDaType] == nullptr || m_DaTypeCount == 0) {
    CallError(1846, 0, 100, nullptr);
    return false;
  }
  // The first row with the key wins.
  const std::int64_t i = m_DaTypeIndex.Find(key);
  if (i < 0) return false;
  type.Decode(m_Arrays[kArrDaType] + static_cast<std::size_t>(i) * kDaTypeRowSize);
  index = static_cast<std::uint16_t>(i);
  return true;
}

bool CDTT_DataProcessor::GetDAType(std::uint16_t index, SDTT_DAType& type) const {
  if (m_Arrays[kArrDaType] == nullptr || m_Sizes[kArrDaType] == 0) {
    CallError(1847, 0, 100, nullptr);
    return false;
  }
  if (index >= m_DaTypeCount) return false;
  type.Decode(m_Arrays[kArrDaType] + index * kDaTypeRowSize);
  return true;
}

bool CDTT_DataProcessor::GetFlatRow(std::int32_t index, SDTT_FlatType& row, std::uint32_t& lastId,
                                    std::int32_t& depth) const {
  if (m_Arrays[kArrFlat] == nullptr) {
    CallError(1848, 0, 100, nullptr);
    return false;
  }
  if (index < 0 || index >= m_FlatCount) return false;
  row.Decode(m_Arrays[kArrFlat] + static_cast<std::size_t>(index) * kFlatRowSize);
  lastId = row.m_Owner;
  depth = 0;
  for (int i = 0; i < DTT_PATH_IDS && row.m_Path[i] != 0; ++i) {
    lastId = row.m_Path[i];
    depth = i + 1;
  }
  if (row.m_Owner == 0) {
    lastId = 0;
    depth = 0;
  }
  return true;
}

bool CDTT_DataProcessor::FindFlatRow(std::uint16_t firstRow, const DTTPath& path, SDTT_FlatType& row,
                                     std::uint16_t& position, std::int32_t& depth) const {
  position = 0;
  depth = 0;
  if (m_Arrays[kArrFlat] == nullptr) {
    CallError(1849, 0, 100, nullptr);
    return false;
  }
  if (path.GetCount() == 0) return false;
  std::uint32_t ids[DTTPath::kMaxElements];
  int n = path.ToIdList(ids);
  if (n < 0) {
    CallError(2148, 0, 100, nullptr);
    return false;
  }
  if (firstRow >= m_FlatCount) return false;
  const std::uint8_t* first = m_Arrays[kArrFlat] + std::size_t{firstRow} * kFlatRowSize;
  const std::uint32_t owner = DttBytes::U32(first + 32);
  const std::uint8_t* p = first;
  for (std::int32_t r = firstRow; r < m_FlatCount; ++r, p += kFlatRowSize) {
    if (DttBytes::U32(p + 32) != owner) return false;
    // Most rows differ in their first id already.
    if (DttBytes::U32(p + 36) != ids[0]) continue;
    bool match = true;
    for (int i = 1; i < n && match; ++i) match = DttBytes::U32(p + 36 + 4 * i) == ids[i];
    if (!match) continue;
    row.Decode(p);
    position = static_cast<std::uint16_t>(r - firstRow + 1);
    depth = n;
    return true;
  }
  return false;
}

std::uint8_t* CDTT_DataProcessor::GetDAIData(std::uint16_t daiKey, std::uint32_t nameId, std::uint32_t& type) const {
  SDTT_DAI dai;
  std::uint32_t daiIndex = 0;
  if (!FindDAI(daiKey, dai, daiIndex)) return nullptr;
  SDTT_DAType daType;
  std::uint16_t typeIndex = 0;
  if (!FindDAType(dai.m_DaTypeKey, daType, typeIndex)) return nullptr;
  SDTT_FlatType row;
  std::uint16_t position = 0;
  std::int32_t depth = 0;
  if (!FindFlatRow(daType.m_FirstRow, DTTPath(nameId), row, position, depth)) return nullptr;
  if (m_Arrays[kArrDaiData] == nullptr) {
    CallError(1842, 0, 100, nullptr);
    return nullptr;
  }
  // The value must lie inside the DAI's own block and the DAI data.
  const std::uint64_t end = std::uint64_t{row.m_ValueOffset} + row.m_ValueSize;
  if (end > dai.m_Size || dai.m_DataOffset + end > m_Sizes[kArrDaiData]) return nullptr;
  type = row.m_Type;
  return m_Arrays[kArrDaiData] + dai.m_DataOffset + row.m_ValueOffset;
}

int CDTT_DataProcessor::GetValueSize(std::uint32_t type, std::uint32_t& size) {
  size = 0;
  int status = 0;
  switch (type) {
    case DTT_BOOLEAN: case DTT_INT8: case DTT_INT8U: case DTT_CHECK: size = 1; break;
    case DTT_INT16: case DTT_INT16U: case DTT_QUALITY: size = 2; break;
    case DTT_INT24: case DTT_INT24U: case DTT_INT32: case DTT_INT32U: case DTT_FLOAT32: case DTT_ENUM:
    case DTT_FOLDED_ENUM: case DTT_DBPOS: case DTT_TCMD: case DTT_VISSTRING255: case DTT_UNICODE255:
    case DTT_CONFIG_STRING_ID:
      size = 4;
      break;
    case DTT_INT64: case DTT_TIMESTAMP: case DTT_ENTRY_TIME: size = 8; break;
    case DTT_OCTET64: case DTT_VISSTRING64: size = 66; break;
    case DTT_VISSTRING129: size = 131; break;
    case DTT_OBJREF: size = 32; break;
    case DTT_NONE: status = 253; break;
    case DTT_EMPTY: status = 252; break;
    case DTT_SDO: status = 251; break;
    case DTT_STRUCT: status = 250; break;
    case DTT_TRIGGER_CONDITIONS: case DTT_PACKED_LIST: status = 249; break;
    case DTT_FC_PART: status = 248; break;
    case DTT_ARRAY: status = 255; break;
    default:
      CallError(1851, 0, 100, nullptr);
      status = 254;
      break;
  }
  size = Align4(size);
  return status;
}

std::uint16_t CDTT_DataProcessor::GetNewLocalStringId() {
  static std::uint16_t s_Counter = 1;
  ++s_Counter;
  if (s_Counter > DTT_LOCAL_STRING_ID_MAX) {
    CallError(1852, 0, 100,
              "CDTT_DataProcessor fatal error function GetNewLocalStringId(), local string ID reaches maximum. Check "
              "DCF first, may increment constant value DTT_LOCAL_STRING_ID_MAX");
  }
  return s_Counter;
}

void CDTT_DataProcessor::Clear() {
  // A file's arrays stay in the no-delete pool, which keeps them for the life
  // of the process (a delete there is refused with a report).
  for (int i = 0; i < kArrCount; ++i) {
    m_Arrays[i] = nullptr;
    m_Sizes[i] = 0;
  }
  m_DoTypeCount = 0;
  m_DaTypeCount = 0;
  m_FlatCount = 0;
  m_DaiCount = 0;
  m_DoTypeIndex.Clear();
  m_DaTypeIndex.Clear();
  m_DaiIndex.Clear();
  m_Region.Close();
}

}  // namespace FirmwareBase
