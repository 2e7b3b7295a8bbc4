// The platform calls through slots bound in-process to the host kernel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>

#include "InProcessHost.h"
#include "Platform.h"

namespace {
using namespace Platform;

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Host::BindInProcess(); }
};

TEST(SlotTableTest, HoldsEightyOneDistinctNamesInBindingOrder) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    EXPECT_EQ(kSlotTable[i].index, static_cast<int>(i));
    names.insert(kSlotTable[i].name);
  }
  EXPECT_EQ(names.size(), 81u);
  EXPECT_STREQ(kSlotTable[0].name, "renameSc");
  EXPECT_STREQ(kSlotTable[79].name, "dynSyscallDispatchSimu");
  EXPECT_STREQ(kSlotTable[80].name, "errnoGet");
  EXPECT_EQ(kSlotTable[79].argCount, 9);
  EXPECT_EQ(FindSlot("tickGet"), 10);
  EXPECT_EQ(FindSlot("TickGet"), -1);
}

TEST(SlotTableTest, UnboundSlotFailsWithEnosys) {
  UnbindAllSlots();
  EXPECT_EQ(semBCreate(SEM_Q_FIFO, SEM_FULL), 0);
  EXPECT_EQ(errnoGet(), ENOSYS);
}

TEST_F(PlatformTest, BindsEverySlot) { EXPECT_TRUE(AllSlotsBound()); }

TEST_F(PlatformTest, SpawnedTaskRunsAndIsFoundByName) {
  static std::atomic<int> ran{0};
  SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  ASSERT_NE(done, 0);
  auto entry = [](Word a1, Word a2, Word, Word, Word, Word, Word, Word, Word, Word) -> Word {
    ran = static_cast<int>(a1);
    semGive(a2);
    taskDelay(600);
    return 0;
  };
  TASK_ID tid = taskSpawn("tWorker", 100, VX_FP_TASK, 4096, entry, 42, done);
  ASSERT_NE(tid, TASK_ID_ERROR);
  ASSERT_EQ(semTake(done, 5 * 60), OK);
  EXPECT_EQ(ran.load(), 42);
  EXPECT_EQ(taskNameToId("tWorker"), tid);
  char name[32];
  ASSERT_TRUE(taskNameGet(tid, name, sizeof name));
  EXPECT_STREQ(name, "tWorker");
  EXPECT_EQ(taskDelete(tid), OK);
  EXPECT_EQ(taskNameToId("tWorker"), TASK_ID_ERROR);
}

TEST_F(PlatformTest, MessageQueuePassesBytesAndCounts) {
  MSG_Q_ID q = msgQCreate(4, 16, MSG_Q_FIFO);
  ASSERT_NE(q, 0);
  ASSERT_EQ(msgQSend(q, "abc", 3, NO_WAIT, MSG_PRI_NORMAL), OK);
  ASSERT_EQ(msgQSend(q, "urgent", 6, NO_WAIT, MSG_PRI_URGENT), OK);
  EXPECT_EQ(msgQNumMsgs(q), 2);
  char buffer[16] = {};
  EXPECT_EQ(msgQReceive(q, buffer, sizeof buffer, NO_WAIT), 6);
  EXPECT_EQ(std::string(buffer, 6), "urgent");
  EXPECT_EQ(msgQReceive(q, buffer, sizeof buffer, NO_WAIT), 3);
  EXPECT_EQ(msgQReceive(q, buffer, sizeof buffer, NO_WAIT), ERROR);
  EXPECT_EQ(errnoGet(), Abi::kErrObjUnavailable);
  EXPECT_EQ(msgQDelete(q), OK);
}

TEST_F(PlatformTest, FilesLiveBelowTheRunDirectory) {
  Platform::FILE* f = Platform::fopen("/tffs0/com/smoke.txt", "w");
  ASSERT_NE(f, nullptr);
  Platform::fprintf(f, "line %d\n", 1);
  ASSERT_EQ(Platform::fclose(f), 0);
  f = Platform::fopen("/tffs0/com/smoke.txt", "r");
  ASSERT_NE(f, nullptr);
  char line[32];
  ASSERT_NE(Platform::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "line 1\n");
  Platform::fclose(f);
  EXPECT_EQ(Platform::open("/tffs0/../../etc/passwd", O_RDONLY), ERROR);
  EXPECT_EQ(errnoGet(), EACCES);
}

TEST_F(PlatformTest, TicksAdvanceAtSixtyPerSecond) {
  const unsigned before = tickGet();
  taskDelay(6);
  const unsigned after = tickGet();
  EXPECT_GE(after - before, 6u);
  EXPECT_LT(after - before, 60u);
  EXPECT_EQ(sysClkRateGet(), 60);
}

}  // namespace

namespace {
using namespace Platform;

TEST_F(PlatformTest, StreamsSeekAppendAndReadBack) {
  Platform::FILE* f = Platform::fopen("/ram0/stream.bin", "w+");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(Platform::fwrite("0123456789", 1, 10, f), 10u);
  EXPECT_EQ(Platform::ftell(f), 10);
  ASSERT_EQ(Platform::fseek(f, 2, 0), 0);
  char buffer[4] = {};
  ASSERT_EQ(Platform::fread(buffer, 1, 3, f), 3u);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(Platform::ftell(f), 5);
  ASSERT_EQ(Platform::fseek(f, -1, 2), 0);
  ASSERT_EQ(Platform::fread(buffer, 1, 4, f), 1u) << "only the last byte is left";
  EXPECT_EQ(buffer[0], '9');
  EXPECT_EQ(Platform::fread(buffer, 1, 1, f), 0u);
  EXPECT_EQ(Platform::feof(f), 1);
  Platform::fclose(f);
  f = Platform::fopen("/ram0/stream.bin", "a");
  ASSERT_NE(f, nullptr);
  Platform::fputs("ab", f);
  Platform::fclose(f);
  Abi::SStat st{};
  ASSERT_EQ(Platform::stat("/ram0/stream.bin", &st), OK);
  EXPECT_EQ(st.size, 12u);
  EXPECT_EQ(Platform::fopen("/ram0/missing.bin", "r"), nullptr);
  EXPECT_EQ(errnoGet(), ENOENT);
  EXPECT_EQ(Platform::fopen("/ram0/x", "q"), nullptr);
}

TEST_F(PlatformTest, DirectoriesAreMadeListedAndRemoved) {
  ASSERT_EQ(Platform::mkdir("/ram0/dir/sub"), OK);
  const int fd = Platform::creat("/ram0/dir/sub/a.txt", 0644);
  ASSERT_GE(fd, 0);
  Platform::close(fd);
  const int dir = Platform::open("/ram0/dir/sub", O_RDONLY, 0);
  ASSERT_GE(dir, 0);
  Abi::SDirEntry entry{};
  ASSERT_TRUE(Platform::readDir(dir, &entry));
  EXPECT_STREQ(entry.name, "a.txt");
  EXPECT_FALSE(Platform::readDir(dir, &entry));
  Platform::close(dir);
  EXPECT_EQ(Platform::rmdir("/ram0/dir/sub"), ERROR) << "not empty";
  EXPECT_EQ(Platform::remove("/ram0/dir/sub/a.txt"), OK);
  EXPECT_EQ(Platform::rmdir("/ram0/dir/sub"), OK);
  EXPECT_EQ(Platform::access("/ram0/dir/sub", 0), ERROR);
}

}  // namespace
