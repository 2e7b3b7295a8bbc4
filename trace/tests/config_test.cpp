#include <gtest/gtest.h>

#include <vector>

#include "CTraceConfig.h"

using namespace ServiceSystem;

TEST(TraceConfig, EntriesAreOredAndLaidOutTwoBitsPerId)
{
    std::vector<uint8_t> region(CTraceConfig::kSize, 0xEE);
    CTraceConfig config(region.data());
    config.Reset();
    EXPECT_EQ(config.GetState(), eTraceReady);
    EXPECT_EQ(config.GetStartTime(), 0u);

    EXPECT_TRUE(config.AddEntry(17, eEntryStartPoint));
    EXPECT_TRUE(config.AddEntry(17, eEntryTraced));
    EXPECT_TRUE(config.AddEntry(18, eEntryStartPoint));
    EXPECT_TRUE(config.AddEntry(18, eEntryStopPoint));
    EXPECT_EQ(config.GetEntry(17), eEntryTraced);
    EXPECT_EQ(config.GetEntry(18), eEntryTraced);  // start and stop point at once
    // id 17 is word 1, bits 2-3; id 18 bits 4-5
    EXPECT_EQ(region[25 + 4], 0x3C);

    EXPECT_TRUE(config.AddEntry(32767, eEntryStopPoint));
    EXPECT_EQ(config.GetEntry(32767), eEntryStopPoint);
    EXPECT_EQ(region[CTraceConfig::kSize - 1], 0x80);  // last bits of the last word
    EXPECT_FALSE(config.AddEntry(32768, eEntryTraced));  // ignored
    EXPECT_FALSE(config.AddEntry(40000, eEntryTraced));  // reported
    EXPECT_EQ(config.GetEntry(40000), eEntryOff);
}

TEST(TraceConfig, ScalarFieldsSitAtTheirOffsets)
{
    std::vector<uint8_t> region(CTraceConfig::kSize, 0);
    CTraceConfig config(region.data());
    config.SetStartTime(0x0102030405060708ull);
    config.SetStartAfterReboot(true);
    config.SetStopTime(0x1112131415161718ull);
    config.SetDuration(30);
    config.SetState(eTraceRunning);
    EXPECT_EQ(region[0], 0x08);
    EXPECT_EQ(region[7], 0x01);
    EXPECT_EQ(region[8], 1);
    EXPECT_EQ(region[9], 0x18);
    EXPECT_EQ(region[17], 30);
    EXPECT_EQ(region[21], 3);
    EXPECT_EQ(config.GetStopTime(), 0x1112131415161718ull);

    CTraceConfig missing;
    EXPECT_EQ(missing.GetState(), eTraceInitial);
    EXPECT_STREQ(TraceStateName(missing.GetState()), "INITIAL");
    EXPECT_STREQ(TraceStateName(9), "UNKNOWN");
}
