// The time-sync sender's datagrams against bytes written by hand from the
// field layout of the 109-byte time messages, and its request parser.
#include <gtest/gtest.h>

#include <cstring>

#include "CTimeSyncSender.h"

using MainBoard::CTimeSyncSender;

namespace {

CTimeSyncSender::TDatagram Golden(const char* name)
{
    CTimeSyncSender::TDatagram d{};
    std::memcpy(d.data(), name, std::strlen(name));
    return d;
}

}  // namespace

TEST(TimeSyncSender, SyncDatagramCarriesStampNanosecondsAndCounter)
{
    // 2024-01-01 00:00:00.5 UTC (1704067200 s), counter 0x01020304, quality 0x0A.
    const CTimeSyncSender::TDatagram d = CTimeSyncSender::SyncDatagram(1704067200LL * 1000000000LL + 500000000LL,
                                                                      0x01020304u, 0x0A);
    CTimeSyncSender::TDatagram g = Golden("DtmSynctime2Com");
    // low word: fraction 0x800000 (half a second in 2^-24 s) << 8 | quality
    const unsigned char low[] = {0x0A, 0x00, 0x00, 0x80};
    const unsigned char high[] = {0x80, 0x00, 0x92, 0x65};  // 1704067200 = 0x65920080
    const unsigned char ns[] = {0x00, 0x65, 0xCD, 0x1D};    // 500000000 = 0x1DCD6500
    const unsigned char counter[] = {0x04, 0x03, 0x02, 0x01};
    std::memcpy(&g[18], low, 4);
    std::memcpy(&g[22], high, 4);
    std::memcpy(&g[26], ns, 4);
    std::memcpy(&g[30], counter, 4);
    EXPECT_EQ(d, g);
}

TEST(TimeSyncSender, ParametersDatagramPutsEachFieldAtItsOffset)
{
    CTimeSyncSender::SParameters p;
    p.maxDeviationNs = 1000000;  // 0x000F4240
    p.filterWeight = 768;        // 0x300
    p.zoneMinutes = -60;
    p.daylightMinutes = 60;
    p.dateFormat = 1;
    p.daylightInUse = true;
    p.rule = "CET-1CEST";
    p.version = 7;
    const CTimeSyncSender::TDatagram d = CTimeSyncSender::ParametersDatagram(p);
    CTimeSyncSender::TDatagram g = Golden("DtmParameters2Com");
    const unsigned char deviation[] = {0x40, 0x42, 0x0F, 0x00};
    const unsigned char weight[] = {0x00, 0x03, 0x00, 0x00};
    const unsigned char zone[] = {0xC4, 0xFF, 0xFF, 0xFF};
    const unsigned char daylight[] = {0x3C, 0x00, 0x00, 0x00};
    const unsigned char format[] = {0x01, 0x00, 0x00, 0x00};
    std::memcpy(&g[18], deviation, 4);
    std::memcpy(&g[30], weight, 4);
    std::memcpy(&g[42], zone, 4);
    std::memcpy(&g[46], daylight, 4);
    std::memcpy(&g[50], format, 4);
    g[54] = 1;
    std::memcpy(&g[55], "CET-1CEST", 9);
    g[105] = 7;
    EXPECT_EQ(d, g);

    // A rule longer than the field keeps its terminating zero.
    p.rule = std::string(80, 'x');
    const CTimeSyncSender::TDatagram longRule = CTimeSyncSender::ParametersDatagram(p);
    EXPECT_EQ(longRule[55 + 48], 'x');
    EXPECT_EQ(longRule[55 + 49], 0);
    EXPECT_EQ(longRule[105], 7);
}

TEST(TimeSyncSender, RatesDescribeThe6667MHzCounter)
{
    const CTimeSyncSender::TDatagram d = CTimeSyncSender::RatesDatagram();
    auto word = [&](int at) {
        return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
               static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
    };
    EXPECT_EQ(std::memcmp(d.data(), "DtmAvVals2Com\0\0\0\0\0", 18), 0);
    EXPECT_EQ(word(18), 0x6000000u);
    EXPECT_LT(word(22), word(18));
    EXPECT_GT(word(26), word(18));
    // ns per count x 2^26: 1e9 / 66.67e6 x 67108864 = 1006582630.87 -> 1006582631
    EXPECT_EQ(word(30), 1006582631u);
    EXPECT_EQ(word(34), 0u);
    // 2^-24 s per count x 2^26: 16777216 / 66.67e6 x 67108864 = 16887654.22 -> 16887654
    EXPECT_EQ(word(38), 16887654u);
    EXPECT_EQ(word(42), 0u);
    // One second of the monotonic clock is 66,670,000 counts.
    EXPECT_EQ(CTimeSyncSender::CounterAt(1000000000LL), 66670000u);
}

TEST(TimeSyncSender, RequestIsRecognisedOnlyWithItsFullNameAndSize)
{
    CTimeSyncSender::TDatagram request = Golden("DtmParameters2Com");
    request[105] = 3;
    uint32_t version = 0;
    EXPECT_TRUE(CTimeSyncSender::IsParameterRequest(request.data(), request.size(), version));
    EXPECT_EQ(version, 3u);
    EXPECT_FALSE(CTimeSyncSender::IsParameterRequest(request.data(), 108, version));
    request[17] = 'x';  // the zero padding belongs to the name
    EXPECT_FALSE(CTimeSyncSender::IsParameterRequest(request.data(), request.size(), version));
    const CTimeSyncSender::TDatagram sync = CTimeSyncSender::SyncDatagram(0, 0, 0);
    EXPECT_FALSE(CTimeSyncSender::IsParameterRequest(sync.data(), sync.size(), version));
    EXPECT_FALSE(CTimeSyncSender::IsParameterRequest(nullptr, 109, version));
}
