#include "CEnumTypeDB.h"

#include <cstring>
#include <string>

#include "CallError.h"
#include "DttFiles.h"
#include "DttRecords.h"
#include "IoLib.h"
#include "MemMgmt.h"
#include "Stdio.h"

namespace FirmwareBase {

namespace {

constexpr std::uint32_t kMaxValuesPerType = 200;
// A data block of more values than this cannot come from one configuration.
constexpr std::uint64_t kMaxBlock = 16u * 1024 * 1024;

// Control block fields.
constexpr std::size_t kCtrlState = 0;
constexpr std::size_t kCtrlTypes = 1;
constexpr std::size_t kCtrlValues = 5;
constexpr std::size_t kCtrlTable = 9;
constexpr std::size_t kCtrlFirstType = 13;
constexpr std::size_t kCtrlFirstValue = 17;

// Type record fields.
constexpr std::size_t kTypeComplete = 0;
constexpr std::size_t kTypeId = 1;
constexpr std::size_t kTypeList = 5;
constexpr std::size_t kTypeFirstValue = 9;
constexpr std::size_t kTypeCount = 13;

void ReportImportFailed() {
  CallError(1542, 0, 100, "the import of the enum type data base from file \"ETDB.bin\" has failed");
}

}  // namespace

int CEnumVal::AttrIndex(std::uint32_t mask) {
  switch (mask) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    default: return -1;
  }
}

void CEnumVal::Set(std::uint32_t mask, std::uint32_t value) {
  int i = AttrIndex(mask);
  if (i < 0) return;
  m_Mask |= mask;
  m_Attr[i] = value;
}

CEnumType::CEnumType(std::uint32_t typeId, std::uint32_t declaredValues)
    : m_Id(typeId), m_Declared(declaredValues > kMaxValuesPerType ? kMaxValuesPerType : declaredValues) {
  m_Values.reserve(m_Declared);
}

int CEnumType::AddValue(const CEnumVal& value) {
  if (m_Complete || m_Values.size() >= m_Declared) return -1;
  m_Values.push_back(value);
  return 0;
}

int CEnumType::Close() {
  if (m_Complete) return -1;
  m_Complete = true;
  return 0;
}

CEnumTypeDB* CEnumTypeDB::GetInstance() {
  static CEnumTypeDB* s_Instance = new (MemConsumer::ISDC_FOOTPRINT, MemPool::NoDelete_C) CEnumTypeDB();
  return s_Instance;
}

CEnumTypeDB::CEnumTypeDB() {
  m_CurrentOrds.reserve(150);
  void* address = nullptr;
  bool created = false;
  if (!m_OrdLock.IsValid() || m_CtrlRegion.Open(kCtrlRegionName, kCtrlSize, &address, &created, false) != 0 ||
      address == nullptr) {
    CallError(1540, 0, 100, "construction and initialization of enum type DB has failed");
    return;
  }
  m_Ctrl = static_cast<std::uint8_t*>(address);
  if (created) std::memset(m_Ctrl, 0, kCtrlSize);
  m_Initialised = true;
}

void CEnumTypeDB::WriteCtrl(std::uint8_t state) {
  if (m_Ctrl == nullptr) return;
  m_Ctrl[kCtrlState] = state;
  DttBytes::Put32(m_Ctrl + kCtrlTypes, m_TypeCount);
  DttBytes::Put32(m_Ctrl + kCtrlValues, m_ValueCount);
  DttBytes::Put32(m_Ctrl + kCtrlTable, 0);
  DttBytes::Put32(m_Ctrl + kCtrlFirstType, static_cast<std::uint32_t>(4 * m_TypeCount));
  DttBytes::Put32(m_Ctrl + kCtrlFirstValue, static_cast<std::uint32_t>((4 + kTypeRecordSize) * m_TypeCount));
}

int CEnumTypeDB::ImportDB() { return ImportDB(kFileName); }

