#include "AbsentApplication.h"

#include "CallError.h"

namespace ProtocolApplications {

int RefuseStart(const SAbsentApplication& application, std::int32_t instance, std::int32_t key) {
  const int channel = static_cast<int>(instance & 0xFF);
  TracePrintf("%s: %s is not part of this build; channel %d (key %d) does not start", application.startName,
              application.description, channel, static_cast<int>(key));
  CallError(application.errorId, 0, 100, "%s: %s is not part of this build (channel %d, key %d)",
            application.startName, application.description, channel, static_cast<int>(key));
  return -1;
}

}  // namespace ProtocolApplications
