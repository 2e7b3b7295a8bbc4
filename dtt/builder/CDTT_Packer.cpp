#include "CDTT_Packer.h"

#include <cstring>
#include <string>

#include "CDTT_DataProcessor.h"
#include "CNode.h"
#include "CSharedData.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "MemMgmt.h"

namespace FirmwareBase {

using Orvanta::Korvelan::Scl::XclLineNote;

namespace {

constexpr std::uint32_t kMaxInstanceSize = 1027;
constexpr std::uint32_t kMaxDaiBlock = 1039;
constexpr int kMaxLevels = 8;

std::uint32_t Fold(std::uint32_t type, std::uint32_t& unfolded) {
  unfolded = 0;
  if (type == DTT_DBPOS || type == DTT_TCMD) {
    unfolded = type;
    return DTT_FOLDED_ENUM;
  }
  return type;
}

bool IsComposite(std::uint32_t type) { return type == DTT_STRUCT || type == DTT_SDO; }

// The text of a type key or name id, for the reports.
std::string TextOf(std::uint32_t id) {
  return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetStringFromStringId(static_cast<std::int32_t>(id));
}

// The SCL element of a type or child, which the reports name with its line.
const char* TypeElement(std::uint32_t kind) { return kind == DTT_SDO ? "DOType" : "DAType"; }
const char* ChildElement(const SDTT_Child& child, std::uint32_t ownerKind) {
  if (ownerKind != DTT_SDO) return "BDA";
  return child.m_Type == DTT_SDO || (child.m_Type == DTT_ARRAY && child.m_ElementType == DTT_SDO) ? "SDO" : "DA";
}

}  // namespace

CDTT_Packer* CDTT_Packer::GetInstance() {
  static CDTT_Packer* s_Instance = new (MemConsumer::ISDC_FOOTPRINT, MemPool::NoDelete_C) CDTT_Packer();
  return s_Instance;
}

CDTT_Packer::SType* CDTT_Packer::FindType(std::uint32_t key, std::uint32_t kind) {
  auto& index = kind == DTT_SDO ? m_DoTypeIndex : m_DaTypeIndex;
  auto it = index.find(key);
  if (it == index.end()) return nullptr;
  return kind == DTT_SDO ? &m_DoTypes[it->second] : &m_DaTypes[it->second];
}

const CDTT_Packer::SType* CDTT_Packer::FindType(std::uint32_t key, std::uint32_t kind) const {
  return const_cast<CDTT_Packer*>(this)->FindType(key, kind);
}

CDTT_Packer::SDai* CDTT_Packer::FindDai(std::uint16_t key) {
  auto it = m_DaiIndex.find(key);
  return it == m_DaiIndex.end() ? nullptr : &m_Dais[it->second];
}

int CDTT_Packer::AddDOType(std::uint32_t key, std::uint16_t specialDaiKey, std::uint32_t sourceLine) {
  if (FindType(key, DTT_SDO) != nullptr) return -1;
  SType t;
  t.m_Key = key;
  t.m_Kind = DTT_SDO;
  t.m_DaiKey = specialDaiKey;
  t.m_FirstChild = m_ChildTotal;
  t.m_SourceLine = sourceLine;
  m_DoTypeIndex.emplace(key, m_DoTypes.size());
  m_DoTypes.push_back(std::move(t));
  return 0;
}

int CDTT_Packer::AddDAType(std::uint32_t key, std::uint32_t sourceLine) {
  if (FindType(key, DTT_STRUCT) != nullptr) return -1;
  SType t;
  t.m_Key = key;
  t.m_Kind = DTT_STRUCT;
  t.m_FirstChild = m_ChildTotal;
  t.m_SourceLine = sourceLine;
  m_DaTypeIndex.emplace(key, m_DaTypes.size());
  m_DaTypes.push_back(std::move(t));
  return 0;
}

std::uint32_t CDTT_Packer::GetTypeLine(std::uint32_t key, bool doType) const {
  const SType* t = FindType(key, doType ? DTT_SDO : DTT_STRUCT);
  return t != nullptr ? t->m_SourceLine : 0;
}

int CDTT_Packer::AppendChild(std::uint32_t typeKey, std::uint32_t kind, const SDTT_Child& child) {
  SType* t = FindType(typeKey, kind);
  if (t == nullptr) return -1;
  for (const SDTT_Child& c : t->m_Children)
    if (c.m_NameId == child.m_NameId) return -1;
  t->m_Children.push_back(child);
  ++m_ChildTotal;
  return 0;
}

int CDTT_Packer::AddDA(std::uint32_t doTypeKey, const SDTT_Child& da) { return AppendChild(doTypeKey, DTT_SDO, da); }

int CDTT_Packer::AddBDA(std::uint32_t daTypeKey, const SDTT_Child& bda) {
  SDTT_Child child = bda;
  std::uint32_t size = 0;
  if (child.m_Type != DTT_ARRAY && !IsComposite(child.m_Type) && child.m_Type != DTT_ANALOGUE_VALUE &&
      CDTT_DataProcessor::GetValueSize(child.m_Type, size) == 0) {
    child.m_Size = static_cast<std::uint16_t>(size);
  }
  return AppendChild(daTypeKey, DTT_STRUCT, child);
}

int CDTT_Packer::GetDATypeSize(std::uint32_t daTypeKey) const {
  // Sum of the rounded basic sizes, structures followed down to 8 levels.
  struct SWalk {
    const CDTT_Packer* self;
    int Size(std::uint32_t key, int depth) const {
      if (depth >= kMaxLevels) return -1;
      const SType* t = self->FindType(key, DTT_STRUCT);
      if (t == nullptr) return -1;
      int total = 0;
      for (const SDTT_Child& c : t->m_Children) {
        if (c.m_Type == DTT_SDO) {
          CallError(1881, 0, 100, nullptr);
          return -1;
        }
        if (c.m_Type == DTT_ARRAY) {
          CallError(1882, 0, 100, nullptr);
          return -1;
        }
        if (c.m_Type == DTT_STRUCT) {
          int s = Size(c.m_TypeRef, depth + 1);
          if (s < 0) return -1;
          total += s;
        } else if (c.m_Size < DTT_SIZE_NOT_SET) {
          total += c.m_Size;
        }
      }
      return total;
    }
  };
  return SWalk{this}.Size(daTypeKey, 0);
}

int CDTT_Packer::AddDAI(std::uint16_t key, std::uint32_t daTypeKey) {
  if (FindDai(key) != nullptr) {
    CallError(1853, 0, 100, "CDTT_DataProcessor error , DAI already exist. Check DCF");
    return -1;
  }
  int size = GetDATypeSize(daTypeKey);
  if (size < 0) return -1;
  if (static_cast<std::uint32_t>(size) > kMaxDaiBlock) {
    CallError(1793, 0, 100, "The size of the DAI exceeds the maximum size.");
    return -1;
  }
  SDai dai;
  dai.m_Key = key;
  dai.m_DaTypeKey = daTypeKey;
  dai.m_Block.assign(static_cast<std::size_t>(size), 0);
  m_DaiIndex.emplace(key, m_Dais.size());
  m_Dais.push_back(std::move(dai));
  return 0;
}

int CDTT_Packer::GetBDAOffset(std::uint32_t daTypeKey, std::uint32_t nameId, std::uint32_t& offset,
                              std::uint32_t& type) const {
  const SType* t = FindType(daTypeKey, DTT_STRUCT);
  if (t == nullptr) {
    CallError(1883, 0, 100, nullptr);
    return -1;
  }
  offset = 0;
  for (const SDTT_Child& c : t->m_Children) {
    if (c.m_NameId == nameId) {
      type = c.m_Type;
      return 0;
    }
    if (c.m_Size < DTT_SIZE_NOT_SET) offset += c.m_Size;
  }
  CallError(1884, 0, 100, nullptr);
  return -1;
}

std::uint8_t* CDTT_Packer::DaiPlace(std::uint16_t key, std::uint32_t nameId, std::uint32_t& type) {
  SDai* dai = FindDai(key);
  std::uint32_t offset = 0;
  if (dai == nullptr || GetBDAOffset(dai->m_DaTypeKey, nameId, offset, type) != 0 || offset + 4 > dai->m_Block.size()) {
    CallError(1854, 0, 100, "CDTT_DataProcessor error , could not store DAI_Data. Destination pointer is zero");
    return nullptr;
  }
  if (type <= DTT_STRUCT) {
    CallError(1855, 0, 100, "CDTT_DataProcessor error , could not store DAI_Data. Operation with incorrect basic type");
    return nullptr;
  }
  return dai->m_Block.data() + offset;
}

int CDTT_Packer::SetDAIData32(std::uint16_t key, std::uint32_t nameId, std::uint32_t value) {
  std::uint32_t type = 0;
  std::uint8_t* p = DaiPlace(key, nameId, type);
  if (p == nullptr || type != DTT_CONFIG_STRING_ID) return -1;
  DttBytes::Put32(p, value);
  return 0;
}

int CDTT_Packer::SetDAIData16(std::uint16_t key, std::uint32_t nameId, std::uint16_t value) {
  std::uint32_t type = 0;
  std::uint8_t* p = DaiPlace(key, nameId, type);
  if (p == nullptr || type < DTT_BOOLEAN || type > DTT_INT16U) return -1;
  DttBytes::Put16(p, value);
  return 0;
}

int CDTT_Packer::SetDAIDataInt16(std::uint16_t key, std::uint32_t nameId, std::int16_t value) {
  std::uint32_t type = 0;
  std::uint8_t* p = DaiPlace(key, nameId, type);
  if (p == nullptr || type != DTT_INT16) return -1;
  DttBytes::Put16(p, static_cast<std::uint16_t>(value));
  return 0;
}

void CDTT_Packer::AcceptDynamicId(std::int32_t id) {
  if (id >= 0 || m_DynamicIds.size() >= 50) return;
  for (std::int32_t known : m_DynamicIds)
    if (known == id) return;
  m_DynamicIds.push_back(id);
}

int CDTT_Packer::ResolveChild(SDTT_Child& child, int depth, const SType& owner) {
  auto composite = [&](std::uint32_t kind, std::uint32_t key, std::uint32_t& size, std::uint32_t& rows) -> int {
    SType* t = FindType(key, kind);
    if (t == nullptr) {
      // The SCL names a type that does not exist, or none at all.
      const std::string type = key <= 1 ? std::string() : TextOf(key);
      const char* owning = TypeElement(owner.m_Kind);
      const char* wanted = TypeElement(kind);
      const std::string at = XclLineNote(ChildElement(child, owner.m_Kind), child.m_SourceLine);
      const std::string of = TextOf(child.m_NameId) + " of " + owning + " " + TextOf(owner.m_Key);
      Refuse(kind == DTT_SDO ? 1868 : 1869,
             type.empty() ? of + " is a " + (kind == DTT_SDO ? "SDO" : "Struct") + " without a type" + at
                          : of + " refers to " + wanted + " " + type + ", which does not exist" + at);
      return -1;
    }
    if (ResolveType(*t, depth + 1) != 0) return -1;
    size = t->m_Size;
    rows = t->m_Rows + 1;
    return 0;
  };
  std::uint32_t size = 0;
  std::uint32_t rows = 1;
  if (child.m_Type == DTT_ARRAY) {
    std::uint32_t elementSize = 0;
    std::uint32_t elementRows = 1;
    if (IsComposite(child.m_ElementType)) {
      if (composite(child.m_ElementType == DTT_SDO ? DTT_SDO : DTT_STRUCT, child.m_TypeRef, elementSize, elementRows) != 0)
        return -1;
    } else if (child.m_ElementType == DTT_ARRAY) {
      CallError(3671, 0, 100, nullptr);
      return -1;
    } else {
      elementSize = child.m_Count > 0 && child.m_Size < DTT_SIZE_NOT_SET ? (child.m_Size - 4u) / child.m_Count : 0;
    }
    size = std::uint32_t{child.m_Count} * elementSize + 4;
    rows = 1 + std::uint32_t{child.m_Count} * elementRows;
  } else if (IsComposite(child.m_Type)) {
    if (composite(child.m_Type, child.m_TypeRef, size, rows) != 0) return -1;
  } else {
    size = child.m_Size < DTT_SIZE_NOT_SET ? child.m_Size : 0;
  }
  if (size > kMaxInstanceSize) {
    Refuse(1887, TextOf(child.m_NameId) + " of " + TypeElement(owner.m_Kind) + " " + TextOf(owner.m_Key) + " takes " +
                     std::to_string(size) + " bytes, more than " + std::to_string(kMaxInstanceSize) +
                     XclLineNote(ChildElement(child, owner.m_Kind), child.m_SourceLine));
    return -1;
  }
  child.m_Size = static_cast<std::uint16_t>(size);
  child.m_Rows = rows;
  return 0;
}

int CDTT_Packer::ResolveType(SType& type, int depth) {
  if (type.m_State == 2) return 0;
  if (type.m_State == 1 || depth >= kMaxLevels) {
    CallError(1885, 0, 100, nullptr);
    return -1;
  }
  type.m_State = 1;
  std::uint32_t size = 0;
  std::uint32_t rows = 0;
  for (SDTT_Child& c : type.m_Children) {
    if (ResolveChild(c, depth, type) != 0) {
      type.m_State = 0;
      return -1;
    }
    size += c.m_Size;
    rows += c.m_Rows;
  }
  if (size > kMaxInstanceSize) {
    type.m_Size = DTT_SIZE_NOT_SET;
    type.m_State = 0;
    Refuse(1887, std::string(TypeElement(type.m_Kind)) + " " + TextOf(type.m_Key) + " takes " + std::to_string(size) +
                     " bytes, more than " + std::to_string(kMaxInstanceSize) +
                     XclLineNote(TypeElement(type.m_Kind), type.m_SourceLine));
    return -1;
  }
  type.m_Size = static_cast<std::uint16_t>(size);
  type.m_Rows = rows;
  type.m_State = 2;
  return 0;
}

int CDTT_Packer::EmitChild(const SDTT_Child& child, std::uint32_t owner, const std::uint32_t* path, int depth,
                           std::uint32_t offset, std::uint32_t fc, std::uint32_t valKind,
                           std::vector<SDTT_FlatType>& rows) {
  if (depth + 1 > kMaxLevels) {
    CallError(1888, 0, 100, nullptr);
    return -1;
  }
  SDTT_FlatType row;
  row.m_Type = Fold(child.m_Type, row.m_UnfoldedType);
  row.m_TypeRef = child.m_TypeRef;
  row.m_ValueSize = child.m_Size;
  row.m_DaiKey = child.m_DaiKey;
  row.m_ValueOffset = offset;
  row.m_Fc = child.m_Fc != 0 ? child.m_Fc : fc;
  row.m_ValKind = child.m_ValKind != 0 ? child.m_ValKind : valKind;
  row.m_Owner = owner;
  for (int i = 0; i < depth; ++i) row.m_Path[i] = path[i];
  row.m_Path[depth] = child.m_NameId;
  rows.push_back(row);
  const SDTT_FlatType parent = row;
  if (IsComposite(child.m_Type)) {
    const SType* t = FindType(child.m_TypeRef, child.m_Type);
    if (t == nullptr) return -1;
    return EmitRows(*t, owner, parent.m_Path, depth + 1, offset, parent.m_Fc, parent.m_ValKind, rows);
  }
  if (child.m_Type != DTT_ARRAY) return 0;
  if (child.m_Count > 0 && depth + 2 > kMaxLevels) {
    CallError(1888, 0, 100, nullptr);
    return -1;
  }
  const std::uint32_t elementSize = child.m_Count > 0 ? (child.m_Size - 4u) / child.m_Count : 0;
  const SType* elementType =
      IsComposite(child.m_ElementType) ? FindType(child.m_TypeRef, child.m_ElementType) : nullptr;
  for (std::uint32_t i = 0; i < child.m_Count; ++i) {
    SDTT_FlatType element = parent;
    element.m_Type = Fold(child.m_ElementType, element.m_UnfoldedType);
    element.m_ValueSize = static_cast<std::uint16_t>(elementSize);
    element.m_DaiKey = 0;
    element.m_ValueOffset = offset + 4 + i * elementSize;
    element.m_Path[depth + 1] = DTT_ARRAY_INDEX_BASE + i;
    rows.push_back(element);
    if (elementType != nullptr &&
        EmitRows(*elementType, owner, element.m_Path, depth + 2, element.m_ValueOffset, element.m_Fc,
                 element.m_ValKind, rows) != 0) {
      return -1;
    }
  }
  return 0;
}

int CDTT_Packer::EmitRows(const SType& type, std::uint32_t owner, const std::uint32_t* path, int depth,
                          std::uint32_t offset, std::uint32_t fc, std::uint32_t valKind,
                          std::vector<SDTT_FlatType>& rows) {
  for (const SDTT_Child& c : type.m_Children) {
    if (EmitChild(c, owner, path, depth, offset, fc, valKind, rows) != 0) {
      CallError(1889, 0, 100, nullptr);
      return -1;
    }
    offset += c.m_Size;
  }
  return 0;
}

void CDTT_Packer::CheckDynamicIds(const std::vector<SDTT_FlatType>& rows) const {
  std::vector<std::int32_t> found;
  auto consider = [&](std::uint32_t word) {
    auto id = static_cast<std::int32_t>(word);
    if (id >= 0 || found.size() >= 20) return;
    for (std::int32_t k : m_DynamicIds)
      if (k == id) return;
    for (std::int32_t k : found)
      if (k == id) return;
    found.push_back(id);
  };
  for (const SDTT_FlatType& r : rows) {
    if (r.m_Type == DTT_SDO || r.m_Type == DTT_STRUCT || r.m_Type == DTT_ENUM) consider(r.m_TypeRef);
    consider(r.m_Fc);
    consider(r.m_Owner);
    for (int i = 0; i < 7; ++i) consider(r.m_Path[i]);
  }
  auto* ids = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance();
  for (std::int32_t id : found) {
    CallError(5085, 0, 100, "CDTT_Packer error resolving data base, DOType element:\"%s\" has a dynamic String id:%d.",
              ids->GetStringFromStringId(id).c_str(), id);
  }
}

void CDTT_Packer::Refuse(int errorId, const std::string& reason) {
  CallError(errorId, 0, 100, "CDTT_Packer error resolving data base, %s", reason.c_str());
  if (m_Failure.empty()) m_Failure = reason;
}

int CDTT_Packer::BuildImage(std::vector<std::uint8_t>& image) {
  m_Failure.clear();
  for (SType& t : m_DaTypes) {
    if (ResolveType(t, 0) != 0) {
      CallError(1867, 0, 100, "CDTT_Packer error resolving data base, could not resolve child tree indexes");
      return -1;
    }
  }
  for (SType& t : m_DoTypes) {
    if (ResolveType(t, 0) != 0) {
      CallError(1867, 0, 100, "CDTT_Packer error resolving data base, could not resolve child tree indexes");
      return -1;
    }
  }
  std::vector<SDTT_FlatType> rows;
  for (std::vector<SType>* list : {&m_DaTypes, &m_DoTypes}) {
    for (SType& t : *list) {
      t.m_FirstRow = static_cast<std::uint32_t>(rows.size());
      if (t.m_FirstRow >= DTT_ROW_NOT_SET) {
        CallError(2100, 0, 100, nullptr);
        return -1;
      }
      const std::uint32_t none[DTT_PATH_IDS] = {};
      if (EmitRows(t, t.m_Key, none, 0, 0, 0, 0, rows) != 0) return -1;
      // Offsets inside each run of one functional constraint.
      std::size_t runStart = t.m_FirstRow;
      for (std::size_t r = t.m_FirstRow; r < rows.size(); ++r) {
        if (r == t.m_FirstRow || rows[r].m_Fc != rows[r - 1].m_Fc) runStart = r;
        rows[r].m_FcdOffset = rows[r].m_Fc != 0 ? rows[r].m_ValueOffset - rows[runStart].m_ValueOffset : 0;
      }
    }
  }
  CheckDynamicIds(rows);

  std::uint32_t sizes[kArrCount] = {};
  sizes[kArrDai] = static_cast<std::uint32_t>(m_Dais.size() * kDaiRowSize);
  for (const SDai& d : m_Dais) sizes[kArrDaiData] += static_cast<std::uint32_t>(d.m_Block.size());
  sizes[kArrDoType] = static_cast<std::uint32_t>(m_DoTypes.size() * kDoTypeRowSize);
  sizes[kArrDaType] = static_cast<std::uint32_t>(m_DaTypes.size() * kDaTypeRowSize);
  sizes[kArrFlat] = static_cast<std::uint32_t>(rows.size() * kFlatRowSize);
  std::size_t offsets[kArrCount];
  std::size_t total = kSharedHeaderSize;
  for (int i = 0; i < kArrCount; ++i) {
    if (sizes[i] == 0) {
      TracePrintf("CDTT_Packer::MoveToSharedData : ERROR => DTT data base array size is NULL!!");
      CallError(1858, 0, 100, "CDTT_DataProcessor fatal error , one or more DTT data base array size is zero");
      return -1;
    }
    offsets[i] = total;
    total += CDTT_DataProcessor::Align4(sizes[i]);
  }
  image.assign(total, 0);
  for (int i = 0; i < kArrCount; ++i) DttBytes::Put32(image.data() + 4 * i, sizes[i]);
  std::uint32_t running = 0;
  for (std::size_t i = 0; i < m_Dais.size(); ++i) {
    SDTT_DAI row;
    row.m_DataOffset = running;
    row.m_Key = m_Dais[i].m_Key;
    row.m_DaTypeKey = m_Dais[i].m_DaTypeKey;
    row.m_Size = static_cast<std::uint32_t>(m_Dais[i].m_Block.size());
    row.Encode(image.data() + offsets[kArrDai] + i * kDaiRowSize);
    if (!m_Dais[i].m_Block.empty())
      std::memcpy(image.data() + offsets[kArrDaiData] + running, m_Dais[i].m_Block.data(), m_Dais[i].m_Block.size());
    running += row.m_Size;
  }
  for (std::size_t i = 0; i < m_DoTypes.size(); ++i) {
    const SType& t = m_DoTypes[i];
    SDTT_DOType row;
    row.m_Key = t.m_Key;
    row.m_FirstChild = t.m_FirstChild;
    row.m_ChildCount = static_cast<std::uint16_t>(t.m_Children.size());
    row.m_DaiKey = t.m_DaiKey;
    row.m_InstanceSize = t.m_Size;
    row.m_FirstRow = static_cast<std::uint16_t>(t.m_FirstRow);
    row.m_RowCountPlusOne = t.m_Rows + 1;
    row.Encode(image.data() + offsets[kArrDoType] + i * kDoTypeRowSize);
  }
  for (std::size_t i = 0; i < m_DaTypes.size(); ++i) {
    const SType& t = m_DaTypes[i];
    SDTT_DAType row;
    row.m_Key = t.m_Key;
    row.m_FirstChild = t.m_FirstChild;
    row.m_ChildCount = static_cast<std::uint16_t>(t.m_Children.size());
    row.m_InstanceSize = t.m_Size;
    row.m_FirstRow = static_cast<std::uint16_t>(t.m_FirstRow);
    row.m_RowCountPlusOne = t.m_Rows + 1;
    row.Encode(image.data() + offsets[kArrDaType] + i * kDaTypeRowSize);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].Encode(image.data() + offsets[kArrFlat] + i * kFlatRowSize);
  return 0;
}

int CDTT_Packer::BuildFileImage(std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> region;
  if (BuildImage(region) != 0) return -1;
  file.assign(kFileHeaderSize, 0);
  DttBytes::Put32(file.data(), 1);
  std::size_t at = kSharedHeaderSize;
  for (int i = 0; i < kArrCount; ++i) {
    const std::uint32_t size = DttBytes::U32(region.data() + 4 * i);
    DttBytes::Put32(file.data() + 4 + 4 * i, size);
    file.insert(file.end(), region.begin() + static_cast<long>(at), region.begin() + static_cast<long>(at + size));
    at += CDTT_DataProcessor::Align4(size);
  }
  return 0;
}

int CDTT_Packer::MoveToSharedData() {
  std::vector<std::uint8_t> image;
  if (BuildImage(image) != 0) {
    TracePrintf("CDTT_Packer::MoveToSharedData : ERROR => ResolveDataBase failed!!");
    CallError(1857, 0, 100, "CDTT_DataProcessor error , ResolveDataBase failed");
    return -1;
  }
  // A fresh region object each time: a region that already exists is found
  // as such and refused (the region is filled once).
  General::CSharedData region;
  void* address = nullptr;
  bool created = false;
  bool ok = region.Open(CDTT_DataProcessor::kRegionName, image.size(), &address, &created, false) == 0;
  if (ok && !created) {
    TracePrintf("CDTT_Packer::CopyToSdRegion => WE SHOULD BE CREATOR!");
    CallError(1863, 0, 100, nullptr);
    ok = false;
  } else if (ok && address == nullptr) {
    TracePrintf("CDTT_Packer::CopyToSdRegion => Shared pointer is NULL!");
    CallError(1864, 0, 100, nullptr);
    ok = false;
  }
  if (!ok) {
    TracePrintf("CDTT_Packer::MoveToSharedData %s: ERROR => CopyToSdRegion failed!!", CDTT_DataProcessor::kRegionName);
    CallError(1861, 0, 100,
              "CDTT_DataProcessor fatal error , copy of the DTT data base to the shared data region failed");
    return -1;
  }
  std::memcpy(address, image.data(), image.size());
  Clear();
  return 0;
}

void CDTT_Packer::Clear() {
  m_DoTypes.clear();
  m_DaTypes.clear();
  m_DoTypeIndex.clear();
  m_DaTypeIndex.clear();
  m_Dais.clear();
  m_DaiIndex.clear();
  m_ChildTotal = 0;
}

}  // namespace FirmwareBase
