// Call records, the response holder, the factory and the synchronous calls.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AcsiCalls.h"
#include "AcsiServiceTable.h"
#include "AcsiTelegramLayout.h"
#include "CAcsiData.h"
#include "CMemMgmt.h"
#include "ComlinkTestSupport.h"

using namespace IEC61850;
using namespace ComlinkTest;

namespace {

// Submission interface that answers every call from its own task, or
// holds it (for the time-out cases) until released.
class CTestAccess : public IServiceAccess {
 public:
  int Submit(CAcsiBaseData* record) override {
    ++m_Submitted;
    m_LastCode = record->GetServiceCode();
    if (m_Refuse) {
      record->GetResponseObject()->SetResult(kAcsiNotServed, true);
      return 1;
    }
    auto* data = static_cast<CAcsiData*>(record);
    m_Threads.emplace_back([this, data] {
      while (m_Hold.load()) std::this_thread::yield();
      data->GetResponseObject()->SetServiceError(m_AnswerError);
      data->Lock(-1);
      data->GetSink()->IndRespHandler(data);
    });
    return 0;
  }
  ~CTestAccess() override {
    m_Hold = false;
    for (auto& t : m_Threads) t.join();
  }
  std::atomic<int> m_Submitted{0};
  std::atomic<bool> m_Hold{false};
  bool m_Refuse = false;
  std::int32_t m_AnswerError = 0;
  std::int32_t m_LastCode = -1;
  std::vector<std::thread> m_Threads;
};

class Records : public ::testing::Test {
 protected:
  void TearDown() override { AcsiSetServiceAccess(nullptr); }
};

}  // namespace

TEST_F(Records, RequestIdsCountUpAndARejectedCodeStillUsesOne) {
  CAcsiData* a = CAcsiData::Create(kAcsiSetDataValues, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CAcsiData::Create(9, nullptr), nullptr);
  CAcsiData* b = CAcsiData::Create(kAcsiSelect, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetRequestId(), a->GetRequestId() + 2);
  EXPECT_EQ(a->GetKindFlag(), 0);
  delete a;
  delete b;
}

TEST_F(Records, FactoryGivesEveryCodeItsClassesOrNothing) {
  for (std::int32_t code = 0; code < kAcsiServiceCount; ++code) {
    CAcsiBaseData record(code);
    const int result = AcsiRequestFactory(&record);
    const bool hasEntry = AcsiCreateResponse(code) != nullptr;
    SCOPED_TRACE(code);
    if (!hasEntry) {
      EXPECT_EQ(result, -1);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record.GetRequest() == nullptr, code == kAcsiGetRcdServerDirectory);
  }
  CAcsiBaseData control(kAcsiOperate);
  AcsiRequestFactory(&control);
  EXPECT_NE(dynamic_cast<CCtlModelReq*>(control.GetRequest()), nullptr);
  EXPECT_NE(dynamic_cast<CCtlModelResp*>(control.GetResponseObject()), nullptr);
  EXPECT_EQ(AcsiRequestFactory(nullptr), 0);
}

TEST_F(Records, HolderKeepsTheResponseAfterTheRecordIsGone) {
  CRespBufferPtr<CRespBuffer> held;
  {
    CAcsiBaseData record(kAcsiClearLog);
    AcsiRequestFactory(&record);
    held = record.GetResponse();
    EXPECT_EQ(held->GetRefCount(), 2);
  }
  EXPECT_EQ(held->GetRefCount(), 1);
  CRespBufferPtr<CRespBuffer> copy(held);
  held.Release();
  EXPECT_EQ(copy->GetRefCount(), 1);
}

TEST_F(Records, TrgOpsQualityChangeNeedsExactlyOne) {
  tTrgOps t;
  t.SetQchg(2).SetDchg(2);
  EXPECT_EQ(t.GetValue(), tTrgOps::kDchg);
  t.SetQchg(1);
  EXPECT_EQ(t.GetValue(), tTrgOps::kDchg | tTrgOps::kQchg);
}

