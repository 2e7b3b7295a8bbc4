#include <cstring>

#include "CDTT_ValueContainer.h"
#include "CLogHost.h"
#include "CSystemLog.h"
#include "LogServiceScan.h"
#include "LogStringIds.h"

namespace FirmwareBase::ApplicationFramework::Log {

namespace {
constexpr uint32_t kTextType = 43;
constexpr size_t kTextImage = 255;

uint8_t ReasonToTrgOps(uint8_t reason) {
  uint8_t t = 0;
  if (reason & FirmwareBase::kReasonDchg) t |= Acsi::kTrgDchg;
  if (reason & FirmwareBase::kReasonQchg) t |= Acsi::kTrgQchg;
  if (reason & FirmwareBase::kReasonDupd) t |= Acsi::kTrgDupd;
  if (reason & FirmwareBase::kReasonIntegrity) t |= Acsi::kTrgIntegrity;
  if (reason & FirmwareBase::kReasonAppTrigger) t |= Acsi::kTrgAppTrigger;
  return t;
}
}  // namespace

CEntryVisibility::CEntryVisibility(uint32_t sessionId) : m_Session(sessionId) {
  if (Acsi::ILogSessionAccess* access = Acsi::GetSessionAccess()) {
    m_Known = access->IsSessionValid(sessionId);
    m_Attribute = m_Known ? access->GetSessionAttribute(sessionId) : 0;
  }
}

bool CEntryVisibility::IsVisible(uint8_t reason, uint8_t auxByte2) {
  if (!m_Known) return false;
  if (!m_HaveCache || m_CachedAux != auxByte2) {
    Acsi::ILogSessionAccess* access = Acsi::GetSessionAccess();
    m_CachedVerdict = access == nullptr || access->MaySee(m_Session, auxByte2);
    m_CachedAux = auxByte2;
    m_HaveCache = true;
  }
  if (!m_CachedVerdict) return false;
  if ((reason & 0xC0) != 0) return m_Attribute == 0 || m_Attribute == 1;
  return true;
}

bool CEntryVisibility::IsVisible(const CLogEntry& entry) {
  uint8_t reason = 0, aux = 0;
  if (entry.GetType() == 0) FirmwareBase::PeekDttContainerFlags(entry.GetBody(), entry.GetBodySize(), &reason, &aux);
  return IsVisible(reason, aux);
}

bool EntryValue(const CLogEntry& entry, std::unique_ptr<FirmwareBase::IDTT_Container>& value) {
  if (entry.GetType() == 0) {
    int position = 0;
    value.reset(FirmwareBase::CreateDttContainerFromBuffer(entry.GetBody(), entry.GetBodySize(), &position));
    return value != nullptr;
  }
  // A text entry is answered as a text value: {length, characters, zero} in 255 bytes.
  size_t n = entry.GetBodySize();
  const uint8_t* body = entry.GetBody();
  const void* zero = std::memchr(body, 0, n);
  if (zero != nullptr) n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - body);
  if (n > kTextImage - 2) n = kTextImage - 2;
  char text[kTextImage] = {};
  std::memcpy(text, body, n);
  value.reset(FirmwareBase::CreateDttContainer(Orvanta::Korvelan::Scl::tBinDataVarLength(), kTextType, text));
  return value != nullptr;
}

