#include "CMmsMainTask.h"

#include "CallError.h"
#include "IoLib.h"
#include "Pipe.h"
#include "Slots.h"
#include "Stdio.h"
#include "Task.h"
#include "Tick.h"

#include <cstdlib>

namespace MMS {

namespace P = Platform;
namespace Mms = MmsKit::Mms;

namespace {

struct SPipe {
    const char* name;
    int messages;
    int bytes;
    int createId;
    const char* createReport;
    const char* createError;
    int openId;
    const char* openReport;
    const char* openError;
    int readId;
    const char* prefix;
};

const SPipe kPipes[4] = {
    {"upd_pipe_to_main", 128, sizeof(void*), 3518, "MMS: Pipe2Main for updobjdir creation failed.",
     "ERROR (MMS_UPD) - Pipe2Main creation failed.", 3519, "MMS: Pipe2Main opening for updobjdir failed.",
     "ERROR (MMS_UPD) - Pipe2Main opening failed.", 3520, "ERROR (MMS_UPD) - "},
    {"rpt_pipe_to_main", 256, sizeof(void*), 2782, "MMS: Pipe2Main creation failed.",
     "ERROR (MMS_REPORTS) - Pipe2Main creation failed.", 2783, "MMS: Pipe2Main opening failed.",
     "ERROR (MMS_REPORTS) - Pipe2Main opening failed.", 2784, "ERROR (MMS_REPORTS) - "},
    {"filet_pipe_to_main", 64, sizeof(SFileResultMessage), 2827, "MMS: Pipe2Main for filet creation failed.",
     "ERROR (MMS_FILET) - Pipe2Main creation failed.", 2828, "MMS: Pipe2Main for filet opening failed.",
     "ERROR (MMS_FILET) - Pipe2Main opening failed.", 2830, "ERROR (MMS_FILET) - "},
    {"request_pipe_to_main", 256, sizeof(SRequestMessage), 4164, "MMS: Pipe2Main for request creation failed.",
     "ERROR (MMS_REQUEST) - Pipe2Main creation failed.", 4165, "MMS: Pipe2Main for request opening failed.",
     "ERROR (MMS_REQUEST) - Pipe2Main opening failed.", 4166, "ERROR (MMS_REQUEST) - "},
};

long NowSeconds() { return static_cast<long>(P::tick64Get() / static_cast<std::uint64_t>(P::sysClkRateGet())); }

template <typename T>
bool ReadOne(int fd, T& m, const SPipe& pipe)
{
    long n = P::read(fd, &m, sizeof m);
    if (n == static_cast<long>(sizeof m)) return true;
    const int error = P::errnoGet();
    CallError(pipe.readId, 0, 100, "Pipe2Main read() returned %ld (errno %d)", n, error);
    P::printf("%sPipe2Main read() returned %ld (errno %d)\n", pipe.prefix, n, error);
    return false;
}

// The file-transfer trace of a file service answered with an error.
void TraceFileError(std::uint32_t service, int errorClass, int errorCode)
{
    switch (service) {
    case Mms::Service::kFileOpen:
        MmsFileTrace("INFO (MMS_FILET) - FOPEN error with class %d code %d", errorClass, errorCode);
        return;
    case Mms::Service::kFileRead:
        MmsFileTrace("INFO (MMS_FILET) - FREAD error with class %d code %d", errorClass, errorCode);
        return;
    case Mms::Service::kFileClose:
        MmsFileTrace("INFO (MMS_FILET) - FCLOSE error with class %d code %d", errorClass, errorCode);
        return;
    case Mms::Service::kFileDirectory:
        MmsFileTrace("INFO (MMS_FILET) - FDIR error with class %d code %d", errorClass, errorCode);
        return;
    default: return;
    }
}

} // namespace

std::uint32_t CMmsMainTask::CTickTimer::NowMs()
{
    return static_cast<std::uint32_t>(P::tick64Get() * 1000u / static_cast<std::uint64_t>(P::sysClkRateGet()));
}

CMmsMainTask::CMmsMainTask(SMainTaskParts parts) : m_parts(std::move(parts)) {}

CMmsMainTask::~CMmsMainTask()
{
    m_server.reset();
    if (m_transport) m_transport->End();
    ClosePipes();
}

void CMmsMainTask::ClosePipes()
{
    for (int* fd : {&m_updRead, &m_updWrite, &m_rptRead, &m_rptWrite, &m_fileRead, &m_fileWrite, &m_reqRead,
                    &m_reqWrite})
        if (*fd >= 0) {
            P::close(*fd);
            *fd = -1;
        }
    for (int i = 0; i < 4; ++i)
        if (m_created[i]) {
            P::pipeDevDelete(kPipes[i].name, true);
            m_created[i] = false;
        }
}

int CMmsMainTask::mmsserver_init()
{
    if (!m_parts.vmd || !m_parts.types || !m_parts.user) return -1;
    int* ends[4][2] = {{&m_updRead, &m_updWrite}, {&m_rptRead, &m_rptWrite}, {&m_fileRead, &m_fileWrite},
                       {&m_reqRead, &m_reqWrite}};
    P::printf("%s Version %s\n", MmsKit::Server::kProductCode, "5.10");
    for (int i = 0; i < 4; ++i) {
        if (P::pipeDevCreate(kPipes[i].name, kPipes[i].messages, kPipes[i].bytes) != P::OK) {
            CallError(kPipes[i].createId, 0, 100, "%s", kPipes[i].createReport);
            P::printf("%s\n", kPipes[i].createError);
            ClosePipes();
            return -1;
        }
        m_created[i] = true;
        *ends[i][0] = P::open(kPipes[i].name, P::O_RDONLY | P::O_NONBLOCK);
        *ends[i][1] = P::open(kPipes[i].name, P::O_WRONLY | P::O_NONBLOCK);
        if (*ends[i][0] < 0 || *ends[i][1] < 0) {
            CallError(kPipes[i].openId, 0, 100, "%s", kPipes[i].openReport);
            P::printf("%s\n", kPipes[i].openError);
            ClosePipes();
            return -1;
        }
        if (i == 1) P::printf("SUCCESS (MMS_REPORTS) - Pipe2Main created.\n");
    }
    P::printf("SUCCESS (MMS_REQUEST) - Pipe2Main created.\n");
    m_transport = std::make_unique<CTp0Transport>(m_parts.transport);
    if (m_transport->Initialise() != 0) {
        // The kit's transport could not start: the MMS server is not
        // available, the rest of the module runs on.
        P::printf("mvl_start_acse () failed, err = %d.\n", 1);
        m_transport.reset();
        ClosePipes();
        return -1;
    }
    m_parts.kit.maxAssociations = m_parts.maxAssociations > 0 ? m_parts.maxAssociations : 1;
    m_parts.kit.maxTpduSize = m_parts.transport.maxTpduSize;
    m_server = std::make_unique<MmsKit::Server::CMmsServer>(m_parts.kit, *m_transport, m_timer, m_memory,
                                                            *m_parts.vmd, *m_parts.types, *m_parts.user);
    if (m_parts.signals) m_parts.signals();
    P::printf("\n Entering 'server' mode, hit ^c to exit ... ");
    // The port's first use, then run mode: from now on the kit's blocks come
    // from the pools of their contexts.
    MmsCppApi_Free(0, MmsCppApi_Malloc(0, 1));
    MmsCppApi_SetRunMode(true);
    return 0;
}

int CMmsMainTask::MmsEventWait(int timeoutMs, P::fd_set& ready)
{
    P::FdZero(&ready);
    int width = 0;
    for (int fd : {m_transport ? m_transport->MainPipe() : -1, m_updRead, m_rptRead, m_fileRead, m_reqRead})
        if (fd >= 0) {
            P::FdSet(fd, &ready);
            if (fd + 1 > width) width = fd + 1;
        }
    P::timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000L};
    int n = P::select(width, &ready, nullptr, nullptr, timeoutMs == 0 ? nullptr : &tv);
    if (n < 0) {
        P::printf("IEC8 server: Error in select with errno 0x%x\n", static_cast<unsigned>(P::errnoGet()));
        P::taskDelay(P::sysClkRateGet());
    }
    return n;
}

