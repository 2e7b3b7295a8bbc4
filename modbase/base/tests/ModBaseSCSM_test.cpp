// The module base's own ACSI access against the main board's ACSI server and
// session end over loopback: the session "ComBase", the enabling of report
// control blocks, setting changes that arrive as internal reports and end in
// the ComObj settings, and the write of a setting value.
#include <gtest/gtest.h>

#include <memory>

#include "CAcsiServer.h"
#include "CComDispatcher.h"
#include "CControlBlocks.h"
#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CDTT_ValueContainer.h"
#include "CDocument.h"
#include "CEnumTypeDB.h"
#include "CErrorSupervisorComLink.h"
#include "CMainBoardComServer.h"
#include "CMainBoardSessions.h"
#include "CModBase.h"
#include "CModBaseSCSM.h"
#include "CNumIdPath.h"
#include "CSessionManager.h"
#include "CSessionManagerHandler.h"
#include "ConfigTestSupport.h"
#include "DttTestSupport.h"
#include "ModBaseTestNet.h"
#include "ServiceTestSupport.h"

using namespace KOR_COM::ModBase;
using Orvanta::Korvelan::Scl::CNumIdPath;
using ServiceTest::Bytes;
using ServiceTest::PlainAnswer;

namespace {

constexpr std::uint16_t kGetDataValues = 7;
constexpr std::uint16_t kSetDataValues = 8;
constexpr std::uint16_t kSetUrcbValues = 27;
constexpr const char* kIpPath = "1/2/3";
constexpr const char* kChannelIdPath = "1/2/4";
constexpr const char* kRcbPath = "9/1/7";

// The settings types in this process's data type tree (once).
bool PrepareTypes() {
  static int state = 0;
  if (state != 0) return state == 1;
  state = -1;
  Orvanta::Korvelan::Scl::CDocument document;
  if (!DttTest::FeedBuilder(document, std::string(MODBASE_TEST_DATA_DIR) + "/settings.scd", false)) return false;
  static std::vector<std::uint8_t> image = DttTest::PackToFileImage();
  if (FirmwareBase::CDTT_DataProcessor::GetInstance()->AttachImage(image.data(), image.size()) != 0) return false;
  state = 1;
  return true;
}

// The SP part of a setting of the DO type with setVal; the caller owns it.
FirmwareBase::IDTT_Container* Setting(const char* doType, std::int64_t setVal) {
  FirmwareBase::SDTT_DOType type;
  std::uint16_t index = 0;
  if (!FirmwareBase::CDTT_DataProcessor::GetInstance()->FindDOType(DttTest::Sid(doType), type, index)) return nullptr;
  FirmwareBase::SDTT_ContainerHeader h;
  h.m_Key = DttTest::Sid(doType);
  h.m_Type = FirmwareBase::DTT_SDO;
  h.m_ValueSize = type.m_InstanceSize;
  std::unique_ptr<FirmwareBase::IDTT_Container> whole(
      FirmwareBase::CreateDttContainerFromRef(h, Orvanta::Korvelan::Scl::tBinDataVarLength()));
  FirmwareBase::CDTT_Access a;
  if (!whole || a.Init(*whole) != 0 || a.GotoPath(FirmwareBase::DTTPath(DttTest::Sid("setVal"))) <= 0) return nullptr;
  if (a.SetInt32(static_cast<std::int32_t>(setVal)) != 0 && a.SetUInt32(static_cast<std::uint32_t>(setVal)) != 0)
    return nullptr;
  a.GotoChild(0);
  return a.CreateFcPartContainer(DttTest::Sid("SP"), Orvanta::Korvelan::Scl::tBinDataVarLength());
}

// setVal of a container as the main board received it.
bool SetValOf(const FirmwareBase::IDTT_Container* value, std::int64_t& out) {
  FirmwareBase::CDTT_Access a;
  if (value == nullptr || a.Init(*value) != 0 || a.GotoPath(FirmwareBase::DTTPath(DttTest::Sid("setVal"))) <= 0)
    return false;
  std::int32_t s = 0;
  std::uint32_t u = 0;
  if (a.GetInt32(s) == 0) return out = s, true;
  if (a.GetUInt32(u) == 0) return out = u, true;
  return false;
}

// The module's session manager against the main board's session end, made
// once for the process: the session "ComBase" is opened once and kept.
struct CSessionsOverLoopback {
  CSessionsOverLoopback() : board(server), manager(handler) {
    server.Start(ModBaseTest::MainBoardAddress());
    dispatcher.SetPeer(ModBaseTest::MainBoardAddress());
    dispatcher.SetLocalAddress(ModBaseTest::ModuleAddress());
    dispatcher.SetLocation(0);
    dispatcher.ReserveHandlerType();
    dispatcher.ReserveHandlerType();
    dispatcher.RegisterHandler(handler);
    manager.Initialize();
    manager.UseModuleLocation(0);
    dispatcher.Initialize(true);
    handler.AllocReqOriginators(dispatcher);
  }
  MainBoard::CMainBoardComServer server;
  MainBoard::CMainBoardSessions board;
  ComMessages::CComDispatcher dispatcher;
  SessionManager::CSessionManagerHandler handler;
  CSessionManagerCom manager;
};

class ModBaseScsm : public ::testing::Test, public ServiceTest::CServiceFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareTypes());
    IEC61850::CReportReceiver::GetInstance().Attach(m_Client);
    ASSERT_TRUE(StartBoth());
    // The settings as the ComObj file gives them: the IP address with its
    // setting path and an entry the report path does not handle.
    const char text[] =
        "<ComObj>\n  Type=ModuleConfig\n  Key=IP\n  Channel=1\n"
        "  <Entry>\n    Type=DO\n    NumIdPath=1/2/3\n    Key=IPAddress\n    Value=17\n  </Entry>\n"
        "  <Entry>\n    Type=DO\n    NumIdPath=1/2/4\n    Key=ChannelId\n    Value=1\n  </Entry>\n"
        "  <Entry>\n    Type=RCB\n    NumIdPath=9/1/7\n    Key=ReportControl_Setting\n  </Entry>\n"
        "</ComObj>\n";
    ASSERT_EQ(m_Settings.ReadText(text, sizeof text - 1), 1);
  }
  void TearDown() override { IEC61850::CReportReceiver::GetInstance().Detach(m_Client); }

  // The module base's session over the main board's session end.
  static CSessionsOverLoopback& Sessions() {
    static CSessionsOverLoopback* sessions = &ModBaseTest::Lasting(new CSessionsOverLoopback);
    return *sessions;
  }
  void InitWithSession() {
    SetModBaseSessionManager(&Sessions().manager);
    ASSERT_TRUE(Sessions().server.WaitConnected(5000));
    ASSERT_EQ(m_Scsm.Init(), 0);
    ASSERT_NE(m_Scsm.GetSessionId(), 0);
    ASSERT_NE(m_Scsm.GetReportClientId(), 0u);
  }
  std::string ValueOf(const char* entry) {
    char text[32] = {};
    m_Settings.getSettingValue_tStringId(DttTest::Sid("IP"), 1, entry, text, sizeof text);
    return text;
  }
  static Bytes PathBytes(const char* text) {
    const auto packed = CNumIdPath(text).GetCompressedPath();
    return Bytes(packed.GetData(), packed.GetData() + packed.GetLength());
  }
  // An internal report to our client id: one entry per (path, value).
  bool SendSettingReport(const std::vector<std::pair<const char*, FirmwareBase::IDTT_Container*>>& entries) {
    IEC61850::EntryContainer report;
    report.SetRptID("Rp_Setting");
    const std::uint16_t w = IEC61850::SFlagWord16::kReasonCode | IEC61850::SFlagWord16::kDataReference;
    report.SetOptFlds(IEC61850::SFlagWord16{w});
    report.SetRptClientId(m_Scsm.GetReportClientId());
    for (const auto& [path, value] : entries) {
      auto* data = new IEC61850::CEntryData();
      data->SetDataReference(CNumIdPath(path).GetCompressedPath());
      data->GetReasonCode()->SetDchg(1);
      data->SetValue(value);
      report.GetReportEntry().AddEntryData(data);
    }
    return m_Server.SendReport(62, w, PathBytes(kRcbPath), ComlinkTest::Serialise(report));
  }

  CComObjParser m_Settings;
  CModBaseSCSM m_Scsm{m_Settings};
};

}  // namespace

