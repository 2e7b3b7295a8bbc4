// Report registration and delivery. A front end registers its report sink
// and writes the returned report client id into the report control blocks
// it enables; the main board addresses every internal report to that id,
// and the deliverer hands each decoded report to the sink registered under
// it, or deletes the report.
//
// One binary lock (not recursive) serialises registration, removal and
// delivery. A sink's RptProcess runs in "tCliRead" with that lock held: it
// must not register or unregister a sink, nor wait for an ACSI answer
// there, and keeps its work short. A removal from another task waits until
// a delivery in progress has returned; afterwards its sink receives no
// further report.
#pragma once

#include <cstdint>

#include "CBSemaphore.h"
#include "CEntry.h"
#include "SList.h"
#include "TAutoPtr.h"

namespace KOR_COM::SCSM {
class Clink_SCSM;
}

namespace IEC61850 {

class IReportProcessing {
 public:
  // The report is owned by the pointer: a sink that keeps it takes it out
  // with Release; otherwise it is destroyed when the sink returns. The
  // result is not used.
  virtual int RptProcess(const tCompressedPath& rcbReference, General::TAutoPtr<EntryContainer>& report) = 0;
  virtual ~IReportProcessing() = default;
};

class IRegister4Rpts {
 public:
  virtual std::uint32_t Register(IReportProcessing* sink) = 0;
  virtual int Unregister(std::uint32_t clientId) = 0;
  virtual ~IRegister4Rpts() = default;
};

// One registration.
class CRptClient : public SListNode {
 public:
  CRptClient(IReportProcessing* sink, std::uint32_t id) : m_Sink(sink), m_Id(id) {}
  bool IsEqual(const SListNode* other) const override;
  IReportProcessing* GetSink() const { return m_Sink; }
  std::uint32_t GetId() const { return m_Id; }

 private:
  IReportProcessing* m_Sink;
  std::uint32_t m_Id;
};

class CRegister4Rpts : public IRegister4Rpts {
 public:
  static CRegister4Rpts& GetInstance();
  // The sink's report client id (its existing one when already
  // registered); 0 when no registration could be made.
  std::uint32_t Register(IReportProcessing* sink) override;
  // Removes the registration with the id; an unknown id changes nothing. 0.
  int Unregister(std::uint32_t clientId) override;
  std::uint32_t GetCount();
};

class IAcsiReport {
 public:
  virtual int DeliverReport(const tCompressedPath& rcbReference, EntryContainer* report) = 0;
  virtual ~IAcsiReport() = default;
};

class CAcsiReport : public IAcsiReport {
 public:
  static CAcsiReport& GetInstance();
  // Takes ownership of the report and hands it to the sink of its report
  // client id, or deletes it. 0.
  int DeliverReport(const tCompressedPath& rcbReference, EntryContainer* report) override;
};

// Decodes the internal reports the ComLink client receives and delivers
// them. A report whose body cannot be read is reported and dropped.
class CReportReceiver {
 public:
  static CReportReceiver& GetInstance();
  void Attach(KOR_COM::SCSM::Clink_SCSM& link);
  void Detach(KOR_COM::SCSM::Clink_SCSM& link);
  // One report telegram as received: the link's parsed header and the bytes.
  void Receive(std::uint16_t optionFields, const std::uint8_t* reference, std::uint32_t referenceLength,
               const std::uint8_t* telegram, std::uint32_t length, std::uint32_t bodyOffset);
};

}  // namespace IEC61850
