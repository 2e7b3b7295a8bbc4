// Command termination and the asynchronous operate against the main
// board's ACSI server over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "AcsiServiceTable.h"
#include "CAsyncOperate.h"
#include "CStartupClient.h"
#include "ComOs.h"
#include "HostOutput.h"
#include "ServiceTestSupport.h"

using namespace IEC61850;
using namespace ServiceTest;
using MainBoard::CAcsiServer;

namespace {

// A session slot as the operation sees it.
class CTestSession : public IOperateSession {
 public:
  explicit CTestSession(std::uint32_t timeoutSeconds) : m_Timeout(timeoutSeconds) {}
  bool IsValid() const override { return m_Valid; }
  bool IsValidFor(std::uint32_t id) const override { return m_Valid && id == 9; }
  std::int32_t GetSessionId() const override { return 9; }
  std::uint32_t GetTimeoutSeconds() const override { return m_Timeout; }
  ISessionVar* FindSessionVar(const char* name) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (CAsyncOperate* op : m_Ops)
      if (std::string(op->GetName()) == name) return op;
    return nullptr;
  }
  bool AddSessionVar(ISessionVar* variable) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Ops.push_back(dynamic_cast<CAsyncOperate*>(variable));
    return true;
  }
  void RemoveSessionVar(ISessionVar* variable) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::erase(m_Ops, dynamic_cast<CAsyncOperate*>(variable));
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Ops.size();
  }
  bool m_Valid = true;
  std::uint32_t m_Timeout;
  std::mutex m_Mutex;
  std::vector<CAsyncOperate*> m_Ops;
};

// Records the callback slots in the order they come.
class CRecordingCallback : public IAsyncOperateCB {
 public:
  void OnOperate(const tAsyncOpResult* r) override { Add('O', *r); }
  void OnProcessCmdTerm(const tAsyncOpResult* r) override { Add('T', *r); }
  void OnDelete(std::uint8_t) override { Add('D', tAsyncOpResult()); }
  std::string Order() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Order;
  }
  tAsyncOpResult Last(char slot) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return slot == 'O' ? m_Operate : m_CmdTerm;
  }

 private:
  void Add(char slot, const tAsyncOpResult& r) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Order += slot;
    if (slot == 'O') m_Operate = r;
    if (slot == 'T') m_CmdTerm = r;
  }
  std::mutex m_Mutex;
  std::string m_Order;
  tAsyncOpResult m_Operate, m_CmdTerm;
};

Bytes ControlAnswer(bool positive, std::int32_t addCause, bool cmdTermFollows, std::uint32_t regId = 0) {
  CCtlModelResp response;
  response.SetResult(0, !positive);
  response.SetAddCause(addCause);
  response.SetCmdTerm(cmdTermFollows);
  response.SetCmdTermRegId(regId);
  return ComlinkTest::Serialise(response);
}

class AsyncOperate : public ::testing::Test, public CServiceFixture {
 protected:
  void SetUp() override { CCmdTermReceiver::GetInstance().Attach(m_Client); }
  void TearDown() override {
    CCmdTermReceiver::GetInstance().Detach(m_Client);
    AcsiCmdTermSetAllocator(nullptr);
  }

  // OPERATE is answered with the given body; the registration id of the
  // last request is kept.
  void AnswerOperate(const Bytes& body) {
    m_Server.SetHandler(kAcsiOperate, [this, body](const CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out,
                                                    std::uint8_t&) {
      CCtlModelReq request;
      int position = KOR_COM::SCSM::kAcsiHeaderSize;
      if (request.Read(r.telegram.data(), static_cast<int>(r.telegram.size()), &position) == 0) {
        m_RegId = request.GetCmdTermRegId();
        m_Test = request.GetTest();
      }
      ++m_Operates;
      out = body;
      return true;
    });
  }
  tAsyncOpResult Operate(int timeLimitMs, IAsyncOperateCB* callback) {
    SOrigin origin;
    origin.m_OrCat = 3;
    return CAsyncOperate::Operate(&m_Session, m_Ref, SCtlVal{}, origin, 1, 0, 0, 0, timeLimitMs, callback);
  }
  bool SendCmdTerm(bool positive, std::int32_t addCause) {
    return m_Server.SendCommandTermination(kAcsiCommandTermination,
                                           ControlAnswer(positive, addCause, false, m_RegId.load()));
  }

