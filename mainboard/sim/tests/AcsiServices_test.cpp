// Every synchronous ACSI call of the module against the simulated main
// board's answering side over loopback: the sample device's model answers
// the forwarded calls (values, report enables, setting groups, controls
// with their command termination, data definitions, logs, the record
// directory, the fault-record files); the calls the module answers itself
// end with service error 12 and the negative flag and send nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>

#include "AcsiCalls.h"
#include "AcsiServiceTable.h"
#include "C_CallBackFunction.h"
#include "CAcsiModel.h"
#include "CConfigPublisher.h"
#include "CControls.h"
#include "CInternalReports.h"
#include "CNumIdPath.h"
#include "CRegister4CmdTerm.h"
#include "CStringIdConverter.h"
#include "SchemaFactory.h"
#include "ServiceTestSupport.h"
#include "SimBodies.h"

using namespace IEC61850;
using namespace ServiceTest;
using MainBoard::CAcsiModel;
using MainBoard::CAcsiServer;
using Orvanta::Korvelan::Scl::CNumIdPath;

namespace {

constexpr int kWaitMs = 3000;
constexpr std::int32_t kSession = 0x1234;
constexpr std::int32_t kClientSession = 0x1235;
constexpr std::int32_t kClosedSession = 0x1236;  // no session of that id is open

struct SOutcome {
  std::int32_t error = -1;
  bool negative = false;
};

template <class T>
SOutcome OutcomeOf(const CRespBufferPtr<T>& r) {
  return r ? SOutcome{r->GetServiceError(), r->IsNegative()} : SOutcome{};
}

tCompressedPath PathOf(const std::string& text) { return CNumIdPath(text.c_str()).GetCompressedPath(); }

std::int32_t Fc(const char* name) { return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringIdFromString(name); }

class CTerminations : public ICmdTermHandler {
 public:
  void ProcessCmdTerm(CCtlModelResp* cmdTerm) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Seen.push_back(cmdTerm != nullptr && cmdTerm->IsPositive());
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Seen.size();
  }
  std::mutex m_Mutex;
  std::vector<bool> m_Seen;
};

class CCreated : public FirmwareBase::C_CallBackFunction {
 public:
  void CallBack(std::int32_t, std::uint32_t result, const char* first, const char*, std::uint32_t) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Result = result;
    m_First = first != nullptr ? first : "";
  }
  std::uint32_t Result() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Result;
  }
  std::mutex m_Mutex;
  std::uint32_t m_Result = 0;
  std::string m_First;
};

class AcsiServices : public ::testing::Test, public CServiceFixture {
 protected:
  void SetUp() override {
    Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
    std::string error;
    ASSERT_TRUE(m_Device.Load(SAMPLE_SCL, "", error)) << error;
    auto setValue = [this](const std::string& reference, const std::string& value, const char*) {
      std::lock_guard<std::mutex> lock(m_ModelLock);
      MainBoard::SDataAttribute* a = m_Device.Find(reference);
      if (a == nullptr) return false;
      a->value = value;
      return true;
    };
    // kSession is the module's own, kClientSession one of an MMS client's.
    m_Model = std::make_unique<CAcsiModel>(m_Device, m_ModelLock, setValue, [](const std::string&) {},
                                           [](std::int32_t id) {
                                             return std::string(id == kClientSession ? "IEC61850-8-1"
                                                                : id == kSession     ? "IEC61850OwnObjects"
                                                                                     : "");
                                           });
    m_Model->SetRecordDirectory(SAMPLE_RECORDS);
    m_Model->Install(m_Server);
    m_Reports = std::make_unique<MainBoard::CInternalReports>(m_Server, m_Device, m_ModelLock,
                                                               [](const std::string&) {});
    m_Server.SetHandler(kAcsiSetUrcbValues, [this](const CAcsiServer::SRequest& r, std::uint16_t&, Bytes& body,
                                                   std::uint8_t& error) {
      std::string name;
      error = 3;
      body = PlainAnswer(0, false);
      return m_Reports->OnSetUrcbValues(r.telegram, name);
    });
    m_Controls = std::make_unique<MainBoard::CControls>(
        m_Device, [setValue](const std::string& r, const std::string& v) { return setValue(r, v, "control"); },
        [this](const Bytes& body) {
          m_Server.SendCommandTerminationAfterAnswer(MainBoard::CControls::kCommandTermination, body);
        },
        [](const std::string&) {});
    for (std::uint16_t code : {MainBoard::CControls::kSelect, MainBoard::CControls::kSelectWithValue,
                               MainBoard::CControls::kCancel, MainBoard::CControls::kOperate}) {
      m_Server.SetHandler(code, [this, code](const CAcsiServer::SRequest& r, std::uint16_t&, Bytes& body,
                                             std::uint8_t& error) { return m_Controls->Handle(code, r.header.sessionId, r.telegram, body, error); });
    }
    m_Publish = std::filesystem::temp_directory_path() / ("acsi_services_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_Publish);
    m_Server.SetFileDirectories(SAMPLE_RECORDS, m_Publish.string(), "/main/hd/rec");
    CCmdTermReceiver::GetInstance().Attach(m_Client);
    ASSERT_TRUE(StartBoth());
    ASSERT_TRUE(m_Client.WaitConnected(kWaitMs));
  }
  void TearDown() override {
    CCmdTermReceiver::GetInstance().Detach(m_Client);
    std::error_code ignored;
    std::filesystem::remove_all(m_Publish, ignored);
  }
  std::string Value(const std::string& reference) {
    std::lock_guard<std::mutex> lock(m_ModelLock);
    return m_Device.Find(reference)->value;
  }
  // A container of the attribute with another value, under its datum reference.
  FirmwareBase::IDTT_Container* ValueOf(const std::string& reference, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_ModelLock);
    MainBoard::SDataAttribute a = *m_Device.Find(reference);
    a.value = value;
    return MainBoard::CInternalReports::ValueOf(m_Device, a);
  }
  tCompressedPath ObjectPath(const std::string& reference) {
    return PathOf(m_Device.FindObject(reference)->objectPath);
  }

