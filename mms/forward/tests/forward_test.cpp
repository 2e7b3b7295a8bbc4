// Writes, controls and setting-group changes of an MMS client reach the main
// board and come back: the MMS server of the sample device runs in this
// process ("tIEC8" with the directory iec8build made of the sample SCL), the
// main board's ACSI server answers over loopback, and the kit's client talks
// to the server over loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "CCapture.h"
#include "CControl.h"
#include "CControlBlocks.h"
#include "CMmsClient.h"
#include "CMmsRequests.h"
#include "CMmsStartManager.h"
#include "CNumIdPath.h"
#include "CRegister4CmdTerm.h"
#include "CStringIdConverter.h"
#include "CTimerTickTask.h"
#include "CDTT_ValueContainer.h"
#include "DttRecords.h"
#include "IDTT_Container.h"
#include "MmsFirstGi.h"
#include "SampleModel.h"
#include "ServiceTestSupport.h"
#include "SimBodies.h"
#include "CTaskController.h"
#include "STaskParameter.h"

using namespace MMS;
using namespace ServiceTest;
namespace Mms = MmsKit::Mms;

namespace {

const char* const kReports[] = {"Rp_Measurement", "Rp_Status", "Rp_Config", "Rp_Setting", "Rp_Service", "Rp_Desc"};
constexpr int kHeader = 30;

template <typename T>
bool ReadBody(const MainBoard::CAcsiServer::SRequest& r, T& body)
{
    int position = kHeader;
    return body.Read(r.telegram.data(), static_cast<int>(r.telegram.size()), &position) == 0;
}

Mms::SMmsData Oper(bool ctlVal, std::uint8_t ctlNum, const std::string& orIdent)
{
    Mms::SMmsData ident;
    ident.kind = Mms::DataKind::OctetString;
    ident.bytes.assign(orIdent.begin(), orIdent.end());
    Mms::SMmsData t;
    t.kind = Mms::DataKind::UtcTime;
    t.utc = {1767000200, 0x100000, 0x0A};
    return Mms::SMmsData::Struct({Mms::SMmsData::Bool(ctlVal), Mms::SMmsData::Struct({Mms::SMmsData::Int(3), ident}),
                                  Mms::SMmsData::Uint(ctlNum), t, Mms::SMmsData::Bool(false),
                                  Mms::SMmsData::Bits({0x00}, 2)});
}

class MmsForwarding : public ::testing::Test, public CServiceFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SampleModel::Prepare());
        General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
        RCTimerControl::CTimerTickTask::GetInstance()->StartTick();
        IEC61850::CReportReceiver::GetInstance().Attach(m_Client);
        IEC61850::CCmdTermReceiver::GetInstance().Attach(m_Client);
        m_Server.SetHandler(27, [this](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out,
                                       std::uint8_t&) {
            ++m_enables;
            out = PlainAnswer(0, false);
            return true;
        });
        ASSERT_TRUE(StartBoth());
        ASSERT_TRUE(StartServer());
        ASSERT_TRUE(Connect());
    }
    void TearDown() override
    {
        m_mms.Drop();
        CMmsStartManager::GetInstance()->Stop();
        IEC61850::CCmdTermReceiver::GetInstance().Detach(m_Client);
        IEC61850::CReportReceiver::GetInstance().Detach(m_Client);
    }

    // The application with its first GI done: each internal report's
    // enable is answered with one GI report of GGIO1.Ind1.
    bool StartServer()
    {
        if (m_sample.Load() != 0) return false;
        m_ind1 = m_sample.ObjectPath("GGIO1", "Ind1", m_dttType);
        if (m_ind1.empty()) return false;
        SStartEnvironment env;
        env.settings = {{0, "accessPointName", "", "J"}};
        for (int i = 0; i < 6; ++i) env.settings.push_back({3, kReports[i], "9/1/" + std::to_string(i + 1), ""});
        env.serverRunning = [] { return true; };
        env.fixedSession = 7;
        env.port = 0;
        env.gooseStart = [] { return 1; };
        CMmsStartManager& manager = *CMmsStartManager::GetInstance();
        if (manager.StartWith(std::move(env)) != 0) return false;
        m_app = manager.Application();
        const std::uint64_t t = (std::uint64_t{1767000100} << 32);
        for (int slot = 0; slot < 6; ++slot) {
            if (!WaitFor([&] { return m_enables.load() == slot + 1 && m_app->Enabler() != nullptr; }, 10000))
                return false;
            if (!SendGi(slot, t + static_cast<std::uint64_t>(slot))) return false;
        }
        return WaitFor([] { return MmsIsFirstGiDone() != 0; }, 10000);
    }
    bool SendGi(int slot, std::uint64_t t)
    {
        IEC61850::EntryContainer report;
        report.SetRptID(kReports[slot]);
        report.SetOptFlds(IEC61850::SFlagWord16{IEC61850::SFlagWord16::kSequence |
                                                IEC61850::SFlagWord16::kReasonCode |
                                                IEC61850::SFlagWord16::kDataReference});
        report.GetRptSeqInfo()->m_SeqNum = 1;
        report.GetRptSeqInfo()->m_SubSeqNum = 1;
        report.SetRptClientId(m_app->Enabler()->GetClientId());
        auto* data = new IEC61850::CEntryData();
        data->SetDataReference(SampleModel::PathOf(m_ind1));
        data->GetReasonCode()->SetGi(1);
        data->SetValue(SampleModel::StValue(m_dttType, true, 0x0000, t));
        report.GetReportEntry().AddEntryData(data);
        Orvanta::Korvelan::Scl::CNumIdPath ref(("9/1/" + std::to_string(slot + 1)).c_str());
        const auto packed = ref.GetCompressedPath();
        const std::uint16_t w = IEC61850::SFlagWord16::kSequence | IEC61850::SFlagWord16::kReasonCode |
                                IEC61850::SFlagWord16::kDataReference;
        return m_Server.SendReport(62, w, Bytes(packed.GetData(), packed.GetData() + packed.GetLength()),
                                   ComlinkTest::Serialise(report));
    }
    bool Connect()
    {
        if (!WaitFor([&] { return m_app->Main() && m_app->Main()->Transport(); })) return false;
        char address[INET_ADDRSTRLEN] = {};
        const in_addr bound{m_Kernel.ModuleAddress()};
        if (inet_ntop(AF_INET, &bound, address, sizeof address) == nullptr) return false;
        m_address = address;
        m_mms.OnReport([this](const Mms::SInformationReport& r) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_reports.push_back(r);
        });
        return WaitFor([&] { return m_mms.Connect(address, m_app->Main()->Transport()->ListenPort()) == 0; }, 5000);
    }
    // The control answers of the main board: positive (with a command
    // termination to follow) or refused with an AddCause.
    // terminate: an accepted Operate's positive command termination follows
    // right behind its answer, as a relay that has run the command at once
    // sends it.
    void AnswerControls(std::int32_t refusal, bool terminate = false)
    {
        for (std::uint16_t code : {45, 46, 47}) {
            m_Server.SetHandler(code, [this, code, refusal, terminate](const MainBoard::CAcsiServer::SRequest& r,
                                                                       std::uint16_t&, Bytes& out, std::uint8_t&) {
                IEC61850::CCtlModelReq request;
                if (!ReadBody(r, request)) return false;
                IEC61850::CCtlModelResp response;
                response.SetObjectReference(request.GetObjectReference());
                response.GetFields() = request.GetFields();
                if (refusal != 0) {
                    response.SetResult(0, true);
                    response.SetAddCause(refusal);
                } else if (code == 47) {
                    response.SetCmdTerm(true);
                }
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_controls.push_back(code);
                    m_lastControl = response.GetFields();
                    m_lastReference = MainBoard::PathBytes(request.GetObjectReference());
                }
                out = ComlinkTest::Serialise(response);
                if (terminate && refusal == 0 && code == 47) {
                    IEC61850::CCtlModelResp termination;
                    termination.GetFields() = request.GetFields();
                    termination.SetCmdTerm(true);
                    m_Server.SendCommandTerminationAfterAnswer(48, ComlinkTest::Serialise(termination));
                }
                return true;
            });
        }
    }
    std::vector<Mms::SInformationReport> Reports()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports;
    }
    Mms::SObjectName Name(const char* item) { return {Mms::Scope::Domain, "PR1PROT", item}; }

    SampleModel::CSample m_sample;
    std::vector<std::uint8_t> m_ind1;
    std::string m_dttType;
    std::atomic<int> m_enables{0};
    CMmsApplication* m_app = nullptr;
    std::string m_address;
    MmsKit::Client::CMmsClient m_mms;
    std::mutex m_lock;
    std::vector<Mms::SInformationReport> m_reports;
    std::vector<std::uint16_t> m_controls;
    IEC61850::SControlFields m_lastControl;
    Bytes m_lastReference;
};

}  // namespace

