#include "CLogStore.h"

#include <sys/wait.h>

#include <fstream>
#include <memory>

#include "LogTestSupport.h"

using namespace FirmwareBase;
using namespace FirmwareBase::ApplicationFramework::Log;
using LogTest::TextEntry;

namespace {

class CLogStoreTest : public LogTest::CLogTest {
 protected:
  SLogFileRecord Record(const std::string& name, uint32_t capacity = 20240, uint32_t flags = 2) {
    SLogFileRecord r;
    r.flags = flags;
    r.file.name = Path(name);
    r.file.maxSize = capacity;
    return r;
  }

  // All entries of the store, oldest first.
  static std::vector<CLogEntry> All(CLogStore& store) {
    std::vector<CLogEntry> out;
    CLogStore::CScan scan(store);
    uint32_t cursor = 0;
    bool more = true;
    while (more) {
      CLogEntry e;
      more = store.GetNext(e, cursor);
      if (e.GetSize() == 0) break;
      out.push_back(e);
      if (out.size() > 100000) break;
    }
    return out;
  }

  static uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
  }
};

TEST_F(CLogStoreTest, NewFileGetsVersionResetRecordAndFirstEntryAtOffset24WithId1) {
  auto record = Record("new.log");
  {
    CLogStore store(record);
    ASSERT_TRUE(store.HasFile());
    EXPECT_TRUE(store.IsEmpty());
    std::vector<uint8_t> header = ReadFile(record.file.name);
    const std::vector<uint8_t> reset = {0, 2, 0, 22, 0, 0, 0, 24, 0, 0, 0, 24,
                                        0, 0, 0, 24, 0, 0, 0, 24, 0, 0, 0, 0};
    EXPECT_EQ(header, reset);

    CLogEntry e = TextEntry(40, "first", (uint64_t{0x11223344} << 32) | 0x556677AA);
    ASSERT_TRUE(store.PutNew(e));
    EXPECT_EQ(e.GetEntryId(), 1u);
  }
  std::vector<uint8_t> bytes = ReadFile(record.file.name);
  ASSERT_EQ(bytes.size(), 24u + 40u);
  EXPECT_EQ(Be32(bytes, 4), 64u);   // next
  EXPECT_EQ(Be32(bytes, 8), 24u);   // oldest
  EXPECT_EQ(Be32(bytes, 12), 64u);  // commit copy
  EXPECT_EQ(Be32(bytes, 20), 1u);   // newest id
  // Entry header, big-endian: size, type, seconds, fraction word, id.
  const std::vector<uint8_t> head = {0, 40, 0x11, 0x01, 0x11, 0x22, 0x33, 0x44,
                                     0x55, 0x66, 0x77, 0xAA, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 40), head);
}

TEST_F(CLogStoreTest, EntriesSurviveARestartAndIdsContinue) {
  auto record = Record("restart.log");
  {
    CLogStore store(record);
    for (int i = 0; i < 5; ++i) {
      CLogEntry e = TextEntry(30 + i, "e" + std::to_string(i), (uint64_t{1000u + i} << 32));
      ASSERT_TRUE(store.PutNew(e));
    }
  }
  CLogStore store(record);
  EXPECT_EQ(store.GetLastEntryId(), 5u);
  EXPECT_EQ(store.GetNewest().time, uint64_t{1004} << 32);
  EXPECT_EQ(store.GetOldest().entryId, 1u);
  auto all = All(store);
  ASSERT_EQ(all.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(all[i].GetEntryId(), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(all[i].GetSize(), 30 + i);
    EXPECT_EQ(LogTest::BodyText(all[i]), "e" + std::to_string(i));
  }
  CLogEntry e = TextEntry(20, "next");
  ASSERT_TRUE(store.PutNew(e));
  EXPECT_EQ(e.GetEntryId(), 6u);
}

TEST_F(CLogStoreTest, EntryOf1024BytesIsStoredAnd1025IsRefused) {
  CLogStore store(Record("sizes.log"));
  CLogEntry big = TextEntry(1024, "big");
  ASSERT_TRUE(store.PutNew(big));
  CLogEntry tooBig = TextEntry(1025, "too big");
  EXPECT_FALSE(store.PutNew(tooBig));
  EXPECT_TRUE(LogTest::Reported(2700));
  auto all = All(store);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].GetSize(), 1024);
  EXPECT_EQ(LogTest::BodyText(all[0]), "big");
}

