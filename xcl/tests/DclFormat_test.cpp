#include <cstdlib>
#include <cstring>
#include <sstream>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNodeKinds.h"
#include "CParserController.h"
#include "HostOutput.h"
#include "XclCrc32.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

using tBytes = std::vector<std::uint8_t>;

tBytes FromHex(const std::string& hex)
{
    tBytes out;
    std::istringstream in(hex);
    std::string b;
    while (in >> b) out.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    return out;
}

std::uint32_t Be32(const tBytes& b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
// Writes a big-endian field into a file image; a field beyond the image is a
// fault of the test itself (the check also tells the optimiser the bound).
void PutBe32(tBytes& b, std::size_t at, std::uint32_t v)
{
    if (b.size() < 4 || at > b.size() - 4) {
        ADD_FAILURE() << "field at " << at << " lies beyond the " << b.size() << " bytes of the image";
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Recomputes both checksums of a file with one fragment whose main tables end
// at `fragmentStart` (as a writer would have stored them).
void FixChecksums(tBytes& f, std::size_t fragmentStart)
{
    std::uint32_t crc = XclCrc32Update(0xFFFFFFFFu, f.data() + 4, 39);
    crc = XclCrc32Update(crc, f.data() + 47, fragmentStart - 47);
    crc = XclCrc32Update(crc, f.data() + fragmentStart, 14);
    const std::uint32_t fragmentLength = Be32(f, fragmentStart + 2);
    const std::uint32_t body = XclCrc32Update(0xFFFFFFFFu, f.data() + fragmentStart + 14, fragmentLength - 14);
    PutBe32(f, fragmentStart + 6, body);
    crc = XclCrc32Update(0xFFFFFFFFu, f.data() + 4, 39);
    crc = XclCrc32Update(crc, f.data() + 47, fragmentStart - 47);
    crc = XclCrc32Update(crc, f.data() + fragmentStart, 14);
    PutBe32(f, 43, crc);
}

const char* const kWorkedExample =
    "44 63 6C 00 00 37 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "30 31 2E 31 30 2E 30 30 2E 30 31 37 00 00 00 00 9C 2D B2 13 43 00 00 01 02 00 00 47 CC 00 00 48 18 "
    "00 00 00 09 00 38 00 96 00 97 00 B2 00 DD 01 C0 01 C7 01 C8 04 E0 "
    "00 00 00 13 00 02 00 00 00 32 30 30 37 00 44 65 6D 6F 00 "
    "00 00 00 09 00 00 00 00 00 "
    "00 0E 00 00 00 2F 2C 5E 28 2F 00 00 00 00 "
    "00 00 00 09 00 00 00 00 00 00 00 00 09 00 00 00 00 00 "
    "00 05 02 01 32 FF FF 04 AB 03 01 00 02 FF FE";
constexpr std::size_t kExampleFragment = 109;

class XclDcl : public XclTest::CXclFixture {
protected:
    // The document of the worked example: SCL version=2007 revision=B / Header id=Demo.
    void BuildExample(CDocument& doc)
    {
        CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
        scl->SetAttribute(6, "2007", false);
        scl->SetAttribute(7, "B", false);
        CNode* header = scl->CreateElementChildByNameId(8, nullptr, -1, false);
        header->SetAttribute(12, "Demo", false);
    }
    // The declarations a Dcl reader puts on every root element.
    static void DeclareNamespaces(CNode* root)
    {
        root->SetAttribute(2, "http://www.iec.ch/61850/2003/SCL", false);
        root->SetAttribute(3, "http://www.w3.org/2001/XMLSchema-instance", false);
        root->SetAttribute(985, "http://www.w3.org/2001/XMLSchema", false);
    }
    tXclResult ReadStrict(const tBytes& bytes, CDocument& doc)
    {
        WriteBytes(Path("in.dcl"), bytes);
        return doc.ReadDclFile(Path("in.dcl"));
    }
};

TEST_F(XclDcl, WorkedExampleIsWrittenByteForByte)
{
    CDocument doc;
    BuildExample(doc);
    ASSERT_EQ(doc.WriteDclFile(Path("example.dcl")), 0u);
    const tBytes written = ReadBytes(Path("example.dcl"));
    EXPECT_EQ(written, FromHex(kWorkedExample));
    // The stored checksums are the complement of the common CRC-32.
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(XclCrc32Update(0xFFFFFFFFu, abc, 3), 0xCADBBE3Du);

    CDocument back;
    ASSERT_EQ(back.ReadDclFile(Path("example.dcl")), 0u);
    CNode* scl = back.GetRootElement();
    ASSERT_NE(scl, nullptr);
    EXPECT_EQ(scl->GetAttribute(6).ToString(), "2007");
    EXPECT_EQ(*scl->GetAttribute(7).GetStringId(), 1195);
    EXPECT_EQ(scl->GetChild(0)->GetAttribute(12).ToString(), "Demo");
    // The reader puts the namespace declarations back on the root.
    EXPECT_EQ(scl->GetAttribute(2).GetSclString(), "http://www.iec.ch/61850/2003/SCL");
    EXPECT_TRUE(scl->HasAttribute(3));
    EXPECT_TRUE(scl->HasAttribute(985));
    EXPECT_FALSE(back.IsModified());
}

TEST_F(XclDcl, XmlToDclAndBackKeepsTreeAndDigest)
{
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"2007\" revision=\"B\">"
        "<Header id=\"Demo &amp; co\" toolID=\"t\"><History><Hitem version=\"1\" revision=\"2\" when=\"now\">first</Hitem>"
        "</History></Header>"
        "<Communication><SubNetwork name=\"W1\" type=\"8-MMS\"><BitRate unit=\"b/s\" multiplier=\"M\">100</BitRate>"
        "<ConnectedAP iedName=\"I1\" apName=\"S1\"><Address><P type=\"IP\">10.0.0.1</P></Address></ConnectedAP>"
        "</SubNetwork></Communication>"
        "<IED name=\"I1\" type=\"T\"><AccessPoint name=\"S1\"><Server><LDevice inst=\"LD0\"><LN0 lnClass=\"LLN0\" "
        "inst=\"\" lnType=\"LN0T\"><DOI name=\"Mod\"><DAI name=\"ctlModel\"><Val>status-only</Val></DAI></DOI></LN0>"
        "</LDevice></Server></AccessPoint></IED>"
        "<Private type=\"vendor\"><Text>inner</Text></Private>"
        "<DataTypeTemplates><LNodeType id=\"LN0T\" lnClass=\"LLN0\"><DO name=\"Mod\" type=\"ENC1\" transient=\"true\"/>"
        "</LNodeType></DataTypeTemplates></SCL>\r\n";
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlString(xml), 0u);
    ASSERT_EQ(doc.WriteDclFile(Path("rt.dcl")), 0u) << (XclTest::Reports().empty() ? "" : XclTest::Reports()[0].message);
    CDocument back;
    ASSERT_EQ(back.ReadDclFile(Path("rt.dcl")), 0u) << (XclTest::Reports().empty() ? "" : XclTest::Reports()[0].message);
    std::string x1, x2;
    doc.WriteXmlString(x1);
    back.WriteXmlString(x2);
    EXPECT_TRUE(back.IsEqual(&doc)) << x1 << x2;
    std::uint8_t a[20], b[20];
    doc.GetDigest(a, nullptr, false);
    back.GetDigest(b, nullptr, false);
    EXPECT_EQ(std::memcmp(a, b, 20), 0);
    std::string first, second;
    ASSERT_EQ(doc.WriteXmlString(first), 0u);
    ASSERT_EQ(back.WriteXmlString(second), 0u);
    CDocument again;
    ASSERT_EQ(again.ReadXmlString(second), 0u);
    EXPECT_TRUE(again.IsEqual(&doc));
    EXPECT_TRUE(XclTest::Reports().empty()) << XclTest::Reports()[0].message;
}

TEST_F(XclDcl, PrivateContentUsesTheNameIdFormOnBothSides)
{
    CDocument doc;
    CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);  // no xmlLanguageVersion
    CNode* priv = scl->CreateElementChildByNameId(26, nullptr, -1, false);
    priv->SetAttribute(14, "orvque", false);
    CNode* extRefs = priv->CreateElementChildByNameId(1247, nullptr, -1, false);  // orvque:ExtRefs
    extRefs->CreateElementChildByNameId(1248, nullptr, -1, false);
    ASSERT_EQ(doc.WriteDclFile(Path("private.dcl")), 0u);
    CDocument back;
    ASSERT_EQ(back.ReadDclFile(Path("private.dcl")), 0u);
    EXPECT_FALSE(back.IsEqual(&doc));  // the reader adds the namespace declarations
    DeclareNamespaces(scl);
    // ... and one for the prefix the private content uses.
    scl->SetAttribute(CNameIdConverter::GetInstance()->GetNewNameId("xmlns:orvque"),
                      CParserController::GetNamespaceUri("orvque"), false);
    EXPECT_TRUE(back.IsEqual(&doc));
    EXPECT_EQ(back.GetRootElement()->GetChild(0)->GetChild(0)->GetNameId(), 1247);
}

// A prefix declared below the root (the Dcl form keeps only the root's
// declarations) is declared on the root after reading, so the XML written
// from the document is namespace-well-formed.
TEST_F(XclDcl, EveryPrefixTheTreeUsesIsDeclaredAfterReading)
{
    const std::string uri = CParserController::GetNamespaceUri("orvque");
    ASSERT_FALSE(uri.empty());
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlString("<?xml version=\"1.0\"?><SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" "
                                "version=\"2007\"><Private type=\"x\"><orvque:ControlStorage xmlns:orvque=\"" +
                                uri + "\"/></Private></SCL>"),
              0u);
    ASSERT_EQ(doc.WriteDclFile(Path("inner.dcl")), 0u);
    CDocument back;
    ASSERT_EQ(back.ReadDclFile(Path("inner.dcl")), 0u);
    const CNode* root = back.GetRootElement();
    const std::uint16_t declaration = CNameIdConverter::GetInstance()->GetNameId("xmlns:orvque");
    ASSERT_NE(declaration, 0);
    EXPECT_EQ(root->GetAttribute(declaration).ToString(), uri);
    ASSERT_EQ(back.WriteXmlFile(Path("inner.xml")), 0u);
    if (std::string(XCL_XMLLINT).empty()) GTEST_SKIP() << "xmllint is not installed";
    const std::string cmd = std::string(XCL_XMLLINT) + " --noout '" + Path("inner.xml") + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The header keeps xmlLanguage in 8 bytes (7 characters and a zero) and
// xmlLanguageVersion in 10 (9 and a zero): longer texts are refused up front
// with a message naming the attribute, and no file is left behind.
TEST_F(XclDcl, LanguageTextsLongerThanTheirHeaderFieldsAreRefused)
{
    struct {
        std::uint16_t nameId;
        const char* text;
        bool fits;
        const char* name;
    } const cases[] = {
        {470, "DCLLANG", true, "xmlLanguage"},
        {470, "DCLLANG8", false, "xmlLanguage"},
        {471, "V01.01.00", true, "xmlLanguageVersion"},
        {471, "V01.01.000", false, "xmlLanguageVersion"},
    };
    for (const auto& c : cases) {
        XclTest::Reports().clear();
        CDocument doc;
        CNode* root = doc.CreateElementChildByNameId(1189, nullptr, -1, false);  // sis:StringIDs
        root->SetAttribute(c.nameId, c.text, false);
        const std::string file = Path(std::string(c.text) + ".dcl");
        if (c.fits) {
            ASSERT_EQ(doc.WriteDclFile(file), 0u) << c.text << (XclTest::Reports().empty() ? "" : XclTest::Reports()[0].message);
            CDocument back;
            ASSERT_EQ(back.ReadDclFile(file), 0u) << c.text;
            EXPECT_EQ(back.GetRootElement()->GetAttribute(c.nameId).ToString(), c.text);
        } else {
            EXPECT_NE(doc.WriteDclFile(file), 0u) << c.text;
            EXPECT_TRUE(Reported(std::string("'") + c.name + "' = '" + c.text + "' is longer than")) << c.text;
            EXPECT_FALSE(Reported("Could not calculate file CRC!"));
            EXPECT_FALSE(std::filesystem::exists(file)) << c.text;
        }
    }
}

TEST_F(XclDcl, DecimalsOfOlderLanguageVersionsReadBackWhereTheyWereWritten)
{
    auto build = [](CDocument& doc, const char* version) {
        CNode* root = doc.CreateElementChildByNameId(1059, nullptr, -1, false);  // edi:IEC61850
        root->SetAttribute(471, version, false);
        CNode* cdcs = root->CreateElementChildByNameId(1078, nullptr, -1, false);
        CNode* cdc = cdcs->CreateElementChildByNameId(1079, nullptr, -1, false);
        CNode* d = cdc->CreateElementChildByNameId(1077, nullptr, -1, false);  // edi:DA
        CNode* values = d->CreateElementChildByNameId(1062, nullptr, -1, false);
        values->SetAttribute(481, "2.75", false);  // minVal, decimal
        values->SetAttribute(482, "-7.5", false);  // maxVal, decimal
        d->SetAttribute(11, "after", false);
        CNode* sub = doc.CreateElementChildByNameId(5, nullptr, -1, false);
        (void)sub;
    };
    CDocument oldDoc, newDoc;
    build(oldDoc, "V01.00.01");
    build(newDoc, "V01.01.00");
    ASSERT_EQ(oldDoc.WriteDclFile(Path("old.dcl")), 0u) << (XclTest::Reports().empty() ? "" : XclTest::Reports()[0].message);
    ASSERT_EQ(newDoc.WriteDclFile(Path("new.dcl")), 0u);
    EXPECT_EQ(ReadBytes(Path("new.dcl")).size(), ReadBytes(Path("old.dcl")).size() + 8);
    CDocument oldBack, newBack;
    ASSERT_EQ(oldBack.ReadDclFile(Path("old.dcl")), 0u);
    ASSERT_EQ(newBack.ReadDclFile(Path("new.dcl")), 0u);
    CNode* values = oldBack.GetRootElement()->GetChild(0)->GetChild(0)->GetChild(0)->GetChild(0);
    EXPECT_EQ(*values->GetAttribute(481).GetDecimal(), 2.0);
    EXPECT_EQ(*values->GetAttribute(482).GetDecimal(), -7.0);
    EXPECT_EQ(values->GetParent()->GetAttribute(11).ToString(), "after");
    EXPECT_EQ(oldBack.GetChildCount(), 2);
    DeclareNamespaces(newDoc.GetChild(0));
    DeclareNamespaces(newDoc.GetChild(1));
    newDoc.GetChild(0)->SetAttribute(CNameIdConverter::GetInstance()->GetNewNameId("xmlns:edi"),
                                     CParserController::GetNamespaceUri("edi"), false);
    EXPECT_TRUE(newBack.IsEqual(&newDoc));
}

class CCapturedErrors : public General::IHostOutput {
public:
    CCapturedErrors() { General::SetHostOutput(this); }
    ~CCapturedErrors() override { General::SetHostOutput(nullptr); }
    void TraceLine(const char* service, int, const char* line) override { lines.push_back(std::string(service) + "|" + line); }
    void ConsolePrint(const char*) override {}
    bool Has(const std::string& text) const
    {
        for (const std::string& l : lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

TEST_F(XclDcl, DamagedFilesAreReportedAndRefusedUnlessToleranceIsAsked)
{
    const tBytes good = FromHex(kWorkedExample);
    struct {
        std::size_t offset;
        const char* message;
    } cases[] = {
        {95, "File header CRC does not match!"},   // main local string table
        {153, "Fragment CRC does not match!"},     // an element
        {7, "Dcl file contains errors according to error field."},
    };
    for (const auto& c : cases) {
        tBytes bad = good;
        bad[c.offset] ^= (c.offset == 7) ? 0x02 : 0x01;
        CCapturedErrors callError;
        XclTest::Reports().clear();
        CDocument strict;
        EXPECT_NE(ReadStrict(bad, strict), 0u) << c.message;
        EXPECT_TRUE(Reported(c.message)) << c.message;
        EXPECT_TRUE(callError.Has(c.message)) << c.message;  // reaches the program's error report
        if (c.offset != 153) {
            CDocument tolerant;
            EXPECT_EQ(tolerant.ReadDclFile(Path("in.dcl"), false, true, false), 0u) << c.message;
            EXPECT_NE(tolerant.GetRootElement(), nullptr);
        }
    }
    // A byte of the tag is not covered by either checksum but must be right.
    tBytes badTag = good;
    badTag[3] = 1;
    CDocument doc;
    EXPECT_NE(ReadStrict(badTag, doc), 0u);
    EXPECT_TRUE(Reported("does not start with the tag 'Dcl'"));
}

TEST_F(XclDcl, HeaderFieldsAreCheckedAndUnknownHeaderBytesSkipped)
{
    const tBytes good = FromHex(kWorkedExample);
    tBytes small = good;
    small[5] = 54;
    CDocument d1;
    EXPECT_NE(ReadStrict(small, d1), 0u);
    EXPECT_TRUE(Reported("Dcl header size too small."));

    // A header of 60 bytes: 5 unknown bytes after the registry count.
    tBytes big(good.begin(), good.begin() + 59);
    big.insert(big.end(), {1, 2, 3, 4, 5});
    big.insert(big.end(), good.begin() + 59, good.end());
    big[5] = 60;
    PutBe32(big, 39, static_cast<std::uint32_t>(big.size()));
    FixChecksums(big, kExampleFragment + 5);
    CDocument d2;
    EXPECT_EQ(ReadStrict(big, d2), 0u);
    EXPECT_EQ(d2.GetRootElement()->GetChild(0)->GetAttribute(12).ToString(), "Demo");

    tBytes future = good;
    PutBe32(future, 51, 18381);
    FixChecksums(future, kExampleFragment);
    CDocument d3;
    EXPECT_NE(ReadStrict(future, d3), 0u);
    EXPECT_TRUE(Reported("The Lib is too old to read the file."));
    CDocument d4;
    EXPECT_EQ(d4.ReadDclFile(Path("in.dcl"), false, true), 0u);

    // Format version 1: local strings follow the registry count.
    tBytes v1 = good;
    v1[6] = 1;
    v1[146] = 0x48, v1[147] = 0x19;  // local 0 = registry count + 1
    v1[154] = 0x48, v1[155] = 0x1A;  // local 1
    FixChecksums(v1, kExampleFragment);
    CDocument d5;
    ASSERT_EQ(ReadStrict(v1, d5), 0u);
    EXPECT_EQ(d5.GetRootElement()->GetAttribute(6).ToString(), "2007");
    EXPECT_EQ(d5.GetRootElement()->GetChild(0)->GetAttribute(12).ToString(), "Demo");
}

TEST_F(XclDcl, EveryTruncationAndByteFlipIsReadSafely)
{
    const tBytes good = FromHex(kWorkedExample);
    for (std::size_t n = 0; n < good.size(); ++n) {
        CDocument doc;
        EXPECT_NE(ReadStrict(tBytes(good.begin(), good.begin() + n), doc), 0u) << n;
    }
    for (std::size_t i = 4; i < good.size(); ++i) {
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            tBytes bad = good;
            bad[i] ^= mask;
            CDocument doc;
            WriteBytes(Path("in.dcl"), bad);
            doc.ReadDclFile(Path("in.dcl"), false, true, true);  // tolerant: goes furthest
        }
    }
}

TEST_F(XclDcl, StreamedFileIsCompleteAfterEveryFlush)
{
    CDocument doc;
    CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
    scl->SetAttribute(6, "2007", false);
    const std::string name = Path("stream.dcl");
    ASSERT_EQ(doc.WriteDclFile(name, false), 0u);
    EXPECT_EQ(doc.WriteDclFile(name, false), 1u);  // already open
    for (int i = 0; i < 3; ++i) {
        CNode* ied = scl->CreateElementChildByNameId(220, nullptr, -1, false);
        ied->SetAttribute(11, ("IED_" + std::to_string(i)).c_str(), false);
        ASSERT_EQ(doc.AppendNode(ied), 0u);
        ASSERT_EQ(doc.FlushFile(), 0u);
        EXPECT_EQ(doc.GetFileSize(), ReadBytes(name).size());
        delete ied;
        CDocument reader;
        ASSERT_EQ(reader.ReadDclFile(name), 0u) << i;
        CNode* root = reader.GetRootElement();
        ASSERT_EQ(root->GetChildCount(), i + 1);
        EXPECT_EQ(root->GetChild(i)->GetAttribute(11).ToString(), "IED_" + std::to_string(i));
    }
    // A registered text first met in an appended fragment is still read as registered.
    ASSERT_TRUE(CStringIdConverter::GetInstance()->RegisterStringId(21000, "KORVELAN5_DAType_Appended"));
    CNode* late = scl->CreateElementChildByNameId(220, nullptr, -1, false);
    late->SetAttributeValue(11, tVariant(std::int32_t(21000), VT_STRING_ID), false, false);
    ASSERT_EQ(doc.AppendNode(late), 0u);
    ASSERT_EQ(doc.FlushFile(), 0u);
    delete late;
    {
        CDocument reader;
        ASSERT_EQ(reader.ReadDclFile(name), 0u);
        EXPECT_EQ(*reader.GetRootElement()->GetChild(3)->GetAttribute(11).GetStringId(), 21000);
    }
    // A node appended under the document gets the address "/".
    CNode* second = doc.CreateElementChildByNameId(5, nullptr, -1, false);
    ASSERT_EQ(doc.AppendNode(second), 0u);
    ASSERT_EQ(doc.FlushFile(), 0u);
    const tBytes all = ReadBytes(name);
    EXPECT_NE(std::string(all.begin(), all.end()).find(std::string("\0\x02/\0\0", 5)), std::string::npos);
    EXPECT_EQ(doc.CloseFile(), 0u);
    EXPECT_EQ(doc.CloseFile(), 2u);
    EXPECT_EQ(doc.AppendNode(scl), 1u);
    EXPECT_EQ(doc.FlushFile(), 1u);
    // Changing a text of the third fragment breaks only that fragment's checksum.
    tBytes bytes = ReadBytes(name);
    const std::size_t at = std::string(bytes.begin(), bytes.end()).find("IED_2");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] = '7';
    CDocument reader;
    EXPECT_NE(ReadStrict(bytes, reader), 0u);
    EXPECT_TRUE(Reported("Fragment CRC does not match!"));
    EXPECT_FALSE(Reported("File header CRC does not match!"));
}

TEST_F(XclDcl, FaultyDataIsWrittenByNameFlaggedAndRefusedByStrictReaders)
{
    CDocument doc;
    CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
    CNode* header = scl->CreateElementChildByNameId(8, nullptr, -1, false);
    header->CreateElementChildByNameId(139, nullptr, -1, false);  // LDevice not allowed under Header
    header->SetAttribute(11, "not allowed", false);
    EXPECT_EQ(doc.WriteDclFile(Path("faulty.dcl")), 1u);
    EXPECT_TRUE(Reported("Child element not allowed according to schema data."));
    EXPECT_TRUE(Reported("Dcl file operation included faulty data."));
    const tBytes bytes = ReadBytes(Path("faulty.dcl"));
    EXPECT_EQ(bytes[7], 3);
    CDocument strict;
    EXPECT_NE(strict.ReadDclFile(Path("faulty.dcl")), 0u);
    CDocument tolerant;
    ASSERT_EQ(tolerant.ReadDclFile(Path("faulty.dcl"), false, true, false), 0u);
    CNode* h = tolerant.GetRootElement()->GetChild(0);
    EXPECT_EQ(h->GetAttribute(11).ToString(), "not allowed");
    EXPECT_EQ(h->GetChild(0)->GetNameId(), 139);
}

TEST_F(XclDcl, StringTablesTakeLocalAndRegisteredTexts)
{
    CStringIdConverter* ids = CStringIdConverter::GetInstance();
    ASSERT_TRUE(ids->RegisterStringId(20000, "KORVELAN5_DOType_Registered"));
    CDocument doc;
    CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
    scl->SetAttributeValue(6, tVariant(std::int32_t(20000), VT_STRING_ID), false, false);
    scl->SetAttribute(7, "plain local text", false);
    ASSERT_EQ(doc.WriteDclFile(Path("tables.dcl")), 0u);
    const tBytes b = ReadBytes(Path("tables.dcl"));
    EXPECT_EQ(Be32(b, 55), 20000u);  // registry count raised to the registered id
    CDocument back;
    ASSERT_EQ(back.ReadDclFile(Path("tables.dcl")), 0u);
    EXPECT_EQ(*back.GetRootElement()->GetAttribute(6).GetStringId(), 20000);
    EXPECT_EQ(back.GetRootElement()->GetAttribute(7).ToString(), "plain local text");
}

}  // namespace

namespace {

// A file of the worked example's header and empty tables whose one fragment
// holds `elements`, with lengths and both checksums as a writer stores them.
tBytes WithElements(const tBytes& elements)
{
    tBytes f = FromHex(kWorkedExample);
    f.resize(kExampleFragment + 14 + 18);  // fragment header and its two empty tables
    f.insert(f.end(), elements.begin(), elements.end());
    PutBe32(f, 39, static_cast<std::uint32_t>(f.size()));
    PutBe32(f, kExampleFragment + 2, static_cast<std::uint32_t>(f.size() - kExampleFragment));
    FixChecksums(f, kExampleFragment);
    return f;
}

// The element bytes of a file of one fragment: after the lists, the main
// string tables, the fragment header and the fragment's string tables.
tBytes ElementBytes(const tBytes& file)
{
    auto be16 = [&](std::size_t at) { return static_cast<std::size_t>((file[at] << 8) | file[at + 1]); };
    std::size_t at = 59;
    at += 2 + 2 * be16(at);  // namespace list
    at += 2 + 2 * be16(at);  // wide-attribute list
    at += Be32(file, at);    // main local table
    at += Be32(file, at);    // main registered table
    at += 14;                // fragment header without address
    at += Be32(file, at);
    at += Be32(file, at);
    return tBytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
}

}  // namespace

// An element whose name has no built-in id, under a parent that takes any
// content, is written by name in the 16-bit form (0, then the name), counted
// with its siblings and flagged: the sibling after it keeps its place and the
// file says it holds faulty data.
TEST_F(XclDcl, UnknownElementsUnderAnyContentParentsAreWrittenByNameAndFlagged)
{
    const std::uint16_t unknownName = CNameIdConverter::GetInstance()->GetNewNameId("AlsoUnknown");
    ASSERT_GT(unknownName, 1269);
    const tBytes byName = {0x00, 0x00, 'A', 'l', 's', 'o', 'U', 'n', 'k', 'n', 'o', 'w', 'n', 0x00, 0x00, 0x00};
    struct {
        const char* what;
        std::uint16_t root;
        std::uint16_t parent;  // 0: the root is the any-content parent
        std::uint16_t sibling;
        tBytes parentBytes;    // the parent's record up to its first child
        tBytes siblingBytes;
    } const cases[] = {
        // <ChunkRoot><AlsoUnknown/><Header/></ChunkRoot>
        {"ChunkRoot", 496, 0, 8, {0x01, 0xF0, 0x00, 0x02}, {0x00, 0x08, 0x00, 0x00}},
        // <SCL><Private><AlsoUnknown/><orvque:ExtRefs/></Private></SCL>
        {"Private", 5, 26, 1247, {0x00, 0x05, 0x00, 0x01, 0x02, 0x00, 0x02}, {0x04, 0xDF, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        XclTest::Reports().clear();
        CDocument doc;
        CNode* parent = doc.CreateElementChildByNameId(c.root, nullptr, -1, false);
        if (c.parent != 0) parent = parent->CreateElementChildByNameId(c.parent, nullptr, -1, false);
        ASSERT_EQ(parent->CreateElementChildByNameId(unknownName, nullptr, -1, false)->GetClassId(), XCL_CLASS_UNKNOWN);
        parent->CreateElementChildByNameId(c.sibling, nullptr, -1, false);
        const std::string file = Path(std::string(c.what) + ".dcl");
        EXPECT_EQ(doc.WriteDclFile(file), 1u) << c.what;  // faulty data
        EXPECT_TRUE(Reported("'AlsoUnknown' has no built-in name id")) << c.what;
        const tBytes bytes = ReadBytes(file);
        ASSERT_GT(bytes.size(), 141u);
        EXPECT_EQ(bytes[7], 2) << c.what;  // error field: a child written by name
        tBytes expected = c.parentBytes;
        expected.insert(expected.end(), byName.begin(), byName.end());
        expected.insert(expected.end(), c.siblingBytes.begin(), c.siblingBytes.end());
        EXPECT_EQ(ElementBytes(bytes), expected) << c.what;
        // Readers refuse it for what it is, not as a sound file read short.
        CDocument strict;
        EXPECT_NE(strict.ReadDclFile(file), 0u) << c.what;
        EXPECT_TRUE(Reported("Dcl file contains errors according to error field.")) << c.what;
        XclTest::Reports().clear();
        CDocument tolerant;
        EXPECT_NE(tolerant.ReadDclFile(file, false, true, false), 0u) << c.what;
        EXPECT_TRUE(Reported("Invalid name id for faulty node read from Dcl file.")) << c.what;
    }
}

// Writing and reading walk the tree recursively: nesting beyond the shared
// limit is refused with a message, in both directions, long before the stack
// would run out; the limit itself still goes through.
TEST_F(XclDcl, NestingBeyondTheDocumentDepthLimitIsRefused)
{
    auto nested = [](CDocument& doc, unsigned levels) {
        CNode* n = doc.CreateElementChildByNameId(496, nullptr, -1, false);  // base:ChunkRoot, any content
        for (unsigned i = 1; i < levels; ++i) n = n->CreateElementChildByNameId(496, nullptr, -1, false);
    };
    {
        CDocument atLimit;
        nested(atLimit, 256);
        ASSERT_EQ(atLimit.WriteDclFile(Path("limit.dcl")), 0u);
        CDocument back;
        ASSERT_EQ(back.ReadDclFile(Path("limit.dcl")), 0u);
        EXPECT_EQ(back.GetElementDepthBelow(1000), 256u);
    }
    {
        CDocument deep;
        nested(deep, 20000);
        EXPECT_NE(deep.WriteDclFile(Path("deep.dcl")), 0u);
        EXPECT_TRUE(Reported("Document nesting is deeper than 256 element levels"));
        EXPECT_FALSE(std::filesystem::exists(Path("deep.dcl")));
        std::string xml;
        EXPECT_NE(deep.WriteXmlString(xml), 0u);
        // Appending a subtree that would pass the limit under its parent.
        CDocument stream;
        nested(stream, 200);
        ASSERT_EQ(stream.WriteDclFile(Path("stream.dcl"), false), 0u);
        CNode* leaf = stream.GetRootElement();
        while (leaf->GetChildCount() != 0) leaf = leaf->GetChild(0);
        CNode* branch = leaf->CreateElementChildByNameId(496, nullptr, -1, false);
        for (int i = 0; i < 100; ++i) branch = branch->CreateElementChildByNameId(496, nullptr, -1, false);
        branch = leaf->GetChild(0);
        XclTest::Reports().clear();
        EXPECT_NE(stream.AppendNode(branch), 0u);
        EXPECT_TRUE(Reported("Document nesting is deeper than 256 element levels"));
        EXPECT_EQ(stream.CloseFile(), 0u);
        CDocument back;
        EXPECT_EQ(back.ReadDclFile(Path("stream.dcl")), 0u);
    }
    // A file nesting 50,000 levels is refused at level 257.
    tBytes elements;
    for (int i = 0; i < 50000; ++i) elements.insert(elements.end(), {0x01, 0xF0, 0x00, 0x01});
    elements.insert(elements.end(), {0x01, 0xF0, 0x00, 0x00});
    XclTest::Reports().clear();
    CDocument deepFile;
    EXPECT_NE(ReadStrict(WithElements(elements), deepFile), 0u);
    EXPECT_TRUE(Reported("Dcl file nests elements deeper than 256 levels."));
    EXPECT_EQ(deepFile.GetElementDepthBelow(1000), 256u);
}

// Below language version 1.01.00 (every SCL document) the format keeps
// decimals as 32-bit integers: the bytes stay as the format gives them, but
// every lost fraction is reported, once per document with the count and the
// first place, and a value beyond 32 bits is clamped and reported.
TEST_F(XclDcl, DecimalsTruncatedForOlderLanguageVersionsAreReported)
{
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\" revision=\"B\">"
        "<Header id=\"H\"/>"
        "<Substation name=\"S1\"><VoltageLevel name=\"V1\"><Voltage unit=\"V\" multiplier=\"k\">0.4</Voltage>"
        "</VoltageLevel></Substation>"
        "<Communication><SubNetwork name=\"W1\"><BitRate unit=\"b/s\">14.4</BitRate></SubNetwork>"
        "<SubNetwork name=\"W2\"><BitRate unit=\"b/s\">100</BitRate></SubNetwork>"
        "<SubNetwork name=\"W3\"><BitRate unit=\"b/s\">99999999999.5</BitRate></SubNetwork></Communication>"
        "</SCL>\r\n";
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlString(xml), 0u);
    XclTest::Reports().clear();
    ASSERT_EQ(doc.WriteDclFile(Path("scl.dcl")), 0u);
    int truncated = 0, clamped = 0;
    for (const XclTest::tReport& r : XclTest::Reports()) {
        if (r.message.find("lost their fraction") != std::string::npos) {
            ++truncated;
            EXPECT_EQ(r.message.rfind("2 decimal value(s) lost their fraction", 0), 0u) << r.message;
            EXPECT_NE(r.message.find("/SCL/Substation[S1]/VoltageLevel[V1]/Voltage content: 0.4 written as 0"),
                      std::string::npos)
                << r.message;
        }
        if (r.message.find("were clamped") != std::string::npos) {
            ++clamped;
            EXPECT_NE(r.message.find("99999999999.5 written as 2147483647"), std::string::npos) << r.message;
        }
    }
    EXPECT_EQ(truncated, 1);
    EXPECT_EQ(clamped, 1);
    CDocument back;
    ASSERT_EQ(back.ReadDclFile(Path("scl.dcl")), 0u);
    const CNode* communication = back.GetRootElement()->GetChild(2);
    EXPECT_EQ(*communication->GetChild(0)->GetChild(0)->GetContent().GetDecimal(), 14.0);
    EXPECT_EQ(*communication->GetChild(1)->GetChild(0)->GetContent().GetDecimal(), 100.0);
    EXPECT_EQ(*communication->GetChild(2)->GetChild(0)->GetContent().GetDecimal(), 2147483647.0);

    // Attributes are counted the same way; whole numbers are not reported.
    CDocument edi;
    CNode* root = edi.CreateElementChildByNameId(1059, nullptr, -1, false);  // edi:IEC61850
    root->SetAttribute(471, "V01.00.01", false);
    CNode* values = root->CreateElementChildByNameId(1078, nullptr, -1, false)
                        ->CreateElementChildByNameId(1079, nullptr, -1, false)
                        ->CreateElementChildByNameId(1077, nullptr, -1, false)
                        ->CreateElementChildByNameId(1062, nullptr, -1, false);
    values->SetAttribute(481, "-30000000000", false);  // minVal
    values->SetAttribute(482, "7", false);       // maxVal
    XclTest::Reports().clear();
    ASSERT_EQ(edi.WriteDclFile(Path("edi.dcl")), 0u) << XclTest::Reports().front().message;
    EXPECT_TRUE(Reported("1 decimal value(s) lie outside the signed 32-bit range"));
    EXPECT_TRUE(Reported("attribute 'minVal': -30000000000 written as -2147483648"));
    EXPECT_FALSE(Reported("lost their fraction"));
}

// A write that fails inside an element leaves counts above it that promise
// more than follows: the file is closed with a header checksum that cannot
// match, so that no reader takes it for sound.
TEST_F(XclDcl, FileCutShortByAFailedElementWriteDoesNotLookSound)
{
    CDocument doc;
    CNode* scl = doc.CreateElementChildByNameId(5, nullptr, -1, false);
    CNode* header = scl->CreateElementChildByNameId(8, nullptr, -1, false);
    for (std::uint16_t id = 100; id < 228; ++id) header->SetAttribute(id, "x", false);  // 128 attributes
    scl->CreateElementChildByNameId(41, nullptr, -1, false);
    EXPECT_NE(doc.WriteDclFile(Path("cut.dcl")), 0u);
    EXPECT_TRUE(Reported("Dcl file format cannot represent more than 127 attributes at a single node."));
    EXPECT_TRUE(Reported("is incomplete after a failed element write"));
    XclTest::Reports().clear();
    CDocument back;
    EXPECT_NE(back.ReadDclFile(Path("cut.dcl")), 0u);
    EXPECT_TRUE(Reported("File header CRC does not match!"));
}