  MainBoard::CSclDevice m_Device;
  std::mutex m_ModelLock;
  std::unique_ptr<CAcsiModel> m_Model;
  std::unique_ptr<MainBoard::CInternalReports> m_Reports;
  std::unique_ptr<MainBoard::CControls> m_Controls;
  std::filesystem::path m_Publish;
};

struct SForwarded {
  const char* name;
  std::int32_t code;
  std::uint16_t requestType;
  SOutcome expected;
  std::function<SOutcome()> call;
  std::function<void()> check;  // after the call, may be empty
};

}  // namespace

TEST_F(AcsiServices, EveryForwardedCallIsAnsweredFromTheDevicesModel) {
  using namespace KOR_COM::SCSM;
  const std::vector<CAcsiModel::SGroups> groups = m_Model->SettingGroups();
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].numOfSG, 2);
  const tCompressedPath sgcb = PathOf(groups[0].path);
  const tCompressedPath opDelay = ObjectPath("PR1PROT/PTOC1.OpDlTmms");
  const std::string setVal = "PR1PROT/PTOC1.OpDlTmms.setVal";
  const tCompressedPath breaker = ObjectPath("PR1PROT/XCBR1.Pos");
  const tCompressedPath sboSwitch = ObjectPath("PR1PROT/CSWI1.Pos");
  CTerminations terminations;
  const std::uint32_t regId = AcsiCmdTermRegister(&terminations);
  ASSERT_NE(regId, 0u);
  auto control = [](CCtlModelReq& request, const tCompressedPath& reference, bool value) {
    request.SetObjectReference(reference);
    SCtlVal v;
    v.m_Value[0] = value ? 1 : 0;
    request.SetCtlVal(v);
  };
  // XCBR1.Pos: direct-with-normal-security, CSWI1.Pos: sbo-with-normal-
  // security, GGIO2.DPCSO4 and DPCSO5: direct and sbo with enhanced security.
  CCtlModelReq operateBreaker, operateSwitch, operateEnhanced, selectEnhanced;
  control(operateBreaker, breaker, false);
  control(operateSwitch, sboSwitch, true);
  control(operateEnhanced, ObjectPath("PR1PROT/GGIO2.DPCSO4"), true);
  control(selectEnhanced, ObjectPath("PR1PROT/GGIO2.DPCSO5"), true);
  CSetRCBValuesReq urcb;
  urcb.SetObjectReference(PathOf(MainBoard::CConfigPublisher::InternalReports()[0].path));
  urcb.SetRptEna(true);
  urcb.SetRptClientId(7);
  const SOutcome ok{0, false};
  const std::vector<SForwarded> calls = {
      {"SetDataValues", kAcsiSetDataValues, kTypeSetValues, ok,
       [&] {
         CValueList values;
         values.Add(ValueOf("PR1PROT/GGIO1.Ind1.stVal", "true"));
         return OutcomeOf(AcsiSetDataValues(kSession, ObjectPath("PR1PROT/GGIO1.Ind1"), Fc("ST"), values, kWaitMs, 0));
       },
       [&] { EXPECT_EQ(Value("PR1PROT/GGIO1.Ind1.stVal"), "true"); }},
      {"SetDataValues ST by a client", kAcsiSetDataValues, kTypeSetValues, SOutcome{3, true},
       [&] {
         CValueList values;
         values.Add(ValueOf("PR1PROT/GGIO1.Ind1.stVal", "false"));
         return OutcomeOf(
             AcsiSetDataValues(kClientSession, ObjectPath("PR1PROT/GGIO1.Ind1"), Fc("ST"), values, kWaitMs, 0));
       },
       [&] { EXPECT_EQ(Value("PR1PROT/GGIO1.Ind1.stVal"), "true"); }},
      {"SetDataValues MX by a client", kAcsiSetDataValues, kTypeSetValues, SOutcome{3, true},
       [&] {
         CValueList values;
         values.Add(ValueOf("PR1MEAS/MMXU1.TotW.mag.f", "12.5"));
         return OutcomeOf(
             AcsiSetDataValues(kClientSession, ObjectPath("PR1MEAS/MMXU1.TotW"), Fc("MX"), values, kWaitMs, 0));
       },
       [&] { EXPECT_NE(Value("PR1MEAS/MMXU1.TotW.mag.f"), "12.5"); }},
      {"SetSgValues SG", kAcsiSetSgValues, kTypeSetValues, SOutcome{3, true},
       [&] {
         CValueList values;
         values.Add(ValueOf(setVal, "66"));
         return OutcomeOf(AcsiSetSgValues(kClientSession, opDelay, Fc("SG"), values, kWaitMs));
       },
       [&] { EXPECT_NE(Value(setVal), "66"); }},
      {"SetUrcbValues", kAcsiSetUrcbValues, kTypeSetUrcb, ok, [&] { return OutcomeOf(AcsiSetUrcbValues(kSession, urcb, kWaitMs)); },
       {}},
      {"SelectEditSg 2", kAcsiSelectEditSg, kTypeSelectSg, ok,
       [&] { return OutcomeOf(AcsiSelectEditSg(kSession, sgcb, 2, kWaitMs)); }, {}},
      {"SelectEditSg 1 by another client", kAcsiSelectEditSg, kTypeSelectSg, SOutcome{8, true},
       [&] { return OutcomeOf(AcsiSelectEditSg(kClientSession, sgcb, 1, kWaitMs)); }, {}},
      {"SetSgValues by another client", kAcsiSetSgValues, kTypeSetValues, SOutcome{8, true},
       [&] {
         CValueList values;
         values.Add(ValueOf(setVal, "55"));
         return OutcomeOf(AcsiSetSgValues(kClientSession, opDelay, Fc("SE"), values, kWaitMs));
       },
       {}},
      {"ConfirmEditSgValues by another client", kAcsiConfirmEditSgValues, kTypeObjRef, SOutcome{8, true},
       [&] { return OutcomeOf(AcsiConfirmEditSgValues(kClientSession, sgcb, kWaitMs)); }, {}},
      {"SetSgValues", kAcsiSetSgValues, kTypeSetValues, ok,
       [&] {
         CValueList values;
         values.Add(ValueOf(setVal, "77"));
         return OutcomeOf(AcsiSetSgValues(kSession, opDelay, Fc("SE"), values, kWaitMs));
       },
       [&] { EXPECT_NE(Value(setVal), "77"); }},
      {"GetSgValues SE", kAcsiGetSgValues, kTypeObjRefFc, ok,
       [&] {
         auto r = AcsiGetSgValues(kSession, opDelay, Fc("SE"), kWaitMs);
         EXPECT_EQ(r ? r->GetValues().GetCount() : 0u, 1u);
         return OutcomeOf(r);
       },
       {}},
      {"ConfirmEditSgValues", kAcsiConfirmEditSgValues, kTypeObjRef, ok,
       [&] { return OutcomeOf(AcsiConfirmEditSgValues(kSession, sgcb, kWaitMs)); }, {}},
      {"SelectActiveSg 2", kAcsiSelectActiveSg, kTypeSelectSg, ok,
       [&] { return OutcomeOf(AcsiSelectActiveSg(kSession, sgcb, 2, kWaitMs)); },
       [&] { EXPECT_EQ(Value(setVal), "77"); }},
      {"GetSgcbValues", kAcsiGetSgcbValues, kTypeObjRefFc, ok,
       [&] {
         auto r = AcsiGetSgcbValues(kSession, sgcb, Fc("SP"), kWaitMs);
         EXPECT_TRUE(r && r->GetNumOfSG() == 2 && r->GetActSG() == 2 && r->GetEditSG() == 0);
         return OutcomeOf(r);
       },
       {}},
      {"SelectActiveSg 3 (no such group)", kAcsiSelectActiveSg, kTypeSelectSg, SOutcome{5, true},
       [&] { return OutcomeOf(AcsiSelectActiveSg(kSession, sgcb, 3, kWaitMs)); }, {}},
      {"SetSgValues without an edit", kAcsiSetSgValues, kTypeSetValues, SOutcome{4, true},
       [&] {
         CValueList values;
         values.Add(ValueOf(setVal, "78"));
         return OutcomeOf(AcsiSetSgValues(kSession, opDelay, Fc("SE"), values, kWaitMs));
       },
       {}},
      {"SelectEditSg 1", kAcsiSelectEditSg, kTypeSelectSg, ok,
       [&] { return OutcomeOf(AcsiSelectEditSg(kSession, sgcb, 1, kWaitMs)); }, {}},
      {"CancelEditSg", kAcsiCancelEditSg, kTypeObjRef, ok,
       [&] { return OutcomeOf(AcsiCancelEditSg(kSession, sgcb, kWaitMs)); }, {}},
      // An edit whose session has closed holds up no one.
      {"SelectEditSg 2 of a session that closes", kAcsiSelectEditSg, kTypeSelectSg, ok,
       [&] { return OutcomeOf(AcsiSelectEditSg(kClosedSession, sgcb, 2, kWaitMs)); }, {}},
      {"SelectEditSg 1 after it", kAcsiSelectEditSg, kTypeSelectSg, ok,
       [&] { return OutcomeOf(AcsiSelectEditSg(kClientSession, sgcb, 1, kWaitMs)); }, {}},
      {"CancelEditSg by a session without the edit", kAcsiCancelEditSg, kTypeObjRef, SOutcome{8, true},
       [&] { return OutcomeOf(AcsiCancelEditSg(kSession, sgcb, kWaitMs)); }, {}},
      {"CancelEditSg of its own edit", kAcsiCancelEditSg, kTypeObjRef, ok,
       [&] { return OutcomeOf(AcsiCancelEditSg(kClientSession, sgcb, kWaitMs)); }, {}},
      {"GetDataDefinition", kAcsiGetDataDefinition, kTypeObjRef, ok,
       [&] {
         auto r = AcsiGetDataDefinition(kSession, breaker, kWaitMs);
         const std::size_t attributes = m_Device.FindObject("PR1PROT/XCBR1.Pos")->attributes.size();
         EXPECT_TRUE(r && r->GetDefinitions().GetCount() == attributes && r->GetValue(0) == attributes);
         return OutcomeOf(r);
       },
       {}},
      {"GetDataDefinition of no object", kAcsiGetDataDefinition, kTypeObjRef, SOutcome{1, true},
       [&] { return OutcomeOf(AcsiGetDataDefinition(kSession, PathOf("99/99/99"), kWaitMs)); }, {}},
      {"Operate direct", kAcsiOperate, kTypeControl, ok,
       [&] { return OutcomeOf(AcsiOperate(kSession, operateBreaker, regId, kWaitMs)); },
       [&] { EXPECT_EQ(Value("PR1PROT/XCBR1.Pos.stVal"), "off"); }},
      {"Operate direct enhanced", kAcsiOperate, kTypeControl, ok,
       [&] { return OutcomeOf(AcsiOperate(kSession, operateEnhanced, regId, kWaitMs)); },
       [&] {
         EXPECT_TRUE(WaitFor([&] { return terminations.Count() == 1; }));
         EXPECT_EQ(Value("PR1PROT/GGIO2.DPCSO4.stVal"), "on");
       }},
      {"Operate sbo unselected", kAcsiOperate, kTypeControl, SOutcome{0, true},
       [&] { return OutcomeOf(AcsiOperate(kSession, operateSwitch, regId, kWaitMs)); }, {}},
      {"Select", kAcsiSelect, kTypeObjRef, ok, [&] { return OutcomeOf(AcsiSelect(kSession, sboSwitch, kWaitMs)); }, {}},
      {"Operate sbo selected", kAcsiOperate, kTypeControl, ok,
       [&] { return OutcomeOf(AcsiOperate(kSession, operateSwitch, regId, kWaitMs)); },
       [&] { EXPECT_EQ(Value("PR1PROT/CSWI1.Pos.stVal"), "on"); }},
      {"SelectWithValue", kAcsiSelectWithValue, kTypeControl, ok,
       [&] { return OutcomeOf(AcsiSelectWithValue(kSession, selectEnhanced, regId, kWaitMs)); }, {}},
      {"Cancel", kAcsiCancel, kTypeControl, ok,
       [&] { return OutcomeOf(AcsiCancel(kSession, selectEnhanced, regId, kWaitMs)); }, {}},
      {"GetLogStatusValues", kAcsiGetLogStatusValues, kTypeObjRef, ok,
       [&] { return OutcomeOf(AcsiGetLogStatusValues(kSession, PathOf("1/1/7"), kWaitMs)); }, {}},
      {"ClearLog", kAcsiClearLog, kTypeObjRef, ok, [&] { return OutcomeOf(AcsiClearLog(kSession, PathOf("1/1/7"), kWaitMs)); },
       {}},
      {"FaultLogClearLog", kAcsiFaultLogClearLog, kTypeFaultLogClear, ok,
       [&] { return OutcomeOf(AcsiFaultLogClearLog(kSession, 1, PathOf("1/1/7"), kWaitMs)); }, {}},
      {"GetRcdServerDirectory", kAcsiGetRcdServerDirectory, kTypeNoBody, ok,
       [&] {
         auto r = AcsiGetRcdServerDirectory(kSession, kWaitMs);
         EXPECT_TRUE(r && r->GetRecords().GetCount() == 1 && r->GetRecords().Get(0)->m_FaultNumber == 1 &&
                     r->GetRecords().Get(0)->m_Kind == 0 && std::string(r->GetRecords().Get(0)->m_PathName) == "rec00001");
         return OutcomeOf(r);
       },
       {}},
  };
  for (const SForwarded& c : calls) {
    SCOPED_TRACE(c.name);
    const SOutcome r = c.call();
    EXPECT_EQ(r.error, c.expected.error);
    EXPECT_EQ(r.negative, c.expected.negative);
    Bytes telegram;
    ASSERT_TRUE(m_Server.WaitTelegram(c.requestType, telegram, kWaitMs));
    SLinkHeader h;
    ASSERT_TRUE(DecodeLinkHeader(telegram.data(), static_cast<std::uint32_t>(telegram.size()), h));
    EXPECT_EQ(h.serviceCode, c.code);
    if (c.check) c.check();
  }
  AcsiCmdTermUnregister(regId);
  EXPECT_TRUE(WaitFor(ListsEmpty));
}

