#include "Session.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace MmsKit::Iso;

TEST(IsoSession, ConnectRoundTripsSelectorsAndUserData)
{
    SessionConnect c;
    c.callingSsel = {0, 1};
    c.calledSsel = {0, 1};
    std::vector<std::uint8_t> ud(600, 0x5A); // beyond 512: extended user data, 3-byte lengths
    std::vector<std::uint8_t> buf(1024);
    COctetWriter w(buf);
    ASSERT_EQ(EncodeSessionConnect(w, kSpduConnect, c, ud), 0);
    EXPECT_EQ(w.Written()[1], 0xFF);
    SessionPdu p;
    ASSERT_EQ(DecodeSession(w.Written(), p), SessionStatus::Ok);
    EXPECT_EQ(p.kind, SessionKind::Connect);
    EXPECT_EQ(p.versions, kSessionVersion2);
    EXPECT_EQ(p.calledSsel, c.calledSsel);
    EXPECT_EQ(std::vector<std::uint8_t>(p.userData.begin(), p.userData.end()), ud);
}

TEST(IsoSession, DataCarriesUserInformationAfterGiveTokensAndDataTransfer)
{
    std::array<std::uint8_t, 16> buf{};
    COctetWriter w(buf);
    const std::uint8_t ud[] = {0x61, 0x02, 0x30, 0x00};
    ASSERT_EQ(EncodeSessionData(w, ud), 0);
    SessionPdu p;
    ASSERT_EQ(DecodeSession(w.Written(), p), SessionStatus::Ok);
    EXPECT_EQ(p.kind, SessionKind::Data);
    EXPECT_EQ(p.userData.size(), 4u);
}

TEST(IsoSession, RejectsMalformedSpdus)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        SessionStatus status;
    } cases[] = {
        {{}, SessionStatus::Malformed},
        {{13, 0xFF, 0x00}, SessionStatus::Malformed},                  // truncated long length
        {{13, 5, 20, 2, 0, 2}, SessionStatus::Malformed},              // LI beyond the SPDU
        {{13, 4, 193, 9, 1, 2}, SessionStatus::Malformed},             // parameter beyond the SPDU
        {{1, 0, 2, 0}, SessionStatus::Malformed},                      // GT without DT
        {{13, 3, 22, 1, 1}, SessionStatus::BadVersion},                // version 1 only
        {{99, 0}, SessionStatus::UnknownSpdu},
        {{9, 0, 0xAA}, SessionStatus::Malformed},                      // bytes after a FN
    };
    for (const auto& c : cases) {
        SessionPdu p;
        EXPECT_EQ(DecodeSession(c.bytes, p), c.status);
    }
}

TEST(IsoSession, RefuseAbortAndReleaseDecodeTheirReason)
{
    std::array<std::uint8_t, 32> buf{};
    {
        COctetWriter w(buf);
        ASSERT_EQ(EncodeSessionRefuse(w, kSessionRefuseCongestion), 0);
        SessionPdu p;
        ASSERT_EQ(DecodeSession(w.Written(), p), SessionStatus::Ok);
        EXPECT_EQ(p.kind, SessionKind::Refuse);
        EXPECT_EQ(p.reason, kSessionRefuseCongestion);
    }
    {
        COctetWriter w(buf);
        const std::uint8_t ud[] = {1, 2};
        ASSERT_EQ(EncodeSessionAbort(w, kSessionAbortRelease | kSessionAbortUser, ud), 0);
        SessionPdu p;
        ASSERT_EQ(DecodeSession(w.Written(), p), SessionStatus::Ok);
        EXPECT_EQ(p.kind, SessionKind::Abort);
        EXPECT_EQ(p.reason, kSessionAbortRelease | kSessionAbortUser);
        EXPECT_EQ(p.userData.size(), 2u);
    }
    {
        COctetWriter w(buf);
        ASSERT_EQ(EncodeSessionRelease(w, kSpduDisconnect, {}), 0);
        SessionPdu p;
        ASSERT_EQ(DecodeSession(w.Written(), p), SessionStatus::Ok);
        EXPECT_EQ(p.kind, SessionKind::Disconnect);
    }
}
