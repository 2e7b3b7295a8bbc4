#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CConnectionsAgent.h"
#include "CIec61850Diagnosis.h"
#include "CReportsAgent.h"
#include "CBaseVar.h"
#include "InProcessHost.h"
#include "MemIds.h"

using namespace MMS;
using ServiceSystem::CWatchAgent;

namespace {

class DiagTest : public ::testing::Test {
 protected:
  void SetUp() override { Host::BindInProcess(); }

  static std::string Text(CWatchAgent& root, const char* path, const char* var) {
    char buffer[200] = {};
    if (!root.GetVarText(path, var, buffer, sizeof buffer)) return "<missing>";
    return buffer;
  }
  static SDiagClientRecord Client(int socket) {
    SDiagClientRecord c;
    std::snprintf(c.ipAddress, sizeof c.ipAddress, "%s", ("10.0.0." + std::to_string(socket)).c_str());
    c.port = 40000 + socket;
    std::snprintf(c.time, sizeof c.time, "%s", ("Tue Dec 29 03:" + std::to_string(socket) + ":00 2026\n").c_str());
    c.connectionId = socket;
    return c;
  }
};

TEST_F(DiagTest, SeventhClientIsHiddenAndAFreedSlotIsTakenByTheNextClient) {
  CWatchAgent root("IEC61850_8_1");
  CConnectionsAgent agent(MemPool::Common_C);
  agent.AddClient(Client(1));  // before Init: nothing
  ASSERT_EQ(agent.Init(&root), 0);
  EXPECT_EQ(Text(root, "Connections.Client1", "IP-Address"), "<empty>");
  for (int socket = 11; socket <= 17; ++socket) agent.AddClient(Client(socket));
  for (int slot = 1; slot <= 6; ++slot) {
    const std::string path = "Connections.Client" + std::to_string(slot);
    EXPECT_EQ(Text(root, path.c_str(), "IP-Address"), "10.0.0." + std::to_string(10 + slot));
    EXPECT_EQ(Text(root, path.c_str(), "Port"), std::to_string(40010 + slot));
  }
  EXPECT_EQ(root.GetFolder("Connections.Client7", false), nullptr);
  EXPECT_EQ(Text(root, "Connections.Client3", "Time"), "Tue Dec 29 03:13:00 2026\n");

  agent.RemoveClient(Client(99));  // unknown connection: nothing
  agent.RemoveClient(Client(13));
  EXPECT_EQ(Text(root, "Connections.Client3", "IP-Address"), "<empty>");
  EXPECT_EQ(Text(root, "Connections.Client3", "Port"), "0");
  agent.AddClient(Client(18));
  EXPECT_EQ(Text(root, "Connections.Client3", "IP-Address"), "10.0.0.18");
  EXPECT_EQ(agent.GetSlot(2)->m_Client.connectionId, 18);
}

TEST_F(DiagTest, ReportSlotsShowTheRecordAndUpdatesChangeOneAttributeEach) {
  CWatchAgent root("IEC61850_8_1");
  CReportsAgent agent(2, MemPool::Common_C);
  SDiagReportRecord r;
  r.cbRef = "LD0/LLN0$BR$brcb01";
  r.rptId = "rpt1";
  r.rptEna = 0;
  r.datSet = "LD0/LLN0$ds1";
  r.datSetMembers = 4;
  r.confRev = 1;
  r.optFlds = "0111100000";
  r.bufTm = 100;
  r.trgOps = "010001";
  r.intgPd = 0;
  EXPECT_EQ(agent.AddReport(r), -1);  // before Init
  ASSERT_EQ(agent.Init(&root), 0);
  EXPECT_EQ(agent.AddReport(r), 0);
  EXPECT_EQ(agent.AddReport(r), 1);
  EXPECT_EQ(agent.AddReport(r), -1);  // no slot left
  EXPECT_EQ(root.GetFolder("Reports.Report3", false), nullptr);
  EXPECT_EQ(Text(root, "Reports.Report1", "CbRef"), "LD0/LLN0$BR$brcb01");
  EXPECT_EQ(Text(root, "Reports.Report1", "OptFlds"), "0111100000");
  EXPECT_EQ(Text(root, "Reports.Report1", "TrgOps"), "010001");
  EXPECT_EQ(Text(root, "Reports.Report1", "DatSetMembers"), "4");

  SDiagReportRecord changed = r;
  changed.rptId = "other";
  changed.rptEna = 1;
  changed.datSet = "LD0/LLN0$ds2";
  changed.datSetMembers = 7;
  changed.confRev = 2;
  changed.intgPd = 2000;
  agent.UpdateReport(changed, -1, eDiagRptId);
  agent.UpdateReport(changed, 2, eDiagRptId);
  agent.UpdateReport(changed, 0, 99);
  EXPECT_EQ(Text(root, "Reports.Report1", "RptID"), "rpt1");
  EXPECT_EQ(Text(root, "Reports.Report2", "RptID"), "rpt1");
  agent.UpdateReport(changed, 1, eDiagRptEna);
  agent.UpdateReport(changed, 1, eDiagDatSet);
  EXPECT_EQ(Text(root, "Reports.Report2", "RptEna"), "1");
  EXPECT_EQ(Text(root, "Reports.Report2", "DatSet"), "LD0/LLN0$ds2");
  EXPECT_EQ(Text(root, "Reports.Report2", "DatSetMembers"), "7");
  EXPECT_EQ(Text(root, "Reports.Report2", "ConfRev"), "2");
  EXPECT_EQ(Text(root, "Reports.Report2", "RptID"), "rpt1");
  EXPECT_EQ(Text(root, "Reports.Report2", "IntgPd"), "0");
  EXPECT_EQ(Text(root, "Reports.Report1", "RptEna"), "0");
}

TEST_F(DiagTest, VariablesAreInTheOrderOfTheirSlot) {
  CWatchAgent root("IEC61850_8_1");
  CReportsAgent reports(1, MemPool::Common_C);
  CConnectionsAgent connections(MemPool::Common_C);
  ASSERT_EQ(connections.Init(&root), 0);
  ASSERT_EQ(reports.Init(&root), 0);
  auto names = [&](const char* path) {
    std::string out;
    CWatchAgent* f = root.GetFolder(path, false);
    for (int i = 0; f != nullptr && i < f->GetVarCount(); ++i) out += std::string(f->GetVarByIndex(false, i)->GetName()) + ",";
    return out;
  };
  EXPECT_EQ(names("Connections.Client6"), "IP-Address,Port,Time,");
  EXPECT_EQ(names("Reports.Report1"), "CbRef,RptID,RptEna,DatSet,DatSetMembers,ConfRev,OptFlds,BufTm,TrgOps,IntgPd,");
  EXPECT_EQ(root.GetChild(0), root.GetFolder("Connections", false));
}

TEST_F(DiagTest, DiagnosisBuildsTheTreeWithAnEmptyReportsFolderForNoReports) {
  CIec61850Diagnosis& diag = CIec61850Diagnosis::GetInstance();
  EXPECT_EQ(diag.Init(nullptr), -1);
  EXPECT_EQ(diag.AddReport(SDiagReportRecord{}), -1);
  Goose::SGoDiagRecord pub;
  pub.gocbRef = "LD0/LLN0$GO$gcb01";
  EXPECT_EQ(diag.AddPublisher(pub), nullptr);

  CIec61850Diagnosis::SetMaxNumberOfReports(0);
  CWatchAgent* node = ServiceSystem::GetRootFolder()->GetFolder("Channel1.IEC61850_8_1", true);
  ASSERT_EQ(diag.Init(node), 0);
  EXPECT_EQ(diag.Init(node), 0);  // built once
  const char* order[] = {"Connections", "GOOSE", "Reports"};
  ASSERT_EQ(node->GetChildCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(node->GetChild(i)->GetName(), order[i]);
  EXPECT_EQ(node->GetFolder("Reports", false)->GetChildCount(), 0);
  EXPECT_EQ(diag.AddReport(SDiagReportRecord{}), -1);
  diag.UpdateReport(SDiagReportRecord{}, -1, eDiagRptId);  // changes nothing, no fault

  Goose::SGoPubCounters* counters = diag.AddPublisher(pub);
  ASSERT_NE(counters, nullptr);
  counters->needsCom = 0;
  counters->txCounter = 5;
  char text[32] = {};
  ASSERT_TRUE(node->GetVarText("GOOSE.Publishers.Publisher1", "NeedsCom", text, sizeof text));
  EXPECT_STREQ(text, "0");
  diag.RemovePublisher("LD0/LLN0$GO$gcb01");
  ASSERT_TRUE(node->GetVarText("GOOSE.Publishers.Publisher1", "NeedsCom", text, sizeof text));
  EXPECT_STREQ(text, "1");
  ASSERT_TRUE(node->GetVarText("GOOSE.Publishers.Publisher1", "TxCounter", text, sizeof text));
  EXPECT_STREQ(text, "0");
  ASSERT_TRUE(node->GetVarText("GOOSE.Publishers.Publisher1", "Control block", text, sizeof text));
  EXPECT_STREQ(text, "<empty>");

  const std::uint32_t lost = CIec61850Diagnosis::GetRxLost();
  CIec61850Diagnosis::AddRxLost(3);
  CIec61850Diagnosis::IncRxMismatch();
  EXPECT_EQ(CIec61850Diagnosis::GetRxLost(), lost + 3);
  ASSERT_TRUE(node->GetVarText("GOOSE.Rx Statistics", "RxLost", text, sizeof text));
  EXPECT_EQ(std::string(text), std::to_string(lost + 3));
}

}  // namespace
