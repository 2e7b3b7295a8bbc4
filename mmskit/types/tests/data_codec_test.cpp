#include "CTypeRegistry.h"
#include "CTypeText.h"
#include "DataTags.h"
#include "MmsDataCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace MmsKit;

namespace {
using Bytes = std::vector<std::uint8_t>;

struct STyped {
    SParsedType parsed;
    Bytes data;
    explicit STyped(const char* text)
    {
        std::string error;
        EXPECT_EQ(ParseTypeText(text, parsed, error), 0) << error;
        data.assign(static_cast<std::size_t>(ElementDataSize(parsed.elements, 0)), 0);
    }
    Bytes Encode() const
    {
        std::vector<std::uint8_t> buf(4096);
        CBerWriter w(buf);
        EXPECT_EQ(EncodeData(parsed.elements, 0, data.data(), data.size(), w), BerStatus::Ok);
        return Bytes(w.Written().begin(), w.Written().end());
    }
    BerStatus Decode(const Bytes& in)
    {
        CBerReader r(ByteSpan(in.data(), in.size()));
        return DecodeData(parsed.elements, 0, r, data.data(), data.size());
    }
};
}  // namespace

TEST(DataCodec, EncodesAStatusValueFromMemory)
{
    STyped t("{(stVal)Bool,(q)Bvstring13,(t)Utctime}");
    t.data[0] = 1;
    t.data[1] = 13;  // bit count, little-endian i16
    t.data[3] = 0x40;  // q: bit 1 (questionable validity high bit)
    const std::uint32_t secs = 0x5F5E1000, frac = 0x800000, quality = 0x0A;
    std::memcpy(&t.data[5], &secs, 4);
    std::memcpy(&t.data[9], &frac, 4);
    std::memcpy(&t.data[13], &quality, 4);
    const Bytes expected = {0xA2, 0x12,                    // structure
                            0x83, 0x01, 0xFF,              // boolean TRUE
                            0x84, 0x03, 0x03, 0x40, 0x00,  // 13 bits, 3 unused
                            0x91, 0x08, 0x5F, 0x5E, 0x10, 0x00, 0x80, 0x00, 0x00, 0x0A};
    EXPECT_EQ(t.Encode(), expected);
    EXPECT_EQ(EncodedDataLength(t.parsed.elements, 0, t.data.data(), t.data.size()), expected.size());

    STyped back("{(stVal)Bool,(q)Bvstring13,(t)Utctime}");
    ASSERT_EQ(back.Decode(expected), BerStatus::Ok);
    EXPECT_EQ(back.data, t.data);
}

TEST(DataCodec, RoundTripsEveryLeafFormThroughArraysAndStructures)
{
    const char* text =
        "{(b)Byte,(s)Short,(l)Long,(ll)Int64,(ub)Ubyte,(us)Ushort,(ul)Ulong,(f)Float,(d)Double,"
        "(fb)Bstring10,(os)Ostring3,(ov)OVstring8,(vs)Vstring10,(u8)UTF8Vstring5,(t4)Btime4,(t6)Btime6,"
        "(arr)[3:{(x)Short,(y)Bool}]}";
    STyped t(text);
    // Fill memory through a decode of an MMS value, then encode it back.
    std::vector<std::uint8_t> buf(512);
    CBerWriter w(buf);
    const std::size_t s = w.Begin(DataTag::kStructure);
    w.WriteInteger(DataTag::kInteger, -128);
    w.WriteInteger(DataTag::kInteger, -32768);
    w.WriteInteger(DataTag::kInteger, INT32_MIN);
    w.WriteInteger(DataTag::kInteger, INT64_MIN);
    w.WriteUnsigned(DataTag::kUnsigned, 255);
    w.WriteUnsigned(DataTag::kUnsigned, 65535);
    w.WriteUnsigned(DataTag::kUnsigned, 0xFFFFFFFFu);
    w.WriteFloat32(DataTag::kFloatingPoint, 2.5f);
    w.WriteFloat64(DataTag::kFloatingPoint, 1e300);
    const std::uint8_t bits[] = {0xAA, 0xC0};
    w.WriteBitString(DataTag::kBitString, bits, 10);
    const std::uint8_t oct[] = {1, 2, 3};
    w.WriteOctets(DataTag::kOctetString, oct);
    w.WriteOctets(DataTag::kOctetString, ByteSpan(oct, 2));
    w.WriteString(DataTag::kVisibleString, "LD0/LLN0");
    w.WriteString(DataTag::kMmsString, "\xC3\xA4");
    w.WriteBinaryTime(DataTag::kBinaryTime, SBinaryTime{123, false, 0});
    w.WriteBinaryTime(DataTag::kBinaryTime, SBinaryTime{456, true, 789});
    const std::size_t a = w.Begin(DataTag::kArray);
    for (int i = 0; i < 3; ++i) {
        const std::size_t e = w.Begin(DataTag::kStructure);
        w.WriteInteger(DataTag::kInteger, i - 1);
        w.WriteBoolean(DataTag::kBoolean, i == 2);
        w.End(e);
    }
    w.End(a);
    w.End(s);
    ASSERT_EQ(w.Status(), BerStatus::Ok);
    const Bytes value(w.Written().begin(), w.Written().end());
    ASSERT_EQ(t.Decode(value), BerStatus::Ok);
    EXPECT_EQ(t.Encode(), value);
}

