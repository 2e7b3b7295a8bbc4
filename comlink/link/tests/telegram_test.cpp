// Telegram layouts checked against bytes written by hand from the layout
// tables (offsets in the comments), not against our own writers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "AcsiServiceTable.h"
#include "ComLinkTelegram.h"

using namespace KOR_COM::SCSM;
using Bytes = std::vector<uint8_t>;

namespace {

// A body of fixed bytes, or one that fails to write.
class CFixedBody : public IBodyWriter {
public:
    explicit CFixedBody(Bytes bytes, bool fails = false) : m_Bytes(std::move(bytes)), m_Fails(fails) {}
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_Bytes.size()); }
    int Write(uint8_t* buffer, uint32_t& position) const override
    {
        if (m_Fails)
            return -1;
        std::memcpy(buffer + position, m_Bytes.data(), m_Bytes.size());
        position += GetSize();
        return 0;
    }

private:
    Bytes m_Bytes;
    bool m_Fails;
};

// A telegram of the given size: zeros, with the parts placed at their offsets.
Bytes Layout(size_t size, std::initializer_list<std::pair<size_t, Bytes>> parts)
{
    Bytes b(size, 0);
    for (const auto& [offset, part] : parts)
        for (size_t i = 0; i < part.size() && offset + i < size; ++i)
            b[offset + i] = part[i];
    return b;
}

SAcsiHeader RequestHeader(uint16_t code)
{
    SAcsiHeader h;
    h.link.handle = 0x0102;
    h.link.timeLow = 0x44332211;
    h.link.timeHigh = 0x88776655;
    h.link.key = 0x0A0B0C0D;
    h.link.serviceCode = code;
    h.handle32 = 0x0102;
    h.sessionId = -2;
    return h;
}

}  // namespace

TEST(ComLinkTelegram, ConnectRequestIs22BytesOfTheLinkHeader)
{
    Bytes t;
    BuildConnectRequest(0xBEEF, 0x11223344, 0x55667788, 0xCAFEF00D, t);
    const Bytes golden = {
        0x02, 0x01,              // 0 type 258
        0xEF, 0xBE,              // 2 task id
        0x44, 0x33, 0x22, 0x11,  // 4 time stamp, low half
        0x88, 0x77, 0x66, 0x55,  // 8 high half
        0x0D, 0xF0, 0xFE, 0xCA,  // 12 connect key
        0x16, 0x00, 0x00, 0x00,  // 16 length 22
        0x02, 0x00,              // 20 value 2
    };
    EXPECT_EQ(t, golden);
}

TEST(ComLinkTelegram, ConnectReplyIs25BytesAndIsCheckedAgainstTheRequest)
{
    const Bytes golden = {
        0x02, 0x02, 0x99, 0x99,  // 0 type 514, 2 not examined
        0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,  // 4 echoed time stamp
        0x0D, 0xF0, 0xFE, 0xCA,  // 12 echoed key
        0x19, 0x00, 0x00, 0x00,  // 16 length 25
        0x02, 0x00,              // 20 value 2
        0x34, 0x12,              // 22 connection handle
        0x00,                    // 24 not examined
    };
    uint16_t handle = 0;
    ASSERT_TRUE(ParseConnectReply(golden.data(), 25, 0x11223344, 0x55667788, 0xCAFEF00D, handle));
    EXPECT_EQ(handle, 0x1234);

    SLinkHeader request;
    ASSERT_TRUE(DecodeLinkHeader(golden.data(), 22, request));
    request.handle = 0x9999;
    Bytes built;
    BuildConnectReply(request, 0x1234, built);
    EXPECT_EQ(built, golden);

    // Another time stamp (either half), another key or a short reply is refused.
    EXPECT_FALSE(ParseConnectReply(golden.data(), 25, 0x11223345, 0x55667788, 0xCAFEF00D, handle));
    EXPECT_FALSE(ParseConnectReply(golden.data(), 25, 0x11223344, 0x55667789, 0xCAFEF00D, handle));
    EXPECT_FALSE(ParseConnectReply(golden.data(), 25, 0x11223344, 0x55667788, 0xCAFEF00E, handle));
    EXPECT_FALSE(ParseConnectReply(golden.data(), 24, 0x11223344, 0x55667788, 0xCAFEF00D, handle));
    Bytes wrongType = golden;
    wrongType[0] = 0x03;
    EXPECT_FALSE(ParseConnectReply(wrongType.data(), 25, 0x11223344, 0x55667788, 0xCAFEF00D, handle));
}