  CTestSession m_Session{30};
  tCompressedPath m_Ref = ComlinkTest::PathOfLength(8);
  std::atomic<std::uint32_t> m_RegId{0};
  std::atomic<int> m_Operates{0};
  std::atomic<bool> m_Test{false};
};

SCmdTermProcessor* NoMemory(ICmdTermHandler*, std::uint32_t) { return nullptr; }

}  // namespace

TEST(AsyncOpResult, NewRecordAndSettersWriteTheFourWords) {
  tAsyncOpResult r;
  EXPECT_EQ(r.m_State, SS_NotSet);
  EXPECT_EQ(r.m_Kind, 0);
  EXPECT_EQ(r.m_AddCause, 17);
  EXPECT_EQ(r.m_ServiceError, 0);
  tAsyncOpResult e;
  e.SetServiceError(11);
  r.Assign(e);
  EXPECT_EQ(r.m_State, SS_Error);
  EXPECT_EQ(r.m_Kind, tAsyncOpResult::kServiceError);
  EXPECT_EQ(r.m_ServiceError, 11);
  r.SetAddCause(27);
  EXPECT_EQ(r.m_Kind, tAsyncOpResult::kAddCause);
  r.SetPositive();
  EXPECT_EQ(r.m_State, SS_Completed);
  EXPECT_EQ(r.m_Kind, tAsyncOpResult::kPositive);
}

namespace {
// Counts its terminations; may unregister itself while it runs.
class CCountingHandler : public ICmdTermHandler {
 public:
  void ProcessCmdTerm(CCtlModelResp* cmdTerm) override {
    ++m_Calls;
    m_AddCause = cmdTerm->GetAddCause();
    if (m_UnregisterSelf) CRegister4CmdTerm::GetInstance().Unregister(m_Id);
  }
  std::atomic<int> m_Calls{0};
  std::int32_t m_AddCause = 0;
  bool m_UnregisterSelf = false;
  std::uint32_t m_Id = 0;
};
}  // namespace

TEST(CmdTermRegistry, OneIdPerHandlerAndTerminationsReachOnlyRegisteredIds) {
  CRegister4CmdTerm& registry = CRegister4CmdTerm::GetInstance();
  CCountingHandler a, b;
  a.m_Id = registry.Register(&a);
  b.m_Id = registry.Register(&b);
  EXPECT_NE(a.m_Id, 0u);
  EXPECT_NE(a.m_Id, b.m_Id);
  EXPECT_EQ(registry.Register(&a), a.m_Id);

  CCtlModelResp cmdTerm;
  cmdTerm.SetAddCause(9);
  AcsiCmdTermDispatch(a.m_Id, &cmdTerm);
  AcsiCmdTermDispatch(0, &cmdTerm);
  AcsiCmdTermDispatch(0x7FFF0000u, &cmdTerm);
  EXPECT_EQ(a.m_Calls.load(), 1);
  EXPECT_EQ(a.m_AddCause, 9);
  EXPECT_EQ(b.m_Calls.load(), 0);

  // A handler may unregister itself while it runs; later ones find nothing.
  b.m_UnregisterSelf = true;
  AcsiCmdTermDispatch(b.m_Id, &cmdTerm);
  AcsiCmdTermDispatch(b.m_Id, &cmdTerm);
  EXPECT_EQ(b.m_Calls.load(), 1);
  registry.Unregister(a.m_Id);
  AcsiCmdTermDispatch(a.m_Id, &cmdTerm);
  EXPECT_EQ(a.m_Calls.load(), 1);
  EXPECT_EQ(AcsiCmdTermCount(), 0u);
}

