// The ComBase registry: ids, and who is told when.
#include <gtest/gtest.h>

#include "ComBase.h"
#include "InProcessHost.h"

namespace {
class CCounting : public KOR_COM::Types::CObserverBase {
 public:
  CCounting(const char* name, std::int32_t id) : CObserverBase(name, id) {}
  void Notify(std::int32_t, std::int32_t) override { ++m_Notified; }
  int m_Notified = 0;
};

class ComBaseRegistry : public ::testing::Test {
 protected:
  void SetUp() override { Host::BindInProcess(Host::SHostSettings::ForTests()); }
};
}  // namespace

TEST_F(ComBaseRegistry, PartnersAreToldOnceWhicheverRegistersFirst) {
  CCounting scsm("SCSM", 2), dispatcher("Dispatcher", 3), dnp("DNP3", 1), late("Late", 2);
  EXPECT_EQ(ComBase::RegisterObserver(&scsm, 3, 0), 0);
  EXPECT_EQ(scsm.m_Notified, 0);
  EXPECT_EQ(ComBase::RegisterObserver(&dispatcher, 0, 0), 0);
  EXPECT_EQ(scsm.m_Notified, 1);
  EXPECT_EQ(dispatcher.m_Notified, 0);  // partner 0: never told
  // Registered after its partner: told in its own registration's pass.
  EXPECT_EQ(ComBase::RegisterObserver(&dnp, 3, 0), 0);
  EXPECT_EQ(dnp.m_Notified, 1);
  EXPECT_EQ(ComBase::RegisterObserver(&late, 3, 0), 0);
  EXPECT_EQ(scsm.m_Notified, 1);
  EXPECT_EQ(late.m_Notified, 1);

  for (CCounting* o : {&scsm, &dispatcher, &dnp, &late}) EXPECT_EQ(ComBase::UnregisterObserver(o), 0);
  EXPECT_EQ(ComBase::UnregisterObserver(&scsm), -1);
  EXPECT_EQ(ComBase::GetDispatcherObserver(), nullptr);
}

TEST_F(ComBaseRegistry, IdsOutsideTheMaskAndNullAreRefused) {
  CCounting seven("Seven", 7), eight("Eight", 8);
  EXPECT_EQ(ComBase::RegisterObserver(nullptr, 0, 0), -1);
  EXPECT_EQ(ComBase::RegisterObserver(&eight, 0, 0), -2);
  EXPECT_EQ(ComBase::RegisterObserver(&seven, 0, 0), 0);
  EXPECT_EQ(ComBase::UnregisterObserver(&seven), 0);
}
