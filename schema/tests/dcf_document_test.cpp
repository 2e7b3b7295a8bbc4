// A device configuration document (kor5:DCF) holding SCL with the maker's
// hang-ins, user rights and library metadata: typed access, the values
// checksum refreshed on writing, and secret values that are never shown.
#include <gtest/gtest.h>

#include <string>

#include "CStringIdConverter.h"
#include "DocumentFixture.h"
#include "SchemaAttributeText.h"
#include "SchemaClasses.h"

using namespace Orvanta::Korvelan::Scl;
using namespace SchemaTest;

namespace {

std::int32_t Sid(const char* text) { return CStringIdConverter::GetInstance()->GetSclStringId(text); }

class SchemaDcfDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSchemaElementFactory();
        ASSERT_EQ(m_doc.ReadXmlFile(DataPath("device.dcf.xml")), XCL_OK);
        m_dcf = dynamic_cast<CKor5DCF*>(m_doc.GetRootElement());
        ASSERT_NE(m_dcf, nullptr);
    }

    CBaseChecksum* StoredChecksum() const
    {
        CBaseChecksums* sums = m_dcf->GetBaseDclHeader()->GetChecksums();
        return sums == nullptr ? nullptr : sums->FindChecksumById(Sid("CHK_FileValues"));
    }

    CDocument m_doc;
    CKor5DCF* m_dcf = nullptr;
};

}  // namespace

TEST_F(SchemaDcfDocument, HangInsReadIntoTypedObjects)
{
    CSclIED* ied = m_dcf->FindIED("E01_P1");
    ASSERT_NE(ied, nullptr);
    EXPECT_NE(ied->GetKor5AOM(), nullptr);
    // Any content under Private: an element with a class gets it.
    CSclPrivate* notes = ied->FindPrivate("notes");
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->GetChildCount(), 1);
    EXPECT_EQ(notes->GetChild(0)->GetClassId(), COrvqueAppId::kClassId);

    CSecRights* rights = ied->GetSecRights();
    ASSERT_NE(rights, nullptr);
    EXPECT_EQ(rights->GetSignature()->GetLength(), 20u);
    CSecUser* admin = rights->GetPredefinedUsers()->FindUser("admin");
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(*admin->GetRightRef(), 3);
    EXPECT_EQ(admin->GetHMac()->GetLength(), 11u);

    CSclLDevice* ld = ied->FindAccessPoint("AP1")->GetServer()->FindLDevice("PROT");
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ld->GetKor5LinkLNCount(), 2);
    CKor5LinkLN* second = ld->FindKor5LinkLN("#1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetAomPath()->GetLength() > 0, true);
    CSclLN0* ln0 = ld->GetLN0();
    EXPECT_EQ(ln0->GetKor5LinkDOICount(), 2);
    EXPECT_NE(ln0->FindKor5LinkDOI("#0"), nullptr);
    EXPECT_NE(ln0->GetKor5LinkInputs(), nullptr);

    CSclDOType* sps = m_dcf->GetDataTypeTemplates()->FindDOTypeById(Sid("SPS_T"));
    ASSERT_NE(sps, nullptr);
    EXPECT_TRUE(sps->IsKindOf(118));
    EXPECT_NE(sps->GetKor5DOTypeExtension(), nullptr);
    CLibLibItemMetaInfo* meta = sps->GetLibLibItemMetaInfo();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(*meta->GetVersion(), 20000u);
    EXPECT_EQ(*meta->GetDesc(), "single point status");
    EXPECT_NE(sps->FindDA("stVal")->GetKor5EditableConstraints(), nullptr);
}

TEST_F(SchemaDcfDocument, ChecksumIsRefreshedOnWriting)
{
    EXPECT_EQ(StoredChecksum(), nullptr);
    std::string first;
    ASSERT_EQ(m_doc.WriteXmlString(first), XCL_OK);
    CBaseChecksum* sum = StoredChecksum();
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*sum->GetAlgorithm(), Sid("SHA1"));
    ASSERT_EQ(sum->GetValue()->GetLength(), 20u);
    const tBinData stored = *sum->GetValue();
    const int childrenAfterFirst = m_dcf->GetBaseDclHeader()->GetChecksums()->GetChildCount();

    // Unchanged document: same value, no new nodes.
    std::string second;
    ASSERT_EQ(m_doc.WriteXmlString(second), XCL_OK);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(*StoredChecksum()->GetValue() == stored);
    EXPECT_EQ(m_dcf->GetBaseDclHeader()->GetChecksums()->GetChildCount(), childrenAfterFirst);

    // An attribute change leaves the values digest; text content changes it.
    m_dcf->FindIED("E01_P1")->SetManufacturer(Sid("Someone else"));
    ASSERT_EQ(m_doc.WriteXmlString(second), XCL_OK);
    EXPECT_TRUE(*StoredChecksum()->GetValue() == stored);
    m_dcf->GetHeader()->CreateText()->SetContent(Sid("now with text"));
    ASSERT_EQ(m_doc.WriteXmlString(second), XCL_OK);
    EXPECT_FALSE(*StoredChecksum()->GetValue() == stored);

    // The refreshed document keeps its checksum and its typed any-content
    // through the Dcl form.
    ExpectDclRoundTrip(m_doc, "device_dcf");
}

