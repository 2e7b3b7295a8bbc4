// The ComLink client against the main board's ACSI server over loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "CAcsiData.h"
#include "LinkTestSupport.h"

using namespace KOR_COM::SCSM;
using namespace LinkTest;
using MainBoard::CAcsiServer;
using Bytes = std::vector<uint8_t>;

namespace {

class CDoneSink : public IComLinkSink {
public:
    void OnCallDone(CComLinkCall&) override
    {
        ++m_Count;
        m_Event.Send();
    }
    bool Wait(int ms) { return m_Event.Wait(ms); }
    std::atomic<int> m_Count{0};
    ComMessages::CComEvent m_Event;
};

class ComLinkClient : public ::testing::Test, public CLinkFixture {
protected:
    // One SETDATAVALUES call whose body is the given bytes.
    int CallValues(const Bytes& payload, CBytesResponse& response, int timeoutMs = 2000)
    {
        CBytesBody body(payload);
        CComLinkCall call(8, 77, &body, &response);
        return m_Client.Call(call, timeoutMs);
    }
};

}  // namespace

TEST_F(ComLinkClient, HandshakeGivesTheServersHandleAndRequestsCarryIt)
{
    m_Server.SetConnectionHandle(0x0AB1);
    EchoValues();
    ASSERT_TRUE(StartBoth());
    EXPECT_EQ(m_Client.GetConnectionHandle(), 0x0AB1);
    Bytes connect;
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeConnectRequest, connect, 1000));
    EXPECT_EQ(connect.size(), 22u);

    CBytesResponse response;
    ASSERT_EQ(CallValues({1, 2, 3}, response), 0);
    EXPECT_EQ(response.m_Bytes, (Bytes{1, 2, 3}));
    Bytes request;
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeSetValues, request, 1000));
    ASSERT_EQ(request.size(), 33u);
    EXPECT_EQ(request[2] | (request[3] << 8), 0x0AB1);    // handle
    EXPECT_EQ(request[22] | (request[23] << 8), 0x0AB1);  // widened handle
    EXPECT_EQ(request[26], 77);                           // session id
}

TEST_F(ComLinkClient, HandshakeWaitIsBounded)
{
    m_Server.SetHandshakeSilent(true);
    auto s = Settings();
    s.handshakeTimeoutMs = 300;
    const uint64_t start = ComMessages::MonotonicMs();
    EXPECT_NE(StartBoth(s), true);
    EXPECT_LT(ComMessages::MonotonicMs() - start, 3000u);
    EXPECT_FALSE(m_Client.IsConnected());
    // Once the server answers, the repeated handshake succeeds.
    m_Server.SetHandshakeSilent(false);
    EXPECT_TRUE(m_Client.WaitConnected(5000));
}

TEST_F(ComLinkClient, ReplyWithAnotherKeyIsRefused)
{
    m_Server.SetHandshakeWrongKey(true);
    auto s = Settings();
    s.handshakeTimeoutMs = 500;
    EXPECT_FALSE(StartBoth(s));
    EXPECT_EQ(m_Client.GetConnectCount(), 0u);
}

TEST_F(ComLinkClient, AnswersArePairedByKeyWhenTheyComeOutOfOrder)
{
    EchoValues();
    ASSERT_TRUE(StartBoth());
    CDoneSink sink;
    CBytesBody firstBody({0xA1});
    CBytesResponse firstResponse;
    CComLinkCall first(8, 1, &firstBody, &firstResponse);
    first.m_Sink = &sink;
    // The first answer comes late, after the second one.
    m_Server.SetFault({CAcsiServer::eLate, 300, 0, 1});
    ASSERT_EQ(m_Client.Submit(first), 0);
    CBytesResponse second;
    ASSERT_EQ(CallValues({0xB2}, second), 0);
    EXPECT_EQ(second.m_Bytes, (Bytes{0xB2}));
    EXPECT_EQ(sink.m_Count.load(), 0);
    ASSERT_TRUE(sink.Wait(3000));
    EXPECT_EQ(first.m_ServiceError, 0);
    EXPECT_EQ(firstResponse.m_Bytes, (Bytes{0xA1}));
    EXPECT_EQ(m_Client.GetInFlightCount(), 0u);
}

