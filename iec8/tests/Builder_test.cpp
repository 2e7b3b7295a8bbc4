// The object-directory builder on the sample relay: what it names and
// fills, the trigger options and optional fields it takes from the SCL, and
// the file it writes, read back and written again byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CDocument.h"
#include "CallErrorLines.h"
#include "CIEC8ParDB.h"
#include "CNumIdPath.h"
#include "CObjectDirectoryBuilder.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

using namespace MMS;
using namespace Orvanta::Korvelan::Scl;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Builder : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSchemaElementFactory();
        Host::BindInProcess();
        m_text = ReadText(std::string(IEC8_TEST_DATA_DIR) + "/relay.scd");
        ASSERT_EQ(m_document.ReadXmlString(m_text), XCL_OK);
    }
    int Build(const SBuildOptions& options = {}) { return m_builder.DoMapping(m_document.GetRootElement(), options); }

    template <typename T, typename F>
    static const T* Find(const std::vector<T>& list, F match)
    {
        auto it = std::find_if(list.begin(), list.end(), match);
        return it == list.end() ? nullptr : &*it;
    }

    std::string m_text;
    CDocument m_document;
    CObjectDirectoryBuilder m_builder;
};

}  // namespace

TEST_F(Builder, NamesTheObjectsOfTheSample)
{
    ASSERT_EQ(Build(), 0) << m_builder.GetError();
    const SIec8ParDbImage& im = m_builder.GetImage();
    EXPECT_EQ(im.edition, 2u);  // SCL version 2007
    EXPECT_EQ(im.maxDynamicAssociation, 4u);
    ASSERT_EQ(im.lds.size(), 3u);
    EXPECT_EQ(im.lds[0].name, "PR1PROT");
    EXPECT_EQ(im.lds[0].maxNamedLists, 30);  // ConfDataSet 20 + DynDataSet 10
    EXPECT_EQ(im.lds[2].listed, 0);          // the GOOSE publisher's device
    // Report instances and their extension variables (domain index 1: PR1MEAS sorts first).
    ASSERT_EQ(im.rcbs.size(), 5u);
    EXPECT_EQ(im.rcbs[0].name, "PR1PROT/LLN0$BR$brcbEv01");
    EXPECT_EQ(im.rcbs[0].alias, "LD001_LLN0_BR_brcbEv01");
    EXPECT_EQ(im.rcbs[0].reservedClient, "10.0.0.50");
    EXPECT_FALSE(im.rcbs[1].reservedClient.has_value());
    EXPECT_FLOAT_EQ(im.rcbs[0].memoryShare, 20.0f);
    EXPECT_EQ(im.rcbs[4].name, "PR1PROT/LLN0$RP$urcbMx03");
    EXPECT_TRUE(Find(im.lnInsts, [](const SParDbLnInst& v) { return v.name == "LD001_LLN0_RP_urcbMx02" && v.typeId == 483; }));
    // Member names of another device's node, dots turned into "$".
    const SParDbDataSet* meas = Find(im.dataSets, [](const SParDbDataSet& d) { return d.name == "LLN0$DS_Meas"; });
    ASSERT_NE(meas, nullptr);
    EXPECT_EQ(meas->members[1].domain, "PR1MEAS");
    EXPECT_EQ(meas->members[1].item, "MMXU1$MX$A$phsA");
    // GOOSE: own block from its GSE, the subscribed one as a remote block.
    ASSERT_EQ(im.goCbs.size(), 2u);
    EXPECT_EQ(im.goCbs[0].extensionName, "LD001_LLN0_GO_gcbTrip");
    EXPECT_EQ(im.goCbs[0].vlan, (4 << 13) | 5);
    EXPECT_EQ(im.goCbs[0].minTime, 4u);
    EXPECT_EQ(im.goCbs[0].maxTime, 2000u);
    EXPECT_EQ(im.goCbs[1].subscription, 1);
    EXPECT_EQ(im.goCbs[1].subscribedDataSet, "LLN0$DS_Pos");
    ASSERT_EQ(im.extRefs.size(), 1u);
    EXPECT_EQ(im.extRefs[0].intAddr, "BAY2_Q1_Pos");
    EXPECT_EQ(im.logControls[0].logRef, "PR1PROT/LLN0$Events");
    EXPECT_EQ(im.sgcbs.size(), 1u);
}

