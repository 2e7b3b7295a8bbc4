// The producer's half of CDTT_Startup: SCL DOType, DAType and EnumType
// elements into the packer's store and the enumeration database.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CDTT_Codec.h"
#include "CDTT_DataProcessor.h"
#include "CDTT_Packer.h"
#include "CDTT_Startup.h"
#include "CEnumTypeDB.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "MemMgmt.h"
#include "SchemaClasses.h"

namespace FirmwareBase {

using namespace Orvanta::Korvelan::Scl;

namespace {

constexpr std::uint32_t kClassSDO = 112;
constexpr std::uint32_t kClassDA = 113;
constexpr std::uint32_t kClassBDA = 114;
constexpr std::uint32_t kClassDOType = 118;
constexpr std::uint32_t kClassDAType = 119;
constexpr std::uint32_t kClassEnumType = 120;
constexpr std::uint32_t kClassDOTypeExtension = 219;
// Descriptions beside the children carry nothing for the database.
constexpr std::uint32_t kClassPrivate = 95;
constexpr std::uint32_t kClassText = 96;
constexpr int kMaxCount = CDTT_Startup::kMaxArrayCount;
constexpr std::uint32_t kMaxArraySize = CDTT_Startup::kMaxTypeSize;

struct SBType {
  const char* text;
  std::uint32_t type;
  std::uint32_t size;
};
constexpr SBType kBTypes[] = {
    {"BOOLEAN", 4, 1},       {"INT8", 5, 1},           {"INT8U", 6, 1},          {"INT16", 7, 2},
    {"INT16U", 8, 2},        {"INT24", 9, 4},          {"INT24U", 10, 4},        {"INT32", 11, 4},
    {"INT32U", 12, 4},       {"INT64", 13, 8},         {"FLOAT32", 14, 4},       {"Enum", 15, 4},
    {"Dbpos", 17, 4},        {"Tcmd", 18, 4},          {"Check", 19, 1},         {"Octet64", 20, 66},
    {"VisString64", 21, 66}, {"VisString129", 22, 131}, {"VisString255", 23, 4}, {"Unicode255", 24, 4},
    {"Timestamp", 25, 8},    {"Quality", 26, 2},       {"TriggerConditions", 27, 0}, {"EntryTime", 29, 8},
    {"ARRAY", 31, 2},        {"ObjRef", 33, 32},       {"Struct", 3, 0},         {"AnalogueValue", 39, 0},
    {"PACKED_LIST", 40, 0},  {"", 1, 0},
};

CStringIdConverter* Ids() { return CStringIdConverter::GetInstance(); }

std::int32_t Value(const std::int32_t* p) { return p != nullptr ? *p : 0; }

// Count of an array attribute: a number, or the name of a sibling attribute
// whose first Val gives it (kor5:ord, else the Val's text as a number).
int ParseCount(const CNode* owner, std::uint32_t siblingClass, std::int32_t countId, int& count) {
  std::string text = Ids()->GetStringFromStringId(countId);
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    count = std::atoi(text.c_str());
    return 0;
  }
  for (int i = 0; owner != nullptr && i < owner->GetChildCount(); ++i) {
    const CNode* child = owner->GetChild(i);
    if (child == nullptr || !child->IsKindOf(siblingClass)) continue;
    auto* base = static_cast<const CSclDABase*>(child);
    if (Value(base->GetName()) != countId) continue;
    for (int k = 0; k < child->GetChildCount(); ++k) {
      const CNode* val = child->GetChild(k);
      if (val == nullptr || !val->IsKindOf(110)) continue;
      auto* v = static_cast<const CSclVal*>(val);
      if (v->HasKor5Ord()) {
        count = *v->GetKor5Ord();
        return 0;
      }
      std::string content = v->GetContentAsString();
      char* end = nullptr;
      long n = std::strtol(content.c_str(), &end, 10);
      if (content.empty() || *end != '\0') return -1;
      count = static_cast<int>(n);
      return 0;
    }
  }
  return -1;
}

// ", first at line N" for a duplicate whose first definition has a line.
std::string FirstAt(std::uint32_t line) { return line == 0 ? std::string() : ", first at line " + std::to_string(line); }

// Reports a child whose name its type holds already (the store keeps the
// first of them).
void NameTwice(int errorId, const char* function, const CNode* child, std::uint32_t nameId, const char* typeElement,
               std::uint32_t typeKey) {
  CallError(errorId, 0, 100, "CDTT_Startup function %s error, %s %s of %s %s: the %s has a child of that name already%s",
            function, child->GetElementNameString().c_str(),
            Ids()->GetStringFromStringId(static_cast<std::int32_t>(nameId)).c_str(), typeElement,
            Ids()->GetStringFromStringId(static_cast<std::int32_t>(typeKey)).c_str(), typeElement,
            XclLineNote(child).c_str());
}

}  // namespace

