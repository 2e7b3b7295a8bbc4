#include "CTask.h"

#include <cstring>

#include "CallError.h"
#include "RuntimeOs.h"
#include "Task.h"
#include "Tick.h"

namespace General {

namespace {
CTaskController& Controller() { return *CTaskController::GetInstance(); }
void ReportAt(int errorId, int response, int line) { CallError(errorId, response, 200, ".\\Src\\CTask(%d)", line); }
}  // namespace

CTask::CTask()
    : m_TaskId(0), m_Priority(255), m_State(kNotCreated), m_Locked(false), m_ExitStatus(0), m_Listed(false) {}

CTask::~CTask() {
  ReportAt(2009, 0, __LINE__);
  Suspend();
  if (m_Listed) Controller().RemoveTask(this);
  m_Context.name = nullptr;
}

int CTask::Init(const char* name) {
  if (name == nullptr) {
    ReportAt(2628, 0, __LINE__);
    return 1221;
  }
  int index = -1;
  if (Controller().GetTaskIndexByName(name, 0, index) != 0) return 1221;
  return InitByIndex(index);
}

const STaskParameter* CTask::GetTaskListParameters(int index) const { return Controller().GetTaskListParameters(index); }

int CTask::InitByIndex(int index) {
  // Listed once, however often initialisation is tried; the destructor
  // removes the entry.
  if (!m_Listed) {
    Controller().AddTask(this);
    m_Listed = true;
  }
  if (m_State != kNotCreated) {
    TracePrintf("CTask::InitByIndex : !!Warning!! attemt to initialise task twice !!");
    m_Context.errorCode = 1222;
    m_Context.errorFlag = true;
    return -1;
  }
  const STaskParameter* row = Controller().GetTaskListParameters(index);
  if (row == nullptr) {
    TracePrintf("CTask::InitByIndex : !!ERROR!! GetTaskListParameters() returned 0 - was task list initialised?!!");
    Controller().SetError(1221);
    return -1;
  }
  Platform::TASK_ID id = Platform::taskCreate(row->name, row->priority, static_cast<int>(row->options),
                                              static_cast<int>(row->stackSize), &CTask::TaskEntry1, this);
  if (id == Platform::TASK_ID_ERROR || id == 0) {
    TracePrintf("CTask::InitByIndex : !!ERROR!! taskCreate() failed TASK WILL NOT START:!!");
    Controller().SetError(1221);
    return -1;
  }
  m_TaskId = id;
  m_State = kCreated;
  m_Priority = row->priority;
  m_Context.name = row->name;
  m_Context.runtimeEnvironment = DetectRuntimeEnvironment();
  return 0;
}

void CTask::ForgetEndedRunForTest() {
  m_TaskId = 0;
  m_Priority = 255;
  m_State = kNotCreated;
}

void CTask::TaskEntry1(void* object) { TaskEntry(object); }

long CTask::TaskEntry(void* object) {
  auto* task = static_cast<CTask*>(object);
  if (task == nullptr) {
    ReportAt(2626, 1, __LINE__);
    return -1;
  }
  CTaskController::SetCurrentContext(&task->m_Context);
  task->Run();
  return 0;
}

int CTask::Start() {
  if (m_State != kCreated) {
    Controller().SetError(1223);
    return -1;
  }
  if (Platform::taskActivate(m_TaskId) != Platform::OK) {
    Controller().SetError(1209);
    return -1;
  }
  m_State = kRunning;
  return 0;
}

int CTask::Suspend() {
  if (m_State != kRunning) return -1;
  m_State = kSuspended;
  if (Platform::taskSuspend(m_TaskId) != Platform::OK) {
    m_State = kRunning;
    Controller().SetError(1206);
    return -1;
  }
  return 0;
}

int CTask::Resume() {
  if (Platform::taskResume(m_TaskId) != Platform::OK) {
    Controller().SetError(1212);
    return -1;
  }
  m_State = kRunning;
  return 0;
}

int CTask::Lock() {
  if (m_Locked) {
    Controller().SetError(1229);
    return -1;
  }
  if (Platform::taskLock() != Platform::OK) {
    Controller().SetError(1228);
    return -1;
  }
  m_Locked = true;
  return 0;
}

int CTask::Unlock() {
  if (!m_Locked) {
    Controller().SetError(1231);
    return -1;
  }
  if (Platform::taskUnlock() != Platform::OK) {
    Controller().SetError(1230);
    return -1;
  }
  m_Locked = false;
  return 0;
}

int CTask::Delay(int ms) {
  int ticks = static_cast<int>(static_cast<long long>(ms < 0 ? 0 : ms) * Platform::sysClkRateGet() / 1000);
  if (Platform::taskDelay(ticks) != Platform::OK) {
    Controller().SetError(1232);
    return -1;
  }
  return 0;
}

int CTask::DetectRuntimeEnvironment() {
  char name[64];
  if (!RuntimeOs::ProcessName(name, sizeof(name))) return RT_ENV_UNKNOWN;
  for (char* c = name; *c != 0; ++c) {
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  }
  if (std::strstr(name, "srtp") != nullptr) return RT_ENV_SRTP;
  if (std::strstr(name, "vrtp") != nullptr) return RT_ENV_VRTP;
  return RT_ENV_UNKNOWN;
}

}  // namespace General