TEST(ComLinkTelegram, ResultOnlyAnswerIs31Bytes)
{
    Bytes t;
    BuildResultOnly(RequestHeader(8), 12, t);
    const Bytes golden = {
        0x01, 0x01,              // 0 type 257
        0x02, 0x01,              // 2 handle
        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // 4 time stamp
        0x0D, 0x0C, 0x0B, 0x0A,  // 12 key
        0x1F, 0x00, 0x00, 0x00,  // 16 length 31
        0x08, 0x00,              // 20 service code 8
        0x02, 0x01, 0x00, 0x00,  // 22 handle widened
        0xFE, 0xFF, 0xFF, 0xFF,  // 26 session id -2
        0x0C,                    // 30 service error
    };
    EXPECT_EQ(t, golden);
}

TEST(ComLinkTelegram, RequestTelegramsTakeTheirTypeAndLength)
{
    struct SCase {
        uint16_t code;
        size_t body;
        uint16_t type;
        size_t length;
    };
    const SCase cases[] = {
        {44, 40, 112, 70},   // SELECT, 20 compressed reference bytes
        {27, 167, 6, 197},   // SETURCBVALUES
        {47, 143, 128, 173}, // OPERATE
        {55, 0, 262, 30},    // GETRCDSERVERDIRECTORY: header alone
        {41, 8, 263, 38},
        {8, 10, 241, 40},
    };
    for (const SCase& c : cases) {
        CFixedBody body(Bytes(c.body, 0x5A));
        Bytes t;
        ASSERT_TRUE(BuildRequestTelegram(RequestHeader(c.code), c.code == 55 ? nullptr : &body, t)) << c.code;
        ASSERT_EQ(t.size(), c.length) << c.code;
        EXPECT_EQ(t[0] | (t[1] << 8), c.type) << c.code;
        EXPECT_EQ(t[16] | (t[17] << 8), static_cast<int>(c.length)) << c.code;
        // key at 12, session id at 26, the handle at 2 and 22
        EXPECT_EQ(t[12], 0x0D);
        EXPECT_EQ(t[26], 0xFE);
        EXPECT_EQ(t[2], 0x02);
        EXPECT_EQ(t[22], 0x02);
        EXPECT_EQ(t[24], 0x00);
    }
}

TEST(ComLinkTelegram, RequestWithoutTypeOrWithAFailingBodyIsNotBuilt)
{
    CFixedBody body(Bytes(4, 1));
    CFixedBody failing(Bytes(4, 1), true);
    Bytes t;
    for (uint16_t code : {0, 3, 12, 13, 22, 25, 30, 31, 62, 64})
        EXPECT_FALSE(BuildRequestTelegram(RequestHeader(code), &body, t)) << code;
    EXPECT_FALSE(BuildRequestTelegram(RequestHeader(8), &failing, t));
    EXPECT_TRUE(t.empty());
}

