#include "CEntryTask.h"

#include <new>

#include "CTask.h"
#include "CTaskController.h"
#include "MemMgmt.h"

namespace General {

namespace {
class CEntryTask : public CTask {
 public:
  CEntryTask(TEntryTaskFunction entry, void* argument) : m_Entry(entry), m_Argument(argument) {}
  void Run() override { m_Entry(m_Argument); }

 private:
  TEntryTaskFunction m_Entry;
  void* m_Argument;
};
}  // namespace

int StartEntryTask(const char* name, TEntryTaskFunction entry, void* argument) {
  CTaskController* controller = CTaskController::GetInstance();
  int index = -1;
  if (controller == nullptr || name == nullptr || entry == nullptr || controller->GetRowCount() == 0 ||
      controller->GetTaskIndexByName(name, 0, index) != 0)
    return -1;
  // Never deleted: the controller lists the object for the life of the task.
  auto* task = new (MemConsumer::MEM_OSWRAPPER, MemPool::NoDelete_C) CEntryTask(entry, argument);
  if (task == nullptr || task->InitByIndex(index) != 0) return 1;
  return task->Start() == 0 ? 0 : 2;
}

}  // namespace General