TEST(ModBaseScsmAlone, WithoutSessionNothingIsEnabledAndTheSupervisorAlwaysPasses) {
  CComObjParser settings;
  CModBaseSCSM scsm(settings);
  EXPECT_EQ(scsm.RegisterReport(kRcbPath), -1);  // not initialised
  EXPECT_FALSE(scsm.IsInitialized());
  EXPECT_TRUE(ModBase::CErrorSupervisorComLink::GetInstance().Check());
  EXPECT_EQ(ModBase::CErrorSupervisorComLink::ReportComLinkError(1, 2, 3, 4), -1);
}

TEST_F(ModBaseScsm, ReportControlBlockIsEnabledWithOurClientIdAndTheMainBoardDecides) {
  InitWithSession();
  EXPECT_EQ(m_Scsm.Init(), 0);  // once is enough
  std::atomic<int> refuse{0};
  IEC61850::CSetRCBValuesReq request;
  std::atomic<bool> read{false};
  m_Server.SetHandler(kSetUrcbValues, [&](const MainBoard::CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out,
                                          std::uint8_t&) {
    int position = static_cast<int>(KOR_COM::SCSM::kAcsiHeaderSize);
    read = request.Read(r.telegram.data(), static_cast<int>(r.telegram.size()), &position) == 0;
    out = PlainAnswer(refuse > 0 ? 3 : 0, refuse > 0);
    return true;
  });
  ASSERT_EQ(m_Scsm.RegisterReport(kRcbPath), 0);
  ASSERT_TRUE(read.load());
  EXPECT_EQ(CNumIdPath(request.GetObjectReference()).ToString(), kRcbPath);
  EXPECT_TRUE(request.IsRptEnaPresent());
  EXPECT_TRUE(request.GetRptEna());
  EXPECT_EQ(request.GetTrgOps().GetValue(), IEC61850::tTrgOps::kDchg | IEC61850::tTrgOps::kDupd);
  EXPECT_TRUE(request.GetOptFlds().Has(IEC61850::SFlagWord16::kDataReference));
  EXPECT_EQ(request.GetRptClientId(), m_Scsm.GetReportClientId());

  refuse = 1;
  EXPECT_EQ(m_Scsm.RegisterReport(kRcbPath), -1);
  // A call the main board refuses without an answer body fails as well.
  MainBoard::CAcsiServer::SFault refused;
  refused.kind = MainBoard::CAcsiServer::eRefuse;
  refused.error = 5;
  m_Server.SetFault(refused);
  EXPECT_EQ(m_Scsm.RegisterReport(kRcbPath), -1);
}

