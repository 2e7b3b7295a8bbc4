// The service dispatcher: the one door through which call records reach the
// main board. Submit lists the record in the request manager, refuses
// services the main board does not serve, and sends a client copy of the
// record over the ComLink; the client response handler hands the copy's
// answer back to the submitted record and calls its sink.
//
// Submit answers 0 when the record is accepted (its sink is called exactly
// once) and 1 when it is refused (the sink is not called, the record stays
// with the submitter, its response carries the negative flag and a service
// error: 12 submitted twice, 11 not served or link refused, 13 no memory
// for the copy or for the pairing of copy and record). Nothing is sent for a
// refused record.
//
// Tasks: Submit runs in the submitting task; the response handler in
// "tCliRead" (answers) or "tCliWrite" (copies without telegram). Each list
// has its own lock, held only while it is walked or changed.
#pragma once

#include <atomic>
#include <cstdint>

#include "CAcsiClientData.h"
#include "CAcsiData.h"
#include "CBSemaphore.h"
#include "ComBase.h"
#include "SList.h"

namespace KOR_COM::SCSM {
class Clink_SCSM;
}

namespace KOR_COM {

// A locked list of records. FindAndLockWaiting takes the found record's lock,
// still holding the manager lock, waiting up to recordWaitMs.
class CListedRequests : public IEC61850::IReqManager {
 public:
  int Add(IEC61850::SListNode* node) override;
  std::uint32_t GetCount();

 protected:
  IEC61850::CAcsiBaseData* FindAndLockWaiting(std::uint32_t requestId, int recordWaitMs);
  // Unlinks the record; with mustBeListed, -1 when none has its request id.
  int RemoveListed(IEC61850::CAcsiBaseData* record, bool mustBeListed);

  General::CBSemaphore m_Lock{true};
  IEC61850::SList m_List;
};

// Records submitted to the dispatcher. FindAndLock waits for the record lock.
//
// A record leaves its manager (Remove) as its destruction begins, before it
// deletes its request. A copy of it that the ComLink has not answered yet
// borrows that request, and the link's write task may still write it: Remove
// takes such a copy back from the link (and deletes it with its pairing), so
// that nothing reads the request once it is gone. A record is never deleted
// while its own submission still runs.
class CRequestManager : public CListedRequests {
 public:
  static CRequestManager& GetInstance();
  int Remove(IEC61850::CAcsiBaseData* record) override;
  IEC61850::CAcsiBaseData* FindAndLock(std::uint32_t requestId) override {
    return FindAndLockWaiting(requestId, -1);
  }
};

// Client copies in flight on the ComLink. FindAndLock tries the record lock
// without waiting; Remove answers -1 for a copy that is not listed.
class CLocRequestMngr : public CListedRequests {
 public:
  static CLocRequestMngr& GetInstance();
  int Remove(IEC61850::CAcsiBaseData* record) override { return RemoveListed(record, true); }
  IEC61850::CAcsiBaseData* FindAndLock(std::uint32_t requestId) override {
    return FindAndLockWaiting(requestId, 0);
  }
  // The listed copy of the request id, taken back from the link: the link
  // no longer touches it, and its answer, should one still come, finds no
  // call. Null when none is listed or the link is finishing it already.
  IEC61850::CAcsiClientData* TakeBack(std::uint32_t copyId, SCSM::Clink_SCSM* link);
};

// One pairing of a copy with its submitted record.
class CProxyManagedItem : public IEC61850::SListNode {
 public:
  CProxyManagedItem(std::uint32_t copyId, std::uint64_t copyTime, std::uint32_t originalId)
      : m_CopyId(copyId), m_TimeLow(static_cast<std::uint32_t>(copyTime)),
        m_TimeHigh(static_cast<std::uint32_t>(copyTime >> 32)), m_OriginalId(originalId) {}
  bool IsEqual(const IEC61850::SListNode* other) const override { return IsSameItem(other); }
  bool IsSameItem(const IEC61850::SListNode* other) const;