std::uint32_t CDTT_Startup::Sid(const char* text) { return static_cast<std::uint32_t>(Ids()->GetSclStringId(text)); }

std::uint32_t CDTT_Startup::BasicType(const char* text, std::uint32_t& size) {
  size = 0;
  for (const SBType& b : kBTypes) {
    if (text != nullptr && std::strcmp(text, b.text) == 0) {
      size = CDTT_DataProcessor::Align4(b.size);
      return b.type;
    }
  }
  return 0;
}

std::uint32_t CDTT_Startup::MapBType(std::int32_t bType, std::uint32_t& size, const CNode* element) {
  const char* text = bType == 1 ? "" : Ids()->GetBufferFromStringId(bType);
  const std::uint32_t type = BasicType(text, size);
  if (type == 0) {
    CallError(1796, 0, 100, "Unknown bType in the DCF: %s%s",
              text == nullptr || *text == '\0' ? "(no bType)" : text, XclLineNote(element).c_str());
  }
  return type;
}

int CDTT_Startup::AddSpecialDATypes() {
  CDTT_Packer* packer = CDTT_Packer::GetInstance();
  const std::uint32_t textRefType = Sid("DTT_cdc_kor5_textRef");
  if (packer->HasDAType(textRefType)) return 0;
  packer->AcceptDynamicId(static_cast<std::int32_t>(textRefType));
  const std::uint32_t countType = Sid("DTT_Array_Count");
  packer->AcceptDynamicId(static_cast<std::int32_t>(countType));
  packer->AddDAType(textRefType);
  SDTT_Child c;
  c.m_NameId = Sid("cdc");
  c.m_Type = DTT_CONFIG_STRING_ID;
  if (packer->AddBDA(textRefType, c) != 0) CallError(1894, 0, 100, nullptr);
  c.m_NameId = Sid("kor5_textRef_Sid");
  c.m_Type = DTT_INT16;
  if (packer->AddBDA(textRefType, c) != 0) CallError(1895, 0, 100, nullptr);
  c.m_NameId = Sid("kor5_textRef_Nr");
  c.m_Type = DTT_INT16U;
  if (packer->AddBDA(textRefType, c) != 0) CallError(3511, 0, 100, nullptr);
  packer->AddDAType(countType);
  c.m_NameId = Sid("count");
  c.m_Type = DTT_INT16U;
  if (packer->AddBDA(countType, c) != 0) CallError(1894, 0, 100, nullptr);
  c.m_NameId = Sid("valKind");
  c.m_Type = DTT_CONFIG_STRING_ID;
  if (packer->AddBDA(countType, c) != 0) CallError(1072, 0, 100, nullptr);
  return 0;
}

