#include "CLogManager.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "CLogHost.h"

namespace FirmwareBase::ApplicationFramework::Log {

namespace {
std::atomic<CLogManager*> s_instance{nullptr};
}

CLogManager& CLogManager::Create() {
  static CLogManager* s_created = [] {
    auto* manager = new CLogManager;
    s_instance.store(manager);
    return manager;
  }();
  return *s_created;
}

CLogManager* CLogManager::GetInstanceIfExists() { return s_instance.load(); }

TStatus CLogManager::CreateLog(CLogObject** out, const SLogDescriptor& descriptor) {
  CLogObject* log = nullptr;
  {
    Os::CScopedLock guard(m_Lock);
    if (FindLog(&log, descriptor.logNameId) != kStatusOk) {
      log = new (std::nothrow) CLogHost(descriptor);  // registers itself
    }
  }
  if (out != nullptr) *out = log;
  return log != nullptr ? kStatusOk : kStatusNoResource;
}

TStatus CLogManager::FindLog(CLogObject** out, uint32_t logNameId) {
  if (out == nullptr) return kStatusBadArgument;
  Os::CScopedLock guard(m_Lock);
  for (CLogObject* log : m_Logs) {
    if (log->GetNameId() == logNameId) {
      *out = log;
      return kStatusOk;
    }
  }
  *out = nullptr;
  return kStatusNotFound;
}

void CLogManager::EvaluateAll(int phase, uint32_t modeParameter1) {
  Os::CScopedLock guard(m_Lock);
  for (CLogObject* log : m_Logs) {
    if (auto* host = dynamic_cast<CLogHost*>(log)) host->Evaluate(phase, modeParameter1);
  }
}

void CLogManager::Add(CLogObject* log) {
  Os::CScopedLock guard(m_Lock);
  m_Logs.push_back(log);
}

TStatus CLogManager::Remove(CLogObject* log) {
  Os::CScopedLock guard(m_Lock);
  auto it = std::find(m_Logs.begin(), m_Logs.end(), log);
  if (it == m_Logs.end()) return kStatusNotRegistered;
  m_Logs.erase(it);
  return kStatusOk;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
