#include <cstring>

#include "CDateTimeBin2String.h"
#include "CUnicodeConverter.h"
#include "tVariant.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

class XclVariant : public XclTest::CXclFixture {};

std::string Text(const tVariant& v) { return v.ToString(); }

TEST_F(XclVariant, TextForms)
{
    EXPECT_EQ(Text(tVariant(0.1f)), "0.1");
    EXPECT_EQ(Text(tVariant(0.1)), "0.1");
    EXPECT_EQ(Text(tVariant(2.5, VT_DECIMAL)), "2.5");
    EXPECT_EQ(Text(tVariant(3.0, VT_DECIMAL)), "3");
    EXPECT_EQ(Text(tVariant(0.0, VT_DECIMAL)), "0");
    EXPECT_EQ(Text(tVariant(-0.0, VT_DECIMAL)), "0");
    EXPECT_EQ(Text(tVariant(1e19, VT_DECIMAL)), "");
    EXPECT_TRUE(Reported("Value too large or too small for data type decimal!"));
    EXPECT_EQ(Text(tVariant(std::uint32_t(10100), VT_SCL_VERSION)), "V01.01.00");
    EXPECT_EQ(Text(tVariant(std::uint32_t(10203004), VT_EXTENDED_VERSION)), "V01.02.03.004");
    EXPECT_EQ(Text(tVariant(std::uint32_t(1000000), VT_SCL_VERSION)), "");
    tTextRef ref;
    ref.sid = 12;
    ref.nr = 345;
    EXPECT_EQ(Text(tVariant(ref)), "Txt12_345");
    EXPECT_EQ(Text(tVariant(std::int8_t(-5))), "-5");
    EXPECT_EQ(Text(tVariant(std::uint32_t(4000000000u))), "4000000000");
    EXPECT_EQ(Text(tVariant(std::int64_t(-9000000000LL))), "-9000000000");
    EXPECT_EQ(Text(tVariant(true)), "true");
    EXPECT_EQ(Text(tVariant(std::int32_t(3), VT_STRING_ID)), "ACD");
    EXPECT_EQ(Text(tVariant()), "");
    const float hard = 16777217.0f;  // needs nine digits to read back
    tVariant h(hard);
    EXPECT_EQ(std::strtof(Text(h).c_str(), nullptr), hard);
}

TEST_F(XclVariant, StringToVariantByType)
{
    struct {
        const char* text;
        std::uint32_t type;
        std::uint32_t result;
        std::uint32_t storedType;
        const char* back;
    } cases[] = {
        {"1", VT_BOOL, 0, VT_BOOL, "true"},
        // xs:boolean: white space collapsed; only true, false, 1 and 0.
        {" true\t\r\n", VT_BOOL, 0, VT_BOOL, "true"},
        {" 0 ", VT_BOOL, 0, VT_BOOL, "false"},
        {"false", VT_BOOL, 0, VT_BOOL, "false"},
        {"TRUE", VT_BOOL, 1, VT_EMPTY, nullptr},
        {"t rue", VT_BOOL, 1, VT_EMPTY, nullptr},
        {"", VT_BOOL, 1, VT_EMPTY, nullptr},
        {"abc", VT_COMPRESSED_PATH, 0, VT_SCL_STRING, "abc"},
        {"3/12:4711", VT_COMPRESSED_PATH, 0, VT_COMPRESSED_PATH, "3/12:4711"},
        {"#5", VT_EXTENDED_VERSION, 0, VT_STRING_ID, "#5"},
        {"V01.02.03.004", VT_EXTENDED_VERSION, 0, VT_EXTENDED_VERSION, "V01.02.03.004"},
        {"V01.02.03", VT_SCL_VERSION, 0, VT_SCL_VERSION, "V01.02.03"},
        {"V1.2.3x", VT_SCL_VERSION, 2, VT_EMPTY, nullptr},
        {"abc", VT_INT32, 1, VT_EMPTY, nullptr},
        {" -12xyz", VT_INT16, 1, VT_EMPTY, nullptr},
        {" -12 ", VT_INT16, 0, VT_INT16, "-12"},
        {"300", VT_UINT8, 1, VT_EMPTY, nullptr},
        {"-128", VT_INT8, 0, VT_INT8, "-128"},
        {"70000", VT_INT16, 1, VT_EMPTY, nullptr},
        {"-1", VT_UINT16, 1, VT_EMPTY, nullptr},
        {"4294967296", VT_UINT32, 1, VT_EMPTY, nullptr},
        {"abc", VT_UINT32, 1, VT_EMPTY, nullptr},
        {"-42", VT_INT64, 0, VT_INT64, "-42"},
        {"2.5", VT_DECIMAL, 0, VT_DECIMAL, "2.5"},
        {"0", VT_DECIMAL, 0, VT_DECIMAL, "0"},
        {"1e30", VT_DECIMAL, 1, VT_EMPTY, nullptr},
        {"AAE=", VT_BLOB, 0, VT_BLOB, "AAE="},
        {"0aff", VT_BIN_DATA, 0, VT_BIN_DATA, "0aff"},
        {"0aFF", VT_BIN_DATA, 2, VT_EMPTY, nullptr},
        {"Txt3_4", VT_TEXT_REF, 0, VT_TEXT_REF, "Txt3_4"},
        {"ACD.ACT", VT_DA_REF, 0, VT_DA_REF, "ACD.ACT"},
        {"", VT_DA_REF, 0, VT_SCL_STRING, ""},
        {"x", 23, 1, VT_EMPTY, nullptr},
    };
    for (const auto& c : cases) {
        tVariant v;
        EXPECT_EQ(tVariant::StringToVariant(c.text, c.type, v), c.result) << c.text << " " << c.type;
        if (c.result == 0) {
            EXPECT_EQ(v.GetType(), c.storedType) << c.text;
            EXPECT_EQ(Text(v), c.back) << c.text;
        }
    }
    EXPECT_TRUE(Reported("Text 'TRUE' is not a boolean (true, false, 1 or 0)."));
}