TEST_F(ModBaseScsm, ChangedIpSettingIsStoredAndOtherEntriesOfTheReportAreReported) {
  InitWithSession();
  CReportCapture reports;
  ASSERT_EQ(ValueOf("IPAddress"), "17");
  // One report: an unknown path, an entry that is no IP setting, then the
  // IP address; the first two are reported and the third still stored.
  ASSERT_TRUE(SendSettingReport({{"7/7/7", Setting("T_ING", 5)},
                                 {kChannelIdPath, Setting("T_ING", 2)},
                                 {kIpPath, Setting("T_ING", -1062731519)}}));
  ASSERT_TRUE(ServiceTest::WaitFor([&] { return ValueOf("IPAddress") != "17"; }));
  EXPECT_EQ(ValueOf("IPAddress"), "-1062731519");
  EXPECT_EQ(ValueOf("ChannelId"), "1");
  EXPECT_TRUE(reports.Has(1634));
  EXPECT_TRUE(reports.HasText("CModBaseSCSM: Unhandled Entry key received: ChannelId"));

  // A value without setVal cannot be read: reported, the setting kept.
  std::unique_ptr<FirmwareBase::IDTT_Container> plain(ComlinkTest::Int32Value(9));
  ASSERT_TRUE(SendSettingReport({{kIpPath, plain.release()}}));
  ASSERT_TRUE(ServiceTest::WaitFor([&] { return reports.Has(1636); }));
  EXPECT_TRUE(reports.HasText("CModBaseSCSM: Unable to read Setting DO value for setting: IPAddress"));
  EXPECT_EQ(ValueOf("IPAddress"), "-1062731519");
}

TEST_F(ModBaseScsm, SettingValueIsSetAndWrittenBack) {
  struct SCase {
    const char* type;
    std::uint32_t value;
    std::int64_t written;  // -1: nothing may be written
  };
  for (const SCase& c : {SCase{"T_ING", 1234, 1234}, SCase{"T_ING_U", 4000000000u, 4000000000},
                         SCase{"T_ING", 4000000000u, -1}}) {
    SCOPED_TRACE(c.type);
    std::int32_t fc = 0;
    std::atomic<int> writes{0};
    std::int64_t written = -2;
    m_Server.SetHandler(kSetDataValues, [&](const MainBoard::CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out,
                                            std::uint8_t&) {
      IEC61850::CSetSGOrDataValuesReq request;
      int position = static_cast<int>(KOR_COM::SCSM::kAcsiHeaderSize);
      if (request.Read(r.telegram.data(), static_cast<int>(r.telegram.size()), &position) == 0) {
        fc = request.GetFC();
        SetValOf(request.GetValues().Get(0), written);
      }
      ++writes;
      out = PlainAnswer(0, false);
      return true;
    });
    const int result = m_Scsm.WriteSetting(kIpPath, Setting(c.type, 7), c.value);
    if (c.written < 0) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(writes.load(), 0);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(writes.load(), 1);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(fc, DttTest::Sid("SP"));
  }
  // A value without setVal, or none at all, is not written.
  EXPECT_EQ(m_Scsm.WriteSetting(kIpPath, ComlinkTest::Int32Value(3), 1), -1);
  EXPECT_EQ(m_Scsm.WriteSetting(kIpPath, nullptr, 1), -1);
  // A write the main board refuses is a failure.
  m_Server.SetHandler(kSetDataValues, [](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out,
                                         std::uint8_t&) {
    out = PlainAnswer(6, true);
    return true;
  });
  EXPECT_EQ(m_Scsm.WriteSetting(kIpPath, Setting("T_ING", 7), 1), -1);
}

