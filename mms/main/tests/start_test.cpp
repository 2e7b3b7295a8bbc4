// The application start for real: "tIEC8" loads the sample device's
// IEC8ParDB file, enables the six internal reports one after the other at
// the main board's ACSI server over loopback, and after the last first GI
// lets a client in. The client browses the logical devices and nodes, reads
// a value written by a GI and sees it follow a change at the main board.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unistd.h>

#include "CMmsClient.h"
#include "CMmsStartManager.h"
#include "CNumIdPath.h"
#include "CTaskController.h"
#include "CWatchAgent.h"
#include "InProcessHost.h"
#include "STaskParameter.h"
#include "Task.h"
#include "MmsFirstGi.h"
#include "SampleModel.h"
#include "ServiceTestSupport.h"
#include "SimBodies.h"

using namespace MMS;
using namespace ServiceTest;
namespace Mms = MmsKit::Mms;
using Orvanta::Korvelan::Scl::CNumIdPath;

namespace {

const char* const kReports[] = {"Rp_Measurement", "Rp_Status", "Rp_Config", "Rp_Setting", "Rp_Service", "Rp_Desc"};
constexpr std::uint16_t kSetUrcbValues = 27;
constexpr std::uint16_t kGetSgcbValues = 21;

class ApplicationStart : public ::testing::Test, public CServiceFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SampleModel::Prepare());
        if (!General::CTaskController::GetInstance()->IsInitialised(false))
            General::CTaskController::GetInstance()->Init(General::kTaskTable, General::kTaskTableRows, 4096, 0x16000);
        IEC61850::CReportReceiver::GetInstance().Attach(m_Client);
        ASSERT_EQ(m_sample.Load(), 0);
        m_ind1 = m_sample.ObjectPath("GGIO1", "Ind1", m_dttType);
        ASSERT_FALSE(m_ind1.empty());
        m_Server.SetHandler(kSetUrcbValues, [this](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out,
                                                   std::uint8_t&) {
            ++m_enables;
            out = PlainAnswer(0, false);
            return true;
        });
    }
    void TearDown() override
    {
        CMmsStartManager::GetInstance()->Stop();
        IEC61850::CReportReceiver::GetInstance().Detach(m_Client);
    }

    // One report of a slot: Ind1 of GGIO1 with the value, GI or data change.
    Bytes Report(std::uint32_t clientId, int slot, std::uint32_t seq, bool gi, bool stVal, std::uint64_t t)
    {
        IEC61850::EntryContainer report;
        report.SetRptID(kReports[slot]);
        report.SetOptFlds(IEC61850::SFlagWord16{IEC61850::SFlagWord16::kSequence |
                                                IEC61850::SFlagWord16::kReasonCode |
                                                IEC61850::SFlagWord16::kDataReference});
        report.GetRptSeqInfo()->m_SeqNum = seq;
        report.GetRptSeqInfo()->m_SubSeqNum = 1;
        report.SetRptClientId(clientId);
        auto* data = new IEC61850::CEntryData();
        data->SetDataReference(SampleModel::PathOf(m_ind1));
        if (gi) data->GetReasonCode()->SetGi(1);
        else data->GetReasonCode()->SetDchg(1);
        data->SetValue(SampleModel::StValue(m_dttType, stVal, 0x0000, t));
        report.GetReportEntry().AddEntryData(data);
        return ComlinkTest::Serialise(report);
    }
    bool Send(int slot, const Bytes& report)
    {
        CNumIdPath ref(("9/1/" + std::to_string(slot + 1)).c_str());
        const auto packed = ref.GetCompressedPath();
        const std::uint16_t w = IEC61850::SFlagWord16::kSequence | IEC61850::SFlagWord16::kReasonCode |
                                IEC61850::SFlagWord16::kDataReference;
        return m_Server.SendReport(62, w, Bytes(packed.GetData(), packed.GetData() + packed.GetLength()), report);
    }

    SampleModel::CSample m_sample;
    std::vector<std::uint8_t> m_ind1;
    std::string m_dttType;
    std::atomic<int> m_enables{0};
};

}  // namespace

