#include "CBerReader.h"
#include "DataTags.h"

#include <gtest/gtest.h>

#include <vector>

using namespace MmsKit;

namespace {
using Bytes = std::vector<std::uint8_t>;
ByteSpan Span(const Bytes& b) { return ByteSpan(b.data(), b.size()); }
}  // namespace

TEST(BerReader, ReadsShortLongAndHighTagElements)
{
    Bytes in = {
        0x02, 0x01, 0x05,                     // INTEGER 5
        0xBF, 0x4D, 0x81, 0x02, 0x04, 0x00,   // [77] constructed, long-form length 2
        0x9F, 0x81, 0x00, 0x00,               // [128] primitive, empty
    };
    CBerReader r(Span(in));
    SBerElement e;
    ASSERT_EQ(r.Read(e), BerStatus::Ok);
    EXPECT_EQ(e.tag, Universal::kInteger);
    EXPECT_EQ(e.content.size(), 1u);
    ASSERT_EQ(r.Read(ContextTag(77, true), e), BerStatus::Ok);
    EXPECT_EQ(e.content.size(), 2u);
    EXPECT_EQ(e.offset, 3u);
    EXPECT_EQ(e.size, 6u);
    ASSERT_EQ(r.Read(e), BerStatus::Ok);
    EXPECT_EQ(e.tag, ContextTag(128));
    EXPECT_TRUE(r.AtEnd());
}

TEST(BerReader, RejectsMalformedHeadersWithoutConsuming)
{
    struct Case {
        const char* what;
        Bytes in;
        BerStatus expected;
    };
    const Case cases[] = {
        {"empty input", {}, BerStatus::Truncated},
        {"tag without length", {0x02}, BerStatus::Truncated},
        {"length beyond the buffer", {0x04, 0x05, 0x01, 0x02}, BerStatus::Truncated},
        {"long length beyond the buffer", {0x04, 0x82, 0xFF, 0xFF, 0x00}, BerStatus::Truncated},
        {"length octets cut short", {0x04, 0x82, 0x01}, BerStatus::Truncated},
        {"length-of-length beyond the limit", {0x04, 0x85, 0, 0, 0, 0, 1, 0}, BerStatus::BadLength},
        {"reserved length octet 0xFF", {0x04, 0xFF, 0x00}, BerStatus::BadLength},
        {"indefinite length on a primitive", {0x04, 0x80, 0x00, 0x00}, BerStatus::BadLength},
        {"high tag number with a leading zero group", {0x9F, 0x80, 0x01, 0x00}, BerStatus::BadTag},
        {"high tag number too long", {0x9F, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00}, BerStatus::BadTag},
        {"high tag number cut short", {0x9F, 0x81}, BerStatus::Truncated},
        {"indefinite length without end-of-contents", {0x30, 0x80, 0x02, 0x01, 0x01}, BerStatus::Truncated},
    };
    for (const Case& c : cases) {
        CBerReader r(Span(c.in));
        SBerElement e;
        EXPECT_EQ(r.Read(e), c.expected) << c.what;
        EXPECT_EQ(r.Position(), 0u) << c.what;
    }
}

TEST(BerReader, ReadsIndefiniteLengthContentsUpToEndOfContents)
{
    Bytes in = {0x30, 0x80,                    // SEQUENCE, indefinite
                0xA0, 0x80, 0x02, 0x01, 0x07, 0x00, 0x00,  // nested indefinite [0]
                0x01, 0x01, 0xFF, 0x00, 0x00,  // BOOLEAN, end-of-contents
                0x05, 0x00};                   // NULL after it
    CBerReader r(Span(in));
    CBerReader seq;
    ASSERT_EQ(r.Enter(Universal::kSequence, seq), BerStatus::Ok);
    EXPECT_EQ(seq.Remaining(), 10u);
    CBerReader inner;
    ASSERT_EQ(seq.Enter(ContextTag(0, true), inner), BerStatus::Ok);
    std::int64_t v = 0;
    ASSERT_EQ(inner.ReadInteger(Universal::kInteger, v), BerStatus::Ok);
    EXPECT_EQ(v, 7);
    bool b = false;
    ASSERT_EQ(seq.ReadBoolean(Universal::kBoolean, b), BerStatus::Ok);
    EXPECT_TRUE(b);
    EXPECT_TRUE(seq.AtEnd());
    EXPECT_EQ(r.ReadNull(Universal::kNull), BerStatus::Ok);
}