int CEnumTypeDB::ImportDB(const char* path) {
  Platform::FILE* file = Platform::fopen(path, "r");
  m_Initialised = false;
  if (file == nullptr || m_Ctrl == nullptr) {
    if (file != nullptr) Platform::fclose(file);
    ReportImportFailed();
    return -1;
  }
  std::uint8_t head[4 + kCtrlSize + 4];
  int result = -1;
  if (Platform::fread(head, 1, sizeof head, file) == sizeof head && DttBytes::U32(head) == kMarker) {
    std::uint32_t length = DttBytes::U32(head + 4 + kCtrlSize);
    if (length <= kMaxBlock) {
      auto* block = new (MemConsumer::ISDC_FOOTPRINT, MemPool::Common_C) std::uint8_t[length + 4u];
      if (block != nullptr) {
        if (Platform::fread(block, 1, length + 4u, file) == length + 4u && DttBytes::U32(block + length) == kMarker) {
          result = ImportBlock(head + 4, block, length, true);
        }
        delete[] block;
      }
    }
  }
  Platform::fclose(file);
  if (result != 0) {
    ReportImportFailed();
    return -1;
  }
  return 0;
}

int CEnumTypeDB::ImportImage(const std::uint8_t* image, std::size_t length) {
  m_Initialised = false;
  int result = -1;
  if (image != nullptr && m_Ctrl != nullptr && length >= 4 + kCtrlSize + 4 + 4 && DttBytes::U32(image) == kMarker) {
    std::uint64_t n = DttBytes::U32(image + 4 + kCtrlSize);
    if (n + 4 + kCtrlSize + 4 + 4 <= length && DttBytes::U32(image + 4 + kCtrlSize + 4 + n) == kMarker) {
      result = ImportBlock(image + 4, image + 4 + kCtrlSize + 4, static_cast<std::uint32_t>(n), false);
    }
  }
  if (result != 0) {
    ReportImportFailed();
    return -1;
  }
  return 0;
}

int CEnumTypeDB::ImportBlock(const std::uint8_t* ctrl, const std::uint8_t* block, std::uint32_t length,
                             bool fromFile) {
  if (ctrl[kCtrlState] == 0) return -1;
  const std::uint64_t types = DttBytes::U32(ctrl + kCtrlTypes);
  const std::uint64_t values = DttBytes::U32(ctrl + kCtrlValues);
  if ((4 + kTypeRecordSize) * types + kValueRecordSize * values != length) return -1;
  // Every type's values must lie inside the value records, one list after the other.
  std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < types; ++i) {
    sum += DttBytes::U32(block + 4 * types + i * kTypeRecordSize + kTypeCount);
    if (sum > values) return -1;
  }
  if (sum != values) return -1;
  std::uint8_t* data = nullptr;
  if (fromFile) {
    data = new (MemConsumer::ISDC_FOOTPRINT, MemPool::NoDelete_C) std::uint8_t[length > 0 ? length : 1];
  } else {
    if (m_Data == m_ImageCopy) m_Data = nullptr;
    delete[] m_ImageCopy;
    m_ImageCopy = data = new (MemConsumer::ISDC_FOOTPRINT, MemPool::Common_C) std::uint8_t[length > 0 ? length : 1];
  }
  if (data == nullptr) return -1;
  std::memcpy(data, block, length);
  m_Data = data;
  m_DataSize = length;
  m_TypeCount = static_cast<std::uint32_t>(types);
  m_ValueCount = static_cast<std::uint32_t>(values);
  std::memcpy(m_Ctrl, ctrl, kCtrlSize);
  // The file's addresses belong to its writer: offsets into the block replace them.
  std::uint32_t first = 0;
  for (std::uint32_t i = 0; i < m_TypeCount; ++i) {
    const std::uint32_t at = static_cast<std::uint32_t>(4 * m_TypeCount + i * kTypeRecordSize);
    DttBytes::Put32(m_Data + 4 * i, at);
    DttBytes::Put32(m_Data + at + kTypeFirstValue,
                    static_cast<std::uint32_t>((4 + kTypeRecordSize) * m_TypeCount + first * kValueRecordSize));
    first += DttBytes::U32(m_Data + at + kTypeCount);
  }
  WriteCtrl(m_Ctrl[kCtrlState]);
  m_Initialised = true;
  return 0;
}

