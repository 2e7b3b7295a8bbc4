#include "Cotp.h"
#include "Tpkt.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace MmsKit::Iso;

namespace {

std::vector<std::uint8_t> V(std::initializer_list<int> l)
{
    std::vector<std::uint8_t> v;
    for (int b : l) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

} // namespace

TEST(IsoTpkt, DecodesWholePacketAndReportsIncompleteAndBadHeaders)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        TpktStatus status;
    } cases[] = {
        {V({3, 0, 0, 7, 2, 0xF0, 0x80}), TpktStatus::Ok},
        {V({3, 0, 0, 7, 2, 0xF0}), TpktStatus::Incomplete},
        {V({3, 0}), TpktStatus::Incomplete},
        {V({4, 0, 0, 7, 2, 0xF0, 0x80}), TpktStatus::BadVersion},
        {V({3, 0, 0, 4}), TpktStatus::BadLength},           // no TPDU at all
        {V({3, 0, 0x20, 0x05}), TpktStatus::BadLength},     // 8197 > 8192 + 4
    };
    for (const auto& c : cases) {
        Bytes tpdu;
        std::size_t used = 0;
        EXPECT_EQ(DecodeTpkt(c.bytes, tpdu, used), c.status);
        if (c.status == TpktStatus::Ok) {
            EXPECT_EQ(used, 7u);
            EXPECT_EQ(tpdu.size(), 3u);
        }
    }
}

TEST(IsoTpkt, FramerSplitsAStreamFedInOddPieces)
{
    std::vector<std::uint8_t> stream = V({3, 0, 0, 7, 2, 0xF0, 0x80, 3, 0, 0, 8, 2, 0xF0, 0x80, 0xAA});
    CTpktFramer f;
    std::vector<std::uint8_t> out;
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < stream.size(); i += 3) {
        ASSERT_TRUE(f.Feed(Bytes(stream).subspan(i, std::min<std::size_t>(3, stream.size() - i))));
        while (f.Next(out) == TpktStatus::Ok) sizes.push_back(out.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{7, 8}));
}

TEST(IsoCotp, ConnectRequestRoundTripsWithSizeAndTsaps)
{
    CotpConnect c;
    c.srcRef = 0x1234;
    c.tpduSize = 8192;
    c.callingTsap = {0, 1};
    c.calledTsap = {0, 1};
    std::array<std::uint8_t, 64> buf{};
    COctetWriter w(buf);
    ASSERT_EQ(EncodeCotpConnect(w, kCotpCr, c), 0);
    // LI, CR, dst 0, src 0x1234, class 0, C0 01 0D, C1 02 00 01, C2 02 00 01
    EXPECT_EQ(std::vector<std::uint8_t>(w.Written().begin(), w.Written().end()),
              V({17, 0xE0, 0, 0, 0x12, 0x34, 0, 0xC0, 1, 13, 0xC1, 2, 0, 1, 0xC2, 2, 0, 1}));
    CotpPdu pdu;
    ASSERT_EQ(DecodeCotp(w.Written(), pdu), CotpStatus::Ok);
    EXPECT_EQ(pdu.kind, CotpKind::Cr);
    EXPECT_EQ(pdu.connect.srcRef, 0x1234);
    EXPECT_EQ(pdu.connect.tpduSize, 8192u);
    EXPECT_EQ(pdu.connect.calledTsap, c.calledTsap);
}

TEST(IsoCotp, RejectsMalformedTpdus)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        CotpStatus status;
    } cases[] = {
        {V({}), CotpStatus::Malformed},
        {V({9, 0xE0, 0, 0}), CotpStatus::Malformed},                         // LI beyond the bytes
        {V({6, 0xE0, 0, 0, 0, 1, 0x20}), CotpStatus::BadClass},               // class 2
        {V({9, 0xE0, 0, 0, 0, 1, 0, 0xC0, 1, 14}), CotpStatus::BadParameter}, // 16384
        {V({9, 0xE0, 0, 0, 0, 1, 0, 0xC0, 1, 6}), CotpStatus::BadParameter},  // 64
        {V({10, 0xE0, 0, 0, 0, 1, 0, 0xC0, 2, 0, 13}), CotpStatus::BadParameter},
        {V({25, 0xE0, 0, 0, 0, 1, 0, 0xC2, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         CotpStatus::BadParameter},                                          // TSAP of 17 bytes
        {V({8, 0xE0, 0, 0, 0, 1, 0, 0xC1, 5}), CotpStatus::Malformed},        // parameter past the header
        {V({2, 0xF0}), CotpStatus::Malformed},                               // DT without its NR byte
        {V({2, 0x10, 0x80}), CotpStatus::UnknownCode},                       // ED is not class 0
    };
    for (const auto& c : cases) {
        CotpPdu pdu;
        EXPECT_EQ(DecodeCotp(c.bytes, pdu), c.status);
    }
}

TEST(IsoCotp, NegotiatesTheSmallerSizeAndDefaultsTo128)
{
    EXPECT_EQ(CotpNegotiateSize(8192, 8192), 8192u);
    EXPECT_EQ(CotpNegotiateSize(1024, 8192), 1024u);
    EXPECT_EQ(CotpNegotiateSize(8192, 1024), 1024u);
    EXPECT_EQ(CotpNegotiateSize(0, 8192), 128u);
}

TEST(IsoCotp, ReassemblesDataAndRefusesAnOversizedTsdu)
{
    CCotpReassembly r(10);
    const std::uint8_t a[] = {1, 2, 3, 4}, b[] = {5, 6};
    EXPECT_EQ(r.Add(a, false), CCotpReassembly::Result::More);
    EXPECT_EQ(r.Add(b, true), CCotpReassembly::Result::Complete);
    EXPECT_EQ(r.Tsdu(), V({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r.Add(a, false), CCotpReassembly::Result::More);
    EXPECT_EQ(r.Add(a, false), CCotpReassembly::Result::More);
    EXPECT_EQ(r.Add(a, true), CCotpReassembly::Result::TooLong);
}
