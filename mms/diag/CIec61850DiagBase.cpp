#include "CIec61850DiagBase.h"

#include <cstdio>
#include <cstring>

#include "MemIds.h"
#include "MemMgmt.h"
#include "WatchVars.h"

namespace MMS {

using ServiceSystem::CWatchAgent;

CWatchAgent* CIec61850DiagBase::MakeFolder(CWatchAgent* parent, const char* name) {
  if (parent == nullptr || name == nullptr) return nullptr;
  CWatchAgent* folder = parent->GetFolder(name, true);
  if (folder == nullptr || folder == parent || std::strcmp(folder->GetName(), name) != 0) return nullptr;
  return folder;
}

CWatchAgent* CIec61850DiagBase::MakeSlotFolder(CWatchAgent* parent, const char* prefix, std::uint32_t number) {
  char name[CWatchAgent::kNameSize];
  std::snprintf(name, sizeof name, "%s%u", prefix, number);
  return MakeFolder(parent, name);
}

bool CIec61850DiagBase::TextVar(CWatchAgent* folder, const char* name, const char* text) {
  return new (MemConsumer::COM_IEC8, MemPool::IEC8_C) ServiceSystem::CDiagVarStringRef(folder, name, text, 0, 0) !=
         nullptr;
}

bool CIec61850DiagBase::IntVar(CWatchAgent* folder, const char* name, std::int32_t* value) {
  return new (MemConsumer::COM_IEC8, MemPool::IEC8_C) ServiceSystem::CDiagVarIntRef(folder, name, value, 0, 0) !=
         nullptr;
}

bool CIec61850DiagBase::UIntVar(CWatchAgent* folder, const char* name, std::uint32_t* value) {
  return new (MemConsumer::COM_IEC8, MemPool::IEC8_C) ServiceSystem::CDiagVarUIntRef(folder, name, value, 0, 0) !=
         nullptr;
}

void CIec61850DiagBase::CopyText(char* to, std::uint32_t size, const char* from) {
  if (size == 0) return;
  std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace MMS