TEST_F(Records, LocallyAnsweredCallsFailAtOnceWithoutSubmission) {
  CTestAccess access;
  AcsiSetServiceAccess(&access);
  const tCompressedPath ref = PathOfLength(8);
  const CUtcTimeStamp t(0, 100);
  const std::uint32_t id = 5;
  CValueList values;
  std::vector<CRespBuffer*> answers;
  auto a = AcsiGetDataValues(1, ref, 0, 1000);
  auto b = AcsiGetViewSgValues(1, ref, 0, 0, 1000);
  auto c = AcsiGetViewDataValues(1, ref, 0, 0, 1000);
  auto d = AcsiGetViewDataValuesEx(1, ref, 3, 4, 0, 0, 1000);
  auto e = AcsiSetViewSgValues(1, ref, 0, 0, values, 1000);
  auto f = AcsiGetLogStatistic(1, ref, 1000);
  auto g = AcsiFaultLogQueryLogAfter(1, 2, ref, &t, &id, 1000);
  auto h = AcsiFaultLogGetLogStatistic(1, 2, ref, 1000);
  auto i = AcsiFaultLogGetLogStatusValues(1, 2, ref, 1000);
  auto j = AcsiFaultLogQueryLogByTime(1, 2, ref, &t, &t, 1000);
  auto k = AcsiQueryLogByTime(1, ref, &t, &t, 1000);
  auto l = AcsiQueryLogAfter(1, ref, &t, &id, 1000);
  for (CRespBuffer* r : std::initializer_list<CRespBuffer*>{a.Get(), b.Get(), c.Get(), d.Get(), e.Get(), f.Get(),
                                                            g.Get(), h.Get(), i.Get(), j.Get(), k.Get(), l.Get()}) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetServiceError(), 12);
    EXPECT_TRUE(r->IsNegative());
  }
  EXPECT_EQ(access.m_Submitted, 0);
}

TEST_F(Records, ForwardedCallsGoThroughTheSubmissionAndWaitForTheAnswer) {
  CTestAccess access;
  access.m_AnswerError = 0;
  AcsiSetServiceAccess(&access);
  CSetRCBValuesReq urcb;
  urcb.SetObjectReference(PathOfLength(8));
  urcb.SetRptEna(true);
  auto r = AcsiSetUrcbValues(3, urcb, -1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetServiceError(), 0);
  EXPECT_TRUE(r->IsPositive());
  EXPECT_EQ(access.m_LastCode, kAcsiSetUrcbValues);
  auto dir = AcsiGetRcdServerDirectory(3, -1);
  ASSERT_TRUE(dir);
  EXPECT_EQ(access.m_LastCode, kAcsiGetRcdServerDirectory);
  EXPECT_EQ(access.m_Submitted, 2);
}

TEST_F(Records, RefusedSubmissionAndMissingDispatcherEndWithTwelve) {
  const tCompressedPath ref = PathOfLength(8);
  auto none = AcsiSelect(1, ref, 1000);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetServiceError(), 12);
  EXPECT_TRUE(none->IsNegative());
  CTestAccess access;
  access.m_Refuse = true;
  AcsiSetServiceAccess(&access);
  auto refused = AcsiClearLog(1, ref, 1000);
  EXPECT_EQ(refused->GetServiceError(), 12);
  EXPECT_TRUE(refused->IsNegative());
}

TEST_F(Records, TimedOutCallerHoldsAResponseThatTheLateAnswerCannotChange) {
  CTestAccess access;
  access.m_Hold = true;
  access.m_AnswerError = 3;
  AcsiSetServiceAccess(&access);
  CCtlModelReq operate;
  operate.SetObjectReference(PathOfLength(8));
  auto r = AcsiOperate(1, operate, 9, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetServiceError(), 12);
  EXPECT_FALSE(r->IsNegative());
  access.m_Hold = false;
  for (auto& t : access.m_Threads) t.join();
  access.m_Threads.clear();
  EXPECT_EQ(r->GetServiceError(), 12);
  EXPECT_EQ(r->GetRefCount(), 1);
}