TEST_F(AcsiServices, FaultRecordFilesArePreparedAndReleased) {
  CCreated created;
  EXPECT_EQ(m_Client.GetFileStart(kSession, "/COMTRADE/rec1.cfg", 1, 0, &created, 5), 2u);
  ASSERT_TRUE(WaitFor([&] { return created.Result() != 0; }));
  EXPECT_EQ(created.Result(), 1u);
  EXPECT_EQ(created.m_First, "/main/hd/rec/rec00001.cfg");
  EXPECT_TRUE(std::filesystem::exists(m_Publish / "rec00001.dat"));
  EXPECT_EQ(m_Client.GetFileEnd(kSession, "/COMTRADE/rec1.cfg", 1), 1);
  EXPECT_FALSE(std::filesystem::exists(m_Publish / "rec00001.cfg"));
  m_Client.UnregisterFileCallback(&created);
}

TEST_F(AcsiServices, LocallyAnsweredCallsEndWithTwelveAndSendNothing) {
  const tCompressedPath ref = ObjectPath("PR1PROT/GGIO1.Ind1");
  const CUtcTimeStamp t(0, 100);
  const std::uint32_t id = 5;
  CValueList values;
  const std::vector<std::pair<const char*, std::function<SOutcome()>>> calls = {
      {"GetDataValues (7)", [&] { return OutcomeOf(AcsiGetDataValues(kSession, ref, Fc("ST"), kWaitMs)); }},
      {"FaultLogQueryLogAfter (38)", [&] { return OutcomeOf(AcsiFaultLogQueryLogAfter(kSession, 1, ref, &t, &id, kWaitMs)); }},
      {"GetViewSgValues (39)", [&] { return OutcomeOf(AcsiGetViewSgValues(kSession, ref, 0, Fc("SG"), kWaitMs)); }},
      {"SetViewSgValues (40)", [&] { return OutcomeOf(AcsiSetViewSgValues(kSession, ref, 0, Fc("SG"), values, kWaitMs)); }},
      {"GetLogStatistic (42)", [&] { return OutcomeOf(AcsiGetLogStatistic(kSession, ref, kWaitMs)); }},
      {"FaultLogGetLogStatistic (43)", [&] { return OutcomeOf(AcsiFaultLogGetLogStatistic(kSession, 1, ref, kWaitMs)); }},
      {"FaultLogGetLogStatusValues (57)",
       [&] { return OutcomeOf(AcsiFaultLogGetLogStatusValues(kSession, 1, ref, kWaitMs)); }},
      {"FaultLogQueryLogByTime (58)", [&] { return OutcomeOf(AcsiFaultLogQueryLogByTime(kSession, 1, ref, &t, &t, kWaitMs)); }},
      {"GetViewDataValues (60)", [&] { return OutcomeOf(AcsiGetViewDataValues(kSession, ref, 0, Fc("ST"), kWaitMs)); }},
      {"GetViewDataValuesEx (60)",
       [&] { return OutcomeOf(AcsiGetViewDataValuesEx(kSession, ref, 1, 2, 0, Fc("ST"), kWaitMs)); }},
      {"QueryLogByTime (30)", [&] { return OutcomeOf(AcsiQueryLogByTime(kSession, ref, &t, &t, kWaitMs)); }},
      {"QueryLogAfter (31)", [&] { return OutcomeOf(AcsiQueryLogAfter(kSession, ref, &t, &id, kWaitMs)); }},
  };
  const std::uint32_t before = m_Server.GetReceivedCount();
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const SOutcome r = call();
    EXPECT_EQ(r.error, kAcsiFailed);
    EXPECT_TRUE(r.negative);
  }
  // One forwarded call afterwards: it is the only telegram since.
  EXPECT_TRUE(AcsiGetRcdServerDirectory(kSession, kWaitMs)->IsPositive());
  EXPECT_EQ(m_Server.GetReceivedCount(), before + 1);
  EXPECT_TRUE(WaitFor(ListsEmpty));
}