TEST_F(ComLinkClient, LateAnswerAfterTheTimeOutIsDropped)
{
    EchoValues();
    ASSERT_TRUE(StartBoth());
    m_Server.SetFault({CAcsiServer::eLate, 500, 0, 1});
    CBytesResponse late;
    EXPECT_EQ(CallValues({9}, late, 100), 12);
    EXPECT_EQ(late.m_Failure, 12);
    EXPECT_EQ(m_Client.GetInFlightCount(), 0u);
    // The late answer arrives now and finds no call; the response stays untouched.
    CBytesResponse next;
    ComMessages::DelayMs(600);
    EXPECT_EQ(CallValues({10}, next), 0);
    EXPECT_EQ(next.m_Bytes, (Bytes{10}));
    EXPECT_TRUE(late.m_Bytes.empty());
}

TEST_F(ComLinkClient, FailedAnswersEndTheCallWithTheirError)
{
    EchoValues();
    ASSERT_TRUE(StartBoth());
    struct SCase {
        CAcsiServer::SFault fault;
        int32_t error;
    };
    const SCase cases[] = {
        {{CAcsiServer::eRefuse, 0, 12, 1}, 12},        // result-only answer
        {{CAcsiServer::eRefuse, 0, 5, 1}, 5},
        {{CAcsiServer::eWrongTimeStamp, 0, 0, 1}, 11}, // not this call's answer
        {{CAcsiServer::eDrop, 0, 0, 1}, 12},           // the caller's time-out
    };
    for (const SCase& c : cases) {
        m_Server.SetFault(c.fault);
        CBytesResponse response;
        EXPECT_EQ(CallValues({1}, response, 300), c.error) << c.fault.kind;
        EXPECT_EQ(response.m_Failure, c.error);
    }
    // A result-only answer is a failure whatever its byte: with 0 as well.
    {
        m_Server.SetFault({CAcsiServer::eRefuse, 0, 0, 1});
        CBytesBody body({1});
        CBytesResponse response;
        response.m_Failure = -1;
        CComLinkCall call(8, 1, &body, &response);
        EXPECT_NE(m_Client.Call(call, 1000), 0);
        EXPECT_EQ(call.m_Negative, 1);
        EXPECT_EQ(call.m_ServiceError, 0);
        EXPECT_EQ(response.m_Failure, 0);
        EXPECT_EQ(call.m_AnswerType, kTypeResultOnly);
    }
    // A code without handler gets the default error.
    m_Server.SetDefaultError(7);
    CBytesBody body({1});
    CBytesResponse response;
    CComLinkCall call(18, 1, &body, &response);
    EXPECT_EQ(m_Client.Call(call, 1000), 7);
    EXPECT_EQ(call.m_Negative, 1);
}

TEST_F(ComLinkClient, CallWithoutTelegramEndsWith12)
{
    ASSERT_TRUE(StartBoth());
    CBytesBody body({1});
    CBytesResponse response;
    CComLinkCall call(30, 1, &body, &response);  // QUERYLOGBYTIME has no request type
    EXPECT_EQ(m_Client.Call(call, 1000), 12);
    EXPECT_EQ(call.m_Negative, 1);
}