TEST_F(CLogStoreTest, EntryAtTheCapacityEdgeIsWrittenWholeAndTheNextStartsAt24) {
  auto record = Record("wrap.log");
  CLogStore store(record);
  // 52 entries of 388 bytes bring the next position to 24 + 52 * 388 = 20200.
  for (int i = 0; i < 52; ++i) {
    CLogEntry e = TextEntry(388, "fill" + std::to_string(i));
    ASSERT_TRUE(store.PutNew(e));
  }
  ASSERT_EQ(store.GetNewest().position, 20200u);
  CLogEntry edge = TextEntry(200, "edge");
  ASSERT_TRUE(store.PutNew(edge));
  EXPECT_EQ(store.GetNewest().position, 24u);
  EXPECT_EQ(store.GetOldest().entryId, 2u);  // the first entry made way for the wrap
  std::vector<uint8_t> bytes = ReadFile(record.file.name);
  EXPECT_EQ(bytes.size(), 20400u);
  EXPECT_EQ(Be32(bytes, 16), 20400u);  // end mark

  CLogEntry after = TextEntry(388, "after");
  ASSERT_TRUE(store.PutNew(after));
  EXPECT_EQ(store.GetOldest().entryId, 3u);  // entry 2 overlapped position 24..412
  auto all = All(store);
  ASSERT_EQ(all.size(), 52u);
  EXPECT_EQ(all.front().GetEntryId(), 3u);
  EXPECT_EQ(LogTest::BodyText(all[all.size() - 2]), "edge");
  EXPECT_EQ(LogTest::BodyText(all.back()), "after");

  // The same state after a restart.
  CLogStore again(record);
  EXPECT_EQ(again.GetOldest().entryId, 3u);
  EXPECT_EQ(again.GetLastEntryId(), 54u);
  EXPECT_EQ(All(again).size(), 52u);
}

TEST_F(CLogStoreTest, WrapsManyTimesKeepingTheNewestEntriesInOrder) {
  auto record = Record("many.log", 2000);
  CLogStore store(record);
  for (int i = 1; i <= 500; ++i) {
    CLogEntry e = TextEntry(16 + (i * 37) % 200, "n" + std::to_string(i));
    ASSERT_TRUE(store.PutNew(e)) << i;
  }
  auto all = All(store);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().GetEntryId(), 500u);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].GetEntryId(), all[i - 1].GetEntryId() + 1);
  size_t used = 0;
  for (auto& e : all) used += e.GetSize();
  EXPECT_LE(used, 2000u + 1024u);
  CLogStore again(record);
  EXPECT_EQ(All(again).size(), all.size());
}

TEST_F(CLogStoreTest, FullStoreWithoutOverwriteRefusesNewEntries) {
  CLogStore store(Record("noover.log", 200, 0));
  int stored = 0;
  for (int i = 0; i < 10; ++i) {
    CLogEntry e = TextEntry(50, "x");
    if (store.PutNew(e)) ++stored;
  }
  EXPECT_LT(stored, 10);
  auto all = All(store);
  EXPECT_EQ(all.size(), static_cast<size_t>(stored));
  EXPECT_EQ(all.front().GetEntryId(), 1u);
}

TEST_F(CLogStoreTest, RestartIdEmptiesTheLogAndTheFollowingEntryGetsId1) {
  CLogStore store(Record("restartid.log"));
  for (int i = 0; i < 3; ++i) {
    CLogEntry e = TextEntry(30, "old");
    ASSERT_TRUE(store.PutNew(e));
  }
  CLogEntry restart = TextEntry(30, "restart");
  restart.SetEntryId(0xFFFFFFFFu);
  ASSERT_TRUE(store.Put(restart));
  CLogEntry e = TextEntry(30, "new");
  ASSERT_TRUE(store.PutNew(e));
  EXPECT_EQ(e.GetEntryId(), 1u);
  auto all = All(store);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].GetEntryId(), 0xFFFFFFFFu);
  EXPECT_EQ(LogTest::BodyText(all[1]), "new");
}

// Damage done to a log file with three entries of 40 bytes (area 24..144),
// and the error that the next start reports. Every case ends in an empty,
// usable log: no damaged entry is ever served.
struct SDamage {
  const char* name;
  void (*apply)(std::vector<uint8_t>& bytes);
  int error;
};

void SetBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