TEST_F(AcsiServices, SettingValuesAreAnsweredPerFcForAnObjectAComponentOrOneAttribute) {
  const std::string setMag = "PR1PROT/PTOC1.StrVal.setMag.f", setVal = "PR1PROT/PTOC1.OpDlTmms.setVal";
  {
    std::lock_guard<std::mutex> lock(m_ModelLock);
    m_Device.Find(setMag)->value = "1.5";
    m_Device.Find(setVal)->value = "40";
  }
  // The object's path and string-id elements of components below it.
  auto below = [&](const std::string& object, std::initializer_list<const char*> names) {
    CNumIdPath path(m_Device.FindObject(object)->objectPath.c_str());
    for (const char* name : names) {
      const std::int32_t id = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringIdFromString(name);
      path.AppendElement(Orvanta::Korvelan::Scl::tNumIdPathElement::StringIds(&id, 1));
    }
    return path.GetCompressedPath();
  };
  // The answer's values as "reference=value", each under its datum reference.
  auto read = [&](const tCompressedPath& reference, const char* fc, SOutcome& outcome) {
    auto r = AcsiGetSgValues(kSession, reference, Fc(fc), kWaitMs);
    outcome = OutcomeOf(r);
    std::vector<std::string> seen;
    for (std::uint32_t i = 0; r && i < r->GetValues().GetCount(); ++i) {
      const FirmwareBase::IDTT_Container* v = r->GetValues().Get(i);
      Orvanta::Korvelan::Scl::tBinDataVarLength path;
      void* data = nullptr;
      std::uint32_t size = 0;
      if (v == nullptr || v->GetPath(path) != 0 || v->GetDataPtr(&data) != 0 || v->GetSize(size) != 0) continue;
      std::lock_guard<std::mutex> lock(m_ModelLock);
      for (const MainBoard::SDataAttribute& a : m_Device.Attributes()) {
        std::string text;
        if (MainBoard::CInternalReports::DataReference(a) == MainBoard::PathBytes(path) &&
            MainBoard::CInternalReports::ValueText(a.bType, static_cast<const std::uint8_t*>(data), size, text))
          seen.push_back(a.reference + "=" + text);
      }
    }
    return seen;
  };
  using TSeen = std::vector<std::string>;
  const SOutcome ok{0, false};
  const struct {
    const char* name;
    tCompressedPath reference;
    const char* fc;
    SOutcome outcome;
    TSeen values;
  } cases[] = {
      {"SP of the object", below("PR1PROT/PTOC1.StrVal", {}), "SP", ok, {setMag + "=1.5"}},
      {"SP of a component", below("PR1PROT/PTOC1.StrVal", {"setMag"}), "SP", ok, {setMag + "=1.5"}},
      {"SP of the attribute", below("PR1PROT/PTOC1.StrVal", {"setMag", "f"}), "SP", ok, {setMag + "=1.5"}},
      {"SG of the object", below("PR1PROT/PTOC1.OpDlTmms", {}), "SG", ok, {setVal + "=40"}},
      {"SE outside an edit: the active group", below("PR1PROT/PTOC1.OpDlTmms", {"setVal"}), "SE", ok, {setVal + "=40"}},
      {"SP of a group setting", below("PR1PROT/PTOC1.OpDlTmms", {}), "SP", SOutcome{1, true}, {}},
      {"a component the object lacks", below("PR1PROT/PTOC1.StrVal", {"setMag", "i"}), "SP", SOutcome{1, true}, {}},
      {"ST is no setting", below("PR1PROT/PTOC1.StrVal", {}), "ST", SOutcome{5, true}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SOutcome outcome;
    EXPECT_EQ(read(c.reference, c.fc, outcome), c.values);
    EXPECT_EQ(outcome.error, c.outcome.error);
    EXPECT_EQ(outcome.negative, c.outcome.negative);
  }

  const std::vector<CAcsiModel::SGroups> groups = m_Model->SettingGroups();
  ASSERT_EQ(groups.size(), 1u);
  const tCompressedPath sgcb = PathOf(groups[0].path);
  const tCompressedPath opDelay = below("PR1PROT/PTOC1.OpDlTmms", {});
  SOutcome outcome;
  // An edit of the active group starts from the model's values; SE shows
  // the edit, SG the active values until the edit is confirmed.
  ASSERT_TRUE(AcsiSelectEditSg(kSession, sgcb, 1, kWaitMs)->IsPositive());
  EXPECT_EQ(read(opDelay, "SE", outcome), TSeen{setVal + "=40"});
  CValueList values;
  values.Add(ValueOf(setVal, "55"));
  ASSERT_TRUE(AcsiSetSgValues(kSession, opDelay, Fc("SE"), values, kWaitMs)->IsPositive());
  EXPECT_EQ(read(opDelay, "SE", outcome), TSeen{setVal + "=55"});
  EXPECT_EQ(read(opDelay, "SG", outcome), TSeen{setVal + "=40"});
  ASSERT_TRUE(AcsiCancelEditSg(kSession, sgcb, kWaitMs)->IsPositive());
  EXPECT_EQ(read(opDelay, "SE", outcome), TSeen{setVal + "=40"});
  // The active group keeps the model's value when another group is active
  // for a while.
  ASSERT_TRUE(AcsiSelectActiveSg(kSession, sgcb, 2, kWaitMs)->IsPositive());
  ASSERT_TRUE(AcsiSelectActiveSg(kSession, sgcb, 1, kWaitMs)->IsPositive());
  EXPECT_EQ(Value(setVal), "40");
  EXPECT_EQ(read(opDelay, "SG", outcome), TSeen{setVal + "=40"});
  EXPECT_TRUE(WaitFor(ListsEmpty));
}
