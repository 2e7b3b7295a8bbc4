// The MMS main task "tIEC8": the one task that drives the MMS kit. Work
// from other tasks reaches it through four pipes ("upd_pipe_to_main",
// "rpt_pipe_to_main", "filet_pipe_to_main", "request_pipe_to_main") and the
// transport pipe "/tmp/pipetp0main"; after each wait of at most 1000 ms it
// runs the kit until idle and then serves one message of each ready pipe.
//
// A failed start fails only the MMS server (the start answers -1); nothing
// here ends the process.
#pragma once

#include "CComtradeFileTask.h"
#include "CMmsServer.h"
#include "CTp0Transport.h"
#include "MmsCppApi.h"
#include "Select.h"

#include <atomic>
#include <functional>
#include <memory>

namespace MMS {

// One message of "request_pipe_to_main" (in-process only).
struct SRequestMessage {
    std::int32_t kind;      // 0 service response, 1 request item, 2 command termination, 3 (below)
    void* object;
};
// An exchange of the task that waits for the main board has ended (no object).
inline constexpr std::int32_t kRequestBoardAnswer = 3;

struct SMainTaskParts {
    MmsKit::CVmd* vmd = nullptr;
    MmsKit::CTypeRegistry* types = nullptr;
    MmsKit::Server::IServerUser* user = nullptr;
    MmsKit::Server::SServerConfig kit;
    STp0Settings transport;
    // Called associations the server allows: the object directory's
    // maximum number of dynamic associations, 1 without a directory.
    std::size_t maxAssociations = 1;
    // The start-up server has reported RUNNING.
    std::function<bool()> serverRunning;
    // Pipe work, run in "tIEC8".
    std::function<void(void*)> update, report;
    std::function<void(const SRequestMessage&)> request;
    // Periodic mapping service (about every 11 s).
    std::function<void()> periodic;
    // Once RUNNING was reported, before the first pass: own objects and the
    // start of the internal reports.
    std::function<void()> serving;
    // Every pass after the pipes (report queue, GOOSE start).
    std::function<void()> pass;
    // At the end of the server start, in "tIEC8": the diagnostic signal handler.
    std::function<void()> signals;
    // The server's start has succeeded (pipes, transport and kit are up):
    // called once in "tIEC8", before the wait for RUNNING.
    std::function<void()> initialised;
    // How long the next wait may last at most (ms; empty or negative: 1000),
    // for work that falls due without a message.
    std::function<int()> nextWaitMs;
    // Reports the mapping has discarded so far (its queue was full); the
    // main task traces each new run of them at level 3.
    std::function<std::uint64_t()> discarded;
};

class CMmsMainTask {
public:
    explicit CMmsMainTask(SMainTaskParts parts);
    ~CMmsMainTask();
    CMmsMainTask(const CMmsMainTask&) = delete;
    CMmsMainTask& operator=(const CMmsMainTask&) = delete;

    // Pipes, transport and kit: 0, or -1 after a console line.
    int mmsserver_init();
    // Task body: -1 when the start fails, otherwise returns after Stop().
    int MmsMainLoop();
    void Stop() { m_stop = true; }
    // One pass of the loop (tests drive it directly). A pass runs the kit's
    // service routine at most this often before it takes the pipes; the
    // next pass's wait returns at once while client work is left.
    static constexpr int kServiceBurst = 16;
    void RunOnce(int timeoutMs);
    // Select over the five descriptors; the select result.
    int MmsEventWait(int timeoutMs, Platform::fd_set& ready);

    // Write ends for other tasks (non-blocking; false when full).
    bool PostUpdate(void* report);
    bool PostReport(void* block);
    bool PostRequest(const SRequestMessage& m);
    int FilePipe() const { return m_fileWrite; }

    MmsKit::Server::CMmsServer* Server() { return m_server.get(); }
    CTp0Transport* Transport() { return m_transport.get(); }

private:
    void TraceDiscarded();
    void ReadUpdPipe();
    void ReadRptPipe();
    void ReadFiletPipe();
    void ReadRequestPipe();
    void ClosePipes();

    SMainTaskParts m_parts;
    std::unique_ptr<CTp0Transport> m_transport;
    std::unique_ptr<MmsKit::Server::CMmsServer> m_server;
    int m_updRead = -1, m_updWrite = -1, m_rptRead = -1, m_rptWrite = -1;
    int m_fileRead = -1, m_fileWrite = -1, m_reqRead = -1, m_reqWrite = -1;
    bool m_created[4] = {false, false, false, false};
    long m_lastPeriodic = 0;
    std::uint64_t m_discardTraced = 0;  // discarded reports already traced
    CKitMemoryPort m_memory;
    class CTickTimer : public MmsKit::Server::ITimerPort {
    public:
        std::uint32_t NowMs() override;
    } m_timer;
    std::atomic<bool> m_stop{false};
};

} // namespace MMS