namespace {
// Stays inside its call until released.
class CBlockingHandler : public ICmdTermHandler {
 public:
  void ProcessCmdTerm(CCtlModelResp*) override {
    m_Entered = true;
    WaitFor([&] { return m_Release.load(); }, 10000);
    m_Returned = true;
  }
  std::atomic<bool> m_Entered{false}, m_Release{false}, m_Returned{false};
};

struct STaskCall {
  std::function<void()> body;
  std::atomic<bool> done{false};
  static void Entry(void* self) {
    auto* call = static_cast<STaskCall*>(self);
    call->body();
    call->done = true;
  }
  bool Spawn(const char* name) { return ComMessages::SpawnTask(name, &STaskCall::Entry, this) != 0; }
};
}  // namespace

// While one handler runs, the registry is free for every other task; a
// removal of the running handler from another task returns only after
// the call has.
TEST(CmdTermRegistry, HandlerRunsWithoutTheLockAndItsRemovalWaitsForTheCall) {
  CRegister4CmdTerm& registry = CRegister4CmdTerm::GetInstance();
  CBlockingHandler blocking;
  const std::uint32_t blockingId = registry.Register(&blocking);
  CCtlModelResp cmdTerm;
  STaskCall dispatch{[&] { AcsiCmdTermDispatch(blockingId, &cmdTerm); }};
  ASSERT_TRUE(dispatch.Spawn("tTestDispatch"));
  ASSERT_TRUE(WaitFor([&] { return blocking.m_Entered.load(); }));

  CCountingHandler other;
  STaskCall meanwhile{[&] {
    other.m_Id = registry.Register(&other);
    AcsiCmdTermDispatch(other.m_Id, &cmdTerm);
    registry.Unregister(other.m_Id);
  }};
  ASSERT_TRUE(meanwhile.Spawn("tTestMeanwhile"));
  const bool free = WaitFor([&] { return meanwhile.done.load(); }, 2000);

  STaskCall removal{[&] { registry.Unregister(blockingId); }};
  ASSERT_TRUE(removal.Spawn("tTestRemoval"));
  EXPECT_FALSE(WaitFor([&] { return removal.done.load(); }, 200));  // the call still runs
  blocking.m_Release = true;
  ASSERT_TRUE(WaitFor([&] { return removal.done.load() && dispatch.done.load() && meanwhile.done.load(); }));
  EXPECT_TRUE(free);
  EXPECT_EQ(other.m_Calls.load(), 1);
  EXPECT_TRUE(blocking.m_Returned.load());
  // Gone: a further termination for the id reaches nobody.
  blocking.m_Entered = false;
  AcsiCmdTermDispatch(blockingId, &cmdTerm);
  EXPECT_FALSE(blocking.m_Entered.load());
  EXPECT_EQ(AcsiCmdTermCount(), 0u);
}

TEST(CmdTermRegistry, ReceivedTelegramIsReadAfterTheLinkHeaderAndACutOneIsDropped) {
  CCountingHandler handler;
  handler.m_Id = CRegister4CmdTerm::GetInstance().Register(&handler);
  Bytes telegram(KOR_COM::SCSM::kLinkHeaderSize, 0);
  const Bytes body = ControlAnswer(false, 12, false, handler.m_Id);
  telegram.insert(telegram.end(), body.begin(), body.end());
  CCmdTermReceiver::GetInstance().Receive(telegram.data(), static_cast<std::uint32_t>(telegram.size() - 1));
  EXPECT_EQ(handler.m_Calls.load(), 0);
  CCmdTermReceiver::GetInstance().Receive(telegram.data(), static_cast<std::uint32_t>(telegram.size()));
  EXPECT_EQ(handler.m_Calls.load(), 1);
  EXPECT_EQ(handler.m_AddCause, 12);
  CRegister4CmdTerm::GetInstance().Unregister(handler.m_Id);
}