TEST_F(MmsForwarding, OperateWithCommandTerminationReachesTheMainBoardAndTheClient)
{
    AnswerControls(0);
    Mms::SWriteResult result;
    ASSERT_EQ(m_mms.Write(Name("XCBR1$CO$Pos$SBOw"), Oper(true, 4, "hmi"), result), 0) << m_mms.LastError();
    EXPECT_TRUE(result.success) << result.error;
    ASSERT_EQ(m_mms.Write(Name("XCBR1$CO$Pos$Oper"), Oper(true, 5, "hmi"), result), 0) << m_mms.LastError();
    EXPECT_TRUE(result.success) << result.error;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        EXPECT_EQ(m_controls, (std::vector<std::uint16_t>{45, 47}));
        EXPECT_EQ(m_lastControl.m_CtlVal.m_Type, 0u);
        EXPECT_EQ(m_lastControl.m_CtlVal.m_Value[0], 1);
        EXPECT_EQ(m_lastControl.m_CtlNum, 5);
        EXPECT_EQ(m_lastControl.m_Origin.m_OrCat, 3u);
        EXPECT_STREQ(reinterpret_cast<const char*>(m_lastControl.m_Origin.m_OrIdent), "hmi");
        // The request names XCBR1.Pos by its object path.
        EXPECT_EQ(m_lastReference, MainBoard::PathBytes(Orvanta::Korvelan::Scl::CNumIdPath("7/1/20").GetCompressedPath()));
    }
    EXPECT_TRUE(Reports().empty()) << "a positive control sends no LastApplError";

    // The main board ends the command: the client gets the positive
    // CommandTermination, the Oper structure as written.
    IEC61850::CCtlModelResp termination;
    termination.GetFields() = m_lastControl;
    termination.SetCmdTerm(true);
    ASSERT_TRUE(m_Server.SendCommandTermination(48, ComlinkTest::Serialise(termination)));
    ASSERT_EQ(m_mms.WaitReport(5000), 0) << m_mms.LastError();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].access.variables.size(), 1u);
    EXPECT_EQ(reports[0].access.variables[0].name.item, "XCBR1$CO$Pos$Oper");
    ASSERT_EQ(reports[0].results.size(), 1u);
    ASSERT_EQ(reports[0].results[0].data.children.size(), 6u);
    EXPECT_TRUE(reports[0].results[0].data.children[0].boolean);
    EXPECT_EQ(reports[0].results[0].data.children[2].unsignedValue, 5u);
}

