// The start lines that the communication start logs: each goes to the trace
// (and with it to the start-up trace copy) and into the Com log with message
// id 0. The start's other lines are only printed (TracePrintf); the Com log
// is small (20240 bytes), so it keeps the verdicts, the module's type, the
// protocols found and launched, the fallback, the IP backup's failures and
// the module's readiness.
#pragma once

namespace KOR_COM::ModBase {

void StartLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace KOR_COM::ModBase