void CMmsMainTask::RunOnce(int timeoutMs)
{
    P::fd_set ready;
    int n = MmsEventWait(timeoutMs, ready);
    // Client work is served in bursts; the main board's reports are taken
    // between them, every one queued, so that clients that keep the kit
    // busy never hold them back until their pipe overflows.
    for (int i = 0; i < kServiceBurst && m_server->Service(); ++i) {
    }
    // The update pipe is counted only when the wait found it readable:
    // updates that came since make the next wait return at once.
    int queued = 0;
    if (n > 0 && P::FdIsSet(m_updRead, &ready) && P::ioctl(m_updRead, P::FIONMSGS, &queued) == 0 && queued > 0) {
        for (int i = 0; i < queued; ++i) ReadUpdPipe();
    }
    TraceDiscarded();
    if (n > 0) {
        if (P::FdIsSet(m_rptRead, &ready)) ReadRptPipe();
        if (P::FdIsSet(m_fileRead, &ready)) ReadFiletPipe();
        if (P::FdIsSet(m_reqRead, &ready)) ReadRequestPipe();
    }
    if (m_parts.pass) m_parts.pass();
    long now = NowSeconds();
    if (std::labs(now - m_lastPeriodic) > 10) {
        m_lastPeriodic = now;
        if (m_parts.periodic) m_parts.periodic();
    }
}