void CEnumTypeDB::Clear() {
  for (CEnumType* t : m_Building) delete t;
  m_Building.clear();
  m_OrdLock.Take(-1);
  m_CurrentOrds.clear();
  m_OrdLock.Give();
  // A file's block stays in the no-delete pool; only the image copy is ours.
  m_Data = nullptr;
  delete[] m_ImageCopy;
  m_ImageCopy = nullptr;
  m_DataSize = 0;
  m_TypeCount = 0;
  m_ValueCount = 0;
  m_DataRegion.Close();
  if (m_Ctrl != nullptr) std::memset(m_Ctrl, 0, kCtrlSize);
  m_Initialised = m_Ctrl != nullptr;
}

CEnumTypeDB::STypeView CEnumTypeDB::TypeAt(int index) const {
  const std::uint8_t* rec = m_Data + 4 * m_TypeCount + static_cast<std::size_t>(index) * kTypeRecordSize;
  std::uint32_t firstOffset = DttBytes::U32(rec + kTypeFirstValue);
  std::uint32_t valuesStart = static_cast<std::uint32_t>((4 + kTypeRecordSize) * m_TypeCount);
  return STypeView{DttBytes::U32(rec + kTypeId), (firstOffset - valuesStart) / static_cast<std::uint32_t>(kValueRecordSize),
                   DttBytes::U32(rec + kTypeCount)};
}

bool CEnumTypeDB::ValueAt(std::uint32_t index, CEnumVal& value) const {
  if (index >= m_ValueCount) return false;
  const std::uint8_t* rec = m_Data + (4 + kTypeRecordSize) * m_TypeCount + std::size_t{index} * kValueRecordSize;
  value.m_Mask = DttBytes::U32(rec);
  for (int i = 0; i < 6; ++i) value.m_Attr[i] = DttBytes::U32(rec + 4 + 4 * i);
  return true;
}

int CEnumTypeDB::FindEnumType(std::uint32_t typeId) const {
  if (!m_Initialised || m_Data == nullptr) return -1;
  for (std::uint32_t i = 0; i < m_TypeCount; ++i) {
    if (TypeAt(static_cast<int>(i)).id == typeId) return static_cast<int>(i);
  }
  return -1;
}

int CEnumTypeDB::FindValueIndex(const STypeView& type, std::int32_t ord) const {
  if (ord == kEnumNoOrd) return -1;
  for (std::uint32_t i = 0; i < type.count; ++i) {
    CEnumVal v;
    if (ValueAt(type.firstValue + i, v) && v.GetOrd() == ord) return static_cast<int>(i);
  }
  return -1;
}

int CEnumTypeDB::GetValue(int typeIndex, std::int32_t ord, std::uint32_t mask, std::uint32_t& value) const {
  if (typeIndex < 0 || static_cast<std::uint32_t>(typeIndex) >= m_TypeCount) return -1;
  const std::uint8_t* rec = m_Data + 4 * m_TypeCount + static_cast<std::size_t>(typeIndex) * kTypeRecordSize;
  if (rec[kTypeComplete] == 0) return -1;
  STypeView type = TypeAt(typeIndex);
  int i = FindValueIndex(type, ord);
  int attr = CEnumVal::AttrIndex(mask);
  CEnumVal v;
  if (i < 0 || attr < 0 || !ValueAt(type.firstValue + static_cast<std::uint32_t>(i), v) || (v.m_Mask & mask) == 0)
    return -1;
  value = v.m_Attr[attr];
  return 0;
}

std::int32_t CEnumTypeDB::GetFirstOrd(int typeIndex) const {
  STypeView type = TypeAt(typeIndex);
  CEnumVal v;
  return type.count > 0 && ValueAt(type.firstValue, v) ? v.GetOrd() : kEnumNoOrd;
}

