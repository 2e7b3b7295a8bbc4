// Fault logs: closing one copies the window's entries of the pipe into a file of its own.
#include <filesystem>

#include "CLogHost.h"
#include "LogHostSupport.h"

using namespace FirmwareBase;
using namespace FirmwareBase::ApplicationFramework::Log;
using namespace LogTest;

namespace {

class FaultLogTest : public CLogTest {
 protected:
  void SetUp() override {
    CLogTest::SetUp();
    CLogManager::Create();
    m_Host = std::make_unique<CLogHost>(Descriptor(StringIdOf("Fault_Log"), Path("none"), false, 20240));
  }
  void TearDown() override {
    m_Host.reset();
    CLogTest::TearDown();
  }

  // Value entries with entry times `from`..`to` seconds.
  void PushSeconds(uint32_t from, uint32_t to) {
    for (uint32_t s = from; s <= to; ++s) {
      CLogEntry e;
      std::vector<uint8_t> body;
      Encode(Value(s), body);
      e.SetSize(static_cast<uint16_t>(16 + body.size()));
      e.SetType(0);
      e.SetTimeStamp(uint64_t{s} << 32);
      std::memcpy(e.GetBody(), body.data(), body.size());
      ASSERT_TRUE(m_Host->GetPipe().Push(e));
    }
  }

  std::vector<uint32_t> FaultValues(uint32_t faultNumber) {
    auto call = Acsi::CAcsiBaseData(Acsi::kFaultLogQueryLogAfter, 1,
                                    std::make_unique<Acsi::CFaultLogQueryLogAfterReq>(faultNumber, 0, 0),
                                    std::make_unique<Acsi::CQueryLogResp>());
    m_Host->HandleAcsi(&call);
    std::vector<uint32_t> values;
    for (auto& e : static_cast<Acsi::CQueryLogResp*>(call.GetResponse())->GetEntries()) {
      uint32_t v;
      std::memcpy(&v, ValueBytes(e.data[0].value), 4);
      values.push_back(v);
    }
    return values;
  }

  static uint64_t Sec(uint32_t s) { return uint64_t{s} << 32; }

