// The DNP3 outstation. This build does not carry its front end (channels on
// serial lines or TCP, target layer, point mapping, controls, events, file
// transfer): DNP_StartApp refuses to start (console line and error 6101) and
// DNP_StopApp has nothing to release.
//
// The static object the module's initialisers construct is the directory of
// the fault records the outstation would serve, "/mbram0/rcd".
#pragma once

namespace KORVELAN::DNP30 {

inline constexpr char kRecordPath[] = "/mbram0/rcd";
inline constexpr int kStartRefusedError = 6101;

const char* GetRecordPath();

}  // namespace KORVELAN::DNP30
