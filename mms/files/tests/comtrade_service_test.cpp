// The COMTRADE file services joined to the running main task, with the main
// board's calls played by the test: a refused record directory, a refused
// or failed conversion, a conversion that never ends and a converted file
// that is not there each reach the client as the MMS file error, at once
// or within the conversion time-out; the transfer is free again afterwards,
// and a holder that keeps it too long loses it.
#include "CComtradeService.h"

#include "CMmsClient.h"
#include "CMmsMainTask.h"
#include "ComtradeTestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace Client = MmsKit::Client;
namespace Mms = MmsKit::Mms;
using namespace MMS;

namespace {

constexpr int kNet = 13;
std::string ModuleAddress() { return ComtradeTest::ModuleAddress(kNet); }
using ComtradeTest::CSessions;

// What the played main board answers.
struct SBoard {
    std::mutex lock;
    bool directoryRefused = false;
    std::uint32_t startResult = 2;    // immediate answer of GetFileStart
    std::uint32_t createdResult = 1;  // 0: no creation result at all
    std::string firstName = "/mainboard/comtrade/FLT00003.cfg";
    std::atomic<int> ends{0};
    std::vector<std::thread> late;
};

SComtradeCalls CallsOf(SBoard& b)
{
    SComtradeCalls c;
    c.directory = [&b](std::int32_t, int) {
        auto* r = new IEC61850::CGetRcdServerDirectoryResp;
        CRespBufferPtr<IEC61850::CGetRcdServerDirectoryResp> p(r);
        std::lock_guard<std::mutex> lock(b.lock);
        if (b.directoryRefused) r->SetNegative(true);
        for (const char* path : {"/rcd/FLT00003", "/rcd/LOG00001"}) {
            auto* record = new IEC61850::CGetRcdServerDirectoryResp::tRecord;
            record->m_Kind = path[5] == 'F' ? 0 : 1;   // only fault records are files
            std::strcpy(record->m_PathName, path);
            record->m_Time = CUtcTimeStamp(0, 1700000000);
            record->m_Field14[0] = 1;
            r->GetRecords().Add(record);
        }
        return p;
    };
    c.fileStart = [&b](std::int32_t session, std::uint16_t, FirmwareBase::C_CallBackFunction* cb, std::uint32_t seq) {
        std::lock_guard<std::mutex> lock(b.lock);
        if (b.startResult == 2 && b.createdResult != 0) {
            const std::uint32_t result = b.createdResult;
            const std::string first = b.firstName;
            // The creation result comes later from the ComLink read task,
            // after a stale one of an earlier conversion.
            b.late.emplace_back([=] {
                cb->CallBack(session, 1, "/stale/x.cfg", "/stale/x.dat", seq - 1);
                cb->CallBack(session, 2, nullptr, nullptr, seq);
                cb->CallBack(session, result, first.c_str(), "/mainboard/comtrade/FLT00003.dat", seq);
            });
        }
        return b.startResult;
    };
    c.fileEnd = [&b](std::int32_t, std::uint16_t) {
        ++b.ends;
        return 1;
    };
    return c;
}

class ComtradeService : public ::testing::Test {
protected:
    static constexpr int kConversionMs = 300;
    static constexpr int kHoldMs = 1500;

    void SetUp() override
    {
        Host::CKernel& kernel = ComtradeTest::BindHost(kNet);
        std::string real;
        ASSERT_TRUE(kernel.ResolvePath("/mbram0/comtrade", real, true));
        m_dir = real;
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "FLT00003.cfg") << "station,1\n";

        m_limits.ApplyDefaults();
        m_vmd = std::make_unique<MmsKit::CVmd>(m_limits);
        SMainTaskParts parts;
        parts.vmd = m_vmd.get();
        parts.types = &m_types;
        parts.user = &m_indications;
        parts.transport.port = 0;
        parts.serverRunning = [] { return true; };
        parts.kit.log = [](const char*) {};
        parts.maxAssociations = 4;
        m_main = std::make_unique<CMmsMainTask>(parts);
        ASSERT_EQ(m_main->mmsserver_init(), 0);
        m_service = std::make_unique<CComtradeService>(m_main->FilePipe(), CallsOf(m_board), kConversionMs, kHoldMs);
        ASSERT_EQ(m_service->Start(m_indications, [](std::uint32_t) {}), 0);
        m_loop = std::thread([this] {
            while (!m_stop) m_main->RunOnce(50);
        });
        ASSERT_EQ(m_client.Connect(ModuleAddress(), m_main->Transport()->ListenPort()), 0) << m_client.LastError();
    }
    void TearDown() override
    {
        m_client.Drop();
        m_stop = true;
        if (m_loop.joinable()) m_loop.join();
        for (auto& t : m_board.late) t.join();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // The file error the client got for a FileOpen of the record's cfg.
    std::pair<int, int> OpenError()
    {
        Mms::SFileOpenResponse fo;
        if (m_client.FileOpen("/COMTRADE/FLT00003.cfg", fo) == 0) {
            m_client.FileClose(fo.frsmId);
            return {0, 0};
        }
        return {m_client.LastServiceError().errorClass, m_client.LastServiceError().code};
    }

    std::filesystem::path m_dir;
    SBoard m_board;
    MmsKit::SKitLimits m_limits;
    MmsKit::CTypeRegistry m_types{100};
    std::unique_ptr<MmsKit::CVmd> m_vmd;
    CSessions m_sessions;
    CMmsIndications m_indications{{}, m_sessions};
    std::unique_ptr<CMmsMainTask> m_main;
    std::unique_ptr<CComtradeService> m_service;
    std::atomic<bool> m_stop{false};
    std::thread m_loop;
    Client::CMmsClient m_client;
};

} // namespace

