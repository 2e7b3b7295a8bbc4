#include <cstring>

#include "CLogHost.h"
#include "LogServiceScan.h"

namespace FirmwareBase::ApplicationFramework::Log {

namespace {
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  if (!Os::DebugEnabled(1)) return;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Os::ConsolePrintf("%s", text);
}
}  // namespace

bool CLogHost::AddFaultRecord(uint32_t faultNumber, const char* name, uint64_t pre, uint64_t post) {
  Os::CScopedLock guard(m_FaultMutex);
  for (SFaultLogEntry& e : m_FaultTable) {
    if (e.faultNumber != 0) continue;
    e.faultNumber = faultNumber;
    e.preTrigger = pre;
    e.postTrigger = post;
    if (name == nullptr) {
      Os::ReportError(5201, 0, 100, "Filename is NULL; FaultNumber %d", static_cast<int>(faultNumber));
      e.fileName.clear();
      return false;
    }
    e.fileName.assign(name, strnlen(name, kFaultNameSize));
    return true;
  }
  return false;
}

bool CLogHost::IsFaultLogPresent(uint32_t faultNumber) {
  Os::CScopedLock guard(m_FaultMutex);
  for (const SFaultLogEntry& e : m_FaultTable) {
    if (e.faultNumber == faultNumber && faultNumber != 0 && !e.fileName.empty()) return true;
  }
  return false;
}

void CLogHost::RemoveFaultRecord(uint32_t faultNumber) {
  Os::CScopedLock guard(m_FaultMutex);
  for (SFaultLogEntry& e : m_FaultTable) {
    if (e.faultNumber == faultNumber) e = SFaultLogEntry{};
  }
}

std::unique_ptr<CLogStore> CLogHost::OpenFaultStore(uint32_t faultNumber, uint64_t* pre, uint64_t* post) {
  SLogFileRecord record;
  {
    Os::CScopedLock guard(m_FaultMutex);
    const SFaultLogEntry* found = nullptr;
    for (const SFaultLogEntry& e : m_FaultTable) {
      if (e.faultNumber == faultNumber && faultNumber != 0) {
        found = &e;
        break;
      }
    }
    if (found == nullptr || found->fileName.empty()) return nullptr;
    if (pre != nullptr) *pre = found->preTrigger;
    if (post != nullptr) *post = found->postTrigger;
    record.hasFile = 1;
    record.flags = m_Descriptor.file.flags;
    record.secondWord = m_Descriptor.file.secondWord;
    record.file.name = found->fileName;
    record.file.maxSize = m_Descriptor.file.file.maxSize;
    record.file.thirdWord = m_Descriptor.file.file.thirdWord;
  }
  auto store = std::make_unique<CLogStore>(record);
  if (!store->HasFile()) return nullptr;
  store->OpenFile();
  return store;
}

TStatus CLogHost::AddFaultLog(const char* fileName, uint32_t faultNumber) {
  if (fileName == nullptr) return kStatusBadArgument;
  if (!AddFaultRecord(faultNumber, fileName, 0, 0)) {
    Os::ReportError(3694, 0, 100, "FaultLog could not be added");
  }
  return kStatusOk;
}

TStatus CLogHost::DeleteFile(uint32_t faultNumber) {
  Trace("CLogHost::DeleteFile = FaultNr: %u\r\n", faultNumber);
  std::unique_ptr<CLogStore> store = OpenFaultStore(faultNumber, nullptr, nullptr);
  if (!store) return kStatusNoFile;
  store->Reset(false, false);  // deletes the file
  RemoveFaultRecord(faultNumber);
  return kStatusOk;
}

bool CLogHost::GetFaultLog(CLogPipe& pipe, CLogStore& store) {
  CLogEntry copy;
  bool take = false;
  bool more = false;
  {
    Os::CScopedLock guard(pipe.GetPushLock());
    CLogEntry entry;
    if (!pipe.Peek(entry)) return false;
    bool accept = false;
    more = store.IsInFaultWindow(entry, accept);
    if (accept) {
      if (entry.GetSize() > CLogEntry::kBufferSize) {
        Os::ReportError(3989, 0, 100, "Log GetFauled Failed Couldn't read the log entry size");
      } else {
        take = copy.CopyFrom(entry);
      }
    }
    if (more) pipe.Advance();
  }
  if (take) store.PutNew(copy);
  return more;
}

