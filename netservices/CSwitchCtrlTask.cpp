#include "CSwitchCtrlTask.h"

#include "CallError.h"
#include "MemMgmt.h"

namespace KOR_COM {

int CSwitchCtrlTask::Start() {
  static CSwitchCtrlTask* task = nullptr;
  if (task != nullptr) return 0;
  task = new (MemConsumer::COM_IPCONFIG, MemPool::NoDelete_C) CSwitchCtrlTask;
  if (task == nullptr) return -1;
  if (task->Init("tSwCtrl") != 0 || task->General::CTask::Start() != 0) return -1;
  return 0;
}

void CSwitchCtrlTask::Run() {
  TracePrintf("SwitchCtrl: link switching between the two Ethernet ports is not part of this build");
}

}  // namespace KOR_COM
