#include "CAcsiClientData.h"

#include "CUtcTimeStamp.h"

namespace IEC61850 {

std::uint32_t CReqBodyWriter::GetSize() const {
  CReqBuffer* request = m_Record.GetRequest();
  if (request == nullptr) return 0;
  const int size = request->GetSize();
  return size > 0 ? static_cast<std::uint32_t>(size) : 0;
}

int CReqBodyWriter::Write(std::uint8_t* buffer, std::uint32_t& position) const {
  CReqBuffer* request = m_Record.GetRequest();
  if (request == nullptr) return 0;
  int at = static_cast<int>(position);
  if (request->Write(buffer, &at) != 0) return -1;
  position = static_cast<std::uint32_t>(at);
  return 0;
}

int CRespBodyReader::Read(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t& position) {
  CRespBuffer* response = m_Record.GetResponseObject();
  if (response == nullptr) return -1;
  int at = static_cast<int>(position);
  if (response->Read(buffer, static_cast<int>(length), &at) != 0) return -1;
  position = static_cast<std::uint32_t>(at);
  return 0;
}

void CRespBodyReader::SetFailure(std::int32_t serviceError) {
  if (CRespBuffer* response = m_Record.GetResponseObject()) response->SetResult(serviceError, true);
}

CAcsiClientData::CAcsiClientData(std::int32_t serviceCode, IClientResp* handler)
    : CAcsiBaseData(serviceCode), m_ClientResp(handler) {
  m_KindFlag = 1;
}

CAcsiClientData::~CAcsiClientData() {
  // The request is borrowed from the submitted record: never delete it here.
  SetRequest(nullptr);
}

KOR_COM::SCSM::CComLinkCall& CAcsiClientData::PrepareLinkCall() {
  m_Call.m_ServiceCode = static_cast<std::uint32_t>(GetServiceCode());
  m_Call.m_SessionId = GetSessionId();
  m_Call.m_Request = &m_Writer;
  m_Call.m_Response = &m_Reader;
  m_Call.m_Sink = this;
  return m_Call;
}

void CAcsiClientData::OnCallDone(KOR_COM::SCSM::CComLinkCall& call) {
  (void)call;
  // The link sets the failure in the response through the reader; the
  // handler may delete this copy.
  if (m_ClientResp != nullptr) m_ClientResp->RespHandler(this);
}

std::uint64_t AcsiTimeStampNow() {
  return CUtcTimeStamp::Now().GetValue();
}

void CopyCallToClientData(CAcsiClientData* copy, CAcsiBaseData* record, std::uint16_t connectionHandle) {
  if (copy == nullptr || record == nullptr) return;
  copy->SetRequest(record->GetRequest());
  copy->SetServiceCode(record->GetServiceCode());
  copy->SetResponse(record->GetResponseObject());
  copy->SetTimeStamp(AcsiTimeStampNow());
  copy->SetSessionId(record->GetSessionId());
  copy->SetConnectionHandle(connectionHandle);
}

void CopyClientDataBack(CAcsiBaseData* record, CAcsiClientData* copy) {
  if (copy == nullptr) return;
  if (record != nullptr && copy->GetRequest() != nullptr && copy->GetResponseObject() != nullptr) {
    if (record->GetRequest() != copy->GetRequest()) record->SetRequest(copy->GetRequest());
    if (record->GetResponseObject() != copy->GetResponseObject()) record->SetResponse(copy->GetResponseObject());
  }
  DetachClientData(copy);
}

void DetachClientData(CAcsiClientData* copy) {
  if (copy == nullptr) return;
  copy->SetRequest(nullptr);
  copy->SetResponse(nullptr);
}

}  // namespace IEC61850
