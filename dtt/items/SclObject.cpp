#include "SclObject.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "CStringIdConverter.h"
#include "CallError.h"
#include "MemMgmt.h"

namespace FirmwareBase {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;
using Orvanta::Korvelan::Scl::tNumIdPathElement;

namespace {

ISclSessionCheck* g_SessionCheck = nullptr;

// The names of the one ACSI service table, indexed by the service code.
constexpr const char* kServiceNames[64] = {
#define ACSI_SERVICE(code, rowCode, name, forwarded, requestType, answerType, answerBody) name,
#include "AcsiServices.def"  // NOLINT
#undef ACSI_SERVICE
};

std::string Text(std::uint32_t id) {
  return CStringIdConverter::GetInstance()->GetStringFromStringId(static_cast<std::int32_t>(id));
}

// Appends a formatted piece; false when it does not fit.
template <typename... T>
bool AppendF(char* buffer, std::size_t length, std::size_t& at, const char* format, T... args) {
  if (at >= length) return false;
  int n = std::snprintf(buffer + at, length - at, format, args...);
  if (n < 0 || static_cast<std::size_t>(n) >= length - at) return false;
  at += static_cast<std::size_t>(n);
  return true;
}

}  // namespace

void SetSclSessionCheck(ISclSessionCheck* check) { g_SessionCheck = check; }

const char* GetAcsiServiceName(std::uint32_t serviceCode) { return kServiceNames[serviceCode < 64 ? serviceCode : 0]; }

const void* SclNode::GetDefaultValue() const {
  static const std::uint32_t kZero = 0;
  return &kZero;
}

std::vector<const SclNode*> SclNode::Levels() const {
  std::vector<const SclNode*> levels;
  for (const SclNode* n = this; n != nullptr && levels.size() < 64; n = n->m_Parent) {
    if (n->m_TypeId == kTopOfTree) break;
    levels.push_back(n);
  }
  std::reverse(levels.begin(), levels.end());
  return levels;
}

int SclNode::GetNamePathText(char* buffer, std::size_t length, bool withTypes) const {
  if (buffer == nullptr || length == 0) return -1;
  std::size_t at = 0;
  buffer[0] = '\0';
  bool first = true;
  for (const SclNode* n : Levels()) {
    const std::string name = Text(n->GetNameId());
    bool ok;
    if (withTypes) {
      char type[12];
      if (n->m_TypeId > 1000) {
        std::snprintf(type, sizeof type, "Err");
      } else {
        std::snprintf(type, sizeof type, "%u", n->m_TypeId);
      }
      ok = AppendF(buffer, length, at, first ? "%s[%s]" : "/%s[%s]", type, name.c_str());
    } else {
      ok = AppendF(buffer, length, at, first ? "[%s]" : "/[%s]", name.c_str());
    }
    if (!ok) return -1;
    first = false;
  }
  return static_cast<int>(at);
}

int SclNode::GetInstanceText(char* buffer, std::size_t length) const {
  if (buffer == nullptr || length == 0) return -1;
  std::size_t at = 0;
  buffer[0] = '\0';
  bool first = true;
  for (const SclNode* n : Levels()) {
    if (n->m_Instance == 0) break;
    bool ok = (n->m_Instance > 10000 || n->m_Instance < -9999)
                  ? AppendF(buffer, length, at, first ? "%s" : "/%s", "Err")
                  : AppendF(buffer, length, at, first ? "%d" : "/%d", n->m_Instance);
    if (!ok) return -1;
    first = false;
  }
  return static_cast<int>(at);
}

void SclNode::CollectTextRefs(std::vector<tTexfRefWithInstNum>& out) const {
  for (const SclNode* n : Levels()) {
    std::uint32_t ref = 0;
    n->GetTextRef(ref);
    out.push_back(tTexfRefWithInstNum{ref, n->GetInstanceWord()});
  }
}

bool SclNode::AppendValuePath(CNumIdPath& path) const {
  for (const SclNode* n : Levels()) {
    if (!path.AppendElement(tNumIdPathElement::Numeric(static_cast<std::int32_t>(n->GetValueA())))) return false;
  }
  return true;
}

int SclObject::EvaluateObjRef() const {
  CNumIdPath path;
  bool ok = true;
  for (const SclNode* n : Levels()) ok = ok && path.AppendElement(tNumIdPathElement::Numeric(n->GetInstance()));
  if (ok) m_ObjRef = path.GetCompressedPath();
  if (!ok || m_ObjRef.IsEmpty() || m_ObjRef.GetLength() == 0) {
    CallError(1621, 0, 100, "SCLObject (%s): Unable to evaluate ObjRef!", Text(m_NameId).c_str());
    return -1;
  }
  return 0;
}

const Orvanta::Korvelan::Scl::tBinDataVarLength& SclObject::GetObjRef() const {
  if (m_ObjRef.IsEmpty()) EvaluateObjRef();
  return m_ObjRef;
}

bool SclObject::CheckAcsiSession(ISclAcsiCall* request) {
  if (request == nullptr) return false;
  const std::uint32_t session = request->GetSessionId();
  if (g_SessionCheck == nullptr || g_SessionCheck->IsSessionValid(session)) return true;
  request->SetNegativeResponse(3);
  Orvanta::Korvelan::Scl::tCompressedPath ref;
  ref.Assign(GetObjRef());
  const std::string refText = CNumIdPath(ref).ToString();
  const char* client = g_SessionCheck->GetClientName(session);
  CallError(2722, 0, 100, "SCLObject %s (%s): ACSI-Request %s with invalid session ID '%i' from client %s received.",
            refText.c_str(), Text(m_NameId).c_str(), GetAcsiServiceName(request->GetServiceCode()),
            static_cast<int>(session), client != nullptr ? client : "");
  return false;
}

int SclObject::ProcessAcsi(ISclAcsiCall* request) {
  if (!CheckAcsiSession(request)) return -1;
  const int handled = HandleAcsi(request);
  if (m_Handled != 0) return handled;
  return FinishAcsi(request);
}

CDclInstanceBase::CDclInstanceBase(std::uint32_t ownerId, std::uint32_t typeId, SclNode* parent, std::uint32_t nameId,
                                   std::int32_t instance, std::uint32_t textRef)
    : SclNode(ownerId, typeId, parent, nameId, instance, textRef) {
  Register();
}

CDclInstanceBase::CDclInstanceBase(const CDclInstanceBase& other) : SclNode(other) { Register(); }

void CDclInstanceBase::Register() {
  m_RootWord1 = CApplicationItemIdGenerator::NextId();
  CApplicationItemRegistry::GetInstance()->Register(this);
}

std::uint32_t CApplicationItemIdGenerator::NextId() {
  static std::uint32_t s_Counter = 256;
  return ++s_Counter;
}

CApplicationItemRegistry* CApplicationItemRegistry::GetInstance() {
  static CApplicationItemRegistry* s_Instance =
      new (MemConsumer::APPLICATIONITEM, MemPool::NoDelete_C) CApplicationItemRegistry();
  return s_Instance;
}

CApplicationItemRegistry::CApplicationItemRegistry() {
  m_Table = new (MemConsumer::APPLICATIONITEM, MemPool::NoDelete_C) CDclInstanceBase*[kTableSize];
  if (m_Table != nullptr) std::fill(m_Table, m_Table + kTableSize, nullptr);
}

int CApplicationItemRegistry::Register(CDclInstanceBase* item) {
  if (item == nullptr) {
    CallError(5469, 0, 100, nullptr);
    return -1;
  }
  auto* node = new (MemConsumer::APPLICATIONITEM, MemPool::NoDelete_C) SNode{item->GetItemId(), item, m_Head};
  if (node != nullptr) m_Head = node;
  if (item->GetItemId() < kTableSize && m_Table != nullptr) {
    m_Table[item->GetItemId()] = item;
    return 0;
  }
  CallError(5470, 6, 100, nullptr);
  return -1;
}

CDclInstanceBase* CApplicationItemRegistry::Find(std::uint32_t id) const {
  return id < kTableSize && m_Table != nullptr ? m_Table[id] : nullptr;
}

int GetItemPathText(std::uint32_t id, char* buffer, std::size_t length) {
  CDclInstanceBase* item = CApplicationItemRegistry::GetInstance()->Find(id);
  if (item == nullptr || buffer == nullptr || length == 0) return -1;
  if (item->GetNamePathText(buffer, length, false) < 0) {
    buffer[0] = '\0';
    return -1;
  }
  buffer[length - 1] = '\0';
  return 0;
}

namespace {
struct SMap {
  std::int32_t from;
  std::int32_t to;
  std::uint32_t category;
};
constexpr SMap kMapA[] = {
    {111, 111, 17}, {118, 118, 17}, {185, 185, 17}, {113, 113, 21}, {119, 119, 21}, {180, 180, 21}, {120, 120, 22},
    {123, 123, 24}, {155, 155, 25}, {162, 162, 26}, {165, 166, 18}, {170, 170, 29}, {184, 184, 23}, {186, 186, 31},
    {187, 187, 32}, {188, 188, 30}, {189, 189, 36}, {234, 234, 27}, {266, 267, 28}, {274, 275, 12}, {276, 277, 10},
    {279, 280, 11}, {287, 289, 16}, {301, 301, 9},  {302, 303, 13}, {498, 499, 33}, {500, 500, 34}, {501, 501, 35},
};
constexpr SMap kMapB[] = {
    {50, 50, 17},   {221, 221, 17}, {89, 89, 24},   {126, 126, 25}, {139, 139, 26}, {147, 148, 18}, {149, 149, 31},
    {151, 151, 30}, {152, 152, 7},  {454, 454, 7},  {153, 153, 32}, {157, 157, 9},  {467, 467, 9},  {220, 220, 23},
    {345, 345, 27}, {351, 354, 19}, {392, 392, 1},  {409, 409, 2},  {410, 410, 5},  {411, 411, 3},  {412, 412, 4},
    {434, 434, 28}, {442, 442, 8},  {447, 447, 12}, {449, 449, 10}, {452, 452, 11}, {455, 456, 16}, {462, 462, 6},
    {468, 468, 13}, {702, 702, 20}, {775, 775, 33}, {777, 777, 34}, {778, 778, 35},
};
template <std::size_t N>
std::uint32_t Lookup(const SMap (&table)[N], std::int32_t type) {
  for (const SMap& m : table)
    if (type >= m.from && type <= m.to) return m.category;
  return 0;
}
}  // namespace

void MapItemTypeA(std::uint32_t* target, std::uint32_t type) {
  if (target != nullptr) *target = Lookup(kMapA, static_cast<std::int32_t>(type));
}

void MapItemTypeB(std::uint32_t* target, std::uint32_t type) {
  if (target != nullptr) *target = Lookup(kMapB, static_cast<std::int16_t>(type));
}

}  // namespace FirmwareBase