TEST_F(ComLinkClient, ConnectionClosedMidCallEndsCallsWith12AndTheLinkComesBack)
{
    EchoValues();
    ASSERT_TRUE(StartBoth());
    CDoneSink sink;
    CBytesBody body({1});
    CBytesResponse pending;
    CComLinkCall waiting(8, 1, &body, &pending);
    waiting.m_Sink = &sink;
    m_Server.SetFault({CAcsiServer::eDrop, 0, 0, 1});
    ASSERT_EQ(m_Client.Submit(waiting), 0);
    Bytes seen;
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeSetValues, seen, 1000));
    m_Server.SetFault({CAcsiServer::eClose, 0, 0, 1});
    CBytesResponse response;
    const uint64_t start = ComMessages::MonotonicMs();
    EXPECT_EQ(CallValues({2}, response, 10000), 12);
    EXPECT_LT(ComMessages::MonotonicMs() - start, 5000u);  // ended by the link, not the time-out
    ASSERT_TRUE(sink.Wait(2000));
    EXPECT_EQ(waiting.m_ServiceError, 12);
    // Reconnected with a new handshake; calls work again.
    const uint64_t end = ComMessages::MonotonicMs() + 5000;
    while (m_Client.GetConnectCount() < 2 && ComMessages::MonotonicMs() < end)
        ComMessages::DelayMs(10);
    EXPECT_EQ(m_Client.GetConnectCount(), 2u);
    EXPECT_EQ(m_Server.GetHandshakeCount(), 2u);
    CBytesResponse again;
    EXPECT_EQ(CallValues({3}, again), 0);
}

TEST_F(ComLinkClient, OversizedLengthPutsTheStreamOutOfStepAndReconnects)
{
    EchoValues();
    ASSERT_TRUE(StartBoth());
    SLinkHeader h;
    h.type = kTypeAnsPlain;
    h.serviceCode = 8;
    h.length = kMaxTelegramSize + 1;
    ComMessages::CMsgWriter w;
    h.Write(w);
    ASSERT_TRUE(m_Server.SendRaw(w.Bytes()));
    const uint64_t end = ComMessages::MonotonicMs() + 5000;
    while (m_Server.GetHandshakeCount() < 2 && ComMessages::MonotonicMs() < end)
        ComMessages::DelayMs(10);
    EXPECT_EQ(m_Server.GetHandshakeCount(), 2u);
    ASSERT_TRUE(m_Client.WaitConnected(2000));
    CBytesResponse response;
    EXPECT_EQ(CallValues({4}, response), 0);
}

TEST_F(ComLinkClient, ShortTelegramsAreDroppedWithoutBreakingTheLink)
{
    EchoValues();
    ASSERT_TRUE(StartBoth());
    CDoneSink sink;
    CBytesBody body({1});
    CBytesResponse response;
    CComLinkCall call(8, 1, &body, &response);
    call.m_Sink = &sink;
    m_Server.SetFault({CAcsiServer::eDrop, 0, 0, 1});
    ASSERT_EQ(m_Client.Submit(call), 0);
    Bytes request;
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeSetValues, request, 1000));
    // A result-only answer without its error byte, then one of 22 bytes: both dropped.
    Bytes shortAnswer(request.begin(), request.begin() + 30);
    shortAnswer[0] = 0x01;
    shortAnswer[1] = 0x01;
    shortAnswer[16] = 30;
    ASSERT_TRUE(m_Server.SendRaw(shortAnswer));
    Bytes bare(request.begin(), request.begin() + 22);
    bare[16] = 22;
    ASSERT_TRUE(m_Server.SendRaw(bare));
    EXPECT_FALSE(sink.Wait(300));
    // The real answer still finds its call.
    Bytes full = shortAnswer;
    full.push_back(6);
    full[16] = 31;
    ASSERT_TRUE(m_Server.SendRaw(full));
    ASSERT_TRUE(sink.Wait(2000));
    EXPECT_EQ(call.m_ServiceError, 6);
    EXPECT_EQ(m_Client.GetConnectCount(), 1u);
}