  std::uint32_t m_CopyId;
  std::uint32_t m_TimeLow;
  std::uint32_t m_TimeHigh;
  std::uint32_t m_OriginalId;
};

// Pairings, under the pairing lock (the finders take no lock).
int AcsiProxyAdd(IEC61850::CAcsiBaseData* record, IEC61850::CAcsiClientData* copy);
CProxyManagedItem* AcsiProxyFind(std::uint32_t copyId, std::uint32_t timeLow, std::uint32_t timeHigh);
CProxyManagedItem* AcsiProxyFindByOriginal(std::uint32_t originalId);
void AcsiProxyDelete(CProxyManagedItem* item);
CProxyManagedItem* AcsiProxyRemoveByOriginal(std::uint32_t originalId);
CProxyManagedItem* AcsiProxyRemoveByCopy(std::uint32_t copyId);
std::uint32_t AcsiProxyCount();
// Allocation of a pairing; tests replace it to run out of memory (null
// restores the memory manager's).
using TProxyAllocator = CProxyManagedItem* (*)(std::uint32_t copyId, std::uint64_t copyTime, std::uint32_t originalId);
void AcsiProxySetAllocator(TProxyAllocator allocator);

class CClientRespHandler : public IEC61850::IClientResp {
 public:
  static CClientRespHandler& GetInstance();
  // 0 when the submitted record received the answer, 1 when it was dropped.
  // The copy is deleted in every case.
  int RespHandler(IEC61850::CAcsiClientData* copy) override;
};

// Hands copies to the ComLink client.
class IEC61850ClientInterface {
 public:
  virtual int Send(IEC61850::CAcsiClientData* copy) = 0;
  virtual ~IEC61850ClientInterface() = default;
};

class CIEC61850Client : public IEC61850ClientInterface {
 public:
  static CIEC61850Client& GetInstance();
  // 1 the link accepted the copy, -1 it refused it (the copy's response
  // then holds the link's service error), 0 there is no link.
  int Send(IEC61850::CAcsiClientData* copy) override;
  // The link copies go to; null uses the module's ComLink client.
  void SetLink(SCSM::Clink_SCSM* link) { m_Link.store(link); }
  SCSM::Clink_SCSM* GetLink();

 private:
  std::atomic<SCSM::Clink_SCSM*> m_Link{nullptr};
};

// Registered at the ComBase under id 3 ("DISPATCHER7_2"), whose
// GetDispatcherObserver then answers its submission interface.
class CIEC61850ServiceDispatcher : public Types::CObserverBase, public IEC61850::IServiceAccess {
 public:
  enum EState : std::int32_t { eConstructed = 0, eInitialised = 1, eStarted = 2, eStartedToo = 3 };
  static constexpr std::int32_t kRegistrationId = 3;

  CIEC61850ServiceDispatcher();
  static CIEC61850ServiceDispatcher& GetInstance();

  // Takes the request manager and installs the submission interface for
  // the synchronous calls; 0 from state 0 (then 1), -1 otherwise.
  int Init();
  // Initialises when needed, registers at the ComBase (wanting no
  // notification) and starts: 0, or -1 when already started, the
  // initialisation failed or the ComBase refused the registration.
  int Startup();
  // The dispatcher wants to hear of no partner.
  void Notify(std::int32_t, std::int32_t) override {}
  int Submit(IEC61850::CAcsiBaseData* record) override;
  std::int32_t GetState() const { return m_State.load(); }

 private:
  int Forward(IEC61850::CAcsiBaseData* record);

  std::atomic<std::int32_t> m_State{eConstructed};
  std::atomic<IEC61850::IReqManager*> m_Manager{nullptr};
};

}  // namespace KOR_COM

namespace IEC61850 {
using KOR_COM::CIEC61850ServiceDispatcher;
}
