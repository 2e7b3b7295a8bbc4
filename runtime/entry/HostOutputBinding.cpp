#include "HostOutputBinding.h"

#include <map>
#include <mutex>
#include <string>

#include "HostOutput.h"
#include "ModuleEntry.h"
#include "VhxServices.h"

namespace ModuleEntry {
namespace {
// Each runtime trace service is a host text-trace service: one found at the
// host keeps its own report id, one the module creates gets the given id.
class CHostOutput : public General::IHostOutput {
 public:
  void TraceLine(const char* service, int reportId, const char* line) override {
    using namespace Simulation::VHX;
    CTextTraceService* trace = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      auto it = m_Services.find(service);
      if (it == m_Services.end()) {
        auto* found = static_cast<CTextTraceService*>(
            CServiceManager::GetInstance().FindService(CServiceBase::kTextTrace, service));
        if (found == nullptr) {
          found = new CTextTraceService("DARU", service);  // lives for the process
          found->SetReportID(reportId);
        }
        it = m_Services.emplace(service, found).first;
      }
      trace = it->second;
    }
    trace->WriteLine(line);
  }
  void ConsolePrint(const char* text) override { HostConsolePrintf(0, 0, 0, 0, "%s", text); }

 private:
  std::mutex m_Lock;
  std::map<std::string, Simulation::VHX::CTextTraceService*> m_Services;
};

unsigned long long TimeBase() { return GetTimeBase(); }
}  // namespace

void BindRuntimeToHost() {
  static CHostOutput* output = new CHostOutput;  // lives for the process
  General::SetHostOutput(output);
  General::SetTimeBaseFunction(&TimeBase);
}

}  // namespace ModuleEntry
