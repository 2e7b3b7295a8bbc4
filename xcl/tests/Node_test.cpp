#include <cstring>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNumIdPath.h"
#include "CNodeKinds.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

constexpr std::uint16_t kIED = 220, kLDevice = 139, kLN0 = 147, kVal = 45, kDOType = 64, kTemplates = 67;
constexpr std::uint16_t kName = 11, kInst = 143, kId = 12, kDesc = 9, kSGroup = 23, kOrd = 1091;

class XclNode : public XclTest::CXclFixture {
protected:
    // document / scl:SCL / scl:IED name=Device / scl:LDevice inst=ACT (fixed texts) / scl:LN0
    void Build()
    {
        scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
        ied = scl->CreateElementChildByNameId(kIED, nullptr, -1, false);
        ied->SetAttribute(kName, "Device", false);
        ld = ied->CreateElementChildByNameId(kLDevice, nullptr, -1, false);
        ld->SetAttribute(kInst, "ACT", false);
        ln0 = ld->CreateElementChildByNameId(kLN0, nullptr, -1, false);
        doc.ClearModified();
    }
    CDocument doc;
    CNode* scl = nullptr;
    CNode* ied = nullptr;
    CNode* ld = nullptr;
    CNode* ln0 = nullptr;
};

TEST_F(XclNode, ModifiedFlagReachesTheParentOnlyOnRealChanges)
{
    Build();
    ld->SetAttribute(kInst, "ACT", true);
    EXPECT_FALSE(ld->IsModified());
    ld->SetAttribute(kInst, "LD2", true);
    EXPECT_TRUE(ld->IsModified());
    EXPECT_TRUE(ied->IsModified());
    EXPECT_FALSE(scl->IsModified());
}

TEST_F(XclNode, SetAttributeConvertsToTheDeclaredType)
{
    Build();
    CNode* val = ln0->CreateElementChildByNameId(kVal, nullptr, -1, false);
    EXPECT_EQ(val->SetAttribute(kSGroup, "abc", false), 0u);
    EXPECT_EQ(val->GetAttribute(kSGroup).GetType(), VT_SCL_STRING);
    EXPECT_TRUE(Reported("Attribute could not be converted to target type."));
    XclTest::Reports().clear();
    // An integer text without digits is kept as text, not stored as 0.
    EXPECT_EQ(val->SetAttribute(kOrd, "abc", false), 0u);
    EXPECT_EQ(val->GetAttribute(kOrd).GetType(), VT_SCL_STRING);
    EXPECT_TRUE(Reported("Attribute could not be converted to target type."));
    XclTest::Reports().clear();
    val->SetAttribute(kOrd, "-7", false);
    EXPECT_EQ(*val->GetAttribute(kOrd).GetInt32(), -7);
    EXPECT_TRUE(XclTest::Reports().empty());
    // Undeclared attributes are kept as text without a report.
    val->SetAttribute(9999, "free", false);
    EXPECT_EQ(val->GetAttribute(9999).GetSclString(), "free");
    EXPECT_TRUE(XclTest::Reports().empty());
}

TEST_F(XclNode, ChildInsertionDeletionAndKeys)
{
    Build();
    CNode* first = new CUnknownNode(nullptr, 1300, 0);
    ASSERT_EQ(ld->InsertChild(first, 0), 0u);
    EXPECT_EQ(ld->GetChild(0), first);
    CNode* last = new CUnknownNode(nullptr, 1301, 0);
    ld->InsertChild(last, 99);
    EXPECT_EQ(ld->GetChild(ld->GetChildCount() - 1), last);
    EXPECT_EQ(ld->DeleteChild(-1), 1u);
    EXPECT_TRUE(Reported("Index not allowed."));
    const long live = CNode::GetLiveNodeCount();
    EXPECT_EQ(ld->DeleteChild(0), 0u);
    EXPECT_EQ(CNode::GetLiveNodeCount(), live - 1);
    EXPECT_EQ(ld->DeleteChildNode(last), 0u);
    EXPECT_EQ(ld->GetChildCount(), 1);

    CStringIdConverter* ids = CStringIdConverter::GetInstance();
    EXPECT_EQ(ied->FindChildByKey(kLDevice, ids->GetSclStringId("ACT")), ld);
    EXPECT_EQ(ied->FindChildByKey(kLDevice, ids->GetSclStringId("LD9")), nullptr);
    CNode* keyless = ied->CreateElementChildByNameId(kLDevice, nullptr, -1, false);
    keyless->SetAttribute(kInst, "", false);
    EXPECT_EQ(ied->FindChildByKey(kLDevice, 0), keyless);  // no key and empty key match
    std::string key;
    EXPECT_EQ(ln0->GetKey(key), "LLN0");
    delete keyless;  // a node deleted directly leaves its parent's list
    EXPECT_EQ(ied->GetChildCount(), 1);
}

