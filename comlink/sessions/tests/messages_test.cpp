// Session message bodies against bytes written by hand from their layouts.
#include <gtest/gtest.h>

#include "SessionMessages.h"

using namespace SessionManager;
using Bytes = std::vector<uint8_t>;

namespace {
Bytes Encode(const ComMessages::CComMessage& m)
{
    ComMessages::CMsgWriter w;
    EXPECT_TRUE(m.Write(w));
    EXPECT_EQ(w.Size(), m.GetSize());
    return w.Bytes();
}
}  // namespace

TEST(SessionMessages, OpenSessionRequestLayout)
{
    COpenSessionRequest m(3);
    m.m_Location = 2;
    m.m_Name = "ab";
    m.m_TimeoutMs = 30000;
    m.m_Flag = 1;
    const Bytes golden = {
        0x02, 0x00, 0x00, 0x00,  // 0 module location
        0x00,                    // 4 zero
        0x02, 0x00, 'a', 'b',    // 5 name
        0x30, 0x75, 0x00, 0x00,  // 9 time-out 30000
        0x01,                    // 13 flag
    };
    EXPECT_EQ(Encode(m), golden);
    m.m_Name = "";
    EXPECT_EQ(m.GetSize(), 12u);
    m.m_Name = "abcde";
    EXPECT_EQ(m.GetSize(), 17u);
    EXPECT_EQ(m.GetMessageId(), 1);
    EXPECT_EQ(m.Header().m_HandlerType, 3);
}

TEST(SessionMessages, AccessMessagesLayout)
{
    CAccessRequest change(3, kChangeAccessRequest);
    change.m_Location = 1;
    change.m_SessionId = 0x01020304;
    change.m_First = 2;
    change.m_Second = 0;
    change.m_TimeoutMs = 60000;
    EXPECT_EQ(Encode(change), (Bytes{1, 0, 0, 0, 4, 3, 2, 1, 2, 0, 0x60, 0xEA, 0, 0}));

    const Bytes answer = {1, 4, 3, 2, 1, 1, 2};  // valid, id, granted, rights
    CChangeAccessServerResponse r(3);
    ComMessages::CMsgReader reader(answer.data(), answer.size());
    ASSERT_TRUE(r.Read(reader));
    EXPECT_EQ(r.m_SessionId, 0x01020304u);
    EXPECT_EQ(r.m_Granted, 1);
    EXPECT_EQ(r.m_Rights, 2);

    CObserveAccessChangeResponse o(3);
    EXPECT_EQ(o.GetSize(), 9u);
    CSessionIdMessage used(3, kSessionUsed, 0x0A0B0C0D);
    EXPECT_EQ(Encode(used), (Bytes{0x0D, 0x0C, 0x0B, 0x0A}));
    CLocationIdMessage close(3, kCloseSessionRequest);
    close.m_Location = 5;
    close.m_SessionId = 7;
    EXPECT_EQ(Encode(close), (Bytes{5, 0, 0, 0, 7, 0, 0, 0}));
}

TEST(SessionMessages, ShortOrOverlongBodiesAreRefused)
{
    const Bytes shortBody = {1, 2, 3};
    CByteWordByte r(3, kOpenSessionResponse);
    ComMessages::CMsgReader reader(shortBody.data(), shortBody.size());
    EXPECT_FALSE(r.Read(reader));
    // A name length beyond the body.
    const Bytes badName = {0, 0, 0, 0, 0, 0xFF, 0x00, 'a'};
    COpenSessionRequest o(3);
    ComMessages::CMsgReader nameReader(badName.data(), badName.size());
    EXPECT_FALSE(o.Read(nameReader));
}
