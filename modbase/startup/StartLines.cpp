#include "StartLines.h"

#include <cstdarg>
#include <cstdio>

#include "CSystemLog.h"
#include "CallError.h"

namespace KOR_COM::ModBase {

void StartLine(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TracePrintf("%s", text);
  using FirmwareBase::ApplicationFramework::Log::CSystemLog;
  CSystemLog::Log(CSystemLog::Com(), 0, "%s", text);
}

}  // namespace KOR_COM::ModBase