TEST_F(Records, GroupBodiesRefuseCodesOutsideTheirGroup) {
  CValueList values;
  CCtlModelReq req;
  EXPECT_FALSE(AcsiGetValuesEx(1, kAcsiSetDataValues, PathOfLength(4), false, 0, 0, 0, 0, 10));
  EXPECT_FALSE(AcsiSetValues(1, kAcsiGetDataValues, PathOfLength(4), 0, 0, values, 10, 0));
  EXPECT_FALSE(AcsiControl(1, kAcsiSelect, req, 0, 10));
}

TEST_F(Records, ServiceTableNamesAndTelegramTypes) {
  EXPECT_STREQ(AcsiServiceName[25].m_Name, "dummy");
  EXPECT_EQ(AcsiServiceName[25].m_Code, 0);
  EXPECT_EQ(AcsiServiceName[27].m_Code, 27);
  EXPECT_STREQ(AcsiGetServiceName(47), "OPERATE");
  EXPECT_EQ(AcsiRequestTelegramType(27), 6);
  EXPECT_EQ(AcsiRequestTelegramType(30), 0);
  EXPECT_EQ(AcsiRequestTelegramType(55), 262);
  EXPECT_EQ(AcsiAnswerTelegramType(44), 531);
  EXPECT_FALSE(AcsiIsForwarded(64));
  EXPECT_FALSE(AcsiIsForwarded(-1));
  int forwarded = 0;
  for (int c = 0; c < kAcsiServiceCount; ++c) forwarded += AcsiIsForwarded(c) ? 1 : 0;
  EXPECT_EQ(forwarded, 29);
}

// The telegram holds the 30-byte ACSI header and the body.
TEST_F(Records, RequestTelegramsOfTheGoldenLengths) {
  constexpr int kAcsiHeader = Telegram::kAcsiHeaderSize;
  CSetRCBValuesReq urcb;
  CCtlModelReq operate;
  CReqBuffer select;
  EXPECT_EQ(kAcsiHeader + urcb.GetSize(), 197);
  EXPECT_EQ(kAcsiHeader + operate.GetSize(), 173);
  select.SetObjectReference(PathOfLength(20));
  EXPECT_EQ(kAcsiHeader + static_cast<int>(Serialise(select).size()), 70);
}

// Every reader, by service code, stops at the received end: a body cut
// anywhere short of its length is refused and the position stays.
TEST_F(Records, EveryBodyCutShortIsRefused) {
  int checked = 0;
  for (std::int32_t code = 0; code < kAcsiServiceCount; ++code) {
    std::unique_ptr<CReqBuffer> request(AcsiCreateRequest(code));
    std::unique_ptr<CRespBuffer> response(AcsiCreateResponse(code));
    std::vector<std::uint8_t> bodies[2];
    // Bodies whose writer refuses (not carried, an empty log answer or
    // record directory) are left out.
    int written = -1;
    if (request != nullptr) {
      request->SetObjectReference(PathOfLength(9));
      bodies[0] = Serialise(*request, &written);
      if (written != 0) bodies[0].clear();
    }
    if (response != nullptr) {
      bodies[1] = Serialise(*response, &written);
      if (written != 0) bodies[1].clear();
    }
    for (int side = 0; side < 2; ++side) {
      const std::vector<std::uint8_t>& body = bodies[side];
      if (body.empty()) continue;
      ++checked;
      for (std::size_t cut = 0; cut < body.size(); ++cut) {
        std::unique_ptr<CReqBuffer> rq(AcsiCreateRequest(code));
        std::unique_ptr<CRespBuffer> rs(AcsiCreateResponse(code));
        int position = 0;
        const int result = side == 0 ? rq->Read(body.data(), static_cast<int>(cut), &position)
                                     : rs->Read(body.data(), static_cast<int>(cut), &position);
        EXPECT_EQ(result, -1) << "code " << code << " side " << side << " cut " << cut;
        EXPECT_EQ(position, 0);
      }
      std::unique_ptr<CReqBuffer> rq(AcsiCreateRequest(code));
      std::unique_ptr<CRespBuffer> rs(AcsiCreateResponse(code));
      int position = 0;
      const int whole = side == 0 ? rq->Read(body.data(), static_cast<int>(body.size()), &position)
                                  : rs->Read(body.data(), static_cast<int>(body.size()), &position);
      EXPECT_EQ(whole, 0) << code;
      EXPECT_EQ(position, static_cast<int>(body.size())) << code;
    }
  }
  EXPECT_GT(checked, 40);
}