TEST_F(ComLinkClient, NoPairingSlotRefusesWith13BeforeSending)
{
    EchoValues();
    auto s = Settings();
    s.maxInFlight = 2;
    ASSERT_TRUE(StartBoth(s));
    m_Server.SetFault({CAcsiServer::eDrop, 0, 0, -1});
    CDoneSink sink;
    CBytesBody body({1});
    CBytesResponse r1, r2, r3;
    CComLinkCall c1(8, 1, &body, &r1), c2(8, 1, &body, &r2), c3(8, 1, &body, &r3);
    c1.m_Sink = c2.m_Sink = c3.m_Sink = &sink;
    ASSERT_EQ(m_Client.Submit(c1), 0);
    ASSERT_EQ(m_Client.Submit(c2), 0);
    EXPECT_EQ(m_Client.Submit(c3), 1);
    EXPECT_EQ(c3.m_ServiceError, 13);
    EXPECT_EQ(c3.m_Negative, 1);
    Bytes t;
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeSetValues, t, 1000));
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeSetValues, t, 1000));
    EXPECT_FALSE(m_Server.WaitTelegram(kTypeSetValues, t, 200));
    EXPECT_TRUE(m_Client.Cancel(c1));
    EXPECT_TRUE(m_Client.Cancel(c2));
    EXPECT_EQ(sink.m_Count.load(), 0);
}

TEST_F(ComLinkClient, CallBeforeStartIsRefusedWith11)
{
    CBytesBody body({1});
    CBytesResponse response;
    CComLinkCall call(8, 1, &body, &response);
    EXPECT_EQ(m_Client.Submit(call), 1);
    EXPECT_EQ(call.m_ServiceError, 11);
}

namespace {
class CReportLog : public IReportSink, public ICmdTermSink {
public:
    void OnReport(const SReportTelegram& header, const uint8_t* telegram, uint32_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Reports.push_back(Bytes(telegram + header.bodyOffset, telegram + length));
    }
    void OnCommandTermination(uint16_t code, const uint8_t* telegram, uint32_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Codes.push_back(code);
        m_Terms.push_back(Bytes(telegram + kLinkHeaderSize, telegram + length));
    }
    std::mutex m_Lock;
    std::vector<Bytes> m_Reports, m_Terms;
    std::vector<uint16_t> m_Codes;
};
}  // namespace

TEST_F(ComLinkClient, ReportsAndCommandTerminationsReachTheirSinks)
{
    CReportLog log;
    m_Client.SetReportSink(&log);
    m_Client.SetCmdTermSink(&log);
    ASSERT_TRUE(StartBoth());
    ASSERT_TRUE(m_Server.SendReport(62, 0x10, Bytes(8, 1), Bytes(20, 2)));
    ASSERT_TRUE(m_Server.SendReport(62, 0x10, {}, Bytes(4, 3)));  // 34 bytes: no report
    ASSERT_TRUE(m_Server.SendCommandTermination(48, Bytes(12, 4)));
    // Telegrams are handled in order: once the termination is in, so is the report.
    const uint64_t end = ComMessages::MonotonicMs() + 3000;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(log.m_Lock);
            if (!log.m_Terms.empty() || ComMessages::MonotonicMs() > end)
                break;
        }
        ComMessages::DelayMs(10);
    }
    m_Client.Stop();
    ASSERT_EQ(log.m_Reports.size(), 1u);
    EXPECT_EQ(log.m_Reports[0], Bytes(20, 2));
    ASSERT_EQ(log.m_Terms.size(), 1u);
    EXPECT_EQ(log.m_Codes[0], 48);
    EXPECT_EQ(log.m_Terms[0], Bytes(12, 4));
}

