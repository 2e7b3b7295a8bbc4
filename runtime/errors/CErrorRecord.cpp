#include "CErrorRecord.h"

#include <cstdio>
#include <cstring>

#include "CallError.h"
#include "HostOutput.h"
#include "RuntimeOs.h"
#include "SystemTime.h"
#include "UtcTimeText.h"

namespace {

void CopyBounded(char* to, std::size_t size, const char* from) {
  std::size_t n = 0;
  if (from != nullptr) {
    while (n + 1 < size && from[n] != 0) {
      to[n] = from[n];
      ++n;
    }
  }
  std::memset(to + n, 0, size - n);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t Get32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

}  // namespace

CErrorRecord::CErrorRecord()
    : m_Kind(kCallErrorKind), m_ErrorId(0), m_Severity(100), m_Message{}, m_TaskName{}, m_ModuleName{},
      m_Response(0), m_Time(0, 0), m_TaskId(0) {}

CErrorRecord::CErrorRecord(int errorId, int response, int severity, const char* message, int taskId,
                           const char* moduleName, const char* taskName, std::uint32_t timeLow,
                           std::uint32_t timeHigh, int kind)
    : m_Kind(kind), m_ErrorId(errorId), m_Severity(severity), m_Response(response), m_Time(timeLow, timeHigh) {
  CopyBounded(m_Message, kMessageSize, message);
  CopyBounded(m_ModuleName, kNameSize, moduleName != nullptr ? moduleName : "DARU");
  m_TaskId = taskId != 0 ? taskId : static_cast<std::int32_t>(General::RuntimeOs::TaskIdSelf());
  if (taskName != nullptr) {
    CopyBounded(m_TaskName, kNameSize, taskName);
  } else if (!General::RuntimeOs::TaskName(m_TaskId, m_TaskName, kNameSize) || m_TaskName[0] == 0) {
    CopyBounded(m_TaskName, kNameSize, "unknown");
  }
  if (timeLow == 0 && timeHigh == 0) m_Time = CUtcTimeStamp::Now();
}

void CErrorRecord::FormatMessage(const char* format, va_list args) {
  std::memset(m_Message, 0, kMessageSize);
  std::vsnprintf(m_Message, kMessageSize, format != nullptr ? format : "", args);
}

void CErrorRecord::WriteToTrace() const {
  char timeText[40];
  UtcTimeToText(timeText, sizeof(timeText), m_Time.GetLow(), m_Time.GetHigh(), 0, 9);
  char line[1024];
  int n = std::snprintf(line, sizeof(line), "CallError(%s): ErrID[%i], Time[%s], %s(%i), Response[%i], Severity[%i]",
                        m_ModuleName, m_ErrorId, timeText, m_TaskName, m_TaskId, m_Response, m_Severity);
  General::IHostOutput& out = General::GetHostOutput();
  if (n <= 0) {
    out.TraceLine("CallError", 9, "error msg lost!");
  } else {
    out.TraceLine("CallError", 9, line);
    std::snprintf(line, sizeof(line), " ErrorMsg: %s", m_Message);
    out.TraceLine("CallError", 9, line);
  }
  if (General::g_CallErrorConsoleCopy != 0) {
    std::snprintf(line, sizeof(line),
                  "CallError(%s): ErrID[%i], Time[%s], Stb[%u], tb[%u], Task[%s], Response[%i], Severity[%i] "
                  "Msg[%s]\r\n",
                  m_ModuleName, m_ErrorId, timeText, SystemTime::GetSystemClockSharedData(),
                  static_cast<unsigned>(General::ReadTimeBase()), m_TaskName, m_Response, m_Severity, m_Message);
    out.ConsolePrint(line);
  }
}

void CErrorRecord::Serialize(std::uint8_t (&out)[kWireSize]) const {
  Put32(out + 0, static_cast<std::uint32_t>(m_Kind));
  Put32(out + 4, static_cast<std::uint32_t>(m_ErrorId));
  Put32(out + 8, static_cast<std::uint32_t>(m_Severity));
  std::memcpy(out + 12, m_Message, kMessageSize);
  std::memcpy(out + 524, m_TaskName, kNameSize);
  std::memcpy(out + 556, m_ModuleName, kNameSize);
  Put32(out + 588, static_cast<std::uint32_t>(m_Response));
  Put32(out + 592, m_Time.GetLow());
  Put32(out + 596, m_Time.GetHigh());
  Put32(out + 600, static_cast<std::uint32_t>(m_TaskId));
}

bool CErrorRecord::Deserialize(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < kWireSize) return false;
  m_Kind = static_cast<std::int32_t>(Get32(data + 0));
  m_ErrorId = static_cast<std::int32_t>(Get32(data + 4));
  m_Severity = static_cast<std::int32_t>(Get32(data + 8));
  std::memcpy(m_Message, data + 12, kMessageSize);
  m_Message[kMessageSize - 1] = 0;
  std::memcpy(m_TaskName, data + 524, kNameSize);
  m_TaskName[kNameSize - 1] = 0;
  std::memcpy(m_ModuleName, data + 556, kNameSize);
  m_ModuleName[kNameSize - 1] = 0;
  m_Response = static_cast<std::int32_t>(Get32(data + 588));
  m_Time = CUtcTimeStamp(Get32(data + 592), Get32(data + 596));
  m_TaskId = static_cast<std::int32_t>(Get32(data + 600));
  return true;
}