int CDTT_Startup::AddHandPrintDATypeNode(CNode* node) {
  CDTT_Packer* packer = CDTT_Packer::GetInstance();
  for (int i = 0; i < node->GetChildCount(); ++i) {
    CNode* child = node->GetChild(i);
    if (child == nullptr) {
      CallError(4565, 0, 100, nullptr);
      return -1;
    }
    if (!child->IsKindOf(kClassBDA) || !static_cast<CSclBDA*>(child)->HasValKind()) continue;
    const std::uint32_t type = Sid("DTT_valKind");
    packer->AcceptDynamicId(static_cast<std::int32_t>(type));
    if (packer->HasDAType(type)) return 0;
    SDTT_Child c;
    c.m_NameId = Sid("valKind");
    c.m_Type = DTT_CONFIG_STRING_ID;
    if (packer->AddDAType(type) != 0 || packer->AddBDA(type, c) != 0) {
      CallError(4561, 0, 100, nullptr);
      return -1;
    }
    return 0;
  }
  return 0;
}

int CDTT_Startup::AddDATypeNode(CNode* node) {
  if (node == nullptr) {
    CallError(1916, 0, 100, "CDTT_Startup function AddDATypeNode error, the DaType node is NULL ");
    return -1;
  }
  if (!node->IsKindOf(kClassDAType)) {
    CallError(1917, 0, 100, "CDTT_Startup function AddDATypeNode error, the node is not a DaType");
    return -1;
  }
  AddSpecialDATypes();
  if (AddHandPrintDATypeNode(node) != 0) return -1;
  CDTT_Packer* packer = CDTT_Packer::GetInstance();
  auto* daType = static_cast<CSclDAType*>(node);
  const std::uint32_t key = static_cast<std::uint32_t>(Value(daType->GetId()));
  if (packer->AddDAType(key, node->GetSourceLine()) != 0) {
    CallError(1918, 0, 100, "Could not add the new DaType into the DTT data base: DAType id %s is defined twice%s%s",
              Ids()->GetStringFromStringId(static_cast<std::int32_t>(key)).c_str(),
              FirstAt(packer->GetTypeLine(key, false)).c_str(), XclLineNote(node).c_str());
    return -1;
  }
  for (int i = 0; i < node->GetChildCount(); ++i) {
    CNode* child = node->GetChild(i);
    if (child == nullptr) {
      CallError(1919, 0, 100, nullptr);
      return -1;
    }
    if (!child->IsKindOf(kClassBDA)) continue;
    auto* bda = static_cast<CSclBDA*>(child);
    SDTT_Child c;
    c.m_NameId = static_cast<std::uint32_t>(Value(bda->GetName()));
    c.m_SourceLine = child->GetSourceLine();
    if (bda->HasValKind()) {
      c.m_ValKind = static_cast<std::uint32_t>(Value(bda->GetValKind()));
      c.m_DaiKey = CDTT_DataProcessor::GetNewLocalStringId();
      if (packer->AddDAI(c.m_DaiKey, Sid("DTT_valKind")) != 0) {
        CallError(4562, 0, 100, nullptr);
        return -1;
      }
      if (packer->SetDAIData32(c.m_DaiKey, Sid("valKind"), c.m_ValKind) != 0) {
        CallError(4563, 0, 100, nullptr);
        return -1;
      }
    }
    std::uint32_t size = 0;
    c.m_Type = MapBType(Value(bda->GetBType()), size, child);
    c.m_TypeRef = static_cast<std::uint32_t>(Value(bda->GetType()));
    c.m_Size = static_cast<std::uint16_t>(size);
    if (bda->HasCount()) {
      int count = 0;
      if (ParseCount(node, kClassBDA, Value(bda->GetCount()), count) != 0) {
        CallError(3666, 0, 100, nullptr);
        return -1;
      }
      if (count < 1) {
        CallError(1921, 0, 100, nullptr);
        return -1;
      }
      if (count > kMaxCount) {
        CallError(3767, 0, 100, nullptr);
        return -1;
      }
      const std::uint16_t arrayDai = CDTT_DataProcessor::GetNewLocalStringId();
      if (packer->AddDAI(arrayDai, Sid("DTT_Array_Count")) != 0) {
        CallError(1896, 0, 100, nullptr);
        return -1;
      }
      if (packer->SetDAIData16(arrayDai, Sid("count"), static_cast<std::uint16_t>(count)) != 0) {
        CallError(1897, 0, 100, nullptr);
        return -1;
      }
      if (c.m_ValKind != 0 && packer->SetDAIData32(arrayDai, Sid("valKind"), c.m_ValKind) != 0) {
        CallError(1071, 0, 100, nullptr);
        return -1;
      }
      if (size * static_cast<std::uint32_t>(count) + 4 > kMaxArraySize) {
        CallError(1922, 0, 100,
                  "CDTT_Startup function AddDATypeNode error, array %s of DAType %s takes %u bytes (%d x %u + 4), "
                  "more than %u%s",
                  Ids()->GetStringFromStringId(static_cast<std::int32_t>(c.m_NameId)).c_str(),
                  Ids()->GetStringFromStringId(static_cast<std::int32_t>(key)).c_str(),
                  size * static_cast<std::uint32_t>(count) + 4, count, size, kMaxArraySize,
                  XclLineNote(child).c_str());
        return -1;
      }
      c.m_ElementType = c.m_Type;
      c.m_Type = DTT_ARRAY;
      c.m_Count = static_cast<std::uint16_t>(count);
      c.m_DaiKey = arrayDai;
      c.m_Size = size == 0 ? 9999 : static_cast<std::uint16_t>(size * static_cast<std::uint32_t>(count) + 4);
      if (packer->AddBDA(key, c) != 0) {
        NameTwice(1923, "AddDATypeNode", child, c.m_NameId, "DAType", key);
        return -1;
      }
    } else if (packer->AddBDA(key, c) != 0) {
      NameTwice(1920, "AddDATypeNode", child, c.m_NameId, "DAType", key);
      return -1;
    }
  }
  return 0;
}

