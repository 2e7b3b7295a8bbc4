// The device as the simulated main board reads it from SCL: the data model
// of the sample relay, what lies outside the schema tables, and the files
// it cannot serve.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "CInternalReports.h"
#include "CObjectDirectoryBuilder.h"
#include "CNumIdPath.h"
#include "CMainBoardSim.h"
#include "CSclDevice.h"
#include "CStringIdConverter.h"
#include "IDTT_Container.h"
#include "InProcessHost.h"
#include "Iec8ParDbImage.h"
#include "SchemaFactory.h"
#include "SimBodies.h"

namespace {

class SclDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        Host::BindInProcess();
    }
};

const char* const kTemplates =
    "<DataTypeTemplates>"
    "<LNodeType id='T_GGIO' lnClass='GGIO'><DO name='Ind1' type='T_SPS'/></LNodeType>"
    "<DOType id='T_SPS' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/>"
    "<DA name='q' bType='Quality' fc='ST'/><DA name='t' bType='Timestamp' fc='ST'/></DOType>"
    "</DataTypeTemplates>";

std::string Device(const std::string& rootAttributes, const std::string& apName, const std::string& extra = "")
{
    return "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' " + rootAttributes +
           "><Header id='t'/>" + extra + "<IED name='D1'><AccessPoint name='" + apName +
           "'><Server><Authentication/><LDevice inst='LD0'><LN0 lnClass='LLN0' inst='' lnType='T_GGIO'/>"
           "<LN lnClass='GGIO' inst='1' lnType='T_GGIO'/></LDevice></Server></AccessPoint></IED>" +
           kTemplates + "</SCL>";
}

TEST_F(SclDeviceTest, SampleRelayHasEveryAttributeWithThePathsOfTheDirectory)
{
    MainBoard::CSclDevice device;
    std::string error;
    ASSERT_TRUE(device.Load(SAMPLE_SCL, "", error)) << error;
    EXPECT_EQ(device.GetIedName(), "PR1");
    EXPECT_EQ(device.GetPortLetter(), "F");
    EXPECT_EQ(device.GetEdition(), 2u);
    ASSERT_EQ(device.LogicalDevices().size(), 2u);
    MainBoard::SDataAttribute* totW = device.Find("PR1MEAS/MMXU1.TotW");
    ASSERT_NE(totW, nullptr);
    EXPECT_EQ(totW->reference, "PR1MEAS/MMXU1.TotW.mag.f");
    EXPECT_EQ(totW->fc, "MX");
    // The XCBR carries cif:aomPath 7/1; the others are numbered by position.
    const MainBoard::SDataObject* pos = device.FindObject("PR1PROT/XCBR1.Pos");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->objectPath.rfind("7/1/", 0), 0u) << pos->objectPath;
    EXPECT_EQ(device.Find("PR1PROT/XCBR1.Pos.stVal")->bType, "Dbpos");
    EXPECT_FALSE(device.Lln0ObjectPath("Health").empty());
    // Instance values of the DOIs.
    EXPECT_EQ(device.Find("PR1PROT/LLN0.Mod.ctlModel")->value, "status-only");
    EXPECT_EQ(device.Find("PR1PROT/CSWI1.Pos.ctlModel")->value, "sbo-with-normal-security");
    int32_t ord = -1;
    const MainBoard::SDataAttribute* ctlModel = device.Find("PR1PROT/CSWI1.Pos.ctlModel");
    EXPECT_TRUE(device.EnumOrd(ctlModel->enumType, "sbo-with-normal-security", ord));
    EXPECT_EQ(ord, 2);
    EXPECT_TRUE(device.EnumOrd(ctlModel->enumType, "4", ord));
    EXPECT_EQ(ord, 4);
    EXPECT_FALSE(device.EnumOrd(ctlModel->enumType, "sometimes", ord));
}

