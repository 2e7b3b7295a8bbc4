#include <cstring>

#include "CDocument.h"
#include "XclMemoryBinding.h"
#include "XclStringIds.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

class XclDocument : public XclTest::CXclFixture {};

TEST_F(XclDocument, NewDocumentDefaults)
{
    CDocument doc;
    EXPECT_EQ(doc.GetClassId(), 2u);
    EXPECT_EQ(doc.GetEncoding(), 2u);
    EXPECT_EQ(doc.GetChildCount(), 0);
    EXPECT_EQ(doc.GetAttributeType(6), 0u);
    EXPECT_TRUE(doc.AcceptsAnyContent());
    ASSERT_EQ(doc.ReadXmlString("<a/>"), 0u);
    EXPECT_EQ(doc.GetNameId(), 0);  // read from a string: no file name
    EXPECT_EQ(doc.AppendNode(doc.GetChild(0)), 1u);
    EXPECT_EQ(doc.FlushFile(), 1u);
    EXPECT_EQ(doc.CloseFile(), 2u);
    EXPECT_TRUE(Reported("no file is open"));
}

TEST_F(XclDocument, EncodingsOfTheWriters)
{
    CDocument doc;
    doc.CreateElementChildByNameId(5, nullptr, -1, false);
    doc.SetEncoding(1);
    std::string out;
    ASSERT_EQ(doc.WriteXmlString(out), 0u);
    EXPECT_EQ(out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_EQ(doc.GetEncoding(), 1u);
    doc.SetEncoding(3);
    doc.ClearModified();
    ASSERT_EQ(doc.WriteDclFile(Path("enc.dcl")), 0u);
    EXPECT_EQ(doc.GetEncoding(), 2u);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(XclDocument, ConfigurationDocumentsCarryAValuesChecksum)
{
    CDocument doc;
    CNode* dcf = doc.CreateElementChildByNameId(445, nullptr, -1, false);  // kor5:DCF
    CNode* header = dcf->CreateElementChildByNameId(949, nullptr, -1, false);
    CNode* comm = dcf->CreateElementChildByNameId(41, nullptr, -1, false);
    CNode* subnet = comm->CreateElementChildByNameId(30, nullptr, -1, false);
    CNode* rate = subnet->CreateElementChildByNameId(31, nullptr, -1, false);
    rate->SetContent("100");
    ASSERT_EQ(CDocument::PrepareDomForWriting(&doc), 0u);
    tBinData first;
    ASSERT_TRUE(CDocument::GetStoredChecksum(&doc, StrId::CHK_FileValues, first));
    EXPECT_EQ(first.GetLength(), 20u);
    CNode* checksums = header->GetChild(0);
    ASSERT_NE(checksums, nullptr);
    CNode* checksum = checksums->GetChild(0);
    EXPECT_EQ(checksum->GetAttribute(11).ToString(), "CHK_FileValues");
    EXPECT_EQ(checksum->GetAttribute(942).ToString(), "SHA1");

    // Again without changes: same value, no growth.
    ASSERT_EQ(CDocument::PrepareDomForWriting(&doc), 0u);
    tBinData second;
    ASSERT_TRUE(CDocument::GetStoredChecksum(&doc, StrId::CHK_FileValues, second));
    EXPECT_TRUE(first == second);
    EXPECT_EQ(checksums->GetChildCount(), 1);
    EXPECT_EQ(header->GetChildCount(), 1);

    // Attributes are not digested; text content is.
    subnet->SetAttribute(11, "renamed", false);
    CDocument::PrepareDomForWriting(&doc);
    CDocument::GetStoredChecksum(&doc, StrId::CHK_FileValues, second);
    EXPECT_TRUE(first == second);
    rate->SetContent("200");
    CDocument::PrepareDomForWriting(&doc);
    CDocument::GetStoredChecksum(&doc, StrId::CHK_FileValues, second);
    EXPECT_FALSE(first == second);

    // The checksum survives the Dcl form.
    ASSERT_EQ(doc.WriteDclFile(Path("dcf.dcl")), 0u);
    CDocument back;
    ASSERT_EQ(back.ReadDclFile(Path("dcf.dcl")), 0u);
    tBinData stored;
    ASSERT_TRUE(CDocument::GetStoredChecksum(&back, StrId::CHK_FileValues, stored));
    EXPECT_TRUE(stored == second);
}

TEST_F(XclDocument, OtherRootsAreWrittenUnchanged)
{
    CDocument doc;
    CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
    scl->CreateElementChildByNameId(949, nullptr, -1, false);
    ASSERT_EQ(CDocument::PrepareDomForWriting(&doc), 0u);
    EXPECT_EQ(scl->GetChild(0)->GetChildCount(), 0);
    EXPECT_EQ(CDocument::PrepareDomForWriting(nullptr), 1u);
}

}  // namespace

namespace {

// With the runtime's memory manager bound, documents are built and released
// from its pools. Run in a child process: the binding is process-wide.
TEST_F(XclDocument, DocumentsLiveInTheMemoryManagersPools)
{
    const std::string path = Path("pools.dcl");
    EXPECT_EXIT(
        {
            XclUseMemoryManager();
            int failures = 0;
            for (int round = 0; round < 3; ++round) {
                CDocument doc;
                failures += doc.ReadXmlString("<?xml version=\"1.0\"?><SCL version=\"2007\"><Header id=\"x\"/></SCL>") != 0;
                failures += doc.WriteDclFile(path) != 0;
                CDocument back;
                failures += back.ReadDclFile(path) != 0;
            }
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
