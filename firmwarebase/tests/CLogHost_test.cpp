#include "CLogHost.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "CSystemLog.h"
#include "LogHostSupport.h"

using namespace FirmwareBase;
using namespace FirmwareBase::ApplicationFramework::Log;
using namespace LogTest;

namespace {

class CLogHostTest : public CLogTest {
 protected:
  void SetUp() override {
    CLogTest::SetUp();
    CLogManager::Create();
  }
  void TearDown() override {
    Acsi::SetSessionAccess(nullptr);
    CLogTest::TearDown();
  }

  // A host whose store holds the values 0..n-1 with times 1000+i seconds.
  std::unique_ptr<CLogHost> Filled(const std::string& name, uint32_t n, uint8_t aux2Every = 0) {
    auto host = std::make_unique<CLogHost>(Descriptor(StringIdOf(name), Path(name + ".log")));
    for (uint32_t i = 0; i < n; ++i) {
      CLogEntry e;
      std::vector<uint8_t> body;
      uint8_t aux = aux2Every != 0 && i % aux2Every == 0 ? 1 : 0;
      Encode(Value(i, FirmwareBase::kReasonDchg, aux), body);
      e.SetSize(static_cast<uint16_t>(16 + body.size()));
      e.SetType(0);
      e.SetTimeStamp(uint64_t{1000u + i} << 32);
      std::memcpy(e.GetBody(), body.data(), body.size());
      EXPECT_TRUE(host->GetPipe().Push(e) || (WaitForId(*host, i) && host->GetPipe().Push(e)));
    }
    EXPECT_TRUE(WaitForId(*host, n));
    return host;
  }

  static Acsi::CAcsiBaseData Call(uint32_t code, uint32_t session, std::unique_ptr<Acsi::CReqBuffer> req,
                                  std::unique_ptr<Acsi::CRespBuffer> resp) {
    return Acsi::CAcsiBaseData(code, session, std::move(req), std::move(resp));
  }
};

TEST_F(CLogHostTest, EightWritersPushTenThousandEntriesAndNoneIsLost) {
  // A store large enough to keep them all, so that every one can be checked.
  auto host = std::make_unique<CLogHost>(Descriptor(StringIdOf("Crowd"), Path("crowd.log"), true, 2000000));
  constexpr uint32_t kWriters = 8, kEach = 1250;
  std::atomic<uint32_t> refused{0};
  std::vector<std::thread> writers;
  for (uint32_t w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (uint32_t i = 0; i < kEach; ++i) {
        if (!host->PutValue(*Value((w << 16) | i))) ++refused;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(refused.load(), 0u);
  ASSERT_TRUE(WaitForId(*host, kWriters * kEach, 30000));
  auto all = AllEntries(*host->GetStore());
  ASSERT_EQ(all.size(), kWriters * kEach);
  std::map<uint32_t, uint32_t> nextOf;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].GetEntryId(), i + 1);
    uint32_t v = ValueOf(all[i]);
    uint32_t writer = v >> 16, seq = v & 0xFFFF;
    EXPECT_EQ(seq, nextOf[writer]) << "writer " << writer;  // each writer's order is kept
    nextOf[writer] = seq + 1;
  }
  for (uint32_t w = 0; w < kWriters; ++w) EXPECT_EQ(nextOf[w], kEach);
}

TEST_F(CLogHostTest, QueryLogByTimeAnswersTheOldestFiftyInRange) {
  auto host = Filled("ByTime", 200);
  auto call = Call(Acsi::kQueryLogByTime, 42,
                   std::make_unique<Acsi::CQueryLogByTimeReq>(uint64_t{1010} << 32, uint64_t{1150} << 32),
                   std::make_unique<Acsi::CQueryLogResp>());
  EXPECT_EQ(host->HandleAcsi(&call), kStatusOk);
  auto* resp = static_cast<Acsi::CQueryLogResp*>(call.GetResponse());
  EXPECT_FALSE(resp->IsNegative());
  ASSERT_EQ(resp->GetEntries().size(), 50u);
  EXPECT_EQ(resp->GetEntryCount(), 50u);
  EXPECT_EQ(resp->GetEntries().front().entryId, 11u);
  EXPECT_EQ(resp->GetEntries().front().entryTime, uint64_t{1010} << 32);
  EXPECT_EQ(resp->GetEntries().back().entryId, 60u);
  ASSERT_EQ(resp->GetEntries().front().data.size(), 1u);
  EXPECT_EQ(resp->GetEntries().front().data[0].reason, Acsi::kTrgDchg);
  EXPECT_EQ(ValueBytes(resp->GetEntries().front().data[0].value)[0], 10);
}