// The termination comes right behind the answer, while "tIEC8" may not
// have finished the answer yet: it still finds the operating association.
TEST_F(MmsForwarding, ACommandTerminationRightBehindItsAnswerReachesTheClient)
{
    AnswerControls(0, true);
    constexpr int kOperates = 30;
    for (int i = 1; i <= kOperates; ++i) {
        Mms::SWriteResult result;
        ASSERT_EQ(m_mms.Write(Name("XCBR1$CO$Pos$Oper"), Oper(i % 2 == 1, i, "hmi"), result), 0) << m_mms.LastError();
        ASSERT_TRUE(result.success) << result.error;
        ASSERT_EQ(m_mms.WaitReport(5000), 0) << "no CommandTermination for operate " << i << ": " << m_mms.LastError();
    }
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(kOperates));
    for (const auto& report : reports) {
        ASSERT_EQ(report.access.variables.size(), 1u);
        EXPECT_EQ(report.access.variables[0].name.item, "XCBR1$CO$Pos$Oper");
    }
}

TEST_F(MmsForwarding, ARefusedControlAnswersLastApplErrorWithTheMappedCause)
{
    AnswerControls(9);   // the main board's code 9
    Mms::SWriteResult result;
    ASSERT_EQ(m_mms.Write(Name("XCBR1$CO$Pos$Oper"), Oper(false, 9, "op"), result), 0) << m_mms.LastError();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, 3);  // object-access-denied
    // LastApplError came before the write response.
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].access.variables.size(), 1u);
    EXPECT_EQ(reports[0].access.variables[0].name.scope, Mms::Scope::Vmd);
    EXPECT_EQ(reports[0].access.variables[0].name.item, "LastApplError");
    const Mms::SMmsData& e = reports[0].results.at(0).data;
    ASSERT_EQ(e.children.size(), 5u);
    EXPECT_EQ(e.children[0].text, "PR1PROT/XCBR1$CO$Pos$Oper");
    EXPECT_EQ(e.children[1].integer, 3);        // Error: operator test not ok
    EXPECT_EQ(e.children[2].children.at(0).integer, 3);
    EXPECT_EQ(std::string(e.children[2].children.at(1).bytes.begin(), e.children[2].children.at(1).bytes.end()), "op");
    EXPECT_EQ(e.children[3].unsignedValue, 9u);
    EXPECT_EQ(e.children[4].integer, 11);       // code 9 maps to AddCause 11
}

