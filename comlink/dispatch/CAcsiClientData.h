// The client copy of a submitted call record: the record that travels over
// the ComLink while the submitted one stays with its caller. The copy
// borrows the submitted record's request and shares its response; it never
// deletes the request (CopyClientDataBack or the forward step clear the
// borrowed pointer before the copy is deleted).
//
// The copy also carries what the ComLink client needs of it: a body writer
// over the borrowed request, a body reader over the shared response and the
// link call that names both.
#pragma once

#include <cstdint>

#include "CAcsiData.h"
#include "Clink_SCSM.h"

namespace IEC61850 {

class CAcsiClientData;

// Hands the answer of a copy back to its submitted record.
class IClientResp {
 public:
  virtual int RespHandler(CAcsiClientData* copy) = 0;
  virtual ~IClientResp() = default;
};

// A request body as the telegram code sees it; no body is written for a
// record without request.
class CReqBodyWriter : public KOR_COM::SCSM::IBodyWriter {
 public:
  explicit CReqBodyWriter(CAcsiBaseData& record) : m_Record(record) {}
  std::uint32_t GetSize() const override;
  int Write(std::uint8_t* buffer, std::uint32_t& position) const override;

 private:
  CAcsiBaseData& m_Record;
};

// Reads an answer body into the record's response, against the received
// length; a failure of the link marks the response negative.
class CRespBodyReader : public KOR_COM::SCSM::IBodyReader {
 public:
  explicit CRespBodyReader(CAcsiBaseData& record) : m_Record(record) {}
  int Read(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t& position) override;
  void SetFailure(std::int32_t serviceError) override;

 private:
  CAcsiBaseData& m_Record;
};

class CAcsiClientData : public CAcsiBaseData, private KOR_COM::SCSM::IComLinkSink {
 public:
  CAcsiClientData(std::int32_t serviceCode, IClientResp* handler);
  ~CAcsiClientData() override;

  IClientResp* GetClientResp() const { return m_ClientResp; }
  void SetTimeStamp(std::uint64_t stamp) {
    m_TimeLow = static_cast<std::uint32_t>(stamp);
    m_TimeHigh = static_cast<std::uint32_t>(stamp >> 32);
  }
  std::uint64_t GetTimeStamp() const { return (static_cast<std::uint64_t>(m_TimeHigh) << 32) | m_TimeLow; }
  std::uint32_t GetTimeLow() const { return m_TimeLow; }
  std::uint32_t GetTimeHigh() const { return m_TimeHigh; }
  void SetConnectionHandle(std::uint16_t handle) { m_ConnectionHandle = handle; }
  std::uint16_t GetConnectionHandle() const { return m_ConnectionHandle; }

  // The link call of this copy, its request and response bound to the
  // copy's borrowed request and shared response; answers reach the
  // client response handler.
  KOR_COM::SCSM::CComLinkCall& PrepareLinkCall();
  KOR_COM::SCSM::CComLinkCall& GetLinkCall() { return m_Call; }

 private:
  void OnCallDone(KOR_COM::SCSM::CComLinkCall& call) override;

  IClientResp* m_ClientResp;
  std::uint32_t m_TimeLow = 0;
  std::uint32_t m_TimeHigh = 0;
  std::uint16_t m_ConnectionHandle = 0;
  CReqBodyWriter m_Writer{*this};
  CRespBodyReader m_Reader{*this};
  KOR_COM::SCSM::CComLinkCall m_Call{0, 0, nullptr, nullptr};
};

// The module's time as one 64-bit stamp (high word seconds, low word
// fraction and quality).
std::uint64_t AcsiTimeStampNow();

// The copy borrows the record's request, takes its code, a reference to its
// response, the current time, its session id and the connection handle of
// the main-board link (0 when there is none).
void CopyCallToClientData(CAcsiClientData* copy, CAcsiBaseData* record, std::uint16_t connectionHandle);
// When the copy still holds request and response, the record's request and
// response become the copy's; the copy's request is cleared and its
// response reference dropped in every case.
void CopyClientDataBack(CAcsiBaseData* record, CAcsiClientData* copy);
// Clears the copy's borrowed request and drops its response reference.
void DetachClientData(CAcsiClientData* copy);

}  // namespace IEC61850