TEST_F(CLogHostTest, QueryLogByTimeStopsAtTheStopTime) {
  auto host = Filled("Stop", 20);
  auto call = Call(Acsi::kQueryLogByTime, 1,
                   std::make_unique<Acsi::CQueryLogByTimeReq>(uint64_t{1005} << 32, uint64_t{1007} << 32),
                   std::make_unique<Acsi::CQueryLogResp>());
  host->HandleAcsi(&call);
  auto* resp = static_cast<Acsi::CQueryLogResp*>(call.GetResponse());
  ASSERT_EQ(resp->GetEntries().size(), 3u);
  EXPECT_EQ(resp->GetEntries()[0].entryId, 6u);
  EXPECT_EQ(resp->GetEntries()[2].entryId, 8u);
}

TEST_F(CLogHostTest, QueryLogAfterTakesEntriesAfterTheIdAndNoneAfterTheNewest) {
  auto host = Filled("After", 30);
  auto call = Call(Acsi::kQueryLogAfter, 3, std::make_unique<Acsi::CQueryLogAfterReq>(0, 25),
                   std::make_unique<Acsi::CQueryLogResp>());
  host->HandleAcsi(&call);
  auto* resp = static_cast<Acsi::CQueryLogResp*>(call.GetResponse());
  ASSERT_EQ(resp->GetEntries().size(), 5u);
  EXPECT_EQ(resp->GetEntries()[0].entryId, 26u);

  auto last = Call(Acsi::kQueryLogAfter, 3, std::make_unique<Acsi::CQueryLogAfterReq>(0, 30),
                   std::make_unique<Acsi::CQueryLogResp>());
  EXPECT_EQ(host->HandleAcsi(&last), kStatusOk);
  auto* none = static_cast<Acsi::CQueryLogResp*>(last.GetResponse());
  EXPECT_TRUE(none->GetEntries().empty());
  EXPECT_FALSE(none->IsNegative());
  EXPECT_EQ(none->GetServiceError(), 0u);
}

TEST_F(CLogHostTest, GetLogStatusValuesGivesOldestNewestAndCount) {
  auto host = Filled("Status", 12);
  auto call = Call(Acsi::kGetLogStatusValues, 8, nullptr, std::make_unique<Acsi::CGetLogStatusValuesResp>());
  EXPECT_EQ(host->HandleAcsi(&call), kStatusOk);
  auto* resp = static_cast<Acsi::CGetLogStatusValuesResp*>(call.GetResponse());
  EXPECT_FALSE(resp->IsNegative());
  EXPECT_EQ(resp->GetOldEnt(), 1u);
  EXPECT_EQ(resp->GetOldEntrTm(), uint64_t{1000} << 32);
  EXPECT_EQ(resp->GetNewEnt(), 12u);
  EXPECT_EQ(resp->GetNewEntrTm(), uint64_t{1011} << 32);
  EXPECT_EQ(resp->GetNumberOfEntries(), 12u);
}

// Sessions of a fake session manager: 5 sees aux 0 only, 6 sees everything
// but has attribute 2, 7 is not open; only 5 may clear logs.
class CFakeSessions : public Acsi::ILogSessionAccess {
 public:
  bool IsSessionValid(uint32_t s) override { return s == 5 || s == 6; }
  uint32_t GetSessionAttribute(uint32_t s) override { return s == 6 ? 2 : 0; }
  bool MaySee(uint32_t s, uint8_t aux) override { return s == 6 || aux == 0; }
  bool MayClearLog(uint32_t s, uint32_t) override { return s == 5; }
};

TEST_F(CLogHostTest, VisibilityIsDecidedForEachCallingSession) {
  auto host = Filled("Visible", 20, 4);  // values 0, 4, 8, 12, 16 carry aux byte 2 = 1
  CFakeSessions sessions;
  Acsi::SetSessionAccess(&sessions);
  struct SCase {
    uint32_t session;
    size_t entries;
  };
  for (SCase c : {SCase{5, 15}, SCase{6, 20}, SCase{7, 0}, SCase{5, 15}}) {
    auto call = Call(Acsi::kQueryLogByTime, c.session,
                     std::make_unique<Acsi::CQueryLogByTimeReq>(0, ~uint64_t{0}),
                     std::make_unique<Acsi::CQueryLogResp>());
    host->HandleAcsi(&call);
    EXPECT_EQ(static_cast<Acsi::CQueryLogResp*>(call.GetResponse())->GetEntries().size(), c.entries)
        << "session " << c.session;
    auto status = Call(Acsi::kGetLogStatusValues, c.session, nullptr,
                       std::make_unique<Acsi::CGetLogStatusValuesResp>());
    host->HandleAcsi(&status);
    EXPECT_EQ(static_cast<Acsi::CGetLogStatusValuesResp*>(status.GetResponse())->GetNumberOfEntries(), c.entries)
        << "session " << c.session;
  }
}