TEST_F(MmsForwarding, SettingGroupSelectionAndEditGoToTheMainBoard)
{
    std::vector<std::pair<int, int>> calls;  // code, setting group or value
    std::mutex lock;
    auto record = [&](int code, int value) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back({code, value});
    };
    for (std::uint16_t code : {16, 17}) {
        m_Server.SetHandler(code, [&, code](const MainBoard::CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out,
                                            std::uint8_t&) {
            IEC61850::CSelectActiveOrEditSGReq request;
            if (!ReadBody(r, request)) return false;
            record(code, request.GetSGNumber());
            out = PlainAnswer(0, false);
            return true;
        });
    }
    m_Server.SetHandler(18, [&](const MainBoard::CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out, std::uint8_t&) {
        IEC61850::CSetSGOrDataValuesReq request;
        if (!ReadBody(r, request) || request.GetValues().GetCount() != 1) return false;
        void* data = nullptr;
        request.GetValues().Get(0)->GetDataPtr(&data);
        std::int32_t v = 0;
        std::memcpy(&v, data, 4);
        record(18, v);
        out = PlainAnswer(0, false);
        return true;
    });
    for (std::uint16_t code : {19, 56}) {
        m_Server.SetHandler(code, [&, code](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out,
                                            std::uint8_t&) {
            record(code, 0);
            out = PlainAnswer(0, false);
            return true;
        });
    }
    m_Server.SetHandler(21, [&](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out, std::uint8_t&) {
        IEC61850::CGetSGCBValuesResp response;
        response.SetNumOfSG(2);
        response.SetActSG(2);
        response.SetEditSG(2);
        out = ComlinkTest::Serialise(response);
        return true;
    });

    Mms::SWriteResult result;
    ASSERT_EQ(m_mms.Write(Name("LLN0$SP$SGCB$ActSG"), Mms::SMmsData::Uint(2), result), 0) << m_mms.LastError();
    EXPECT_TRUE(result.success) << result.error;
    ASSERT_EQ(m_mms.Write(Name("LLN0$SP$SGCB$EditSG"), Mms::SMmsData::Uint(2), result), 0) << m_mms.LastError();
    EXPECT_TRUE(result.success) << result.error;
    ASSERT_EQ(m_mms.Write(Name("PTOC1$SE$OpDlTmms$setVal"), Mms::SMmsData::Int(250), result), 0) << m_mms.LastError();
    EXPECT_TRUE(result.success) << result.error;
    // CnfEdit false confirms nothing: answered without a call.
    ASSERT_EQ(m_mms.Write(Name("LLN0$SP$SGCB$CnfEdit"), Mms::SMmsData::Bool(false), result), 0) << m_mms.LastError();
    EXPECT_TRUE(result.success) << result.error;
    ASSERT_EQ(m_mms.Write(Name("LLN0$SP$SGCB$CnfEdit"), Mms::SMmsData::Bool(true), result), 0) << m_mms.LastError();
    EXPECT_TRUE(result.success) << result.error;
    // EditSG 0 ends the edit without confirming it.
    ASSERT_EQ(m_mms.Write(Name("LLN0$SP$SGCB$EditSG"), Mms::SMmsData::Uint(0), result), 0) << m_mms.LastError();
    EXPECT_TRUE(result.success) << result.error;
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{16, 2}, {17, 2}, {18, 250}, {19, 0}, {56, 0}}));
    }
    // The whole block read back from the main board in one call. It finds
    // EditSG changed (the edit ended here, the board answers 2): the
    // block's change goes to the report control blocks as a data change.
    auto offered = std::make_shared<std::atomic<int>>(0);
    m_app->Mapping().SetChangeHook([offered](const SMappingEntry& entry, std::uint32_t element, std::uint8_t reason) {
        const char* name = entry.variable->type[element].name;
        if (reason == 0x02 && name != nullptr && std::string(name) == "SGCB") ++*offered;
    });
    Mms::SAccessResult sgcb;
    ASSERT_EQ(m_mms.Read(Name("LLN0$SP$SGCB"), sgcb), 0) << m_mms.LastError();
    ASSERT_TRUE(sgcb.success) << sgcb.error;
    ASSERT_EQ(sgcb.data.children.size(), 5u);
    EXPECT_EQ(sgcb.data.children[0].unsignedValue, 2u);
    EXPECT_EQ(sgcb.data.children[1].unsignedValue, 2u);
    EXPECT_TRUE(WaitFor([&] { return offered->load() == 1; }));
    // Read again: nothing new, nothing offered.
    ASSERT_EQ(m_mms.Read(Name("LLN0$SP$SGCB"), sgcb), 0) << m_mms.LastError();
    ASSERT_TRUE(sgcb.success) << sgcb.error;
    EXPECT_EQ(offered->load(), 1);
}