const SDamage kDamages[] = {
    // The write of a fourth entry was cut off: commit copy 0, half an entry.
    {"CutInTheMiddleOfAWrite",
     [](std::vector<uint8_t>& b) {
       SetBe32(b, 4, 184);
       SetBe32(b, 12, 0);
       b.resize(164);
     },
     2702},
    {"CommitCopyDiffersFromNext", [](std::vector<uint8_t>& b) { SetBe32(b, 12, 104); }, 2702},
    {"VersionIsNot2", [](std::vector<uint8_t>& b) { b[1] = 3; }, 2701},
    {"FileTruncatedBelowTheNextPosition", [](std::vector<uint8_t>& b) { b.resize(120); }, 3988},
    {"EntrySizeZero", [](std::vector<uint8_t>& b) { b[64] = 0; b[65] = 0; }, 3987},
    {"NextBeyondTheCapacity",
     [](std::vector<uint8_t>& b) {
       SetBe32(b, 4, 900000);
       SetBe32(b, 12, 900000);
     },
     2701},
    {"OldestEntryUnreadable", [](std::vector<uint8_t>& b) { SetBe32(b, 8, 130); }, 2699},
};

class CLogStoreDamageTest : public CLogStoreTest, public ::testing::WithParamInterface<SDamage> {};

TEST_P(CLogStoreDamageTest, DamagedFileIsEmptiedAtTheNextStartAndStaysUsable) {
  auto record = Record("damaged.log");
  {
    CLogStore store(record);
    for (int i = 0; i < 3; ++i) {
      CLogEntry e = TextEntry(40, "ok" + std::to_string(i));
      ASSERT_TRUE(store.PutNew(e));
    }
  }
  std::vector<uint8_t> bytes = ReadFile(record.file.name);
  ASSERT_EQ(bytes.size(), 144u);
  GetParam().apply(bytes);
  WriteFile(record.file.name, bytes);

  CLogStore store(record);
  EXPECT_TRUE(LogTest::Reported(GetParam().error));
  EXPECT_TRUE(store.IsEmpty());
  EXPECT_TRUE(All(store).empty());
  CLogEntry e = TextEntry(40, "fresh");
  ASSERT_TRUE(store.PutNew(e));
  EXPECT_EQ(e.GetEntryId(), 1u);

  CLogStore again(record);
  auto all = All(again);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(LogTest::BodyText(all[0]), "fresh");
}

INSTANTIATE_TEST_SUITE_P(Cases, CLogStoreDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CLogStoreTest, MemoryFileIsResetInPlace) {
  SLogFileRecord record;
  record.file.name = "/MEM/store_test";
  record.file.maxSize = 1000;
  CLogStore store(record);
  ASSERT_TRUE(store.HasFile());
  for (int i = 0; i < 40; ++i) {
    CLogEntry e = TextEntry(60, "m" + std::to_string(i));
    ASSERT_TRUE(store.PutNew(e));
  }
  auto all = All(store);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().GetEntryId(), 40u);
  store.Reset(true, true);
  EXPECT_TRUE(store.IsEmpty());
  CLogEntry e = TextEntry(60, "after reset");
  ASSERT_TRUE(store.PutNew(e));
  EXPECT_EQ(e.GetEntryId(), 1u);
}

TEST_F(CLogStoreTest, AttachedIndexDropsTheOldestFileEntryWhenFull) {
  CLogStore store(Record("indexed.log"));
  auto index = std::make_unique<CLogEntryIndex>(3);
  store.AttachIndex(std::move(index));
  for (int i = 0; i < 5; ++i) {
    CLogEntry e = TextEntry(30, "i" + std::to_string(i));
    ASSERT_TRUE(store.PutNew(e));
  }
  auto all = All(store);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].GetEntryId(), 3u);
  ASSERT_EQ(store.GetIndex()->Count(), 3u);
  EXPECT_EQ(store.GetIndex()->Get(0)->entryId, 3u);
  EXPECT_EQ(store.GetIndex()->Get(2)->entryId, 5u);
}

TEST(CLogEntryIndexTest, CountsWrapsAndDrops) {
  CLogEntryIndex index(4);
  EXPECT_EQ(index.Count(), 0u);
  for (uint32_t id = 1; id <= 4; ++id) EXPECT_FALSE(index.Add({id, 0, 0, 0}));
  EXPECT_EQ(index.Count(), 4u);
  EXPECT_TRUE(index.Add({5, 0, 0, 0}));
  EXPECT_EQ(index.Count(), 4u);
  EXPECT_EQ(index.Get(0)->entryId, 2u);
  EXPECT_EQ(index.Get(3)->entryId, 5u);
  EXPECT_EQ(index.Get(4), nullptr);
  index.Drop(9);  // more than the capacity: ignored
  EXPECT_EQ(index.Count(), 4u);
  index.Drop(1);
  EXPECT_EQ(index.Count(), 3u);
  EXPECT_EQ(index.Get(0)->entryId, 3u);
  index.Drop(3);
  EXPECT_EQ(index.Count(), 0u);
  EXPECT_FALSE(index.SetCapacity(0));
  EXPECT_FALSE(index.SetCapacity(2001));
}

}  // namespace
