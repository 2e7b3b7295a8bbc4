// The module base's writes to the main board (health objects, RDY, swRev)
// against a service access that answers as the main board would: a write the
// main board refused is reported and counts as failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "CAcsiData.h"
#include "CModBase.h"
#include "CRespBuffer.h"
#include "HealthObjMngr.h"
#include "InProcessHost.h"

using namespace KOR_COM::ModBase;

namespace {
// Answers every call at once: accepted, refused with a service error, or not at all.
class CAnsweringAccess : public IEC61850::IServiceAccess {
 public:
  enum EMode { kAccept, kRefuse, kSilent };
  EMode m_Mode = kAccept;
  int m_Calls = 0;
  std::vector<std::thread> m_Threads;
  ~CAnsweringAccess() override {
    for (std::thread& t : m_Threads) t.join();
  }
  int Submit(IEC61850::CAcsiBaseData* record) override {
    ++m_Calls;
    if (m_Mode == kSilent) return 1;
    IEC61850::CRespBuffer* response = record->GetResponseObject();
    if (m_Mode == kRefuse && response != nullptr) {
      *response->GetServiceErrorRef() = 3;
      response->SetNegative(true);
    }
    // The sink waits until the caller waits, as with the real dispatcher.
    m_Threads.emplace_back([record] { static_cast<IEC61850::CAcsiData*>(record)->GetSink()->IndRespHandler(record); });
    return 0;
  }
};

class ModBaseWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.runDirectory = (std::filesystem::temp_directory_path() /
                             ("modbase_writes_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(settings.runDirectory);
    Host::BindInProcess(settings);
    IEC61850::AcsiSetServiceAccess(&m_Access);
  }
  void TearDown() override { IEC61850::AcsiSetServiceAccess(nullptr); }
  CAnsweringAccess m_Access;
};
}  // namespace

TEST_F(ModBaseWrites, HealthWriteCountsOnlyWhenTheMainBoardTookIt) {
  HealthObjMngr health("1/1/3");
  ASSERT_TRUE(health.AddChannelHealth(1, "900/2"));
  m_Access.m_Mode = CAnsweringAccess::kAccept;
  EXPECT_TRUE(health.SetChannelHealth(0, "900/2", 1, 1, 0));
  m_Access.m_Mode = CAnsweringAccess::kRefuse;
  EXPECT_FALSE(health.SetChannelHealth(0, "900/2", 1, 2, 0));
  m_Access.m_Mode = CAnsweringAccess::kSilent;
  EXPECT_FALSE(health.SetModuleHealth(0, "1/1/3", 1, 0));
  EXPECT_GE(m_Access.m_Calls, 2);
}

TEST_F(ModBaseWrites, ReadinessNeedsModuleChannelAndEveryProtocol) {
  HealthObjMngr health("1/1/3");
  ASSERT_TRUE(health.AddChannelHealth(1, "900/2"));
  EXPECT_FALSE(health.AddProtocolHealth(2, 7, "1/1/4"));  // channel 2 has no FN object
  ASSERT_TRUE(health.AddProtocolHealth(1, 7, "1/1/4"));
  ASSERT_TRUE(health.AddProtocolHealth(1, 8, "1/1/5"));
  health.SetModuleHealth(0, "", 1, 0);
  EXPECT_FALSE(health.AllSet());  // channel value 0
  health.SetChannelHealth(0, "", 1, 1, 0);
  EXPECT_FALSE(health.AllSet());  // protocols not set
  ASSERT_NE(health.SetProtocolHealth(7, 1, "", 2, 0), nullptr);
  ASSERT_NE(health.SetProtocolHealth(8, 1, "", 1, 0), nullptr);
  EXPECT_EQ(health.SetProtocolHealth(9, 1, "", 1, 0), nullptr);
  EXPECT_TRUE(health.AllSet());
  EXPECT_EQ(health.Aggregate(), 2);
}

TEST_F(ModBaseWrites, SwRevRefusedByTheMainBoardIsAFailure) {
  CModBase* base = CModBase::GetInstance();
  EXPECT_FALSE(base->sendSwRev("1/1/9", nullptr));
  m_Access.m_Mode = CAnsweringAccess::kAccept;
  EXPECT_TRUE(base->sendSwRev("1/1/9", "01.02.03"));
  m_Access.m_Mode = CAnsweringAccess::kRefuse;
  EXPECT_FALSE(base->sendSwRev("1/1/9", "01.02.03"));
  m_Access.m_Mode = CAnsweringAccess::kSilent;
  EXPECT_FALSE(base->sendSwRev("1/1/9", "01.02.03"));
}

TEST_F(ModBaseWrites, SetHealthRefusesBadArgumentsAtOnce) {
  CModBase* base = CModBase::GetInstance();
  for (auto [channel, value] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 4}}) {
    EXPECT_FALSE(base->setHealth(5, channel, value, 0));
  }
  EXPECT_FALSE(base->setHealth(0, 1, 1, 0));
  EXPECT_EQ(m_Access.m_Calls, 0);
}