TStatus CLogHost::Stop(const char* fileName, uint32_t faultNumber, uint64_t preTrigger, uint64_t postTrigger,
                       bool completed) {
  Trace("CLogHost::Stop = FaultNr: %u\r\n", faultNumber);
  if (fileName == nullptr) return kStatusBadArgument;
  Trace("CLogHost::Stop = File: %s\r\n", fileName);
  Trace("CLogHost::Stop = PreTriggerTimeStamp: =%llu\r\n", static_cast<unsigned long long>(preTrigger));
  Trace("CLogHost::Stop = PostTriggerTimeStamp: =%llu\r\n", static_cast<unsigned long long>(postTrigger));

  bool present = IsFaultLogPresent(faultNumber);
  if (present) {
    if (m_PreviousCompleted) {
      Os::ReportError(4919, 0, 100, "Log CLogHost::Stop File previous Fault Log completed FaultNumber %d",
                      static_cast<int>(faultNumber));
    }
  } else if (!AddFaultRecord(faultNumber, fileName, preTrigger, postTrigger)) {
    Os::ReportError(5200, 0, 100, "No free entry for a new Fault Log;FaultNumber %d", static_cast<int>(faultNumber));
  }
  m_PreviousCompleted = completed;

  if (m_Store) {
    Trace("CLogHost::Stop = ERROR: m_pFile is not NULL\r\n");
    Os::ReportError(4296, 0, 100, "Log CLogHost::Stop File pointer is not NULL");
    return kStatusBadArgument;
  }
  uint64_t pre = 0, post = 0;
  std::unique_ptr<CLogStore> store = OpenFaultStore(faultNumber, &pre, &post);
  if (!store) {
    Trace("CLogHost::Stop = FaultLog Entry not found for FaultNr: %u\r\n", faultNumber);
    return kStatusBadArgument;
  }
  m_FaultNumber = faultNumber;
  m_PreTrigger = preTrigger;
  m_PostTrigger = postTrigger;
  Trace("CLogHost::Stop = Activate Buffer FaultNr: %u\r\n", faultNumber);
  store->SetFaultWindow(faultNumber, preTrigger, postTrigger);
  Trace("CLogHost::Stop = TimeStamp(UTC)=%llu\r\n", static_cast<unsigned long long>(Os::NowUtc()));
  if (!present) m_Pipe.RewindToFault();
  Trace("CLogHost::Stop = Pipe GetFault\r\n");
  // Bounded: each turn consumes one entry of the ring.
  for (size_t turns = 0; turns < 1u << 20 && GetFaultLog(m_Pipe, *store); ++turns) {
  }
  Trace("CLogHost::Stop = Close FaultLog\r\n");
  store->CloseFile();
  Trace("CLogHost::Stop = Release FaultLog\r\n");
  store->ReleaseFile();
  store.reset();
  Trace("CLogHost::Stop = Finished\r\n");
  return kStatusOk;
}

TStatus CLogHost::FaultLogQueryLogAfter(Acsi::CAcsiBaseData& call) {
  auto* req = dynamic_cast<Acsi::CFaultLogQueryLogAfterReq*>(call.GetRequest());
  if (req == nullptr) return kStatusBadArgument;
  std::unique_ptr<CLogStore> store = OpenFaultStore(req->GetFaultNumber(), nullptr, nullptr);
  if (!store) return kStatusNoFile;
  TStatus s = ScanQuery(store.get(), call, false, req->GetEntryTime().GetValue(), 0, req->GetEntryId());
  store->CloseFile();
  store->ReleaseFile();
  return s;
}

TStatus CLogHost::FaultLogGetLogStatistic(Acsi::CAcsiBaseData& call) {
  auto* req = dynamic_cast<Acsi::CFaultLogReq*>(call.GetRequest());
  if (req == nullptr) return kStatusBadArgument;
  std::unique_ptr<CLogStore> store = OpenFaultStore(req->GetFaultNumber(), nullptr, nullptr);
  if (!store) return kStatusBadArgument;
  TStatus s = ScanStatistic(store.get(), call, kStatusBadArgument, false);
  store->CloseFile();
  store->ReleaseFile();
  return s;
}

TStatus CLogHost::FaultLogGetLogStatusValues(Acsi::CAcsiBaseData& call) {
  auto* req = dynamic_cast<Acsi::CFaultLogReq*>(call.GetRequest());
  if (req == nullptr) return kStatusBadArgument;
  std::unique_ptr<CLogStore> store = OpenFaultStore(req->GetFaultNumber(), nullptr, nullptr);
  if (!store) {
    if (auto* resp = call.GetResponseObject()) resp->SetNegative(true);
    return kStatusBadArgument;
  }
  TStatus s = ScanStatusValues(store.get(), call, kStatusBadArgument, false);
  store->CloseFile();
  store->ReleaseFile();
  return s;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
