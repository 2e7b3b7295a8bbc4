#include "CLogHost.h"

#include <algorithm>

#include "LogStringIds.h"

namespace FirmwareBase::ApplicationFramework::Log {

namespace {
thread_local const CLogHost* t_ownHost = nullptr;

void Trace(const char* text) {
  if (Os::DebugEnabled(1)) Os::ConsolePrintf("%s", text);
}
}  // namespace

CLogHost::CLogHost(const SLogDescriptor& descriptor) : CLogObject(descriptor), m_Descriptor(descriptor) {
  m_FaultTable.assign(kFaultTableSize, SFaultLogEntry{});
  m_Task = std::make_unique<CTaskObject>(descriptor.task, [this] { RunTask(); });
  // The timer is built but not started; its body would stop the task waking on pushes.
  m_Timer = std::make_unique<CTimerObject>(STaskRecord{}, [this] { m_Pipe.DetachEvent(); });
  m_Task->Start(1000);
  if (descriptor.file.hasFile == 1) {
    m_Store = std::make_unique<CLogStore>(descriptor.file);
    m_Task->Trigger();
    m_Pipe.AttachEvent(&m_Task->GetWorkEvent());
  }
  Register();
}

CLogHost::~CLogHost() {
  m_Pipe.DetachEvent();
  m_Quit = true;
  if (m_Task && m_Task->IsRunning()) {
    m_Task->Trigger();
    m_Task->WaitFinished(3000);
  }
  m_Timer.reset();
  m_Task.reset();
}

bool CLogHost::IsRunning() const { return m_Task && m_Task->IsRunning(); }

bool CLogHost::InOwnTask() const { return t_ownHost == this; }

void CLogHost::WakeTask() {
  if (m_Task) m_Task->Trigger();
}

void CLogHost::RunTask() {
  t_ownHost = this;
  while (!m_Quit.load()) {
    bool signalled = m_Task->WaitWork(m_Pipe.HasAttachedEvent() ? -1 : 100);
    if (!signalled || m_Quit.load()) continue;
    if (!m_Store) {
      Trace("CLogHost::RunTask = Error: NULL == m_pFile\r\n");
      Trace("CLogHost::RunTask = Deactivated FaultLog\r\n");
      m_Pipe.DetachEvent();
      continue;
    }
    if (m_FaultNumber.load() != 0) {
      Trace("CLogHost::RunTask = Error: Running with FaultLog is not allowed in this task\r\n");
      Trace("CLogHost::RunTask = Deactivated FaultLog\r\n");
      m_Pipe.DetachEvent();
      continue;
    }
    while (!m_Pipe.IsEmpty()) m_Pipe.PopInto(*m_Store);
    // Starting the ring again only while nothing is unread keeps every entry
    // that a writer pushes meanwhile.
    m_Pipe.ResetCursorsIfEmpty();
  }
  t_ownHost = nullptr;
}

TStatus CLogHost::FlushPipe(CLogPipe& pipe) {
  if (!m_Store) return kStatusNoFile;
  Os::CScopedLock guard(pipe.GetPushLock());
  while (!pipe.IsEmpty()) pipe.PopInto(*m_Store);
  pipe.ResetCursors();
  return kStatusOk;
}

bool CLogHost::Clear() {
  if (!m_Store || m_Store->IsEmpty()) return false;
  m_Store->Reset(true, true);
  return true;
}

void CLogHost::Evaluate(int phase, uint32_t modeParameter1) {
  if (phase != 2) return;
  if (modeParameter1 == 1 && m_NameId != StringId::kSecurityLog) Clear();
  if (modeParameter1 == 6) Clear();
}

void CLogHost::AttachIndexSource(CLogHost* source) {
  m_IndexSource = source;
  if (!m_Store || !m_Store->HasFile()) return;
  uint32_t capacity = m_Store->GetCapacity() / 300;
  if (capacity >= 2000) capacity = 2000;
  else if (capacity >= 1000) capacity = 1000;
  else if (capacity >= 200) capacity = 200;
  if (capacity < 1) capacity = 1;
  m_Store->AttachIndex(std::make_unique<CLogEntryIndex>(capacity));
  if (source == nullptr || source->GetStore() == nullptr) return;
  CLogStore& from = *source->GetStore();
  uint32_t newest = from.GetNewest().entryId;
  uint32_t oldest = from.GetOldest().entryId;
  uint32_t first = newest >= capacity ? std::max(oldest, newest - capacity + 1) : oldest;
  {
    CLogStore::CScan scan(from);
    uint32_t cursor = 0;
    bool more = !from.IsEmpty();
    while (more) {
      CLogEntry entry;
      more = from.GetNext(entry, cursor);
      if (entry.GetSize() == 0) break;
      if (entry.GetEntryId() >= first) m_Store->Put(entry);
    }
  }
  m_Store->Initialize();
}

TStatus CLogHost::DumpText(const std::function<void(const char*, size_t)>& sink) {
  if (!m_Store) return kStatusNoFile;
  std::vector<uint8_t> area;
  TStatus s = m_Store->Snapshot(area);
  if (s != kStatusOk) return s;
  size_t at = 0;
  while (at + CLogEntry::kHeaderSize <= area.size()) {
    SEntryHeader h = CLogFileFormat::DecodeEntryHeader(area.data() + at, 0);
    if (h.size < CLogEntry::kHeaderSize || h.size > CLogEntry::kMaxStoredSize || at + h.size > area.size()) {
      return kStatusNoFile;
    }
    CLogEntry entry;
    entry.SetSize(h.size);
    entry.SetType(h.type);
    entry.SetTimeStamp(h.time);
    entry.SetEntryId(h.entryId);
    std::copy(area.begin() + static_cast<long>(at + CLogEntry::kHeaderSize),
              area.begin() + static_cast<long>(at + h.size), entry.GetBody());
    char text[CLogEntry::kMaxStoredSize + 1];
    int n = entry.ToText(text, sizeof text);
    sink(text, static_cast<size_t>(n));
    at += h.size;
  }
  return kStatusOk;
}

TStatus CLogHost::HandleAcsi(Acsi::CAcsiBaseData* call) {
  if (call == nullptr) return kStatusBadArgument;
  char name[50] = "IEC61850::NOT";
  TStatus status = kStatusOk;
  uint32_t code = call->GetServiceCode();
  auto isFault = [](uint32_t c) {
    return c == Acsi::kFaultLogQueryLogAfter || c == Acsi::kFaultLogGetLogStatistic ||
           c == Acsi::kFaultLogGetLogStatusValues;
  };
  if (isFault(code) && call->GetRequest() == nullptr) {
    if (auto* resp = call->GetResponseObject()) {
      resp->SetNegative(true);
      resp->SetServiceError(Acsi::kParameterValueInappropriate);
    }
    return kStatusOk;
  }
  switch (code) {
    case Acsi::kQueryLogByTime:
      snprintf(name, sizeof name, "IEC61850::QUERYLOGBYTIME");
      status = QueryLogByTime(*call);
      break;
    case Acsi::kQueryLogAfter:
      snprintf(name, sizeof name, "IEC61850::QUERYLOGAFTER");
      status = QueryLogAfter(*call);
      break;
    case Acsi::kGetLogStatusValues:
      snprintf(name, sizeof name, "IEC61850::GETLOGSTATUSVALUES");
      status = GetLogStatusValues(*call);
      break;
    case Acsi::kFaultLogQueryLogAfter:
      snprintf(name, sizeof name, "IEC61850::FAULTLOGQUERYLOGAFTER");
      status = FaultLogQueryLogAfter(*call);
      break;
    case Acsi::kGetLogStatistic:
      snprintf(name, sizeof name, "IEC61850::GETLOGSTATISTIC");
      status = GetLogStatistic(*call);
      break;
    case Acsi::kFaultLogGetLogStatistic:
      snprintf(name, sizeof name, "IEC61850::FAULTLOGGETLOGSTATISTIC");
      status = FaultLogGetLogStatistic(*call);
      break;
    case Acsi::kFaultLogGetLogStatusValues:
      snprintf(name, sizeof name, "IEC61850::FAULTLOGGETLOGSTATUSVALUES");
      status = FaultLogGetLogStatusValues(*call);
      break;
    case Acsi::kClearLog:
      snprintf(name, sizeof name, "IEC61850::CLEARLOG");
      status = ClearLog(call);
      break;
    default:
      snprintf(name, sizeof name, "unknown id:%u", code);
      if (auto* resp = call->GetResponseObject()) {
        resp->SetServiceError(Acsi::kClassNotSupported);
        resp->SetNegative(true);
      }
      return kStatusOk;
  }
  if (status == kStatusNoResource) {
    Os::ReportError(2720, 0, 100, nullptr);
  }
  if (status != kStatusOk) {
    if (auto* resp = call->GetResponseObject()) {
      resp->SetServiceError(Acsi::kAccessViolation);
      resp->SetNegative(true);
    }
    if (status != kStatusNoResource) {
      Os::ReportError(2705, 0, 100, "Log CLogHost failed. Status:\"%u\" is not ERR_OK in service:\"%s\".",
                      status, name);
    }
  }
  return status;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