namespace {

// Writes a body, reads it into a fresh object of the same code and drops both.
template <typename Make>
void WriteReadDrop(Make make, void (*fill)(CRespBuffer&)) {
  std::unique_ptr<CRespBuffer> first(make());
  fill(*first);
  const std::vector<std::uint8_t> body = Serialise(*first);
  std::unique_ptr<CRespBuffer> second(make());
  int position = 0;
  second->Read(body.data(), static_cast<int>(body.size()), &position);
}

}  // namespace

// Pool blocks are invisible to the leak checker: count them for the consumer.
TEST_F(Records, BodiesRecordsAndCallsGiveEveryPoolBlockBack) {
  MemMgmt::CMemMgmt& memory = MemMgmt::CMemMgmt::GetInstance();
  auto current = [&] { return memory.GetConsumerStats(MemPool::FixedBlock_C, MemConsumer::COM_ACSI72).current; };
  const auto before = current();
  {
    std::unique_ptr<CRespBuffer> probe(AcsiCreateResponse(kAcsiOperate));
    EXPECT_GT(current(), before);  // the figure does see these blocks
  }
  for (int round = 0; round < 3; ++round) {
    WriteReadDrop([] { return AcsiCreateResponse(kAcsiGetDataValues); },
                  [](CRespBuffer& r) { static_cast<CGetDataValResp&>(r).GetValues().Add(Int32Value(1, PathOfLength(4))); });
    WriteReadDrop([] { return AcsiCreateResponse(kAcsiGetDataDefinition); },
                  [](CRespBuffer& r) { static_cast<CGetDataDefinitionResp&>(r).GetDefinitions().Add(new CDaDefinition()); });
    WriteReadDrop([] { return AcsiCreateResponse(kAcsiQueryLogByTime); }, [](CRespBuffer& r) {
      auto* e = new CEntry();
      auto* d = new CEntryData();
      d->SetValue(Int32Value(2));
      d->SetDataReference(PathOfLength(3));
      e->AddEntryData(d);
      static_cast<CQueryLogResp&>(r).GetEntries().Add(e);
    });
    WriteReadDrop([] { return AcsiCreateResponse(kAcsiGetRcdServerDirectory); }, [](CRespBuffer& r) {
      static_cast<CGetRcdServerDirectoryResp&>(r).GetRecords().Add(
          new FirmwareBase::IRcdFileServer::tRecordAndLog_List());
    });
    CCreateDataSetReq create;
    create.SetObjectReference(PathOfLength(4));
    auto* member = new CReqBuffer();
    member->SetObjectReference(PathOfLength(4));
    create.GetMembers().Add(member);
    const std::vector<std::uint8_t> body = Serialise(create);
    CCreateDataSetReq back;
    int position = 0;
    EXPECT_EQ(back.Read(body.data(), static_cast<int>(body.size()), &position), 0);
    CValueList values;
    values.Add(Int32Value(3));
    auto refused = AcsiSetDataValues(1, PathOfLength(4), 0, values, 10, 1);
    EXPECT_EQ(refused->GetServiceError(), 12);
  }
  EXPECT_EQ(current(), before);
}