TEST_F(XclVariant, EqualityAcrossTypesComparesText)
{
    EXPECT_TRUE(tVariant(std::int32_t(5)) == tVariant(std::uint8_t(5)));
    EXPECT_FALSE(tVariant(std::int32_t(5)) == tVariant());
    EXPECT_TRUE(tVariant(1.0) == tVariant(1.0 + 1e-12));
    EXPECT_FALSE(tVariant(1.0) == tVariant(1.001));
    tVariant a("text");
    tVariant b(a);
    EXPECT_TRUE(a == b);
    tVariant moved;
    moved.TakeFrom(b);
    EXPECT_EQ(b.GetType(), VT_EMPTY);
    EXPECT_EQ(moved.GetSclString(), "text");
}

TEST_F(XclVariant, WrongConstructorTypeIsReportedAndCorrected)
{
    tVariant v(std::int16_t(1), VT_INT32);
    EXPECT_EQ(v.GetType(), VT_INT16);
    EXPECT_TRUE(Reported("Wrong VariantType for Int16!"));
    tVariant d(1.0, VT_INT32);
    EXPECT_EQ(d.GetType(), VT_EMPTY);
    tVariant n(static_cast<const char*>(nullptr));
    EXPECT_EQ(n.GetType(), VT_EMPTY);
    EXPECT_TRUE(Reported("Null pointer passed to tVariant constructor!"));
}

// Each variant's getter gives the value that variant holds, whether it was
// built from the value or read from its 32-bit word (as the XML and Dcl
// readers store it), and another type gives the default.
template <typename T>
void ExpectOwnValue(const char* what, std::uint32_t type, const T* (tVariant::*get)() const, T value,
                    std::uint32_t word, T other, std::uint32_t otherWord)
{
    SCOPED_TRACE(what);
    const tVariant built(value, type);
    tVariant read;
    read.SetInline(type, otherWord);
    const T* p = (built.*get)();
    const T* q = (read.*get)();
    EXPECT_TRUE(*p == value);
    EXPECT_TRUE(*q == other);
    EXPECT_NE(static_cast<const void*>(p), static_cast<const void*>(q));
    const auto* at = reinterpret_cast<const unsigned char*>(p);
    const auto* begin = reinterpret_cast<const unsigned char*>(&built);
    EXPECT_TRUE(at >= begin && at + sizeof(T) <= begin + sizeof built) << "not inside the variant";
    // The word of the file formats is the one it always was.
    EXPECT_EQ(built.GetRawWord(), word);
    EXPECT_EQ(read.GetRawWord(), otherWord);
    tVariant fromWord;
    fromWord.SetInline(type, word);
    EXPECT_TRUE(fromWord == built);
    // A copy holds its own value; the original's stays when the copy changes.
    tVariant copy(built);
    EXPECT_TRUE(*(copy.*get)() == value);
    copy.SetInline(type, otherWord);
    EXPECT_TRUE(*(copy.*get)() == other);
    EXPECT_TRUE(*p == value);
    EXPECT_TRUE(*(tVariant(std::int32_t(5)).*get)() == T{});
}

