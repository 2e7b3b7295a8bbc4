// One log: its pipe, the log task that moves the pipe's entries into the
// log's store, its fault-log table, and the IEC 61850 log services.
//
// Writers push into the pipe from any task; the log task alone moves entries
// into the store; the services run in the caller's task and read the store
// under the store's mutex. Services decide per calling session which entries
// it may see.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CLogEntryIndex.h"
#include "CLogObject.h"
#include "CTaskObject.h"
#include "CTimerObject.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CLogHost : public CLogObject {
 public:
  static constexpr size_t kFaultTableSize = 128;
  static constexpr size_t kFaultNameSize = 256;
  static constexpr size_t kMaxQueryEntries = 50;

  struct SFaultLogEntry {
    uint32_t faultNumber = 0;  // 0 = free
    uint64_t preTrigger = 0;
    uint64_t postTrigger = 0;
    std::string fileName;  // at most 256 characters
  };

  // Spawns and starts the log task (waiting up to 1000 ms for it to run);
  // with a file, creates the store and wakes the task on every push.
  explicit CLogHost(const SLogDescriptor& descriptor);
  ~CLogHost() override;

  bool IsRunning() const override;
  TStatus HandleAcsi(Acsi::CAcsiBaseData* call) override;
  TStatus FlushPipe(CLogPipe& pipe) override;
  CLogStore* GetStore() override { return m_Store.get(); }
  bool Clear() override;

  // Services, each answering the framework's status.
  TStatus QueryLogByTime(Acsi::CAcsiBaseData& call);
  TStatus QueryLogAfter(Acsi::CAcsiBaseData& call);
  TStatus GetLogStatusValues(Acsi::CAcsiBaseData& call);
  TStatus GetLogStatistic(Acsi::CAcsiBaseData& call);
  // With a null call the store is reset without checks.
  TStatus ClearLog(Acsi::CAcsiBaseData* call);

  // Fault logs.
  TStatus AddFaultLog(const char* fileName, uint32_t faultNumber);
  TStatus DeleteFile(uint32_t faultNumber);
  TStatus Stop(const char* fileName, uint32_t faultNumber, uint64_t preTrigger, uint64_t postTrigger,
               bool completed);
  TStatus FaultLogQueryLogAfter(Acsi::CAcsiBaseData& call);
  TStatus FaultLogGetLogStatistic(Acsi::CAcsiBaseData& call);
  TStatus FaultLogGetLogStatusValues(Acsi::CAcsiBaseData& call);
  bool IsFaultLogPresent(uint32_t faultNumber);

  bool SetOption(uint16_t value) {
    m_Option = value;
    return true;
  }
  uint16_t GetOption() const { return m_Option; }
  CLogHost* GetIndexSource() const { return m_IndexSource; }
  // Mirrors the newest entries of `source` into this log's store with an index.
  void AttachIndexSource(CLogHost* source);

  // Phase 2 of the start: mode parameter 1 of the start-up registration
  // 1 empties every log but the Security log, 6 every log.
  void Evaluate(int phase, uint32_t modeParameter1);

  // Writes every entry as text (at most 1024 characters each).
  TStatus DumpText(const std::function<void(const char* text, size_t length)>& sink);

  CTaskObject* GetTask() { return m_Task.get(); }
  const SLogDescriptor& GetDescriptor() const { return m_Descriptor; }

 protected:
  bool InOwnTask() const override;
  void WakeTask() override;

 private:
  void RunTask();
  std::unique_ptr<CLogStore> OpenFaultStore(uint32_t faultNumber, uint64_t* pre, uint64_t* post);
  bool AddFaultRecord(uint32_t faultNumber, const char* name, uint64_t pre, uint64_t post);
  void RemoveFaultRecord(uint32_t faultNumber);
  bool GetFaultLog(CLogPipe& pipe, CLogStore& store);

  SLogDescriptor m_Descriptor;
  std::unique_ptr<CLogStore> m_Store;
  std::unique_ptr<CTaskObject> m_Task;
  std::unique_ptr<CTimerObject> m_Timer;
  Os::CLock m_FaultMutex;
  std::vector<SFaultLogEntry> m_FaultTable;
  uint16_t m_Option = 0;
  std::atomic<uint32_t> m_FaultNumber{0};
  uint64_t m_PreTrigger = 0;
  uint64_t m_PostTrigger = 0;
  bool m_PreviousCompleted = false;
  CLogHost* m_IndexSource = nullptr;
  std::atomic<bool> m_Quit{false};
  std::atomic<bool> m_Deactivated{false};
};

}  // namespace FirmwareBase::ApplicationFramework::Log