TEST(BerReader, StopsNestingAtTheDepthLimit)
{
    // Definite nesting: each Enter goes one level deeper.
    Bytes deep;
    const std::size_t levels = CBerReader::kMaxDepth + 2;
    for (std::size_t i = 0; i < levels; ++i) {
        deep.push_back(0x30);
        deep.push_back(static_cast<std::uint8_t>(2 * (levels - 1 - i)));
    }
    CBerReader r(Span(deep));
    std::size_t entered = 0;
    BerStatus st = BerStatus::Ok;
    while (st == BerStatus::Ok && !r.AtEnd()) {
        CBerReader inner;
        st = r.Enter(Universal::kSequence, inner);
        if (st == BerStatus::Ok) {
            r = inner;
            ++entered;
        }
    }
    EXPECT_EQ(st, BerStatus::TooDeep);
    EXPECT_EQ(entered, CBerReader::kMaxDepth);

    // Indefinite nesting is bounded while the end is searched for.
    Bytes indefinite;
    for (std::size_t i = 0; i < 10000; ++i) {
        indefinite.push_back(0x30);
        indefinite.push_back(0x80);
    }
    CBerReader ri(Span(indefinite));
    SBerElement e;
    EXPECT_EQ(ri.Read(e), BerStatus::TooDeep);
}

TEST(BerReader, ChecksAnnouncedCountsAgainstRemainingBytes)
{
    Bytes in(10, 0);
    CBerReader r(Span(in));
    EXPECT_EQ(r.CheckCount(5), BerStatus::Ok);
    EXPECT_EQ(r.CheckCount(6), BerStatus::TooMany);
    EXPECT_EQ(r.CheckCount(10, 1), BerStatus::Ok);
    EXPECT_EQ(r.CheckCount(SIZE_MAX, 2), BerStatus::TooMany);
}

TEST(BerReader, WrongTagLeavesThePositionForTheNextTry)
{
    Bytes in = {0x85, 0x01, 0x2A};
    CBerReader r(Span(in));
    std::uint64_t u = 0;
    EXPECT_EQ(r.ReadUnsigned(DataTag::kUnsigned, u), BerStatus::BadTag);
    EXPECT_EQ(r.Position(), 0u);
    EXPECT_FALSE(r.NextIs(DataTag::kUnsigned));
    EXPECT_TRUE(r.NextIs(DataTag::kInteger));
    std::int64_t i = 0;
    EXPECT_EQ(r.ReadInteger(DataTag::kInteger, i), BerStatus::Ok);
    EXPECT_EQ(i, 42);
    // Entering a primitive element is refused.
    CBerReader r2(Span(in));
    SBerElement e;
    ASSERT_EQ(r2.Read(e), BerStatus::Ok);
    CBerReader inner;
    EXPECT_EQ(r2.Enter(e, inner), BerStatus::BadTag);
}

TEST(BerValues, DecodesIntegersAndUnsignedAtTheirLimits)
{
    struct IntCase {
        Bytes content;
        BerStatus st;
        std::int64_t value;
    };
    const IntCase ints[] = {
        {{0x00}, BerStatus::Ok, 0},
        {{0xFF}, BerStatus::Ok, -1},
        {{0x80}, BerStatus::Ok, -128},
        {{0x00, 0x80}, BerStatus::Ok, 128},
        {{0x80, 0, 0, 0, 0, 0, 0, 0}, BerStatus::Ok, INT64_MIN},
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, BerStatus::Ok, INT64_MAX},
        {{}, BerStatus::BadValue, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 1}, BerStatus::BadValue, 0},
    };
    for (const IntCase& c : ints) {
        std::int64_t v = 0;
        EXPECT_EQ(DecodeInteger(ByteSpan(c.content.data(), c.content.size()), v), c.st);
        EXPECT_EQ(v, c.value);
    }
    struct UCase {
        Bytes content;
        BerStatus st;
        std::uint64_t value;
    };
    const UCase uns[] = {
        {{0x00}, BerStatus::Ok, 0},
        {{0x00, 0xFF}, BerStatus::Ok, 255},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, BerStatus::Ok, UINT64_MAX},
        {{0xFF}, BerStatus::BadValue, 0},  // negative
        {{0x01, 0, 0, 0, 0, 0, 0, 0, 0}, BerStatus::BadValue, 0},
        {{}, BerStatus::BadValue, 0},
    };
    for (const UCase& c : uns) {
        std::uint64_t v = 0;
        EXPECT_EQ(DecodeUnsigned(ByteSpan(c.content.data(), c.content.size()), v), c.st);
        EXPECT_EQ(v, c.value);
    }
}

