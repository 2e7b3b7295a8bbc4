// Task events: each CTaskEvent owns one event bit (0x1 up to 0x1000000) of
// the task it is attached to; two objects of one task never share a bit.
// The process-wide ownership table holds 256 tasks; every operation on it
// holds its mutex for the duration of the call. Failures are reported
// through CallError and answer false (or 0 for ReceiveEvents).
#pragma once

#include <cstdint>

#include "TBasicString.h"

namespace General {

class CTaskEventBase {
 public:
  CTaskEventBase() : m_TaskId(0) {}
  virtual bool Assign() { return true; }
  virtual bool Release() { return true; }
  virtual ~CTaskEventBase() = default;
  CTaskEventBase(const CTaskEventBase&) = delete;
  CTaskEventBase& operator=(const CTaskEventBase&) = delete;

  bool IsAssigned() const { return m_TaskId != 0; }
  long GetTaskId() const { return m_TaskId; }
  bool AttachTo(long taskId);
  bool AttachToCurrentTask();
  bool AttachToTask(const TBasicString<char>& taskName);

  bool InternalAssignEvents(int count, std::uint32_t* events);
  bool InternalReleaseEvents(int count, std::uint32_t* events);
  static std::uint32_t CommulateEvents(int count, std::uint32_t* events, bool clear);
  bool IsOwnerTask() const;
  bool SendEvents(std::uint32_t mask);
  bool ClearEvents(std::uint32_t mask);
  // The mask received first (0 on time-out or failure).
  std::uint32_t ReceiveEvents(std::uint32_t mask, bool waitAny, int timeoutMs);
  std::uint32_t WaitAny(std::uint32_t mask, int timeoutMs) { return ReceiveEvents(mask, true, timeoutMs); }
  std::uint32_t WaitAll(std::uint32_t mask, int timeoutMs) { return ReceiveEvents(mask, false, timeoutMs); }

  // Number of tasks in the ownership table (diagnosis and tests).
  static int GetOwnerTaskCount();

 protected:
  long m_TaskId;
};

class CTaskEvent : public CTaskEventBase {
 public:
  // deferAttach false: attaches at once to the calling task.
  explicit CTaskEvent(bool deferAttach = false);
  ~CTaskEvent() override;

  bool Assign() override;
  bool Release() override;
  bool Send() { return SendEvents(m_Mask); }
  bool Clear() { return ClearEvents(m_Mask); }
  bool Wait(int timeoutMs) { return m_Mask != 0 && ReceiveEvents(m_Mask, true, timeoutMs) == m_Mask; }
  std::uint32_t GetMask() const { return m_Mask; }

 private:
  std::uint32_t m_Mask;
};

}  // namespace General
