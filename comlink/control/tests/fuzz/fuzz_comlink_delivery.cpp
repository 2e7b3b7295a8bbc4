// Fuzz target of the delivery of what the main board sends outside any
// call: internal reports (decoded and handed to the sink of their client
// id) and CommandTerminations (read after the link header and routed to
// the handler of their registration id). Whatever the bytes, a report or
// termination is either dropped or delivered whole, and a delivered report
// holds no more entry data than its bytes could carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CRegister4CmdTerm.h"
#include "CRegister4Rpts.h"
#include "ComLinkTelegram.h"
#include "InProcessHost.h"

using namespace IEC61850;

namespace {

class CCheckingSink : public IReportProcessing, public ICmdTermHandler {
 public:
  int RptProcess(const tCompressedPath&, General::TAutoPtr<EntryContainer>& report) override {
    if (report.Get() == nullptr || report->GetReportEntry().GetEntryDataCount() > m_Size) std::abort();
    return 0;
  }
  void ProcessCmdTerm(CCtlModelResp* cmdTerm) override {
    if (cmdTerm == nullptr) std::abort();
  }
  std::size_t m_Size = 0;
};

CCheckingSink& Sink() {
  static CCheckingSink& sink = [] () -> CCheckingSink& {
    Host::BindInProcess(Host::SHostSettings::ForTests());
    static CCheckingSink checking;
    // Fresh registries: the seeds address id 1.
    CRegister4Rpts::GetInstance().Register(&checking);
    CRegister4CmdTerm::GetInstance().Register(&checking);
    return checking;
  }();
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CCheckingSink& sink = Sink();
  sink.m_Size = size;
  const auto n = static_cast<std::uint32_t>(size);
  KOR_COM::SCSM::SReportTelegram report;
  if (KOR_COM::SCSM::ParseReportTelegram(data, n, report)) {
    CReportReceiver::GetInstance().Receive(report.optionFields, report.rcbReference.data(),
                                           static_cast<std::uint32_t>(report.rcbReference.size()), data, n,
                                           report.bodyOffset);
  }
  CCmdTermReceiver::GetInstance().Receive(data, n);
  return 0;
}
