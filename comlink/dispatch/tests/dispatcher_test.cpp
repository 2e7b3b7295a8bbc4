// The service dispatcher against the main board's ACSI server over loopback.
#include <gtest/gtest.h>

#include <atomic>

#include "AcsiCalls.h"
#include "AcsiServiceTable.h"
#include "ServiceTestSupport.h"

using namespace IEC61850;
using namespace ServiceTest;
using KOR_COM::CIEC61850ServiceDispatcher;

namespace {

// Counts its calls and deletes the record, as a sink must.
class CCountingSink : public IServiceResp {
 public:
  int IndRespHandler(CAcsiBaseData* record) override {
    m_Error = record->GetResponseObject()->GetServiceError();
    m_Negative = record->GetResponseObject()->IsNegative();
    record->Unlock();
    delete record;
    ++m_Calls;
    return 0;
  }
  std::atomic<int> m_Calls{0};
  std::atomic<int> m_Error{-1};
  std::atomic<bool> m_Negative{false};
};

class Dispatcher : public ::testing::Test, public CServiceFixture {
 protected:
  void TearDown() override { KOR_COM::AcsiProxySetAllocator(nullptr); }

  CRespBufferPtr<CRespBuffer> SetValues(int timeoutMs) {
    CValueList values;
    return AcsiSetDataValues(3, ComlinkTest::PathOfLength(6), ComlinkTest::StringId("ST"), values, timeoutMs, 0);
  }
};

KOR_COM::CProxyManagedItem* NoMemory(std::uint32_t, std::uint64_t, std::uint32_t) { return nullptr; }

}  // namespace

TEST_F(Dispatcher, StartupInitialisesAndStartsOnceAndInstallsTheSubmission) {
  EXPECT_EQ(CIEC61850ServiceDispatcher::GetInstance().GetState(), CIEC61850ServiceDispatcher::eStarted);
  EXPECT_EQ(CIEC61850ServiceDispatcher::GetInstance().Startup(), -1);
  EXPECT_EQ(CIEC61850ServiceDispatcher::GetInstance().Init(), -1);
  EXPECT_EQ(AcsiGetServiceAccess(), &CIEC61850ServiceDispatcher::GetInstance());
  // Registered at the ComBase once, under id 3.
  EXPECT_EQ(ComBase::GetDispatcherObserver(),
            static_cast<IEC61850::IServiceAccess*>(&CIEC61850ServiceDispatcher::GetInstance()));
}

TEST_F(Dispatcher, ForwardedCallCarriesTheMainBoardsAnswerBackToTheCaller) {
  Answer(kAcsiSetDataValues, PlainAnswer(0, false));
  ASSERT_TRUE(StartBoth());
  CRespBufferPtr<CRespBuffer> ok = SetValues(2000);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->GetServiceError(), 0);
  EXPECT_FALSE(ok->IsNegative());

  Answer(kAcsiSetDataValues, PlainAnswer(7, true));
  CRespBufferPtr<CRespBuffer> negative = SetValues(2000);
  EXPECT_EQ(negative->GetServiceError(), 7);
  EXPECT_TRUE(negative->IsNegative());
  Bytes request;
  ASSERT_TRUE(m_Server.WaitTelegram(KOR_COM::SCSM::kTypeSetValues, request, 1000));
  EXPECT_EQ(request[26], 3);  // the caller's session id travels
  EXPECT_TRUE(WaitFor(ListsEmpty));
}

TEST_F(Dispatcher, OwnSinkIsCalledOnceWithTheAnswer) {
  Answer(kAcsiSetDataValues, PlainAnswer(5, true));
  ASSERT_TRUE(StartBoth());
  CCountingSink sink;
  CAcsiData* record = CAcsiData::Create(kAcsiSetDataValues, &sink);
  ASSERT_NE(record, nullptr);
  record->GetRequest()->SetObjectReference(ComlinkTest::PathOfLength(6));
  ASSERT_EQ(CIEC61850ServiceDispatcher::GetInstance().Submit(record), 0);
  ASSERT_TRUE(WaitFor([&] { return sink.m_Calls.load() == 1; }));
  EXPECT_EQ(sink.m_Error.load(), 5);
  EXPECT_TRUE(sink.m_Negative.load());
  EXPECT_TRUE(WaitFor(ListsEmpty));
  EXPECT_EQ(sink.m_Calls.load(), 1);
}

