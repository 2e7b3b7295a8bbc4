// SHA-1 (FIPS 180-1), Base64 and hexadecimal (RFC 4648).
#include <cstring>
#include <string>
#include <vector>

#include "CParserController.h"
#include "Sha1.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

std::string Hex(const std::uint8_t* d, std::size_t n)
{
    std::string s;
    CParserController::BinDataToHexString(d, static_cast<std::uint32_t>(n), s);
    return s;
}

std::string Sha1Of(const std::string& data, std::size_t chunk = 0)
{
    tSha1Context c;
    Sha1Init(&c);
    if (chunk == 0) chunk = data.size() ? data.size() : 1;
    for (std::size_t i = 0; i < data.size(); i += chunk) {
        Sha1Update(&c, data.data() + i, std::min(chunk, data.size() - i));
    }
    std::uint8_t digest[20];
    Sha1Final(&c, digest);
    return Hex(digest, 20);
}

TEST(XclSha1, StandardVectors)
{
    EXPECT_EQ(Sha1Of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Of(std::string(1000000, 'a'), 4096), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Block boundaries: 55, 56, 63, 64 bytes; fed at once or byte by byte.
    EXPECT_EQ(Sha1Of(std::string(55, 'x')), Sha1Of(std::string(55, 'x'), 1));
    EXPECT_EQ(Sha1Of(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
    EXPECT_EQ(Sha1Of(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
    EXPECT_EQ(Sha1Of(std::string(63, 'a'), 7), "03f09f5b158a7a8cdad920bddc29b81c18a551f5");
}

TEST(XclSha1, PortableAndProcessorPathsAgree)
{
    std::vector<std::uint8_t> data(64 * 37);
    std::uint32_t x = 12345;
    for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    tSha1Context c;
    Sha1Init(&c);
    std::uint32_t portable[5];
    std::memcpy(portable, c.state, sizeof portable);
    Sha1Update(&c, data.data(), data.size());
    Sha1PortableBlocks(portable, data.data(), 37);
    EXPECT_EQ(std::memcmp(portable, c.state, sizeof portable), 0);
}

TEST(XclSha1, NullArgumentsChangeNothing)
{
    tSha1Context c;
    Sha1Init(&c);
    Sha1Update(&c, nullptr, 5);
    Sha1Update(&c, "abc", 0);
    Sha1Update(nullptr, "abc", 3);
    std::uint8_t digest[20];
    Sha1Final(&c, digest);
    EXPECT_EQ(Hex(digest, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

class XclCodecs : public XclTest::CXclFixture {};

TEST_F(XclCodecs, Base64Vectors)
{
    const std::pair<std::string, std::string> vectors[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : vectors) {
        std::string out;
        ASSERT_EQ(CParserController::BlobToBase64(reinterpret_cast<const std::uint8_t*>(plain.data()),
                                                  static_cast<std::uint32_t>(plain.size()), out), 0u);
        EXPECT_EQ(out, coded);
        std::uint8_t buf[16];
        std::uint32_t n = sizeof buf;
        ASSERT_EQ(CParserController::Base64ToBlob(coded.c_str(), buf, n), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), plain);
    }
}

TEST_F(XclCodecs, Base64DecoderRefusesBadInputWithoutOverrun)
{
    std::uint8_t buf[2] = {0x55, 0x55};
    std::uint32_t n = 1;
    EXPECT_EQ(CParserController::Base64ToBlob("AAE=", buf, n), 2u);
    EXPECT_TRUE(Reported("Destination buffer too small."));
    EXPECT_EQ(buf[1], 0x55);
    EXPECT_EQ(n, 0u);
    n = 2;
    EXPECT_EQ(CParserController::Base64ToBlob("AB", buf, n), 2u);
    EXPECT_TRUE(Reported("Base64 size is not multiple of 4"));
    n = 2;
    EXPECT_EQ(CParserController::Base64ToBlob("A~AA", buf, n), 2u);
    EXPECT_TRUE(Reported("(out of range)"));
    n = 2;
    EXPECT_EQ(CParserController::Base64ToBlob("A:AA", buf, n), 2u);
    EXPECT_TRUE(Reported("(in range, but disallowed character)"));
}

TEST_F(XclCodecs, HexadecimalIsLowerCaseOnly)
{
    std::uint8_t buf[4];
    std::uint32_t n = sizeof buf;
    ASSERT_EQ(CParserController::HexStringToBinData("0aff", buf, n), 0u);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buf[0], 0x0A);
    EXPECT_EQ(buf[1], 0xFF);
    n = sizeof buf;
    EXPECT_EQ(CParserController::HexStringToBinData("0aFF", buf, n), 2u);
    EXPECT_TRUE(Reported("Invalid hexadecimal character."));
    n = sizeof buf;
    EXPECT_EQ(CParserController::HexStringToBinData("0a0", buf, n), 2u);
    n = 1;
    EXPECT_EQ(CParserController::HexStringToBinData("0a0b", buf, n), 2u);
    EXPECT_TRUE(Reported("Destination buffer too small !"));
}

TEST_F(XclCodecs, VersionsAndNamespaces)
{
    EXPECT_EQ(CParserController::StringToSclVersion("V01.02.03"), 10203u);
    EXPECT_EQ(CParserController::StringToSclVersion("V1.2.3x"), 0u);
    EXPECT_TRUE(Reported("<sscanfV1.2.3x>: Could not convert tSclVersion"));
    EXPECT_EQ(CParserController::StringToSclVersion("V01.02"), 0u);
    EXPECT_EQ(CParserController::StringToExtendedVersion("V01.02.03.004"), 10203004u);
    EXPECT_STREQ(CParserController::GetNamespaceUri("scl"), "http://www.iec.ch/61850/2003/SCL");
    EXPECT_STREQ(CParserController::GetNamespaceUri("xyz"), "");
    EXPECT_NE(std::string(CParserController::GetNamespaceUri("sis")).find("/energy/2009/09/korvelan5/SIS"),
              std::string::npos);
}

}  // namespace
