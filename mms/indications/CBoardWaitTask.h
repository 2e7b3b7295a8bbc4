// Task "tIEC8Wait": runs the MMS server's exchanges that wait for the main
// board's answer (an association's session open, up to 10 s; its close; the
// setting-group poll), so that "tIEC8" never waits for the main board. Each
// job's second part runs in "tIEC8" again, which takes the finished jobs
// with RunDone after the task's wake.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace MMS {

class CBoardWaitTask {
public:
    CBoardWaitTask() = default;
    // Ends the task (a bounded wait for the exchange it is in); finished
    // and queued jobs are dropped.
    ~CBoardWaitTask();
    CBoardWaitTask(const CBoardWaitTask&) = delete;
    CBoardWaitTask& operator=(const CBoardWaitTask&) = delete;

    // Spawns the task; wake is called from it after each job that has a
    // second part. 0, or 1 after a console line.
    int Start(std::function<void()> wake);

    // From "tIEC8", never waiting: runs wait in the task, then done (when
    // given) in "tIEC8". The job's id, for Cancel.
    std::uint32_t Run(std::function<void()> wait, std::function<void()> done);
    // Drops a job whose turn has not come yet (neither part runs); one
    // under way or finished runs to its end.
    void Cancel(std::uint32_t id);
    // In "tIEC8": the second parts of the jobs finished since the last
    // call, in their order.
    void RunDone();

private:
    struct SJob {
        std::uint32_t id;
        std::function<void()> wait, done;
    };
    static void Task(void* self);

    std::function<void()> m_wake;
    std::mutex m_lock;
    std::deque<SJob> m_jobs;
    std::vector<std::function<void()>> m_done;
    std::uint32_t m_nextId = 0;
    std::intptr_t m_signal = 0;     // given when a job is queued
    std::intptr_t m_task = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
};

} // namespace MMS
