// CErrorRecord: one error report (kind, error id, severity, message of at
// most 511 characters, task name, module name, response, UTC time stamp,
// task id), as CallError writes it and as error messages of the relay's
// other processes carry it (604 bytes, little-endian, written field by field
// by Serialize/Deserialize).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "CUtcTimeStamp.h"

class CErrorRecord {
 public:
  static constexpr std::size_t kMessageSize = 512;
  static constexpr std::size_t kNameSize = 32;
  static constexpr std::size_t kWireSize = 604;
  static constexpr std::int32_t kCallErrorKind = 4;

  CErrorRecord();
  // Null texts are taken as empty (module name "DARU"); task id 0 means the
  // calling task; time 0/0 means now.
  CErrorRecord(int errorId, int response, int severity, const char* message, int taskId, const char* moduleName,
               const char* taskName, std::uint32_t timeLow, std::uint32_t timeHigh, int kind = kCallErrorKind);
  CErrorRecord(const CErrorRecord& other) = default;
  CErrorRecord& operator=(const CErrorRecord& other) = default;

  // Writes the two trace lines to the host service "CallError" and the
  // console copy when it is switched on.
  void WriteToTrace() const;

  // Clears the message and formats it (at most 511 characters kept).
  void FormatMessage(const char* format, va_list args);

  // Byte-exact wire form; Deserialize answers false for fewer than 604 bytes.
  void Serialize(std::uint8_t (&out)[kWireSize]) const;
  bool Deserialize(const std::uint8_t* data, std::size_t size);

  std::int32_t GetKind() const { return m_Kind; }
  std::int32_t GetErrorId() const { return m_ErrorId; }
  std::int32_t GetSeverity() const { return m_Severity; }
  std::int32_t GetResponse() const { return m_Response; }
  std::int32_t GetTaskId() const { return m_TaskId; }
  const char* GetMessage() const { return m_Message; }
  const char* GetTaskName() const { return m_TaskName; }
  const char* GetModuleName() const { return m_ModuleName; }
  const CUtcTimeStamp& GetTime() const { return m_Time; }

 private:
  std::int32_t m_Kind;
  std::int32_t m_ErrorId;
  std::int32_t m_Severity;
  char m_Message[kMessageSize];
  char m_TaskName[kNameSize];
  char m_ModuleName[kNameSize];
  std::int32_t m_Response;
  CUtcTimeStamp m_Time;
  std::int32_t m_TaskId;
};