TEST_F(Builder, ReportBitsAreTheOnesTheAttributesName)
{
    ASSERT_EQ(Build(), 0);
    const SIec8ParDbImage& im = m_builder.GetImage();
    // gi="true" sets the GI bit; gi="false" clears it.
    EXPECT_EQ(im.rcbs[0].trgOps, 0x40 | 0x20 | 0x04);
    EXPECT_EQ(im.rcbs[2].trgOps, 0x40 | 0x08);
    // bufOvfl="true" sets the overflow bit and leaves configRef set;
    // bufOvfl="false" clears the overflow bit.
    EXPECT_EQ(im.rcbs[0].optFlds[0], 0x40 | 0x20 | 0x10 | 0x08 | 0x02 | 0x01);
    EXPECT_EQ(im.rcbs[0].optFlds[1], 0x80);
    EXPECT_EQ(im.rcbs[2].optFlds[0], 0x40 | 0x04);
    EXPECT_EQ(im.rcbs[2].optFlds[1], 0x00);
    // Both data sets are bound to mapping entries.
    EXPECT_EQ(im.rcbs[0].linked, 1);
    EXPECT_EQ(im.rcbs[2].linked, 1);
}

TEST_F(Builder, EveryReportedAttributeCarriesItsTriggerOptions)
{
    ASSERT_EQ(Build(), 0);
    const SIec8ParDbImage& im = m_builder.GetImage();
    // XCBR1 (cif:aomPath 7/1, DOI Pos 7/1/20): its ST component of Pos.
    const SParDbLnInst* xcbr = Find(im.lnInsts, [](const SParDbLnInst& v) { return v.name == "XCBR1"; });
    ASSERT_NE(xcbr, nullptr);
    const SParDbLnType* type = Find(im.lnTypes, [&](const SParDbLnType& t) { return t.typeId == xcbr->typeId; });
    ASSERT_NE(type, nullptr);
    std::string fc;
    std::map<std::string, std::uint8_t> stPos;
    bool inPos = false;
    int depth = 0;
    for (const SParDbElement& e : type->elements) {
        if (e.element.tag == MmsKit::RtTag::StructStart) {
            ++depth;
            if (depth == 2) fc = e.name.value_or("");
            if (depth == 3) inPos = fc == "ST" && e.name == "Pos";
            continue;
        }
        if (e.element.tag == MmsKit::RtTag::StructEnd) {
            if (depth == 3) inPos = false;
            --depth;
            continue;
        }
        if (inPos && depth == 3 && e.name && e.rtRef != kNoRecord) {
            stPos[*e.name] = im.rtRefs[static_cast<std::size_t>(e.rtRef)].trgOps;
            EXPECT_NE(im.rtRefs[static_cast<std::size_t>(e.rtRef)].basePath, kNoPath) << *e.name;
        }
    }
    EXPECT_EQ(stPos["stVal"], 0x02);  // dchg
    EXPECT_EQ(stPos["q"], 0x04);      // qchg
    EXPECT_EQ(stPos["t"], 0x00);
    // The data object's path is its DOI's cif:aomPath.
    const std::vector<std::uint8_t> aom = [] {
        Orvanta::Korvelan::Scl::CNumIdPath p("7/1/20");
        const auto c = p.GetCompressedPath();
        return std::vector<std::uint8_t>(c.GetData(), c.GetData() + c.GetLength());
    }();
    EXPECT_TRUE(Find(im.hashNodes, [&](const SParDbHashNode& n) { return im.paths[n.path] == aom; }));
}