TEST_F(XclNode, DeepCopyAndEqualityIgnoreRemarks)
{
    Build();
    CDocument copy;
    ASSERT_EQ(copy.CopyFrom(&doc, true, false), 0u);
    EXPECT_TRUE(copy.IsEqual(&doc));
    CNode* copiedLd = copy.GetRootElement()->GetChild(0)->GetChild(0);
    EXPECT_EQ(copiedLd->GetChild(0)->GetClassId(), ln0->GetClassId());
    copiedLd->CreateSpecialClassChild(XCL_CLASS_REMARK, 0, 0, true);
    EXPECT_TRUE(copy.IsEqual(&doc));
    std::uint8_t a[20], b[20];
    doc.GetDigest(a, nullptr, false);
    copy.GetDigest(b, nullptr, false);
    EXPECT_EQ(std::memcmp(a, b, 20), 0);
    copiedLd->SetAttribute(kDesc, "changed", false);
    EXPECT_FALSE(copy.IsEqual(&doc));
    copy.GetDigest(b, nullptr, false);
    EXPECT_NE(std::memcmp(a, b, 20), 0);
    EXPECT_EQ(copy.CopyFrom(nullptr, true, false), 2u);
}

TEST_F(XclNode, DigestDoesNotDependOnAttributeOrder)
{
    CDocument x, y;
    CNode* rx = x.CreateElementChildByNameId(kDOType, nullptr, -1, false);
    CNode* ry = y.CreateElementChildByNameId(kDOType, nullptr, -1, false);
    rx->SetAttribute(kId, "T1", false);
    rx->SetAttribute(kDesc, "d", false);
    rx->SetAttribute(2, "http://ignored", false);  // namespace declarations are not digested
    ry->SetAttribute(kDesc, "d", false);
    ry->SetAttribute(kId, "T1", false);
    std::uint8_t a[20], b[20];
    x.GetDigest(a, nullptr, false);
    y.GetDigest(b, nullptr, false);
    EXPECT_EQ(std::memcmp(a, b, 20), 0);
    std::uint8_t s[20], c[20];
    EXPECT_EQ(x.GetDigests(5, nullptr, c, nullptr), 1u);
    EXPECT_EQ(x.GetDigests(5, s, c, nullptr), 0u);
}

TEST_F(XclNode, PathsFindTheirNodesAgain)
{
    Build();
    const std::string text = ln0->GetPathText(&doc);
    EXPECT_EQ(text, "/SCL/IED[Device]/LDevice[ACT]/LN0[LLN0]");
    EXPECT_EQ(doc.FindNodeByPathText(text.c_str()), ln0);
    EXPECT_EQ(ied->FindNodeByPathText("LDevice[ACT]"), ld);
    EXPECT_EQ(doc.FindNodeByPathText("/SCL/IED[Device"), nullptr);
    EXPECT_EQ(doc.FindNodeByPathText("/SCL/IED[nope]"), nullptr);
    EXPECT_EQ(doc.FindNodeByPathText(("/" + std::string(300, 'x')).c_str()), nullptr);
    EXPECT_EQ(ln0->GetPathText(nullptr), "");

    CNumIdPath path;
    EXPECT_EQ(ld->GetNumIdPath(path, &doc), 1u);  // the keyless SCL element has no path step
    ASSERT_EQ(ld->GetNumIdPath(path, scl), 0u);
    EXPECT_FALSE(path.GetLeadingBackslash());
    EXPECT_EQ(path.GetCount(), 2);
    EXPECT_EQ(scl->FindNodeByNumIdPath(path), ld);
    EXPECT_EQ(scl->FindNodeByCompressedPath(path.GetCompressedPath(0)), ld);
    EXPECT_EQ(ld->GetNumIdPath(path, ln0), 1u);  // not an ancestor
}

TEST_F(XclNode, ContentIsTheFirstTextChild)
{
    Build();
    CNode* val = ln0->CreateElementChildByNameId(kVal, nullptr, -1, false);
    EXPECT_EQ(val->SetContent("  some   text "), 0u);
    EXPECT_EQ(val->GetContentAsString(), "some text");
    EXPECT_EQ(val->GetContent().GetType(), VT_STRING_ID);
    CNode* templates = scl->CreateElementChildByNameId(kTemplates, nullptr, -1, false);
    EXPECT_EQ(templates->GetContentAsString(), "");
}

}  // namespace