TEST_F(MmsForwarding, ARefusedCallFailsAtOnceInsteadOfAfterTheAnswerTimeOut)
{
    // Without the ComLink the dispatcher refuses every call.
    m_Client.Stop();
    const auto start = std::chrono::steady_clock::now();
    Mms::SWriteResult result;
    ASSERT_EQ(m_mms.Write(Name("LLN0$SP$SGCB$ActSG"), Mms::SMmsData::Uint(1), result), 0) << m_mms.LastError();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.success);
    EXPECT_LT(elapsed, std::chrono::milliseconds(CMmsRequests::kAnswerMs / 2));
    EXPECT_TRUE(WaitFor([] { return CMmsRequests::GetInstance() && CMmsRequests::GetInstance()->Count() == 0; }));
}

TEST_F(MmsForwarding, AnOperWithoutItsOtherLeavesFailsWhenTheCollectionTimeEnds)
{
    // Only ctlVal arrives: the item never completes, nothing goes to the
    // main board, and after the collection time "tIEC8" fails the leaf
    // (the timer task only posts the item).
    AnswerControls(0);
    const auto start = std::chrono::steady_clock::now();
    Mms::SWriteResult result;
    ASSERT_EQ(m_mms.Write(Name("XCBR1$CO$Pos$Oper$ctlVal"), Mms::SMmsData::Bool(true), result), 0)
        << m_mms.LastError();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.success);
    EXPECT_GE(elapsed, std::chrono::milliseconds(CMmsRequests::kCollectMs - 50));
    EXPECT_LT(elapsed, std::chrono::milliseconds(CMmsRequests::kAnswerMs));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        EXPECT_TRUE(m_controls.empty());
    }
    EXPECT_TRUE(WaitFor([] { return CMmsRequests::GetInstance() && CMmsRequests::GetInstance()->Count() == 0; }));
    // The server goes on serving the association.
    Mms::SAccessResult value;
    ASSERT_EQ(m_mms.Read(Name("GGIO1$ST$Ind1$stVal"), value), 0) << m_mms.LastError();
    EXPECT_TRUE(value.success);
}

