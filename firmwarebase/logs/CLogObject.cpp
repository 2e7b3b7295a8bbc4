#include "CLogObject.h"

#include "CLogManager.h"
#include "CSystemLog.h"

namespace FirmwareBase::ApplicationFramework::Log {

CLogObject::CLogObject(const SLogDescriptor& descriptor)
    : m_NameId(descriptor.logNameId), m_Pipe(descriptor.pipe, m_PipeLock, descriptor.file.hasFile != 1) {}

void CLogObject::Register() {
  if (CLogManager* manager = CLogManager::GetInstanceIfExists()) manager->Add(this);
}

CLogObject::~CLogObject() {
  for (CSystemLog* log : {&CSystemLog::History(), &CSystemLog::Boot(), &CSystemLog::Startup(), &CSystemLog::Config(),
                          &CSystemLog::Service(), &CSystemLog::Security(), &CSystemLog::Com()}) {
    log->Detach(this);
  }
  if (CLogManager* manager = CLogManager::GetInstanceIfExists()) manager->Remove(this);
}

TStatus CLogObject::ProcessAcsi(Acsi::CAcsiBaseData* call) {
  if (call == nullptr) return kStatusBadArgument;
  Acsi::ILogSessionAccess* access = Acsi::GetSessionAccess();
  if (access != nullptr && !access->IsSessionValid(call->GetSessionId())) {
    if (Acsi::CRespBuffer* resp = call->GetResponse()) {
      resp->SetNegative(true);
      resp->SetServiceError(Acsi::kAccessViolation);
    }
    return kStatusOk;
  }
  return HandleAcsi(call);
}

bool CLogObject::PutEntry(const CLogEntry& entry) {
  if (m_Pipe.Push(entry)) return true;
  if (m_Pipe.Overwrites() || !IsRunning() || InOwnTask()) return false;
  const int64_t deadline = Os::NowMs() + kRoomWaitMs;
  do {
    WakeTask();
    Os::SleepMs(1);  // one tick
    if (m_Pipe.Push(entry)) return true;
  } while (Os::NowMs() < deadline);
  return false;
}

bool CLogObject::PutItem(CLogMessageItem& item) {
  CLogEntry entry;
  if (!BuildEntry(item, m_Pipe.GetMaxEntrySize(), entry)) return false;
  return PutEntry(entry);
}

bool CLogObject::PutValue(const FirmwareBase::IDTT_Container& value) {
  uint32_t bound = 0;
  value.GetBufferSize(bound);
  std::vector<uint8_t> bytes(bound);
  uint8_t* buffer = bytes.data();
  int position = 0;
  if (value.WriteToBuffer(&buffer, &position) != 0) return false;
  bytes.resize(static_cast<size_t>(position));
  CValueMessageItem item(std::move(bytes));
  return PutItem(item);
}

}  // namespace FirmwareBase::ApplicationFramework::Log
