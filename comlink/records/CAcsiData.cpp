#include "CAcsiData.h"

#include "AcsiServiceTable.h"
#include "CControl.h"
#include "CControlBlocks.h"
#include "CLogBodies.h"
#include "MemMgmt.h"

namespace IEC61850 {

namespace {

std::atomic<std::uint32_t> g_RequestIdCounter{0};
std::atomic<IServiceAccess*> g_ServiceAccess{nullptr};

template <typename T>
T* Make() {
  return new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) T();
}

}  // namespace

CAcsiBaseData::CAcsiBaseData(std::int32_t serviceCode)
    : m_ServiceCode(serviceCode), m_RequestId(g_RequestIdCounter.fetch_add(1) + 1) {}

CAcsiBaseData::~CAcsiBaseData() {
  m_StateLock.Take(-1);
  m_Deleted = 1;
  m_StateLock.Give();
  // Leave the owner first: the hand-back holds the manager lock while it
  // waits for the record lock, so the manager lock is never wanted here
  // while the record lock is held.
  if (m_Owner != nullptr) m_Owner->Remove(this);
  m_RecordLock.Take(-1);
  delete m_Request;
  m_Request = nullptr;
  m_RecordLock.Give();
}

bool CAcsiBaseData::IsSameCall(const CAcsiBaseData* other) const {
  return other != nullptr && other->m_RequestId == m_RequestId && other->m_SessionId == m_SessionId &&
         other->m_ServiceCode == m_ServiceCode;
}

bool CAcsiBaseData::IsEqual(const SListNode* other) const {
  const auto* record = dynamic_cast<const CAcsiBaseData*>(other);
  return record != nullptr && IsSameCall(record);
}

int CAcsiBaseData::SetOwner(IReqManager* owner) {
  if (m_Owner != nullptr) return -1;
  m_Owner = owner;
  return 0;
}

bool CAcsiBaseData::IsDeleted() {
  m_StateLock.Take(-1);
  const bool deleted = m_Deleted != 0;
  m_StateLock.Give();
  return deleted;
}

int CAcsiBaseData::MarkDeleted(std::uint8_t flag) {
  m_StateLock.Take(-1);
  if (m_LeaveOwnerOnMark != 0 && m_Owner != nullptr) m_Owner->Remove(this);
  m_Deleted = flag;
  m_StateLock.Give();
  return 0;
}

CAcsiBaseData* CAcsiBaseData::Create(std::int32_t serviceCode) {
  auto* record = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) CAcsiBaseData(serviceCode);
  if (record == nullptr) return nullptr;
  if (AcsiRequestFactory(record) != 0) {
    delete record;
    return nullptr;
  }
  return record;
}

CAcsiData::CAcsiData(std::int32_t serviceCode, IServiceResp* sink) : CAcsiBaseData(serviceCode) {
  m_KindFlag = 0;
  m_Sink = sink;
}

CAcsiData* CAcsiData::Create(std::int32_t serviceCode, IServiceResp* sink) {
  auto* record = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) CAcsiData(serviceCode, sink);
  if (record == nullptr) return nullptr;
  if (AcsiRequestFactory(record) != 0) {
    delete record;
    return nullptr;
  }
  return record;
}

int CSyncCallBack::IndRespHandler(CAcsiBaseData* record) {
  m_Ready.Give();
  m_Done.Take(-1);
  if (record != nullptr) {
    record->Unlock();
    delete record;
  }
  delete this;
  return 0;
}

int CSyncCallBack::Wait(int timeoutMs) {
  const int taken = m_Ready.Take(timeoutMs);
  m_Done.Give();
  return taken == 0 ? 0 : -1;
}

void AcsiSetServiceAccess(IServiceAccess* access) { g_ServiceAccess.store(access); }
IServiceAccess* AcsiGetServiceAccess() { return g_ServiceAccess.load(); }

