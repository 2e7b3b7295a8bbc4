#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "CEntryTask.h"
#include "CTask.h"
#include "CTaskController.h"
#include "RuntimeOs.h"
#include "Task.h"
#include "TestSupport.h"

using namespace General;

namespace {

CTaskController& Fresh() {
  // Each test process has its own controller singleton; tests that need a
  // separate one make their own.
  return *CTaskController::GetInstance();
}

void InitOnce() {
  static bool done = false;
  if (!done) {
    Fresh().Init(kTaskTable, kTaskTableRows, kMinTaskStack, kMaxTaskStack);
    done = true;
  }
}

class CCountingTask : public CTask {
 public:
  void Run() override {
    CTaskController::GetInstance()->SetError(4711);
    errorSeen = CTaskController::GetInstance()->GetError();
    ran = true;
    for (;;) Delay(1000);
  }
  std::atomic<bool> ran{false};
  std::atomic<int> errorSeen{0};
};

}  // namespace

TEST(CTaskController, CompiledTableIsValidAndSearchable) {
  CTaskController c;
  EXPECT_EQ(c.Init(kTaskTable, kTaskTableRows, 4096, 0x16000), 0);
  int index = -5;
  EXPECT_EQ(c.GetTaskIndexByName("tSysTime", 0, index), 0);
  EXPECT_EQ(index, 42);
  EXPECT_EQ(c.GetTaskIndexByName("tsystime", 0, index), -1);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(c.GetTaskIndexByName("tSysTime", 43, index), -1);
  const STaskParameter* row = c.GetTaskListParameters(10);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->name, "tCTmrCtrl");
  EXPECT_EQ(row->priority, 34);
  EXPECT_EQ(c.GetTaskListParameters(74), nullptr);
}

