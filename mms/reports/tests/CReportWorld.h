// A small MMS server with report control blocks for the report tests: one
// logical device "LD0", a logical node "GGIO1" with four data objects, a data
// set "DS1" of them, a URCB "LLN0$RP$urcb01" and a BRCB "LLN0$BR$brcb01",
// the kit's plain TCP port, a service thread that plays "tIEC8" (kit, then
// one report-pipe message per pass), and a timer thread that plays the
// timer task.
#pragma once

#include "CMmsServer.h"
#include "CTcpServerPort.h"
#include "RcbTestModel.h"
#include "mvl61850_rpt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace MmsReports::Test {

using namespace MmsKit;

inline std::uint32_t TickMs()
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Loopback addresses of this process: 127.x.y.1 and 127.x.y.2.
inline std::string TestAddress(int host)
{
    unsigned pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string(20 + pid % 200) + "." + std::to_string((pid / 200) % 250) + "." +
           std::to_string(host);
}

class CTimers {
public:
    struct STimer : IRptTimer {
        CTimers* owner = nullptr;
        int kind = 0;
        RptTimerCallback cb = nullptr;
        RptCtrl* rpt = nullptr;
        bool running = false;
        std::uint32_t due = 0;
        void Start(std::uint32_t ms) override
        {
            std::lock_guard<std::mutex> l(owner->m_lock);
            running = true;
            due = TickMs() + ms;
        }
        void Stop() override
        {
            std::lock_guard<std::mutex> l(owner->m_lock);
            running = false;
        }
        bool IsRunning() const override
        {
            std::lock_guard<std::mutex> l(owner->m_lock);
            return running;
        }
        ~STimer() override
        {
            std::lock_guard<std::mutex> l(owner->m_lock);
            std::erase(owner->m_timers, this);
        }
    };
    CTimers()
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                std::vector<STimer*> fire;
                {
                    std::lock_guard<std::mutex> l(m_lock);
                    std::uint32_t now = TickMs();
                    for (STimer* t : m_timers)
                        if (t->running && static_cast<std::int32_t>(now - t->due) >= 0) {
                            t->running = false;
                            fire.push_back(t);
                        }
                    // Callbacks run with the table locked so that no timer is
                    // deleted under them.
                    for (STimer* t : fire) t->cb(t->kind, t->rpt);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~CTimers()
    {
        m_stop = true;
        m_thread.join();
    }
    IRptTimer* Create(int kind, RptTimerCallback cb, RptCtrl* rpt)
    {
        auto* t = new STimer;
        t->owner = this;
        t->kind = kind;
        t->cb = cb;
        t->rpt = rpt;
        std::lock_guard<std::mutex> l(m_lock);
        m_timers.push_back(t);
        return t;
    }

private:
    std::mutex m_lock;
    std::vector<STimer*> m_timers;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class CReportWorld {
public:
    std::vector<std::string> errors;   // CallError texts
    std::vector<std::string> trace;    // debug trace lines
    std::vector<std::string> mmsTrace; // MMS trace lines (level 1), under m_traceLock
    std::mutex m_traceLock;
    std::vector<int> diagCodes;        // diagnosis updates (id 7 for every block)
    RptCtrl* urcb = nullptr;
    RptCtrl* brcb = nullptr;
    SVariable* ggio = nullptr;

    explicit CReportWorld(const std::string& address, std::uint32_t bufTm = 0, std::uint32_t intgPd = 0)
        : m_limits(Limits()), m_vmd(m_limits), m_types(200)
    {
        SRcbModel model = BuildRcbModel(m_vmd, m_types, m_ggio, sizeof m_ggio, m_lln0, sizeof m_lln0);
        ggio = model.ggio;
        SNamedVariableList* ds = model.dataSet;

        Server::SServerConfig cfg;
        cfg.log = [](const char*) {};
        m_server = std::make_unique<Server::CMmsServer>(cfg, m_port, m_kitTimer, m_memory, m_vmd, m_types, m_user);
        m_brcbMemory.assign(kBrcbMemorySize, 0);
        SRptEnv env;
        env.server = m_server.get();
        env.vmd = &m_vmd;
        env.types = &m_types;
        env.createTimer = [this](int kind, RptTimerCallback cb, RptCtrl* rpt) { return m_timers.Create(kind, cb, rpt); };
        env.pipeWrite = [this](const void* msg, std::size_t len) {
            std::lock_guard<std::mutex> l(m_pipeLock);
            if (m_pipe.size() >= 256 || len != sizeof(RptCtrl*)) return -1;
            RptCtrl* r = nullptr;
            std::memcpy(&r, msg, sizeof r);
            m_pipe.push_back(r);
            return static_cast<int>(len);
        };
        env.callError = [this](int id, const char* text) { errors.push_back(std::to_string(id) + " " + text); };
        env.debugTrace = [this](const char* line) { trace.emplace_back(line); };
        // The MMS trace also runs in the timer thread.
        env.mmsTraceEnabled = [](unsigned level) { return level <= 1; };
        env.mmsTrace = [this](const char* line) {
            std::lock_guard<std::mutex> l(m_traceLock);
            mmsTrace.emplace_back(line);
        };
        env.diagRegister = [](const RptCtrl*) { return 7; };
        env.diagUpdate = [this](int id, int code, const RptCtrl*) { diagCodes.push_back(id == 7 ? code : -1); };
        env.tickMs = TickMs;
        env.utcNow = [](std::int64_t& s, std::uint32_t& ms) {
            auto now = std::chrono::system_clock::now().time_since_epoch();
            auto total = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
            s = total / 1000;
            ms = static_cast<std::uint32_t>(total % 1000);
        };
        env.brcbMemory = m_brcbMemory.data();
        mvl61850_rpt_setup(env);
        mvlu_rpt_install_leaves(*m_server, {}, {});
        // OptFlds: sequence-number, report-time-stamp, reason, data-set-name,
        // buffer-overflow, entryID, conf-revision.
        const std::uint8_t opt[2] = {0x7B, 0x80};
        const std::uint8_t trg = 0x40 | 0x20 | 0x08 | 0x04;   // dchg, qchg, integrity, GI
        urcb = mvl61850_rcb_create("LD0/LLN0$RP$urcb01", nullptr, model.lln0, RCB_TYPE_IEC_URCB, 1, "urcb01",
                                   ds, opt, bufTm, trg, intgPd, 1, nullptr, 0);
        if (urcb && mvl61850_rcb_init(urcb) != 0) urcb = nullptr;
        brcb = mvl61850_rcb_create("LD0/LLN0$BR$brcb01", nullptr, model.lln0, RCB_TYPE_IEC_BRCB, 1, "brcb01",
                                   ds, opt, bufTm, trg, intgPd, 1, nullptr, 1.0f);
        if (brcb && mvl61850_rcb_init(brcb) != 0) brcb = nullptr;
        if (m_port.Listen(address, 0) != 0) return;
        m_thread = std::thread([this] { Run(); });
    }
    ~CReportWorld()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        mvl61850_rpt_destroy_all();
    }
    std::uint16_t Port() const { return m_port.Port(); }

    // Runs f on the service thread and waits for it.
    void Sync(std::function<void()> f)
    {
        std::unique_lock<std::mutex> l(m_lock);
        bool done = false;
        m_jobs.push_back([&] {
            f();
            std::lock_guard<std::mutex> g(m_doneLock);
            done = true;
            m_doneCv.notify_all();
        });
        l.unlock();
        std::unique_lock<std::mutex> g(m_doneLock);
        m_doneCv.wait_for(g, std::chrono::seconds(5), [&] { return done; });
    }

    // A value change of GGIO1.ST.Ind<member+1>.stVal, delivered as the data
    // mapping does: through the report entries of both blocks, then flushed.
    void ChangeStVal(std::size_t member, bool value, std::uint8_t trgOps = 0x02)
    {
        Sync([&] {
            m_ggio[member * StSize()] = value ? 1 : 0;
            for (RptCtrl* r : {urcb, brcb}) {
                MMS::CMmsReportEntry e(r, static_cast<std::uint16_t>(member), 0);
                if (e.ValueChange(trgOps, r->members[member].element + 1)) e.Flush();
            }
        });
    }
    static std::size_t StSize() { return kIndSize; }

    SVariable* FindVar(const char* item) { return m_vmd.FindVariable(Scope::Domain, m_vmd.FindDomain("LD0"), item); }

private:
    static SKitLimits Limits()
    {
        SKitLimits l;
        l.ApplyDefaults();
        return l;
    }
    void Run()
    {
        while (!m_stop) {
            {
                std::lock_guard<std::mutex> l(m_lock);
                for (auto& j : m_jobs) j();
                m_jobs.clear();
            }
            bool worked = false;
            for (int i = 0; i < 64 && m_server->Service(); ++i) worked = true;
            RptCtrl* r = nullptr;
            {
                std::lock_guard<std::mutex> l(m_pipeLock);
                if (!m_pipe.empty()) {
                    r = m_pipe.front();
                    m_pipe.pop_front();
                }
            }
            if (r) {
                mvl61850_rpt_service(r);
                worked = true;
            }
            if (!worked) m_port.Wait(2);
        }
    }

    class CTimerPort : public Server::ITimerPort {
    public:
        std::uint32_t NowMs() override { return TickMs(); }
    };
    class CMemory : public Server::IMemoryPort {
    public:
        void* Alloc(Server::MemContext, std::size_t size) override { return ::operator new(size, std::nothrow); }
        void Free(Server::MemContext, void* block) override { ::operator delete(block); }
    };

    SKitLimits m_limits;
    CVmd m_vmd;
    CTypeRegistry m_types;
    CTimerPort m_kitTimer;
    CMemory m_memory;
    Server::IServerUser m_user;
    Client::CTcpServerPort m_port;
    std::unique_ptr<Server::CMmsServer> m_server;
    std::vector<std::uint8_t> m_brcbMemory;
    CTimers m_timers;
    std::uint8_t m_ggio[4 * 17];
    std::uint8_t m_lln0[1024];
    std::mutex m_lock, m_pipeLock, m_doneLock;
    std::condition_variable m_doneCv;
    std::deque<RptCtrl*> m_pipe;
    std::vector<std::function<void()>> m_jobs;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace MmsReports::Test
