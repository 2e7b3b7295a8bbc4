#include "CStartupErrorHandler.h"

#include <cstdarg>
#include <cstdio>

#include "CallError.h"
#include "MemMgmt.h"

namespace FirmwareBase {

namespace {
char g_ReportText[1024];
}

CStartupErrorHandler* CStartupErrorHandler::GetInstance() {
  static CStartupErrorHandler* s_Instance =
      new (MemConsumer::APPLICATIONITEM, MemPool::NoDelete_C) CStartupErrorHandler();
  return s_Instance;
}

void CStartupErrorHandler::Report(int errorId, int response, int severity, int recordFlag, const char* format, ...) {
  std::lock_guard<std::mutex> guard(m_Lock);
  g_ReportText[0] = '\0';
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_ReportText, sizeof g_ReportText, format, args);
    va_end(args);
  }
  if (recordFlag == 1) {
    if (m_State == 0 || m_State == 1) {
      m_State = response == 0 ? 1 : (response == 1 ? 3 : 2);
      m_ErrorId = errorId;
    }
    CallError(errorId, 0, severity, "Error Startup:(%s)", g_ReportText);
  } else {
    CallError(errorId, response, severity, "%s", g_ReportText);
  }
}

void CStartupErrorHandler::Merge(std::int32_t state, std::int32_t errorId) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_State == 0 || (m_State == 1 && (state == 2 || state == 3))) {
    m_State = state;
    m_ErrorId = errorId;
  }
}

}  // namespace FirmwareBase
