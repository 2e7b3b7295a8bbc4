// General::CTaskController: the task table (rows validated once at start) and
// the list of live CTask objects; carries each task's last error code.
//
// Init is called once by main before any table task exists; the rows are
// read without a lock afterwards. The live list is guarded by a mutex of its
// own, since task objects are created and destroyed by several tasks.
#pragma once

#include <cstdint>

#include "CMutex.h"
#include "STaskParameter.h"
#include "TArray.h"
#include "TList.h"

namespace General {

class CTask;

// The part of a CTask that its running task reaches through its task-local
// variable.
struct STaskContext {
  bool errorFlag = false;
  std::int32_t errorCode = 0;
  std::int32_t runtimeEnvironment = RT_ENV_UNKNOWN;
  const char* name = nullptr;
};

class CTaskController {
 public:
  static constexpr int kNotATableTask = 10;

  static CTaskController* GetInstance();

  // Copies and validates the rows (or reads "/romfs/TaskList.csv" when table
  // is null). 0, or -1 (second call, allocation failure, invalid row, empty
  // table, unreadable file). Rows stay usable whatever the validation says.
  int Init(const STaskParameter* table, int count, std::uint32_t minStack, std::uint32_t maxStack);
  bool IsInitialised(bool report) const;
  const STaskParameter* GetTaskListParameters(int index) const;
  int GetTaskIndexByName(const char* name, int start, int& index) const;
  int ValidateTaskParams(int index) const;
  int GetRowCount() const { return m_RowCount; }

  int AddTask(CTask* task);
  void RemoveTask(CTask* task);
  // Clears result and fills it with the live tasks of that name ("*": all).
  int FindTasksByName(TList<CTask*>& result, const char* name);
  int FindTasksByState(TList<CTask*>& result, int state);
  int FindTaskById(CTask*& task, int taskId);

  // The calling task's error code (10 when the caller is no CTask).
  void ClearError();
  void SetError(std::int32_t code);
  std::int32_t GetError() const;

  int GetRuntimeEnvironment() const;
  bool ReadTaskListFile();
  // Parses task list text (the file's content); true when it ended properly.
  bool ParseTaskList(const char* text, std::size_t length);

  // Sets the calling task's context (the task entry of CTask does this).
  static void SetCurrentContext(STaskContext* context);
  static STaskContext* GetCurrentContext();

  CTaskController();
  ~CTaskController();
  CTaskController(const CTaskController&) = delete;
  CTaskController& operator=(const CTaskController&) = delete;

 private:
  bool AddRow(const STaskParameter& row);

  TList<CTask*> m_Tasks;
  int m_RowCount;
  TArray<STaskParameter*> m_Rows;
  bool m_Initialised;
  std::uint32_t m_MinStack;
  std::uint32_t m_MaxStack;
  CMutex m_TasksLock;
};

}  // namespace General