TEST_F(SclDeviceTest, EnumerationsStartAtAMemberAndValuesFindTheirTimeStamp)
{
    MainBoard::CSclDevice device;
    std::string error;
    ASSERT_TRUE(device.Load(SAMPLE_SCL, "", error)) << error;
    // Without a Val an enumeration starts at its first member, not at 0.
    EXPECT_EQ(device.Find("PR1PROT/LPHD1.PhyHealth.stVal")->value, "on");
    EXPECT_EQ(device.Find("PR1PROT/GGIO1.SPCSO1.ctlModel")->value, "status-only");
    EXPECT_EQ(device.Find("PR1PROT/PTOC1.Str.dirGeneral")->value, "unknown");
    EXPECT_EQ(device.Find("PR1PROT/GGIO2.SPCSO5.ctlModel")->value, "sbo-with-enhanced-security");

    const struct {
        const char* attribute;
        const char* stamp;  // "" none
    } cases[] = {{"PR1PROT/XCBR1.Pos.stVal", "PR1PROT/XCBR1.Pos.t"},
                 {"PR1PROT/XCBR1.Pos.q", "PR1PROT/XCBR1.Pos.t"},
                 {"PR1MEAS/MMXU1.TotW.mag.f", "PR1MEAS/MMXU1.TotW.t"},
                 {"PR1MEAS/MMXU1.A.phsA.cVal.mag.f", "PR1MEAS/MMXU1.A.phsA.t"},
                 {"PR1MEAS/MMXU1.Smp.instMag.f", ""},  // SAV: no t
                 {"PR1PROT/PTOC1.StrVal.setMag.f", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        MainBoard::SDataAttribute* a = device.Find(c.attribute);
        ASSERT_NE(a, nullptr);
        const MainBoard::SDataAttribute* stamp = device.TimeStampOf(*a);
        EXPECT_EQ(stamp != nullptr ? stamp->reference : std::string(), c.stamp);
    }
}

// Without cif:aomPath a data object is numbered by its place among all the
// children of its LNodeType, comments and Private elements included, as
// the object directory numbers it: the module asks for every setting at the
// path the board holds it under.
TEST_F(SclDeviceTest, DataObjectPathsAreTheObjectDirectorysWhateverPrecedesTheDos)
{
    const std::string text =
        "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' version='2007'><Header id='t'/>"
        "<IED name='D1'><AccessPoint name='F'><Server><Authentication/><LDevice inst='LD0'>"
        "<LN0 lnClass='LLN0' inst='' lnType='T_LLN0'><SettingControl numOfSGs='2' actSG='1'/></LN0>"
        "<!-- the stage --><LN lnClass='PTOC' inst='1' lnType='T_PTOC'/></LDevice></Server></AccessPoint></IED>"
        "<DataTypeTemplates><LNodeType id='T_LLN0' lnClass='LLN0'><DO name='Beh' type='T_ENS'/></LNodeType>"
        "<LNodeType id='T_PTOC' lnClass='PTOC'><Private type='x'>tool data</Private><!-- status -->"
        "<DO name='Beh' type='T_ENS'/><Text>settings</Text><DO name='StrVal' type='T_ASG'/><!-- outside -->"
        "<DO name='MinOpTmms' type='T_ING'/></LNodeType>"
        "<DOType id='T_ENS' cdc='ENS'><DA name='stVal' bType='INT32' fc='ST'/><DA name='q' bType='Quality' fc='ST'/>"
        "<DA name='t' bType='Timestamp' fc='ST'/></DOType>"
        "<DOType id='T_ASG' cdc='ASG'><DA name='setMag' bType='Struct' type='T_AV' fc='SG'/></DOType>"
        "<DOType id='T_ING' cdc='ING'><DA name='setVal' bType='INT32' fc='SP'/></DOType>"
        "<DAType id='T_AV'><BDA name='f' bType='FLOAT32'/></DAType></DataTypeTemplates></SCL>";
    MainBoard::CSclDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadText(text, "", error)) << error;
    const struct {
        const char* object;
        const char* path;
    } cases[] = {{"D1LD0/PTOC1.Beh", "1/3/3"}, {"D1LD0/PTOC1.StrVal", "1/3/5"}, {"D1LD0/PTOC1.MinOpTmms", "1/3/7"}};
    MMS::CObjectDirectoryBuilder builder;
    ASSERT_EQ(builder.DoMapping(device.GetRoot(), MMS::SBuildOptions{}), 0) << builder.GetError();
    const MMS::SIec8ParDbImage& image = builder.GetImage();
    // Paths as byte strings: a set of vectors draws g++ 12's false overread
    // warning at -O3.
    std::set<std::string> published;
    for (const MMS::SParDbRtRef& r : image.rtRefs)
        if (r.basePath < image.paths.size())
            published.insert(std::string(image.paths[r.basePath].begin(), image.paths[r.basePath].end()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        const MainBoard::SDataObject* o = device.FindObject(c.object);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->objectPath, c.path);
        const std::vector<uint8_t> path =
            MainBoard::PathBytes(Orvanta::Korvelan::Scl::CNumIdPath(o->objectPath.c_str()).GetCompressedPath());
        EXPECT_EQ(published.count(std::string(path.begin(), path.end())), 1u);
    }
}

TEST_F(SclDeviceTest, CurvePointsTakeTheFilesValuesByTheirIndex)
{
    // A curve whose points the file sets per element: with name and ix on
    // one SDI, and as an unnamed SDI with ix inside the array's SDI.
    const std::string text =
        "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' version='2007'><Header id='t'/>"
        "<IED name='D1'><AccessPoint name='F'><Server><Authentication/><LDevice inst='LD0'>"
        "<LN0 lnClass='LLN0' inst='' lnType='T_LLN0'><SettingControl numOfSGs='2' actSG='1'/></LN0>"
        "<LN lnClass='PTOC' inst='1' lnType='T_PTOC'><DOI name='CorCrv'>"
        "<SDI name='crvPts' ix='0'><DAI name='xVal'><Val>1.5</Val></DAI></SDI>"
        "<SDI name='crvPts'><SDI ix='2'><DAI name='yVal'><Val>7.25</Val></DAI></SDI></SDI>"
        "<DAI name='numPts'><Val>3</Val></DAI></DOI></LN></LDevice></Server></AccessPoint></IED>"
        "<DataTypeTemplates><LNodeType id='T_LLN0' lnClass='LLN0'><DO name='Beh' type='T_ENS'/></LNodeType>"
        "<LNodeType id='T_PTOC' lnClass='PTOC'><DO name='CorCrv' type='T_CSG'/></LNodeType>"
        "<DOType id='T_ENS' cdc='ENS'><DA name='stVal' bType='INT32' fc='ST'/><DA name='q' bType='Quality' fc='ST'/>"
        "<DA name='t' bType='Timestamp' fc='ST'/></DOType>"
        "<DOType id='T_CSG' cdc='CSG'><DA name='numPts' bType='INT16U' fc='SG'/>"
        "<DA name='crvPts' bType='Struct' type='T_Point' fc='SG' count='3'/></DOType>"
        "<DAType id='T_Point'><BDA name='xVal' bType='FLOAT32'/><BDA name='yVal' bType='FLOAT32'/></DAType>"
        "</DataTypeTemplates></SCL>";
    MainBoard::CSclDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadText(text, "", error)) << error;
    MMS::CObjectDirectoryBuilder builder;
    ASSERT_EQ(builder.DoMapping(device.GetRoot(), MMS::SBuildOptions{}), 0) << builder.GetError();
    ASSERT_GT(device.AddLeavesOfModuleTypes(builder.GetImage()), 0u);
    const struct {
        const char* reference;
        const char* value;
    } cases[] = {{"D1LD0/PTOC1.CorCrv.crvPts[0].xVal", "1.5"}, {"D1LD0/PTOC1.CorCrv.crvPts[0].yVal", "0"},
                 {"D1LD0/PTOC1.CorCrv.crvPts[1].xVal", "0"},   {"D1LD0/PTOC1.CorCrv.crvPts[2].yVal", "7.25"},
                 {"D1LD0/PTOC1.CorCrv.numPts", "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const MainBoard::SDataAttribute* a = device.Find(c.reference);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->value, c.value);
        EXPECT_EQ(a->fc, "SG");
    }
}

