#include "CDTT_Access.h"

#include <cstring>
#include <string>

#include "CDTT_DataProcessor.h"
#include "CDTT_ValueContainer.h"
#include "CEnumTypeDB.h"
#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "CallError.h"

namespace FirmwareBase {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;

namespace {

CDTT_DataProcessor* Db() { return CDTT_DataProcessor::GetInstance(); }

std::uint32_t Sid(const char* text) {
  return static_cast<std::uint32_t>(CStringIdConverter::GetInstance()->GetSclStringId(text));
}

bool IsTypeRoot(std::uint32_t type) {
  return type == DTT_SDO || type == DTT_STRUCT || type == DTT_FC_PART || type == DTT_ARRAY;
}

bool IsDoRoot(std::uint32_t type) { return type == DTT_SDO || type == DTT_FC_PART || type == DTT_ARRAY; }

std::uint32_t FoldRoot(std::uint32_t type, std::uint32_t& kind) {
  kind = 0;
  if (type == DTT_DBPOS || type == DTT_TCMD || type == DTT_CHECK) {
    kind = type;
    return DTT_FOLDED_ENUM;
  }
  return type;
}

}  // namespace

int CDTT_Access::Init(const IDTT_Container& container) {
  m_Current.m_Size = 0;
  void* data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t key = 0;
  std::uint32_t type = 0;
  std::uint32_t enumType = 0;
  std::uint32_t fc = 0;
  if (container.GetDataPtr(&data) != 0 || container.GetSize(size) != 0 || container.GetKey(key) != 0 ||
      container.GetType(type) != 0 || container.GetEnumTypeId(enumType) != 0 || container.GetFc(fc) != 0) {
    return -1;
  }
  m_Root = SDTT_ElementRef{data, size, FoldRoot(type, m_EnumKind), key};
  m_TypeRef = enumType;
  m_RootFc = fc;
  if ((reinterpret_cast<std::uintptr_t>(data) & 3u) != 0) {
    CallError(1782, 0, 100, nullptr);
    m_Root = SDTT_ElementRef{};
    return -1;
  }
  m_FcFirst = m_FcCount = m_ArrayFirst = m_ArrayCount = m_ArrayRowSize = m_ArrayBase = 0;
  m_FcPartSize = m_FcBase = 0;
  BackToRoot();
  m_CurrentFc = 0;
  m_ValKind = 0;
  m_RootDaiKey = 0;
  m_CurrentDaiKey = 0;

  Orvanta::Korvelan::Scl::tBinDataVarLength compressed;
  DTTPath local;
  bool hasPath = false;
  if (container.GetPath(compressed) == 0 && !compressed.IsEmpty() && compressed.GetLength() > 0) {
    Orvanta::Korvelan::Scl::tCompressedPath cp;
    cp.Assign(compressed);
    CNumIdPath ids;
    if (ids.SetFromCompressedPath(cp)) {
      for (int i = 0; i < ids.GetCount(); ++i) {
        if (local.Append(static_cast<std::uint32_t>(ids.GetElement(i).ids[0])) != 0) return -1;
      }
      hasPath = ids.GetCount() > 0;
    }
  }
  LoadChildInfo();
  if (m_Root.m_Type == DTT_ARRAY) {
    m_Attaching = true;
    const bool found = hasPath && GotoPath(local) != 0;
    m_Attaching = false;
    if (!found) return -1;
    LoadArrayRange();
    std::uint16_t configured = 0;
    if (GetArrayCount(configured) != 0) return -1;
    m_Current = m_Root;
    if (m_Root.m_Size != m_ArrayRowSize) {
      m_Current.m_Size = m_ArrayRowSize;
      return -1;
    }
    if (m_ArrayCount == 0) return -1;
  } else if (m_Root.m_Type == DTT_FC_PART) {
    m_Attaching = true;
    const bool found = !hasPath || GotoPath(local) != 0;
    m_Attaching = false;
    if (!found) return -1;
    LoadFcRange();
    m_Current = m_Root;
    if (m_Root.m_Size != m_FcPartSize) {
      m_Current.m_Size = m_FcPartSize;
      return -1;
    }
    if (m_FcCount == 0) return -1;
  } else if (m_Current.m_Size != m_ExpectedSize) {
    m_Current.m_Size = m_ExpectedSize;
    return -1;
  }
  return m_Root.m_Value != nullptr && m_Root.m_Size != 0 && m_ChildCount != 0 ? 0 : -1;
}

int CDTT_Access::InitByRef(const SDTT_ElementRef& ref) {
  m_Current.m_Size = 0;
  m_Root = ref;
  m_Root.m_Type = FoldRoot(ref.m_Type, m_EnumKind);
  m_TypeRef = 0;
  m_RootFc = 0;
  m_RootDaiKey = 0;
  m_CurrentDaiKey = 0;
  m_FcFirst = m_FcCount = m_ArrayFirst = m_ArrayCount = m_ArrayRowSize = m_ArrayBase = 0;
  m_FcPartSize = m_FcBase = 0;
  BackToRoot();
  m_CurrentFc = 0;
  m_ValKind = 0;
  LoadChildInfo();
  if (m_Current.m_Size != m_ExpectedSize) {
    m_Current.m_Size = m_ExpectedSize;
    return -1;
  }
  return m_Root.m_Value != nullptr && m_Root.m_Size != 0 && m_ChildCount != 0 ? 0 : -1;
}

void CDTT_Access::BackToRoot() {
  m_Current = m_Root;
  m_Depth = 0;
  m_ChildIndex = 0;
  m_Path.Clear();
  m_Path.Append(m_Root.m_Key);
  m_CurrentDaiKey = m_RootDaiKey;
}

void CDTT_Access::LoadChildInfo() {
  m_ChildCount = 0;
  m_ExpectedSize = 0;
  if (IsDoRoot(m_Current.m_Type)) {
    SDTT_DOType t;
    if (Db()->IsLoaded() && Db()->FindDOType(m_Current.m_Key, t, m_TypeIndex)) {
      m_RootDaiKey = m_CurrentDaiKey = t.m_DaiKey;
      if (t.m_RowCountPlusOne != 0) {
        m_ChildCount = t.m_RowCountPlusOne - 1;
        m_ExpectedSize = t.m_InstanceSize;
      }
    }
  } else if (m_Current.m_Type == DTT_STRUCT) {
    SDTT_DAType t;
    if (Db()->IsLoaded() && Db()->FindDAType(m_Current.m_Key, t, m_TypeIndex)) {
      if (t.m_RowCountPlusOne != 0) {
        m_ChildCount = t.m_RowCountPlusOne - 1;
        m_ExpectedSize = t.m_InstanceSize;
      }
    }
  } else {
    m_ChildCount = 1;
    m_ExpectedSize = m_Current.m_Size;
  }
}

int CDTT_Access::FirstRowOfRoot(std::uint16_t& first) const {
  if (IsDoRoot(m_Root.m_Type)) {
    SDTT_DOType t;
    if (!Db()->GetDOType(m_TypeIndex, t)) return -1;
    first = t.m_FirstRow;
    return 0;
  }
  SDTT_DAType t;
  if (!Db()->GetDAType(m_TypeIndex, t)) return -1;
  first = t.m_FirstRow;
  return 0;
}

void CDTT_Access::LoadFcRange() {
  m_FcFirst = m_FcCount = m_FcBase = m_FcPartSize = 0;
  std::uint16_t first = 0;
  if (m_RootFc == 0 || m_TypeIndex == 0xFFFF || FirstRowOfRoot(first) != 0) return;
  bool started = false;
  for (std::uint32_t n = m_ChildIndex > 0 ? m_ChildIndex : 1; n <= m_ChildCount; ++n) {
    SDTT_FlatType row;
    std::uint32_t last = 0;
    std::int32_t depth = 0;
    if (!Db()->GetFlatRow(first + static_cast<std::int32_t>(n) - 1, row, last, depth)) break;
    if (row.m_Fc != m_RootFc) {
      if (started) break;
      continue;
    }
    if (!started) {
      started = true;
      m_FcFirst = n - 1;
      m_FcBase = row.m_ValueOffset;
    }
    ++m_FcCount;
    m_FcPartSize = row.m_FcdOffset + row.m_ValueSize;
  }
}

void CDTT_Access::LoadArrayRange() {
  m_ArrayFirst = m_ArrayCount = m_ArrayRowSize = m_ArrayBase = 0;
  std::uint16_t first = 0;
  if (m_TypeIndex == 0xFFFF || m_Depth == 0 || FirstRowOfRoot(first) != 0) return;
  bool started = false;
  for (std::uint32_t n = m_ChildIndex > 0 ? m_ChildIndex : 1; n <= m_ChildCount; ++n) {
    SDTT_FlatType row;
    std::uint32_t last = 0;
    std::int32_t depth = 0;
    if (!Db()->GetFlatRow(first + static_cast<std::int32_t>(n) - 1, row, last, depth)) break;
    const bool match = m_Depth <= DTT_PATH_IDS && row.m_Path[m_Depth - 1] == m_Current.m_Key;
    if (!match) {
      if (started) break;
      continue;
    }
    if (!started) {
      started = true;
      m_ArrayFirst = n - 1;
      m_ArrayRowSize = row.m_ValueSize;
      m_ArrayBase = row.m_ValueOffset;
    }
    ++m_ArrayCount;
  }
}

bool CDTT_Access::SelectRow(const SDTT_FlatType& row) {
  std::uint32_t base = 0;
  if (m_Root.m_Type == DTT_FC_PART) base = m_FcBase;
  if (m_Root.m_Type == DTT_ARRAY) base = m_ArrayBase;
  if (m_Attaching) {
    // Only the row is looked up while the cursor is being attached.
    m_Current.m_Type = row.m_Type;
    m_Current.m_Size = row.m_ValueSize;
    m_CurrentDaiKey = row.m_DaiKey;
    return true;
  }
  if (row.m_ValueOffset < base) return false;
  const std::uint64_t rel = row.m_ValueOffset - base;
  // The element must lie inside the value the cursor was attached to.
  if (rel + row.m_ValueSize > m_Root.m_Size) return false;
  m_Current.m_Value = static_cast<std::uint8_t*>(m_Root.m_Value) + rel;
  m_Current.m_Size = row.m_ValueSize;
  m_Current.m_Type = row.m_Type;
  m_TypeRef = row.m_TypeRef;
  m_EnumKind = row.m_UnfoldedType;
  m_CurrentDaiKey = row.m_DaiKey;
  m_ValKind = row.m_ValKind;
  return true;
}

int CDTT_Access::GotoChild(std::uint32_t n) {
  if (m_Root.m_Type == 0) return 0;
  if (m_ChildCount == 0 || n == 0 || m_TypeIndex == 0xFFFF) {
    const bool invalidType = m_TypeIndex == 0xFFFF;
    const bool noChildren = m_ChildCount == 0;
    BackToRoot();
    m_TypeRef = 0;
    if (n == 0 && !noChildren) {
      m_CurrentFc = 0;
      m_ValKind = 0;
    } else if (invalidType && !noChildren) {
      m_CurrentFc = m_RootFc;
      m_ValKind = 0;
    }
    return 0;
  }
  if (n > m_ChildCount) return -1;
  if (!IsTypeRoot(m_Root.m_Type)) return static_cast<int>(m_ChildIndex);
  std::uint16_t first = 0;
  if (FirstRowOfRoot(first) != 0) return 0;
  SDTT_FlatType row;
  std::uint32_t last = 0;
  std::int32_t depth = 0;
  if (!Db()->GetFlatRow(first + static_cast<std::int32_t>(n) - 1, row, last, depth)) return 0;
  std::int32_t list[9] = {static_cast<std::int32_t>(row.m_Owner)};
  for (int i = 0; i < DTT_PATH_IDS; ++i) list[i + 1] = static_cast<std::int32_t>(row.m_Path[i]);
  DTTPath path;
  if (!path.FromIdList(list)) return 0;
  if (!SelectRow(row)) return 0;
  m_ChildIndex = n;
  m_Current.m_Key = last;
  m_Depth = static_cast<std::uint32_t>(depth);
  m_CurrentFc = row.m_Fc;
  m_Path = path;
  return static_cast<int>(n);
}

int CDTT_Access::GotoPath(const DTTPath& path) {
  if (m_Root.m_Type == 0) return 0;
  if (m_ChildCount == 0 || path.GetCount() == 0) {
    BackToRoot();
    return 0;
  }
  // The root's type: the row found when the cursor was attached, as long as
  // it still holds the root's key, else the lookup by key.
  std::uint16_t first = 0;
  if (IsDoRoot(m_Root.m_Type)) {
    SDTT_DOType t;
    if (!(m_TypeIndex != 0xFFFF && Db()->GetDOType(m_TypeIndex, t) && t.m_Key == m_Root.m_Key) &&
        !Db()->FindDOType(m_Root.m_Key, t, m_TypeIndex)) {
      return 0;
    }
    first = t.m_FirstRow;
  } else if (m_Root.m_Type == DTT_STRUCT) {
    SDTT_DAType t;
    if (!(m_TypeIndex != 0xFFFF && Db()->GetDAType(m_TypeIndex, t) && t.m_Key == m_Root.m_Key) &&
        !Db()->FindDAType(m_Root.m_Key, t, m_TypeIndex)) {
      return 0;
    }
    first = t.m_FirstRow;
  } else {
    return 0;
  }
  SDTT_FlatType row;
  std::uint16_t position = 0;
  std::int32_t depth = 0;
  if (!Db()->FindFlatRow(first, path, row, position, depth) || position > m_ChildCount || !SelectRow(row)) {
    BackToRoot();
    return 0;
  }
  m_ChildIndex = position;
  const DTTPath::SElement& lastElement = path.GetElement(static_cast<int>(path.GetCount()) - 1);
  m_Current.m_Key = lastElement.m_Index != -1 ? DTT_ARRAY_INDEX_BASE + static_cast<std::uint32_t>(lastElement.m_Index)
                                              : lastElement.m_NameId;
  m_Depth = static_cast<std::uint32_t>(depth);
  m_CurrentFc = m_RootFc;
  m_Path.Clear();
  m_Path.Append(m_Root.m_Key);
  for (std::uint32_t i = 0; i < path.GetCount(); ++i) m_Path.AppendElement(path.GetElement(static_cast<int>(i)));
  return position;
}

void* CDTT_Access::GotoPathTyped(const DTTPath& path, std::uint32_t type, int& error) {
  error = -1;
  if (GotoPath(path) <= 0 || m_Current.m_Type != type) return nullptr;
  error = 0;
  return m_Current.m_Value;
}

std::uint32_t CDTT_Access::GetNameId() const {
  // An index step is 0x40000000 + index; negative (dynamic) string ids are names.
  if ((m_Current.m_Key & 0xC0000000u) == DTT_ARRAY_INDEX_BASE) return Sid("ARRAY");
  return m_Current.m_Key;
}

std::uint32_t CDTT_Access::GetFc() const {
  if (m_Root.m_Type != DTT_SDO) return m_RootFc;
  if (m_RootFc == Sid("SE") && m_CurrentFc == Sid("SG")) return m_RootFc;
  return m_CurrentFc;
}

int CDTT_Access::GetRelativePath(DTTPath& out) const {
  for (std::uint32_t i = 1; i < m_Path.GetCount(); ++i) {
    if (out.AppendElement(m_Path.GetElement(static_cast<int>(i))) != 0) return -1;
  }
  return 0;
}

int CDTT_Access::GetArrayCount(std::uint16_t& count) const {
  if (m_CurrentDaiKey == 0 || m_Current.m_Type != DTT_ARRAY) return -1;
  std::uint32_t type = 0;
  const std::uint8_t* p = Db()->GetDAIData(m_CurrentDaiKey, Sid("count"), type);
  if (p == nullptr || type != DTT_INT16U) return -1;
  count = DttBytes::U16(p);
  return 0;
}

int CDTT_Access::GetTextRef(std::uint16_t out[2]) const {
  if (m_CurrentDaiKey == 0) return -1;
  std::uint32_t t1 = 0;
  std::uint32_t t2 = 0;
  const std::uint8_t* sid = Db()->GetDAIData(m_CurrentDaiKey, Sid("kor5_textRef_Sid"), t1);
  const std::uint8_t* nr = Db()->GetDAIData(m_CurrentDaiKey, Sid("kor5_textRef_Nr"), t2);
  if (sid == nullptr || nr == nullptr || t1 != DTT_INT16 || t2 != DTT_INT16U) return -1;
  out[0] = DttBytes::U16(sid);
  out[1] = DttBytes::U16(nr);
  return 0;
}

std::uint32_t CDTT_Access::GetConfigValue(std::uint32_t nameId) const {
  if (m_CurrentDaiKey == 0) return 0;
  std::uint32_t type = 0;
  const std::uint8_t* p = Db()->GetDAIData(m_CurrentDaiKey, nameId, type);
  return p != nullptr && type == DTT_CONFIG_STRING_ID ? DttBytes::U32(p) : 0;
}

int CDTT_Access::GetEnumTypeId(int& id) const {
  const std::uint32_t t = m_Current.m_Type;
  if (t != DTT_BOOLEAN && t != DTT_ENUM && t != DTT_FOLDED_ENUM) return -1;
  id = static_cast<int>(m_TypeRef);
  return 0;
}

int CDTT_Access::GetTypeRef(int& ref) const {
  const std::uint32_t t = m_Current.m_Type;
  if (t != DTT_SDO && t != DTT_STRUCT && t != DTT_ENUM) return -1;
  ref = static_cast<int>(m_TypeRef);
  return 0;
}

int CDTT_Access::GetEnumKind(int& kind) const {
  if (m_Current.m_Type != DTT_FOLDED_ENUM) return -1;
  kind = static_cast<int>(m_EnumKind);
  return 0;
}

bool CDTT_Access::InRange() const {
  if (m_Root.m_Type == DTT_FC_PART) return m_ChildIndex >= m_FcFirst + 1 && m_ChildIndex < m_FcFirst + m_FcCount + 1;
  if (m_Root.m_Type == DTT_ARRAY)
    return m_ChildIndex >= m_ArrayFirst + 1 && m_ChildIndex < m_ArrayFirst + m_ArrayCount + 1;
  return true;
}

std::uint8_t* CDTT_Access::Place(std::initializer_list<std::uint32_t> types, std::uint32_t width) const {
  if (m_Root.m_Type == 0 || m_Current.m_Value == nullptr || !InRange() || m_Current.m_Size < width) return nullptr;
  for (std::uint32_t t : types)
    if (t == m_Current.m_Type) return static_cast<std::uint8_t*>(m_Current.m_Value);
  return nullptr;
}

int CDTT_Access::GetEnumText(std::uint32_t mask, std::uint32_t& out) {
  std::uint8_t* p = Place({DTT_ENUM, DTT_FOLDED_ENUM}, 4);
  if (p == nullptr || m_TypeRef == 0) return -1;
  return CEnumTypeDB::GetInstance()->GetEnumValueByOrd(m_TypeRef, static_cast<std::int32_t>(DttBytes::U32(p)), mask,
                                                        out, reinterpret_cast<std::uintptr_t>(this));
}

int CDTT_Access::GetEnumTextRef(std::uint16_t out[2]) {
  std::uint8_t* p = Place({DTT_FOLDED_ENUM}, 4);
  std::uint32_t word = 0;
  if (p == nullptr || m_TypeRef == 0 ||
      CEnumTypeDB::GetInstance()->GetEnumValueByOrd(m_TypeRef, static_cast<std::int32_t>(DttBytes::U32(p)), 16, word,
                                                     reinterpret_cast<std::uintptr_t>(this)) != 0) {
    return -1;
  }
  out[0] = static_cast<std::uint16_t>(word & 0xFFFF);
  out[1] = static_cast<std::uint16_t>(word >> 16);
  return 0;
}

int CDTT_Access::SetEnumByText(std::uint32_t mask, std::uint32_t value) {
  std::uint8_t* p = Place({DTT_ENUM}, 4);
  if (p == nullptr) return -1;
  const std::int32_t ord = CEnumTypeDB::GetInstance()->FindOrdByField(m_TypeRef, mask, value);
  DttBytes::Put32(p, static_cast<std::uint32_t>(ord));
  return ord == kEnumNoOrd ? -1 : 0;
}

int CDTT_Access::GetText(char** out, TAllocator allocator) const {
  if (out == nullptr || allocator == nullptr) return -1;
  const char* text = nullptr;
  std::size_t size = 0;
  std::string held;
  if (std::uint8_t* p = Place({DTT_OCTET64, DTT_VISSTRING64}, 66); p != nullptr && p[0] <= 64) {
    text = reinterpret_cast<const char*>(p + 1);
    size = std::size_t{p[0]} + 1;
  } else if (std::uint8_t* q = Place({DTT_VISSTRING129}, 131); q != nullptr && q[0] <= 129) {
    text = reinterpret_cast<const char*>(q + 1);
    size = std::size_t{q[0]} + 1;
  } else if (std::uint8_t* r = Place({DTT_VISSTRING255}, 4); r != nullptr) {
    held = CStringIdConverter::GetInstance()->GetStringFromStringId(static_cast<std::int32_t>(DttBytes::U32(r)));
    text = held.c_str();
    size = held.size() + 1;
  } else {
    return -1;
  }
  char* buffer = nullptr;
  while (size > 0 && (buffer = allocator(size)) == nullptr) --size;
  if (buffer == nullptr) return -1;
  std::memcpy(buffer, text, size);
  buffer[size - 1] = '\0';
  *out = buffer;
  return 0;
}

int CDTT_Access::SetText(std::uint32_t length, const char* chars) {
  if (chars == nullptr) return -1;
  if (std::uint8_t* p = Place({DTT_OCTET64, DTT_VISSTRING64}, 66); p != nullptr) {
    if (length > 64) return -1;
  } else if (std::uint8_t* q = Place({DTT_VISSTRING129}, 131); q != nullptr) {
    if (length > 129) return -1;
  } else if (std::uint8_t* r = Place({DTT_VISSTRING255}, 4); r != nullptr) {
    std::string text(chars, ::strnlen(chars, length));
    DttBytes::Put32(r, static_cast<std::uint32_t>(CStringIdConverter::GetInstance()->GetSclStringId(text.c_str())));
    return 0;
  } else {
    return -1;
  }
  auto* p = static_cast<std::uint8_t*>(m_Current.m_Value);
  p[0] = static_cast<std::uint8_t>(length);
  std::memcpy(p + 1, chars, length);
  p[1 + length] = 0;
  return 0;
}

void* CDTT_Access::GetFcPart(std::uint32_t fc, std::uint32_t& size, std::uint32_t& childIndex, int& error) const {
  error = -1;
  size = 0;
  childIndex = 0;
  if (m_Root.m_Type == DTT_FC_PART) {
    error = 0;
    size = m_FcPartSize;
    return m_Current.m_Value;
  }
  if (m_Root.m_Type != DTT_SDO || m_Current.m_Type != DTT_SDO || m_TypeIndex == 0xFFFF) return nullptr;
  if (fc == Sid("XX")) {
    error = 0;
    size = m_Current.m_Size;
    return m_Current.m_Value;
  }
  std::uint16_t first = 0;
  if (FirstRowOfRoot(first) != 0) return nullptr;
  bool started = false;
  std::uint32_t start = 0;
  for (std::uint32_t n = m_ChildIndex > 0 ? m_ChildIndex : 1; n <= m_ChildCount; ++n) {
    SDTT_FlatType row;
    std::uint32_t last = 0;
    std::int32_t depth = 0;
    if (!Db()->GetFlatRow(first + static_cast<std::int32_t>(n) - 1, row, last, depth)) break;
    const bool member = row.m_Fc == fc && row.m_Owner == m_Root.m_Key;
    if (!started) {
      const auto d = static_cast<std::uint32_t>(depth);
      if (row.m_Type != DTT_SDO && member && (d == m_Depth + 1 || d == m_Depth + 2)) {
        started = true;
        childIndex = n;
        start = row.m_ValueOffset;
        size = row.m_FcdOffset + row.m_ValueSize;
      }
      continue;
    }
    if (!member) break;
    size = row.m_FcdOffset + row.m_ValueSize;
  }
  if (!started || std::uint64_t{start} + size > m_Root.m_Size) {
    size = 0;
    childIndex = 0;
    return nullptr;
  }
  error = 0;
  return static_cast<std::uint8_t*>(m_Root.m_Value) + start;
}

IDTT_Container* CDTT_Access::CreateFcPartContainer(std::uint32_t fc,
                                                   const Orvanta::Korvelan::Scl::tBinDataVarLength& path) const {
  std::uint32_t size = 0;
  std::uint32_t child = 0;
  int error = 0;
  void* part = GetFcPart(fc, size, child, error);
  if (part == nullptr || error != 0) return nullptr;
  SDTT_ContainerHeader header;
  header.m_Key = m_Root.m_Key;
  header.m_Type = DTT_FC_PART;
  header.m_ValueSize = size;
  header.m_Fc = fc;
  IDTT_Container* c = CreateDttContainerFromRef(header, path);
  if (c == nullptr) return nullptr;
  void* data = nullptr;
  c->GetDataPtr(&data);
  std::memcpy(data, part, size);
  return c;
}

// Typed access: copy between the current element and the value.
#define DTT_GET(width, expr, ...)             \
  std::uint8_t* p = Place({__VA_ARGS__}, width); \
  if (p == nullptr) return -1;                \
  expr;                                       \
  return 0

int CDTT_Access::GetBool(bool& v) const { DTT_GET(1, v = p[0] != 0, DTT_BOOLEAN); }
int CDTT_Access::SetBool(bool v) { DTT_GET(1, p[0] = v ? 1 : 0, DTT_BOOLEAN); }
int CDTT_Access::GetInt8(std::int8_t& v) const { DTT_GET(1, std::memcpy(&v, p, 1), DTT_INT8); }
int CDTT_Access::SetInt8(std::int8_t v) { DTT_GET(1, std::memcpy(p, &v, 1), DTT_INT8); }
int CDTT_Access::GetUInt8(std::uint8_t& v) const { DTT_GET(1, v = p[0], DTT_INT8U); }
int CDTT_Access::SetUInt8(std::uint8_t v) { DTT_GET(1, p[0] = v, DTT_INT8U); }
int CDTT_Access::GetInt16(std::int16_t& v) const { DTT_GET(2, std::memcpy(&v, p, 2), DTT_INT16); }
int CDTT_Access::SetInt16(std::int16_t v) { DTT_GET(2, std::memcpy(p, &v, 2), DTT_INT16); }
int CDTT_Access::GetUInt16(std::uint16_t& v) const { DTT_GET(2, std::memcpy(&v, p, 2), DTT_INT16U, DTT_ARRAY); }
int CDTT_Access::SetUInt16(std::uint16_t v) {
  std::uint8_t* p = Place({DTT_INT16U, DTT_ARRAY}, 2);
  if (p == nullptr) return -1;
  if (m_Current.m_Type == DTT_ARRAY) {
    std::uint16_t configured = 0;
    if (GetArrayCount(configured) != 0 || v > configured) return -1;
  }
  std::memcpy(p, &v, 2);
  return 0;
}
int CDTT_Access::GetInt32(std::int32_t& v) const {
  DTT_GET(4, std::memcpy(&v, p, 4), DTT_INT32, DTT_INT24, DTT_VISSTRING255, DTT_ENUM, DTT_FOLDED_ENUM);
}
int CDTT_Access::SetInt32(std::int32_t v) {
  DTT_GET(4, std::memcpy(p, &v, 4), DTT_INT32, DTT_INT24, DTT_VISSTRING255, DTT_ENUM, DTT_FOLDED_ENUM);
}
int CDTT_Access::GetUInt32(std::uint32_t& v) const {
  DTT_GET(4, std::memcpy(&v, p, 4), DTT_INT32U, DTT_INT24U, DTT_CONFIG_STRING_ID);
}
int CDTT_Access::SetUInt32(std::uint32_t v) {
  DTT_GET(4, std::memcpy(p, &v, 4), DTT_INT32U, DTT_INT24U, DTT_CONFIG_STRING_ID);
}
int CDTT_Access::GetInt64(std::int64_t& v) const { DTT_GET(8, std::memcpy(&v, p, 8), DTT_INT64); }
int CDTT_Access::SetInt64(std::int64_t v) { DTT_GET(8, std::memcpy(p, &v, 8), DTT_INT64); }
int CDTT_Access::GetFloat(float& v) const { DTT_GET(4, std::memcpy(&v, p, 4), DTT_FLOAT32); }
int CDTT_Access::SetFloat(float v) { DTT_GET(4, std::memcpy(p, &v, 4), DTT_FLOAT32); }
int CDTT_Access::GetTimeStamp(std::uint64_t& v) const {
  DTT_GET(8, std::memcpy(&v, p, 8), DTT_TIMESTAMP, DTT_ENTRY_TIME);
}
int CDTT_Access::SetTimeStamp(std::uint64_t v) {
  DTT_GET(8, std::memcpy(p, &v, 8), DTT_TIMESTAMP, DTT_ENTRY_TIME);
}
int CDTT_Access::GetQuality(CDTT_Quality& q) const {
  std::uint8_t* p = Place({DTT_QUALITY}, 2);
  if (p != nullptr) q.SetValue(DttBytes::U16(p));
  return 0;
}
int CDTT_Access::SetQuality(const CDTT_Quality& q) { DTT_GET(2, DttBytes::Put16(p, q.GetValue()), DTT_QUALITY); }
int CDTT_Access::GetCheck(CDTT_TcmdValue& v) const { DTT_GET(1, v.SetByte(p[0]), DTT_CHECK); }
int CDTT_Access::SetCheck(const CDTT_TcmdValue& v) { DTT_GET(1, p[0] = v.GetByte(), DTT_CHECK); }
int CDTT_Access::GetDbpos(CDTT_DbposValue& v) const {
  if (m_EnumKind != DTT_DBPOS) return -1;
  DTT_GET(4, v.SetFromInt(static_cast<std::int32_t>(DttBytes::U32(p))), DTT_FOLDED_ENUM);
}
int CDTT_Access::SetDbpos(const CDTT_DbposValue& v) {
  if (m_EnumKind != DTT_DBPOS) return -1;
  DTT_GET(4, DttBytes::Put32(p, v.GetByte()), DTT_FOLDED_ENUM);
}
int CDTT_Access::GetTcmd(CDTT_TcmdValue& v) const {
  if (m_EnumKind != DTT_TCMD) return -1;
  DTT_GET(4, v.SetFromInt(static_cast<std::int32_t>(DttBytes::U32(p))), DTT_FOLDED_ENUM);
}
int CDTT_Access::SetTcmd(const CDTT_TcmdValue& v) {
  if (m_EnumKind != DTT_TCMD) return -1;
  DTT_GET(4, DttBytes::Put32(p, v.GetByte()), DTT_FOLDED_ENUM);
}
int CDTT_Access::GetVisString64(CDTT_VisString64Value& v) const {
  DTT_GET(66, if (v.Set(p[0], p + 1) != 0) return -1, DTT_VISSTRING64);
}
int CDTT_Access::SetVisString64(const CDTT_VisString64Value& v) {
  DTT_GET(66, p[0] = v.GetLength(); std::memcpy(p + 1, v.GetText(), v.GetLength() + 1u), DTT_VISSTRING64);
}
int CDTT_Access::GetVisString129(CDTT_VisString129Value& v) const {
  DTT_GET(131, if (v.Set(p[0], p + 1) != 0) return -1, DTT_VISSTRING129);
}
int CDTT_Access::SetVisString129(const CDTT_VisString129Value& v) {
  DTT_GET(131, p[0] = v.GetLength(); std::memcpy(p + 1, v.GetText(), v.GetLength() + 1u), DTT_VISSTRING129);
}
int CDTT_Access::GetVisString255(CDTT_VisString255Value& v) const {
  DTT_GET(4, v.SetId(DttBytes::U32(p)), DTT_VISSTRING255);
}
int CDTT_Access::SetVisString255(const CDTT_VisString255Value& v) {
  DTT_GET(4, DttBytes::Put32(p, v.GetId()), DTT_VISSTRING255);
}
int CDTT_Access::GetOctet64(CDTT_Octet64Value& v) const {
  DTT_GET(66, if (v.Set(p[0], p + 1) != 0) return -1, DTT_OCTET64);
}
int CDTT_Access::SetOctet64(const CDTT_Octet64Value& v) {
  DTT_GET(66, p[0] = v.GetLength(); std::memcpy(p + 1, v.GetText(), v.GetLength() + 1u), DTT_OCTET64);
}
int CDTT_Access::GetObjRef(CDTT_ObjRefValue& v) const { DTT_GET(32, v.SetRaw(p), DTT_OBJREF); }
int CDTT_Access::SetObjRef(const CDTT_ObjRefValue& v) { DTT_GET(32, std::memcpy(p, v.GetRaw(), 32), DTT_OBJREF); }
int CDTT_Access::GetUnicode255(std::uint16_t v[2]) const { DTT_GET(4, std::memcpy(v, p, 4), DTT_UNICODE255); }
int CDTT_Access::SetUnicode255(const std::uint16_t v[2]) { DTT_GET(4, std::memcpy(p, v, 4), DTT_UNICODE255); }

#undef DTT_GET

}  // namespace FirmwareBase