TEST_F(AsyncOperate, ControlWithCommandTerminationDeliversBothOutcomesAndEndsTheObject) {
  AnswerOperate(ControlAnswer(true, 0, true));
  ASSERT_TRUE(StartBoth());
  CRecordingCallback callback;
  const std::uint32_t before = AcsiCmdTermCount();
  const tAsyncOpResult first = Operate(0, &callback);
  EXPECT_EQ(first.m_State, SS_Error);  // time limit 0: the outcome comes later
  EXPECT_EQ(first.m_AddCause, 27);
  ASSERT_TRUE(WaitFor([&] { return callback.Order() == "O"; }));
  EXPECT_EQ(callback.Last('O').m_Kind, tAsyncOpResult::kPositive);
  EXPECT_EQ(m_Session.Count(), 1u);  // kept for the CommandTermination
  EXPECT_NE(m_RegId.load(), 0u);
  EXPECT_EQ(AcsiCmdTermCount(), before + 1);

  // A second operate while the first waits for its termination is busy.
  EXPECT_EQ(Operate(0, &callback).m_AddCause, 7);

  ASSERT_TRUE(SendCmdTerm(true, 0));
  ASSERT_TRUE(WaitFor([&] { return callback.Order() == "ODT"; }));
  EXPECT_EQ(callback.Last('T').m_Kind, tAsyncOpResult::kPositive);
  EXPECT_EQ(m_Session.Count(), 0u);
  EXPECT_EQ(AcsiCmdTermCount(), before);
  EXPECT_EQ(m_Operates.load(), 1);
  EXPECT_TRUE(WaitFor(ListsEmpty));
}

TEST_F(AsyncOperate, NegativeResponseDeletesTheObjectBeforeItsOutcomeIsDelivered) {
  AnswerOperate(ControlAnswer(false, 5, false));
  ASSERT_TRUE(StartBoth());
  // The answer comes after the Operate call has returned, so the response's
  // step is the last use of the object and deletes it before it reports.
  // (Had the answer overtaken the call's end, the call would delete it
  // afterwards: "OD".)
  m_Server.SetFault({CAcsiServer::eLate, 100, 0, 1});
  CRecordingCallback callback;
  Operate(0, &callback);
  ASSERT_TRUE(WaitFor([&] { return callback.Order().size() == 2; }));
  EXPECT_EQ(callback.Order(), "DO");
  EXPECT_EQ(callback.Last('O').m_Kind, tAsyncOpResult::kAddCause);
  EXPECT_EQ(callback.Last('O').m_AddCause, 5);
  EXPECT_EQ(m_Session.Count(), 0u);
  EXPECT_EQ(AcsiCmdTermCount(), 0u);
}

// An answer at once races the end of the Operate call: whichever use of
// the object ends last deletes it, exactly once, and the outcome reaches
// the callback unchanged (ASan sees any use of a deleted object).
TEST_F(AsyncOperate, AnswerOvertakingTheCallerEndsTheObjectOnce) {
  AnswerOperate(ControlAnswer(false, 5, false));
  ASSERT_TRUE(StartBoth());
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    CRecordingCallback callback;
    const tAsyncOpResult r = Operate(0, &callback);
    EXPECT_EQ(r.m_AddCause, 27);
    ASSERT_TRUE(WaitFor([&] { return callback.Order().size() == 2; }));
    const std::string order = callback.Order();
    EXPECT_TRUE(order == "DO" || order == "OD") << order;
    EXPECT_EQ(callback.Last('O').m_AddCause, 5);
    EXPECT_TRUE(WaitFor([&] { return m_Session.Count() == 0; }));
  }
  EXPECT_EQ(AcsiCmdTermCount(), 0u);
}

TEST_F(AsyncOperate, WaitedOperateReturnsTheResponse) {
  AnswerOperate(ControlAnswer(true, 0, false));
  ASSERT_TRUE(StartBoth());
  const tAsyncOpResult r = Operate(2000, nullptr);
  EXPECT_EQ(r.m_State, SS_Completed);
  EXPECT_EQ(r.m_Kind, tAsyncOpResult::kPositive);
  EXPECT_EQ(m_Session.Count(), 0u);
}