TEST_F(SclDeviceTest, NamesWhatLiesOutsideTheSchemaOnceWithACount)
{
    MainBoard::CSclDevice device;
    std::string error;
    const std::string text = Device("version='2007' revision='B' release='4' xmlns:sxy='urn:sxy' sxy:x='1'", "F",
                                    "<sxy:Coordinates/><sxy:Coordinates/>");
    ASSERT_TRUE(device.LoadText(text, "", error)) << error;
    const auto& outside = device.GetOutsideSchema();
    ASSERT_TRUE(outside.count("<sxy:Coordinates>")) << outside.size();
    EXPECT_EQ(outside.at("<sxy:Coordinates>"), 2);
    EXPECT_TRUE(outside.count("SCL@release"));
    EXPECT_FALSE(outside.count("SCL@version"));
    EXPECT_FALSE(outside.count("SCL@xmlns:sxy"));
    EXPECT_EQ(device.Attributes().size(), 6u);
}

TEST_F(SclDeviceTest, RefusesWhatItCannotServeAndSaysWhy)
{
    const struct {
        std::string text, ied, reason;
    } cases[] = {
        {"not xml at all", "", "The text has no root element: it is not an XML document."},
        {"<?xml version='1.0'?>\n<SCL xmlns='http://www.iec.ch/61850/2003/SCL'>\n  <Header id='t'>\n  <IED name=\"x></SCL>",
         "", "not a readable XML document: Character '<' in the value of attribute 'name' at line 4, column 16."},
        {"<?xml version='1.0'?><Other/>", "", "not <SCL>"},
        {"<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL'><Header id='t'/></SCL>", "",
         "no DataTypeTemplates"},
        {Device("version='2007'", "F"), "D9", "no IED named \"D9\" (IEDs: D1)"},
    };
    for (const auto& c : cases) {
        MainBoard::CSclDevice device;
        std::string error;
        EXPECT_FALSE(device.LoadText(c.text, c.ied, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(SclDeviceTest, MessagesNameTheElementsTheyAreAbout)
{
    // Nodes whose types are missing name the missing ids.
    std::string unknown = Device("version='2007'", "P1");
    for (const auto& [from, to] : {std::pair{"inst='' lnType='T_GGIO'", "inst='' lnType='T_L0'"},
                                   std::pair{"inst='1' lnType='T_GGIO'", "inst='1' lnType='T_GX'"}}) {
        const size_t at = unknown.find(from);
        ASSERT_NE(at, std::string::npos);
        unknown.replace(at, std::strlen(from), to);
    }
    // A second IED: which one is served is said when none is asked for.
    std::string two = Device("version='2007'", "P1");
    two.insert(two.find("<DataTypeTemplates>"), "<IED name='D2'/>");
    const struct {
        std::string text, ied;
        bool served;
        std::string said;  // in the error, or the note ("" for none)
    } cases[] = {
        {unknown, "", false,
         "have no data attributes (unknown lnType?): no LNodeType T_GX (LN at line 1), T_L0 (LN0 at line 1) in the "
         "DataTypeTemplates"},
        {two, "", true, "the file describes 2 IEDs (D1, D2): serving D1, the first (--ied chooses another)"},
        {two, "D1", true, ""},
        {Device("version='2007'", "P1"), "", true, ""},
    };
    for (const auto& c : cases) {
        MainBoard::CSclDevice device;
        std::string error;
        ASSERT_EQ(device.LoadText(c.text, c.ied, error), c.served) << c.said << ": " << error;
        if (!c.served) {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(device.GetNotes().size(), c.said.empty() ? 0u : 1u) << c.said;
        if (!c.said.empty()) {
            EXPECT_EQ(device.GetNotes()[0], c.said);
        }
    }
    // The start-up summary counts what is left out by kind.
    const struct {
        std::vector<std::string> lines;
        std::string counted;
    } summaries[] = {
        {{"data object D/GGIO1.Txt: ...", "logical node D/GGIO2: ...", "data object D/GGIO1.Hist: ...",
          "data set member D/LLN0$DS D/GGIO1.Txt [DC]: ...", "DAType T_Big: ...", "report control block D/LLN0.rcb: ...",
          "data set D/LLN0$DS: ...", "something else"},
         "1 logical node, 2 data objects, 1 type, 1 data set member, 1 data set, 1 control block, 1 other"},
        {{}, ""},
    };
    for (const auto& s : summaries) EXPECT_EQ(MainBoard::CMainBoardSim::CountLeftOut(s.lines), s.counted);
}

TEST_F(SclDeviceTest, ServesTheServerAccessPointWhateverItsNameForThePortSet)
{
    // Tools name access points as they like; a second one with a Server.
    const std::string second = "<AccessPoint name='AP2'><Server><Authentication/><LDevice inst='LD9'>"
                               "<LN0 lnClass='LLN0' inst='' lnType='T_GGIO'/></LDevice></Server></AccessPoint>";
    std::string two = Device("version='2007'", "S1");
    two.insert(two.find("</IED>"), second);
    // A client-only access point before the server's.
    std::string clientFirst = Device("version='2007'", "AP1");
    clientFirst.insert(clientFirst.find("<AccessPoint"), "<AccessPoint name='C1'/>");
    const struct {
        std::string text, accessPoint, port;
        bool served;
        std::string expect;  // the access point served, or the reason
        bool noted;          // the choice among several is said
    } cases[] = {
        {Device("version='2007'", "P1"), "", "F", true, "P1", false},
        {clientFirst, "", "E", true, "AP1", false},
        {two, "", "F", true, "S1", true},
        {two, "AP2", "J", true, "AP2", false},
        {two, "C9", "F", false, "no access point C9 with a Server (with a Server: S1 AP2)", false},
        {clientFirst, "C1", "F", false, "no access point C1 with a Server", false},
        {Device("version='2007'", "F"), "", "X", false, "port X is not a module port", false},
    };
    for (const auto& c : cases) {
        MainBoard::CSclDevice device;
        device.SetPortLetter(c.port);
        std::string error;
        ASSERT_EQ(device.LoadText(c.text, "", error, c.accessPoint), c.served) << c.expect << ": " << error;
        if (!c.served) {
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(device.GetAccessPointName(), c.expect);
        EXPECT_EQ(device.GetPortLetter(), c.port);
        ASSERT_EQ(device.GetNotes().size(), c.noted ? 1u : 0u) << c.expect;
        if (c.noted) {
            EXPECT_NE(device.GetNotes()[0].find("(S1, AP2): serving S1"), std::string::npos) << device.GetNotes()[0];
        }
        const std::vector<std::string> lds = device.LogicalDevices();
        ASSERT_EQ(lds.size(), 1u);
        EXPECT_EQ(lds[0], c.expect == "AP2" ? "D1LD9" : "D1LD0");
    }
}

TEST_F(SclDeviceTest, LeavesOutWhatTheDataTypeTreeCannotStoreAndSharesTheReportMemory)
{
    std::string wide;
    for (int i = 0; i < 9; ++i) wide += "<DA name='d" + std::to_string(i) + "' bType='VisString129' fc='DC'/>";
    const std::string text =
        "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' version='2007'><Header id='t'/>"
        "<IED name='D1'><AccessPoint name='AP1'><Server><Authentication/><LDevice inst='LD0'>"
        "<LN0 lnClass='LLN0' inst='' lnType='T_LLN0'>\n"  // line 2 holds the data set
        "<DataSet name='ds'><FCDA lnClass='GGIO' lnInst='1' doName='Wide' fc='DC'/>"
        "<FCDA lnClass='GGIO' lnInst='1' doName='Ind1' daName='stVal' fc='ST'/></DataSet>"
        "<ReportControl name='brA' buffered='true' xmlns:cif='urn:cif' cif:maxMemPct='40'/>"
        "<ReportControl name='brB' buffered='true'/><ReportControl name='brC' buffered='true'/>"
        "<ReportControl name='urA'/></LN0>"
        "<LN lnClass='GGIO' inst='1' lnType='T_GGIO'/></LDevice></Server></AccessPoint></IED>"
        "\n<DataTypeTemplates><LNodeType id='T_LLN0' lnClass='LLN0'><DO name='Ind1' type='T_SPS'/></LNodeType>\n"
        "<LNodeType id='T_GGIO' lnClass='GGIO'><DO name='Wide' type='T_WIDE'/><DO name='Ind1' type='T_SPS'/>"
        "<DO name='Log' type='T_LOG'/><DO name='Nest' type='T_NEST'/></LNodeType>"
        "<DOType id='T_SPS' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/>"
        "<DA name='q' bType='Quality' fc='ST'/><DA name='t' bType='Timestamp' fc='ST'/></DOType>"
        "<DOType id='T_WIDE' cdc='DPL'>" + wide + "</DOType>"
        "<DOType id='T_LOG' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/>"
        "<DA name='t' bType='Timestamp' fc='ST' count='255'/></DOType>"
        "<DOType id='T_NEST' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/>"
        "<DA name='v' bType='Struct' type='T_BIG' fc='ST'/></DOType>"
        "\n<DAType id='T_BIG'><BDA name='s' bType='VisString129' count='8'/></DAType>"  // line 5
        "</DataTypeTemplates></SCL>";
    MainBoard::CSclDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadText(text, "", error)) << error;
    const std::vector<std::string>& out = device.GetLeftOut();
    auto said = [&](const std::string& line) {
        for (const std::string& l : out)
            if (l.find(line) != std::string::npos) return true;
        return false;
    };
    EXPECT_EQ(out.size(), 5u);
    // A data set member of a data object left out goes with it; the other stays.
    EXPECT_TRUE(said("data set member D1LD0/LLN0$ds D1LD0/GGIO1.Wide [DC]: its data object is left out (FCDA at line 2)"));
    std::vector<std::string> members;
    for (const auto* ds : {device.LogicalNodes().front().node->GetChild(0)}) {
        for (int k = 0; k < ds->GetChildCount(); ++k)
            members.push_back(MainBoard::CSclDevice::AttributeOf(ds->GetChild(k), "doName"));
    }
    EXPECT_EQ(members, (std::vector<std::string>{"Ind1"}));
    EXPECT_TRUE(said("DAType T_BIG: its array s takes 1060 bytes (8 x 132 + 4), more than 1027"));
    EXPECT_TRUE(said("(the data type tree cannot store it) (DAType at line 5)"));
    EXPECT_TRUE(said("data object D1LD0/GGIO1.Wide: DOType T_WIDE takes 1188 bytes, more than 1027 (the data type "
                     "tree cannot store it) (DO at line 4)"));
    EXPECT_TRUE(said("data object D1LD0/GGIO1.Log: DOType T_LOG its array t takes 2044 bytes (255 x 8 + 4)"));
    EXPECT_TRUE(said("data object D1LD0/GGIO1.Nest: DOType T_NEST its v (DAType T_BIG) its array s takes 1060 bytes"));
    EXPECT_EQ(device.Find("D1LD0/GGIO1.Wide.d0"), nullptr);
    EXPECT_NE(device.Find("D1LD0/GGIO1.Ind1.stVal"), nullptr);
    // The types and data objects are gone from the document every file is built from.
    for (const char* id : {"T_WIDE", "T_LOG", "T_NEST", "T_BIG"}) {
        for (int i = 0; i < device.GetTemplates()->GetChildCount(); ++i)
            EXPECT_NE(MainBoard::CSclDevice::AttributeOf(device.GetTemplates()->GetChild(i), "id"), id);
    }

    // 40 % given by the file: the two blocks without a share get 30 % each.
    std::vector<std::string> shares;
    const auto* lln0 = device.LogicalNodes().front().node;
    for (int k = 0; k < lln0->GetChildCount(); ++k)
        shares.push_back(MainBoard::CSclDevice::AttributeOf(lln0->GetChild(k), "name") + "=" +
                         MainBoard::CSclDevice::AttributeOf(lln0->GetChild(k), "cif:maxMemPct"));
    EXPECT_EQ(shares, (std::vector<std::string>{"ds=", "brA=40", "brB=30", "brC=30", "urA="}));
    ASSERT_EQ(device.GetNotes().size(), 1u);
    EXPECT_NE(device.GetNotes()[0].find("2 buffered report control block(s) without cif:maxMemPct get 30.00 %"),
              std::string::npos)
        << device.GetNotes()[0];
}

}  // namespace

namespace {

// Values written by the module come back as the model's text.
TEST_F(SclDeviceTest, WrittenValuesReadBackAsTheModelsText)
{
    const struct {
        const char* bType;
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"BOOLEAN", {1}, "true"},          {"Dbpos", {2}, "on"},          {"Dbpos", {1}, "off"},
        {"INT8", {0xFF}, "-1"},            {"INT16U", {0x34, 0x12}, "4660"},
        {"INT32", {0xFE, 0xFF, 0xFF, 0xFF}, "-2"}, {"FLOAT32", {0x00, 0x00, 0x48, 0x41}, "12.5"},
        // A length byte, the characters, a terminating zero.
        {"VisString64", {2, 'a', 'b', 0, 'c'}, "ab"},
        {"VisString129", {3, 'x', 'y', 'z', 0}, "xyz"},
        {"Octet64", {0}, ""},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_TRUE(MainBoard::CInternalReports::ValueText(c.bType, c.bytes.data(),
                                                           static_cast<uint32_t>(c.bytes.size()), text))
            << c.bType;
        EXPECT_EQ(text, c.text) << c.bType;
    }
    std::string text;
    // A VisString255 holds the 32-bit string id of its text (little-endian),
    // as the module writes NamPlt.swRev.
    const int32_t id = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId("01.11.01.995 - Debug");
    const uint32_t raw = static_cast<uint32_t>(id);
    const std::vector<uint8_t> idBytes = {static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8),
                                          static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 24)};
    ASSERT_TRUE(MainBoard::CInternalReports::ValueText("VisString255", idBytes.data(), 4, text));
    EXPECT_EQ(text, "01.11.01.995 - Debug");
    const std::vector<uint8_t> unknown = {0x00, 0x00, 0x00, 0x80};  // no text has this id
    EXPECT_FALSE(MainBoard::CInternalReports::ValueText("VisString255", unknown.data(), 4, text));
    const std::vector<uint8_t> tooLong = {5, 'a', 'b'};  // the length runs past the field
    EXPECT_FALSE(MainBoard::CInternalReports::ValueText("VisString64", tooLong.data(), 3, text));
    EXPECT_FALSE(MainBoard::CInternalReports::ValueText("Timestamp", cases[0].bytes.data(), 1, text));
    EXPECT_FALSE(MainBoard::CInternalReports::ValueText("BOOLEAN", nullptr, 0, text));

    // The reference of a datum is the data object's path and its component names.
    MainBoard::CSclDevice device;
    std::string error;
    ASSERT_TRUE(device.Load(SAMPLE_SCL, "", error)) << error;
    const MainBoard::SDataAttribute* totW = device.Find("PR1MEAS/MMXU1.TotW");
    ASSERT_NE(totW, nullptr);
    EXPECT_EQ(totW->relative, "mag.f");
    const std::vector<uint8_t> reference = MainBoard::CInternalReports::DataReference(*totW);
    Orvanta::Korvelan::Scl::tCompressedPath compressed;
    compressed.Set(static_cast<uint32_t>(reference.size()), reference.data());
    const std::string path = Orvanta::Korvelan::Scl::CNumIdPath(compressed).ToString();
    EXPECT_EQ(path.rfind(totW->objectPath, 0), 0u) << path;
    EXPECT_GT(path.size(), totW->objectPath.size());

    // Texts go out in the containers' forms: VisString255 as the text's
    // string id, the shorter strings with their length byte first.
    MainBoard::SDataAttribute vendor = *device.Find("PR1PROT/LLN0.NamPlt.vendor");
    ASSERT_EQ(vendor.bType, "VisString255");
    vendor.value = "01.11.01.995 - Debug";
    MainBoard::SDataAttribute orIdent = vendor;
    orIdent.bType = "Octet64";
    orIdent.value = "ab";
    const std::vector<uint8_t> lengthForm = {2, 'a', 'b', 0};
    for (const auto& [attribute, golden] : {std::pair{vendor, idBytes}, std::pair{orIdent, lengthForm}}) {
        std::unique_ptr<FirmwareBase::IDTT_Container> value(MainBoard::CInternalReports::ValueOf(device, attribute));
        ASSERT_NE(value, nullptr) << attribute.bType;
        void* data = nullptr;
        ASSERT_EQ(value->GetDataPtr(&data), 0);
        const auto* bytes = static_cast<const uint8_t*>(data);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + golden.size()), golden) << attribute.bType;
    }
}

}  // namespace

