#include "CIEC61850ServiceDispatcher.h"

#include "AcsiServiceTable.h"
#include "CallError.h"
#include "Clink_SCSM.h"
#include "MemMgmt.h"

using IEC61850::CAcsiBaseData;
using IEC61850::CAcsiClientData;
using IEC61850::SListNode;

namespace KOR_COM {

namespace {

// Holds a binary semaphore for a block.
class CTakeGuard {
 public:
  explicit CTakeGuard(General::CBSemaphore& lock) : m_Lock(lock) { m_Lock.Take(-1); }
  ~CTakeGuard() { m_Lock.Give(); }
  CTakeGuard(const CTakeGuard&) = delete;
  CTakeGuard& operator=(const CTakeGuard&) = delete;

 private:
  General::CBSemaphore& m_Lock;
};

CAcsiBaseData* FindById(const IEC61850::SList& list, std::uint32_t requestId) {
  return static_cast<CAcsiBaseData*>(list.FindIf([&](SListNode* n) {
    return static_cast<CAcsiBaseData*>(n)->GetRequestId() == requestId;
  }));
}

struct SPairings {
  General::CBSemaphore m_Lock{true};
  IEC61850::SList m_List;
};

SPairings& Pairings() {
  static SPairings& pairings = *new SPairings();  // lives for the process
  return pairings;
}

CProxyManagedItem* AllocatePairing(std::uint32_t copyId, std::uint64_t copyTime, std::uint32_t originalId) {
  return new (MemConsumer::COM_COMLINKSCSM, MemPool::FixedBlock_C) CProxyManagedItem(copyId, copyTime, originalId);
}

std::atomic<TProxyAllocator> g_ProxyAllocator{&AllocatePairing};

// Refuses a record: the service error with the negative flag.
int Refuse(CAcsiBaseData* record, std::int32_t serviceError) {
  if (IEC61850::CRespBuffer* response = record->GetResponseObject()) response->SetResult(serviceError, true);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- managers

int CListedRequests::Add(SListNode* node) {
  CTakeGuard guard(m_Lock);
  m_List.Append(node);
  return 0;
}

std::uint32_t CListedRequests::GetCount() {
  CTakeGuard guard(m_Lock);
  return m_List.GetCount();
}

CAcsiBaseData* CListedRequests::FindAndLockWaiting(std::uint32_t requestId, int recordWaitMs) {
  CTakeGuard guard(m_Lock);
  CAcsiBaseData* record = FindById(m_List, requestId);
  if (record != nullptr) record->Lock(recordWaitMs);
  return record;
}

int CListedRequests::RemoveListed(CAcsiBaseData* record, bool mustBeListed) {
  CTakeGuard guard(m_Lock);
  if (mustBeListed && (record == nullptr || FindById(m_List, record->GetRequestId()) == nullptr)) return -1;
  m_List.Remove(record);
  return 0;
}

int CRequestManager::Remove(CAcsiBaseData* record) {
  const int result = RemoveListed(record, false);
  if (record == nullptr) return result;
  std::uint32_t copyId = 0;
  {
    SPairings& pairings = Pairings();
    CTakeGuard guard(pairings.m_Lock);
    const CProxyManagedItem* pairing = AcsiProxyFindByOriginal(record->GetRequestId());
    if (pairing == nullptr) return result;
    copyId = pairing->m_CopyId;
  }
  CAcsiClientData* copy = CLocRequestMngr::GetInstance().TakeBack(copyId, CIEC61850Client::GetInstance().GetLink());
  if (copy == nullptr) return result;  // answered (or being answered): its telegram is written
  delete AcsiProxyRemoveByOriginal(record->GetRequestId());
  DetachClientData(copy);
  delete copy;
  return result;
}

CAcsiClientData* CLocRequestMngr::TakeBack(std::uint32_t copyId, SCSM::Clink_SCSM* link) {
  if (link == nullptr) return nullptr;
  CTakeGuard guard(m_Lock);
  auto* copy = dynamic_cast<CAcsiClientData*>(FindById(m_List, copyId));
  return copy != nullptr && link->Cancel(copy->GetLinkCall()) ? copy : nullptr;
}

CRequestManager& CRequestManager::GetInstance() {
  static CRequestManager& manager = *new CRequestManager();  // lives for the process
  return manager;
}

CLocRequestMngr& CLocRequestMngr::GetInstance() {
  static CLocRequestMngr& manager = *new CLocRequestMngr();  // lives for the process
  return manager;
}

// ---------------------------------------------------------------- pairings

bool CProxyManagedItem::IsSameItem(const SListNode* other) const {
  const auto* item = dynamic_cast<const CProxyManagedItem*>(other);
  return item != nullptr && item->m_CopyId == m_CopyId && item->m_TimeLow == m_TimeLow &&
         item->m_TimeHigh == m_TimeHigh && item->m_OriginalId == m_OriginalId;
}

CProxyManagedItem* AcsiProxyFind(std::uint32_t copyId, std::uint32_t timeLow, std::uint32_t timeHigh) {
  return static_cast<CProxyManagedItem*>(Pairings().m_List.FindIf([&](SListNode* n) {
    const auto* item = static_cast<CProxyManagedItem*>(n);
    return item->m_CopyId == copyId && item->m_TimeLow == timeLow && item->m_TimeHigh == timeHigh;
  }));
}

CProxyManagedItem* AcsiProxyFindByOriginal(std::uint32_t originalId) {
  return static_cast<CProxyManagedItem*>(Pairings().m_List.FindIf(
      [&](SListNode* n) { return static_cast<CProxyManagedItem*>(n)->m_OriginalId == originalId; }));
}

int AcsiProxyAdd(CAcsiBaseData* record, CAcsiClientData* copy) {
  if (record == nullptr || copy == nullptr) return -1;
  SPairings& pairings = Pairings();
  CTakeGuard guard(pairings.m_Lock);
  if (AcsiProxyFindByOriginal(record->GetRequestId()) != nullptr) return -1;
  CProxyManagedItem* item = g_ProxyAllocator.load()(copy->GetRequestId(), copy->GetTimeStamp(), record->GetRequestId());
  if (item == nullptr) return -1;
  pairings.m_List.Append(item);
  return 0;
}

void AcsiProxyDelete(CProxyManagedItem* item) {
  if (item == nullptr) return;
  SPairings& pairings = Pairings();
  {
    CTakeGuard guard(pairings.m_Lock);
    pairings.m_List.Remove(item);
  }
  delete item;
}

CProxyManagedItem* AcsiProxyRemoveByOriginal(std::uint32_t originalId) {
  SPairings& pairings = Pairings();
  CTakeGuard guard(pairings.m_Lock);
  CProxyManagedItem* item = AcsiProxyFindByOriginal(originalId);
  if (item != nullptr) pairings.m_List.Remove(item);
  return item;
}

CProxyManagedItem* AcsiProxyRemoveByCopy(std::uint32_t copyId) {
  SPairings& pairings = Pairings();
  CTakeGuard guard(pairings.m_Lock);
  auto* item = static_cast<CProxyManagedItem*>(pairings.m_List.FindIf(
      [&](SListNode* n) { return static_cast<CProxyManagedItem*>(n)->m_CopyId == copyId; }));
  if (item != nullptr) pairings.m_List.Remove(item);
  return item;
}

std::uint32_t AcsiProxyCount() {
  SPairings& pairings = Pairings();
  CTakeGuard guard(pairings.m_Lock);
  return pairings.m_List.GetCount();
}

void AcsiProxySetAllocator(TProxyAllocator allocator) {
  g_ProxyAllocator.store(allocator != nullptr ? allocator : &AllocatePairing);
}

// ---------------------------------------------------------------- hand-back

CClientRespHandler& CClientRespHandler::GetInstance() {
  static CClientRespHandler& handler = *new CClientRespHandler();  // lives for the process
  return handler;
}

int CClientRespHandler::RespHandler(CAcsiClientData* copy) {
  if (copy == nullptr) return 1;
  CProxyManagedItem* pairing = nullptr;
  {
    SPairings& pairings = Pairings();
    CTakeGuard guard(pairings.m_Lock);
    pairing = AcsiProxyFind(copy->GetRequestId(), copy->GetTimeLow(), copy->GetTimeHigh());
  }
  int result = 1;
  if (pairing != nullptr) {
    CAcsiBaseData* record = CRequestManager::GetInstance().FindAndLock(pairing->m_OriginalId);
    if (record != nullptr) {
      CopyClientDataBack(record, copy);
      record->MarkAnswered();
      // The sink is taken while the record lock still holds off the
      // record's destruction: once the lock is given, the caller may delete
      // the record (an MMS request's answer time-out) at any moment, and
      // nothing here reads it again. The sink is read from the record's base
      // part, as a caller that deletes the record meanwhile has already run
      // the destructors of its derived parts. The sink is handed the record
      // as it was and finds out itself whether it still holds it.
      IEC61850::IServiceResp* sink = record->GetResponseSink();
      record->Unlock();
      // From here the record belongs to its sink.
      if (sink != nullptr) sink->IndRespHandler(record);
      result = 0;
    }
    AcsiProxyDelete(pairing);
  }
  copy->Unlock();
  DetachClientData(copy);
  delete copy;
  return result;
}

// ---------------------------------------------------------------- client

CIEC61850Client& CIEC61850Client::GetInstance() {
  static CIEC61850Client& client = *new CIEC61850Client();  // lives for the process
  return client;
}

SCSM::Clink_SCSM* CIEC61850Client::GetLink() {
  SCSM::Clink_SCSM* link = m_Link.load();
  return link != nullptr ? link : &SCSM::Clink_SCSM::GetInstance();
}

int CIEC61850Client::Send(CAcsiClientData* copy) {
  SCSM::Clink_SCSM* link = GetLink();
  if (link == nullptr || copy == nullptr) return 0;
  // Listed while in flight; its destructor takes it out again.
  CLocRequestMngr& inFlight = CLocRequestMngr::GetInstance();
  if (copy->SetOwner(&inFlight) == 0) inFlight.Add(copy);
  SCSM::CComLinkCall& call = copy->PrepareLinkCall();
  if (link->Submit(call) != 0) return -1;
  return 1;
}

// ---------------------------------------------------------------- dispatcher

CIEC61850ServiceDispatcher::CIEC61850ServiceDispatcher()
    : Types::CObserverBase("DISPATCHER7_2", kRegistrationId, 0, 0, this) {}

CIEC61850ServiceDispatcher& CIEC61850ServiceDispatcher::GetInstance() {
  static CIEC61850ServiceDispatcher& dispatcher = *new CIEC61850ServiceDispatcher();  // lives for the process
  return dispatcher;
}

int CIEC61850ServiceDispatcher::Init() {
  m_Manager.store(&CRequestManager::GetInstance());
  IEC61850::AcsiSetServiceAccess(this);
  std::int32_t expected = eConstructed;
  return m_State.compare_exchange_strong(expected, eInitialised) ? 0 : -1;
}

int CIEC61850ServiceDispatcher::Startup() {
  const std::int32_t state = m_State.load();
  if (state == eStarted || state == eStartedToo) return -1;
  if (state == eConstructed && Init() != 0) {
    TracePrintf("Service dispatcher initialization error");
    return -1;
  }
  if (m_State.load() != eInitialised) return -1;
  // Front ends reach the submission through the ComBase from here on.
  if (ComBase::RegisterObserver(this, 0, 0) != 0) return -1;
  std::int32_t expected = eInitialised;
  return m_State.compare_exchange_strong(expected, eStarted) ? 0 : -1;
}

int CIEC61850ServiceDispatcher::Submit(CAcsiBaseData* record) {
  if (record == nullptr) return 1;
  IEC61850::IReqManager* manager = m_Manager.load();
  if (manager == nullptr) return Refuse(record, IEC61850::kAcsiFailed);  // not initialised
  if (record->SetOwner(manager) != 0) return Refuse(record, IEC61850::kAcsiFailed);
  manager->Add(record);
  return Forward(record);
}

int CIEC61850ServiceDispatcher::Forward(CAcsiBaseData* record) {
  const std::int32_t code = record->GetServiceCode();
  if (!IEC61850::AcsiIsForwarded(code)) return Refuse(record, IEC61850::kAcsiNotServed);
  auto* copy = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C)
      CAcsiClientData(code, &CClientRespHandler::GetInstance());
  if (copy == nullptr) return Refuse(record, IEC61850::kAcsiNoMemory);
  CIEC61850Client& client = CIEC61850Client::GetInstance();
  SCSM::Clink_SCSM* link = client.GetLink();
  CopyCallToClientData(copy, record, link != nullptr ? link->GetConnectionHandle() : 0);
  // Without a pairing the answer could never find its record: refuse the
  // call before anything is sent.
  if (AcsiProxyAdd(record, copy) != 0) {
    DetachClientData(copy);
    delete copy;
    return Refuse(record, IEC61850::kAcsiNoMemory);
  }
  const int sent = client.Send(copy);
  if (sent > 0) return 0;
  // The link refused the copy: it keeps nothing of it.
  const std::int32_t linkError = copy->GetLinkCall().m_ServiceError;
  delete AcsiProxyRemoveByOriginal(record->GetRequestId());
  DetachClientData(copy);
  delete copy;
  return Refuse(record, linkError == IEC61850::kAcsiNoMemory ? IEC61850::kAcsiNoMemory : IEC61850::kAcsiNotServed);
}

}  // namespace KOR_COM
