// The general leaf functions on the kit's server: quality and vendor reads,
// read-only leaves, and forwarded leaves without a request bridge.
#include "CMmsClient.h"
#include "CTestServer.h"
#include "MmsLeafFunctions.h"

#include <gtest/gtest.h>

namespace KitTest = MmsKit::KitTest;
namespace Mms = MmsKit::Mms;

namespace {

class LeafFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GGIO1: ST.Ind {stVal 3, q 4, t 5}, MX.AnIn {mag.f 11, cnt 13}, CF.name 17.
        Leaf(3).readLeaf = 2;
        Leaf(4).readLeaf = 1;
        Leaf(13).writeLeaf = 5;
        Leaf(17).readLeaf = 4;
        Leaf(11).writeLeaf = 0;
        m_server.Sync([](MmsKit::Server::CMmsServer& s) { MMS::MmsInstallGeneralLeaves(s); });
        ASSERT_EQ(m_client.Connect("127.7.9.1", m_server.Port()), 0) << m_client.LastError();
    }
    MmsKit::SRuntimeElement& Leaf(std::size_t i) { return const_cast<MmsKit::SRuntimeElement&>(m_server.m_ggioVar->type[i]); }
    Mms::SObjectName Name(const char* item) { return {Mms::Scope::Domain, "LD0", item}; }

    KitTest::CTestServer m_server{"127.7.9.1"};
    MmsKit::Client::CMmsClient m_client;
};

}  // namespace

TEST_F(LeafFunctions, AQualityNeverWrittenReadsInvalidWithFailure)
{
    Mms::SAccessResult r;
    ASSERT_EQ(m_client.Read(Name("GGIO1$ST$Ind$q"), r), 0) << m_client.LastError();
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.data.kind, Mms::DataKind::BitString);
    EXPECT_EQ(r.data.bitCount, 13u);
    ASSERT_EQ(r.data.bytes.size(), 2u);
    EXPECT_EQ(r.data.bytes[0], 0x42);
    EXPECT_EQ(r.data.bytes[1], 0x00);
}

TEST_F(LeafFunctions, TheVendorLeafNamesTheMakerAndReadOnlyLeavesRefuseWrites)
{
    Mms::SAccessResult r;
    ASSERT_EQ(m_client.Read(Name("GGIO1$CF$name"), r), 0) << m_client.LastError();
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.data.text, "ORVANTA");
    Mms::SWriteResult w;
    ASSERT_EQ(m_client.Write(Name("GGIO1$MX$AnIn$cnt"), Mms::SMmsData::Int(5), w), 0);
    EXPECT_FALSE(w.success);
    EXPECT_EQ(w.error, Mms::DataAccessError::kObjectAccessDenied);
}

TEST_F(LeafFunctions, ForwardedLeavesWithoutTheBridgeFailWithHardwareFault)
{
    Mms::SAccessResult r;
    ASSERT_EQ(m_client.Read(Name("GGIO1$ST$Ind$stVal"), r), 0) << m_client.LastError();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, Mms::DataAccessError::kHardwareFault);
    Mms::SWriteResult w;
    ASSERT_EQ(m_client.Write(Name("GGIO1$MX$AnIn$mag$f"), Mms::SMmsData::Float(1.5f), w), 0);
    EXPECT_FALSE(w.success);
    EXPECT_EQ(w.error, Mms::DataAccessError::kHardwareFault);
}
