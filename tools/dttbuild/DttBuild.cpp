#include "DttBuild.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>

#include "CDTT_DataProcessor.h"
#include "CDTT_Packer.h"
#include "CDTT_Startup.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNodeKinds.h"
#include "CEnumTypeDB.h"
#include "CStringIdConverter.h"
#include "IoLib.h"
#include "SchemaClasses.h"
#include "Stdio.h"

using namespace Orvanta::Korvelan::Scl;
using FirmwareBase::CDTT_DataProcessor;
using FirmwareBase::CDTT_Packer;
using FirmwareBase::CDTT_Startup;
using FirmwareBase::CEnumTypeDB;

namespace DttBuild {
namespace {

// Texts of the dynamic ids (negative, assigned by this process).
bool WriteIds(const char* path) {
  Platform::FILE* file = Platform::fopen(path, "w");
  if (file == nullptr) return false;
  CStringIdConverter* ids = CStringIdConverter::GetInstance();
  for (std::int32_t id = -1;; --id) {
    const char* text = ids->GetBufferFromStringId(id);
    if (text == nullptr) break;
    Platform::fprintf(file, "%d\t%s\n", id, text);
  }
  return Platform::fclose(file) == 0;
}

// Sizes of the types as the builder and packer give them.
class CLimits {
 public:
  explicit CLimits(CNode* templates) {
    for (int i = 0; templates != nullptr && i < templates->GetChildCount(); ++i) {
      CNode* t = templates->GetChild(i);
      if (Is(t, "DOType")) m_Types[{true, Attr(t, "id")}] = t;
      if (Is(t, "DAType")) m_Types[{false, Attr(t, "id")}] = t;
    }
  }
  // Size of a type; false with the reason when it cannot be stored.
  bool Size(bool doType, const std::string& id, std::uint32_t& size, std::string& why, int depth = 0) {
    auto known = m_Sizes.find({doType, id});
    if (known != m_Sizes.end()) {
      size = known->second.first;
      why = known->second.second;
      if (why.empty() && Height(doType, id) + depth > CDTT_Startup::kMaxNesting + 1)
        why = "is nested more than " + std::to_string(CDTT_Startup::kMaxNesting) + " levels deep";
      return why.empty();
    }
    auto type = m_Types.find({doType, id});
    if (type == m_Types.end()) {
      size = 0;  // an unknown type is refused elsewhere, not for its size
      return true;
    }
    if (depth > 8 * CDTT_Startup::kMaxNesting) {
      // Far deeper than the builder goes: a long chain of types would only
      // deepen the recursion. (Nesting is judged by Height, independent
      // of the path a type is reached on, as the sizes are kept per type.)
      why = "is nested more than " + std::to_string(CDTT_Startup::kMaxNesting) + " levels deep";
      return false;
    }
    if (!m_Open.insert({doType, id}).second) {
      why = "refers to itself";
      return false;
    }
    size = 0;
    why.clear();
    for (int i = 0; i < type->second->GetChildCount() && why.empty(); ++i) {
      CNode* c = type->second->GetChild(i);
      if (!Is(c, "DA") && !Is(c, "BDA") && !Is(c, "SDO")) continue;
      if (Is(c, "DA") && Attr(c, "fc") == "CO") continue;
      std::uint32_t element = 0;
      std::string inner;
      const std::string name = Attr(c, "name");
      if (Is(c, "SDO")) {
        if (!Size(true, Attr(c, "type"), element, inner, depth + 1)) why = "its SDO " + name + " (DOType " + Attr(c, "type") + ") " + inner;
      } else if (Attr(c, "bType") == "Struct") {
        if (!Size(false, Attr(c, "type"), element, inner, depth + 1)) why = "its " + name + " (DAType " + Attr(c, "type") + ") " + inner;
      } else {
        CDTT_Startup::BasicType(Attr(c, "bType").c_str(), element);  // an unknown bType takes no room
      }
      if (!why.empty()) break;
      const std::string countText = Attr(c, "count");
      if (!countText.empty()) {
        const long count = Count(type->second, c, countText);
        if (count < 1 || count > CDTT_Startup::kMaxArrayCount) {
          why = "its array " + name + " has " + (count < 0 ? "no count it can read" : std::to_string(count) + " elements") +
                ", not 1 to " + std::to_string(CDTT_Startup::kMaxArrayCount);
          break;
        }
        const std::uint32_t total = element * static_cast<std::uint32_t>(count) + 4;
        if (total > CDTT_Startup::kMaxTypeSize) {
          size = total;
          why = "its array " + name + " takes " + std::to_string(total) + " bytes (" + std::to_string(count) + " x " +
                std::to_string(element) + " + 4), more than " + std::to_string(CDTT_Startup::kMaxTypeSize);
          break;
        }
        element = total;
      }
      size += element;
    }
    m_Open.erase({doType, id});
    if (why.empty() && size > CDTT_Startup::kMaxTypeSize)
      why = "takes " + std::to_string(size) + " bytes, more than " + std::to_string(CDTT_Startup::kMaxTypeSize);
    m_Sizes[{doType, id}] = {size, why};
    if (why.empty() && Height(doType, id) + depth > CDTT_Startup::kMaxNesting + 1)
      why = "is nested more than " + std::to_string(CDTT_Startup::kMaxNesting) + " levels deep";
    return why.empty();
  }

