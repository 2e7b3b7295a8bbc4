// The main task with its pipes on the in-process host: a COMTRADE record
// fetched end to end through "tIEC8Filt" and "filet_pipe_to_main", pipe work
// run in the main task, and a failed start that leaves the process running.
#include "CMmsMainTask.h"

#include "CMmsClient.h"
#include "CallError.h"
#include "CMmsIndications.h"
#include "CPlatformComtradeFiles.h"
#include "ComtradeTestHost.h"
#include "IoLib.h"
#include "Pipe.h"
#include "Task.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace Client = MmsKit::Client;
namespace Mms = MmsKit::Mms;

namespace {

constexpr int kNet = 12;
std::string ModuleAddress() { return ComtradeTest::ModuleAddress(kNet); }
Host::CKernel& BindHost() { return ComtradeTest::BindHost(kNet); }
using ComtradeTest::CSessions;

class CBoard : public MMS::IComtradeBoard {
public:
    bool GetRecords(std::uint32_t, std::vector<MMS::SFaultRecord>& r) override
    {
        r = {{"FLT00003", 1700000000}};
        return true;
    }
    int Convert(std::uint32_t, long number, std::string& directory) override
    {
        directory = dir;
        return number == 3 ? 0 : -1;
    }
    int EndConversion(std::uint32_t, long) override { return 0; }
    std::string dir;
};

} // namespace

TEST(MmsMainTask, ARecordIsFetchedThroughTheFileTaskAndPipeWorkRunsInTheMainTask)
{
    // The main board's converted files, under the module's "/mbram0".
    std::string real;
    ASSERT_TRUE(BindHost().ResolvePath("/mbram0/comtrade", real, true));
    std::filesystem::path dir = real;
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> content(20000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
    std::ofstream(dir / "FLT00003.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));

    MmsKit::SKitLimits limits;
    limits.ApplyDefaults();
    MmsKit::CVmd vmd(limits);
    MmsKit::CTypeRegistry types(100);
    CSessions sessions;
    MMS::CMmsIndications indications({}, sessions);
    CBoard board;
    board.dir = "/mbram0/comtrade";
    MMS::CPlatformComtradeFiles files;
    MMS::CComtradeTransfer transfer(board, files);

    std::atomic<std::thread::id> updateThread{};
    std::atomic<int> updates{0};
    MMS::SMainTaskParts parts;
    parts.vmd = &vmd;
    parts.types = &types;
    parts.user = &indications;
    parts.transport.port = 0;
    parts.serverRunning = [] { return true; };
    parts.update = [&](void* p) {
        updateThread = std::this_thread::get_id();
        updates += *static_cast<int*>(p);
    };
    parts.kit.log = [](const char*) {};
    parts.maxAssociations = 2;
    std::atomic<std::uint64_t> discarded{0};
    parts.discarded = [&] { return discarded.load(); };
    MMS::CMmsMainTask main(parts);
    ASSERT_EQ(main.mmsserver_init(), 0);
    MMS::CComtradeFileTask fileTask(transfer, main.FilePipe());
    ASSERT_EQ(fileTask.Start(), 0);
    fileTask.SetSessionOf([&](int conn) { return indications.SessionOf(conn); });
    indications.SetFileHandler([&](MmsKit::Server::CMmsServer& s, MmsKit::Server::CIndication& ind) {
        if (!fileTask.PostIndication(ind, MMS::CComtradeFileTask::MaxReadFor(s.MaxPduSize(ind.Connection()))))
            s.RespondError(ind, Mms::ErrorClass::kService, 0);
    });
    // A holder that disconnects releases the transfer; its session is
    // closed by the file task after the queued file work.
    std::atomic<int> closedByFileTask{0};
    fileTask.SetCloseSession([&](std::uint32_t) { ++closedByFileTask; });
    indications.SetFileWorkPending([&](int conn, std::uint32_t session) {
        if (!fileTask.Holds(conn)) return false;
        fileTask.PostRelease();
        fileTask.PostSessionDestroy(session);
        return true;
    });
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) main.RunOnce(50);
    });

    Client::CMmsClient c;
    ASSERT_EQ(c.Connect(ModuleAddress(), main.Transport()->ListenPort()), 0) << c.LastError();
    Mms::SFileDirectoryResponse listing;
    ASSERT_EQ(c.FileDirectory({std::string("/COMTRADE/"), std::nullopt}, listing), 0) << c.LastError();
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[1].fileName, "/COMTRADE/FLT00003.dat");
    std::vector<std::uint8_t> got;
    ASSERT_EQ(c.GetFile("/COMTRADE/FLT00003.dat", got), 0) << c.LastError();
    EXPECT_EQ(got, content);
    Mms::SFileOpenResponse fo;
    Host::CKernel& kernel = BindHost();
    const bool traceWasOn = MMS::MmsFileTransferTraceOn();
    if (!traceWasOn) MMS::MmsToggleFileTransferTrace();
    EXPECT_NE(c.FileOpen("/COMTRADE/../../../etc/passwd", fo), 0);
    EXPECT_NE(kernel.ConsoleText().find("INFO (MMS_FILET) - FOPEN error with class 11 code 7"), std::string::npos);

    {
        Client::CMmsClient holder;
        ASSERT_EQ(holder.Connect(ModuleAddress(), main.Transport()->ListenPort()), 0) << holder.LastError();
        ASSERT_EQ(holder.FileOpen("/COMTRADE/FLT00003.dat", fo), 0) << holder.LastError();
        EXPECT_NE(c.FileOpen("/COMTRADE/FLT00003.dat", fo), 0);   // busy
    }
    DaruTest::WaitFor([&] { return closedByFileTask != 0; }, 2000);
    EXPECT_EQ(closedByFileTask.load(), 1);
    EXPECT_NE(kernel.ConsoleText().find("INFO (MMS) - Client disconnect while file transfer still in use with session"),
              std::string::npos);
    if (!traceWasOn) MMS::MmsToggleFileTransferTrace();
    ASSERT_EQ(c.FileOpen("/COMTRADE/FLT00003.dat", fo), 0) << c.LastError();
    EXPECT_EQ(c.FileClose(fo.frsmId), 0) << c.LastError();

    static int one = 1;
    ASSERT_TRUE(main.PostUpdate(&one));
    ASSERT_TRUE(main.PostUpdate(&one));
    DaruTest::WaitFor([&] { return updates == 2; }, 2000);
    EXPECT_EQ(updates.load(), 2);
    EXPECT_EQ(updateThread.load(), loop.get_id());
    // Reports the mapping discarded are named once at trace level 3.
    const unsigned level = MmsCppApi_GetTraceLevel();
    MmsCppApi_SetTraceLevel(3);
    discarded = 5;
    const auto traced = [&] { return kernel.ConsoleText().find("Discarding 5 messages\n"); };
    DaruTest::WaitFor([&] { return traced() != std::string::npos; }, 2000);
    const std::string console = kernel.ConsoleText();
    MmsCppApi_SetTraceLevel(level);
    const auto at = console.find("Discarding 5 messages\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(console.find("messages discarded\n", at), std::string::npos);
    EXPECT_EQ(console.find("Discarding", at + 1), std::string::npos);
    stop = true;
    loop.join();
    std::filesystem::remove_all(dir);
}

