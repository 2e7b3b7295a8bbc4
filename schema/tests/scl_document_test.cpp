// An SCL document of a small substation read into typed objects: the accessors
// walk it, keys find children, and it survives XML to Dcl to XML unchanged.
#include <gtest/gtest.h>

#include <string>

#include "CStringIdConverter.h"
#include "DocumentFixture.h"
#include "SchemaClasses.h"

using namespace Orvanta::Korvelan::Scl;
using namespace SchemaTest;

namespace {

std::string Text(std::int32_t stringId) { return CStringIdConverter::GetInstance()->GetStringFromStringId(stringId); }
std::int32_t Sid(const char* text) { return CStringIdConverter::GetInstance()->GetSclStringId(text); }

class SchemaSclDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSchemaElementFactory();
        ASSERT_EQ(m_doc.ReadXmlFile(DataPath("substation.scd")), XCL_OK);
        m_scl = dynamic_cast<CSclSCL*>(m_doc.GetRootElement());
        ASSERT_NE(m_scl, nullptr);
    }
    CDocument m_doc;
    CSclSCL* m_scl = nullptr;
};

}  // namespace

TEST_F(SchemaSclDocument, HeaderSubstationAndCommunication)
{
    EXPECT_EQ(Text(*m_scl->GetVersion()), "2007");
    CSclHeader* header = m_scl->GetHeader();
    ASSERT_NE(header, nullptr);
    std::string key;
    EXPECT_EQ(header->GetKey(key), "Feeder bay E01");
    CSclHistory* history = header->GetHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetHitemCount(), 3);
    CSclHitem* third = history->FindHitem("#2");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Text(*third->GetContent()), "third entry");
    EXPECT_EQ(Text(*third->GetWhat()), "reports");

    CSclVoltageLevel* level = m_scl->FindSubstation("S1")->FindVoltageLevel("D1");
    ASSERT_NE(level, nullptr);
    EXPECT_DOUBLE_EQ(*level->GetVoltage()->GetContent(), 110.0);
    CSclConductingEquipment* breaker = level->FindBay("E01")->FindConductingEquipment("QA1");
    ASSERT_NE(breaker, nullptr);
    EXPECT_EQ(Text(*breaker->FindTerminal("T1")->GetCNodeName()), "L1");
    EXPECT_EQ(Text(*breaker->FindLNode("#0")->GetLnClass()), "XCBR");

    CSclSubNetwork* bus = m_scl->GetCommunication()->FindSubNetwork("Station bus");
    ASSERT_NE(bus, nullptr);
    CSclConnectedAP* ap = bus->FindConnectedAP("#0");
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->GetAddress()->GetPCount(), 2);
    EXPECT_EQ(Text(*ap->GetAddress()->FindP("#1")->GetContent()), "255.255.255.0");
    CSclGSE* gse = ap->FindGSE("#0");
    ASSERT_NE(gse, nullptr);
    EXPECT_DOUBLE_EQ(*gse->GetMinTime()->GetContent(), 4.0);
}

