// The HDLC loop test and the protection-data interface on "/hdlc1" and
// "/hdlc2". This build carries neither: their starts refuse (console line
// and errors 6102 and 6104), their stops have nothing to release. The
// registry of protocol applications holds five applications, so the PI pair,
// registered sixth, is refused there and never found by the module base.
#include "AbsentApplication.h"
#include "StartHooks.h"

namespace {
const ProtocolApplications::SAbsentApplication kLoopHdlc = {"LoopHDLC_StartApp", "the HDLC loop test", 6102};
const ProtocolApplications::SAbsentApplication kPi = {"PI_StartApp", "the protection-data interface", 6104};
}  // namespace

int LoopHDLC_StartApp(std::int32_t instance, std::int32_t key, void*) {
  return ProtocolApplications::RefuseStart(kLoopHdlc, instance, key);
}

int LoopHDLC_StopApp() { return 0; }

int PI_StartApp(std::int32_t instance, std::int32_t key, void*) {
  return ProtocolApplications::RefuseStart(kPi, instance, key);
}

int PI_StopApp() { return 0; }