TEST_F(ComLinkClient, ShortSendFailsTheCallsInFlightAndReconnects)
{
    EchoValues();
    auto s = Settings();
    s.sendTimeoutMs = 300;
    ASSERT_TRUE(StartBoth(s));
    m_Server.Stall(4000);
    CDoneSink sink;
    CBytesBody body(Bytes(kMaxTelegramSize - kAcsiHeaderSize, 0x33));
    constexpr int kCalls = 24;
    std::vector<std::unique_ptr<CBytesResponse>> responses;
    std::vector<std::unique_ptr<CComLinkCall>> calls;
    for (int i = 0; i < kCalls; ++i) {
        responses.push_back(std::make_unique<CBytesResponse>());
        calls.push_back(std::make_unique<CComLinkCall>(8, 1, &body, responses.back().get()));
        calls.back()->m_Sink = &sink;
        ASSERT_EQ(m_Client.Submit(*calls.back()), 0);
    }
    // Every call ends, and those that did not get through end with 12.
    const uint64_t end = ComMessages::MonotonicMs() + 20000;
    while (sink.m_Count.load() < kCalls && ComMessages::MonotonicMs() < end)
        sink.Wait(100);
    ASSERT_EQ(sink.m_Count.load(), kCalls);
    int failed = 0;
    for (const auto& c : calls)
        failed += c->m_ServiceError == 12 ? 1 : 0;
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(m_Client.WaitConnected(5000));
    const uint64_t end2 = ComMessages::MonotonicMs() + 8000;
    while (m_Client.GetConnectCount() < 2 && ComMessages::MonotonicMs() < end2)
        ComMessages::DelayMs(10);
    EXPECT_GE(m_Client.GetConnectCount(), 2u);
    CBytesResponse again;
    EXPECT_EQ(CallValues({5}, again, 5000), 0);
}

TEST_F(ComLinkClient, ServerSwitchesAsTextCommands)
{
    EchoValues();
    ASSERT_TRUE(StartBoth());
    std::string reply;
    struct SCase {
        const char* command;
        int32_t error;
    };
    const SCase cases[] = {
        {"fault refuse 9 1", 9},
        {"fault wrongtime 1", 11},
        {"fault drop 1", 12},
        {"fault delay 50 1", 0},
        {"fault none", 0},
    };
    for (const SCase& c : cases) {
        ASSERT_TRUE(m_Server.ApplyCommand(c.command, reply)) << c.command << ": " << reply;
        CBytesResponse response;
        EXPECT_EQ(CallValues({1}, response, 400), c.error) << c.command;
    }
    for (const char* bad : {"fault", "fault refuse", "fault refuse 300", "fault delay x", "stall", "jump"})
        EXPECT_FALSE(m_Server.ApplyCommand(bad, reply)) << bad;
    ASSERT_TRUE(m_Server.ApplyCommand("close", reply));
    const uint64_t end = ComMessages::MonotonicMs() + 5000;
    while (m_Client.GetConnectCount() < 2 && ComMessages::MonotonicMs() < end)
        ComMessages::DelayMs(10);
    EXPECT_EQ(m_Client.GetConnectCount(), 2u);
}

namespace {
// A response whose reading takes a while, as a large answer would.
class CSlowResponse : public CBytesResponse {
public:
    int Read(const uint8_t* buffer, uint32_t length, uint32_t& position) override
    {
        m_Started = true;
        ComMessages::DelayMs(1500);
        const int result = CBytesResponse::Read(buffer, length, position);
        m_Finished = true;
        return result;
    }
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Finished{false};
};
}  // namespace

TEST_F(ComLinkClient, CallerWhoseTimeOutEndsDuringTheReadWaitsForIt)
{
    EchoValues();
    ASSERT_TRUE(StartBoth());
    CBytesBody body({7, 8});
    CSlowResponse response;
    CComLinkCall call(8, 1, &body, &response);
    const uint64_t start = ComMessages::MonotonicMs();
    // The answer comes at once; the time-out ends while it is being read.
    EXPECT_EQ(m_Client.Call(call, 600), 0);
    EXPECT_GE(ComMessages::MonotonicMs() - start, 1490u);
    EXPECT_TRUE(response.m_Started.load());
    EXPECT_TRUE(response.m_Finished.load());
    EXPECT_EQ(response.m_Bytes, (Bytes{7, 8}));
}