namespace {

// Adds an element that has a name but no class under the IED's Private.
CNode* AddUnknownElement(CKor5DCF* dcf)
{
    CSclPrivate* notes = dcf->FindIED("E01_P1")->FindPrivate("notes");
    CNode* unknown = notes->CreateElementChildByNameId(1022, nullptr, 0, true);  // gcf:DefaultConversion
    unknown->SetContent("kept as it is");
    return unknown;
}

void ExpectUnknownElement(const CDocument& doc)
{
    const CNode* notes = static_cast<CKor5DCF*>(doc.GetRootElement())->FindIED("E01_P1")->FindPrivate("notes");
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->GetChildCount(), 2);
    EXPECT_EQ(notes->GetChild(0)->GetClassId(), XCL_CLASS_UNKNOWN);
    EXPECT_EQ(notes->GetChild(0)->GetElementNameString(), "gcf:DefaultConversion");
    EXPECT_EQ(notes->GetChild(0)->GetContentAsString(), "kept as it is");
    EXPECT_EQ(notes->GetChild(1)->GetClassId(), COrvqueAppId::kClassId);
}

}  // namespace

TEST_F(SchemaDcfDocument, UnknownElementsSurviveAsUnknownNodesInXml)
{
    ASSERT_EQ(AddUnknownElement(m_dcf)->GetClassId(), XCL_CLASS_UNKNOWN);
    std::string xml;
    ASSERT_EQ(m_doc.WriteXmlString(xml), XCL_OK);
    CDocument back;
    ASSERT_EQ(back.ReadXmlString(xml), XCL_OK);
    ExpectUnknownElement(back);
}

// Enable once the Dcl reader reads unknown children of any-content elements
// back the way the writer stores them.
TEST_F(SchemaDcfDocument, UnknownElementsSurviveAsUnknownNodesInDcl)
{
    AddUnknownElement(m_dcf);
    CDocument back;
    DclCopy(m_doc, back, "device_dcf_unknown");
    ExpectUnknownElement(back);
    // The elements after the unknown one are read in step, and the result
    // reads back from its XML text.
    EXPECT_EQ(TreeDifference(&m_doc, &back), "");
    std::string xml;
    ASSERT_EQ(back.WriteXmlString(xml), XCL_OK);
    CDocument again;
    ASSERT_EQ(again.ReadXmlString(xml), XCL_OK);
    ExpectUnknownElement(again);
}

TEST_F(SchemaDcfDocument, SecretValuesAreMarked)
{
    EXPECT_TRUE(IsSecretAttribute(CSecUser::kNameId, 795));   // hMac
    EXPECT_TRUE(IsSecretAttribute(CSecUser::kNameId, 796));   // randomId
    EXPECT_TRUE(IsSecretAttribute(CSecRights::kNameId, 263));  // signature
    EXPECT_FALSE(IsSecretAttribute(CSecUser::kNameId, 11));
    EXPECT_FALSE(IsSecretAttribute(CBaseDclHeader::kNameId, 263));

    // Shown as a placeholder, carried unchanged.
    CSecRights* rights = m_dcf->FindIED("E01_P1")->GetSecRights();
    CSecUser* admin = rights->GetPredefinedUsers()->FindUser("admin");
    EXPECT_EQ(SchemaAttributeDisplayText(*admin, 795), "<hidden>");
    EXPECT_EQ(SchemaAttributeDisplayText(*admin, 796), "<hidden>");
    EXPECT_EQ(SchemaAttributeDisplayText(*rights, 263), "<hidden>");
    EXPECT_EQ(SchemaAttributeDisplayText(*admin, 788), "3");
    std::string xml;
    ASSERT_EQ(m_doc.WriteXmlString(xml), XCL_OK);
    EXPECT_NE(xml.find("hMac=\"c2VjcmV0LWhhc2g=\""), std::string::npos);
}
