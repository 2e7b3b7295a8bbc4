#include "CBerReader.h"
#include "CBerWriter.h"
#include "DataTags.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace MmsKit;

namespace {
using Bytes = std::vector<std::uint8_t>;
Bytes Out(const CBerWriter& w) { return Bytes(w.Written().begin(), w.Written().end()); }
}  // namespace

TEST(BerWriter, EncodesIntegersMinimallyAndTheyReadBack)
{
    struct Case {
        std::int64_t value;
        Bytes encoding;
    };
    const Case cases[] = {
        {0, {0x85, 0x01, 0x00}},
        {127, {0x85, 0x01, 0x7F}},
        {128, {0x85, 0x02, 0x00, 0x80}},
        {-128, {0x85, 0x01, 0x80}},
        {-129, {0x85, 0x02, 0xFF, 0x7F}},
        {INT64_MIN, {0x85, 0x08, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {INT64_MAX, {0x85, 0x08, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 16> buf{};
        CBerWriter w(buf);
        ASSERT_EQ(w.WriteInteger(DataTag::kInteger, c.value), BerStatus::Ok);
        EXPECT_EQ(Out(w), c.encoding) << c.value;
        CBerReader r(w.Written());
        std::int64_t back = 0;
        ASSERT_EQ(r.ReadInteger(DataTag::kInteger, back), BerStatus::Ok);
        EXPECT_EQ(back, c.value);
    }
    const std::uint64_t unsignedValues[] = {0, 0x7F, 0x80, 0xFFFFFFFFu, UINT64_MAX};
    for (std::uint64_t value : unsignedValues) {
        std::array<std::uint8_t, 16> buf{};
        CBerWriter w(buf);
        ASSERT_EQ(w.WriteUnsigned(DataTag::kUnsigned, value), BerStatus::Ok);
        CBerReader r(w.Written());
        std::uint64_t back = 0;
        ASSERT_EQ(r.ReadUnsigned(DataTag::kUnsigned, back), BerStatus::Ok);
        EXPECT_EQ(back, value);
    }
}

TEST(BerWriter, ConstructedLengthsGrowAroundTheirContents)
{
    // Contents of 0, 127, 128, 255, 256 and 70000 bytes: the length octets
    // grow from 1 to 4 and the contents move behind them.
    for (std::size_t n : {0u, 127u, 128u, 255u, 256u, 70000u}) {
        std::vector<std::uint8_t> buf(n + 32);
        CBerWriter w(buf);
        const std::size_t outer = w.Begin(ContextTag(77));
        const std::size_t inner = w.Begin(DataTag::kStructure);
        Bytes payload(n > 4 ? n - 4 : 0);
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
        w.WriteOctets(DataTag::kOctetString, payload);
        w.End(inner);
        w.End(outer);
        ASSERT_EQ(w.Status(), BerStatus::Ok) << n;

        CBerWriter counter;
        const std::size_t co = counter.Begin(ContextTag(77));
        const std::size_t ci = counter.Begin(DataTag::kStructure);
        counter.WriteOctets(DataTag::kOctetString, payload);
        counter.End(ci);
        counter.End(co);
        EXPECT_EQ(counter.Size(), w.Size()) << n;

        CBerReader r(w.Written());
        CBerReader rs, rss;
        ASSERT_EQ(r.Enter(ContextTag(77, true), rs), BerStatus::Ok);
        ASSERT_EQ(rs.Enter(DataTag::kStructure, rss), BerStatus::Ok);
        ByteSpan back;
        ASSERT_EQ(rss.ReadOctets(DataTag::kOctetString, back), BerStatus::Ok);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), payload.begin(), payload.end())) << n;
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(BerWriter, OverflowIsStickyAndLeavesNoHalfElement)
{
    std::array<std::uint8_t, 6> buf{};
    CBerWriter w(buf);
    EXPECT_EQ(w.WriteBoolean(DataTag::kBoolean, true), BerStatus::Ok);
    EXPECT_EQ(w.WriteString(DataTag::kVisibleString, "abcd"), BerStatus::Overflow);
    EXPECT_EQ(w.Size(), 3u);
    EXPECT_EQ(w.WriteByte(0), BerStatus::Overflow);  // no later write succeeds
    EXPECT_EQ(w.Size(), 3u);
    EXPECT_EQ(Out(w), (Bytes{0x83, 0x01, 0xFF}));

    // The length of a constructed element that no longer fits once its
    // length octets grow.
    std::array<std::uint8_t, 130> big{};
    CBerWriter w2(big);
    const std::size_t mark = w2.Begin(DataTag::kArray);
    w2.WriteOctets(DataTag::kOctetString, Bytes(126, 0xAA));
    EXPECT_EQ(w2.Size(), 130u);  // contents of 128 need a second length octet
    EXPECT_EQ(w2.End(mark), BerStatus::Overflow);
}

TEST(BerWriter, EncodesTheMmsValueForms)
{
    std::array<std::uint8_t, 128> buf{};
    CBerWriter w(buf);
    const std::uint8_t bits[] = {0xA5, 0xFF};
    w.WriteBitString(DataTag::kBitString, bits, 13);
    w.WriteFloat32(DataTag::kFloatingPoint, 1.5f);
    w.WriteFloat64(DataTag::kFloatingPoint, -0.1);
    w.WriteBinaryTime(DataTag::kBinaryTime, SBinaryTime{1000, true, 15000});
    w.WriteBinaryTime(DataTag::kBinaryTime, SBinaryTime{1000, false, 0});
    w.WriteUtcTime(DataTag::kUtcTime, SUtcTime{0x12345678, 0xABCDEF, 0x0A});
    w.WriteTag(ContextTag(0x1234));
    ASSERT_EQ(w.Status(), BerStatus::Ok);
    const Bytes expected = {
        0x84, 0x03, 0x03, 0xA5, 0xF8,                          // 13 bits, 3 unused zeroed
        0x87, 0x05, 0x08, 0x3F, 0xC0, 0x00, 0x00,              // float 1.5
        0x87, 0x09, 0x0B, 0xBF, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A,  // double -0.1
        0x8C, 0x06, 0x00, 0x00, 0x03, 0xE8, 0x3A, 0x98,        // time of day with date
        0x8C, 0x04, 0x00, 0x00, 0x03, 0xE8,                    // without date
        0x91, 0x08, 0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xEF, 0x0A,
        0x9F, 0xA4, 0x34,                                      // high tag number 0x1234
    };
    EXPECT_EQ(Out(w), expected);

    CBerReader r(w.Written());
    SBitString bs;
    ASSERT_EQ(r.ReadBitString(DataTag::kBitString, bs), BerStatus::Ok);
    EXPECT_EQ(bs.bitCount, 13u);
    SBerElement e;
    double d = 0;
    bool isDouble = true;
    ASSERT_EQ(r.Read(DataTag::kFloatingPoint, e), BerStatus::Ok);
    ASSERT_EQ(DecodeFloatingPoint(e.content, d, isDouble), BerStatus::Ok);
    EXPECT_EQ(d, 1.5);
    ASSERT_EQ(r.Read(DataTag::kFloatingPoint, e), BerStatus::Ok);
    ASSERT_EQ(DecodeFloatingPoint(e.content, d, isDouble), BerStatus::Ok);
    EXPECT_EQ(d, -0.1);
    EXPECT_TRUE(isDouble);
    ASSERT_EQ(r.Skip(), BerStatus::Ok);
    ASSERT_EQ(r.Skip(), BerStatus::Ok);
    ASSERT_EQ(r.Read(DataTag::kUtcTime, e), BerStatus::Ok);
    SUtcTime t;
    ASSERT_EQ(DecodeUtcTime(e.content, t), BerStatus::Ok);
    EXPECT_EQ(t, (SUtcTime{0x12345678, 0xABCDEF, 0x0A}));
    SBerTag tag;
    ASSERT_EQ(r.Peek(tag), BerStatus::Truncated);  // tag with no length
}