TEST_F(SchemaSclDocument, IedLogicalNodesAndControlBlocks)
{
    CSclIED* ied = m_scl->FindIED("E01_P1");
    ASSERT_NE(ied, nullptr);
    EXPECT_EQ(m_scl->FindIEDById(Sid("E01_P1")), ied);
    CSclServer* server = ied->FindAccessPoint("AP1")->GetServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(*server->GetTimeout(), 30u);
    EXPECT_TRUE(*server->GetAuthentication()->GetNone());
    CSclLDevice* ld = server->FindLDevice("PROT");
    ASSERT_NE(ld, nullptr);

    CSclLN0* ln0 = ld->GetLN0();
    ASSERT_NE(ln0, nullptr);
    EXPECT_EQ(ld->FindChildByKey(CSclLN0::kNameId, Sid("LLN0")), ln0);
    EXPECT_EQ(ln0->FindDataSet("Trips")->GetFCDACount(), 3);
    std::string key;
    EXPECT_EQ(ln0->FindDataSet("Trips")->FindFCDA("#2")->GetKey(key), "#2");
    CSclReportControl* rcb = ln0->FindReportControl("urcbTrips");
    ASSERT_NE(rcb, nullptr);
    EXPECT_EQ(*rcb->GetConfRev(), 1u);
    EXPECT_EQ(*rcb->GetIntgPd(), 5000u);
    EXPECT_TRUE(*rcb->GetTrgOps()->GetDchg());
    EXPECT_FALSE(rcb->GetTrgOps()->HasDupd());
    EXPECT_EQ(*rcb->GetRptEnabled()->GetMax(), 4u);
    EXPECT_EQ(rcb->GetRptEnabled()->GetClientLNCount(), 1);
    EXPECT_EQ(Text(*ln0->FindLogControl("lcbTrips")->GetLogName()), "TripLog");
    EXPECT_NE(ln0->FindLog("TripLog"), nullptr);
    CSclGSEControl* gcb = ln0->FindGSEControl("gcbTrip");
    ASSERT_NE(gcb, nullptr);
    EXPECT_EQ(Text(*gcb->FindIEDName("#0")->GetContent()), "E02_P1");
    EXPECT_EQ(Text(*ln0->GetLnClass()), "LLN0");

    CSclLN* breaker = ld->FindLN("QXCBR1");
    ASSERT_NE(breaker, nullptr);
    EXPECT_EQ(Text(*breaker->GetLnType()), "XCBR_T");
    CSclDOI* pos = breaker->FindDOI("Pos");
    ASSERT_NE(pos, nullptr);
    CSclDAI* ctlModel = pos->FindDAI("ctlModel");
    ASSERT_NE(ctlModel, nullptr);
    EXPECT_EQ(ctlModel->GetValCount(), 2);
    EXPECT_EQ(Text(*ctlModel->FindVal("2")->GetContent()), "sbo-with-normal-security");
    EXPECT_NE(pos->FindSDI("pulseConfig")->FindDAI("onDur"), nullptr);
    EXPECT_NE(breaker->FindDOI("Ind3"), nullptr);
    EXPECT_EQ(breaker->FindDOI("Ind"), nullptr);
    CSclLN* ptoc = ld->FindLN("PTOC1");
    ASSERT_NE(ptoc, nullptr);
    EXPECT_EQ(ptoc->GetInputs()->GetExtRefCount(), 1);
    EXPECT_EQ(Text(*ptoc->GetInputs()->FindExtRef("#0")->GetIntAddr()), "BlkIn");
}

TEST_F(SchemaSclDocument, TypeTemplatesAndPrivateContent)
{
    CSclDataTypeTemplates* templates = m_scl->GetDataTypeTemplates();
    ASSERT_NE(templates, nullptr);
    CSclDOType* dpc = templates->FindDOTypeById(Sid("DPC_T"));
    ASSERT_NE(dpc, nullptr);
    EXPECT_EQ(Text(*dpc->GetCdc()), "DPC");
    EXPECT_EQ(*dpc->GetKor5Version(), 10000u);
    EXPECT_FLOAT_EQ(*dpc->GetKor5Ticks(), 0.5f);
    EXPECT_TRUE(*dpc->FindDAById(Sid("stVal"))->GetDchg());
    EXPECT_EQ(Text(*dpc->FindDA("ctlModel")->GetType()), "CtlModels");
    CSclDAType* pulse = templates->FindDATypeById(Sid("PulseConfig"));
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(Text(*pulse->FindProtNsById(0)->GetContent()), "8-MMS");
    CSclEnumType* models = templates->FindEnumType("CtlModels");
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(Text(*models->FindEnumVal("2")->GetContent()), "sbo-with-normal-security");
    EXPECT_EQ(Text(*models->FindEnumValById(Sid("-1"))->GetContent()), "reserved");
    EXPECT_EQ(*models->FindEnumVal("0")->GetOrd(), 0);

    CSclPrivate* notes = m_scl->FindIED("E01_P1")->FindPrivate("notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->AcceptsAnyContent());
    EXPECT_EQ(Text(*notes->GetContent()), "kept as it is");
}

TEST_F(SchemaSclDocument, SurvivesXmlToDclToXml)
{
    ExpectDclRoundTrip(m_doc, "substation");
}