TEST_F(ApplicationStart, AClientBrowsesTheDeviceAndReadsValuesThatFollowTheMainBoard)
{
    // The main board runs setting group 2 of 2, which the loaded directory
    // does not know (its SGCB says 1).
    std::atomic<int> sgcbReads{0};
    m_Server.SetHandler(kGetSgcbValues, [&](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out,
                                            std::uint8_t&) {
        IEC61850::CGetSGCBValuesResp sgcb;
        sgcb.SetNumOfSG(2);
        sgcb.SetActSG(2);
        sgcb.SetEditSG(0);
        out = MainBoard::SerialiseBody(sgcb);
        ++sgcbReads;
        return true;
    });
    ASSERT_TRUE(StartBoth());
    SStartEnvironment env;
    env.settings = {{0, "accessPointName", "", "J"}};
    for (int i = 0; i < 6; ++i) env.settings.push_back({3, kReports[i], "9/1/" + std::to_string(i + 1), ""});
    env.serverRunning = [] { return true; };
    env.fixedSession = 1;
    env.port = 0;
    std::atomic<int> gooseStarts{0};
    env.gooseStart = [&] { return ++gooseStarts, 1; };  // no GOOSE interface: MMS goes on
    ServiceSystem::CWatchAgent* diagNode = ServiceSystem::GetRootFolder()->GetFolder("Channel1.IEC61850_8_1", true);
    env.diagNode = [diagNode] { return diagNode; };
    // The application's health goes to the module base once, after the first GI.
    std::atomic<int> healthCalls{0}, health{0};
    env.health = [&](int h) {
        health = h;
        ++healthCalls;
    };
    CMmsStartManager& manager = *CMmsStartManager::GetInstance();
    ASSERT_EQ(manager.StartWith(std::move(env)), 0);
    CMmsApplication* app = manager.Application();
    ASSERT_NE(app, nullptr);
    // "tIEC8" runs as the task table's row: its priority, options and stack.
    Platform::Abi::STaskInfo info{};
    ASSERT_EQ(Platform::taskInfoGet(Platform::taskNameToId("tIEC8"), &info), Platform::OK);
    EXPECT_EQ(info.priority, 80);
    EXPECT_EQ(info.options, 0x1000000);
    EXPECT_EQ(info.stackSize, 0x10000);

    // The reports are enabled one after the other: each GI ends before the next enable.
    const std::uint64_t t = (std::uint64_t{1767000100} << 32) | (0x200000u << 8);
    for (int slot = 0; slot < 6; ++slot) {
        ASSERT_TRUE(WaitFor([&] { return m_enables.load() == slot + 1 && app->Enabler() != nullptr; }, 10000)) << slot;
        EXPECT_EQ(MmsIsFirstGiDone(), 0);
        ASSERT_TRUE(Send(slot, Report(app->Enabler()->GetClientId(), slot, 1, true, slot % 2 == 1, t + slot)));
    }
    ASSERT_TRUE(WaitFor([] { return MmsIsFirstGiDone() != 0; }, 10000));
    EXPECT_EQ(m_enables.load(), 6);
    EXPECT_EQ(healthCalls.load(), 1);
    EXPECT_EQ(health.load(), 1);
    ASSERT_TRUE(WaitFor([&] { return gooseStarts.load() == 1; }));

    MmsKit::Client::CMmsClient c;
    ASSERT_TRUE(WaitFor([&] { return app->Main() && app->Main()->Transport(); }));
    // The module's address in this host (the listen port is the system's choice).
    char address[INET_ADDRSTRLEN] = {};
    const in_addr bound{m_Kernel.ModuleAddress()};
    ASSERT_NE(inet_ntop(AF_INET, &bound, address, sizeof address), nullptr);
    const std::uint16_t port = app->Main()->Transport()->ListenPort();
    ASSERT_TRUE(WaitFor([&] { return c.Connect(address, port, address) == 0; }, 5000)) << c.LastError();
    // The diagnosis shows the client (bound to the module's address) in the
    // first slot, and the directory's report control blocks.
    auto diagText = [&](const char* path, const char* name) {
        char text[160] = {};
        return diagNode->GetVarText(path, name, text, sizeof text) ? std::string(text) : std::string("<missing>");
    };
    EXPECT_TRUE(WaitFor([&] { return diagText("Connections.Client1", "IP-Address") == address; }, 5000))
        << diagText("Connections.Client1", "IP-Address");
    EXPECT_NE(diagText("Connections.Client1", "Port"), "0");
    EXPECT_NE(diagText("Connections.Client1", "Time"), "<empty>");
    EXPECT_EQ(diagText("Connections.Client2", "IP-Address"), "<empty>");
    ServiceSystem::CWatchAgent* reports = diagNode->GetFolder("Reports", false);
    ASSERT_NE(reports, nullptr);
    EXPECT_GT(reports->GetChildCount(), 0);
    EXPECT_NE(diagText("Reports.Report1", "CbRef"), "<empty>");

    Mms::SIdentifyResponse id;
    ASSERT_EQ(c.Identify(id), 0) << c.LastError();
    EXPECT_EQ(id.vendor + "|" + id.model + "|" + id.revision, "ORVANTA|DARU-CM|1.0");

    std::vector<std::string> domains;
    ASSERT_EQ(c.GetAllNames({Mms::ObjectClass::kDomain, Mms::Scope::Vmd, {}, {}}, domains), 0) << c.LastError();
    EXPECT_EQ(domains, (std::vector<std::string>{"PR1MEAS", "PR1PROT"}));
    std::vector<std::string> names;
    ASSERT_EQ(c.GetAllNames({Mms::ObjectClass::kNamedVariable, Mms::Scope::Domain, "PR1PROT", {}}, names), 0)
        << c.LastError();
    for (const char* node : {"LLN0", "GGIO1"})
        EXPECT_NE(std::find(names.begin(), names.end(), node), names.end()) << node;

    const Mms::SObjectName stVal{Mms::Scope::Domain, "PR1PROT", "GGIO1$ST$Ind1$stVal"};
    Mms::SAccessResult value;
    ASSERT_EQ(c.Read(stVal, value), 0) << c.LastError();
    ASSERT_TRUE(value.success) << value.error;
    EXPECT_TRUE(value.data.boolean);  // the last GI (Rp_Desc) wrote true

    // The main task's poll has read the setting-group block from the main
    // board once the first GI was done and written it into the SGCB
    // variable (before any client asked for it).
    EXPECT_TRUE(WaitFor([&] { return sgcbReads.load() == 1; }, 5000));
    MmsKit::SSubVariable actSg;
    ASSERT_EQ(app->Vmd().FindSubVariable(MmsKit::Scope::Domain, app->Vmd().FindDomain("PR1PROT"), "LLN0$SP$SGCB$ActSG",
                                         actSg),
              0);
    EXPECT_TRUE(WaitFor([&] { return actSg.data[0] == 2; }, 5000)) << int{actSg.data[0]};

    // A change at the main board: Rp_Status reports Ind1 false.
    ASSERT_TRUE(Send(1, Report(app->Enabler()->GetClientId(), 1, 2, false, false, t + 10)));
    EXPECT_TRUE(WaitFor([&] { return c.Read(stVal, value) == 0 && value.success && !value.data.boolean; }, 5000));

    // A released client frees its slot.
    c.Release();
    EXPECT_TRUE(WaitFor([&] { return diagText("Connections.Client1", "IP-Address") == "<empty>"; }, 5000));

    // The stop ends the server and keeps the directory for whoever holds it.
    CMmsObjectDirectory* directory = manager.GetObjectDirectory();
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(manager.Stop(), 0);
    EXPECT_EQ(manager.GetObjectDirectory(), directory);
    EXPECT_EQ(directory->GetMaxDynamicAssociation(), 4u);
    MmsKit::Client::CMmsClient after;
    EXPECT_NE(after.Connect(address, port, address), 0);
}

