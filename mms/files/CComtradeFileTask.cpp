#include "CComtradeFileTask.h"

#include "CallError.h"
#include "IoLib.h"
#include "MsgQ.h"
#include "Slots.h"
#include "Stdio.h"
#include "Task.h"
#include "Tick.h"

#include "MmsCppApi.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace MMS {

namespace P = Platform;
namespace Mms = MmsKit::Mms;

namespace {
constexpr int kQueueLength = 256;
constexpr int kPriority = 105;
constexpr int kStack = 16384;
constexpr int kStopWaitSeconds = 2;
std::atomic<bool> g_fileTrace{false};
} // namespace

bool MmsFileTransferTraceOn() { return g_fileTrace.load(); }

bool MmsToggleFileTransferTrace()
{
    bool was = g_fileTrace.load();
    while (!g_fileTrace.compare_exchange_weak(was, !was)) {
    }
    return !was;
}

void MmsFileTrace(const char* format, ...)
{
    if (!g_fileTrace.load()) return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    MmsCppApi_Trace(0, "%s", text);
}

CComtradeFileTask::~CComtradeFileTask()
{
    // Deleting a task only ends it at its next kernel call, which may come
    // after this object is gone: the task is asked to leave its loop and
    // given a bounded time to do so; only one that does not is deleted.
    if (m_task != P::TASK_ID_ERROR) {
        bool ended = false;
        if (Post({3, nullptr, 0})) {
            const int bound = kStopWaitSeconds * P::sysClkRateGet();
            for (int waited = 0; waited < bound && !(ended = m_ended.load()); ++waited) P::taskDelay(1);
        }
        if (!ended) P::taskDelete(m_task);
    }
    if (m_queue != 0) P::msgQDelete(m_queue);
}

int CComtradeFileTask::Start()
{
    m_queue = P::msgQCreate(kQueueLength, sizeof(SQueueMessage), 0);
    if (m_queue == 0) {
        const int error = P::errnoGet();
        CallError(2815, 0, 100, "MMS: msgQCreate failed for FileTransfer. Errno: %d.", error);
        P::printf("ERROR (MMS_FILETRANSFER) - MMS: msgQCreate failed for FileTransfer. Errno: %d.\n", error);
        return 1;
    }
    m_task = P::taskSpawn("tIEC8Filt", kPriority, P::VX_FP_TASK, kStack, &CComtradeFileTask::Task, this);
    if (m_task == P::TASK_ID_ERROR) {
        const int error = P::errnoGet();
        CallError(2816, 0, 100, "MMS: taskSpawn failed for FileTransfer. Errno: %d.", error);
        P::printf("ERROR (MMS_FILETRANSFER) - MMS: taskSpawn failed for FileTransfer. Errno: %d.\n", error);
        return 1;
    }
    return 0;
}

bool CComtradeFileTask::Post(const SQueueMessage& m)
{
    return m_queue != 0 && P::msgQSend(m_queue, &m, sizeof m, P::NO_WAIT, 0) == P::OK;
}

bool CComtradeFileTask::PostIndication(MmsKit::Server::CIndication& ind, std::uint32_t maxRead)
{
    return Post({0, &ind, maxRead});
}

std::uint32_t CComtradeFileTask::MaxReadFor(std::int32_t maxPduSize)
{
    // Room for the response's invoke id, tags and lengths.
    constexpr std::int32_t kOverhead = 32;
    constexpr std::int32_t kLargest = 8192;
    std::int32_t n = maxPduSize - kOverhead;
    return static_cast<std::uint32_t>(n < 1 ? 1 : (n > kLargest ? kLargest : n));
}
bool CComtradeFileTask::PostRelease() { return Post({1, nullptr, 0}); }
bool CComtradeFileTask::PostSessionDestroy(std::uint32_t session) { return Post({2, nullptr, session}); }

void CComtradeFileTask::Task(void* self)
{
    auto* t = static_cast<CComtradeFileTask*>(self);
    for (;;) {
        SQueueMessage m{};
        int n = P::msgQReceive(t->m_queue, &m, sizeof m, t->WaitTicks());
        if (n == static_cast<int>(sizeof m) && m.kind == 3) {
            t->m_ended = true;
            return;
        }
        if (n == static_cast<int>(sizeof m)) t->Handle(m);
        else if (!t->HoldExpired()) {
            const int error = P::errnoGet();
            CallError(2817, 0, 100, "MMS: msgQReceive returned %d (errno %d)", n, error);
            P::printf("ERROR (MMS_FILETRANSFER) - msgQReceive returned %d (errno %d)\n", n, error);
            if (n < 0) P::taskDelay(60);
        }
        if (t->HoldExpired()) {
            MmsFileTrace("INFO (MMS_FILETRANSFER) - Timer timed out after %d seconds!", t->m_holdMs / 1000);
            t->m_transfer.Release();
        }
        t->NoteHolder();
    }
}

