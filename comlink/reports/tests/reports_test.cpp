// Report registration and delivery, alone and behind the ComLink client
// against the main board's ACSI server over loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "CRegister4Rpts.h"
#include "RegistrationId.h"
#include "ServiceTestSupport.h"

using namespace IEC61850;
using namespace ServiceTest;

namespace {

struct SSeen {
  std::uint16_t seq, subSeq;
  std::uint8_t more;
  int gi;
  std::int32_t value;
  Bytes rcb;
};

// Records what it receives; keeps the report when asked to.
class CRecordingSink : public IReportProcessing {
 public:
  int RptProcess(const tCompressedPath& rcb, General::TAutoPtr<EntryContainer>& report) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    EntryContainer& r = *report;
    CEntryData* data = r.GetReportEntry().GetEntryData(0);
    std::int32_t value = 0;
    void* raw = nullptr;
    if (data != nullptr && data->GetValue() != nullptr && data->GetValue()->GetDataPtr(&raw) == 0 && raw != nullptr)
      std::memcpy(&value, raw, sizeof value);
    m_Seen.push_back({r.GetRptSeqInfo()->m_SeqNum, r.GetRptSeqInfo()->m_SubSeqNum,
                      r.GetRptSeqInfo()->m_MoreSegmentsFollow, data != nullptr ? data->GetReasonCode()->IsGi() : -1,
                      value, Bytes(rcb.GetData(), rcb.GetData() + rcb.GetLength())});
    if (m_Keep) m_Kept.reset(report.Release());
    return 0;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Seen.size();
  }
  std::mutex m_Mutex;
  std::vector<SSeen> m_Seen;
  bool m_Keep = false;
  std::unique_ptr<EntryContainer> m_Kept;
};

// A report body for the client id: one entry datum with an INT32 value.
EntryContainer* MakeReport(std::uint32_t clientId, std::uint16_t seq, std::uint16_t subSeq, std::uint8_t more, bool gi,
                           std::int32_t value) {
  auto* report = new EntryContainer();
  report->SetRptID("Rp_Status");
  report->SetOptFlds(SFlagWord16{SFlagWord16::kSequence | SFlagWord16::kReasonCode});
  report->GetRptSeqInfo()->m_SeqNum = seq;
  report->GetRptSeqInfo()->m_SubSeqNum = subSeq;
  report->GetRptSeqInfo()->m_MoreSegmentsFollow = more;
  report->SetRptClientId(clientId);
  auto* data = new CEntryData();
  if (gi) data->GetReasonCode()->SetGi(1); else data->GetReasonCode()->SetDchg(1);
  data->SetValue(ComlinkTest::Int32Value(value));
  report->GetReportEntry().AddEntryData(data);
  return report;
}

Bytes ReportBody(std::uint32_t clientId, std::uint16_t seq, std::uint16_t subSeq, std::uint8_t more, bool gi,
                 std::int32_t value) {
  std::unique_ptr<EntryContainer> report(MakeReport(clientId, seq, subSeq, more, gi, value));
  return ComlinkTest::Serialise(*report);
}

}  // namespace

TEST(RegistrationId, SkipsZeroAndIdsInUseAndWrapsAfterTheLastValue) {
  std::uint32_t counter = 0;
  EXPECT_EQ(AcsiNextRegistrationId(counter, [](std::uint32_t) { return false; }), 1u);
  counter = 0xFFFFFFFEu;
  EXPECT_EQ(AcsiNextRegistrationId(counter, [](std::uint32_t) { return false; }), 0xFFFFFFFFu);
  EXPECT_EQ(AcsiNextRegistrationId(counter, [](std::uint32_t) { return false; }), 1u);
  counter = 0xFFFFFFFEu;
  EXPECT_EQ(AcsiNextRegistrationId(counter, [](std::uint32_t v) { return v == 0xFFFFFFFFu || v <= 3; }), 4u);
}