TEST_F(Builder, FileReadsBackAndWritesTheSameBytes)
{
    SBuildOptions options;
    options.compKey = 0x1234;
    ASSERT_EQ(Build(options), 0);
    const std::string file = CObjectDirectoryBuilder::FileNameForAccessPoint(m_builder.GetAccessPointName());
    ASSERT_EQ(file, "/main/hd/cfg/IEC8ParDB_J.bin");
    const std::string run = Host::BindInProcess().RunDirectory();
    std::filesystem::create_directories(run + "/main/hd/cfg");
    ASSERT_EQ(CIEC8ParDB::WriteAll(file.c_str(), m_builder.GetImage()), 0);
    auto bytes = [&] {
        std::ifstream in(run + file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::vector<char> first = bytes();
    CIEC8ParDB db;
    ASSERT_EQ(db.Open(file.c_str(), 0x1234), 0);
    EXPECT_EQ(db.GetImage().lnInsts.size(), m_builder.GetImage().lnInsts.size());
    ASSERT_EQ(db.WriteAll(file.c_str()), 0);
    EXPECT_EQ(bytes(), first);
}

TEST_F(Builder, TheServerAccessPointIsServedForThePortWhateverItsName)
{
    SBuildOptions options;
    options.accessPointName = "X";
    EXPECT_EQ(Build(options), -1);
    EXPECT_NE(m_builder.GetError().find("no access point X with a Server"), std::string::npos) << m_builder.GetError();
    EXPECT_EQ(CObjectDirectoryBuilder::FileNameForAccessPoint("X"), "");
    EXPECT_EQ(CObjectDirectoryBuilder::FileNameForAccessPoint("E"), "/main/hd/cfg/IEC8ParDB_E.bin");
    // BAY2's only access point S1 names no port: port F unless one is given.
    options = {};
    options.iedName = "BAY2";
    ASSERT_EQ(Build(options), 0) << m_builder.GetError();
    EXPECT_EQ(m_builder.GetAccessPointName(), "S1");
    EXPECT_EQ(m_builder.GetPortLetter(), "F");
    EXPECT_FALSE(m_builder.GetImage().lds.empty());
    options.portLetter = "P";
    ASSERT_EQ(Build(options), 0) << m_builder.GetError();
    EXPECT_EQ(m_builder.GetPortLetter(), "P");
    options.portLetter = "S";
    EXPECT_EQ(Build(options), -1);
    EXPECT_NE(m_builder.GetError().find("port S is not a module port"), std::string::npos) << m_builder.GetError();
}

TEST_F(Builder, LeftOutNodesAreNamedWithTheirReason)
{
    const std::string text =
        "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' version='2007'><Header id='t'/>"
        "<IED name='D1'><AccessPoint name='P1'><Server><Authentication/><LDevice inst='LD0'>"
        "<LN0 lnClass='LLN0' inst='' lnType='T_LLN0'/>"
        "<LN lnClass='GGIO' inst='1' lnType='T_GGIO'/>"     // fine
        "<LN lnClass='GGIO' inst='2' lnType='T_VSD'/>"      // a CDC without MMS types
        "<LN lnClass='GGIO' inst='3'/>"                      // no lnType
        "<LN lnClass='MMXU' inst='1' lnType='T_GGIO'/>"     // a type of another class
        "<LN lnClass='GGIO' inst='4' lnType='T_EMPTY'/>"    // a type without data objects
        "<LN lnClass='MHAI' inst='1' lnType='T_HAR'/>"      // HMV without har
        "</LDevice></Server></AccessPoint></IED>"
        "<DataTypeTemplates><LNodeType id='T_LLN0' lnClass='LLN0'><DO name='Beh' type='T_ENS'/></LNodeType>"
        "<LNodeType id='T_GGIO' lnClass='GGIO'><DO name='Beh' type='T_ENS'/></LNodeType>"
        "<LNodeType id='T_VSD' lnClass='GGIO'><DO name='Beh' type='T_ENS'/><DO name='Txt' type='T_VSDT'/></LNodeType>"
        "<LNodeType id='T_EMPTY' lnClass='GGIO'/>"
        "<LNodeType id='T_HAR' lnClass='MHAI'><DO name='HA' type='T_HMV'/></LNodeType>"
        "<DOType id='T_ENS' cdc='ENS'><DA name='stVal' bType='Enum' type='E' fc='ST'/></DOType>"
        "<DOType id='T_VSDT' cdc='VSD'><DA name='val' bType='VisString255' fc='DC'/></DOType>"
        "<DOType id='T_HMV' cdc='HMV'><DA name='numHar' bType='INT16U' fc='CF'/></DOType>"
        "<EnumType id='E'><EnumVal ord='1'>on</EnumVal></EnumType></DataTypeTemplates></SCL>";
    CDocument document;
    ASSERT_EQ(document.ReadXmlString(text), XCL_OK);
    CObjectDirectoryBuilder builder;
    ASSERT_EQ(builder.DoMapping(document.GetRootElement(), {}), 0) << builder.GetError();
    std::map<std::string, std::string> dropped;
    for (const auto& d : builder.GetDroppedNodes()) dropped[d.domain + "/" + d.name] = d.reason;
    // The text is on one line: each node is at line 1.
    const std::map<std::string, std::string> expected = {
        {"D1LD0/GGIO2", "its data object Txt is of CDC VSD, which has no MMS types here (LN at line 1)"},
        {"D1LD0/GGIO3", "it has no lnType (LN at line 1)"},
        {"D1LD0/MMXU1", "its LNodeType T_GGIO is of class GGIO, not MMXU (LN at line 1)"},
        {"D1LD0/GGIO4", "its LNodeType T_EMPTY has no data object (LN at line 1)"},
        {"D1LD0/MHAI1", "its data object HA (CDC HMV) lacks the attribute that gives its array length (LN at line 1)"},
    };
    EXPECT_EQ(dropped, expected);
    std::size_t variables = 0;
    for (const SParDbLnInst& v : builder.GetImage().lnInsts) variables += v.domain ? 1 : 0;
    EXPECT_EQ(variables, 2u);  // LLN0 and GGIO1
}

TEST_F(Builder, EditionOneTakesTheEditionOneRows)
{
    SBuildOptions options;
    options.edition = 1;
    ASSERT_EQ(Build(options), 0);
    const SIec8ParDbImage& im = m_builder.GetImage();
    EXPECT_EQ(im.edition, 1u);
    // LLN0 of PR1PROT holds EX extension rows of the report instances in edition 1.
    const SParDbLnType& lln0 = im.lnTypes[0];
    EXPECT_TRUE(Find(lln0.elements, [](const SParDbElement& e) { return e.name == "EX"; }));
}

TEST_F(Builder, MappingEntriesFollowSdosAttributesAndHealth)
{
    ASSERT_EQ(Build(), 0);
    const SIec8ParDbImage& im = m_builder.GetImage();
    const SParDbLnInst* mmxu = Find(im.lnInsts, [](const SParDbLnInst& v) { return v.name == "MMXU1"; });
    ASSERT_NE(mmxu, nullptr);
    const SParDbLnType* type = Find(im.lnTypes, [&](const SParDbLnType& t) { return t.typeId == mmxu->typeId; });
    ASSERT_NE(type, nullptr);
    // A WYE: one MX entry per SDO, each covering that SDO's structure.
    std::vector<std::string> sdoEntries;
    for (const SParDbMappingEntry& e : im.mappingEntries) {
        if (e.variable != "PR1MEAS/MMXU1" || e.dttType != "T_CMV") continue;
        sdoEntries.push_back(type->elements[e.elementIndex].name.value_or(""));
    }
    // (Hz is a CMV data object of its own.)
    EXPECT_EQ(sdoEntries, (std::vector<std::string>{"phsA", "phsB", "phsC", "Hz"}));
    // The data-set member MMXU1$MX$A$phsA is bound to the phsA entry at offset 0.
    const SParDbMappingEntry* phsA = Find(im.mappingEntries, [&](const SParDbMappingEntry& e) {
        return e.variable == "PR1MEAS/MMXU1" && type->elements[e.elementIndex].name == "phsA";
    });
    ASSERT_NE(phsA, nullptr);
    ASSERT_EQ(phsA->reportEntries.size(), 3u);  // three URCB instances
    EXPECT_EQ(phsA->reportEntries[0].rcbName, "PR1PROT/LLN0$RP$urcbMx01");
    EXPECT_EQ(phsA->reportEntries[0].memberIndex, 1u);
    EXPECT_EQ(phsA->reportEntries[0].elementOffset, 0u);
    // A member inside an entry: PTOC1$ST$Op$q lies behind general in Op's ST structure.
    const SParDbMappingEntry* op = Find(im.mappingEntries, [&](const SParDbMappingEntry& e) {
        return e.variable == "PR1PROT/PTOC1" && e.dttType == "T_ACT";
    });
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(Find(op->reportEntries, [](const SParDbReportEntry& r) {
        return r.rcbName == "PR1PROT/LLN0$BR$brcbEv01" && r.memberIndex == 1 && r.elementOffset == 0;
    }));
    // The LLN0 Health summarises the six children of the device PROT.
    const SParDbMappingEntry* health = Find(im.mappingEntries, [](const SParDbMappingEntry& e) {
        return e.variable == "PR1PROT/LLN0" && e.memberCount != 0;
    });
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(health->memberCount, 6u);
    EXPECT_EQ(health->bitPosition, 0u);
    EXPECT_NE(health->summaryPath, kNoPath);
}

TEST_F(Builder, SubscribedNodesKeepOnlyWhatTheSubscriptionNeeds)
{
    ASSERT_EQ(Build(), 0);
    const SIec8ParDbImage& im = m_builder.GetImage();
    auto names = [&](const char* variable) {
        const SParDbLnInst* v = Find(im.lnInsts, [&](const SParDbLnInst& x) {
            return x.domain == "BAY2CTRL" && x.name == variable;
        });
        std::vector<std::string> out;
        if (v == nullptr) return out;
        const SParDbLnType* t = Find(im.lnTypes, [&](const SParDbLnType& x) { return x.typeId == v->typeId; });
        for (const SParDbElement& e : t->elements) {
            if (e.name) out.push_back(*e.name);
        }
        return out;
    };
    // The data set members Pos.stVal and Pos.q (FC ST) of XSWI1; not t, not CF or DC.
    EXPECT_EQ(names("XSWI1"), (std::vector<std::string>{"ST", "Pos", "stVal", "q"}));
    // LLN0 keeps the subscribed GOOSE control block, whole, and nothing else.
    const std::vector<std::string> lln0 = names("LLN0");
    ASSERT_GE(lln0.size(), 3u);
    EXPECT_EQ(lln0[0], "GO");
    EXPECT_EQ(lln0[1], "gcbPos");
    EXPECT_NE(std::find(lln0.begin(), lln0.end(), "APPID"), lln0.end());
    EXPECT_EQ(std::find(lln0.begin(), lln0.end(), "Mod"), lln0.end());
}

TEST(BuilderArrays, ArrayLengthsComeFromTheCountTheSclGives)
{
    InstallSchemaElementFactory();
    Host::BindInProcess();
    const char* scl = R"(<?xml version="1.0"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL" version="2007">
  <IED name="X"><AccessPoint name="E"><Server><Authentication/>
    <LDevice inst="L"><LN0 lnClass="LLN0" lnType="L0" inst=""/><LN lnClass="GAPC" inst="1" lnType="G"/></LDevice>
  </Server></AccessPoint></IED>
  <DataTypeTemplates>
    <LNodeType id="L0" lnClass="LLN0"><DO name="Beh" type="ENS"/></LNodeType>
    <LNodeType id="G" lnClass="GAPC"><DO name="Crv" type="CSD"/><DO name="Har" type="HMV"/></LNodeType>
    <DOType id="ENS" cdc="ENS"><DA name="stVal" bType="Enum" type="E" fc="ST"/></DOType>
    <DOType id="CSD" cdc="CSD"><DA name="crvPts" bType="Struct" type="P" fc="DC" count="5"/></DOType>
    <DOType id="HMV" cdc="HMV"><SDO name="har" type="CMV" count="maxPts"/>
      <DA name="maxPts" bType="INT16U" fc="CF"><Val>8</Val></DA></DOType>
    <DOType id="CMV" cdc="CMV"><DA name="q" bType="Quality" fc="MX"/></DOType>
  </DataTypeTemplates>
</SCL>)";
    CDocument document;
    ASSERT_EQ(document.ReadXmlString(scl), XCL_OK);
    CObjectDirectoryBuilder builder;
    ASSERT_EQ(builder.DoMapping(document.GetRootElement(), {}), 0) << builder.GetError();
    const SParDbLnType& gapc = builder.GetImage().lnTypes.at(1);
    std::map<std::string, std::vector<std::int32_t>> arrays;
    for (const SParDbElement& e : gapc.elements) {
        if (e.element.tag == MmsKit::RtTag::ArrayStart) arrays[e.name.value_or("")].push_back(e.element.value);
    }
    EXPECT_EQ(arrays["crvPts"], (std::vector<std::int32_t>{5}));
    // har in MX, SV, CF, DC, EX and BL wherever the rows have it: 8 elements each.
    ASSERT_FALSE(arrays["har"].empty());
    for (std::int32_t n : arrays["har"]) EXPECT_EQ(n, 8);
}

TEST_F(Builder, TakesTheAssociationCountFromDynAssociation)
{
    // The sample declares max="4"; without a maximum the server serves one.
    const std::string declared = "<DynAssociation max=\"4\"/>";
    const std::size_t at = m_text.find(declared);
    ASSERT_NE(at, std::string::npos);
    const struct {
        const char* element;
        std::uint32_t expected;
    } cases[] = {{"<DynAssociation max=\"9\"/>", 9}, {"<DynAssociation/>", 1}, {"", 1}};
    for (const auto& c : cases) {
        std::string text = m_text;
        text.replace(at, declared.size(), c.element);
        CDocument document;
        ASSERT_EQ(document.ReadXmlString(text), XCL_OK);
        CObjectDirectoryBuilder builder;
        ASSERT_EQ(builder.DoMapping(document.GetRootElement(), {}), 0) << c.element << builder.GetError();
        EXPECT_EQ(builder.GetImage().maxDynamicAssociation, c.expected) << c.element;
    }
}

TEST_F(Builder, TheErrorOfANodeLeftOutNamesTheNodeAndWhy)
{
    const std::string text =
        "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' version='2007'><Header id='t'/>"
        "<IED name='D1'><AccessPoint name='P1'><Server><Authentication/><LDevice inst='LD0'>"
        "<LN0 lnClass='LLN0' inst='' lnType='T_MISSING'/>"
        "<LN lnClass='GGIO' inst='1' lnType='T_GGIO'/>"
        "<LN prefix='Q' lnClass='GGIO' inst='3'/>"
        "</LDevice></Server></AccessPoint></IED>"
        "<DataTypeTemplates><LNodeType id='T_GGIO' lnClass='GGIO'><DO name='Beh' type='T_ENS'/></LNodeType>"
        "<DOType id='T_ENS' cdc='ENS'><DA name='stVal' bType='Enum' type='E' fc='ST'/></DOType>"
        "<EnumType id='E'><EnumVal ord='1'>on</EnumVal></EnumType></DataTypeTemplates></SCL>";
    CDocument document;
    ASSERT_EQ(document.ReadXmlString(text), XCL_OK);
    MMS::Testing::CErrorLines errors;
    CObjectDirectoryBuilder builder;
    ASSERT_EQ(builder.DoMapping(document.GetRootElement(), {}), 0) << builder.GetError();
    const char* const expected[] = {
        "DoMapping: Error Initializing LLN0 of LDevice D1LD0 (its LNodeType T_MISSING does not exist)",
        "DoMapping: Error Initializing LN Child index 2 of LDevice D1LD0: QGGIO3 (it has no lnType)",
    };
    for (const char* line : expected) EXPECT_EQ(errors.Count(line), 1) << line;
}

TEST(BuilderLines, RefusalsNameTheElementWithItsLine)
{
    InstallSchemaElementFactory();
    Host::BindInProcess();
    // The frame puts each case's fragments on fixed lines: LLN0's content on
    // line 5, a logical node on line 7, types on line 10.
    auto scl = [](const std::string& ln0, const std::string& ln, const std::string& types) {
        return "<?xml version=\"1.0\"?>\n"                                                                  // 1
               "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\"><Header id=\"t\"/>\n"          // 2
               "<IED name=\"D1\"><AccessPoint name=\"P1\"><Server><Authentication/><LDevice inst=\"LD0\">\n"     // 3
               "<LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"T_LLN0\">\n" +                                        // 4
               ln0 + "\n</LN0>\n" +                                                                            // 5, 6
               ln + "\n</LDevice></Server></AccessPoint></IED>\n"                                              // 7, 8
               "<DataTypeTemplates>\n" +                                                                       // 9
               types + "\n"                                                                                    // 10
               "<LNodeType id=\"T_LLN0\" lnClass=\"LLN0\"><DO name=\"Beh\" type=\"T_ENS\"/></LNodeType>\n"
               "<LNodeType id=\"T_GGIO\" lnClass=\"GGIO\"><DO name=\"Ind\" type=\"T_SPS\"/></LNodeType>\n"
               "<DOType id=\"T_ENS\" cdc=\"ENS\"><DA name=\"stVal\" bType=\"Enum\" type=\"E\" fc=\"ST\"/></DOType>\n"
               "<DOType id=\"T_SPS\" cdc=\"SPS\"><DA name=\"stVal\" bType=\"BOOLEAN\" fc=\"ST\" dchg=\"true\"/></DOType>\n"
               "<EnumType id=\"E\"><EnumVal ord=\"1\">on</EnumVal></EnumType>\n"
               "</DataTypeTemplates></SCL>\n";
    };
    const std::string ggio = "<LN lnClass=\"GGIO\" inst=\"1\" lnType=\"T_GGIO\"/>";
    const std::string member = "<FCDA lnClass=\"GGIO\" lnInst=\"1\" doName=\"Ind\" daName=\"stVal\" fc=\"ST\"/>";
    struct SCase {
        const char* name;
        std::string ln0, ln, types;
        std::vector<std::string> lines;  // CallError texts, traces and left-out reasons
    } cases[] = {
        {"LNodeType that does not exist", "", "<LN lnClass=\"GGIO\" inst=\"1\" lnType=\"T_NONE\"/>", "",
         {"DoMapping: Error LNodeType T_NONE not Found (LN at line 7)",
          "DoMapping: Error Initializing LN Child index 1 of LDevice D1LD0: GGIO1 (its LNodeType T_NONE does not exist) "
          "(LN at line 7)",
          "DoMapping: Error Initializing LDevice D1LD0 (LDevice at line 3)",
          "left out: D1LD0/GGIO1: its LNodeType T_NONE does not exist (LN at line 7)"}},
        {"LNodeType without data objects", "", "<LN lnClass=\"GGIO\" inst=\"1\" lnType=\"T_EMPTY\"/>",
         "<LNodeType id=\"T_EMPTY\" lnClass=\"GGIO\"/>",
         {"DoMapping: Error No DO Found in LNType T_EMPTY  (LNodeType at line 10)"}},
        {"DOType that does not exist", "", "<LN lnClass=\"GGIO\" inst=\"1\" lnType=\"T_X\"/>",
         "<LNodeType id=\"T_X\" lnClass=\"GGIO\"><DO name=\"Ind\" type=\"T_NONE\"/></LNodeType>",
         {"DoMapping: Error DOType T_NONE not Found (DO at line 10)"}},
        {"CDC without MMS types", "", "<LN lnClass=\"GGIO\" inst=\"1\" lnType=\"T_X\"/>",
         "<LNodeType id=\"T_X\" lnClass=\"GGIO\"><DO name=\"Txt\" type=\"T_VSD\"/></LNodeType>"
         "<DOType id=\"T_VSD\" cdc=\"VSD\"><DA name=\"stVal\" bType=\"VisString255\" fc=\"ST\"/></DOType>",
         {"DoMapping: Error unknown CDC VSD (DOType at line 10)",
          "DO Txt could not be added to LNodeType T_X (DO at line 10)"}},
        {"data set member of no device",
         "<DataSet name=\"DS1\">" + member +
             "<FCDA ldInst=\"NOPE\" lnClass=\"GGIO\" lnInst=\"1\" doName=\"Ind\" fc=\"ST\"/></DataSet>",
         ggio, "", {"DoMapping: Error in DataSet definition D1LD0/LLN0$DS1 (FCDA at line 5)"}},
        {"data set defined twice",
         "<DataSet name=\"DS1\">" + member + "</DataSet><DataSet name=\"DS1\">" + member + "</DataSet>", ggio, "",
         {"DataSet D1LD0/LLN0$DS1 could not be added (DataSet at line 5)"}},
        {"report control block of a data set that does not exist",
         "<ReportControl name=\"rc\" datSet=\"NOPE\" rptID=\"r\" confRev=\"1\"/>", ggio, "",
         {"DoMapping: Referenced DataSet D1LD0LLN0$NOPE not found in InstantiateReport (ReportControl at line 5)"}},
        {"report control block whose data set names what the server lacks",
         "<DataSet name=\"DS2\"><FCDA lnClass=\"GGIO\" lnInst=\"1\" doName=\"Ind\" daName=\"vendorX\" fc=\"ST\"/></DataSet>\n"
         "<ReportControl name=\"rcBad\" datSet=\"DS2\" rptID=\"r\" confRev=\"1\"/>",
         ggio, "",
         {"RCB rcBad could not be added to LLN0 (ReportControl at line 6)",
          "left out: D1LD0/LLN0$RP$rcBad: its data set DS2 names D1LD0/GGIO1$ST$Ind$vendorX (FCDA at line 5): "
          "vendorX is not an attribute of SPS_ST (ReportControl at line 6)"}},
        {"GOOSE control block of a data set that does not exist",
         "<GSEControl name=\"gc\" datSet=\"NOPE\" appID=\"a\" confRev=\"1\"/>", ggio, "",
         {"DoMapping: Referenced DataSet D1LD0LLN0$NOPE not found in InstantiateGoCB (GSEControl at line 5)"}},
        {"log control block of a data set that does not exist", "<LogControl name=\"lc\" datSet=\"NOPE\" logName=\"L\"/>",
         ggio, "", {"DoMapping: Referenced DataSet D1LD0LLN0$NOPE not found in InstantiateLCB (LogControl at line 5)"}},
        {"GOOSE subscription of an IED that does not exist",
         "<Inputs><ExtRef iedName=\"NOPE\" serviceType=\"GOOSE\" ldInst=\"L\" srcCBName=\"gc\"/></Inputs>", ggio, "",
         {"DoMapping:InstantiateGOOSESubscriptions Couldn't identify GSE associated to ExtRef (ExtRef at line 5)"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDocument document;
        ASSERT_EQ(document.ReadXmlString(scl(c.ln0, c.ln, c.types)), XCL_OK);
        MMS::Testing::CErrorLines errors;
        CObjectDirectoryBuilder builder;
        // The traces, as the console copy has them.
        const std::string consoleFile = Host::BindInProcess().RunDirectory() + "/tffs0/ramdisk/console.txt";
        std::error_code absent;
        const std::uintmax_t before = std::filesystem::file_size(consoleFile, absent);
        ASSERT_EQ(builder.DoMapping(document.GetRootElement(), {}), 0) << builder.GetError();
        std::ifstream console(consoleFile, std::ios::binary);
        console.seekg(absent ? 0 : static_cast<std::streamoff>(before));
        std::string said((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
        for (const std::string& line : errors.lines) said += line + "\n";
        for (const auto* list : {&builder.GetDroppedNodes(), &builder.GetDroppedBlocks()}) {
            for (const auto& d : *list) said += "left out: " + d.domain + "/" + d.name + ": " + d.reason + "\n";
        }
        for (const std::string& line : c.lines) EXPECT_NE(said.find(line), std::string::npos) << line << "\nin:\n" << said;
    }
}

TEST(BuilderSampledValues, BlocksTakeTheValuesTheirSclGives)
{
    InstallSchemaElementFactory();
    Host::BindInProcess();
    // svA: every value given, multicast; svB: a unicast block of defaults
    // without data set or SMV; svC: values outside what MMS can carry.
    const char* scl = R"(<?xml version="1.0"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL" version="2007">
  <Communication><SubNetwork name="S">
    <ConnectedAP iedName="X" apName="E">
      <SMV ldInst="L" cbName="svA"><Address>
        <P type="MAC-Address">01-0C-CD-04-00-2a</P><P type="APPID">4001</P>
        <P type="VLAN-ID">00A</P><P type="VLAN-PRIORITY">6</P>
      </Address></SMV>
      <SMV ldInst="L" cbName="svC"><Address><P type="MAC-Address">01-0C-CD-04-0X-03</P></Address></SMV>
    </ConnectedAP>
  </SubNetwork></Communication>
  <IED name="X"><AccessPoint name="E"><Server><Authentication/>
    <LDevice inst="L"><LN0 lnClass="LLN0" lnType="L0" inst="">
      <DataSet name="DS1"><FCDA lnClass="LLN0" doName="Beh" daName="stVal" fc="ST"/></DataSet>
      <SampledValueControl name="svA" datSet="DS1" smvID="X/svA" confRev="7" smpRate="4000" nofASDU="8"
          smpMod="SmpPerSec" multicast="true">
        <SmvOpts refreshTime="true" sampleSynchronized="true" sampleRate="true" dataSet="true" security="true"/>
      </SampledValueControl>
      <SampledValueControl name="svB" smvID="X/svB" smpRate="80" multicast="false"/>
      <SampledValueControl name="svC" datSet="Gone" smvID="X/svC" smpRate="70000" nofASDU="1" smpMod="Fast">
        <SmvOpts sampleSynchronized="true"/>
      </SampledValueControl>
    </LN0></LDevice>
  </Server></AccessPoint></IED>
  <DataTypeTemplates>
    <LNodeType id="L0" lnClass="LLN0"><DO name="Beh" type="ENS"/></LNodeType>
    <DOType id="ENS" cdc="ENS"><DA name="stVal" bType="Enum" type="E" fc="ST"/></DOType>
    <EnumType id="E"><EnumVal ord="1">on</EnumVal></EnumType>
  </DataTypeTemplates>
</SCL>)";
    CDocument document;
    ASSERT_EQ(document.ReadXmlString(scl), XCL_OK);
    struct SExpected {
        const char* name;
        const char* svId;
        OptText datSet;
        std::uint32_t confRev;
        std::uint16_t smpRate, noAsdu;
        std::uint8_t optFldsEd1, optFldsEd2, smpMod;
        std::uint16_t appId, vlan;
        std::array<std::uint8_t, 6> mac;
    };
    // OptFlds, first bit in the top bit: refresh-time, sample-synchronized
    // (edition 1 only; reserved in edition 2), sample-rate, data-set, security.
    const SExpected expected[] = {
        {"LLN0$MS$svA", "X/svA", std::string("XL/LLN0$DS1"), 7, 4000, 8, 0xF8, 0xB8, 1, 0x4001, (6 << 13) | 0x00A,
         {0x01, 0x0C, 0xCD, 0x04, 0x00, 0x2A}},
        {"LLN0$US$svB", "X/svB", std::nullopt, 0, 80, 0, 0x00, 0x00, 0, 0, 0, {}},
        // The MAC address stops at its first byte that is no hexadecimal pair.
        {"LLN0$MS$svC", "X/svC", std::string("XL/LLN0$Gone"), 0, 0, 1, 0x40, 0x00, 0, 0, 4 << 13,
         {0x01, 0x0C, 0xCD, 0x04, 0x00, 0x00}},
    };
    for (std::uint32_t edition : {1u, 2u}) {
        MMS::Testing::CErrorLines errors;
        SBuildOptions options;
        options.edition = edition;
        CObjectDirectoryBuilder builder;
        ASSERT_EQ(builder.DoMapping(document.GetRootElement(), options), 0) << builder.GetError();
        const std::vector<SParDbSvCb>& got = builder.GetImage().svCbs;
        ASSERT_EQ(got.size(), std::size(expected)) << "edition " << edition;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const SExpected& e = expected[i];
            const SParDbSvCb& v = got[i];
            SCOPED_TRACE(std::string(e.name) + " edition " + std::to_string(edition));
            EXPECT_EQ(v.domain, "XL");
            EXPECT_EQ(v.name, e.name);
            EXPECT_EQ(v.svId, e.svId);
            EXPECT_EQ(v.datSet, e.datSet);
            EXPECT_EQ(v.confRev, e.confRev);
            EXPECT_EQ(v.smpRate, e.smpRate);
            EXPECT_EQ(v.noAsdu, e.noAsdu);
            EXPECT_EQ(v.optFlds, edition == 1 ? e.optFldsEd1 : e.optFldsEd2);
            EXPECT_EQ(v.smpMod, e.smpMod);
            EXPECT_EQ(v.appId, e.appId);
            EXPECT_EQ(v.vlan, e.vlan);
            EXPECT_EQ(v.mac, e.mac);
        }
        // svC's faults are each reported with the element's line; the data
        // set is named as for a GoCB.
        EXPECT_EQ(errors.Count("DoMapping: Referenced DataSet XLLLN0$Gone not found in InstantiateSvCB "
                               "(SampledValueControl at line 20)"), 1);
        EXPECT_EQ(errors.Count("DoMapping: SMV XL/svC: smpRate 70000 exceeds 65535"), 1);
        EXPECT_EQ(errors.Count("DoMapping: SMV XL/svC: smpMod Fast is none of SmpPerPeriod, SmpPerSec, SecPerSmp"), 1);
        EXPECT_EQ(errors.Count("DoMapping: SMV XL/svC: MAC-Address missing or not hexadecimal (SMV at line 9)"), 1);
        EXPECT_EQ(errors.Count("ErrorMsg: "), 4);
        // LLN0 holds the blocks in MS and US, their OptFlds a bit string of exactly 5 bits.
        const SParDbLnType& lln0 = builder.GetImage().lnTypes.at(0);
        std::vector<std::string> blocks;
        for (const SParDbElement& el : lln0.elements) {
            if (el.name && el.name->rfind("sv", 0) == 0) blocks.push_back(*el.name);
            if (el.name == "OptFlds") {
                EXPECT_EQ(el.element.value, 5);
            }
        }
        EXPECT_EQ(blocks, (std::vector<std::string>{"svA", "svC", "svB"}));
    }
}