  std::unique_ptr<CLogHost> m_Host;
};

TEST_F(FaultLogTest, StopCopiesTheWindowAndASecondStopOnlyAppendsWhatIsStillUnread) {
  PushSeconds(100, 119);
  std::string file = Path("fault1.log");
  ASSERT_EQ(m_Host->Stop(file.c_str(), 1, Sec(105), Sec(110), false), kStatusOk);
  EXPECT_TRUE(m_Host->IsFaultLogPresent(1));
  EXPECT_EQ(FaultValues(1), (std::vector<uint32_t>{105, 106, 107, 108, 109, 110}));

  ASSERT_EQ(m_Host->Stop(file.c_str(), 1, Sec(105), Sec(113), true), kStatusOk);
  EXPECT_EQ(FaultValues(1), (std::vector<uint32_t>{105, 106, 107, 108, 109, 110, 111, 112, 113}));

  // The file has the log format the decoder reads.
  std::string out;
  EXPECT_EQ(Decode(file, out), 0) << out;
  EXPECT_EQ(Lines(out).size(), 9u);

  auto status = Acsi::CAcsiBaseData(Acsi::kFaultLogGetLogStatusValues, 1, std::make_unique<Acsi::CFaultLogReq>(1),
                                    std::make_unique<Acsi::CGetLogStatusValuesResp>());
  EXPECT_EQ(m_Host->HandleAcsi(&status), kStatusOk);
  auto* values = static_cast<Acsi::CGetLogStatusValuesResp*>(status.GetResponse());
  EXPECT_EQ(values->GetNumberOfEntries(), 9u);
  EXPECT_EQ(values->GetOldEntrTm(), Sec(105));
  EXPECT_EQ(values->GetNewEntrTm(), Sec(113));

  auto stat = Acsi::CAcsiBaseData(Acsi::kFaultLogGetLogStatistic, 1, std::make_unique<Acsi::CFaultLogReq>(1),
                                  std::make_unique<Acsi::CGetLogStatisticResp>());
  EXPECT_EQ(m_Host->HandleAcsi(&stat), kStatusOk);
  EXPECT_EQ(static_cast<Acsi::CGetLogStatisticResp*>(stat.GetResponse())->GetRecords().size(), 9u);

  EXPECT_EQ(m_Host->DeleteFile(1), kStatusOk);
  EXPECT_FALSE(std::filesystem::exists(HostPath(file)));
  EXPECT_FALSE(m_Host->IsFaultLogPresent(1));
}

TEST_F(FaultLogTest, UnknownFaultNumberGivesServiceError3) {
  struct SCase {
    uint32_t code;
    std::unique_ptr<Acsi::CReqBuffer> (*req)();
    std::unique_ptr<Acsi::CRespBuffer> (*resp)();
    TStatus status;
  };
  SCase cases[] = {
      {Acsi::kFaultLogQueryLogAfter, [] { return std::unique_ptr<Acsi::CReqBuffer>(new Acsi::CFaultLogQueryLogAfterReq(9, 0, 0)); },
       [] { return std::unique_ptr<Acsi::CRespBuffer>(new Acsi::CQueryLogResp); }, kStatusNoFile},
      {Acsi::kFaultLogGetLogStatistic, [] { return std::unique_ptr<Acsi::CReqBuffer>(new Acsi::CFaultLogReq(9)); },
       [] { return std::unique_ptr<Acsi::CRespBuffer>(new Acsi::CGetLogStatisticResp); }, kStatusBadArgument},
      {Acsi::kFaultLogGetLogStatusValues, [] { return std::unique_ptr<Acsi::CReqBuffer>(new Acsi::CFaultLogReq(9)); },
       [] { return std::unique_ptr<Acsi::CRespBuffer>(new Acsi::CGetLogStatusValuesResp); }, kStatusBadArgument},
  };
  for (auto& c : cases) {
    auto call = Acsi::CAcsiBaseData(c.code, 1, c.req(), c.resp());
    EXPECT_EQ(m_Host->HandleAcsi(&call), c.status) << c.code;
    EXPECT_TRUE(call.GetResponse()->IsNegative());
    EXPECT_EQ(call.GetResponse()->GetServiceError(), 3u);
  }
  // Without a request: negative, service error 5.
  auto bare = Acsi::CAcsiBaseData(Acsi::kFaultLogGetLogStatistic, 1, nullptr, std::make_unique<Acsi::CRespBuffer>());
  EXPECT_EQ(m_Host->HandleAcsi(&bare), kStatusOk);
  EXPECT_EQ(bare.GetResponse()->GetServiceError(), 5u);
}

TEST_F(FaultLogTest, StopOnALogWithItsOwnFileFailsButKeepsTheRecord) {
  auto own = std::make_unique<CLogHost>(Descriptor(StringIdOf("Own_Log"), Path("own.log")));
  std::string file = Path("ownfault.log");
  EXPECT_EQ(own->Stop(file.c_str(), 4, Sec(1), Sec(2), false), kStatusBadArgument);
  EXPECT_TRUE(Reported(4296));
  EXPECT_TRUE(own->IsFaultLogPresent(4));
  EXPECT_EQ(own->Stop(nullptr, 4, 0, 0, false), kStatusBadArgument);
}

TEST_F(FaultLogTest, The129thFaultLogIsRefused) {
  for (uint32_t n = 1; n <= 128; ++n) {
    std::string name = "f" + std::to_string(n);
    ASSERT_EQ(m_Host->AddFaultLog(name.c_str(), n), kStatusOk);
  }
  EXPECT_FALSE(Reported(3694));
  EXPECT_EQ(m_Host->AddFaultLog("f129", 129), kStatusOk);
  EXPECT_TRUE(Reported(3694));
  EXPECT_FALSE(m_Host->IsFaultLogPresent(129));
  EXPECT_EQ(m_Host->AddFaultLog(nullptr, 130), kStatusBadArgument);
}

}  // namespace
