// A kit-only MMS server for tests: a small static model (one logical
// device "LD0" with a logical node "GGIO1", a VMD variable, a data set and a
// journal), the plain TCP port and a service thread.
#pragma once

#include "CMmsServer.h"
#include "CTcpServerPort.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace MmsKit::KitTest {

// A loopback address of this process (n 0 to 3): the kit tests of several
// processes and build trees run at once, each on addresses of its own.
inline std::string ProcessAddress(int n)
{
    const unsigned pid = static_cast<unsigned>(::getpid());
    return "127.7." + std::to_string((pid >> 6) & 0xFF) + "." +
           std::to_string(((pid & 0x3F) << 2) + static_cast<unsigned>(n));
}

class CSteadyTimer : public Server::ITimerPort {
public:
    std::uint32_t NowMs() override
    {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

class CHeapMemory : public Server::IMemoryPort {
public:
    void* Alloc(Server::MemContext, std::size_t size) override { return ::operator new(size, std::nothrow); }
    void Free(Server::MemContext, void* block) override { ::operator delete(block); }
};

// Answers the file services from one in-memory file "/COMTRADE/REC00001.cfg".
class CTestUser : public Server::IServerUser {
public:
    std::vector<std::uint8_t> file;
    std::function<bool(Server::CMmsServer&, Server::CIndication&)> hook;   // test override: true when handled
    // When set, every indication and association hook goes to it.
    Server::IServerUser* forward = nullptr;

    int AssociateInd(Server::CMmsServer& s, int conn, const Server::SAssociateInfo& info) override
    {
        return forward ? forward->AssociateInd(s, conn, info) : 0;
    }
    void AssociateGivenUp(Server::CMmsServer& s, int conn) override
    {
        if (forward) forward->AssociateGivenUp(s, conn);
    }
    void DisconnectInd(Server::CMmsServer& s, int conn) override
    {
        if (forward) forward->DisconnectInd(s, conn);
    }
    void Indication(Server::CMmsServer& s, Server::CIndication& ind) override
    {
        if (forward) {
            forward->Indication(s, ind);
            return;
        }
        if (hook && hook(s, ind)) return;
        using namespace Mms;
        switch (ind.ServiceNumber()) {
        case Service::kFileDirectory: {
            SFileDirectoryResponse r;
            r.entries.push_back({"/COMTRADE/REC00001.cfg", {static_cast<std::uint32_t>(file.size()), true, 1700000000}});
            s.RespondFileDirectory(ind, r);
            return;
        }
        case Service::kFileOpen:
            if (ind.fileOpen.fileName != "/COMTRADE/REC00001.cfg") {
                s.RespondError(ind, ErrorClass::kFile, 7);
                return;
            }
            m_pos = 0;
            s.RespondFileOpen(ind, {7, {static_cast<std::uint32_t>(file.size()), true, 1700000000}});
            return;
        case Service::kFileRead: {
            std::size_t n = std::min<std::size_t>(300, file.size() - m_pos);
            std::span<const std::uint8_t> part(file.data() + m_pos, n);
            m_pos += n;
            s.RespondFileRead(ind, part, m_pos < file.size());
            return;
        }
        case Service::kFileClose: s.RespondFileClose(ind); return;
        case Service::kIdentify: s.RespondIdentify(ind, {"ORVANTA", "MMSKIT", "1.0"}); return;
        case Service::kGetCapabilityList:
            s.RespondCapabilityList(ind, {{"SampleCapability_0", "SampleCapability_1", "SampleCapability_2",
                                           "SampleCapability_3"},
                                          false});
            return;
        default: s.RespondDefault(ind); return;
        }
    }

private:
    std::size_t m_pos = 0;
};

class CTestServer {
public:
    // GGIO1 memory layout (packed): ST.Ind.stVal bool @0, ST.Ind.q bits13 (i16+2) @1,
    // ST.Ind.t utc @5, MX.AnIn.mag.f float @17, MX.AnIn.cnt long @21, CF.name vstring32 @25.
    static constexpr const char* kGgioType =
        "{(ST){(Ind){(stVal)Bool,(q)Bvstring13,(t)Utctime}},(MX){(AnIn){(mag){(f)Float},(cnt)Long}},"
        "(CF){(name)Vstring32}}";

    explicit CTestServer(const std::string& address, std::size_t maxAssociations = 4,
                         std::uint32_t unassociatedTimeoutMs = 2000, std::uint32_t handshakeStepMs = 500,
                         const std::function<void(Server::SServerConfig&)>& configure = nullptr)
        : m_limits(MakeLimits()), m_vmd(m_limits), m_types(100)
    {
        std::uint32_t ggio = 0, temp = 0;
        m_types.CreateFromText(kGgioType, "GGIO_T", ggio);
        m_types.CreateFromText("Short", "I16_T", temp);
        SDomain* ld = m_vmd.AddDomain("LD0", 100, 10, 2, true);
        std::memset(m_ggio, 0, sizeof m_ggio);
        m_ggioVar = m_vmd.AddVariable(MmsKit::Scope::Domain, ld, "GGIO1", ggio, m_types, m_ggio, sizeof m_ggio, true);
        m_ggioVar->logicalNode = true;
        m_vmd.AddVariable(MmsKit::Scope::Vmd, nullptr, "Temperature", temp, m_types, m_temp, sizeof m_temp, true);
        std::uint32_t arr = 0, blob = 0;
        m_types.CreateFromText("[4:Long]", "ARR_T", arr);
        m_types.CreateFromText("Ostring1500", "BLOB_T", blob);
        std::memset(m_arr, 0, sizeof m_arr);
        for (std::size_t i = 0; i < sizeof m_blob; ++i) m_blob[i] = static_cast<std::uint8_t>(i);
        m_vmd.AddVariable(MmsKit::Scope::Domain, ld, "ARR1", arr, m_types, m_arr, sizeof m_arr, true);
        m_vmd.AddVariable(MmsKit::Scope::Domain, ld, "Blob", blob, m_types, m_blob, sizeof m_blob, true);
        // A report control block and a controllable object, for clients that
        // enable reports and operate controls.
        std::uint32_t lln0 = 0, cswi = 0;
        m_types.CreateFromText("{(RP){(urcb01){(RptEna)Bool}}}", "LLN0_T", lln0);
        m_types.CreateFromText("{(CO){(Pos){(Oper){(ctlVal)Bool,(origin){(orCat)Byte,(orIdent)OVstring64},"
                               "(ctlNum)Ubyte,(T)Utctime,(Test)Bool,(Check)Bstring2}}}}",
                               "CSWI_T", cswi);
        std::memset(m_lln0, 0, sizeof m_lln0);
        std::memset(m_cswi, 0, sizeof m_cswi);
        m_vmd.AddVariable(MmsKit::Scope::Domain, ld, "LLN0", lln0, m_types, m_lln0, sizeof m_lln0, true)->logicalNode = true;
        m_vmd.AddVariable(MmsKit::Scope::Domain, ld, "CSWI1", cswi, m_types, m_cswi, sizeof m_cswi, true)->logicalNode = true;
        std::vector<MmsKit::SObjectName> members{{MmsKit::Scope::Domain, "LD0", "GGIO1$MX$AnIn"},
                                                 {MmsKit::Scope::Domain, "LD0", "GGIO1$ST$Ind"}};
        m_vmd.AddList(MmsKit::Scope::Domain, ld, "DS1", members, false, true);
        journal = m_vmd.AddJournal(ld, "LOG1", true);
        journal->entries.resize(3);
        Server::SServerConfig cfg;
        cfg.maxAssociations = maxAssociations;
        cfg.connectRequestTimeoutMs = unassociatedTimeoutMs;
        cfg.initiateTimeoutMs = unassociatedTimeoutMs;
        cfg.handshakeStepMs = handshakeStepMs;
        cfg.log = [this](const char* line) {
            std::lock_guard<std::mutex> l(m_logLock);
            log.emplace_back(line);
        };
        if (configure) configure(cfg);
        m_server = std::make_unique<Server::CMmsServer>(cfg, m_port, m_timer, m_memory, m_vmd, m_types, user);
        if (m_port.Listen(address, 0) != 0) return;
        m_thread = std::thread([this] { Run(); });
    }
    ~CTestServer()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    std::uint16_t Port() const { return m_port.Port(); }
    // Runs f on the service thread (the only one that may touch the kit).
    void OnServiceThread(std::function<void(Server::CMmsServer&)> f)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_jobs.push_back(std::move(f));
    }
    // Sends one InformationReport "RPT" to every association.
    void ReportToAll(std::int64_t value)
    {
        OnServiceThread([value](Server::CMmsServer& s) {
            Mms::SVariableAccess va;
            va.isListName = true;
            va.listName = {Mms::Scope::Vmd, "", "RPT"};
            for (int conn = 0; conn < 8; ++conn)
                if (s.IsAssociated(conn))
                    s.SendInformationReport(conn, va, [value](CBerWriter& w) {
                        Mms::EncodeAccessResult(w, {true, 0, Mms::SMmsData::Text("urcb01")});
                        Mms::EncodeAccessResult(w, {true, 0, Mms::SMmsData::Int(value)});
                    });
        });
    }
    void Sync(std::function<void(Server::CMmsServer&)> f)
    {
        std::atomic<bool> done{false};
        OnServiceThread([&](Server::CMmsServer& s) {
            f(s);
            done = true;
        });
        for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    CTestUser user;
    std::uint8_t m_ggio[64];
    std::uint8_t m_temp[2] = {0x2A, 0};
    std::uint8_t m_arr[16];
    std::uint8_t m_blob[1500];
    std::uint8_t m_lln0[1];     // RP.urcb01.RptEna
    std::uint8_t m_cswi[100];   // CO.Pos.Oper, ctlVal first
    SVariable* m_ggioVar = nullptr;
    SJournal* journal = nullptr;
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> l(m_logLock);
        return log;
    }

private:
    static SKitLimits MakeLimits()
    {
        SKitLimits l;
        l.maxJournals = 4;
        l.ApplyDefaults();
        return l;
    }
    void Run()
    {
        while (!m_stop) {
            {
                std::lock_guard<std::mutex> l(m_lock);
                for (auto& j : m_jobs) j(*m_server);
                m_jobs.clear();
            }
            bool worked = false;
            for (int i = 0; i < 64 && m_server->Service(); ++i) worked = true;
            if (!worked) m_port.Wait(2);
        }
    }

    SKitLimits m_limits;
    CVmd m_vmd;
    CTypeRegistry m_types;
    CSteadyTimer m_timer;
    CHeapMemory m_memory;
    Client::CTcpServerPort m_port;
    std::unique_ptr<Server::CMmsServer> m_server;
    std::mutex m_lock;
    std::mutex m_logLock;
    std::vector<std::string> log;
    std::vector<std::function<void(Server::CMmsServer&)>> m_jobs;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace MmsKit::KitTest