int CDTT_Startup::AddDOTypeNode(CNode* node) {
  if (node == nullptr) {
    CallError(1892, 0, 100, nullptr);
    return -1;
  }
  if (!node->IsKindOf(kClassDOType)) {
    CallError(1893, 0, 100, nullptr);
    return -1;
  }
  CDTT_Packer* packer = CDTT_Packer::GetInstance();
  auto* doType = static_cast<CSclDOType*>(node);
  const std::uint32_t key = static_cast<std::uint32_t>(Value(doType->GetId()));
  const std::uint16_t typeDai = CDTT_DataProcessor::GetNewLocalStringId();
  if (packer->AddDOType(key, typeDai, node->GetSourceLine()) != 0) {
    CallError(1071, 6, 100, "Could not add the new DoType into the DTT data base: DOType id %s is defined twice%s%s",
              Ids()->GetStringFromStringId(static_cast<std::int32_t>(key)).c_str(),
              FirstAt(packer->GetTypeLine(key, true)).c_str(), XclLineNote(node).c_str());
    return -1;
  }
  AddSpecialDATypes();
  if (packer->AddDAI(typeDai, Sid("DTT_cdc_kor5_textRef")) != 0) {
    CallError(1896, 0, 100, nullptr);
    return -1;
  }
  if (packer->SetDAIData32(typeDai, Sid("cdc"), static_cast<std::uint32_t>(Value(doType->GetCdc()))) != 0) {
    CallError(1897, 0, 100, nullptr);
    return -1;
  }
  const tTextRef textRef = doType->HasKor5TextRef() ? *doType->GetKor5TextRef() : tTextRef{};
  if (packer->SetDAIDataInt16(typeDai, Sid("kor5_textRef_Sid"), textRef.sid) != 0) {
    CallError(1898, 0, 100, nullptr);
    return -1;
  }
  if (packer->SetDAIData16(typeDai, Sid("kor5_textRef_Nr"), textRef.nr) != 0) {
    CallError(3512, 0, 100, nullptr);
    return -1;
  }

  int result = 0;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    CNode* child = node->GetChild(i);
    if (child == nullptr) {
      CallError(1899, 0, 100, nullptr);
      return -1;
    }
    if (child->IsKindOf(kClassDA)) {
      auto* da = static_cast<CSclDA*>(child);
      const std::uint32_t fc = static_cast<std::uint32_t>(Value(da->GetFc()));
      if (fc == Sid("CO")) continue;
      // The special type holds the options this DA has, in a fixed order.
      struct SOption {
        bool present;
        const char* suffix;
        const char* name;
        std::uint32_t type;
        int error;
      };
      const SOption options[] = {
          {true, "_fc", "fc", DTT_CONFIG_STRING_ID, 1900},
          {da->HasDchg(), "_dchg", "dchg", DTT_CONFIG_STRING_ID, 1901},
          {da->HasQchg(), "_qchg", "qchg", DTT_CONFIG_STRING_ID, 1902},
          {da->HasDupd(), "_dupd", "dupd", DTT_CONFIG_STRING_ID, 1903},
          {da->HasKor5SclExclude(), "_sclExclude", "kor5_sclExclude", DTT_CONFIG_STRING_ID, 2838},
          {da->HasValKind(), "_valKind", "valKind", DTT_CONFIG_STRING_ID, 2825},
          {da->HasCount(), "_count", "count", DTT_INT16U, 2101},
      };
      std::string typeName = "DTT";
      for (const SOption& o : options)
        if (o.present) typeName += o.suffix;
      const std::uint32_t specialType = Sid(typeName.c_str());
      packer->AcceptDynamicId(static_cast<std::int32_t>(specialType));
      if (!packer->HasDAType(specialType)) {
        packer->AddDAType(specialType);
        for (const SOption& o : options) {
          if (!o.present) continue;
          SDTT_Child b;
          b.m_NameId = Sid(o.name);
          b.m_Type = o.type;
          if (packer->AddBDA(specialType, b) != 0) {
            CallError(o.error, 0, 100, nullptr);
            return -1;
          }
        }
      }
      SDTT_Child c;
      c.m_NameId = static_cast<std::uint32_t>(Value(da->GetName()));
      c.m_SourceLine = child->GetSourceLine();
      c.m_DaiKey = CDTT_DataProcessor::GetNewLocalStringId();
      if (packer->AddDAI(c.m_DaiKey, specialType) != 0) {
        CallError(1904, 0, 100, nullptr);
        return -1;
      }
      std::uint32_t size = 0;
      c.m_Type = MapBType(Value(da->GetBType()), size, child);
      c.m_TypeRef = static_cast<std::uint32_t>(Value(da->GetType()));
      c.m_Size = static_cast<std::uint16_t>(size);
      c.m_Fc = fc;
      const std::uint32_t trueId = Sid("true");
      const std::uint32_t falseId = Sid("false");
      bool stored = packer->SetDAIData32(c.m_DaiKey, Sid("fc"), fc) == 0;
      if (!stored) CallError(1905, 0, 100, nullptr);
      if (stored && da->HasDchg() && packer->SetDAIData32(c.m_DaiKey, Sid("dchg"), *da->GetDchg() ? trueId : falseId) != 0) {
        CallError(1906, 0, 100, nullptr);
        stored = false;
      }
      if (stored && da->HasQchg() && packer->SetDAIData32(c.m_DaiKey, Sid("qchg"), *da->GetQchg() ? trueId : falseId) != 0) {
        CallError(1907, 0, 100, nullptr);
        stored = false;
      }
      if (stored && da->HasDupd() && packer->SetDAIData32(c.m_DaiKey, Sid("dupd"), *da->GetDupd() ? trueId : falseId) != 0) {
        CallError(1908, 0, 100, nullptr);
        stored = false;
      }
      if (stored && da->HasKor5SclExclude() &&
          packer->SetDAIData32(c.m_DaiKey, Sid("kor5_sclExclude"), *da->GetKor5SclExclude() ? 1u : 0u) != 0) {
        CallError(2839, 0, 100, nullptr);
        stored = false;
      }
      if (stored && da->HasValKind()) {
        c.m_ValKind = static_cast<std::uint32_t>(Value(da->GetValKind()));
        if (packer->SetDAIData32(c.m_DaiKey, Sid("valKind"), c.m_ValKind) != 0) {
          CallError(2826, 0, 100, nullptr);
          stored = false;
        }
      }
      if (!stored) return -1;
      if (da->HasCount()) {
        int count = 0;
        if (ParseCount(node, kClassDA, Value(da->GetCount()), count) != 0) {
          CallError(1788, 0, 100, nullptr);
          return -1;
        }
        if (count < 1) {
          CallError(1910, 0, 100, nullptr);
          return -1;
        }
        if (count > kMaxCount) {
          CallError(3765, 0, 100, nullptr);
          return -1;
        }
        if (packer->SetDAIData16(c.m_DaiKey, Sid("count"), static_cast<std::uint16_t>(count)) != 0) {
          CallError(1897, 0, 100, nullptr);
          return -1;
        }
        // The array's size holds its 4-byte header too: 1028 and more is
        // over the limit (and 1028 itself the mark of a size not set).
        if (size * static_cast<std::uint32_t>(count) + 4 > kMaxArraySize) {
          CallError(1911, 0, 100,
                    "CDTT_Startup function AddDOTypeNode error, array %s of DOType %s takes %u bytes (%d x %u + 4), "
                    "more than %u%s",
                    Ids()->GetStringFromStringId(static_cast<std::int32_t>(c.m_NameId)).c_str(),
                    Ids()->GetStringFromStringId(static_cast<std::int32_t>(key)).c_str(),
                    size * static_cast<std::uint32_t>(count) + 4, count, size, kMaxArraySize,
                    XclLineNote(child).c_str());
          return -1;
        }
        c.m_ElementType = c.m_Type;
        c.m_Type = DTT_ARRAY;
        c.m_Count = static_cast<std::uint16_t>(count);
        c.m_Size = size == 0 ? 9999 : static_cast<std::uint16_t>(size * static_cast<std::uint32_t>(count) + 4);
      }
      if (packer->AddDA(key, c) != 0) {
        NameTwice(1909, "AddDOTypeNode", child, c.m_NameId, "DOType", key);
        return -1;
      }
    } else if (child->IsKindOf(kClassSDO)) {
      auto* sdo = static_cast<CSclSDO*>(child);
      SDTT_Child c;
      c.m_NameId = static_cast<std::uint32_t>(Value(sdo->GetName()));
      c.m_Type = DTT_SDO;
      c.m_TypeRef = static_cast<std::uint32_t>(Value(sdo->GetType()));
      c.m_SourceLine = child->GetSourceLine();
      if (sdo->HasCount()) {
        int count = 0;
        if (ParseCount(node, kClassDA, Value(sdo->GetCount()), count) != 0) {
          CallError(3659, 0, 100, nullptr);
          return -1;
        }
        if (count < 1) {
          CallError(3660, 0, 100, nullptr);
          return -1;
        }
        if (count > kMaxCount) {
          CallError(3766, 0, 100, nullptr);
          return -1;
        }
        c.m_DaiKey = CDTT_DataProcessor::GetNewLocalStringId();
        if (packer->AddDAI(c.m_DaiKey, Sid("DTT_Array_Count")) != 0) {
          CallError(3662, 0, 100, nullptr);
          return -1;
        }
        if (packer->SetDAIData16(c.m_DaiKey, Sid("count"), static_cast<std::uint16_t>(count)) != 0) {
          CallError(3663, 0, 100, nullptr);
          return -1;
        }
        c.m_ElementType = DTT_SDO;
        c.m_Type = DTT_ARRAY;
        c.m_Count = static_cast<std::uint16_t>(count);
        c.m_Size = 9999;
      }
      if (packer->AddDA(key, c) != 0) {
        NameTwice(1914, "AddDOTypeNode", child, c.m_NameId, "DOType", key);
        return -1;
      }
    } else if (!child->IsKindOf(kClassDOTypeExtension) && !child->IsSpecialNode() && !child->IsKindOf(kClassText) &&
               !child->IsKindOf(kClassPrivate)) {
      CallError(3665, 0, 100,
                "CDTT_Startup function AddDOTypeNode error, unknown SCL node type found in DCL DoType section%s",
                XclLineNote(child).c_str());
      result = -1;
    }
  }
  return result;
}