TEST_F(ComLinkClient, APostToAFullWriteQueueWaitsOnlyItsBoundAndThenFailsWith11)
{
    EchoValues();
    auto s = Settings();
    s.maxInFlight = 4000;
    s.sendTimeoutMs = 30000;
    s.postTimeoutMs = 300;
    ASSERT_TRUE(StartBoth(s));
    // The main board takes the first telegram and then nothing for 6 s: the
    // sockets fill, the write task waits in its send and "QClWrite" fills.
    m_Server.SetFault({CAcsiServer::eDelay, 6000, 0, 1});
    CDoneSink sink;
    CBytesBody body(Bytes(60000, 0x5A));
    std::vector<std::unique_ptr<CBytesResponse>> responses;
    std::vector<std::unique_ptr<CComLinkCall>> calls;
    const uint64_t start = ComMessages::MonotonicMs();
    uint64_t failedAfter = 0;
    while (calls.size() < s.maxInFlight && ComMessages::MonotonicMs() - start < 5000) {
        responses.push_back(std::make_unique<CBytesResponse>());
        calls.push_back(std::make_unique<CComLinkCall>(8, 1, &body, responses.back().get()));
        calls.back()->m_Sink = &sink;
        const uint64_t before = ComMessages::MonotonicMs();
        if (m_Client.Submit(*calls.back()) != 0) {
            failedAfter = ComMessages::MonotonicMs() - before;
            break;
        }
    }
    ASSERT_NE(calls.back()->m_ServiceError, 0) << "the queue never filled";
    EXPECT_EQ(calls.back()->m_ServiceError, 11);
    EXPECT_EQ(calls.back()->m_Negative, 1);
    EXPECT_GE(failedAfter, 250u);
    EXPECT_LT(failedAfter, 2000u);
    // While the queue stays full, the next post fails at once.
    CBytesResponse more;
    CComLinkCall next(8, 1, &body, &more);
    const uint64_t before = ComMessages::MonotonicMs();
    EXPECT_EQ(m_Client.Submit(next), 1);
    EXPECT_EQ(next.m_ServiceError, 11);
    EXPECT_LT(ComMessages::MonotonicMs() - before, 200u);
    // Once the main board reads again, posts are taken again.
    CBytesResponse later;
    const uint64_t until = ComMessages::MonotonicMs() + 20000;
    int rc = -1;
    while (rc != 0 && ComMessages::MonotonicMs() < until) {
        rc = CallValues({7}, later, 20000);
        if (rc != 0)
            ComMessages::DelayMs(50);
    }
    EXPECT_EQ(rc, 0);
    // The calls still in flight end before they go.
    m_Client.Stop();
}

namespace {
class CDispatcherStandIn : public KOR_COM::Types::CObserverBase, public IEC61850::IServiceAccess {
public:
    CDispatcherStandIn() : CObserverBase("DISPATCHER7_2", 3, 0, 0, this) {}
    void Notify(int32_t, int32_t) override {}
    int Submit(IEC61850::CAcsiBaseData*) override { return 0; }
};
}  // namespace

// The module's SCSM registers at the ComBase as "SCSM" with the dispatcher
// as partner, is told once the dispatcher is there and keeps its
// submission interface.
TEST_F(ComLinkClient, TheModulesScsmRegistersAtTheComBaseAndLearnsTheDispatcher)
{
    ASSERT_TRUE(StartServer());
    CDispatcherStandIn dispatcher;
    ASSERT_EQ(ComBase::RegisterObserver(&dispatcher, 0, 0), 0);
    Clink_SCSM& scsm = Clink_SCSM::GetInstance();
    scsm.Configure(Settings());
    EXPECT_EQ(scsm.Start(), 0);
    EXPECT_TRUE(scsm.IsRegisteredAtComBase());
    EXPECT_EQ(scsm.GetDispatcherAccess(), static_cast<IEC61850::IServiceAccess*>(&dispatcher));
    EXPECT_NE(m_Kernel.ConsoleText().find("[SCSM requested for registration to the ComBase]"), std::string::npos);
    scsm.Stop();
    EXPECT_EQ(ComBase::UnregisterObserver(&scsm), 0);
    EXPECT_EQ(ComBase::UnregisterObserver(&dispatcher), 0);
}
