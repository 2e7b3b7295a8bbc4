// General::CTask: base of every long-running task class. A subclass
// implements Run (on the task's own thread); Init(name) looks the name up in
// the task table and creates the operating-system task with that row's
// priority, options and stack; Start activates it.
//
// States: 4 not created, 0 created, 1 running, 2 suspended. Error codes of
// the operations go to the calling task's error state (1222 to this object).
#pragma once

#include <cstdint>

#include "CTaskController.h"

namespace General {

class CTask {
 public:
  enum EState : std::int32_t { kCreated = 0, kRunning = 1, kSuspended = 2, kNotCreated = 4 };

  CTask();
  virtual ~CTask();
  CTask(const CTask&) = delete;
  CTask& operator=(const CTask&) = delete;

  // 0; -1 when InitByIndex fails; 1221 for a null name (reported) or a name
  // that is not in the task table.
  virtual int Init(const char* name);
  virtual int InitByIndex(int index);
  virtual void Run() = 0;

  int Start();
  int Suspend();
  int Resume();
  int Lock();
  int Unlock();
  // Sleeps the calling task ms x rate / 1000 ticks.
  int Delay(int ms);

  std::int32_t GetError() const { return m_Context.errorCode; }
  bool GetErrorFlag() const { return m_Context.errorFlag; }
  std::int32_t GetState() const { return m_State; }
  const char* GetName() const { return m_Context.name; }
  long GetTaskId() const { return m_TaskId; }
  std::int32_t GetPriority() const { return m_Priority; }
  std::int32_t GetRuntimeEnvironment() const { return m_Context.runtimeEnvironment; }
  const STaskParameter* GetTaskListParameters(int index) const;
  void SetExitStatus(std::int32_t value) { m_ExitStatus = value; }
  std::int32_t GetExitStatus() const { return m_ExitStatus; }

  static int DetectRuntimeEnvironment();

 protected:
  // Tests: once Run has returned, the object may be initialised and started
  // again as if new (it stays listed in the task controller).
  void ForgetEndedRunForTest();

 private:
  static long TaskEntry(void* object);
  static void TaskEntry1(void* object);

  long m_TaskId;
  std::int32_t m_Priority;
  volatile std::int32_t m_State;
  STaskContext m_Context;
  bool m_Locked;
  std::int32_t m_ExitStatus;
  bool m_Listed;
};

}  // namespace General
