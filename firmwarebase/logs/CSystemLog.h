// Text messages into the seven logs.
//
// CSystemLog::Log(systemLog, messageId, format, ...) formats a message into
// the log's pipe. Until the log's task runs, messages wait in the system
// log's own pipe and are moved into the log, in order, before the first
// message written after the task runs. Any task may call it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "CLogOs.h"
#include "CLogPipe.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CLogObject;

class CSystemLog {
 public:
  // Message ids the log framework itself writes to the Security log.
  static constexpr uint32_t kMsgLogCleared = 1;
  static constexpr uint32_t kMsgLogClearRefused = 2;

  // The system logs, created on first use. Log numbers: History 1, Boot 2,
  // Startup 3, Config 4, Service 5, Security 5, Com 7.
  static CSystemLog& History();
  static CSystemLog& Boot();
  static CSystemLog& Startup();
  static CSystemLog& Config();
  static CSystemLog& Service();
  static CSystemLog& Security();
  static CSystemLog& Com();

  // Answers whether the message was taken.
  static bool Log(CSystemLog& systemLog, uint32_t messageId, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  static bool LogV(CSystemLog& systemLog, uint32_t messageId, const char* format, va_list args);

  // logNumber is capped at 15; pipeEntries 0 gives no system pipe.
  CSystemLog(uint32_t logNameId, uint8_t logNumber, uint32_t pipeEntries = 20);
  ~CSystemLog();
  CSystemLog(const CSystemLog&) = delete;
  CSystemLog& operator=(const CSystemLog&) = delete;

  uint32_t GetLogNameId() const { return m_LogNameId; }
  uint8_t GetLogNumber() const { return m_LogNumber; }
  CLogPipe* GetSystemPipe() { return m_Pipe.get(); }
  // Forgets the attached log (its log object is going away).
  void Detach(const CLogObject* log);

 private:
  uint32_t m_LogNameId;
  uint8_t m_LogNumber;
  Os::CLock m_PipeMutex;
  std::unique_ptr<CLogPipe> m_Pipe;
  std::atomic<CLogObject*> m_Log{nullptr};
};

}  // namespace FirmwareBase::ApplicationFramework::Log