 private:
  static bool Is(const CNode* n, const char* name) { return n != nullptr && n->GetElementNameString() == name; }
  static std::string Attr(const CNode* n, const char* name) {
    const std::uint16_t id = CNameIdConverter::GetInstance()->GetNameId(name);
    if (n == nullptr || id == 0 || !n->HasAttribute(id)) return {};
    return n->GetAttribute(id).ToString();
  }
  // A number, or the name of a sibling whose first Val gives it; -1 when
  // none can be read.
  static long Count(const CNode* owner, const CNode* element, const std::string& text) {
    if (std::isdigit(static_cast<unsigned char>(text[0]))) return std::strtol(text.c_str(), nullptr, 10);
    for (int i = 0; i < owner->GetChildCount(); ++i) {
      const CNode* sibling = owner->GetChild(i);
      if (sibling == element || Attr(sibling, "name") != text) continue;
      for (int k = 0; k < sibling->GetChildCount(); ++k) {
        const CNode* val = sibling->GetChild(k);
        if (!Is(val, "Val")) continue;
        const std::string content = val->GetContentAsString();
        char* end = nullptr;
        const long n = std::strtol(content.c_str(), &end, 10);
        return content.empty() || *end != '\0' ? -1 : n;
      }
    }
    return -1;
  }
  // Levels of types below and with this one (1: only basic members).
  int Height(bool doType, const std::string& id, int guard = 0) {
    auto type = m_Types.find({doType, id});
    if (type == m_Types.end() || guard > 32) return 0;
    auto known = m_Heights.find({doType, id});
    if (known != m_Heights.end()) return known->second;
    int most = 0;
    for (int i = 0; i < type->second->GetChildCount(); ++i) {
      CNode* c = type->second->GetChild(i);
      if (Is(c, "DA") && Attr(c, "fc") == "CO") continue;
      if (Is(c, "SDO")) most = std::max(most, Height(true, Attr(c, "type"), guard + 1));
      if ((Is(c, "DA") || Is(c, "BDA")) && Attr(c, "bType") == "Struct")
        most = std::max(most, Height(false, Attr(c, "type"), guard + 1));
    }
    m_Heights[{doType, id}] = most + 1;
    return most + 1;
  }

  std::map<std::pair<bool, std::string>, CNode*> m_Types;
  std::map<std::pair<bool, std::string>, std::pair<std::uint32_t, std::string>> m_Sizes;
  std::set<std::pair<bool, std::string>> m_Open;
  std::map<std::pair<bool, std::string>, int> m_Heights;
};

// Whether two elements are the same: name, attributes and children, to the
// text.
bool SameContent(const CNode* a, const CNode* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->GetElementNameString() != b->GetElementNameString()) return false;
  const auto* ta = dynamic_cast<const CContent*>(a);
  const auto* tb = dynamic_cast<const CContent*>(b);
  if ((ta == nullptr) != (tb == nullptr)) return false;
  if (ta != nullptr) return ta->GetValue().ToString() == tb->GetValue().ToString();
  if (a->GetAttributeCount() != b->GetAttributeCount() || a->GetChildCount() != b->GetChildCount()) return false;
  for (int i = 0; i < a->GetAttributeCount(); ++i) {
    const tSclAttribute* attribute = a->GetAttributeAt(i);
    if (attribute == nullptr || !b->HasAttribute(attribute->nameId) ||
        a->GetAttribute(attribute->nameId).ToString() != b->GetAttribute(attribute->nameId).ToString())
      return false;
  }
  for (int i = 0; i < a->GetChildCount(); ++i)
    if (!SameContent(a->GetChild(i), b->GetChild(i))) return false;
  return true;
}

}  // namespace

