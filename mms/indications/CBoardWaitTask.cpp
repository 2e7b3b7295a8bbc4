#include "CBoardWaitTask.h"

#include "Sem.h"
#include "Slots.h"
#include "Stdio.h"
#include "Task.h"
#include "Tick.h"

namespace MMS {

namespace P = Platform;

namespace {
constexpr int kPriority = 105;
constexpr int kStack = 16384;
// An exchange under way when the task is ended may wait this long for the
// main board's answer before the task is deleted.
constexpr int kStopWaitSeconds = 2;
} // namespace

CBoardWaitTask::~CBoardWaitTask()
{
    if (m_task != P::TASK_ID_ERROR) {
        m_stop = true;
        P::semGive(m_signal);
        const int bound = kStopWaitSeconds * P::sysClkRateGet();
        for (int waited = 0; waited < bound && !m_ended.load(); ++waited) P::taskDelay(1);
        if (!m_ended.load()) P::taskDelete(m_task);
    }
    if (m_signal != 0) P::semDelete(m_signal);
}

int CBoardWaitTask::Start(std::function<void()> wake)
{
    m_wake = std::move(wake);
    m_signal = P::semBCreate(P::SEM_Q_FIFO, P::SEM_EMPTY);
    if (m_signal != 0)
        m_task = P::taskSpawn("tIEC8Wait", kPriority, P::VX_FP_TASK, kStack, &CBoardWaitTask::Task, this);
    if (m_task == P::TASK_ID_ERROR) {
        P::printf("ERROR (MMS_SESSION) - No task for the main board's answers (errno %d): tIEC8 waits for them\n",
                  P::errnoGet());
        return 1;
    }
    return 0;
}

std::uint32_t CBoardWaitTask::Run(std::function<void()> wait, std::function<void()> done)
{
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> l(m_lock);
        id = ++m_nextId;
        m_jobs.push_back({id, std::move(wait), std::move(done)});
    }
    P::semGive(m_signal);
    return id;
}

void CBoardWaitTask::Cancel(std::uint32_t id)
{
    std::lock_guard<std::mutex> l(m_lock);
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
        if (it->id == id) {
            m_jobs.erase(it);
            return;
        }
}

void CBoardWaitTask::RunDone()
{
    std::vector<std::function<void()>> done;
    {
        std::lock_guard<std::mutex> l(m_lock);
        done.swap(m_done);
    }
    for (auto& f : done) f();
}

void CBoardWaitTask::Task(void* self)
{
    auto* t = static_cast<CBoardWaitTask*>(self);
    while (!t->m_stop) {
        P::semTake(t->m_signal, P::WAIT_FOREVER);
        for (;;) {
            SJob job;
            {
                std::lock_guard<std::mutex> l(t->m_lock);
                if (t->m_stop || t->m_jobs.empty()) break;
                job = std::move(t->m_jobs.front());
                t->m_jobs.pop_front();
            }
            if (job.wait) job.wait();
            if (!job.done) continue;
            {
                std::lock_guard<std::mutex> l(t->m_lock);
                t->m_done.push_back(std::move(job.done));
            }
            if (t->m_wake) t->m_wake();
        }
    }
    t->m_ended = true;
}

} // namespace MMS
