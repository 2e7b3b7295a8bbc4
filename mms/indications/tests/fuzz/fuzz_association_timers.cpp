// Associations start and end while their cyclic session timers expire: the
// association sessions over the session manager (with a stand-in main
// board), the module's timers and a tick task of their own. Each input byte
// is a step; a step that needs an argument takes the next byte:
//   0  an association starts: a session opened and its refresh timer
//      started, cyclic, with 20 to 160 ms (argument bit 7: the module's
//      15000 ms)
//   1  the association of the argument ends (on this task)
//   2  the association of the argument ends on the file task
//   3  1 to 16 ticks for the tick task, not waited for
//   4  wait until the tick task has run the ticks given
//   5  the main board answers the next open with no session
//   6  the main board ends the session of the argument by itself
// At the end of an input every association ends (half of them on the file
// task); no timer is then left queued and no session held, and nothing a
// closed association owned is touched again (the sanitizers see that).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "CAcsiAssociationSessions.h"
#include "CSessionManager.h"
#include "CTimerControl.h"
#include "InProcessHost.h"
#include "SessionMessages.h"

namespace {

// The main board's session manager: every open gets a new id unless the
// input refuses it; every close succeeds.
class CBoardSessions : public CSessionManager {
public:
    CBoardSessions() { AllocateInitially(); }
    int Initialize() override { return 0; }
    std::atomic<bool> m_RefuseNext{false};

protected:
    bool Exchange(ComMessages::CComMessage&, ComMessages::CComMessage& response, int) override
    {
        auto* answer = dynamic_cast<SessionManager::CByteWordByte*>(&response);
        if (answer == nullptr) return false;
        if (response.GetMessageId() == SessionManager::kOpenSessionResponse) {
            answer->m_First = m_RefuseNext.exchange(false) ? 0 : 1;
            answer->m_Word = m_NextId.fetch_add(1);
        } else {
            answer->m_First = 1;  // valid, closed
            answer->m_Last = 1;
        }
        return true;
    }
    bool Post(ComMessages::CComMessage&) override { return true; }
    uint8_t GetHandlerType() override { return 3; }
    ComMessages::CComMessage* ExchangeAndAwait(ComMessages::CComMessage&, uint32_t, uint8_t, int,
                                               bool& failedToWait) override
    {
        failedToWait = true;
        return nullptr;
    }

private:
    std::atomic<uint32_t> m_NextId{1};
};

// A task that runs a job at a time, in order, and says when it is idle.
class CWorker {
public:
    explicit CWorker(bool ticks) : m_Ticks(ticks), m_Thread([this] { Run(); }) { m_Thread.detach(); }
    void Add(std::uint32_t item)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Items.push_back(item);
        }
        m_Wake.notify_one();
    }
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Idle.wait(lock, [this] { return m_Items.empty() && !m_Busy; });
    }
    MMS::CAcsiAssociationSessions* m_Sessions = nullptr;

private:
    void Run()
    {
        for (;;) {
            std::uint32_t item = 0;
            {
                std::unique_lock<std::mutex> lock(m_Lock);
                m_Busy = false;
                m_Idle.notify_all();
                m_Wake.wait(lock, [this] { return !m_Items.empty(); });
                item = m_Items.front();
                m_Items.pop_front();
                m_Busy = true;
            }
            if (m_Ticks) {
                for (std::uint32_t i = 0; i < item; ++i) RCTimerControl::CTimerControl::GetInstance().ProcessTick();
            } else {
                m_Sessions->Close(item);
            }
        }
    }
    bool m_Ticks;
    std::mutex m_Lock;
    std::condition_variable m_Wake, m_Idle;
    std::deque<std::uint32_t> m_Items;
    bool m_Busy = true;
    std::thread m_Thread;
};

struct SWorld {
    SWorld()
    {
        Host::BindInProcess();
        RCTimerControl::CTimerControl::GetInstance().SetMsPerTick(20);  // as the tick task sets it
        files.m_Sessions = &sessions;
    }
    CBoardSessions board;
    MMS::CAcsiAssociationSessions sessions{board};
    CWorker tick{true};
    CWorker files{false};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SWorld* world = new SWorld;  // lives for the process: its tasks never end
    std::vector<std::uint32_t> open;
    auto take = [&](std::size_t& at) -> std::uint8_t { return at < size ? data[at++] : 0; };
    auto pick = [&](std::size_t& at) -> std::uint32_t {
        if (open.empty()) return 0;
        const std::size_t index = take(at) % open.size();
        const std::uint32_t session = open[index];
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(index));
        return session;
    };
    for (std::size_t at = 0; at < size && at < 512;) {
        switch (take(at) % 7) {
        case 0: {
            const std::uint8_t arg = take(at);
            if (open.size() >= CSessionManager::kSlots) break;
            const std::uint32_t session = world->sessions.Open("IEC61850-8-1", 30000);
            if (session == 0) break;
            world->sessions.StartRefresh(session, (arg & 0x80) != 0 ? 15000 : 20u * (1 + arg % 8));
            open.push_back(session);
            break;
        }
        case 1:
            if (std::uint32_t session = pick(at)) world->sessions.Close(session);
            break;
        case 2:
            if (std::uint32_t session = pick(at)) world->files.Add(session);
            break;
        case 3:
            world->tick.Add(1 + take(at) % 16);
            break;
        case 4:
            world->tick.WaitIdle();
            break;
        case 5:
            world->board.m_RefuseNext = true;
            break;
        case 6:
            if (!open.empty()) world->board.ReleaseSession(open[take(at) % open.size()]);
            break;
        }
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (i % 2 == 0) world->sessions.Close(open[i]);
        else world->files.Add(open[i]);
    }
    world->files.WaitIdle();
    world->tick.WaitIdle();
    world->board.m_RefuseNext = false;
    if (RCTimerControl::CTimerControl::GetInstance().GetQueuedCount() != 0 || world->board.CountUsed() != 0)
        std::abort();
    return 0;
}
