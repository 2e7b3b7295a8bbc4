// Application items, the SCL object chain, the start-up error handler, and
// the dispatcher between the two process halves, run over real queues with
// the peer's receive loop in its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "CApplicationItemDispatcher.h"
#include "CDTT_Codec.h"
#include "CDTT_DataProcessor.h"
#include "CDTT_Packer.h"
#include "CDocument.h"
#include "CMessagePort.h"
#include "Types.h"
#include "CStartupErrorHandler.h"
#include "DttRecords.h"
#include "DttTestSupport.h"
#include "SclObject.h"

using namespace FirmwareBase;
using namespace DttTest;

namespace {

TEST(DttItems, DclInstancesGetIdsFrom257AndNamePaths) {
  CDclInstanceBase top(0, 17, nullptr, Sid("LD0"), 1);
  CDclInstanceBase child(0, 21, &top, Sid("LLN0"), 2);
  EXPECT_EQ(top.GetItemId(), 257u);
  EXPECT_EQ(child.GetItemId(), 258u);
  EXPECT_EQ(CApplicationItemRegistry::GetInstance()->Find(258), &child);
  EXPECT_EQ(CApplicationItemRegistry::GetInstance()->Find(0x20000), nullptr);
  char text[64];
  ASSERT_EQ(GetItemPathText(258, text, sizeof text), 0);
  EXPECT_STREQ(text, "[LD0]/[LLN0]");
  char small[6] = "xxxxx";
  EXPECT_EQ(GetItemPathText(258, small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(GetItemPathText(9999, text, sizeof text), -1);
  ASSERT_GT(child.GetNamePathText(text, sizeof text, true), 0);
  EXPECT_STREQ(text, "17[LD0]/21[LLN0]");
  ASSERT_GT(child.GetInstanceText(text, sizeof text), 0);
  EXPECT_STREQ(text, "1/2");
  std::uint32_t category = 99;
  MapItemTypeA(&category, 266);
  EXPECT_EQ(category, 28u);
  MapItemTypeB(&category, 353);
  EXPECT_EQ(category, 19u);
  MapItemTypeB(&category, 1);
  EXPECT_EQ(category, 0u);
}

class CCall : public ISclAcsiCall {
 public:
  explicit CCall(std::uint32_t code) : m_Code(code) {}
  std::uint32_t GetServiceCode() const override { return m_Code; }
  std::uint32_t GetSessionId() const override { return 42; }
  void SetNegativeResponse(std::uint32_t error) override { m_Error = error; }
  std::uint32_t m_Code;
  std::uint32_t m_Error = 0;
};

class CNoSessions : public ISclSessionCheck {
 public:
  bool IsSessionValid(std::uint32_t) override { return false; }
  const char* GetClientName(std::uint32_t) override { return "client A"; }
};

class CObject : public SclObject {
 public:
  using SclObject::SclObject;
  int HandleAcsi(ISclAcsiCall*) override {
    ++m_HandleCalls;
    return 0;
  }
  int m_HandleCalls = 0;
};

TEST(DttItems, RequestsOfUnknownSessionsAreRefusedAndReported) {
  CObject top(0, 266, nullptr, Sid("IED"), 1);
  CObject log(0, 170, &top, Sid("LLN0_History_Log"), 7);
  ASSERT_EQ(log.EvaluateObjRef(), 0);
  EXPECT_FALSE(log.GetObjRef().IsEmpty());
  CNoSessions sessions;
  SetSclSessionCheck(&sessions);
  CCall call(70);
  EXPECT_EQ(log.ProcessAcsi(&call), -1);
  EXPECT_EQ(call.m_Error, 3u);
  EXPECT_EQ(log.m_HandleCalls, 0);
  EXPECT_STREQ(GetAcsiServiceName(70), "SERVICE UNKNOWN");
  EXPECT_STREQ(GetAcsiServiceName(63), "CLEARLOG");
  // The names follow the one ACSI service table.
  EXPECT_STREQ(GetAcsiServiceName(1), "GETSERVERDIRECTORY");
  EXPECT_STREQ(GetAcsiServiceName(44), "SELECT");
  EXPECT_STREQ(GetAcsiServiceName(47), "OPERATE");
  SetSclSessionCheck(nullptr);
  CCall ok(31);
  EXPECT_EQ(log.ProcessAcsi(&ok), 0);
  EXPECT_EQ(log.m_HandleCalls, 1);
}

TEST(DttItems, StartupErrorHandlerKeepsTheFirstSeriousError) {
  CStartupErrorHandler* h = CStartupErrorHandler::GetInstance();
  h->Report(100, 0, 100, 1, "minor %d", 1);
  EXPECT_EQ(h->GetState(), 1);
  h->Report(200, 1, 100, 1, "reboot");
  EXPECT_EQ(h->GetState(), 3);
  EXPECT_EQ(h->GetErrorId(), 200);
  h->Report(300, 0, 100, 1, "later");
  h->Report(400, 6, 100, 0, "not recorded");
  EXPECT_EQ(h->GetState(), 3);
  EXPECT_EQ(h->GetErrorId(), 200);
  h->Merge(2, 500);
  EXPECT_EQ(h->GetState(), 3);
}

class DttDispatcher : public CDataBaseTest {};

// The safe half's receive loop, run until stopped.
class CPeer {
 public:
  explicit CPeer(int type) : m_Dispatcher(CApplicationItemDispatcher::GetDispatcher(type)) {
    m_Thread = std::thread([this] {
      while (!m_Stop) m_Dispatcher->ReceiveOne(50);
    });
  }
  ~CPeer() {
    m_Stop = true;
    m_Thread.join();
  }

 private:
  CApplicationItemDispatcher* m_Dispatcher;
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

class CEcho : public CApplicationItemHandler {
 public:
  int Handle(std::uint8_t* message, int length) override {
    if (length >= 20) DttBytes::Put32(message + 16, DttBytes::U32(message + 16) + 1);
    return 0;
  }
};

class CLongReply : public CApplicationItemHandler {
 public:
  int Handle(std::uint8_t*, int) override { return 0; }
};

TEST_F(DttDispatcher, RequestsGetRepliesAndUnhandledOnesAnErrorReply) {
  static CEcho echo;
  CHandlerRegistry::GetInstance()->Register(&echo, 700);
  CPeer safe(2);
  CPeer vulnerable(0);
  CApplicationItemDispatcher* d = CApplicationItemDispatcher::GetDispatcher(0);
  EXPECT_EQ(d->GetLastSequence(), 16u);

  std::uint8_t message[20] = {};
  DttBytes::Put32(message + 4, 700);
  DttBytes::Put32(message + 16, 41);
  ASSERT_EQ(d->Request(message, sizeof message, 2000), 0);
  EXPECT_EQ(DttBytes::U32(message), 17u | kItemReplyBit);
  EXPECT_EQ(DttBytes::U32(message + 16), 42u);

  // No handler: an error reply comes back at once, not a time-out.
  std::uint8_t unknown[20] = {};
  DttBytes::Put32(unknown + 4, 701);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(d->Request(unknown, sizeof unknown, 5000), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

  // A reply nobody waits for is dropped; the next request gets its own.
  std::uint8_t longRequest[30] = {};
  DttBytes::Put32(longRequest + 4, 700);
  ASSERT_EQ(d->Send(longRequest, 30), 0);  // its reply arrives unasked and is ignored
  std::uint8_t next[20] = {};
  DttBytes::Put32(next + 4, 700);
  EXPECT_EQ(d->Request(next, sizeof next, 2000), 0);

  d->SetLastSequence(0x7FFFFFFF);
  std::uint8_t wrap[20] = {};
  DttBytes::Put32(wrap + 4, 700);
  ASSERT_EQ(d->Request(wrap, sizeof wrap, 2000), 0);
  EXPECT_EQ(DttBytes::U32(wrap), 16u | kItemReplyBit);
}

TEST_F(DttDispatcher, AReplyLongerThanTheCallersBufferIsRefused) {
  CPeer vulnerable(0);
  // This test plays the safe half by hand, to answer with 30 bytes.
  General::CMessagePort fromVulnerable;
  General::CMessagePort toVulnerable;
  ASSERT_EQ(fromVulnerable.Open("/vulnToSafeQueue", kItemMessageMax, 100, 0, Platform::OM_CREATE), 0);
  ASSERT_EQ(toVulnerable.Open("/safeToVulnQueue", kItemMessageMax, 100, 0, Platform::OM_CREATE), 0);
  std::thread peer([&] {
    for (int i = 0; i < 2; ++i) {
      std::uint8_t request[kItemMessageMax];
      const int got = fromVulnerable.Receive(request, sizeof request, 5 * 60);
      if (got < 16) return;
      std::uint8_t reply[30] = {};
      std::memcpy(reply, request, 16);
      DttBytes::Put32(reply, DttBytes::U32(request) | kItemReplyBit);
      toVulnerable.Send(reply, i == 0 ? 30 : 20, 60, false);
    }
  });
  CApplicationItemDispatcher* d = CApplicationItemDispatcher::GetDispatcher(0);
  std::uint8_t message[20] = {};
  DttBytes::Put32(message + 4, 702);
  EXPECT_EQ(d->Request(message, sizeof message, 2000), -1);
  std::uint8_t next[20] = {};
  DttBytes::Put32(next + 4, 702);
  EXPECT_EQ(d->Request(next, sizeof next, 2000), 0);
  peer.join();
}

TEST_F(DttDispatcher, RequestWithoutAPeerEndsAtItsTimeOut) {
  CPeer vulnerable(0);  // replies would arrive here, but nobody answers
  std::uint8_t message[20] = {};
  DttBytes::Put32(message + 4, 700);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CApplicationItemDispatcher::GetDispatcher(0)->Request(message, sizeof message, 300), -1);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(DttDispatcher, DataBaseReadyAttachesThePeerToTheSharedRegion) {
  Orvanta::Korvelan::Scl::CDocument document;
  ASSERT_TRUE(FeedBuilder(document, DataPath("sample.scd"), false));
  ASSERT_EQ(CDTT_Packer::GetInstance()->MoveToSharedData(), 0);
  CDTT_Codec* codec = CDTT_Codec::GetInstance();
  std::uint8_t wrongSize[24] = {};
  DttBytes::Put32(wrongSize + 16, 1);
  EXPECT_EQ(codec->Receive(wrongSize, 24), -1);
  EXPECT_FALSE(CDTT_DataProcessor::GetInstance()->IsLoaded());

  CPeer safe(2);
  CPeer vulnerable(0);
  ASSERT_EQ(codec->SendDataBaseReady(2000), 0);
  EXPECT_TRUE(CDTT_DataProcessor::GetInstance()->IsLoaded());
  SDTT_DOType t;
  std::uint16_t index = 0;
  EXPECT_TRUE(CDTT_DataProcessor::GetInstance()->FindDOType(Sid("T_SPS"), t, index));
  // A second announcement is refused by the attached receiver; it stays loaded.
  std::uint8_t again[20] = {};
  DttBytes::Put32(again + 4, CDTT_Codec::kMessageId);
  DttBytes::Put32(again + 16, 1);
  EXPECT_EQ(codec->Receive(again, 20), -1);
  EXPECT_TRUE(CDTT_DataProcessor::GetInstance()->IsLoaded());
}

}  // namespace
