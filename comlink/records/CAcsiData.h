// The record of one ACSI call and what surrounds it: the reference-counting
// response holder, the request-manager and submission interfaces, the
// response sink with its synchronous form, and the factory of request and
// response objects by service code.
//
// A record owns its request and shares its response (the caller's holder,
// the record and the copy sent to the main board each hold a reference). Its
// request id comes from one module-wide counter: the first record gets 1.
// The destructor leaves its owner before it waits for the record lock, so a
// hand-back that holds the manager lock and then waits for the record lock
// can never wait for a destructor that waits for the manager lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "CBSemaphore.h"
#include "CRespBuffer.h"
#include "CReqBuffer.h"
#include "SList.h"

namespace IEC61850 {

// Holder of one reference to a response of class T.
template <typename T>
class CRespBufferPtr {
 public:
  CRespBufferPtr() = default;
  explicit CRespBufferPtr(T* response) : m_Response(response) {
    if (m_Response != nullptr) m_Response->IncRef();
  }
  CRespBufferPtr(const CRespBufferPtr& other) : CRespBufferPtr(other.m_Response) {}
  CRespBufferPtr& operator=(const CRespBufferPtr& other) {
    if (this != &other && m_Response != other.m_Response) {
      T* next = other.m_Response;
      if (next != nullptr) next->IncRef();
      Release();
      m_Response = next;
    }
    return *this;
  }
  ~CRespBufferPtr() { Release(); }

  // Drops the reference; the last holder deletes the response.
  void Release() {
    T* response = m_Response;
    m_Response = nullptr;
    if (response != nullptr && response->DecRef() == 0) delete response;
  }
  T* Get() const { return m_Response; }
  T* GetRaw() const { return m_Response; }
  T* operator->() const { return m_Response; }
  explicit operator bool() const { return m_Response != nullptr; }

 private:
  T* m_Response = nullptr;
};

class CAcsiBaseData;
class IServiceResp;

class IReqManager {
 public:
  virtual int Remove(CAcsiBaseData* record) = 0;
  virtual int Add(SListNode* node) = 0;
  // The listed record with the request id, its record lock taken; null.
  virtual CAcsiBaseData* FindAndLock(std::uint32_t requestId) = 0;
  virtual ~IReqManager() = default;
};

class CAcsiBaseData : public SListNode {
 public:
  explicit CAcsiBaseData(std::int32_t serviceCode = 0);
  ~CAcsiBaseData() override;

  // Same request id, session id and service code.
  virtual bool IsSameCall(const CAcsiBaseData* other) const;
  bool IsOtherCall(const CAcsiBaseData* other) const { return other == nullptr || !other->IsSameCall(this); }
  bool IsEqual(const SListNode* other) const override;

  std::int32_t GetServiceCode() const { return m_ServiceCode; }
  void SetServiceCode(std::int32_t code) { m_ServiceCode = code; }
  CReqBuffer* GetRequest() const { return m_Request; }
  // Stores the pointer; the previous request is not deleted.
  void SetRequest(CReqBuffer* request) { m_Request = request; }
  CRespBufferPtr<CRespBuffer>& GetResponse() { return m_Response; }
  CRespBuffer* GetResponseObject() const { return m_Response.Get(); }
  // The record's holder takes the new response and drops the old one.
  void SetResponse(CRespBuffer* response) { m_Response = CRespBufferPtr<CRespBuffer>(response); }
  std::uint32_t GetRequestId() const { return m_RequestId; }
  std::int32_t& GetSessionId() { return m_SessionId; }
  std::int32_t GetSessionId() const { return m_SessionId; }
  void SetSessionId(std::int32_t id) { m_SessionId = id; }
  IReqManager* GetOwner() const { return m_Owner; }
  // 0 when stored; -1 (nothing changed) when an owner is already stored.
  int SetOwner(IReqManager* owner);
  int Lock(int timeoutMs) { return m_RecordLock.Take(timeoutMs); }
  int Unlock() { return m_RecordLock.Give(); }
  bool IsDeleted();
  int MarkDeleted(std::uint8_t flag);
  std::int32_t GetKindFlag() const { return m_KindFlag; }
  // The response sink of a caller's record (CAcsiData), null for other
  // records. Kept in the base, so that the hand-back of an answer can read
  // it under the record lock while a caller that deletes the record has
  // already run the destructors of the record's derived parts.
  IServiceResp* GetResponseSink() const { return m_Sink; }
  // Set by the hand-back, under the record lock, once the main board's
  // answer is in the record. A sink that finds its records by address asks
  // it: a record made at the address of one deleted while its answer was
  // handed back has not been answered yet.
  void MarkAnswered() { m_Answered.store(true, std::memory_order_release); }
  bool IsAnswered() const { return m_Answered.load(std::memory_order_acquire); }

  // A record with the request and response of the code; null when the
  // allocation fails or the code has no factory entry.
  static CAcsiBaseData* Create(std::int32_t serviceCode);

 protected:
  std::int32_t m_KindFlag = 1;
  IServiceResp* m_Sink = nullptr;

 private:
  General::CBSemaphore m_StateLock{true};
  std::uint8_t m_Deleted = 0;
  std::int32_t m_ServiceCode;
  CReqBuffer* m_Request = nullptr;
  CRespBufferPtr<CRespBuffer> m_Response;
  std::uint32_t m_RequestId;
  std::int32_t m_SessionId = 0;
  IReqManager* m_Owner = nullptr;
  General::CBSemaphore m_RecordLock{true};
  std::int32_t m_LeaveOwnerOnMark = 1;
  std::atomic<bool> m_Answered{false};
};

// Response sink: called once per accepted call with the finished record,
// which from then on belongs to the sink.
class IServiceResp {
 public:
  virtual int IndRespHandler(CAcsiBaseData* record) = 0;
  virtual ~IServiceResp() = default;
};

class CAcsiData : public CAcsiBaseData {
 public:
  CAcsiData(std::int32_t serviceCode, IServiceResp* sink);
  IServiceResp* GetSink() const { return m_Sink; }
  static CAcsiData* Create(std::int32_t serviceCode, IServiceResp* sink);
};

// The sink of a synchronous call.
class CSyncCallBack : public IServiceResp {
 public:
  // Gives ready, waits for done, unlocks and deletes the record and itself.
  int IndRespHandler(CAcsiBaseData* record) override;
  // Waits for ready up to the time-out (-1 for ever), then gives done: 0
  // when the answer is there, -1 when the time-out ended.
  int Wait(int timeoutMs);

 private:
  General::CBSemaphore m_Ready{false};
  General::CBSemaphore m_Done{false};
};

// Submission interface of the service dispatcher: 0 accepted (the sink will
// be called once), non-zero refused (the record stays with the submitter).
class IServiceAccess {
 public:
  virtual int Submit(CAcsiBaseData* record) = 0;
  virtual ~IServiceAccess() = default;
};

// The dispatcher installs its submission interface here (null removes it).
void AcsiSetServiceAccess(IServiceAccess* access);
IServiceAccess* AcsiGetServiceAccess();

// Creates the request and the response of the record's code and stores
// them: 0, or -1 when the record lacks a response, or a request while its
// code is not 55. A null record gives 0.
int AcsiRequestFactory(CAcsiBaseData* record);
// The response object of a code alone (null without entry or memory).
CRespBuffer* AcsiCreateResponse(std::int32_t serviceCode);
// The request object of a code alone (null without entry, for 55 or without memory).
CReqBuffer* AcsiCreateRequest(std::int32_t serviceCode);

}  // namespace IEC61850
