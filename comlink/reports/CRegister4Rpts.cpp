#include "CRegister4Rpts.h"

#include "CallError.h"
#include "Clink_SCSM.h"
#include "MemMgmt.h"
#include "RegistrationId.h"

namespace IEC61850 {

namespace {

// The registry's process-wide state: registrations in registration order
// (owned), the report lock and the id counter. It lives for the process.
struct SReportRegistry {
  General::CBSemaphore m_Lock{true};
  SList m_Clients;
  std::uint32_t m_Counter = 0;

  CRptClient* FindById(std::uint32_t id) const {
    if (id == 0) return nullptr;
    return static_cast<CRptClient*>(
        m_Clients.FindIf([&](SListNode* n) { return static_cast<CRptClient*>(n)->GetId() == id; }));
  }
  CRptClient* FindBySink(const IReportProcessing* sink) const {
    return static_cast<CRptClient*>(
        m_Clients.FindIf([&](SListNode* n) { return static_cast<CRptClient*>(n)->GetSink() == sink; }));
  }
};

SReportRegistry& Registry() {
  static SReportRegistry& registry = *new SReportRegistry();  // lives for the process
  return registry;
}

class CRegistryLock {
 public:
  CRegistryLock() : m_Lock(Registry().m_Lock) { m_Lock.Take(-1); }
  ~CRegistryLock() { m_Lock.Give(); }
  CRegistryLock(const CRegistryLock&) = delete;
  CRegistryLock& operator=(const CRegistryLock&) = delete;

 private:
  General::CBSemaphore& m_Lock;
};

class CReportSink : public KOR_COM::SCSM::IReportSink {
 public:
  void OnReport(const KOR_COM::SCSM::SReportTelegram& header, const std::uint8_t* telegram,
                std::uint32_t length) override {
    CReportReceiver::GetInstance().Receive(header.optionFields, header.rcbReference.data(),
                                           static_cast<std::uint32_t>(header.rcbReference.size()), telegram, length,
                                           header.bodyOffset);
  }
};

CReportSink& LinkSink() {
  static CReportSink& sink = *new CReportSink();  // lives for the process
  return sink;
}

}  // namespace

bool CRptClient::IsEqual(const SListNode* other) const {
  const auto* client = dynamic_cast<const CRptClient*>(other);
  return client != nullptr && client->m_Id == m_Id;
}

CRegister4Rpts& CRegister4Rpts::GetInstance() {
  static CRegister4Rpts& registry = *new CRegister4Rpts();  // lives for the process
  return registry;
}

std::uint32_t CRegister4Rpts::Register(IReportProcessing* sink) {
  SReportRegistry& registry = Registry();
  CRegistryLock lock;
  if (CRptClient* existing = registry.FindBySink(sink)) return existing->GetId();
  const std::uint32_t id =
      AcsiNextRegistrationId(registry.m_Counter, [&](std::uint32_t v) { return registry.FindById(v) != nullptr; });
  if (id == 0) return 0;
  auto* client = new (MemConsumer::COM_COMLINKSCSM, MemPool::FixedBlock_C) CRptClient(sink, id);
  if (client == nullptr) return 0;
  registry.m_Clients.Append(client);
  return id;
}

int CRegister4Rpts::Unregister(std::uint32_t clientId) {
  SReportRegistry& registry = Registry();
  CRegistryLock lock;
  if (CRptClient* client = registry.FindById(clientId)) {
    registry.m_Clients.Remove(client);
    delete client;
  }
  return 0;
}

std::uint32_t CRegister4Rpts::GetCount() {
  CRegistryLock lock;
  return Registry().m_Clients.GetCount();
}

CAcsiReport& CAcsiReport::GetInstance() {
  static CAcsiReport& deliverer = *new CAcsiReport();  // lives for the process
  return deliverer;
}

int CAcsiReport::DeliverReport(const tCompressedPath& rcbReference, EntryContainer* report) {
  General::TAutoPtr<EntryContainer> owned(report);
  if (report == nullptr) return 0;
  CRegistryLock lock;
  if (CRptClient* client = Registry().FindById(report->GetRptClientId())) {
    if (client->GetSink() != nullptr) client->GetSink()->RptProcess(rcbReference, owned);
  }
  // What the sink did not keep is deleted here, still under the lock.
  owned.Reset(nullptr);
  return 0;
}

CReportReceiver& CReportReceiver::GetInstance() {
  static CReportReceiver& receiver = *new CReportReceiver();  // lives for the process
  return receiver;
}

void CReportReceiver::Attach(KOR_COM::SCSM::Clink_SCSM& link) { link.SetReportSink(&LinkSink()); }

void CReportReceiver::Detach(KOR_COM::SCSM::Clink_SCSM& link) { link.SetReportSink(nullptr); }

void CReportReceiver::Receive(std::uint16_t optionFields, const std::uint8_t* reference,
                              std::uint32_t referenceLength, const std::uint8_t* telegram, std::uint32_t length,
                              std::uint32_t bodyOffset) {
  tCompressedPath rcb;
  if (referenceLength != 0 && !rcb.Set(referenceLength, reference)) {
    CallError(5171, 0, 100, "Internal report dropped: no memory for the control block reference");
    return;
  }
  auto* report = new (MemConsumer::COM_COMLINKSCSM, MemPool::FixedBlock_C) EntryContainer();
  if (report == nullptr) {
    CallError(5172, 0, 100, "Internal report dropped: no memory for the report");
    return;
  }
  int position = static_cast<int>(bodyOffset);
  if (bodyOffset > length ||
      report->Read(telegram, static_cast<int>(length), &position, SFlagWord16{optionFields}) != 0) {
    CallError(5173, 0, 100, "Internal report dropped: body of %u bytes could not be read",
              static_cast<unsigned>(length));
    delete report;
    return;
  }
  CAcsiReport::GetInstance().DeliverReport(rcb, report);
}

}  // namespace IEC61850