TEST(DataCodec, RefusesValuesThatDoNotMatchTheTypeAndKeepsTheData)
{
    struct Case {
        const char* what;
        const char* text;
        Bytes value;
        BerStatus expected;
    };
    const Case cases[] = {
        {"integer too large for a byte", "Byte", {0x85, 0x02, 0x01, 0x00}, BerStatus::BadValue},
        {"unsigned too large for a short", "Ushort", {0x86, 0x03, 0x01, 0x00, 0x00}, BerStatus::BadValue},
        {"negative unsigned", "Ulong", {0x86, 0x01, 0xFF}, BerStatus::BadValue},
        {"integer for a boolean", "Bool", {0x85, 0x01, 0x01}, BerStatus::BadTag},
        {"string too long", "Vstring3", {0x8A, 0x04, 'a', 'b', 'c', 'd'}, BerStatus::BadValue},
        {"control character in a visible string", "Vstring3", {0x8A, 0x01, 0x07}, BerStatus::BadValue},
        {"fixed bit string of another length", "Bstring8", {0x84, 0x02, 0x01, 0xFE}, BerStatus::BadValue},
        {"variable bit string too long", "Bvstring6", {0x84, 0x02, 0x00, 0xFF}, BerStatus::BadValue},
        {"fixed octet string of another length", "Ostring6", {0x89, 0x02, 0x01, 0x02}, BerStatus::BadValue},
        {"date on a time of day", "Btime4", {0x8C, 0x06, 0, 0, 0, 1, 0, 1}, BerStatus::BadValue},
        {"structure with a missing component", "{(a)Bool,(b)Bool}", {0xA2, 0x03, 0x83, 0x01, 0x00},
         BerStatus::BadValue},
        {"structure with an extra component", "{(a)Bool}", {0xA2, 0x06, 0x83, 0x01, 0x00, 0x83, 0x01, 0x00},
         BerStatus::BadValue},
        {"array of the wrong length", "[2:Bool]", {0xA1, 0x03, 0x83, 0x01, 0x00}, BerStatus::BadValue},
        {"array for a structure", "{(a)Bool}", {0xA1, 0x03, 0x83, 0x01, 0x00}, BerStatus::BadTag},
        {"second member bad after a good first", "{(a)Ubyte,(b)Ubyte}",
         {0xA2, 0x07, 0x86, 0x01, 0x05, 0x86, 0x02, 0x01, 0x00}, BerStatus::BadValue},
        {"truncated", "Ulong", {0x86, 0x04, 0x01}, BerStatus::Truncated},
    };
    for (const Case& c : cases) {
        STyped t(c.text);
        std::fill(t.data.begin(), t.data.end(), 0x5A);
        const Bytes before = t.data;
        EXPECT_EQ(t.Decode(c.value), c.expected) << c.what;
        EXPECT_EQ(t.data, before) << c.what << ": data changed by a refused value";
    }
}

TEST(DataCodec, ComponentsAreEncodedInPlaceAndLeavesStayInsideTheData)
{
    CTypeRegistry reg;
    RtSpan sps;
    ASSERT_EQ(reg.GetType(211, sps), 0);  // SPS_ST
    Bytes data(17, 0);
    data[0] = 1;
    std::vector<std::uint8_t> buf(64);
    CBerWriter w(buf);
    ASSERT_EQ(EncodeData(sps, 1, data.data(), data.size(), w), BerStatus::Ok);  // stVal alone
    EXPECT_EQ(Bytes(w.Written().begin(), w.Written().end()), (Bytes{0x83, 0x01, 0xFF}));
    // Data shorter than the type: refused, nothing read past it.
    CBerWriter w2(buf);
    EXPECT_EQ(EncodeData(sps, 0, data.data(), 16, w2), BerStatus::BadValue);
    const Bytes utc = {0x91, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
    CBerReader r(ByteSpan(utc.data(), utc.size()));
    EXPECT_EQ(DecodeData(sps, 3, r, data.data(), 16), BerStatus::BadValue);
    EXPECT_EQ(EncodedDataLength(sps, 0, data.data(), 16), 0u);
}