TEST_F(MmsForwarding, ControlReportsOnTheWireDecodeCleanInTshark)
{
    m_mms.Drop();
    const std::uint16_t port = m_app->Main()->Transport()->ListenPort();
    const std::string pcap = "/tmp/mms_forward_" + std::to_string(::getpid()) + ".pcapng";
    MmsKit::KitTest::CCapture capture(m_address, port, pcap);
    ASSERT_TRUE(WaitFor([&] { return m_mms.Connect(m_address, port) == 0; }, 5000)) << m_mms.LastError();
    AnswerControls(0);
    Mms::SWriteResult result;
    ASSERT_EQ(m_mms.Write(Name("XCBR1$CO$Pos$Oper"), Oper(true, 1, "hmi"), result), 0) << m_mms.LastError();
    IEC61850::CCtlModelResp positive;
    positive.GetFields() = m_lastControl;
    ASSERT_TRUE(m_Server.SendCommandTermination(48, ComlinkTest::Serialise(positive)));
    ASSERT_EQ(m_mms.WaitReport(5000), 0) << m_mms.LastError();
    IEC61850::CCtlModelResp negative;
    negative.GetFields() = m_lastControl;
    negative.SetResult(0, true);
    negative.SetAddCause(3);
    ASSERT_TRUE(m_Server.SendCommandTermination(48, ComlinkTest::Serialise(negative)));
    ASSERT_EQ(m_mms.WaitReport(5000), 0) << m_mms.LastError();
    AnswerControls(9);
    ASSERT_EQ(m_mms.Write(Name("XCBR1$CO$Pos$Oper"), Oper(true, 2, "hmi"), result), 0) << m_mms.LastError();
    ASSERT_EQ(m_mms.Release(), 0) << m_mms.LastError();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 3u);
    // The negative termination: LastApplError, then the Oper structure.
    ASSERT_EQ(reports[1].access.variables.size(), 2u);
    EXPECT_EQ(reports[1].access.variables[0].name.item, "LastApplError");
    EXPECT_EQ(reports[1].access.variables[1].name.item, "XCBR1$CO$Pos$Oper");
    EXPECT_EQ(reports[1].results.at(0).data.children.at(4).integer, 5);  // code 3 maps to AddCause 5
    capture.Stop();
    if (!capture.Ok()) GTEST_SKIP() << "no loopback capture possible here (dumpcap missing or not permitted)";
    if (MmsKit::KitTest::Shell("command -v tshark").empty()) GTEST_SKIP() << "tshark is not installed";
    const std::string decode = "tshark -r " + pcap + " -d tcp.port==" + std::to_string(port) + ",tpkt ";
    EXPECT_EQ(MmsKit::KitTest::Shell(decode + "-Y '" + MmsKit::KitTest::kMarkedFrames + "' 2>/dev/null"), "")
        << MmsKit::KitTest::Shell(decode + "-z expert -q 2>&1");
    const std::string reportsSeen =
        MmsKit::KitTest::Shell(decode + "-Y mms.informationReport_element 2>/dev/null | wc -l");
    EXPECT_EQ(std::atoi(reportsSeen.c_str()), 3);
    std::remove(pcap.c_str());
}