TEST(MmsMainTask, AFailedStartFailsOnlyTheServer)
{
    BindHost();
    // Errors reported while a pipe cannot be made.
    struct CErrors : General::IErrorSink {
        CErrors() : previous(General::GetErrorSink()) { General::SetErrorSink(this); }
        ~CErrors() override { General::SetErrorSink(previous); }
        void ReportError(int id, int, int, int, const char*, const char*, const char* message) override
        {
            std::lock_guard<std::mutex> l(lock);
            reports.push_back(std::to_string(id) + " " + message);
        }
        General::IErrorSink* previous;
        std::mutex lock;
        std::vector<std::string> reports;
    };
    MmsKit::SKitLimits limits;
    limits.ApplyDefaults();
    MmsKit::CVmd vmd(limits);
    MmsKit::CTypeRegistry types(100);
    MmsKit::Server::IServerUser user;
    MMS::SMainTaskParts parts;
    parts.vmd = &vmd;
    parts.types = &types;
    parts.user = &user;
    parts.transport.port = 0;
    // A pipe of that name already exists: the start answers -1 with the
    // pipe's error, and the process (and a later start) goes on.
    const struct {
        const char* pipe;
        const char* report;
    } cases[] = {
        {"upd_pipe_to_main", "3518 MMS: Pipe2Main for updobjdir creation failed."},
        {"rpt_pipe_to_main", "2782 MMS: Pipe2Main creation failed."},
        {"filet_pipe_to_main", "2827 MMS: Pipe2Main for filet creation failed."},
        {"request_pipe_to_main", "4164 MMS: Pipe2Main for request creation failed."},
    };
    for (const auto& c : cases) {
        CErrors errors;
        ASSERT_EQ(Platform::pipeDevCreate(c.pipe, 1, 8), Platform::OK);
        {
            MMS::CMmsMainTask main(parts);
            EXPECT_EQ(main.MmsMainLoop(), -1) << c.pipe;
        }
        Platform::pipeDevDelete(c.pipe, true);
        std::lock_guard<std::mutex> l(errors.lock);
        EXPECT_NE(std::find(errors.reports.begin(), errors.reports.end(), c.report), errors.reports.end())
            << c.pipe;
    }
    MMS::CMmsMainTask again(parts);
    EXPECT_EQ(again.mmsserver_init(), 0);
}

TEST(MmsMainTask, ServesAsManyAssociationsAsTheDirectoryAllows)
{
    BindHost();
    MmsKit::SKitLimits limits;
    limits.ApplyDefaults();
    MmsKit::CVmd vmd(limits);
    MmsKit::CTypeRegistry types(100);
    CSessions sessions;
    MMS::CMmsIndications indications({}, sessions);
    for (std::size_t allowed : {std::size_t{1}, std::size_t{3}}) {
        MMS::SMainTaskParts parts;
        parts.vmd = &vmd;
        parts.types = &types;
        parts.user = &indications;
        parts.transport.port = 0;
        parts.kit.log = [](const char*) {};
        parts.maxAssociations = allowed;
        MMS::CMmsMainTask main(parts);
        ASSERT_EQ(main.mmsserver_init(), 0);
        std::atomic<bool> stop{false};
        std::thread loop([&] {
            while (!stop) main.RunOnce(50);
        });
        std::vector<std::unique_ptr<Client::CMmsClient>> held;
        for (std::size_t i = 0; i < allowed; ++i) {
            held.push_back(std::make_unique<Client::CMmsClient>());
            EXPECT_EQ(held.back()->Connect(ModuleAddress(), main.Transport()->ListenPort()), 0)
                << allowed << ": " << held.back()->LastError();
        }
        Client::CMmsClient refused;
        EXPECT_NE(refused.Connect(ModuleAddress(), main.Transport()->ListenPort()), 0) << allowed;
        held.clear();
        stop = true;
        loop.join();
    }
}
