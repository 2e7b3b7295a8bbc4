#include "DnpApplication.h"

#include "AbsentApplication.h"
#include "StartHooks.h"

namespace KORVELAN::DNP30 {
namespace {
const ProtocolApplications::SAbsentApplication kApplication = {"DNP_StartApp", "the DNP3 outstation",
                                                                kStartRefusedError};
}  // namespace

const char* GetRecordPath() { return kRecordPath; }

}  // namespace KORVELAN::DNP30

int DNP_StartApp(std::int32_t instance, std::int32_t key, void*) {
  return ProtocolApplications::RefuseStart(KORVELAN::DNP30::kApplication, instance, key);
}

int DNP_StopApp() { return 0; }