TEST_F(ModBaseScsm, SettingReadTheMainBoardDoesNotServeWritesNothing) {
  // The main board serves no GetDataValues: the call is refused without a
  // telegram, so the write never starts.
  std::atomic<int> calls{0};
  for (std::uint16_t code : {kGetDataValues, kSetDataValues})
    m_Server.SetHandler(code, [&](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out, std::uint8_t&) {
      ++calls;
      out = PlainAnswer(0, false);
      return true;
    });
  EXPECT_EQ(m_Scsm.WriteSettingValue(kIpPath, 1), -1);
  EXPECT_EQ(m_Scsm.WriteSettingValue(nullptr, 1), -1);
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(ModBaseScsm, SecondLevelEnablesOneReportPerChannelOfTheIpSettings) {
  InitWithSession();
  std::vector<std::string> enabled;
  std::atomic<int> refuse{0};
  m_Server.SetHandler(kSetUrcbValues, [&](const MainBoard::CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out,
                                          std::uint8_t&) {
    IEC61850::CSetRCBValuesReq request;
    int position = static_cast<int>(KOR_COM::SCSM::kAcsiHeaderSize);
    if (request.Read(r.telegram.data(), static_cast<int>(r.telegram.size()), &position) == 0)
      enabled.push_back(CNumIdPath(request.GetObjectReference()).ToString());
    const bool no = refuse > 0 && enabled.size() == 2;
    out = PlainAnswer(no ? 3 : 0, no);
    return true;
  });
  // Channels 1 and 2 have a report control block; channel 4 is never
  // reached, since channel 3 has none.
  CComObjParser& settings = CModBase::GetInstance()->GetComObjParser();
  settings.Clear();
  std::string text;
  for (int channel : {1, 2, 4}) {
    text += "<ComObj>\n  Type=ModuleConfig\n  Key=IP\n  Channel=" + std::to_string(channel) +
            "\n  <Entry>\n    Type=RCB\n    NumIdPath=9/1/" + std::to_string(channel) +
            "\n    Key=ReportControl_Setting\n  </Entry>\n</ComObj>\n";
  }
  ASSERT_EQ(settings.ReadText(text.data(), text.size()), 3);
  EXPECT_EQ(CModBase::GetInstance()->RegisterModuleReports(m_Scsm), 0);
  EXPECT_EQ(enabled, (std::vector<std::string>{"9/1/1", "9/1/2"}));
  refuse = 1;
  enabled.clear();
  EXPECT_EQ(CModBase::GetInstance()->RegisterModuleReports(m_Scsm), -1);
  EXPECT_EQ(enabled.size(), 2u);
  settings.Clear();
}

TEST(ModBaseScsmAlone, ReportedSettingIsReadFromSetValAsItsTypeSays) {
  ASSERT_TRUE(PrepareTypes());
  std::unique_ptr<FirmwareBase::IDTT_Container> unsignedSetting(Setting("T_ING_U", 4000000000u));
  std::unique_ptr<FirmwareBase::IDTT_Container> zero(Setting("T_ING", 0));
  std::unique_ptr<FirmwareBase::IDTT_Container> plain(ComlinkTest::Int32Value(5));
  std::uint32_t u = 0;
  std::int32_t i = 7;
  const CSetValOfContainer asUnsigned(unsignedSetting.get());
  EXPECT_EQ(CComObjParser::getReportValueUint32(&asUnsigned, u), 0);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(CComObjParser::getReportValueInt32(&asUnsigned, i), -1);  // INT32U is not INT32
  const CSetValOfContainer asZero(zero.get());
  EXPECT_EQ(CComObjParser::getReportValueInt32(&asZero, i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(CComObjParser::getReportValueInt32Min1(&asZero, i), 0);
  EXPECT_EQ(i, 1);
  const CSetValOfContainer noSetVal(plain.get());
  EXPECT_EQ(CComObjParser::getReportValueInt32(&noSetVal, i), -1);
  const CSetValOfContainer none(nullptr);
  EXPECT_EQ(CComObjParser::getReportValueUint32(&none, u), -1);
}
