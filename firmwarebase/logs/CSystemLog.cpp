#include "CSystemLog.h"

#include <algorithm>

#include "CLogManager.h"
#include "CLogMessageItem.h"
#include "CLogObject.h"
#include "LogStringIds.h"

namespace FirmwareBase::ApplicationFramework::Log {

CSystemLog& CSystemLog::History() {
  static CSystemLog* s = new CSystemLog(StringId::kHistoryLog, 1);
  return *s;
}
CSystemLog& CSystemLog::Boot() {
  static CSystemLog* s = new CSystemLog(StringId::kBootLog, 2);
  return *s;
}
CSystemLog& CSystemLog::Startup() {
  static CSystemLog* s = new CSystemLog(StringId::kStartupLog, 3);
  return *s;
}
CSystemLog& CSystemLog::Config() {
  static CSystemLog* s = new CSystemLog(StringId::kConfigLog, 4);
  return *s;
}
CSystemLog& CSystemLog::Service() {
  static CSystemLog* s = new CSystemLog(StringId::kServiceLog, 5);
  return *s;
}
CSystemLog& CSystemLog::Security() {
  // The Security log shares log number 5 with the Service log: the entry type
  // words of stored log files rely on it, so it must not become 6.
  static CSystemLog* s = new CSystemLog(StringId::kSecurityLog, 5);
  return *s;
}
CSystemLog& CSystemLog::Com() {
  static CSystemLog* s = new CSystemLog(StringId::kComLog, 7);
  return *s;
}

CSystemLog::CSystemLog(uint32_t logNameId, uint8_t logNumber, uint32_t pipeEntries)
    : m_LogNameId(logNameId), m_LogNumber(std::min<uint8_t>(logNumber, 15)) {
  if (pipeEntries == 0) return;
  SPipeRecord record;
  record.nameId = StringIdOf(StringIdText(logNameId) + "SysPipe");
  record.maxEntrySize = 512;
  record.entryCount = pipeEntries;
  record.kind = 0;
  m_Pipe = std::make_unique<CLogPipe>(record, m_PipeMutex, false);
  if (!m_Pipe->IsValid()) m_Pipe.reset();
}

CSystemLog::~CSystemLog() = default;

void CSystemLog::Detach(const CLogObject* log) {
  CLogObject* expected = const_cast<CLogObject*>(log);
  m_Log.compare_exchange_strong(expected, nullptr);
}

bool CSystemLog::Log(CSystemLog& systemLog, uint32_t messageId, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool taken = LogV(systemLog, messageId, format, args);
  va_end(args);
  return taken;
}

bool CSystemLog::LogV(CSystemLog& self, uint32_t messageId, const char* format, va_list args) {
  CTextMessageItem item(self.m_LogNumber, messageId, format, args);
  CLogObject* log = self.m_Log.load();
  if (log == nullptr) {
    if (CLogManager* manager = CLogManager::GetInstanceIfExists()) {
      if (manager->FindLog(&log, self.m_LogNameId) == kStatusOk && log != nullptr) self.m_Log.store(log);
    }
  }
  if (log == nullptr || !log->IsRunning()) {
    if (!self.m_Pipe) return false;
    CLogEntry entry;
    if (!BuildEntry(item, self.m_Pipe->GetMaxEntrySize(), entry)) return false;
    return self.m_Pipe->Push(entry);
  }
  if (self.m_Pipe && !self.m_Pipe->IsEmpty()) log->FlushPipe(*self.m_Pipe);
  return log->PutItem(item);
}

}  // namespace FirmwareBase::ApplicationFramework::Log