TEST(CTaskController, SecondInitRefusedAndBadRowsReportedButUsable) {
  RuntimeTest::CCapturedOutput out;
  STaskParameter rows[2] = {kTaskTable[0], kTaskTable[1]};
  rows[1].priority = 300;
  CTaskController c;
  EXPECT_EQ(c.Init(rows, 2, 4096, 0x16000), -1);
  EXPECT_EQ(out.CountHeaders("ErrID[2634]"), 1);
  int index = -1;
  EXPECT_EQ(c.GetTaskIndexByName("tSDtaDist", 0, index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(c.Init(kTaskTable, kTaskTableRows, 4096, 0x16000), -1);  // only once
  EXPECT_EQ(c.GetRowCount(), 2);
  STaskParameter big = kTaskTable[0];
  big.stackSize = 0x20000;
  CTaskController d;
  EXPECT_EQ(d.Init(&big, 1, 4096, 0x16000), -1);
}

TEST(CTaskController, OperationsBeforeInitReport2004) {
  RuntimeTest::CCapturedOutput out;
  CTaskController c;
  int index = 0;
  EXPECT_EQ(c.GetTaskListParameters(0), nullptr);
  EXPECT_EQ(c.GetTaskIndexByName("tSysTime", 0, index), -1);
  EXPECT_EQ(out.CountHeaders("ErrID[2004]"), 2);
}

TEST(CTaskController, TaskListFileKeepsGoodLinesAndRefusesBadOnes) {
  const char text[] =
      "// priority, name, stack, environment\n"
      "34, tCTmrCtrl, 2000, RT_ENV_DARU\n"
      "76,tSysTime,4000,RT_ENV_VRTP\r\n"
      "0, tX, 2000, RT_ENV_DARU \n"
      "50 tNoEnv 2000 RT_ENV_NONE\n"
      "50, tThisNameIsFarTooLongForTheTaskTableRow, 2000, RT_ENV_DARU\n"
      "50, tShort\n"
      "\n"
      "END_OF_FILE\n"
      "80, tAfter, 2000, RT_ENV_DARU\n";
  ASSERT_EQ(RuntimeOs::WriteFile("/romfs/TaskList.csv", text, sizeof(text) - 1), 0);
  CTaskController c;
  EXPECT_EQ(c.Init(nullptr, 0, 4096, 0x16000), 0);
  ASSERT_EQ(c.GetRowCount(), 2);
  EXPECT_STREQ(c.GetTaskListParameters(0)->name, "tCTmrCtrl");
  EXPECT_STREQ(c.GetTaskListParameters(1)->name, "tSysTime");
  int index = 0;
  EXPECT_EQ(c.GetTaskIndexByName("tAfter", 0, index), -1);
}

TEST(CTaskController, TaskListFileIsReadWhenNoTableIsGiven) {
  const char text[] = "34, tCTmrCtrl, 2000, RT_ENV_DARU\r\n76, tSysTime, 4000, RT_ENV_VRTP\nEND_OF_FILE\n";
  ASSERT_EQ(RuntimeOs::WriteFile("/romfs/TaskList.csv", text, sizeof(text) - 1), 0);
  CTaskController c;
  EXPECT_EQ(c.Init(nullptr, 0, 4096, 0x16000), 0);
  ASSERT_EQ(c.GetRowCount(), 2);
  EXPECT_EQ(c.GetTaskListParameters(1)->stackSize, 0x4000u);
  EXPECT_EQ(c.GetTaskListParameters(1)->runtimeEnvironment, RT_ENV_VRTP);
  EXPECT_STREQ(c.GetTaskListParameters(0)->name, "tCTmrCtrl");
}

TEST(STaskParameter, InitFromStringsTable) {
  struct Case {
    const char* p;
    const char* n;
    const char* s;
    const char* e;
    bool usable;
  } cases[] = {
      {"34", "tA", "2000", "RT_ENV_DARU", true},  {"0", "tA", "2000", "RT_ENV_DARU", false},
      {"34", "tA", "2000", "RT_ENV_daru", false}, {"34", "tA", nullptr, "RT_ENV_DARU", false},
  };
  for (const Case& c : cases) {
    STaskParameter row;
    EXPECT_EQ(row.InitFromStrings(c.p, c.n, c.s, c.e), c.usable) << c.p << c.e;
  }
  STaskParameter row;
  row.InitFromStrings("34", "tA", "2000", "RT_ENV_DARU");
  EXPECT_EQ(row.stackSize, 0x2000u);
  EXPECT_EQ(row.options, 0x1000000u);
}

TEST(CTask, LifecycleErrorsAndContext) {
  InitOnce();
  RuntimeTest::CCapturedOutput out;
  CCountingTask task;
  EXPECT_EQ(task.Start(), -1);
  EXPECT_EQ(CTaskController::GetInstance()->GetError(), 10);  // this thread is no CTask
  EXPECT_EQ(task.Init("tNoSuchTask"), 1221);
  EXPECT_EQ(out.Lines().size(), 0u);
  EXPECT_EQ(task.Init(nullptr), 1221);
  EXPECT_EQ(out.CountHeaders("ErrID[2628]"), 1);
  ASSERT_EQ(task.Init("tComDiag"), 0);
  EXPECT_EQ(task.GetState(), CTask::kCreated);
  EXPECT_EQ(task.GetPriority(), 105);
  long id = task.GetTaskId();
  EXPECT_EQ(task.Suspend(), -1);  // created, not running
  EXPECT_EQ(task.GetState(), CTask::kCreated);
  EXPECT_EQ(task.Init("tComDiag"), -1);
  EXPECT_EQ(task.GetError(), 1222);
  EXPECT_EQ(task.GetTaskId(), id);
  ASSERT_EQ(task.Start(), 0);
  for (int i = 0; i < 300 && !task.ran; ++i) Platform::taskDelay(1);
  ASSERT_TRUE(task.ran);
  EXPECT_EQ(task.errorSeen, 4711);
  EXPECT_EQ(task.GetError(), 4711);  // the running task wrote its own context
  char name[32];
  ASSERT_TRUE(Platform::taskNameGet(id, name, sizeof(name)));
  EXPECT_STREQ(name, "tComDiag");
  TList<CTask*> found(TAllocator<CTask*>(173, 1));
  EXPECT_EQ(CTaskController::GetInstance()->FindTasksByName(found, "tComDiag"), 1);
  CTask* byId = nullptr;
  EXPECT_EQ(CTaskController::GetInstance()->FindTaskById(byId, static_cast<int>(id)), 0);
  EXPECT_EQ(byId, &task);
  EXPECT_EQ(task.Suspend(), 0);
  EXPECT_EQ(task.GetState(), CTask::kSuspended);
  EXPECT_EQ(task.Resume(), 0);
  EXPECT_EQ(task.GetState(), CTask::kRunning);
}

TEST(CTask, DestroyedTaskLeavesTheLiveList) {
  InitOnce();
  TList<CTask*> found(TAllocator<CTask*>(173, 1));
  {
    CCountingTask task;
    task.Init("tYourTask");
    task.Init("tYourTask");  // a repeated Init does not list the object twice
    EXPECT_EQ(CTaskController::GetInstance()->FindTasksByName(found, "tYourTask"), 1);
  }
  EXPECT_EQ(CTaskController::GetInstance()->FindTasksByName(found, "tYourTask"), 0);
}

// A plain entry function runs as a listed task object with its row's values;
// a name without a row makes nothing, for the caller to start its own way.
TEST(CTask, EntryFunctionsOfTableRowsRunAsListedTaskObjects) {
  InitOnce();
  static std::atomic<int> runs{0};
  static std::atomic<long> argumentSeen{0};
  const auto entry = [](void* argument) {
    argumentSeen = reinterpret_cast<long>(argument);
    ++runs;
    for (;;) Platform::taskDelay(1000);
  };
  EXPECT_EQ(StartEntryTask("tNoSuchTask", entry, nullptr), -1);
  ASSERT_EQ(StartEntryTask("tDynFsLog", entry, reinterpret_cast<void*>(42L)), 0);
  for (int i = 0; i < 300 && runs == 0; ++i) Platform::taskDelay(1);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(argumentSeen.load(), 42);
  TList<CTask*> found(TAllocator<CTask*>(173, 1));
  ASSERT_EQ(CTaskController::GetInstance()->FindTasksByName(found, "tDynFsLog"), 1);
  CTask* task = **found.Begin();
  EXPECT_EQ(task->GetPriority(), 66);
  EXPECT_EQ(task->GetState(), CTask::kRunning);
}
