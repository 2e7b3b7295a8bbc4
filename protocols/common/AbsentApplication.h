// The start of a protocol application whose front end this build does not
// carry. The module base launches every configured application through its
// start function; such a start answers -1 after one console line and one
// error report, so that the module base reports the launch as failed (start
// state 21, the application's health 3) instead of believing the protocol
// runs. A stop has nothing to release.
#pragma once

#include <cstdint>

namespace ProtocolApplications {

struct SAbsentApplication {
  const char* startName;    // "DNP_StartApp"
  const char* description;  // "the DNP3 outstation"
  int errorId;              // the error id of the application's report
};

// Console line "<startName>: <description> is not part of this build ..."
// and CallError(errorId, 0, 100, ...); always -1.
int RefuseStart(const SAbsentApplication& application, std::int32_t instance, std::int32_t key);

}  // namespace ProtocolApplications
