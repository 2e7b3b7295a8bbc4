#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CQueuePort.h"
#include "CTraceConfig.h"
#include "CTraceMgr.h"
#include "STraceMsg.h"
#include "TestHost.h"
#include "TraceOs.h"
#include "TracePoint.h"

using namespace ServiceSystem;

TEST(TraceMsg, TextAndArgumentsExcludeEachOther)
{
    CTestHost host;
    STraceMsg a(7, "here");
    EXPECT_TRUE(a.AddInt32(1));
    EXPECT_FALSE(a.SetText("x"));      // 2220
    STraceMsg b(7, "here");
    EXPECT_TRUE(b.SetText("x"));
    EXPECT_FALSE(b.AddInt32(1));       // 4541
    EXPECT_FALSE(b.SetText("y"));
    STraceMsg c(7, "here");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(c.AddUInt32(static_cast<uint32_t>(i)));
    EXPECT_FALSE(c.AddUInt32(5));      // 4695
    EXPECT_EQ(c.m_ArgCount, 5u);
}

TEST(TraceMsg, EncodesFieldsAtTheirOffsetsAndCutsTexts)
{
    CTestHost host;
    const std::string longLocation(100, 'L');
    STraceMsg msg(0x01020304, longLocation.c_str());
    msg.AddInt32(-2);
    msg.AddDouble(1.5);
    uint8_t bytes[STraceMsg::kSize];
    msg.Encode(bytes);
    EXPECT_EQ(bytes[60], 0x04);              // trace id
    EXPECT_EQ(bytes[148], 2);                // argument count
    EXPECT_EQ(bytes[152], 0);                // no text
    EXPECT_EQ(bytes[8], 1);                  // type of the first argument
    EXPECT_EQ(bytes[0], 0xFE);
    STraceMsg back;
    ASSERT_TRUE(back.Decode(bytes, sizeof bytes));
    EXPECT_EQ(std::strlen(back.m_Location), 79u);
    EXPECT_EQ(back.ArgInt32(0), -2);
    EXPECT_EQ(back.ArgDouble(1), 1.5);
    EXPECT_EQ(back.m_TimeStamp, msg.m_TimeStamp);
    EXPECT_FALSE(back.Decode(bytes, 160));

    const std::string longText(80, 't');
    STraceMsg text(1, nullptr);
    EXPECT_STREQ(text.m_Location, "");
    text.SetText(longText.c_str());
    EXPECT_EQ(std::strlen(text.m_Text), 59u);
    text.SetLocation(nullptr);
    EXPECT_STREQ(text.m_Location, "unknown");
}

namespace {
// A RUNNING or ACTIVATED configuration, the trace queue and the service queue.
class TraceClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        bool created = false;
        uint8_t* region = TraceOpenSharedRegion("/shared/CTraceConfig", CTraceConfig::kSize, true, created);
        ASSERT_NE(region, nullptr);
        config.Attach(region);
        config.Reset();
        ASSERT_EQ(traceQ.Open("/TraceMQ1", STraceMsg::kSize, 100, true), 0);
        ASSERT_EQ(mainQ.Open("/MainSrvQ", SServiceMsg::kSize, 50, true), 0);
        g_TraceActive = 1;
    }
    void TearDown() override { g_TraceActive = 0; }
    bool NextMessage(STraceMsg& msg)
    {
        uint8_t bytes[STraceMsg::kSize];
        return traceQ.Receive(bytes, sizeof bytes, 200) == static_cast<int>(STraceMsg::kSize) &&
               msg.Decode(bytes, sizeof bytes);
    }
    int32_t NextEvent()
    {
        uint8_t bytes[SServiceMsg::kSize];
        SServiceMsg msg;
        if (mainQ.Receive(bytes, sizeof bytes, 200) <= 0 || !msg.Decode(bytes, sizeof bytes))
            return -1;
        return msg.parameter;
    }
    CTestHost host;
    CTraceConfig config;
    CQueuePort traceQ;
    CQueuePort mainQ;
};
} // namespace

TEST_F(TraceClient, IdsUpToTheConfigurationsLimitAreTracedAndOthersAreLost)
{
    config.SetState(eTraceRunning);
    config.AddEntry(2049, eEntryTraced);
    config.AddEntry(30000, eEntryTraced);
    STraceMsg msg;
    DARU_TRACE_TEXT(2049, "Test", "a");
    ASSERT_TRUE(NextMessage(msg));
    EXPECT_EQ(msg.m_TraceId, 2049);
    DARU_TRACE_TEXT(30000, "Test", "b");
    ASSERT_TRUE(NextMessage(msg));
    EXPECT_EQ(msg.m_TraceId, 30000);

    // An id outside the configuration is counted as lost; the next message
    // that finds room arrives as the notice.
    DARU_TRACE_TEXT(40000, "Test", "c");
    EXPECT_FALSE(NextMessage(msg));
    DARU_TRACE_TEXT(2049, "Test", "d");
    ASSERT_TRUE(NextMessage(msg));
    EXPECT_EQ(msg.m_TraceId, 0);
    EXPECT_STREQ(msg.m_Location, "Trace MsgQ full");
    EXPECT_EQ(CTraceMgr::GetInstance().GetLostCount(), 0u);
}

TEST_F(TraceClient, StartAndStopPointsDriveTheSession)
{
    config.AddEntry(10, eEntryStartPoint);
    config.AddEntry(11, eEntryTraced);
    config.AddEntry(12, eEntryStopPoint);
    config.SetState(eTraceActivated);
    STraceMsg msg;
    DARU_TRACE_TEXT(11, "Test", "plain");    // not traced before the start
    EXPECT_FALSE(NextMessage(msg));
    DARU_TRACE_TEXT(10, "Test", "start");
    ASSERT_TRUE(NextMessage(msg));
    EXPECT_EQ(msg.m_TraceId, 10);
    EXPECT_EQ(NextEvent(), 1);

    config.SetState(eTraceRunning);
    DARU_TRACE_INTS(11, "Test", 1, 2);
    ASSERT_TRUE(NextMessage(msg));
    EXPECT_EQ(msg.m_ArgCount, 2u);
    EXPECT_EQ(NextEvent(), -1);
    DARU_TRACE_TEXT(12, "Test", "stop");
    ASSERT_TRUE(NextMessage(msg));       // the stop point's message is queued first
    EXPECT_EQ(msg.m_TraceId, 12);
    EXPECT_EQ(NextEvent(), 2);

    config.SetState(eTraceReady);
    DARU_TRACE_TEXT(11, "Test", "idle");
    EXPECT_FALSE(NextMessage(msg));
}