TEST_F(XclVariant, TypedGettersGiveTheValueInsideTheirOwnVariant)
{
    tTextRef ref;
    ref.sid = -2;
    ref.nr = 7;
    tTextRef otherRef;
    otherRef.sid = 12;
    otherRef.nr = 345;
    ExpectOwnValue<std::int8_t>("Int8", VT_INT8, &tVariant::GetInt8, -5, 0xFB, 100, 100);
    ExpectOwnValue<std::uint8_t>("Uint8", VT_UINT8, &tVariant::GetUint8, 200, 200, 3, 3);
    ExpectOwnValue<std::int16_t>("Int16", VT_INT16, &tVariant::GetInt16, -30000, 0x8AD0, 1234, 1234);
    ExpectOwnValue<std::uint16_t>("Uint16", VT_UINT16, &tVariant::GetUint16, 65535, 0xFFFF, 1, 1);
    ExpectOwnValue<bool>("bool", VT_BOOL, &tVariant::GetBool, true, 1, false, 0);
    ExpectOwnValue<tTextRef>("tTextRef", VT_TEXT_REF, &tVariant::GetTextRef, ref, 0x0007FFFE, otherRef,
                             otherRef.ToWord());
    EXPECT_EQ(Text(tVariant(ref)), "Txt-2_7");
}

TEST(XclUtcTime, TextFormRoundTrips)
{
    char buf[53];
    ASSERT_EQ(CDateTimeBin2String::BinToString(buf, sizeof buf, 0x0A, false, 9, 0, 0), 0);
    EXPECT_STREQ(buf, "1970-01-01 00:00:00.000000000 +00:00 !L !F !N acc=10");
    std::uint64_t stamp = 0;
    ASSERT_TRUE(CDateTimeBin2String::StringToBin(buf, stamp));
    EXPECT_EQ(stamp, 0x0Au);
    const std::uint64_t t = (std::uint64_t(1333461906) << 32) | (std::uint64_t(0x800000) << 8) | 0xEA;
    ASSERT_EQ(CDateTimeBin2String::BinToString(buf, sizeof buf, t, false, 9, 0, 0), 0);
    EXPECT_STREQ(buf, "2012-04-03 14:05:06.500000000 +00:00  L  F  N acc=10");
    ASSERT_TRUE(CDateTimeBin2String::StringToBin(buf, stamp));
    EXPECT_EQ(stamp, t);
    char full[100];
    ASSERT_EQ(CDateTimeBin2String::BinToString(full, sizeof full, 0x1F, false, 0, 0, 0), 0);
    EXPECT_STREQ(full, "1970-01-01 00:00:00 +00:00 !L !F !N acc=31 (unspecified)");
    EXPECT_EQ(CDateTimeBin2String::BinToString(full, sizeof full, 0, false, 10, 0, 0), -1);
    EXPECT_FALSE(CDateTimeBin2String::StringToBin("1970-01-01 00:00:00.000000000 +00:00 !L !F !N acc=25", stamp));
    EXPECT_EQ(CDateTimeBin2String::TmToUtcSeconds(0, 0, 0, 29, 1, 72), 68169600);
    EXPECT_EQ(CDateTimeBin2String::TmToUtcSeconds(0, 0, 0, 29, 1, 73), -1);
}

TEST(XclUnicode, Utf8AndUtf16ConvertBothWays)
{
    const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A é € 😀
    std::u16string wide;
    ASSERT_EQ(CUnicodeConverter::Utf8ToUtf16(utf8, wide), 0);
    EXPECT_EQ(wide, (std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    std::string back;
    ASSERT_EQ(CUnicodeConverter::Utf16ToUtf8(wide, back), 0);
    EXPECT_EQ(back, utf8);
    std::u16string cut;
    EXPECT_EQ(CUnicodeConverter::Utf8ToUtf16("\xE2\x82", cut), 1);  // sequence runs past the end
}

}  // namespace