// Refusals: nothing is sent, the sink is not called, the record stays with
// the submitter, and nothing is left listed once it is deleted.
TEST_F(Dispatcher, RefusedCallsCarryTheirErrorAndSendNothing) {
  ASSERT_TRUE(StartBoth());
  struct SCase {
    const char* name;
    std::int32_t code;
    std::function<void(CAcsiData*)> prepare;
    std::int32_t error;
  } cases[] = {
      {"not served by the main board", kAcsiGetDataValues, [](CAcsiData*) {}, kAcsiNotServed},
      {"submitted twice", kAcsiSetDataValues,
       [](CAcsiData* r) { r->SetOwner(&KOR_COM::CRequestManager::GetInstance()); }, kAcsiFailed},
      {"no memory for the pairing", kAcsiSetDataValues,
       [](CAcsiData*) { KOR_COM::AcsiProxySetAllocator(&NoMemory); }, kAcsiNoMemory},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCountingSink sink;
    CAcsiData* record = CAcsiData::Create(c.code, &sink);
    ASSERT_NE(record, nullptr);
    c.prepare(record);
    EXPECT_EQ(CIEC61850ServiceDispatcher::GetInstance().Submit(record), 1);
    EXPECT_EQ(record->GetResponseObject()->GetServiceError(), c.error);
    EXPECT_TRUE(record->GetResponseObject()->IsNegative());
    KOR_COM::AcsiProxySetAllocator(nullptr);
    delete record;
    EXPECT_EQ(sink.m_Calls.load(), 0);
    EXPECT_TRUE(ListsEmpty());
  }
  Bytes request;
  EXPECT_FALSE(m_Server.WaitTelegram(KOR_COM::SCSM::kTypeSetValues, request, 200));
}

TEST_F(Dispatcher, LinkNotRunningRefusesWith11AndLeavesNothingListed) {
  CCountingSink sink;
  CAcsiData* record = CAcsiData::Create(kAcsiSetDataValues, &sink);
  ASSERT_EQ(CIEC61850ServiceDispatcher::GetInstance().Submit(record), 1);
  EXPECT_EQ(record->GetResponseObject()->GetServiceError(), kAcsiNotServed);
  EXPECT_TRUE(record->GetResponseObject()->IsNegative());
  EXPECT_EQ(KOR_COM::AcsiProxyCount(), 0u);
  EXPECT_EQ(KOR_COM::CLocRequestMngr::GetInstance().GetCount(), 0u);
  delete record;
  EXPECT_TRUE(ListsEmpty());
}

TEST_F(Dispatcher, TimedOutCallerKeepsItsErrorWhileTheLateAnswerEndsTheRecord) {
  Answer(kAcsiSetDataValues, PlainAnswer(0, false));
  ASSERT_TRUE(StartBoth());
  m_Server.SetFault({MainBoard::CAcsiServer::eLate, 300, 0, 1});
  CRespBufferPtr<CRespBuffer> late = SetValues(50);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->GetServiceError(), kAcsiFailed);
  EXPECT_FALSE(late->IsNegative());
  // The late answer arrives, is handed back and frees record, copy and pairing.
  EXPECT_FALSE(ListsEmpty());
  ASSERT_TRUE(WaitFor(ListsEmpty));
  EXPECT_EQ(late->GetServiceError(), kAcsiFailed);
  // The next call goes through.
  CRespBufferPtr<CRespBuffer> next = SetValues(2000);
  EXPECT_EQ(next->GetServiceError(), 0);
}

TEST_F(Dispatcher, AnswerWithoutPairingIsDroppedWithoutCallingASink) {
  CCountingSink sink;
  CAcsiData* record = CAcsiData::Create(kAcsiSetDataValues, &sink);
  auto* copy = new CAcsiClientData(kAcsiSetDataValues, &KOR_COM::CClientRespHandler::GetInstance());
  CopyCallToClientData(copy, record, 0);
  EXPECT_EQ(KOR_COM::CClientRespHandler::GetInstance().RespHandler(copy), 1);
  EXPECT_EQ(sink.m_Calls.load(), 0);
  EXPECT_NE(record->GetRequest(), nullptr);  // still the record's
  delete record;
}

TEST_F(Dispatcher, LinkWithoutFreePairingSlotRefusesWith13AndLinkLossEndsTheCallInFlight) {
  Answer(kAcsiSetDataValues, PlainAnswer(0, false));
  m_Server.SetFault({MainBoard::CAcsiServer::eDrop, 0, 0, -1});
  auto settings = Settings();
  settings.maxInFlight = 1;
  ASSERT_TRUE(StartBoth(settings));
  CCountingSink first, second;
  CAcsiData* inFlight = CAcsiData::Create(kAcsiSetDataValues, &first);
  inFlight->GetRequest()->SetObjectReference(ComlinkTest::PathOfLength(6));
  ASSERT_EQ(CIEC61850ServiceDispatcher::GetInstance().Submit(inFlight), 0);
  CAcsiData* refused = CAcsiData::Create(kAcsiSetDataValues, &second);
  refused->GetRequest()->SetObjectReference(ComlinkTest::PathOfLength(6));
  EXPECT_EQ(CIEC61850ServiceDispatcher::GetInstance().Submit(refused), 1);
  EXPECT_EQ(refused->GetResponseObject()->GetServiceError(), kAcsiNoMemory);
  EXPECT_TRUE(refused->GetResponseObject()->IsNegative());
  delete refused;
  EXPECT_EQ(KOR_COM::AcsiProxyCount(), 1u);
  // Stopping the link ends the call in flight with 12 through its sink.
  m_Client.Stop();
  ASSERT_TRUE(WaitFor([&] { return first.m_Calls.load() == 1; }));
  EXPECT_EQ(first.m_Error.load(), kAcsiFailed);
  EXPECT_TRUE(first.m_Negative.load());
  EXPECT_TRUE(WaitFor(ListsEmpty));
  EXPECT_EQ(second.m_Calls.load(), 0);
}
