#include <cstring>
#include <sstream>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNodeKinds.h"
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
void PutBe32(tBytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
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
    EXPECT_TRUE(back.IsEqual(&doc));
    EXPECT_EQ(back.GetRootElement()->GetChild(0)->GetChild(0)->GetNameId(), 1247);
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