TEST_F(ApplicationStart, TheStartSucceedsOnlyWithAServerThatCanServeAndDoesNotWaitForTheMainBoard)
{
    struct CErrors : General::IErrorSink {
        CErrors() : previous(General::GetErrorSink()) { General::SetErrorSink(this); }
        ~CErrors() override { General::SetErrorSink(previous); }
        void ReportError(int id, int, int, int, const char*, const char*, const char*) override
        {
            std::lock_guard<std::mutex> l(lock);
            ids.push_back(id);
        }
        bool Has(int id)
        {
            std::lock_guard<std::mutex> l(lock);
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        }
        General::IErrorSink* previous;
        std::mutex lock;
        std::vector<int> ids;
    };
    CMmsStartManager& manager = *CMmsStartManager::GetInstance();
    // The task runs, but its object directory cannot be opened (a port
    // letter without a file, a flipped byte of the file): the start fails
    // once the task has ended, long before the bound of its wait.
    const std::string file = Host::BindInProcess().RunDirectory() + "/main/hd/cfg/IEC8ParDB_J.bin";
    auto write = [&file](const std::vector<char>& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    };
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(good.empty());
    std::vector<char> flipped = good;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0xFF);
    const struct {
        const char* letter;
        const std::vector<char>* content;
        int refusal;
    } failing[] = {{"X", &good, 3967}, {"J", &flipped, 4659}};
    for (const auto& c : failing) {
        ASSERT_TRUE(write(*c.content));
        CErrors errors;
        SStartEnvironment env;
        env.settings = {{0, "accessPointName", "", c.letter}};
        env.serverRunning = [] { return true; };
        env.port = 0;
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_EQ(manager.StartWith(std::move(env)), -1) << c.letter;
        EXPECT_LT(std::chrono::steady_clock::now() - begun,
                  std::chrono::milliseconds(CMmsStartManager::kInitialisationWaitMs / 2));
        for (int id : {c.refusal, 3986, 1936, 1937}) EXPECT_TRUE(errors.Has(id)) << c.letter << " " << id;
    }
    ASSERT_TRUE(write(good));

    // A server that loads its directory is launched while the main board
    // has not reached RUNNING; it waits for it in its own task.
    std::atomic<bool> running{false};
    SStartEnvironment env;
    env.settings = {{0, "accessPointName", "", "J"}};
    env.serverRunning = [&running] { return running.load(); };
    env.fixedSession = 1;
    env.port = 0;
    ASSERT_EQ(manager.StartWith(std::move(env)), 0);
    ASSERT_NE(manager.Application(), nullptr);
    ASSERT_NE(manager.Application()->Main(), nullptr);
    EXPECT_NE(manager.Application()->Main()->Transport(), nullptr);
    EXPECT_EQ(manager.Application()->Enabler(), nullptr);  // nothing asked of the main board yet
    EXPECT_EQ(manager.Stop(), 0);
}
