#include "CNumIdPath.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

std::vector<std::uint8_t> Bytes(const tCompressedPath& p) { return std::vector<std::uint8_t>(p.GetData(), p.GetData() + p.GetLength()); }

class XclNumIdPath : public XclTest::CXclFixture {};

TEST_F(XclNumIdPath, WorkedExampleCompressesToTheGivenBytes)
{
    CNumIdPath path("3/12:4711");
    ASSERT_EQ(path.GetCount(), 3);
    EXPECT_EQ(path.ToString(), "3/12:4711");
    tCompressedPath cp = path.GetCompressedPath(0);
    EXPECT_EQ(Bytes(cp), (std::vector<std::uint8_t>{0x10, 0x33, 0x00, 0x70, 0x93, 0x38}));
    CNumIdPath back(cp);
    EXPECT_EQ(back, path);
    EXPECT_EQ(back.ToString(), "3/12:4711");
    EXPECT_EQ(Bytes(CNumIdPath("\\5").GetCompressedPath(0)), (std::vector<std::uint8_t>{0x84, 0x50}));
    EXPECT_EQ(CNumIdPath(CNumIdPath("\\5").GetCompressedPath(0)).ToString(), "\\5");
}

TEST_F(XclNumIdPath, TextFormsParseOrFail)
{
    struct {
        const char* text;
        bool ok;
        const char* back;
        const char* message;
    } cases[] = {
        {"3/12:4711/(20,21)", true, "3/12:4711/(20,21)", nullptr},
        {"\\3/12:4711/(20,21)", true, "\\3/12:4711/(20,21)", nullptr},
        {":5", true, ":5", nullptr},
        {":(1,2,3)", true, ":(1,2,3)", nullptr},
        {"-7:-8", true, "-7:-8", nullptr},
        {":5:6", false, nullptr, "transition from numid to stringId twice"},
        {"5/0", false, nullptr, "(1)"},
        {"0:5", false, nullptr, "(2)"},
        {":(0,1)", false, nullptr, "(3)"},
        {":5/0", false, nullptr, "(4)"},
        {"(1,2)", false, nullptr, nullptr},
        {":(1,2", false, nullptr, nullptr},
        {":(1,2,3,4)", false, nullptr, "at most 3"},
        {"1/2/3/4/5/6/7/8/9/10/11", false, nullptr, "more than 10"},
        {"1234567890123456789", false, nullptr, "Path entry too large."},
        {"99999999999", false, nullptr, "Path entry too large."},
    };
    for (const auto& c : cases) {
        XclTest::Reports().clear();
        CNumIdPath p;
        EXPECT_EQ(p.SetNumIdPath(c.text), c.ok) << c.text;
        if (c.back) {
            EXPECT_EQ(p.ToString(), c.back) << c.text;
        }
        if (c.message) {
            EXPECT_TRUE(Reported(c.message)) << c.text;
        }
    }
}

TEST_F(XclNumIdPath, StreamFormAndElementLimits)
{
    CNumIdPath p("3/12:4711/(20,21)");
    std::uint32_t stream[32];
    std::uint32_t size = sizeof stream;
    ASSERT_TRUE(p.WriteToBinaryStream(stream, size, 0));
    EXPECT_EQ(std::vector<std::uint32_t>(stream, stream + size / 4),
              (std::vector<std::uint32_t>{7, 3, 12, 0, 4711, 20, 0, 21}));
    CNumIdPath q;
    ASSERT_TRUE(q.ReadFromBinaryStream(stream, size / 4));
    EXPECT_EQ(q, p);
    // A stream whose first value is 0 holds only string ids.
    const std::uint32_t strings[] = {3, 0, 5, 6};
    ASSERT_TRUE(q.ReadFromBinaryStream(strings, 4));
    EXPECT_EQ(q.ToString(), ":5/6");
    size = sizeof stream;
    ASSERT_TRUE(CNumIdPath(":5").WriteToBinaryStream(stream, size, 0));
    EXPECT_EQ(stream[1], 0u);
    // A count beyond the array is refused instead of read.
    const std::uint32_t lying[] = {50, 1, 2};
    EXPECT_FALSE(q.ReadFromBinaryStream(lying, 3));

    CNumIdPath ten;
    for (int i = 1; i <= 10; ++i) ASSERT_TRUE(ten.AppendElement(tNumIdPathElement::Numeric(i)));
    EXPECT_FALSE(ten.AppendElement(tNumIdPathElement::Numeric(11)));
    EXPECT_EQ(CNumIdPath(ten.GetCompressedPath(0)), ten);
    CNumIdPath mixed(":5");
    EXPECT_FALSE(mixed.AppendElement(tNumIdPathElement::Numeric(1)));
    EXPECT_FALSE(CNumIdPath("1").RemoveLastElement());
}

TEST_F(XclNumIdPath, MalformedCompressedBytesAreRejected)
{
    // Value code with more than 8 hexadecimal digits, and a count above 31.
    const std::uint8_t tooLong[] = {0x7F, 0xFF, 0xFF, 0xFF};
    const std::uint8_t tooMany[] = {0x20, 0x00};  // flag 0, count 1_0000 -> 32 values announced
    CNumIdPath p;
    EXPECT_FALSE(p.SetFromCompressedBytes(tooLong, sizeof tooLong));
    EXPECT_FALSE(p.SetFromCompressedBytes(tooMany, sizeof tooMany));
    // Every truncation of a valid path decodes or fails without reading outside.
    tCompressedPath cp = CNumIdPath("3/12:4711/(20,21)").GetCompressedPath(0);
    for (std::uint32_t n = 0; n <= cp.GetLength(); ++n) {
        CNumIdPath t;
        t.SetFromCompressedBytes(cp.GetData(), n);
    }
}

TEST(XclBinData, EqualityComparesLengthAndBytes)
{
    tBinData a, b, c;
    EXPECT_TRUE(a == b);
    const std::uint8_t x[] = {1, 2, 3};
    a.Set(3, x);
    b.Set(2, x);
    EXPECT_FALSE(a == b);
    c.Set(3, x);
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a == tBinData());
}

}  // namespace
