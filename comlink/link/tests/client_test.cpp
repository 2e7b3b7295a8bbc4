// The ComLink client against the main board's ACSI server over loopback.
#include <gtest/gtest.h>

#include <atomic>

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
        m_Reports.push_back(Bytes(telegram + header.bodyOffset, telegram + length));
        m_Event.Send();
    }
    void OnCommandTermination(uint16_t code, const uint8_t* telegram, uint32_t length) override
    {
        m_Codes.push_back(code);
        m_Terms.push_back(Bytes(telegram + kLinkHeaderSize, telegram + length));
        m_Event.Send();
    }
    std::vector<Bytes> m_Reports, m_Terms;
    std::vector<uint16_t> m_Codes;
    ComMessages::CComEvent m_Event;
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
    ASSERT_TRUE(log.m_Event.Wait(2000));
    const uint64_t end = ComMessages::MonotonicMs() + 2000;
    while (log.m_Terms.empty() && ComMessages::MonotonicMs() < end)
        log.m_Event.Wait(100);
    ASSERT_EQ(log.m_Reports.size(), 1u);
    EXPECT_EQ(log.m_Reports[0], Bytes(20, 2));
    ASSERT_EQ(log.m_Terms.size(), 1u);
    EXPECT_EQ(log.m_Codes[0], 48);
    EXPECT_EQ(log.m_Terms[0], Bytes(12, 4));
    m_Client.Stop();
}