TStatus ScanQuery(CLogStore* store, Acsi::CAcsiBaseData& call, bool byTime, uint64_t start, uint64_t stop,
                  uint32_t afterId) {
  if (store == nullptr || !store->HasFile()) return kStatusNoFile;
  auto* resp = dynamic_cast<Acsi::CQueryLogResp*>(call.GetResponse());
  if (store->IsEmpty()) {
    if (resp != nullptr) {
      resp->SetServiceError(Acsi::kNoError);
      resp->SetNegative(true);
    }
    return kStatusOk;
  }
  if (resp == nullptr) return kStatusBadArgument;
  CEntryVisibility visibility(call.GetSessionId());
  TStatus status = kStatusOk;
  {
    CLogStore::CScan scan(*store);
    uint32_t cursor = 0;
    bool more = true;
    while (more && resp->GetEntries().size() < CLogHost::kMaxQueryEntries) {
      CLogEntry entry;
      more = store->GetNext(entry, cursor);
      if (entry.GetSize() == 0) break;
      uint64_t time = entry.GetTimeStamp();
      if (byTime) {
        if (time < start) continue;
        if (time > stop) break;
      } else if (time < start || entry.GetEntryId() <= afterId) {
        continue;
      }
      Acsi::CEntryData data;
      if (!EntryValue(entry, data.value)) {
        status = kStatusNoResource;
        break;
      }
      uint8_t reason = 0;
      uint8_t auxByte2 = 0;
      data.value->GetReason(reason);
      data.value->GetAuxByte2(auxByte2);
      if (!visibility.IsVisible(reason, auxByte2)) continue;
      data.reason = ReasonToTrgOps(reason);
      Acsi::CEntry out;
      out.entryId = entry.GetEntryId();
      out.entryTime = time;
      out.data.push_back(std::move(data));
      resp->GetEntries().push_back(std::move(out));
    }
  }
  resp->SetEntryCount(static_cast<uint32_t>(resp->GetEntries().size()));
  resp->SetNegative(status != kStatusOk);
  if (status == kStatusOk) resp->SetServiceError(Acsi::kNoError);
  return status;
}

TStatus ScanStatusValues(CLogStore* store, Acsi::CAcsiBaseData& call, TStatus missing, bool useIndex) {
  auto* resp = dynamic_cast<Acsi::CGetLogStatusValuesResp*>(call.GetResponse());
  if (store == nullptr || !store->HasFile()) {
    if (resp != nullptr) {
      resp->SetNegative(true);
      resp->SetServiceError(Acsi::kInstanceNotAvailable);
    }
    return missing;
  }
  if (resp == nullptr) return kStatusBadArgument;
  CEntryVisibility visibility(call.GetSessionId());
  CLogStore::CScan scan(*store);
  if (store->IsEmpty()) {
    resp->SetOldEnt(0);
    resp->SetNewEnt(0);
    resp->SetOldEntrTm(0);
    resp->SetNewEntrTm(0);
    resp->SetNumberOfEntries(0);
    resp->SetNegative(false);
    return kStatusOk;
  }
  // The newest header's id and time are those of the last entry written.
  SEntryHeader oldest = store->GetOldest();
  SEntryHeader newest = store->GetNewest();
  resp->SetOldEnt(oldest.entryId);
  resp->SetOldEntrTm(oldest.time);
  resp->SetNewEnt(newest.entryId);
  resp->SetNewEntrTm(newest.time);
  uint32_t count = 0;
  CLogEntryIndex* index = useIndex ? store->GetIndex() : nullptr;
  if (index != nullptr) {
    for (uint32_t i = 0; i < index->Count(); ++i) {
      const SIndexRecord* r = index->Get(i);
      if (r->entryId == 0) return kStatusNoFile;
      if (visibility.IsVisible(r->reason, r->auxByte2)) ++count;
    }
  } else {
    uint32_t cursor = 0;
    bool more = true;
    while (more) {
      CLogEntry entry;
      more = store->GetNext(entry, cursor);
      if (entry.GetSize() == 0) break;
      if (visibility.IsVisible(entry)) ++count;
    }
  }
  resp->SetNumberOfEntries(count);
  resp->SetNegative(false);
  resp->SetServiceError(Acsi::kNoError);
  return kStatusOk;
}