TEST(ComLinkTelegram, GetFileStartIs120Bytes)
{
    SGetFileStart s;
    s.timeLow = 0x04030201;
    s.timeHigh = 0x08070605;
    s.handle32 = 0x0101;
    s.sessionId = 0x11223344;
    s.mode = 0;
    s.callbackToken = 0xA1A2A3A4;
    s.contextToken = 0xB1B2B3B4;
    s.waitToken = 0xC1C2C3C4;
    s.sequence = 9;
    s.record = 7;
    Bytes t;
    BuildGetFileStart(s, t);
    const Bytes golden = Layout(120, {
        {0, {0xF2, 0x00, 0x00, 0x00}},                          // 0 type 242, 2 zero
        {4, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},  // 4 time stamp
        {12, {0xFF, 0x00, 0x00, 0x00}},                         // 12 key 255
        {16, {0x78, 0x00, 0x00, 0x00}},                         // 16 length 120
        {20, {0x04, 0x00}},                                     // 20 GETFILESTART
        {22, {0x01, 0x01, 0x00, 0x00}},                         // 22 handle
        {26, {0x44, 0x33, 0x22, 0x11}},                         // 26 session
                                                                // 30 no file name: 64 zeros
        {94, {0x00, 0x00, 0x00, 0x00}},                         // 94 mode
        {98, {0xA4, 0xA3, 0xA2, 0xA1}},                         // 98 callback token
        {102, {0xB4, 0xB3, 0xB2, 0xB1}},                        // 102 context token
        {106, {0xC4, 0xC3, 0xC2, 0xC1}},                        // 106 wait token
        {110, {0x09, 0x00, 0x00, 0x00}},                        // 110 sequence
        {114, {0x00, 0x00, 0x00, 0x00}},                        // 114 result slot
        {118, {0x07, 0x00}},                                    // 118 record
    });
    ASSERT_EQ(golden.size(), 120u);
    EXPECT_EQ(t, golden);

    SGetFileStart back;
    ASSERT_TRUE(ParseGetFileStart(t.data(), 120, back));
    EXPECT_EQ(back.record, 7);
    EXPECT_EQ(back.contextToken, 0xB1B2B3B4u);
    EXPECT_FALSE(ParseGetFileStart(t.data(), 119, back));

    // A name of 64 characters fills the field without a terminating zero.
    s.fileName = std::string(64, 'n') + "cut";
    BuildGetFileStart(s, t);
    ASSERT_EQ(t.size(), 120u);
    EXPECT_EQ(std::string(t.begin() + 30, t.begin() + 94), std::string(64, 'n'));
    EXPECT_EQ(t[94], 0);
}

TEST(ComLinkTelegram, GetFileEndIs299BytesWithABoundedName)
{
    SGetFileEnd s;
    s.handle32 = 0x0101;
    s.sessionId = 5;
    s.contextToken = 0xB1B2B3B4;
    s.waitToken = 0xC1C2C3C4;
    s.record = 7;
    s.fileName = "ab";
    Bytes t;
    BuildGetFileEnd(s, t);
    const Bytes golden = Layout(299, {
        {0, {0xF3, 0x00, 0x00, 0x00}},   // 0 type 243, 2 zero
                                         // 4 no time stamp
        {12, {0xFF, 0x00, 0x00, 0x00}},  // 12 key 255
        {16, {0x2B, 0x01, 0x00, 0x00}},  // 16 length 299
        {20, {0x16, 0x00}},              // 20 GETFILEEND
        {22, {0x01, 0x01, 0x00, 0x00}},  // 22 handle
        {26, {0x05, 0x00, 0x00, 0x00}},  // 26 session
        {30, {0xB4, 0xB3, 0xB2, 0xB1}},  // 30 context token
        {34, {0xC4, 0xC3, 0xC2, 0xC1}},  // 34 wait token
        {38, {0x07, 0x00}},              // 38 record
        {40, {0x00, 0x00}},              // 40 result slot
        {42, {'a', 'b'}},                // 42 file name, zero-terminated
    });
    ASSERT_EQ(golden.size(), 299u);
    EXPECT_EQ(t, golden);

    // A name that does not fit keeps the field's last byte zero.
    s.fileName = std::string(400, 'x');
    BuildGetFileEnd(s, t);
    ASSERT_EQ(t.size(), 299u);
    EXPECT_EQ(t[297], 'x');
    EXPECT_EQ(t[298], 0);
    SGetFileEnd back;
    ASSERT_TRUE(ParseGetFileEnd(t.data(), 299, back));
    EXPECT_EQ(back.fileName.size(), 256u);
}