TEST_F(MmsForwarding, SettingValuesAndTheSelectAreReadFromTheMainBoard)
{
    // GETSGVALUES: the value of the leaf's own path, written into the memory.
    m_Server.SetHandler(20, [](const MainBoard::CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out, std::uint8_t&) {
        IEC61850::CRwObjRef_FC request;
        if (!ReadBody(r, request)) return false;
        IEC61850::CGetSGValuesResp response;
        const std::int32_t v = 1234;
        response.GetValues().Add(FirmwareBase::CreateDttContainer(request.GetObjectReference(), FirmwareBase::DTT_INT32, &v));
        out = ComlinkTest::Serialise(response);
        return true;
    });
    Mms::SAccessResult value;
    ASSERT_EQ(m_mms.Read(Name("PTOC1$SG$OpDlTmms$setVal"), value), 0) << m_mms.LastError();
    ASSERT_TRUE(value.success) << value.error;
    EXPECT_EQ(value.data.integer, 1234);

    // SELECT: the SBO variable's reference when the main board selects,
    // an empty text when it refuses.
    std::atomic<bool> refuse{false};
    m_Server.SetHandler(44, [&](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out, std::uint8_t&) {
        IEC61850::CSelectResp response;
        if (refuse) response.SetResult(0, true);
        out = ComlinkTest::Serialise(response);
        return true;
    });
    ASSERT_EQ(m_mms.Read(Name("CSWI1$CO$Pos$SBO"), value), 0) << m_mms.LastError();
    ASSERT_TRUE(value.success) << value.error;
    EXPECT_EQ(value.data.text, "PR1PROT/CSWI1$CO$Pos$SBO");
    refuse = true;
    ASSERT_EQ(m_mms.Read(Name("CSWI1$CO$Pos$SBO"), value), 0) << m_mms.LastError();
    ASSERT_TRUE(value.success) << value.error;
    EXPECT_EQ(value.data.text, "");
    // Read within the whole control structure, SBO selects nothing.
    refuse = false;
    ASSERT_EQ(m_mms.Read(Name("CSWI1$CO$Pos"), value), 0) << m_mms.LastError();
    ASSERT_TRUE(value.success) << value.error;
    ASSERT_FALSE(value.data.children.empty());
    EXPECT_EQ(value.data.children[0].text, "");
}

namespace {

// The value below a read value at a "$" path of component names.
const Mms::SMmsData* Below(const Mms::STypeSpec& type, const Mms::SMmsData& data, const std::string& path)
{
    if (path.empty()) return &data;
    const std::size_t cut = path.find('$');
    const std::string name = path.substr(0, cut);
    const std::string rest = cut == std::string::npos ? "" : path.substr(cut + 1);
    for (std::size_t i = 0; i < type.names.size() && i < type.children.size() && i < data.children.size(); ++i)
        if (type.names[i] == name) return Below(type.children[i], data.children[i], rest);
    return nullptr;
}

} // namespace

