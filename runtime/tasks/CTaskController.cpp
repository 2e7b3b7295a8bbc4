#include "CTaskController.h"

#include <cstdlib>
#include <cstring>

#include "CScopedLock.h"
#include "CTask.h"
#include "CallError.h"
#include "MemMgmt.h"
#include "RuntimeOs.h"

namespace General {

namespace {
thread_local STaskContext* t_Context = nullptr;

// Reports carry the source position as their text.
void ReportAt(int errorId, int response, int line) {
  CallError(errorId, response, 200, ".\\Src\\CTaskController(%d)", line);
}
}  // namespace

bool STaskParameter::InitFromStrings(const char* priorityText, const char* nameText, const char* stackText,
                                     const char* environmentText) {
  if (priorityText == nullptr || nameText == nullptr || stackText == nullptr || environmentText == nullptr) {
    return false;
  }
  reserved[1] = 0;
  options = kTaskOptions;
  priority = static_cast<std::int32_t>(std::strtol(priorityText, nullptr, 10));
  // A name that does not fit the row is refused rather than cut, so that no
  // row answers to a name other than its own.
  if (std::strlen(nameText) >= static_cast<std::size_t>(kTaskNameSize)) return false;
  std::strcpy(name, nameText);
  stackSize = static_cast<std::uint32_t>(std::strtoul(stackText, nullptr, 16));
  static const char* const kNames[] = {"RT_ENV_VRTP", "RT_ENV_SRTP", "RT_ENV_HWT", "RT_ENV_DARU", "RT_ENV_KERNEL"};
  runtimeEnvironment = RT_ENV_UNKNOWN;
  for (int i = 0; i < 5; ++i) {
    if (std::strcmp(environmentText, kNames[i]) == 0) runtimeEnvironment = i;
  }
  return priority != 0 && runtimeEnvironment != RT_ENV_UNKNOWN;
}

CTaskController* CTaskController::GetInstance() {
  static CTaskController* instance = new (MemConsumer::MEM_OSWRAPPER, MemPool::NoDelete_C) CTaskController;
  return instance;
}

CTaskController::CTaskController()
    : m_Tasks(TAllocator<CTask*>(MemConsumer::MEM_OSWRAPPER, MemPool::Common_C)),
      m_RowCount(0),
      m_Rows(0, 1, MemConsumer::MEM_OSWRAPPER, MemPool::Common_C),
      m_Initialised(false),
      m_MinStack(kMinTaskStack),
      m_MaxStack(kMaxTaskStack),
      m_TasksLock(false) {}

CTaskController::~CTaskController() {
  ReportAt(2010, 0, __LINE__);
  for (std::uint32_t i = 0; i < m_Rows.GetCount(); ++i) delete *m_Rows.Get(i);
}

bool CTaskController::AddRow(const STaskParameter& row) {
  auto* copy = new (MemConsumer::MEM_OSWRAPPER, MemPool::NoDelete_C) STaskParameter(row);
  if (copy == nullptr) return false;
  return m_Rows.Add(copy);
}

int CTaskController::Init(const STaskParameter* table, int count, std::uint32_t minStack, std::uint32_t maxStack) {
  m_MinStack = minStack;
  m_MaxStack = maxStack;
  if (m_Initialised) {
    TracePrintf("CTaskController::Init CAN ONLY BE CALLED ONCE!!");
    return -1;
  }
  if (table == nullptr) {
    if (!ReadTaskListFile()) {
      ReportAt(2005, 1, __LINE__);
      return -1;
    }
    m_RowCount = static_cast<int>(m_Rows.GetCount());
    m_Initialised = true;
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (!AddRow(table[i])) {
      ReportAt(2633, 1, __LINE__);
      return -1;
    }
  }
  m_RowCount = count;
  m_Initialised = true;
  for (int i = 0; i < count; ++i) {
    if (ValidateTaskParams(i) != 0) {
      ReportAt(2634, 0, __LINE__);
      return -1;
    }
  }
  return count > 0 ? 0 : -1;
}

bool CTaskController::IsInitialised(bool report) const {
  if (!m_Initialised) ReportAt(report ? 2003 : 2004, 0, __LINE__);
  return m_Initialised;
}

const STaskParameter* CTaskController::GetTaskListParameters(int index) const {
  if (!IsInitialised(false) || index < 0 || index >= m_RowCount) return nullptr;
  STaskParameter* const* row = m_Rows.Get(static_cast<std::uint32_t>(index));
  return row != nullptr ? *row : nullptr;
}

int CTaskController::GetTaskIndexByName(const char* name, int start, int& index) const {
  index = -1;
  if (!IsInitialised(false) || start < 0 || name == nullptr) return -1;
  for (int i = start; i < m_RowCount; ++i) {
    STaskParameter* const* row = m_Rows.Get(static_cast<std::uint32_t>(i));
    if (row == nullptr || *row == nullptr) break;
    if (std::strcmp((*row)->name, name) == 0) {
      index = i;
      return 0;
    }
  }
  return -1;
}

int CTaskController::ValidateTaskParams(int index) const {
  if (index < 0 || index >= m_RowCount) {
    const_cast<CTaskController*>(this)->SetError(1227);
    TracePrintf("CTaskController::ValidateTaskParams : !!ERROR!! Invalid task list index used. TASK WILL NOT START:!!");
    return -1;
  }
  STaskParameter* const* slot = m_Rows.Get(static_cast<std::uint32_t>(index));
  if (slot == nullptr || *slot == nullptr) {
    TracePrintf("CTaskController::ValidateTaskParams::Invalid task list index pointer!!");
    return -1;
  }
  const STaskParameter& row = **slot;
  bool fault = false;
  if (row.priority < 0 || row.priority > 255) {
    TracePrintf("CTaskController::ValidateTaskParams::Invalid task priority requested : %d ", row.priority);
    fault = true;
  }
  if (row.stackSize < m_MinStack || row.stackSize > m_MaxStack) {
    TracePrintf("CTaskController::ValidateTaskParams::Invalid task stack size requested : %d ",
                static_cast<int>(row.stackSize));
    fault = true;
  }
  if (row.options != kTaskOptions) {
    TracePrintf("CTaskController::ValidateTaskParams::Invalid task options (fixed mode) requested : %d ",
                static_cast<int>(row.options));
    fault = true;
  }
  return fault ? -1 : 0;
}

int CTaskController::AddTask(CTask* task) {
  CScopedLock lock(m_TasksLock);
  m_Tasks.Append(task);
  return 0;
}

void CTaskController::RemoveTask(CTask* task) {
  CScopedLock lock(m_TasksLock);
  m_Tasks.Remove(task, false);
}

int CTaskController::FindTasksByName(TList<CTask*>& result, const char* name) {
  result.Clear();
  if (!IsInitialised(false) || name == nullptr) return 0;
  CScopedLock lock(m_TasksLock);
  bool all = std::strcmp(name, "*") == 0;
  for (auto it = m_Tasks.Begin(); it != m_Tasks.End(); ++it) {
    CTask* task = **it;
    if (all || (task->GetName() != nullptr && std::strcmp(task->GetName(), name) == 0)) result.Append(task);
  }
  return static_cast<int>(result.GetCount());
}

int CTaskController::FindTasksByState(TList<CTask*>& result, int state) {
  result.Clear();
  if (!IsInitialised(false) || state < 0 || state > 4) return 0;
  CScopedLock lock(m_TasksLock);
  for (auto it = m_Tasks.Begin(); it != m_Tasks.End(); ++it) {
    if ((**it)->GetState() == state) result.Append(**it);
  }
  return static_cast<int>(result.GetCount());
}

int CTaskController::FindTaskById(CTask*& task, int taskId) {
  task = nullptr;
  if (!IsInitialised(false)) return -1;
  CScopedLock lock(m_TasksLock);
  for (auto it = m_Tasks.Begin(); it != m_Tasks.End(); ++it) {
    if ((**it)->GetTaskId() == taskId) {
      task = **it;
      return 0;
    }
  }
  return -1;
}

void CTaskController::SetCurrentContext(STaskContext* context) { t_Context = context; }
STaskContext* CTaskController::GetCurrentContext() { return t_Context; }

void CTaskController::ClearError() {
  if (t_Context != nullptr) t_Context->errorCode = 0;
}

void CTaskController::SetError(std::int32_t code) {
  if (t_Context == nullptr) return;
  t_Context->errorCode = code;
  if (code != 0) t_Context->errorFlag = true;
}

std::int32_t CTaskController::GetError() const { return t_Context != nullptr ? t_Context->errorCode : kNotATableTask; }

int CTaskController::GetRuntimeEnvironment() const {
  char name[64];
  if (!RuntimeOs::ProcessName(name, sizeof(name))) return RT_ENV_KERNEL;
  for (char* c = name; *c != 0; ++c) {
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  }
  if (std::strstr(name, "srtp") != nullptr) return RT_ENV_SRTP;
  if (std::strstr(name, "vrtp") != nullptr) return RT_ENV_VRTP;
  if (std::strstr(name, "daru") != nullptr) return RT_ENV_DARU;
  if (std::strstr(name, "hwt") != nullptr) return RT_ENV_HWT;
  return RT_ENV_KERNEL;
}

bool CTaskController::ReadTaskListFile() {
  static constexpr std::size_t kMaxFile = 64 * 1024;
  char* text = new (MemConsumer::MEM_OSWRAPPER, MemPool::Common_C) char[kMaxFile];
  if (text == nullptr) return false;
  long n = RuntimeOs::ReadFile("/romfs/TaskList.csv", text, kMaxFile - 1);
  bool ok = n >= 0 && ParseTaskList(text, static_cast<std::size_t>(n));
  delete[] text;
  return ok;
}

bool CTaskController::ParseTaskList(const char* text, std::size_t length) {
  int taken = 0;
  std::size_t pos = 0;
  while (pos < length) {
    // One line of at most 255 characters; a longer one is read in pieces.
    char line[256];
    std::size_t n = 0;
    while (pos < length && text[pos] != '\n' && n < sizeof(line) - 1) line[n++] = text[pos++];
    if (pos < length && text[pos] == '\n') ++pos;
    // The line end is no part of the last field.
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) --n;
    line[n] = 0;
    const char* fields[4] = {nullptr, nullptr, nullptr, nullptr};
    int count = 0;
    char* save = nullptr;
    for (char* f = strtok_r(line, ", \t", &save); f != nullptr && count < 4; f = strtok_r(nullptr, ", \t", &save)) {
      fields[count++] = f;
    }
    if (count == 0) continue;
    if (std::strcmp(fields[0], "END_OF_FILE") == 0) {
      TracePrintf("\n*** End Of Task List File : number tasks = %d***\n", taken);
      break;
    }
    if (std::strstr(fields[0], "//") != nullptr || std::strstr(fields[0], "/*") != nullptr) {
      TracePrintf("... ignoring comment ...\n");
      continue;
    }
    TracePrintf("\n\n     priorityStr = %s \n", fields[0]);
    TracePrintf("     taskNameStr = %s \n", fields[1] != nullptr ? fields[1] : "");
    TracePrintf("     stackSizeStr = %s \n", fields[2] != nullptr ? fields[2] : "");
    TracePrintf("     expectedRteStr = %s \n", fields[3] != nullptr ? fields[3] : "");
    STaskParameter row;
    if (row.InitFromStrings(fields[0], fields[1], fields[2], fields[3]) && AddRow(row)) {
      ++taken;
    } else {
      TracePrintf("!!Init from strings failed!!\n");
    }
  }
  return true;
}

}  // namespace General
