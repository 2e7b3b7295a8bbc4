// Select records of the control model, the data-set scan and the agreed
// PDU size.
#include "CMmsClient.h"
#include "CTestServer.h"

#include <gtest/gtest.h>

namespace KitTest = MmsKit::KitTest;
namespace Client = MmsKit::Client;
namespace Server = MmsKit::Server;
namespace Mms = MmsKit::Mms;
using Mms::Scope;

namespace {

void OperateLeaf(Server::CLeafCall& call) { call.server->ControlModel().Operate(call); }

void CompleteOperate(Server::CLeafCall& call)
{
    std::memcpy(call.data, call.written, static_cast<std::size_t>(call.rt->dataSize));
    call.server->LeafDone(call, true);
}

} // namespace

TEST(MmsKitControl, OperateNeedsTheSelectOfTheWritingAssociationAndConsumesIt)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    auto& cnt = const_cast<MmsKit::SRuntimeElement&>(server.m_ggioVar->type[13]);   // MX.AnIn.cnt
    ASSERT_STREQ(cnt.name, "cnt");
    cnt.writeLeaf = 1;
    server.Sync([](Server::CMmsServer& s) {
        s.SetWriteLeaves({nullptr, OperateLeaf});
        s.ControlModel().SetHook(CompleteOperate);
    });
    Client::CMmsClient a, b;
    ASSERT_EQ(a.Connect(address, server.Port()), 0);
    ASSERT_EQ(b.Connect(address, server.Port()), 0);
    const Mms::SObjectName target{Scope::Domain, "LD0", "GGIO1$MX$AnIn$cnt"};
    Mms::SWriteResult w;
    ASSERT_EQ(a.Write(target, Mms::SMmsData::Int(1), w), 0);
    EXPECT_FALSE(w.success);
    EXPECT_EQ(w.error, Mms::DataAccessError::kObjectAccessDenied);

    int selected = -2, other = -2;
    server.Sync([&](Server::CMmsServer& s) {
        selected = s.ControlModel().Select(0, "LD0/GGIO1$MX$AnIn$cnt");    // association of a
        other = s.ControlModel().Select(1, "LD0/GGIO1$MX$AnIn$cnt");
    });
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(other, -1);
    ASSERT_EQ(b.Write(target, Mms::SMmsData::Int(2), w), 0);
    EXPECT_FALSE(w.success);                       // b has not selected it
    ASSERT_EQ(a.Write(target, Mms::SMmsData::Int(3), w), 0);
    EXPECT_TRUE(w.success);
    Mms::SAccessResult r;
    ASSERT_EQ(a.Read(target, r), 0);
    EXPECT_EQ(r.data, Mms::SMmsData::Int(3));
    ASSERT_EQ(a.Write(target, Mms::SMmsData::Int(4), w), 0);
    EXPECT_FALSE(w.success);                       // the select was used up

    // A select dies with its association.
    server.Sync([&](Server::CMmsServer& s) { s.ControlModel().Select(0, "LD0/X"); });
    a.Abort();
    bool still = true;
    for (int i = 0; i < 100 && still; ++i)
        server.Sync([&](Server::CMmsServer& s) { still = s.ControlModel().IsSelected(0, "LD0/X"); });
    EXPECT_FALSE(still);
}

TEST(MmsKitControl, ControlObjectReferenceByScopeAndLength)
{
    MmsKit::SVariable v;
    std::string out;
    v.scope = MmsKit::Scope::Vmd;
    EXPECT_EQ(Server::BuildControlObjectReference(v, "X$Oper", out), 0);
    EXPECT_EQ(out, "/X$Oper");
    v.scope = MmsKit::Scope::Association;
    EXPECT_EQ(Server::BuildControlObjectReference(v, "X", out), 0);
    EXPECT_EQ(out, "@/X");
    EXPECT_EQ(Server::BuildControlObjectReference(v, std::string(128, 'a'), out), 1);
    EXPECT_EQ(out, "");
}

TEST(MmsKitScan, ReadsEveryMemberOfADataSetThroughTheLeaves)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    std::vector<std::string> members;
    bool done = false;
    int rc = -2;
    server.Sync([&](Server::CMmsServer& s) {
        MmsKit::SDomain* ld = s.Vmd().FindDomain("LD0");
        MmsKit::SNamedVariableList* ds = s.Vmd().FindList(MmsKit::Scope::Domain, ld, "DS1");
        rc = s.ScanDataSet(
            *ds,
            [&](MmsKit::SVariable* v, std::size_t element, std::int32_t, bool ok) {
                members.push_back(std::string(v->Name()) + ":" + std::to_string(element) + (ok ? "" : "!"));
            },
            [&] { done = true; });
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(members, (std::vector<std::string>{"GGIO1:9", "GGIO1:2"}));
}

TEST(MmsKitAssociations, PduLargerThanTheAgreedSizeIsRejected)
{
    const std::string address = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(address);
    Client::SClientConfig small;
    small.initiate.localDetail = 200;
    Client::CMmsClient c(small);
    ASSERT_EQ(c.Connect(address, server.Port()), 0);
    Mms::SMmsData big;
    big.kind = Mms::DataKind::OctetString;
    big.bytes.assign(300, 0x55);
    Mms::SWriteResult w;
    EXPECT_EQ(c.Write({Scope::Domain, "LD0", "Blob"}, big, w), -1);
    EXPECT_EQ(c.LastRejectCode(), Mms::RejectCode::kInvalidPdu);
    Mms::SIdentifyResponse id;
    EXPECT_EQ(c.Identify(id), 0) << c.LastError();
}