TEST_F(AsyncOperate, CommandTerminationThatNeverComesEndsWithinItsBound) {
  m_Session.m_Timeout = 6;  // bound 6 * 1000 / 2 - 2000 = 1000 ms
  AnswerOperate(ControlAnswer(true, 0, true));
  ASSERT_TRUE(StartBoth());
  EXPECT_EQ(Operate(2000, nullptr).m_Kind, tAsyncOpResult::kPositive);
  ASSERT_EQ(m_Session.Count(), 1u);
  const auto start = std::chrono::steady_clock::now();
  const tAsyncOpResult r = CAsyncOperate::CommandTermination(&m_Session, m_Ref, -1, nullptr, false);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.m_State, SS_Error);
  EXPECT_EQ(r.m_AddCause, 28);
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  EXPECT_EQ(m_Session.Count(), 0u);  // given up and deleted
  EXPECT_EQ(AcsiCmdTermCount(), 0u);
  // The late termination finds no registration.
  ASSERT_TRUE(SendCmdTerm(true, 0));
  EXPECT_TRUE(m_Client.IsConnected());
}

TEST_F(AsyncOperate, CallbackOnlyOperateWhoseTerminationNeverComesIsEndedByTheNextOperate) {
  m_Session.m_Timeout = 5;  // bound 500 ms
  AnswerOperate(ControlAnswer(true, 0, true));
  ASSERT_TRUE(StartBoth());
  CRecordingCallback callback;
  Operate(0, &callback);
  ASSERT_TRUE(WaitFor([&] { return callback.Order() == "O"; }));
  const auto answered = std::chrono::steady_clock::now();
  const tAsyncOpResult busy = Operate(0, &callback);
  if (std::chrono::steady_clock::now() - answered < std::chrono::milliseconds(400)) {
    EXPECT_EQ(busy.m_AddCause, 7);  // within the bound: busy
  }
  ASSERT_TRUE(WaitFor(
      [&] {
        Operate(0, &callback);
        return callback.Order().find('T') != std::string::npos;
      },
      3000));
  EXPECT_EQ(callback.Order().substr(0, 3), "ODT");
  EXPECT_EQ(callback.Last('T').m_AddCause, 28);
  // The next operate went out as a new call; its answer announces a
  // CommandTermination too, which ends it. The test ends only when both
  // have reached the object, which refers to this session and callback.
  ASSERT_TRUE(WaitFor([&] { return callback.Order() == "ODTO"; }));
  EXPECT_EQ(m_Operates.load(), 2);
  ASSERT_TRUE(SendCmdTerm(true, 0));
  ASSERT_TRUE(WaitFor([&] { return callback.Order() == "ODTODT"; }));
  EXPECT_EQ(m_Session.Count(), 0u);
}

TEST_F(AsyncOperate, FailedCommandTerminationRegistrationFailsTheOperateAndSendsNothing) {
  AnswerOperate(ControlAnswer(true, 0, true));
  ASSERT_TRUE(StartBoth());
  AcsiCmdTermSetAllocator(&NoMemory);
  CRecordingCallback callback;
  const tAsyncOpResult r = Operate(2000, &callback);
  EXPECT_EQ(r.m_State, SS_Error);
  EXPECT_EQ(r.m_Kind, tAsyncOpResult::kServiceError);
  EXPECT_EQ(r.m_ServiceError, 15);
  EXPECT_EQ(callback.Order(), "D");
  EXPECT_EQ(m_Session.Count(), 0u);
  Bytes request;
  EXPECT_FALSE(m_Server.WaitTelegram(KOR_COM::SCSM::kTypeControl, request, 200));
  EXPECT_TRUE(ListsEmpty());
}

TEST_F(AsyncOperate, RefusedSubmissionAndInvalidSessionEndAtOnce) {
  // The link is not started: the dispatcher refuses the OPERATE.
  CRecordingCallback callback;
  const tAsyncOpResult refused = Operate(2000, &callback);
  EXPECT_EQ(refused.m_Kind, tAsyncOpResult::kServiceError);
  EXPECT_EQ(refused.m_ServiceError, 11);
  EXPECT_EQ(callback.Order(), "D");
  EXPECT_EQ(m_Session.Count(), 0u);
  EXPECT_EQ(AcsiCmdTermCount(), 0u);

  m_Session.m_Valid = false;
  EXPECT_EQ(Operate(0, &callback).m_ServiceError, 3);
  EXPECT_EQ(m_Session.Count(), 0u);
  EXPECT_TRUE(ListsEmpty());
}