void CComtradeFileTask::NoteHolder()
{
    const std::uintptr_t holder = m_transfer.Holder();
    if (holder != 0 && holder != m_holder.load())
        m_holdEnd = P::tick64Get() + static_cast<std::uint64_t>(m_holdMs) * P::sysClkRateGet() / 1000 + 1;
    m_holder = holder;
}

int CComtradeFileTask::WaitTicks() const
{
    if (m_holder.load() == 0) return P::WAIT_FOREVER;
    const std::uint64_t now = P::tick64Get();
    return now >= m_holdEnd ? P::NO_WAIT : static_cast<int>(m_holdEnd - now);
}

bool CComtradeFileTask::HoldExpired() const { return m_holder.load() != 0 && P::tick64Get() >= m_holdEnd; }

void CComtradeFileTask::Handle(const SQueueMessage& m)
{
    if (m.kind == 1) {
        MmsFileTrace("INFO (MMS_FILETRANSFER) - Release fault record request received (timeout/disconnect)");
        m_transfer.Release();
        return;
    }
    if (m.kind == 2) {
        const int session = static_cast<int>(m.value);
        MmsFileTrace("INFO (MMS_FILETRANSFER) - Session destroy request received for session %d", session);
        if (m_closeSession) m_closeSession(m.value);
        MmsFileTrace("INFO (MMS_FILETRANSFER) - Session %d successfully destroyed", session);
        return;
    }
    if (m.kind != 0 || !m.object) return;
    auto* ind = static_cast<MmsKit::Server::CIndication*>(m.object);
    const int conn = ind->Connection();
    std::uint32_t session = m_sessionOf ? m_sessionOf(conn) : 0;
    const int traced = static_cast<int>(session);
    auto* answer = new (std::nothrow) SFileAnswer;
    if (!answer) {
        // Without room for the answer the main task answers "insufficient
        // space" (class 11, code 9) from the empty answer.
        const int id = ind->ServiceNumber() == Mms::Service::kFileDirectory ? 2850
                       : ind->ServiceNumber() == Mms::Service::kFileOpen    ? 2851
                                                                            : 2853;
        CallError(id, 0, 100, "MMS: resp_info could not be allocated");
        P::printf("ERROR (MMS_FILETRANSFER) - resp_info could not be allocated for session %d\n", traced);
        SFileResultMessage out{0, ind, nullptr};
        P::write(m_resultPipe, &out, sizeof out);
        return;
    }
    if (ind->Orphaned()) {
        MmsFileTrace("INFO (MMS_FILETRANSFER) - Client with session: %d already disconnected", traced);
        answer->errorClass = Mms::ErrorClass::kFile;
        answer->errorCode = 0;
    } else {
        switch (ind->ServiceNumber()) {
        case Mms::Service::kFileDirectory: {
            const std::string pattern = ind->fileDirectory.fileSpec.value_or("");
            MmsFileTrace("INFO (MMS_FILETRANSFER) - FileDirectory Indication received: %s for session %d",
                         pattern.c_str(), traced);
            *answer = m_transfer.Directory(session, pattern, ind->fileDirectory.continueAfter.value_or(""));
            break;
        }
        case Mms::Service::kFileOpen:
            MmsFileTrace("INFO (MMS_FILETRANSFER) - FileOpen Indication received: %s for session %d",
                         ind->fileOpen.fileName.c_str(), traced);
            *answer = m_transfer.Open(Holder(conn), session, ind->fileOpen.fileName, ind->fileOpen.initialPosition);
            break;
        case Mms::Service::kFileRead:
            MmsFileTrace("INFO (MMS_FILETRANSFER) - FileRead Indication received: 0x%x for session %d",
                         static_cast<unsigned>(ind->frsmId), traced);
            *answer = m_transfer.Read(Holder(conn), ind->frsmId, m.value);
            break;
        case Mms::Service::kFileClose:
            MmsFileTrace("INFO (MMS_FILETRANSFER) - FileClose Indication received: 0x%x for session %d",
                         static_cast<unsigned>(ind->frsmId), traced);
            *answer = m_transfer.Close(Holder(conn), ind->frsmId);
            break;
        default: answer->errorClass = Mms::ErrorClass::kService; break;
        }
    }
    NoteHolder();
    SFileResultMessage out{0, ind, answer};
    long w = P::write(m_resultPipe, &out, sizeof out);
    if (w != static_cast<long>(sizeof out)) {
        const int error = P::errnoGet();
        CallError(2829, 0, 100, "Pipe2Main write() returned %ld (errno %d)", w, error);
        P::printf("ERROR (MMS_FILETRANSFER) - Pipe2Main write() returned %ld (errno %d)\n", w, error);
        delete answer;
    }
}

} // namespace MMS