TEST(BerValues, RejectsContentsOutsideTheirProduction)
{
    auto span = [](const Bytes& b) { return ByteSpan(b.data(), b.size()); };
    bool b = false;
    EXPECT_EQ(DecodeBoolean(span({}), b), BerStatus::BadValue);
    EXPECT_EQ(DecodeBoolean(span({1, 1}), b), BerStatus::BadValue);
    SBitString bits;
    EXPECT_EQ(DecodeBitString(span({}), bits), BerStatus::BadValue);
    EXPECT_EQ(DecodeBitString(span({8, 0}), bits), BerStatus::BadValue);
    EXPECT_EQ(DecodeBitString(span({3}), bits), BerStatus::BadValue);
    ASSERT_EQ(DecodeBitString(span({0}), bits), BerStatus::Ok);
    EXPECT_EQ(bits.bitCount, 0u);
    const Bytes tenBits = {6, 0x80, 0x40};
    ASSERT_EQ(DecodeBitString(span(tenBits), bits), BerStatus::Ok);
    EXPECT_EQ(bits.bitCount, 10u);
    EXPECT_TRUE(bits.Bit(0));
    EXPECT_TRUE(bits.Bit(9));
    EXPECT_FALSE(bits.Bit(1));
    EXPECT_FALSE(bits.Bit(10));  // beyond the count
    double d = 0;
    bool isDouble = false;
    EXPECT_EQ(DecodeFloatingPoint(span({8, 0x3F, 0x80, 0}), d, isDouble), BerStatus::BadValue);
    EXPECT_EQ(DecodeFloatingPoint(span({11, 0x3F, 0x80, 0, 0}), d, isDouble), BerStatus::BadValue);
    ASSERT_EQ(DecodeFloatingPoint(span({8, 0x3F, 0xC0, 0, 0}), d, isDouble), BerStatus::Ok);
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(isDouble);
    SBinaryTime bt;
    EXPECT_EQ(DecodeBinaryTime(span({0, 0, 0}), bt), BerStatus::BadValue);
    EXPECT_EQ(DecodeBinaryTime(span({0x05, 0x26, 0x5C, 0x00}), bt), BerStatus::BadValue);  // 86400000 ms
    ASSERT_EQ(DecodeBinaryTime(span({0x05, 0x26, 0x5B, 0xFF, 0x12, 0x34}), bt), BerStatus::Ok);
    EXPECT_EQ(bt.msOfDay, kMsPerDay - 1);
    EXPECT_TRUE(bt.hasDate);
    EXPECT_EQ(bt.days, 0x1234);
    SUtcTime t;
    EXPECT_EQ(DecodeUtcTime(span({1, 2, 3, 4, 5, 6, 7}), t), BerStatus::BadValue);
    ASSERT_EQ(DecodeUtcTime(span({0x5F, 0, 0, 1, 0x80, 0, 0, 0x0A}), t), BerStatus::Ok);
    EXPECT_EQ(t.seconds, 0x5F000001u);
    EXPECT_EQ(t.fraction, 0x800000u);
    EXPECT_EQ(t.quality, 0x0A);
    std::string_view s;
    EXPECT_EQ(DecodeVisibleString(span({'a', 0x0A}), s), BerStatus::BadValue);
    EXPECT_EQ(DecodeVisibleString(span({'a', 0x7F}), s), BerStatus::BadValue);
    const Bytes name = {'L', 'D', '1'};
    ASSERT_EQ(DecodeVisibleString(span(name), s), BerStatus::Ok);
    EXPECT_EQ(s, "LD1");
}

// Object identifiers against bytes written by hand from X.690 8.19: the
// IEC 61850 sample AP title 1.3.9999.33 is 2B CE 0F 21 (9999 = 78 * 128 + 15).
TEST(BerValues, ObjectIdentifiersEncodeAndDecode)
{
    const struct {
        std::vector<std::uint32_t> arcs;
        Bytes bytes;
    } cases[] = {
        {{1, 3, 9999, 33}, {0x2B, 0xCE, 0x0F, 0x21}},
        {{1, 0, 9506, 2, 3}, {0x28, 0xCA, 0x22, 0x02, 0x03}},
        {{2, 999, 3}, {0x88, 0x37, 0x03}},
        {{0, 0}, {0x00}},
        {{1, 1, 0xFFFFFFFFu}, {0x29, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_TRUE(EncodeObjectIdentifier(c.arcs, out));
        EXPECT_EQ(out, c.bytes);
        std::vector<std::uint32_t> arcs;
        EXPECT_EQ(DecodeObjectIdentifier(Span(c.bytes), arcs), BerStatus::Ok);
        EXPECT_EQ(arcs, c.arcs);
    }
    Bytes untouched = {0xAA};
    for (const std::vector<std::uint32_t>& bad :
         std::vector<std::vector<std::uint32_t>>{{1}, {3, 1}, {1, 40}, {0, 45, 1}, {}}) {
        EXPECT_FALSE(EncodeObjectIdentifier(bad, untouched));
        EXPECT_EQ(untouched, Bytes{0xAA});
    }
    std::vector<std::uint32_t> arcs = {7};
    for (const Bytes& bad : std::vector<Bytes>{{}, {0x2B, 0x80, 0x01}, {0x2B, 0xCE}, {0x2B, 0x90, 0x80, 0x80, 0x80, 0x00}}) {
        EXPECT_EQ(DecodeObjectIdentifier(Span(bad), arcs), BerStatus::BadValue);
        EXPECT_EQ(arcs, std::vector<std::uint32_t>{7});
    }
}