CReqBuffer* AcsiCreateRequest(std::int32_t code) {
  switch (code) {
    case 6: case 7: case 20: case 21: case 28: case 36:
      return Make<CRwObjRef_FC>();
    case 8: case 18:
      return Make<CSetSGOrDataValuesReq>();
    case 10: case 11: case 14: case 15: case 19: case 23: case 26: case 32: case 42: case 44: case 51: case 53:
    case 54: case 56: case 63:
      return Make<CReqBuffer>();
    case 12:
      return Make<CSetDataSetValuesReq>();
    case 13:
      return Make<CCreateDataSetReq>();
    case 16: case 17:
      return Make<CSelectActiveOrEditSGReq>();
    case 24: case 27:
      return Make<CSetRCBValuesReq>();
    case 29:
      return Make<CSetLCBValuesReq>();
    case 30:
      return Make<CQueryLogByTimeReq>();
    case 31:
      return Make<CQueryLogAfterReq>();
    case 34:
      return Make<CGetGoReferenceReq>();
    case 35:
      return Make<CGetGoElemNumberReq>();
    case 37:
      return Make<CSetGoCBValuesReq>();
    case 38:
      return Make<CFaultLogQueryLogAfterReq>();
    case 39: case 60:
      return Make<CGetViewDataValues>();
    case 40: case 61:
      return Make<CSetViewDataValues>();
    case 41:
      return Make<CFaultLogClearLogReq>();
    case 43:
      return Make<CFaultLogGetLogStatisticReq>();
    case 45: case 46: case 47: case 48: case 49:
      return Make<CCtlModelReq>();
    case 57:
      return Make<CFaultLogGetLogStatusValuesReq>();
    case 58:
      return Make<CFaultLogQueryLogByTimeReq>();
    default:
      return nullptr;
  }
}

CRespBuffer* AcsiCreateResponse(std::int32_t code) {
  switch (code) {
    case 6:
      return Make<CGetAllDataValuesResp>();
    case 7: case 39: case 60:
      return Make<CGetDataValResp>();
    case 8: case 12: case 13: case 14: case 16: case 17: case 18: case 19: case 24: case 27: case 29: case 37:
    case 40: case 41: case 53: case 56: case 61: case 63:
      return Make<CRespBuffer>();
    case 10:
      return Make<CGetDataDefinitionResp>();
    case 11:
      return Make<CGetDataSetValuesResp>();
    case 15:
      return Make<CGetDataSetDirectoryResp>();
    case 20:
      return Make<CGetSGValuesResp>();
    case 21:
      return Make<CGetSGCBValuesResp>();
    case 23: case 26:
      return Make<CGetRCBValuesResp>();
    case 28:
      return Make<CGetLCBValuesResp>();
    case 30: case 31: case 38: case 58:
      return Make<CQueryLogResp>();
    case 32: case 57:
      return Make<CGetLogStatusValuesResp>();
    case 34:
      return Make<CGetGoReferenceResp>();
    case 35:
      return Make<CGetGoElemNumberResp>();
    case 36:
      return Make<CGetGoCBValuesResp>();
    case 42: case 43:
      return Make<CGetLogStatisticResp>();
    case 44:
      return Make<CSelectResp>();
    case 45: case 46: case 47: case 48: case 49:
      return Make<CCtlModelResp>();
    case 51:
      return Make<CGetFileResp>();
    case 54:
      return Make<CGetFileAttrValuesResp>();
    case 55:
      return Make<CGetRcdServerDirectoryResp>();
    default:
      return nullptr;
  }
}

int AcsiRequestFactory(CAcsiBaseData* record) {
  if (record == nullptr) return 0;
  const std::int32_t code = record->GetServiceCode();
  if (CRespBuffer* response = AcsiCreateResponse(code)) record->SetResponse(response);
  if (record->GetResponseObject() == nullptr) return -1;
  if (code != kAcsiGetRcdServerDirectory) {
    if (CReqBuffer* request = AcsiCreateRequest(code)) record->SetRequest(request);
    if (record->GetRequest() == nullptr) return -1;
  }
  return 0;
}

}  // namespace IEC61850
