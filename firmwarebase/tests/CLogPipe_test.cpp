#include "CLogPipe.h"

#include "CLogMessageItem.h"
#include "CLogStore.h"
#include "CNamedBuffer.h"
#include "CTaskObject.h"
#include "LogHostSupport.h"

using namespace FirmwareBase;
using namespace FirmwareBase::ApplicationFramework::Log;
using namespace LogTest;

namespace {

class CLogPipeTest : public CLogTest {};

std::vector<std::string> Drain(CLogPipe& pipe) {
  std::vector<std::string> out;
  CLogEntry e;
  while (pipe.Peek(e) && out.size() < 1000) {
    out.push_back(BodyText(e));
    pipe.Advance();
  }
  return out;
}

TEST_F(CLogPipeTest, OverwritingPipeDropsTheOldestAndKeepsTheNewest) {
  Os::CLock lock;
  CLogPipe pipe(SPipeRecord{StringIdOf("OverPipe"), 64, 4, 0}, lock, true);
  ASSERT_TRUE(pipe.IsValid());
  for (int i = 0; i < 10; ++i) {
    CLogEntry e = TextEntry(64, "e" + std::to_string(i));
    EXPECT_TRUE(pipe.Push(e));
  }
  auto kept = Drain(pipe);
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), 10u);
  EXPECT_EQ(kept.back(), "e9");
  for (size_t i = 1; i < kept.size(); ++i) {
    EXPECT_EQ(std::stoi(kept[i].substr(1)), std::stoi(kept[i - 1].substr(1)) + 1);
  }
}

TEST_F(CLogPipeTest, PipeThatDoesNotOverwriteRefusesWhenFullAndWrapsAfterReading) {
  Os::CLock lock;
  CLogPipe pipe(SPipeRecord{StringIdOf("FullPipe"), 64, 4, 0}, lock, false);
  int taken = 0;
  for (int i = 0; i < 10; ++i) {
    CLogEntry e = TextEntry(64, "f" + std::to_string(i));
    if (pipe.Push(e)) ++taken;
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 10);
  auto first = Drain(pipe);
  ASSERT_EQ(first.size(), static_cast<size_t>(taken));
  EXPECT_EQ(first.front(), "f0");
  // The cursors went round: the ring takes entries again without a reset.
  for (int round = 0; round < 5; ++round) {
    CLogEntry e = TextEntry(40, "r" + std::to_string(round));
    ASSERT_TRUE(pipe.Push(e));
    auto got = Drain(pipe);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "r" + std::to_string(round));
  }
}

TEST_F(CLogPipeTest, ResetOfTheCursorsNeverDropsAnUnreadEntry) {
  Os::CLock lock;
  CLogPipe pipe(SPipeRecord{StringIdOf("ResetPipe"), 64, 8, 0}, lock, false);
  CLogEntry e = TextEntry(40, "unread");
  ASSERT_TRUE(pipe.Push(e));
  EXPECT_FALSE(pipe.ResetCursorsIfEmpty());
  EXPECT_EQ(Drain(pipe), std::vector<std::string>{"unread"});
  EXPECT_TRUE(pipe.ResetCursorsIfEmpty());
}

TEST_F(CLogPipeTest, TextItemTypeWordAndCutText) {
  struct SCase {
    uint8_t log;
    uint32_t id;
    uint16_t type;
  };
  for (SCase c : {SCase{1, 7, 0x1107}, SCase{5, 0x1FF, 0x51FF}, SCase{7, 1, 0x7101}}) {
    EXPECT_EQ(CTextMessageItem::TypeWord(c.log, c.id), c.type);
  }
  // A text longer than the 496 body bytes keeps 496 of them, and the entry's
  // size is what was stored.
  std::string longText(700, 'x');
  longText[495] = 'E';
  CLogEntry entry;
  auto build = [&](const char* format, ...) {
    va_list args;
    va_start(args, format);
    CTextMessageItem item(1, 7, format, args);
    va_end(args);
    return BuildEntry(item, 512, entry);
  };
  ASSERT_TRUE(build("%s", longText.c_str()));
  EXPECT_EQ(entry.GetSize(), 512);
  EXPECT_EQ(entry.GetType(), 0x1107);
  EXPECT_EQ(entry.GetBody()[495], 'E');
  ASSERT_TRUE(build("short %d", 5));
  EXPECT_EQ(entry.GetSize(), 16 + 7);
}

TEST(CTaskObjectTest, StartRunsTheBodyAndWaitFinishedSeesItReturn) {
  std::atomic<int> runs{0};
  CTaskObject task(STaskRecord{StringIdOf("tTestTask"), 92, 0, 8192}, [&] {
    ++runs;
    Os::SleepMs(50);
  });
  EXPECT_EQ(task.GetState(), CTaskObject::kSpawned);
  EXPECT_EQ(task.GetRecord().options, 0x1002100u);
  EXPECT_EQ(task.Start(1000), kStatusOk);
  int priority = 0;
  EXPECT_EQ(task.GetPriority(priority), kStatusOk);  // while the body sleeps
  EXPECT_EQ(priority, 92);
  EXPECT_EQ(task.WaitFinished(2000), kStatusOk);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(task.GetState(), CTaskObject::kReturned);
  EXPECT_EQ(task.WaitFinished(10), kStatusWrongState);
  EXPECT_EQ(task.Start(1000), kStatusOk);  // a returned task runs again
  EXPECT_EQ(task.WaitFinished(2000), kStatusOk);
  EXPECT_EQ(runs.load(), 2);
}

TEST(CNamedBufferTest, CreateByKindAndRemove) {
  CBufferManager& manager = CBufferManager::GetInstance();
  CNamedBuffer* buffer = nullptr;
  EXPECT_EQ(manager.Create(&buffer, SBufferRecord{1, 100, 3}), kStatusNoResource);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(manager.Create(nullptr, SBufferRecord{1, 100, 0}), kStatusNoFile);
  EXPECT_EQ(manager.Create(&buffer, SBufferRecord{1, 0, 0}), kStatusNoResource);
  ASSERT_EQ(manager.Create(&buffer, SBufferRecord{1, 100, 2}), kStatusOk);
  EXPECT_EQ(buffer->GetSize(), 100u);
  EXPECT_EQ(buffer->Allocate(0), kStatusZeroSize);
  EXPECT_EQ(manager.Remove(buffer), kStatusOk);
  EXPECT_EQ(manager.Remove(buffer), kStatusNotRegistered);
}

}  // namespace
