#include "CMmsMainTask.h"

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
    const char* createError;
    const char* openError;
};

const SPipe kPipes[4] = {
    {"upd_pipe_to_main", 128, sizeof(void*), "ERROR (MMS_UPD) - Pipe2Main creation failed.",
     "ERROR (MMS_UPD) - Pipe2Main opening failed."},
    {"rpt_pipe_to_main", 256, sizeof(void*), "ERROR (MMS_REPORTS) - Pipe2Main creation failed.",
     "ERROR (MMS_REPORTS) - Pipe2Main opening failed."},
    {"filet_pipe_to_main", 64, sizeof(SFileResultMessage), "ERROR (MMS_FILET) - Pipe2Main creation failed.",
     "ERROR (MMS_FILET) - Pipe2Main opening failed."},
    {"request_pipe_to_main", 256, sizeof(SRequestMessage), "ERROR (MMS_REQUEST) - Pipe2Main creation failed.",
     "ERROR (MMS_REQUEST) - Pipe2Main opening failed."},
};

long NowSeconds() { return static_cast<long>(P::tick64Get() / static_cast<std::uint64_t>(P::sysClkRateGet())); }

template <typename T>
bool ReadOne(int fd, T& m, const char* prefix)
{
    long n = P::read(fd, &m, sizeof m);
    if (n == static_cast<long>(sizeof m)) return true;
    P::printf("%sPipe2Main read() returned %ld (errno %d)\n", prefix, n, P::errnoGet());
    return false;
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
    for (int i = 0; i < 4; ++i) {
        if (P::pipeDevCreate(kPipes[i].name, kPipes[i].messages, kPipes[i].bytes) != P::OK) {
            P::printf("%s\n", kPipes[i].createError);
            ClosePipes();
            return -1;
        }
        m_created[i] = true;
        *ends[i][0] = P::open(kPipes[i].name, P::O_RDONLY | P::O_NONBLOCK);
        *ends[i][1] = P::open(kPipes[i].name, P::O_WRONLY | P::O_NONBLOCK);
        if (*ends[i][0] < 0 || *ends[i][1] < 0) {
            P::printf("%s\n", kPipes[i].openError);
            ClosePipes();
            return -1;
        }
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
    m_parts.kit.maxAssociations = static_cast<std::size_t>(m_parts.transport.connections);
    m_parts.kit.maxTpduSize = m_parts.transport.maxTpduSize;
    m_server = std::make_unique<MmsKit::Server::CMmsServer>(m_parts.kit, *m_transport, m_timer, m_memory,
                                                            *m_parts.vmd, *m_parts.types, *m_parts.user);
    P::printf("\n Entering 'server' mode, hit ^c to exit ... ");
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
    int queued = 0;
    if (P::ioctl(m_updRead, P::FIONMSGS, &queued) == 0 && queued > 0) {
        for (int i = 0; i < queued; ++i) ReadUpdPipe();
    }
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
        P::printf("CMmsMainTask: mmsserver_init failed\n");
        return -1;
    }
    while (!m_stop && m_parts.serverRunning && !m_parts.serverRunning()) P::taskDelay(P::sysClkRateGet());
    if (m_stop) return 0;
    if (m_parts.serving) m_parts.serving();
    m_lastPeriodic = NowSeconds();
    while (!m_stop) RunOnce(1000);
    return 0;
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
    if (ReadOne(m_updRead, report, "ERROR (MMS_UPD) - ") && m_parts.update) m_parts.update(report);
}

void CMmsMainTask::ReadRptPipe()
{
    void* block = nullptr;
    if (ReadOne(m_rptRead, block, "ERROR (MMS_REPORTS) - ") && m_parts.report) m_parts.report(block);
}

void CMmsMainTask::ReadRequestPipe()
{
    SRequestMessage m{};
    if (ReadOne(m_reqRead, m, "ERROR (MMS_REQUEST) - ") && m_parts.request) m_parts.request(m);
}

void CMmsMainTask::ReadFiletPipe()
{
    SFileResultMessage m{};
    if (!ReadOne(m_fileRead, m, "ERROR (MMS_FILET) - ") || !m.indication) return;
    std::unique_ptr<SFileAnswer> answer(m.answer);
    MmsKit::Server::CIndication& ind = *m.indication;
    if (!answer) {
        m_server->RespondError(ind, Mms::ErrorClass::kFile, 9);
        return;
    }
    if (answer->errorClass != 0) {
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