TEST(ReportRegistry, OneSinkOneIdAndUnknownIdsAreDropped) {
  CRegister4Rpts& registry = CRegister4Rpts::GetInstance();
  CRecordingSink a, b;
  const std::uint32_t idA = registry.Register(&a);
  const std::uint32_t idB = registry.Register(&b);
  EXPECT_NE(idA, 0u);
  EXPECT_NE(idB, 0u);
  EXPECT_NE(idA, idB);
  EXPECT_EQ(registry.Register(&a), idA);

  const tCompressedPath rcb = ComlinkTest::PathOfLength(5);
  CAcsiReport::GetInstance().DeliverReport(rcb, MakeReport(idB, 1, 0, 0, false, 10));
  CAcsiReport::GetInstance().DeliverReport(rcb, MakeReport(0, 1, 0, 0, false, 11));
  CAcsiReport::GetInstance().DeliverReport(rcb, MakeReport(0x7FFF0000u, 1, 0, 0, false, 12));
  EXPECT_EQ(a.Count(), 0u);
  ASSERT_EQ(b.Count(), 1u);
  EXPECT_EQ(b.m_Seen[0].value, 10);

  // A sink that keeps the report owns it afterwards.
  a.m_Keep = true;
  CAcsiReport::GetInstance().DeliverReport(rcb, MakeReport(idA, 2, 0, 0, false, 20));
  ASSERT_NE(a.m_Kept, nullptr);
  EXPECT_EQ(a.m_Kept->GetRptClientId(), idA);

  // After the removal the id's reports are deleted.
  registry.Unregister(idB);
  registry.Unregister(0x7FFF0000u);
  CAcsiReport::GetInstance().DeliverReport(rcb, MakeReport(idB, 3, 0, 0, false, 30));
  EXPECT_EQ(b.Count(), 1u);
  registry.Unregister(idA);
  EXPECT_NE(registry.Register(&b), idB);  // ids are not reused at once
  registry.Unregister(registry.Register(&b));
}

class ReportsOverLink : public ::testing::Test, public CServiceFixture {
 protected:
  void SetUp() override { CReportReceiver::GetInstance().Attach(m_Client); }
  void TearDown() override { CReportReceiver::GetInstance().Detach(m_Client); }
};

TEST_F(ReportsOverLink, SegmentedReportsAndAGeneralInterrogationArriveInOrder) {
  ASSERT_TRUE(StartBoth());
  CRecordingSink sink;
  const std::uint32_t id = CRegister4Rpts::GetInstance().Register(&sink);
  const Bytes rcb{0x21, 0x22, 0x23, 0x24};
  const std::uint16_t w = SFlagWord16::kSequence | SFlagWord16::kReasonCode;
  // Three segments of report 7, a report for nobody, a body cut short, then
  // the general interrogation of report 8.
  ASSERT_TRUE(m_Server.SendReport(62, w, rcb, ReportBody(id, 7, 0, 1, false, 100)));
  ASSERT_TRUE(m_Server.SendReport(62, w, rcb, ReportBody(id, 7, 1, 1, false, 101)));
  ASSERT_TRUE(m_Server.SendReport(62, w, rcb, ReportBody(id + 1000, 7, 2, 0, false, 999)));
  Bytes cut = ReportBody(id, 7, 2, 0, false, 998);
  cut.resize(cut.size() - 3);
  ASSERT_TRUE(m_Server.SendReport(62, w, rcb, cut));
  ASSERT_TRUE(m_Server.SendReport(62, w, rcb, ReportBody(id, 7, 2, 0, false, 102)));
  ASSERT_TRUE(m_Server.SendReport(62, w, rcb, ReportBody(id, 8, 0, 0, true, 200)));
  ASSERT_TRUE(WaitFor([&] { return sink.Count() >= 4; }));
  CRegister4Rpts::GetInstance().Unregister(id);

  const SSeen expected[] = {{7, 0, 1, 0, 100, rcb}, {7, 1, 1, 0, 101, rcb}, {7, 2, 0, 0, 102, rcb},
                            {8, 0, 0, 1, 200, rcb}};
  ASSERT_EQ(sink.m_Seen.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.m_Seen[i].seq, expected[i].seq);
    EXPECT_EQ(sink.m_Seen[i].subSeq, expected[i].subSeq);
    EXPECT_EQ(sink.m_Seen[i].more, expected[i].more);
    EXPECT_EQ(sink.m_Seen[i].gi, expected[i].gi);
    EXPECT_EQ(sink.m_Seen[i].value, expected[i].value);
    EXPECT_EQ(sink.m_Seen[i].rcb, expected[i].rcb);
  }
  // A report after the removal reaches nobody, and the link is still up.
  ASSERT_TRUE(m_Server.SendReport(62, w, rcb, ReportBody(id, 9, 0, 0, false, 300)));
  EXPECT_TRUE(m_Client.IsConnected());
  EXPECT_EQ(sink.Count(), 4u);
}