void TidyTemplates(CNode* templates, std::vector<std::string>& notes, std::vector<std::string>& leftOut) {
  // Tools that merge files write a type again under its id; the same
  // content twice is one type. Different content under one id stays, and
  // the data type tree refuses it.
  for (const char* kind : {"DOType", "DAType", "EnumType"}) {
    std::map<std::string, CNode*> first;
    for (CNode* t : XclChildrenNamed(templates, kind)) {
      auto [it, inserted] = first.emplace(XclAttributeText(t, "id"), t);
      if (inserted || !SameContent(it->second, t)) continue;
      notes.push_back(std::string(kind) + " " + it->first + " is defined twice with the same content: taken once" +
                      XclLineNote(t));
      templates->DeleteChildNode(t);
    }
  }
  std::set<std::string> daTypes;
  for (CNode* t : XclChildrenNamed(templates, "DAType")) daTypes.insert(XclAttributeText(t, "id"));
  for (const std::string kind : {"DOType", "DAType"}) {
    for (CNode* t : XclChildrenNamed(templates, kind.c_str())) {
      for (CNode* a : XclChildrenNamed(t, kind == "DOType" ? "DA" : "BDA")) {
        if (XclAttributeText(a, "bType") != "Struct" || daTypes.count(XclAttributeText(a, "type")) != 0) continue;
        const std::string type = XclAttributeText(a, "type");
        leftOut.push_back("attribute " + XclAttributeText(a, "name") + " of " + kind + " " + XclAttributeText(t, "id") +
                          ": of bType Struct " +
                          (type.empty() ? std::string("without a type") : "with the type " + type + ", which is no DAType") +
                          XclLineNote(a));
        t->DeleteChildNode(a);
      }
    }
  }
}

std::vector<SRefusedType> TypesBeyondLimits(CNode* templates) {
  std::vector<SRefusedType> refused;
  CLimits limits(templates);
  for (int i = 0; templates != nullptr && i < templates->GetChildCount(); ++i) {
    CNode* t = templates->GetChild(i);
    const bool doType = t != nullptr && t->GetElementNameString() == "DOType";
    if (t == nullptr || (!doType && t->GetElementNameString() != "DAType")) continue;
    const std::uint16_t idName = CNameIdConverter::GetInstance()->GetNameId("id");
    const std::string id = idName != 0 && t->HasAttribute(idName) ? t->GetAttribute(idName).ToString() : std::string();
    SRefusedType r;
    r.id = id;
    r.doType = doType;
    r.line = t->GetSourceLine();
    if (!limits.Size(doType, id, r.size, r.reason)) refused.push_back(r);
  }
  return refused;
}

CNode* FindDataTypeTemplates(CNode* root) {
  auto* scl = dynamic_cast<CSclSCL*>(root);
  return scl != nullptr ? scl->GetDataTypeTemplates() : nullptr;
}

int BuildDttFiles(CNode* templates, std::string& error) {
  if (templates == nullptr) {
    error = "no DataTypeTemplates";
    return -1;
  }
  CDTT_Startup* startup = CDTT_Startup::GetInstance();
  int failures = 0;
  // Types are added as the builder expects them: every DAType, then every
  // DOType; the enumeration types go to their own database.
  for (std::uint32_t classId : {119u, 118u, 120u}) {
    for (int i = 0; i < templates->GetChildCount(); ++i) {
      CNode* child = templates->GetChild(i);
      if (child == nullptr || !child->IsKindOf(classId)) continue;
      int r = classId == 119u   ? startup->AddDATypeNode(child)
              : classId == 118u ? startup->AddDOTypeNode(child)
                                : startup->AddEnumTypeNode(child);
      if (r != 0) ++failures;
    }
  }
  if (failures != 0) {
    error = std::to_string(failures) + " type(s) refused (see the reports above)";
    return -1;
  }
  Platform::mkdir("/main/ram/cfg");
  Platform::mkdir("/main/hd/cfg");
  if (startup->PackToSharedData() != 0 ||
      CDTT_DataProcessor::GetInstance()->WriteFile(CDTT_DataProcessor::kFileName) != 0) {
    // The last line names the cause: the type the packer refused.
    const std::string& why = CDTT_Packer::GetInstance()->GetFailure();
    error = "the data type tree database could not be built" + (why.empty() ? std::string() : ": " + why);
    return -1;
  }
  if (CEnumTypeDB::GetInstance()->Finalize(CEnumTypeDB::kFileName) != 0) {
    error = "the enumeration types could not be written";
    return -1;
  }
  if (!WriteIds("/main/ram/cfg/DttDB.ids")) {
    error = "the string-id list could not be written";
    return -1;
  }
  return 0;
}

}  // namespace DttBuild