TEST(MainBoardSim, QualityIsSetAsItsWordOrByNames)
{
    const struct {
        const char* text;
        bool ok;
        uint16_t word;
    } cases[] = {{"0040", true, 0x0040},        {"0x4000", true, 0x4000},      {"good", true, 0x0000},
                 {"invalid+test", true, 0x4010}, {"questionable,oldData", true, 0xC100},
                 {"invalid+questionable", true, 0xC000}, {"questionable+invalid", true, 0x4000},
                 {"substituted+operatorBlocked", true, 0x0028},
                 {"broken", false, 0},            {"12345", false, 0},           {"", false, 0},
                 {"invalid+", false, 0},         {"0x", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint16_t word = 0xFFFF;
        EXPECT_EQ(MainBoard::CMainBoardSim::ParseQuality(c.text, word), c.ok);
        if (c.ok) {
            EXPECT_EQ(word, c.word);
        }
    }
}

TEST_F(SclDeviceTest, RepeatedTypesAndStructsWithoutATypeAreTidiedNotRefused)
{
    // The same content under one id is one type; other content under the id
    // stays for the data type tree to refuse. A Struct attribute without a
    // DAType goes, its data object stays.
    const std::string sps =
        "<DOType id='T_SPS' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/>"
        "<DA name='q' bType='Quality' fc='ST'/><DA name='t' bType='Timestamp' fc='ST'/></DOType>";
    const std::string other = "<DOType id='T_SPS' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/></DOType>";
    const std::string spsStruct = "<DOType id='T_SPS' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/>"
                                  "<DA name='v' bType='Struct' fc='ST'/></DOType>";
    const std::string spsUnknown = "<DOType id='T_SPS' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/>"
                                   "<DA name='v' bType='Struct' fc='ST' type='T_NONE'/></DOType>";
    struct SCase {
        std::string types;
        size_t doTypes;  // DOType elements left
        std::string note, leftOut;
    } cases[] = {
        // The text is one line: every element is on line 1.
        {sps + sps, 1, "DOType T_SPS is defined twice with the same content: taken once (DOType at line 1)", ""},
        {sps + other, 2, "", ""},
        {spsStruct, 1, "", "attribute v of DOType T_SPS: of bType Struct without a type (DA at line 1)"},
        {spsUnknown, 1, "",
         "attribute v of DOType T_SPS: of bType Struct with the type T_NONE, which is no DAType (DA at line 1)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.types);
        const std::string text =
            "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' version='2007'><Header id='t'/>"
            "<IED name='D1'><AccessPoint name='AP1'><Server><Authentication/><LDevice inst='LD0'>"
            "<LN0 lnClass='LLN0' inst='' lnType='T_GGIO'/></LDevice></Server></AccessPoint></IED>"
            "<DataTypeTemplates><LNodeType id='T_GGIO' lnClass='GGIO'><DO name='Ind1' type='T_SPS'/></LNodeType>" +
            c.types + "</DataTypeTemplates></SCL>";
        MainBoard::CSclDevice device;
        std::string error;
        ASSERT_TRUE(device.LoadText(text, "", error)) << error;
        size_t doTypes = 0;
        for (int i = 0; i < device.GetTemplates()->GetChildCount(); ++i)
            if (device.GetTemplates()->GetChild(i)->GetElementNameString() == "DOType") ++doTypes;
        EXPECT_EQ(doTypes, c.doTypes);
        auto has = [](const std::vector<std::string>& lines, const std::string& text) {
            for (const std::string& l : lines)
                if (l == text) return true;
            return text.empty() && lines.empty();
        };
        EXPECT_TRUE(has(device.GetNotes(), c.note));
        EXPECT_TRUE(has(device.GetLeftOut(), c.leftOut));
        EXPECT_NE(device.Find("D1LD0/LLN0.Ind1.stVal"), nullptr);
    }
}

namespace {

// A subscriber SUB of a publisher PUB's gcbPos, whose data set holds
// attributes, a whole data object, a sub-object and a data object of
// another logical device. The ExtRefs' intAddr as tools write them: none,
// an address of the tool's own, the module's form.
std::string Subscriber(const std::string& extRefs)
{
    return "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' version='2007'><Header id='t'/>"
           "<IED name='SUB'><AccessPoint name='AP1'><Server><Authentication/><LDevice inst='LD0'>"
           "<LN0 lnClass='LLN0' inst='' lnType='T_LLN0'/><LN lnClass='GGIO' inst='1' lnType='T_GGIO'><Inputs>" +
           extRefs +
           "</Inputs></LN></LDevice></Server></AccessPoint></IED>"
           "<IED name='PUB'><AccessPoint name='AP1'><Server><Authentication/>"
           "<LDevice inst='CTRL'><LN0 lnClass='LLN0' inst='' lnType='T_LLN0'><DataSet name='DS_Pos'>"
           "<FCDA lnClass='XSWI' lnInst='1' doName='Pos' daName='stVal' fc='ST'/>"
           "<FCDA lnClass='XSWI' lnInst='1' doName='Pos' daName='q' fc='ST'/>"
           "<FCDA lnClass='XCBR' lnInst='1' doName='Pos' fc='ST'/>"
           "<FCDA prefix='Q0' lnClass='MMXU' lnInst='1' doName='A.phsB' fc='MX'/>"
           "<FCDA ldInst='MEAS' lnClass='MMXU' lnInst='2' doName='TotW' fc='MX'/>"
           "</DataSet><GSEControl name='gcbPos' datSet='DS_Pos' appID='PUB_POS' confRev='1'/></LN0>"
           "<LN lnClass='XSWI' inst='1' lnType='T_XSWI'/><LN lnClass='XCBR' inst='1' lnType='T_XSWI'/>"
           "<LN prefix='Q0' lnClass='MMXU' inst='1' lnType='T_MMXU'/></LDevice>"
           "<LDevice inst='MEAS'><LN0 lnClass='LLN0' inst='' lnType='T_LLN0'/>"
           "<LN lnClass='MMXU' inst='2' lnType='T_MMXU'/></LDevice></Server></AccessPoint></IED>"
           "<DataTypeTemplates>"
           "<LNodeType id='T_LLN0' lnClass='LLN0'><DO name='Beh' type='T_INS'/></LNodeType>"
           "<LNodeType id='T_GGIO' lnClass='GGIO'><DO name='Ind1' type='T_INS'/></LNodeType>"
           "<LNodeType id='T_XSWI' lnClass='XSWI'><DO name='Beh' type='T_INS'/><DO name='Pos' type='T_INS'/>"
           "</LNodeType>"
           "<LNodeType id='T_MMXU' lnClass='MMXU'><DO name='TotW' type='T_MV'/><DO name='A' type='T_WYE'/>"
           "</LNodeType>"
           "<DOType id='T_INS' cdc='INS'><DA name='stVal' bType='INT32' fc='ST'/>"
           "<DA name='q' bType='Quality' fc='ST'/><DA name='t' bType='Timestamp' fc='ST'/></DOType>"
           "<DOType id='T_MV' cdc='MV'><DA name='mag' bType='Struct' type='T_AV' fc='MX'/>"
           "<DA name='q' bType='Quality' fc='MX'/><DA name='t' bType='Timestamp' fc='MX'/></DOType>"
           "<DOType id='T_CMV' cdc='CMV'><DA name='cVal' bType='Struct' type='T_Vector' fc='MX'/>"
           "<DA name='q' bType='Quality' fc='MX'/><DA name='t' bType='Timestamp' fc='MX'/></DOType>"
           "<DOType id='T_WYE' cdc='WYE'><SDO name='phsA' type='T_CMV'/><SDO name='phsB' type='T_CMV'/></DOType>"
           "<DAType id='T_AV'><BDA name='f' bType='FLOAT32'/></DAType>"
           "<DAType id='T_Vector'><BDA name='mag' bType='Struct' type='T_AV'/></DAType>"
           "</DataTypeTemplates></SCL>";
}

}  // namespace

// The module finds the data set member of a GOOSE input by the ExtRef's
// intAddr as domain/item: the board writes it from the ExtRef's publisher
// and data, or names why there is none.
TEST_F(SclDeviceTest, GooseExtRefsGetTheirMembersAddressAsIntAddr)
{
    const std::string ref = "<ExtRef iedName='PUB' serviceType='GOOSE' srcLDInst='CTRL' srcCBName='gcbPos' ";
    const struct {
        std::string extRef;
        std::string intAddr;  // empty: none written
        std::string said;     // a note or a left-out line holding this
    } cases[] = {
        {ref + "ldInst='CTRL' lnClass='XSWI' lnInst='1' doName='Pos' daName='stVal'/>", "PUBCTRL/XSWI1$ST$Pos$stVal",
         ""},
        {ref + "ldInst='CTRL' lnClass='XSWI' lnInst='1' doName='Pos' daName='q' intAddr='IN 3'/>",
         "PUBCTRL/XSWI1$ST$Pos$q", ""},
        {ref + "ldInst='CTRL' lnClass='XSWI' lnInst='1' doName='Pos' daName='q' intAddr='PUBCTRL/XSWI1$ST$Pos$q'/>",
         "PUBCTRL/XSWI1$ST$Pos$q", ""},
        // Within a whole data object member; a sub-object; another device.
        {ref + "ldInst='CTRL' lnClass='XCBR' lnInst='1' doName='Pos' daName='stVal'/>", "PUBCTRL/XCBR1$ST$Pos", ""},
        {ref + "ldInst='CTRL' prefix='Q0' lnClass='MMXU' lnInst='1' doName='A.phsB'/>", "PUBCTRL/Q0MMXU1$MX$A$phsB",
         ""},
        {ref + "ldInst='MEAS' lnClass='MMXU' lnInst='2' doName='TotW'/>", "PUBMEAS/MMXU2$MX$TotW", ""},
        // Without srcLDInst the block is in the data's device.
        {"<ExtRef iedName='PUB' serviceType='GOOSE' srcCBName='gcbPos' ldInst='CTRL' lnClass='XSWI' lnInst='1' "
         "doName='Pos' daName='stVal'/>",
         "PUBCTRL/XSWI1$ST$Pos$stVal", ""},
        // The data object whose attributes are two members: the first.
        {ref + "ldInst='CTRL' lnClass='XSWI' lnInst='1' doName='Pos'/>", "PUBCTRL/XSWI1$ST$Pos$stVal",
         "its data lies in 2 members of data set DS_Pos of IED PUB: it is bound to the first"},
        // Faults of the file.
        {ref + "ldInst='CTRL' lnClass='XSWI' lnInst='1' doName='Beh'/>", "",
         "no GOOSE input, data set DS_Pos of IED PUB has no member with CTRL/XSWI1.Beh"},
        {ref + "ldInst='CTRL' lnClass='XSWI' lnInst='2' doName='Pos' daName='stVal'/>", "",
         "has no member with CTRL/XSWI2.Pos.stVal"},
        {"<ExtRef iedName='PUB' serviceType='GOOSE' srcLDInst='CTRL' srcCBName='gcbNone' ldInst='CTRL' "
         "lnClass='XSWI' lnInst='1' doName='Pos' daName='stVal'/>",
         "", "IED PUB has no GSEControl gcbNone in the LLN0 of an LDevice CTRL"},
        {"<ExtRef iedName='OTHER' serviceType='GOOSE' srcLDInst='CTRL' srcCBName='gcbPos' ldInst='CTRL' "
         "lnClass='XSWI' lnInst='1' doName='Pos' daName='stVal'/>",
         "", "the file has no IED OTHER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extRef);
        MainBoard::CSclDevice device;
        std::string error;
        ASSERT_TRUE(device.LoadText(Subscriber(c.extRef), "SUB", error)) << error;
        Orvanta::Korvelan::Scl::CNode* x = nullptr;
        for (auto* ied : XclChildrenNamed(device.GetRoot(), "IED"))
            for (auto* ap : XclChildrenNamed(ied, "AccessPoint"))
                for (auto* server : XclChildrenNamed(ap, "Server"))
                    for (auto* ld : XclChildrenNamed(server, "LDevice"))
                        for (auto* ln : XclChildrenNamed(ld, "LN"))
                            for (auto* inputs : XclChildrenNamed(ln, "Inputs"))
                                for (auto* e : XclChildrenNamed(inputs, "ExtRef")) x = e;
        ASSERT_NE(x, nullptr);
        if (!c.intAddr.empty()) {
            EXPECT_EQ(XclAttributeText(x, "intAddr"), c.intAddr);
            EXPECT_EQ(XclAttributeText(x, "srcLDInst"), "CTRL");
        }
        std::vector<std::string> lines = device.GetNotes();
        lines.insert(lines.end(), device.GetLeftOut().begin(), device.GetLeftOut().end());
        bool said = c.said.empty();
        for (const std::string& l : lines) said = said || l.find(c.said) != std::string::npos;
        EXPECT_TRUE(said) << c.said;
        bool leftOut = false;
        for (const std::string& l : device.GetLeftOut()) leftOut = leftOut || l.rfind("ExtRef ", 0) == 0;
        EXPECT_EQ(leftOut, c.intAddr.empty());
    }
}
