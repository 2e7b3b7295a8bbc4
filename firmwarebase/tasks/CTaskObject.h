// A task of the log framework, spawned from its own task record (not from
// the compiled-in task table), with started, finished and work events.
//
// States: 0 created, 1 spawned, 2 running, 3 suspended, 4 body returned,
// 5 failed. Operations answer a status (LogStatus.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>

#include "CLogOs.h"
#include "LogStatus.h"

namespace FirmwareBase::ApplicationFramework::Log {

// Task record: name string id, priority, options (0 becomes 0x1002100), stack size.
struct STaskRecord {
  uint32_t nameId = 0;
  uint32_t priority = 92;
  uint32_t options = 0x1002100;
  uint32_t stackSize = 8192;
};

class CTaskObject {
 public:
  enum EState : int { kCreated = 0, kSpawned = 1, kRunning = 2, kSuspended = 3, kReturned = 4, kFailed = 5 };
  static constexpr uint32_t kDefaultOptions = 0x1002100;

  // Registers with the task manager and spawns the task at once (it waits to
  // be started); then waits 2 ticks. `body` is the task's work (Run).
  CTaskObject(const STaskRecord& record, std::function<void()> body);
  virtual ~CTaskObject();
  CTaskObject(const CTaskObject&) = delete;
  CTaskObject& operator=(const CTaskObject&) = delete;

  // From state 1 activates the task, from state 4 runs it again; with a
  // non-zero time-out waits for it to run (0x1050000 when it does not).
  virtual TStatus Start(int timeoutMs);
  // 0x10c0000 unless running; with a time-out waits for the body to return.
  virtual TStatus WaitFinished(int timeoutMs);

  // The work event: Trigger signals it, WaitWork waits for it (-1 for ever).
  bool WaitWork(int timeoutMs);
  void Trigger();
  Os::CEvent& GetWorkEvent() { return m_Work; }

  TStatus Suspend();
  TStatus Resume();
  // Priority of the task (0x10c0000 without a task).
  TStatus GetPriority(int& priority) const;
  TStatus SetPriority(int priority);
  // Deletes the task; state 0.
  TStatus Delete();
  void Sleep(int milliseconds);

  int GetState() const { return m_State.load(); }
  bool IsRunning() const { return m_State.load() == kRunning; }
  long GetTaskId() const { return m_TaskId; }
  TStatus GetLastStatus() const { return m_LastStatus; }
  const STaskRecord& GetRecord() const { return m_Record; }

 protected:
  virtual void Run();

 private:
  static void Entry(void* self);
  TStatus Spawn();

  STaskRecord m_Record;
  std::function<void()> m_Body;
  long m_TaskId = -1;
  std::atomic<int> m_State{kCreated};
  TStatus m_LastStatus = kStatusOk;
  Os::CEvent m_Activate;
  Os::CEvent m_Started;
  Os::CEvent m_Finished;
  Os::CEvent m_Work;
};

// Registry of every task object ("TaskManager").
class CTaskManager {
 public:
  static CTaskManager& GetInstance();
  void Add(CTaskObject* task);
  TStatus Remove(CTaskObject* task);
  size_t Count();

 private:
  Os::CLock m_Lock;
  std::list<CTaskObject*> m_Tasks;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