std::int32_t CEnumTypeDB::GetLastOrd(int typeIndex) const {
  STypeView type = TypeAt(typeIndex);
  CEnumVal v;
  return type.count > 0 && ValueAt(type.firstValue + type.count - 1, v) ? v.GetOrd() : kEnumNoOrd;
}

std::int32_t CEnumTypeDB::GetNextOrd(int typeIndex, std::int32_t ord) const {
  STypeView type = TypeAt(typeIndex);
  int i = FindValueIndex(type, ord);
  if (i < 0) return kEnumNoOrd;
  CEnumVal v;
  std::uint32_t next = static_cast<std::uint32_t>(i) + 1 < type.count ? static_cast<std::uint32_t>(i) + 1 : 0;
  return ValueAt(type.firstValue + next, v) ? v.GetOrd() : kEnumNoOrd;
}

std::int32_t CEnumTypeDB::GetPrevOrd(int typeIndex, std::int32_t ord) const {
  STypeView type = TypeAt(typeIndex);
  int i = FindValueIndex(type, ord);
  if (i < 0) return kEnumNoOrd;
  CEnumVal v;
  std::uint32_t prev = i > 0 ? static_cast<std::uint32_t>(i) - 1 : type.count - 1;
  return ValueAt(type.firstValue + prev, v) ? v.GetOrd() : kEnumNoOrd;
}

void CEnumTypeDB::RecordOrd(std::uintptr_t context, std::uint32_t typeId, std::int32_t ord) {
  m_OrdLock.Take(-1);
  bool found = false;
  for (auto it = m_CurrentOrds.rbegin(); it != m_CurrentOrds.rend() && !found; ++it) {
    if (it->context == context && it->typeId == typeId) {
      it->ord = ord;
      found = true;
    }
  }
  if (!found) m_CurrentOrds.push_back(SCurrentOrd{typeId, ord, context});
  m_OrdLock.Give();
}

std::int32_t CEnumTypeDB::CurrentOrd(std::uintptr_t context, std::uint32_t typeId) const {
  m_OrdLock.Take(-1);
  std::int32_t ord = kEnumNoOrd;
  for (auto it = m_CurrentOrds.rbegin(); it != m_CurrentOrds.rend(); ++it) {
    if (it->context == context && it->typeId == typeId) {
      ord = it->ord;
      break;
    }
  }
  m_OrdLock.Give();
  return ord;
}

int CEnumTypeDB::GetEnumValue(int mode, std::uint32_t typeId, std::int32_t ord, std::uint32_t mask,
                              std::uint32_t& value, std::uintptr_t context) {
  if (!m_Initialised || m_Ctrl == nullptr || m_Ctrl[kCtrlState] == 0) return -1;
  int type = FindEnumType(typeId);
  if (type < 0) return -1;
  std::int32_t current = CurrentOrd(context, typeId);
  switch (mode) {
    case 0: current = ord; break;
    case 1: current = GetFirstOrd(type); break;
    case 2: current = (current == GetLastOrd(type)) ? GetFirstOrd(type) : GetNextOrd(type, current); break;
    case 3: current = (current == GetFirstOrd(type)) ? GetLastOrd(type) : GetPrevOrd(type, current); break;
    case 4: current = GetLastOrd(type); break;
    default: return -1;
  }
  RecordOrd(context, typeId, current);
  return GetValue(type, current, mask, value);
}

std::int32_t CEnumTypeDB::FindOrdByField(std::uint32_t typeId, std::uint32_t mask, std::uint32_t value) const {
  if (!m_Initialised || m_Ctrl == nullptr || m_Ctrl[kCtrlState] == 0) return kEnumNoOrd;
  if (mask != 1 && mask != 4 && mask != 32) return kEnumNoOrd;
  int type = FindEnumType(typeId);
  if (type < 0) return kEnumNoOrd;
  std::uint32_t count = TypeAt(type).count;
  std::int32_t ord = GetFirstOrd(type);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t attr = 0;
    if (GetValue(type, ord, mask, attr) != 0) return kEnumNoOrd;
    if (attr == value) return ord;
    ord = GetNextOrd(type, ord);
  }
  return kEnumNoOrd;
}