TEST_F(MmsForwarding, AWholeNodeReadsEachSettingObjectWithACallOfItsOwn)
{
    std::string type;
    const Bytes strVal = m_sample.ObjectPath("PTOC1", "StrVal", type, 4);
    const Bytes opDelay = m_sample.ObjectPath("PTOC1", "OpDlTmms", type, 5);
    ASSERT_FALSE(strVal.empty());
    ASSERT_FALSE(opDelay.empty());
    auto leafPath = [](const Bytes& object, std::initializer_list<const char*> names) {
        Orvanta::Korvelan::Scl::CNumIdPath path;
        path.SetFromCompressedBytes(object.data(), static_cast<std::uint32_t>(object.size()));
        for (const char* name : names) {
            const std::int32_t id =
                Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringIdFromString(name);
            path.AppendElement(Orvanta::Korvelan::Scl::tNumIdPathElement::StringIds(&id, 1));
        }
        return path.GetCompressedPath();
    };
    auto fc = [](const char* name) {
        return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringIdFromString(name);
    };
    // The main board has setMag.f of StrVal (FC SP), not setMag.i, and
    // setVal of OpDlTmms (SG, and its edit view SE); each value travels
    // under its own datum reference.
    std::vector<std::pair<Bytes, std::int32_t>> calls;
    m_Server.SetHandler(20, [&](const MainBoard::CAcsiServer::SRequest& r, std::uint16_t&, Bytes& out, std::uint8_t&) {
        IEC61850::CRwObjRef_FC request;
        if (!ReadBody(r, request)) return false;
        IEC61850::CGetSGValuesResp response;
        if (request.GetFC() == fc("SP")) {
            const float f = 2.5f;
            response.GetValues().Add(
                FirmwareBase::CreateDttContainer(leafPath(strVal, {"setMag", "f"}), FirmwareBase::DTT_FLOAT32, &f));
        } else {
            // SE: its string id is the directory's own (a dynamic one).
            const std::int32_t v = request.GetFC() == fc("SG") ? 7 : 8;
            response.GetValues().Add(
                FirmwareBase::CreateDttContainer(leafPath(opDelay, {"setVal"}), FirmwareBase::DTT_INT32, &v));
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            calls.emplace_back(MainBoard::PathBytes(request.GetObjectReference()), request.GetFC());
        }
        out = ComlinkTest::Serialise(response);
        return true;
    });
    Mms::SGetVarAttrResponse attributes;
    ASSERT_EQ(m_mms.GetVariableAccessAttributes(Name("PTOC1"), attributes), 0) << m_mms.LastError();
    Mms::SAccessResult value;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_mms.Read(Name("PTOC1"), value), 0) << m_mms.LastError();
    ASSERT_TRUE(value.success) << value.error;
    // Answered at once, not when a collection time ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CMmsRequests::kCollectMs));
    const struct {
        const char* path;
        double value;
    } leaves[] = {{"SP$StrVal$setMag$f", 2.5}, {"SP$StrVal$setMag$i", 0}, {"SG$OpDlTmms$setVal", 7},
                  {"SE$OpDlTmms$setVal", 8}};
    for (const auto& l : leaves) {
        SCOPED_TRACE(l.path);
        const Mms::SMmsData* leaf = Below(attributes.type, value.data, l.path);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->kind == Mms::DataKind::FloatingPoint ? leaf->real : static_cast<double>(leaf->integer), l.value);
    }
    // One call per object and FC: StrVal by its object (two leaves),
    // OpDlTmms by its one leaf, once for SG and once for SE.
    std::lock_guard<std::mutex> guard(m_lock);
    const Bytes setVal = MainBoard::PathBytes(leafPath(opDelay, {"setVal"}));
    // Ordered by path text: std::sort of byte vectors makes g++ 12 at -O3
    // warn of an unbounded memcmp that is not there.
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) {
        const std::string ka(a.first.begin(), a.first.end()), kb(b.first.begin(), b.first.end());
        return ka != kb ? ka < kb : a.second < b.second;
    });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(strVal, fc("SP")));
    EXPECT_EQ(calls[1].first, setVal);
    EXPECT_EQ(calls[2].first, setVal);
    EXPECT_TRUE(calls[1].second == fc("SG") || calls[2].second == fc("SG"));
    EXPECT_NE(calls[1].second, calls[2].second);
}
