#include "CMmsClient.h"
#include "CTestServer.h"

#include <gtest/gtest.h>


using namespace MmsKit;
using namespace MmsKit::Mms;

TEST(MmsKitServer, SmokeAssociateIdentifyRead)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(address, server.Port()), 0) << c.LastError();
    SIdentifyResponse id;
    ASSERT_EQ(c.Identify(id), 0) << c.LastError();
    EXPECT_EQ(id.vendor, "ORVANTA");
    SAccessResult r;
    ASSERT_EQ(c.Read({Mms::Scope::Domain, "LD0", "GGIO1$MX$AnIn$mag$f"}, r), 0) << c.LastError();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(c.Release(), 0) << c.LastError();
}