int CDTT_Startup::AddEnumTypeNode(CNode* node) {
  if (node == nullptr || !node->IsKindOf(kClassEnumType)) return -1;
  auto* enumType = static_cast<CSclEnumType*>(node);
  std::uint32_t declared = 0;
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (node->GetChild(i) != nullptr && node->GetChild(i)->IsKindOf(116)) ++declared;
  auto* type = new (MemConsumer::ISDC_FOOTPRINT, MemPool::Common_C)
      CEnumType(static_cast<std::uint32_t>(Value(enumType->GetId())), declared);
  if (type == nullptr) return -1;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    CNode* child = node->GetChild(i);
    if (child == nullptr || !child->IsKindOf(116)) continue;
    auto* ev = static_cast<CSclEnumVal*>(child);
    CEnumVal v;
    if (ev->HasKor5Define()) v.Set(1, static_cast<std::uint32_t>(*ev->GetKor5Define()));
    v.Set(2, static_cast<std::uint32_t>(Value(ev->GetOrd())));
    if (ev->HasKor5OutputVal()) v.Set(4, static_cast<std::uint32_t>(*ev->GetKor5OutputVal()));
    if (ev->HasDesc()) v.Set(8, static_cast<std::uint32_t>(*ev->GetDesc()));
    if (ev->HasKor5TextRef()) v.Set(16, ev->GetKor5TextRef()->ToWord());
    v.Set(32, static_cast<std::uint32_t>(Value(ev->GetContent())));
    type->AddValue(v);
  }
  type->Close();
  if (CEnumTypeDB::GetInstance()->AddEnumType(type) != 0) {
    delete type;
    return -1;
  }
  return 0;
}

int CDTT_Startup::PackToSharedData() {
  if (CDTT_Packer::GetInstance()->MoveToSharedData() != 0) {
    CallError(1924, 0, 100, "CDTT_Startup function DcfLoadingComplete fatal error, move to shared data failed");
    return -1;
  }
  if (CDTT_DataProcessor::GetInstance()->InitSharedData() != 0) {
    CallError(1925, 0, 100,
              "CDTT_Startup function DcfLoadingComplete fatal error, initialization of the CDTT_DataProcessor failed");
    return -1;
  }
  return 0;
}

}  // namespace FirmwareBase

namespace FirmwareBase {

int CDTT_Startup::DcfLoadingComplete() {
  if (PackToSharedData() != 0) return -1;
  if (CDTT_Codec::GetInstance()->SendDataBaseReady() != 0) {
    CallError(1926, 0, 100,
              "CDTT_Startup function DcfLoadingComplete fatal error, initialization of the CDTT_Codec failed");
    return -1;
  }
  if (WriteFileDB() != 0) {
    CallError(1927, 0, 100, "CDTT_Startup function DcfLoadingComplete fatal error, WriteFileDB failed");
    return -1;
  }
  return 0;
}

}  // namespace FirmwareBase