TEST_F(ComtradeService, ListsFaultRecordsOnlyAndAnswersARefusedDirectoryWithTheFileError)
{
    Mms::SFileDirectoryResponse listing;
    ASSERT_EQ(m_client.FileDirectory({std::string("/COMTRADE/"), std::nullopt}, listing), 0) << m_client.LastError();
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].fileName, "/COMTRADE/FLT00003.cfg");
    EXPECT_EQ(listing.entries[1].fileName, "/COMTRADE/FLT00003.dat");

    {
        std::lock_guard<std::mutex> lock(m_board.lock);
        m_board.directoryRefused = true;
    }
    EXPECT_NE(m_client.FileDirectory({std::string("/COMTRADE/"), std::nullopt}, listing), 0);
    EXPECT_EQ(m_client.LastServiceError().errorClass, Mms::ErrorClass::kFile);
    EXPECT_EQ(m_client.LastServiceError().code, 0);
}

TEST_F(ComtradeService, ConversionAndFileFailuresReachTheClientAndFreeTheTransfer)
{
    struct Case {
        const char* what;
        std::uint32_t startResult, createdResult;
        const char* firstName;
        std::pair<int, int> error;
    } cases[] = {
        {"converted", 2, 1, "/mainboard/comtrade/FLT00003.cfg", {0, 0}},
        {"start refused", 3, 1, "/mainboard/comtrade/FLT00003.cfg", {11, 0}},
        {"creation failed", 2, 3, "/mainboard/comtrade/FLT00003.cfg", {11, 0}},
        {"no creation result", 2, 0, "/mainboard/comtrade/FLT00003.cfg", {11, 0}},
        {"unusable file name", 2, 1, "/mainboard", {11, 0}},
        {"converted file missing", 2, 1, "/mainboard/elsewhere/FLT00003.cfg", {11, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(m_board.lock);
            m_board.startResult = c.startResult;
            m_board.createdResult = c.createdResult;
            m_board.firstName = c.firstName;
        }
        const int endsBefore = m_board.ends.load();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(OpenError(), c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kConversionMs + 2000));
        // Whatever went wrong, the main board is told to release the record.
        for (int i = 0; i < 500 && m_board.ends.load() == endsBefore; ++i) usleep(2000);
        EXPECT_GT(m_board.ends.load(), endsBefore);
    }
}

TEST_F(ComtradeService, AHolderLosesTheTransferWhenItsHoldTimeEnds)
{
    Mms::SFileOpenResponse fo;
    ASSERT_EQ(m_client.FileOpen("/COMTRADE/FLT00003.cfg", fo), 0) << m_client.LastError();
    Client::CMmsClient other;
    ASSERT_EQ(other.Connect(ModuleAddress(), m_main->Transport()->ListenPort()), 0) << other.LastError();
    Mms::SFileOpenResponse busy;
    EXPECT_NE(other.FileOpen("/COMTRADE/FLT00003.cfg", busy), 0);
    EXPECT_EQ(other.LastServiceError().code, 2);

    for (int i = 0; i < 1000 && m_board.ends.load() == 0; ++i) usleep(5000);
    EXPECT_EQ(m_board.ends.load(), 1);
    Mms::SFileReadResponse data;
    EXPECT_NE(m_client.FileRead(fo.frsmId, data), 0);
    EXPECT_EQ(m_client.LastServiceError().errorClass, Mms::ErrorClass::kFile);
    EXPECT_EQ(m_client.LastServiceError().code, 2);
    ASSERT_EQ(other.FileOpen("/COMTRADE/FLT00003.cfg", busy), 0) << other.LastError();
    EXPECT_EQ(other.FileClose(busy.frsmId), 0) << other.LastError();
    other.Drop();
}