TEST(ComLinkTelegram, FileRepliesAreReadAgainstTheirLength)
{
    const Bytes startReply = {
        0x1B, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0,
        0x1E, 0, 0, 0, 0x04, 0x00,  // type 539, length 30, code 4
        0x02, 0, 0, 0,              // 22 result 2
        0x01, 0x01, 0, 0,           // 26 context token
    };
    uint32_t result = 0, token = 0;
    ASSERT_TRUE(ParseFileStartReply(startReply.data(), 30, result, token));
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(token, 0x0101u);
    EXPECT_FALSE(ParseFileStartReply(startReply.data(), 29, result, token));
    Bytes built;
    BuildFileStartReply(4, 2, 0x0101, built);
    EXPECT_EQ(built, startReply);

    uint8_t status = 0;
    BuildFileEndReply(22, 0x0202, 1, built);
    ASSERT_EQ(built.size(), 27u);
    ASSERT_TRUE(ParseFileEndReply(built.data(), 27, token, status));
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(ParseFileEndReply(built.data(), 26, token, status));

    SFileCreated c;
    c.serviceCode = 4;
    c.callbackToken = 0x0303;
    c.result = 1;
    c.first = "/main/rec7.cfg";
    c.second = "/main/rec7.dat";
    BuildFileCreated(c, built);
    ASSERT_EQ(built.size(), 295u + c.second.size() + 1);
    EXPECT_EQ(built[38], '/');  // first name at 38
    EXPECT_EQ(built[295], '/'); // second at 295
    SFileCreated back;
    ASSERT_TRUE(ParseFileCreated(built.data(), static_cast<uint32_t>(built.size()), back));
    EXPECT_EQ(back.first, c.first);
    EXPECT_EQ(back.second, c.second);
    // A second name without its terminating zero is refused.
    built.pop_back();
    EXPECT_FALSE(ParseFileCreated(built.data(), static_cast<uint32_t>(built.size()), back));
}

TEST(ComLinkTelegram, ReportOf46BytesOrLessCarriesNone)
{
    Bytes t;
    BuildReportTelegram(62, 0x0021, {1, 2, 3, 4}, Bytes(20, 9), t);
    ASSERT_EQ(t.size(), 52u);
    SReportTelegram r;
    ASSERT_TRUE(ParseReportTelegram(t.data(), 52, r));
    EXPECT_EQ(r.optionFields, 0x0021);
    EXPECT_EQ(r.rcbReference, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(r.bodyOffset, 32u);
    EXPECT_FALSE(ParseReportTelegram(t.data(), 46, r));
    // A reference length beyond the telegram is refused.
    t[24] = 0xFF;
    EXPECT_FALSE(ParseReportTelegram(t.data(), 52, r));
}

TEST(ComLinkTelegram, ServiceNames)
{
    EXPECT_STREQ(AcsiServiceName(25), "dummy");
    EXPECT_STREQ(AcsiServiceName(27), "SETURCBVALUES");
    EXPECT_STREQ(AcsiServiceName(63), "CLEARLOG");
    EXPECT_STREQ(AcsiServiceName(64), "SERVICE UNKNOWN");
}

// The link and the call records read one table: names, request and answer
// types agree for every code, the record directory's answer included.
TEST(ComLinkTelegram, LinkAndRecordsShareOneServiceTable)
{
    for (int32_t code = 0; code < 64; ++code) {
        const auto c = static_cast<uint32_t>(code);
        EXPECT_STREQ(AcsiServiceName(c), IEC61850::AcsiGetServiceName(code)) << code;
        EXPECT_EQ(RequestTypeOf(c), IEC61850::AcsiRequestTelegramType(code)) << code;
        EXPECT_EQ(AnswerTypeOf(c), IEC61850::AcsiAnswerTelegramType(code)) << code;
    }
    EXPECT_EQ(AnswerTypeOf(55), 541);
    EXPECT_EQ(RequestTypeOf(55), kTypeNoBody);
    EXPECT_EQ(AnswerTypeOf(64), 0);
}