TEST_F(CLogHostTest, CallsOfUnknownSessionsAreRefused) {
  auto host = Filled("Sessions", 3);
  CFakeSessions sessions;
  Acsi::SetSessionAccess(&sessions);
  auto unknown = Call(Acsi::kGetLogStatusValues, 7, nullptr, std::make_unique<Acsi::CGetLogStatusValuesResp>());
  EXPECT_EQ(host->ProcessAcsi(&unknown), kStatusOk);
  EXPECT_TRUE(unknown.GetResponse()->IsNegative());
  EXPECT_EQ(unknown.GetResponse()->GetServiceError(), 3u);
  auto known = Call(Acsi::kGetLogStatusValues, 5, nullptr, std::make_unique<Acsi::CGetLogStatusValuesResp>());
  EXPECT_EQ(host->ProcessAcsi(&known), kStatusOk);
  EXPECT_FALSE(known.GetResponse()->IsNegative());
  EXPECT_EQ(static_cast<Acsi::CGetLogStatusValuesResp*>(known.GetResponse())->GetNumberOfEntries(), 3u);
}

TEST_F(CLogHostTest, EntriesWithReasonBits40Or80AreOnlyForAttribute0Or1) {
  auto host = std::make_unique<CLogHost>(Descriptor(StringIdOf("Restricted"), Path("restricted.log")));
  ASSERT_TRUE(host->PutValue(*Value(1, 0x40)));
  ASSERT_TRUE(host->PutValue(*Value(2, FirmwareBase::kReasonDchg)));
  ASSERT_TRUE(WaitForId(*host, 2));
  CFakeSessions sessions;
  Acsi::SetSessionAccess(&sessions);
  for (auto [session, expected] : {std::pair<uint32_t, uint32_t>{5, 2}, {6, 1}}) {
    auto call = Call(Acsi::kGetLogStatusValues, session, nullptr, std::make_unique<Acsi::CGetLogStatusValuesResp>());
    host->HandleAcsi(&call);
    EXPECT_EQ(static_cast<Acsi::CGetLogStatusValuesResp*>(call.GetResponse())->GetNumberOfEntries(), expected);
  }
}

TEST_F(CLogHostTest, UnknownServiceIsAnsweredWithServiceError7) {
  auto host = Filled("Unknown", 1);
  auto call = Call(12, 1, nullptr, std::make_unique<Acsi::CRespBuffer>());
  host->HandleAcsi(&call);
  EXPECT_TRUE(call.GetResponse()->IsNegative());
  EXPECT_EQ(call.GetResponse()->GetServiceError(), 7u);
  EXPECT_EQ(host->HandleAcsi(nullptr), kStatusBadArgument);
}

TEST_F(CLogHostTest, ClearLogOnAnEmptyLogIsNegativeWithServiceError0) {
  auto host = std::make_unique<CLogHost>(Descriptor(StringIdOf("Empty"), Path("empty.log")));
  auto call = Call(Acsi::kClearLog, 1, nullptr, std::make_unique<Acsi::CRespBuffer>());
  EXPECT_EQ(host->HandleAcsi(&call), kStatusOk);
  EXPECT_TRUE(call.GetResponse()->IsNegative());
  EXPECT_EQ(call.GetResponse()->GetServiceError(), 0u);
}

TEST_F(CLogHostTest, ClearLogNeedsTheRightAndEveryClearIsRecordedInTheSecurityLog) {
  auto security = std::make_unique<CLogHost>(Descriptor(StringId::kSecurityLog, Path("Security.Log")));
  auto host = Filled("Cleared", 10);
  CFakeSessions sessions;
  Acsi::SetSessionAccess(&sessions);

  for (uint32_t session : {6u, 7u}) {  // open without the right, and not open at all
    auto refused = Call(Acsi::kClearLog, session, nullptr, std::make_unique<Acsi::CRespBuffer>());
    host->HandleAcsi(&refused);
    EXPECT_TRUE(refused.GetResponse()->IsNegative());
    EXPECT_EQ(refused.GetResponse()->GetServiceError(), 3u);
  }
  EXPECT_FALSE(host->GetStore()->IsEmpty());

  auto allowed = Call(Acsi::kClearLog, 5, nullptr, std::make_unique<Acsi::CRespBuffer>());
  host->HandleAcsi(&allowed);
  EXPECT_FALSE(allowed.GetResponse()->IsNegative());
  EXPECT_TRUE(host->GetStore()->IsEmpty());

  ASSERT_TRUE(WaitForId(*security, 3));
  auto records = AllEntries(*security->GetStore());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].GetType(), CTextMessageItem::TypeWord(5, CSystemLog::kMsgLogClearRefused));
  EXPECT_NE(BodyText(records[0]).find("refused for session 6"), std::string::npos);
  EXPECT_EQ(records[2].GetType(), CTextMessageItem::TypeWord(5, CSystemLog::kMsgLogCleared));
  std::string text(reinterpret_cast<const char*>(records[2].GetBody()), records[2].GetBodySize());
  EXPECT_EQ(text, "Log Cleared cleared by session 5");
}

