#include "CFileManager.h"

#include <new>

#include "CConsoleFile.h"
#include "CTraceFile.h"

namespace FirmwareBase::ApplicationFramework::Log {

CFileManager& CFileManager::GetInstance() {
  static CFileManager* s_instance = new CFileManager;
  return *s_instance;
}

CFileManager::SEntry* CFileManager::Lookup(const std::string& name) {
  for (auto& e : m_Files) {
    if (e.file->GetName() == name) return &e;
  }
  return nullptr;
}

CFileManager::SEntry* CFileManager::Lookup(const CFileObject* file) {
  for (auto& e : m_Files) {
    if (e.file == file) return &e;
  }
  return nullptr;
}

void CFileManager::Register(CFileObject* file) {
  CFileManager& self = GetInstance();
  Os::CScopedLock guard(self.m_Lock);
  if (self.Lookup(file) == nullptr) self.m_Files.push_back({file, 0});
}

void CFileManager::Unregister(CFileObject* file) {
  CFileManager& self = GetInstance();
  Os::CScopedLock guard(self.m_Lock);
  self.m_Files.remove_if([file](const SEntry& e) { return e.file == file; });
}

TStatus CFileManager::Open(CFileObject** out, const SFileNameRecord& name) {
  if (out == nullptr) return kStatusBadArgument;
  *out = nullptr;
  // The lock is held across the creation (a file object registers itself
  // under the same, recursive lock), so two tasks opening one name at once
  // share one object.
  Os::CScopedLock guard(m_Lock);
  if (SEntry* e = Lookup(name.name)) {
    ++e->uses;
    *out = e->file;
    return kStatusOk;
  }
  std::string device = name.name.substr(0, 4);
  CFileObject* file = nullptr;
  if (device == "/MEM") {
    file = new (std::nothrow) CMemoryFile(name);
  } else if (device == "/TRC") {
    file = new (std::nothrow) CTraceFile(name);
  } else if (device == "/CON") {
    file = new (std::nothrow) CConsoleFile(name);
  } else {
    file = new (std::nothrow) CPhysicalFile(name);
  }
  if (file == nullptr) return kStatusNoResource;
  if (SEntry* e = Lookup(file)) e->uses = 1;
  *out = file;
  return kStatusOk;
}

TStatus CFileManager::Close(CFileObject* file) {
  {
    Os::CScopedLock guard(m_Lock);
    SEntry* e = Lookup(file);
    if (e == nullptr) return kStatusNotRegistered;
    if (--e->uses > 0) return kStatusOk;
  }
  file->Close();
  delete file;  // its destructor leaves the registry
  return kStatusOk;
}

TStatus CFileManager::Find(CFileObject** out, const std::string& name) {
  if (out == nullptr) return kStatusBadArgument;
  Os::CScopedLock guard(m_Lock);
  SEntry* e = Lookup(name);
  *out = e != nullptr ? e->file : nullptr;
  return e != nullptr ? kStatusOk : kStatusNotFound;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