TEST_F(AsyncOperate, OperateResponseAfterTheSessionEndedOnlyEndsItsRecord) {
  AnswerOperate(ControlAnswer(true, 0, false));
  ASSERT_TRUE(StartBoth());
  m_Server.SetFault({CAcsiServer::eLate, 300, 0, 1});
  CRecordingCallback callback;
  Operate(0, &callback);
  ASSERT_EQ(m_Session.Count(), 1u);
  // The session ends while the answer is on its way: it deletes the idle object.
  std::uint8_t deleteIt = 0;
  CAsyncOperate* op = m_Session.m_Ops[0];
  op->OnSessionDestroy(&m_Session, &deleteIt);
  ASSERT_EQ(deleteIt, 1);
  m_Session.m_Ops.clear();
  m_Session.m_Valid = false;
  delete op;
  EXPECT_EQ(callback.Order(), "D");
  ASSERT_TRUE(WaitFor(ListsEmpty));
  EXPECT_EQ(callback.Order(), "D");
}

// Commissioning (4) and simulation (5) mark every operate as a test; in
// other modes the caller's flag goes out unchanged.
TEST_F(AsyncOperate, CommissioningAndSimulationSetTheTestFlag) {
  AnswerOperate(ControlAnswer(true, 0, false));
  ASSERT_TRUE(StartBoth());
  struct SCase {
    std::uint32_t mode;
    std::uint8_t test;
    bool sent;
  };
  const SCase cases[] = {{3, 0, false}, {3, 1, true}, {4, 0, true}, {5, 0, true}, {2, 0, false}};
  for (const SCase& c : cases) {
    KOR_COM::ModBase::CStartupClient::SetStartupStateRecord(c.mode, 0, 0);
    SOrigin origin;
    const tAsyncOpResult r =
        CAsyncOperate::Operate(&m_Session, m_Ref, SCtlVal{}, origin, 1, c.test, 0, 0, 2000, nullptr);
    EXPECT_EQ(r.m_Kind, tAsyncOpResult::kPositive) << c.mode;
    EXPECT_EQ(m_Test.load(), c.sent) << "mode " << c.mode << " test " << int(c.test);
  }
  KOR_COM::ModBase::CStartupClient::SetStartupStateRecord(0, 0, 0);
  EXPECT_EQ(m_Operates.load(), 5);
}

namespace {
// Keeps the console text; trace lines go on to the default output.
class CConsoleCapture : public General::IHostOutput {
 public:
  void TraceLine(const char*, int, const char*) override {}
  void ConsolePrint(const char* text) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Text += text;
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Text;
  }

 private:
  std::mutex m_Mutex;
  std::string m_Text;
};
}  // namespace

// Each step of an operation writes one console line: its name, then the
// fragments of the branches it took.
TEST_F(AsyncOperate, EachStepTracesTheBranchesItTookOnOneLine) {
  AnswerOperate(ControlAnswer(false, 5, false));
  ASSERT_TRUE(StartBoth());
  CConsoleCapture console;
  General::SetHostOutput(&console);
  const tAsyncOpResult r = Operate(2000, nullptr);
  // The response's line is written in "tCliRead", after it woke the caller.
  EXPECT_TRUE(WaitFor([&] { return console.Text().find(" serviceError = 0 done\n") != std::string::npos; }));
  General::SetHostOutput(nullptr);
  EXPECT_EQ(r.m_AddCause, 5);
  const std::string name = CAsyncOperate::MakeName(m_Ref);
  const std::string text = console.Text();
  for (const std::string& line : {
           name + " [AO]: GetInstance() => Session valid name='" + name + "' success\n",
           name + " [AO]: EnableDelete(false): 1\n",
           name + " [AO]: GetRequest() => SS_NotSet success\n",
           name + " [AO]: IndRespHandler() => - (AddCause=5) addCause = 5, serviceError = 0 done\n",
           name + " [AO]: DisableCommandTermination() => unregister done\n",
           name + " [AO]: OperateInternal() => done.\n",
           name + " [AO]: CanBeDeleted() => true\n",
           name + " [AO]: Operate() => delete AO done\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
  }
}