int CMmsMainTask::MmsMainLoop()
{
    if (mmsserver_init() != 0) {
        CallError(3986, 0, 100, "CMmsMainTask: mmsserver_init failed");
        P::printf("CMmsMainTask: mmsserver_init failed\n");
        return -1;
    }
    if (m_parts.initialised) m_parts.initialised();
    while (!m_stop && m_parts.serverRunning && !m_parts.serverRunning()) P::taskDelay(P::sysClkRateGet());
    if (m_stop) return 0;
    if (m_parts.serving) m_parts.serving();
    m_lastPeriodic = NowSeconds();
    while (!m_stop) {
        const int due = m_parts.nextWaitMs ? m_parts.nextWaitMs() : -1;
        RunOnce(due >= 0 && due < 1000 ? (due == 0 ? 1 : due) : 1000);
    }
    return 0;
}

void CMmsMainTask::TraceDiscarded()
{
    // The mapping drops what finds its queue full when the report arrives;
    // the main task names each run of drops once it serves the queue again.
    if (!m_parts.discarded) return;
    const std::uint64_t discarded = m_parts.discarded();
    if (discarded <= m_discardTraced) return;
    MmsCppApi_Trace(3, "Discarding %d messages\n", static_cast<int>(discarded - m_discardTraced));
    MmsCppApi_Trace(3, "messages discarded\n");
    m_discardTraced = discarded;
}

bool CMmsMainTask::PostUpdate(void* report)
{
    return P::write(m_updWrite, &report, sizeof report) == static_cast<long>(sizeof report);
}

bool CMmsMainTask::PostReport(void* block)
{
    return P::write(m_rptWrite, &block, sizeof block) == static_cast<long>(sizeof block);
}

bool CMmsMainTask::PostRequest(const SRequestMessage& m)
{
    return P::write(m_reqWrite, &m, sizeof m) == static_cast<long>(sizeof m);
}

void CMmsMainTask::ReadUpdPipe()
{
    void* report = nullptr;
    if (ReadOne(m_updRead, report, kPipes[0]) && m_parts.update) m_parts.update(report);
}

void CMmsMainTask::ReadRptPipe()
{
    void* block = nullptr;
    if (ReadOne(m_rptRead, block, kPipes[1]) && m_parts.report) m_parts.report(block);
}

void CMmsMainTask::ReadRequestPipe()
{
    SRequestMessage m{};
    if (ReadOne(m_reqRead, m, kPipes[3]) && m_parts.request) m_parts.request(m);
}

void CMmsMainTask::ReadFiletPipe()
{
    SFileResultMessage m{};
    if (!ReadOne(m_fileRead, m, kPipes[2]) || !m.indication) return;
    std::unique_ptr<SFileAnswer> answer(m.answer);
    MmsKit::Server::CIndication& ind = *m.indication;
    if (!answer) {
        m_server->RespondError(ind, Mms::ErrorClass::kFile, 9);
        return;
    }
    if (answer->errorClass != 0) {
        TraceFileError(ind.ServiceNumber(), answer->errorClass, answer->errorCode);
        m_server->RespondError(ind, answer->errorClass, answer->errorCode);
        return;
    }
    switch (ind.ServiceNumber()) {
    case Mms::Service::kFileOpen: m_server->RespondFileOpen(ind, answer->open); return;
    case Mms::Service::kFileRead: m_server->RespondFileRead(ind, answer->data, answer->moreFollows); return;
    case Mms::Service::kFileClose: m_server->RespondFileClose(ind); return;
    case Mms::Service::kFileDirectory: {
        Mms::SFileDirectoryResponse r;
        r.entries = std::move(answer->entries);
        m_server->RespondFileDirectory(ind, r);
        return;
    }
    default: m_server->RespondError(ind, Mms::ErrorClass::kService, 0); return;
    }
}

} // namespace MMS