TEST_F(CLogHostTest, TextEntriesAreAnsweredAsTextValues) {
  auto host = std::make_unique<CLogHost>(Descriptor(StringIdOf("Texts"), Path("texts.log")));
  CTextMessageItem* none = nullptr;
  (void)none;
  CLogEntry e = TextEntry(16 + 5, "hello");
  ASSERT_TRUE(host->GetPipe().Push(e));
  ASSERT_TRUE(WaitForId(*host, 1));
  auto call = Call(Acsi::kQueryLogAfter, 1, std::make_unique<Acsi::CQueryLogAfterReq>(0, 0),
                   std::make_unique<Acsi::CQueryLogResp>());
  EXPECT_EQ(host->HandleAcsi(&call), kStatusOk);
  auto* resp = static_cast<Acsi::CQueryLogResp*>(call.GetResponse());
  ASSERT_EQ(resp->GetEntries().size(), 1u);
  const auto& v = resp->GetEntries()[0].data[0].value;
  uint32_t type = 0;
  v->GetType(type);
  EXPECT_EQ(type, 43u);
  EXPECT_EQ(ValueBytes(v)[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ValueBytes(v) + 1), 5), "hello");
}

TEST_F(CLogHostTest, AttachedIndexOfA20240ByteLogHolds67Records) {
  auto source = Filled("Source", 100);
  auto mirror = std::make_unique<CLogHost>(Descriptor(StringIdOf("Mirror"), Path("mirror.log")));
  mirror->AttachIndexSource(source.get());
  ASSERT_NE(mirror->GetStore()->GetIndex(), nullptr);
  EXPECT_EQ(mirror->GetStore()->GetIndex()->GetCapacity(), 67u);
  auto entries = AllEntries(*mirror->GetStore());
  ASSERT_EQ(entries.size(), 67u);
  EXPECT_EQ(entries.front().GetEntryId(), 34u);
  EXPECT_EQ(entries.back().GetEntryId(), 100u);
  auto stat = Call(Acsi::kGetLogStatistic, 1, nullptr, std::make_unique<Acsi::CGetLogStatisticResp>());
  EXPECT_EQ(mirror->HandleAcsi(&stat), kStatusOk);
  EXPECT_EQ(static_cast<Acsi::CGetLogStatisticResp*>(stat.GetResponse())->GetRecords().size(), 67u);
}

TEST_F(CLogHostTest, EvaluateEmptiesLogsByModeParameter) {
  auto security = Filled("Keep", 0);
  auto secHost = std::make_unique<CLogHost>(Descriptor(StringId::kSecurityLog, Path("sec.log")));
  auto other = Filled("Other", 3);
  ASSERT_TRUE(secHost->PutValue(*Value(1)));
  ASSERT_TRUE(WaitForId(*secHost, 1));
  other->Evaluate(2, 1);
  secHost->Evaluate(2, 1);
  EXPECT_TRUE(other->GetStore()->IsEmpty());
  EXPECT_FALSE(secHost->GetStore()->IsEmpty());
  secHost->Evaluate(1, 6);  // other phases do nothing
  EXPECT_FALSE(secHost->GetStore()->IsEmpty());
  secHost->Evaluate(2, 6);
  EXPECT_TRUE(secHost->GetStore()->IsEmpty());
}

TEST_F(CLogHostTest, DumpTextWritesEveryEntry) {
  auto host = std::make_unique<CLogHost>(Descriptor(StringIdOf("Dump"), Path("dump.log")));
  for (int i = 0; i < 3; ++i) {
    CLogEntry e = TextEntry(16 + 4, "ab" + std::to_string(i) + "!", uint64_t{5} << 32);
    ASSERT_TRUE(host->GetPipe().Push(e));
  }
  ASSERT_TRUE(WaitForId(*host, 3));
  std::vector<std::string> lines;
  host->DumpText([&](const char* text, size_t n) { lines.emplace_back(text, n); });
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Type:0x1101 Id:0x00000002 Time:00000005.000s ab1!");
}

}  // namespace