std::uint32_t CEnumTypeDB::GetValueCount(std::uint32_t typeId) const {
  int type = FindEnumType(typeId);
  return type < 0 ? 0 : TypeAt(type).count;
}

int CEnumTypeDB::AddEnumType(CEnumType* type) {
  if (!m_Initialised || m_Ctrl == nullptr || m_Ctrl[kCtrlState] != 0 || type == nullptr) return -1;
  m_Building.push_back(type);
  ++m_TypeCount;
  DttBytes::Put32(m_Ctrl + kCtrlTypes, m_TypeCount);
  return 0;
}

int CEnumTypeDB::Finalize() { return Finalize(kFileName); }

int CEnumTypeDB::Finalize(const char* path) {
  if (!m_Initialised || m_Ctrl == nullptr || m_Ctrl[kCtrlState] != 0) return -1;
  m_TypeCount = static_cast<std::uint32_t>(m_Building.size());
  m_ValueCount = 0;
  for (CEnumType* t : m_Building) m_ValueCount += static_cast<std::uint32_t>(t->GetValues().size());
  const std::uint32_t size =
      static_cast<std::uint32_t>((4 + kTypeRecordSize) * m_TypeCount + kValueRecordSize * m_ValueCount);
  void* address = nullptr;
  bool created = false;
  if (m_DataRegion.Open(kDataRegionName, size > 0 ? size : 4, &address, &created, false) != 0 || address == nullptr ||
      !created) {
    return -1;
  }
  auto* data = static_cast<std::uint8_t*>(address);
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < m_TypeCount; ++i) {
    const CEnumType* t = m_Building[i];
    const std::size_t at = 4 * m_TypeCount + i * kTypeRecordSize;
    DttBytes::Put32(data + 4 * i, static_cast<std::uint32_t>(at));
    std::uint8_t* rec = data + at;
    rec[kTypeComplete] = t->IsComplete() ? 1 : 0;
    DttBytes::Put32(rec + kTypeId, t->GetId());
    DttBytes::Put32(rec + kTypeList, 0);
    DttBytes::Put32(rec + kTypeFirstValue,
                    static_cast<std::uint32_t>((4 + kTypeRecordSize) * m_TypeCount + value * kValueRecordSize));
    DttBytes::Put32(rec + kTypeCount, static_cast<std::uint32_t>(t->GetValues().size()));
    for (const CEnumVal& v : t->GetValues()) {
      std::uint8_t* vr = data + (4 + kTypeRecordSize) * m_TypeCount + std::size_t{value} * kValueRecordSize;
      DttBytes::Put32(vr, v.m_Mask);
      for (int k = 0; k < 6; ++k) DttBytes::Put32(vr + 4 + 4 * k, v.m_Attr[k]);
      ++value;
    }
  }
  for (CEnumType* t : m_Building) delete t;
  m_Building.clear();
  m_Data = data;
  m_DataSize = size;
  WriteCtrl(1);

  MakeParentDirectory(path);
  Platform::FILE* file = Platform::fopen(path, "wb");
  bool ok = file != nullptr;
  std::uint8_t word[4];
  DttBytes::Put32(word, kMarker);
  ok = ok && Platform::fwrite(word, 1, 4, file) == 4;
  ok = ok && Platform::fwrite(m_Ctrl, 1, kCtrlSize, file) == kCtrlSize;
  DttBytes::Put32(word, size);
  ok = ok && Platform::fwrite(word, 1, 4, file) == 4;
  ok = ok && Platform::fwrite(data, 1, size, file) == size;
  DttBytes::Put32(word, kMarker);
  ok = ok && Platform::fwrite(word, 1, 4, file) == 4;
  if (file != nullptr && Platform::fclose(file) != 0) ok = false;
  if (!ok) {
    CallError(1541, 0, 100, "the export of the enum type data base to a file \"ETDB.bin\" has failed");
    return -1;
  }
  return 0;
}

}  // namespace FirmwareBase