TStatus ScanStatistic(CLogStore* store, Acsi::CAcsiBaseData& call, TStatus missing, bool useIndex) {
  auto* resp = dynamic_cast<Acsi::CGetLogStatisticResp*>(call.GetResponse());
  if (store == nullptr || !store->HasFile()) {
    if (resp != nullptr) {
      resp->SetNegative(true);
      resp->SetServiceError(Acsi::kInstanceNotAvailable);
    }
    return missing;
  }
  if (resp == nullptr) return kStatusBadArgument;
  resp->SetNegative(false);
  if (store->IsEmpty()) return kStatusOk;
  CEntryVisibility visibility(call.GetSessionId());
  CLogStore::CScan scan(*store);
  CLogEntryIndex* index = useIndex ? store->GetIndex() : nullptr;
  if (index != nullptr) {
    for (uint32_t i = 0; i < index->Count(); ++i) {
      const SIndexRecord* r = index->Get(i);
      if (r->entryId == 0) break;
      if (visibility.IsVisible(r->reason, r->auxByte2)) resp->AddLogStatistic(r->entryId, r->time);
    }
    return kStatusOk;
  }
  uint32_t cursor = 0;
  bool more = true;
  while (more) {
    CLogEntry entry;
    more = store->GetNext(entry, cursor);
    if (entry.GetSize() == 0) break;
    if (visibility.IsVisible(entry)) resp->AddLogStatistic(entry.GetEntryId(), entry.GetTimeStamp());
  }
  return kStatusOk;
}

// ---------------------------------------------------------------------------

TStatus CLogHost::QueryLogByTime(Acsi::CAcsiBaseData& call) {
  auto* req = dynamic_cast<Acsi::CQueryLogByTimeReq*>(call.GetRequest());
  if (req == nullptr) return kStatusBadArgument;
  return ScanQuery(m_Store.get(), call, true, req->GetStartTime(), req->GetStopTime(), 0);
}

TStatus CLogHost::QueryLogAfter(Acsi::CAcsiBaseData& call) {
  auto* req = dynamic_cast<Acsi::CQueryLogAfterReq*>(call.GetRequest());
  if (req == nullptr) return kStatusBadArgument;
  return ScanQuery(m_Store.get(), call, false, req->GetEntryTime(), 0, req->GetEntryId());
}

TStatus CLogHost::GetLogStatusValues(Acsi::CAcsiBaseData& call) {
  return ScanStatusValues(m_Store.get(), call, kStatusNotFound, true);
}

TStatus CLogHost::GetLogStatistic(Acsi::CAcsiBaseData& call) {
  return ScanStatistic(m_Store.get(), call, kStatusNotFound, true);
}

TStatus CLogHost::ClearLog(Acsi::CAcsiBaseData* call) {
  if (!m_Store) return kStatusBadArgument;
  std::string name = StringIdText(m_NameId);
  if (call == nullptr) {
    m_Store->Reset(true, true);
    if (m_IndexSource != nullptr) m_IndexSource->Clear();
    CSystemLog::Log(CSystemLog::Security(), CSystemLog::kMsgLogCleared, "Log %s cleared by the module",
                    name.c_str());
    return kStatusOk;
  }
  Acsi::CRespBuffer* resp = call->GetResponse();
  uint32_t session = call->GetSessionId();
  // Clearing a log destroys records: only a known session that holds the
  // right may do it, and every clear (and every refused one) is recorded in
  // the Security log.
  Acsi::ILogSessionAccess* access = Acsi::GetSessionAccess();
  if (access != nullptr && (!access->IsSessionValid(session) || !access->MayClearLog(session, m_NameId))) {
    CSystemLog::Log(CSystemLog::Security(), CSystemLog::kMsgLogClearRefused,
                    "ClearLog of %s refused for session %u", name.c_str(), session);
    if (resp == nullptr) return kStatusBadArgument;
    resp->SetNegative(true);
    resp->SetServiceError(Acsi::kAccessViolation);
    return kStatusOk;
  }
  if (m_Store->IsEmpty()) {
    if (resp == nullptr) return kStatusBadArgument;
    resp->SetNegative(true);
    resp->SetServiceError(Acsi::kNoError);
    return kStatusOk;
  }
  m_Store->Reset(true, true);
  if (m_IndexSource != nullptr) m_IndexSource->Clear();
  CSystemLog::Log(CSystemLog::Security(), CSystemLog::kMsgLogCleared, "Log %s cleared by session %u",
                  name.c_str(), session);
  if (resp != nullptr) {
    resp->SetNegative(false);
    resp->SetServiceError(Acsi::kNoError);
  }
  return kStatusOk;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
