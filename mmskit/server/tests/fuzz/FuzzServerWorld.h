// The server engine with a small model and stub ports, as the server fuzz
// targets drive it: a recording transport, a timer that moves 10 ms per
// call and heap memory.
#pragma once

#include "CMmsServer.h"
#include "Cotp.h"
#include "IsoLink.h"
#include "Tpkt.h"

#include <algorithm>
#include <memory>
#include <new>

namespace MmsKit::FuzzTest {

class CStubPort : public Server::ITransportPort {
public:
    int Event(Server::CMmsServer&) override { return 0; }
    int Send(Server::ConnHandle, std::span<const std::uint8_t> tpkt) override
    {
        bytes += tpkt.size();
        return 0;
    }
    int Close(Server::ConnHandle) override
    {
        closed = true;
        return 0;
    }
    std::size_t bytes = 0;
    bool closed = false;
};

class CTimer : public Server::ITimerPort {
public:
    std::uint32_t NowMs() override { return now += 10; }
    std::uint32_t now = 0;
};

class CMemory : public Server::IMemoryPort {
public:
    void* Alloc(Server::MemContext, std::size_t size) override { return ::operator new(size, std::nothrow); }
    void Free(Server::MemContext, void* p) override { ::operator delete(p); }
};

struct SServerWorld {
    SKitLimits limits;
    std::unique_ptr<CVmd> vmd;
    CTypeRegistry types{50};
    CStubPort port;
    CTimer timer;
    CMemory memory;
    Server::IServerUser user;
    std::unique_ptr<Server::CMmsServer> server;
    std::uint8_t data[64] = {};

    SServerWorld()
    {
        limits.maxJournals = 2;
        limits.ApplyDefaults();
        vmd = std::make_unique<CVmd>(limits);
        std::uint32_t t = 0;
        types.CreateFromText("{(ST){(a)Bool,(q)Bvstring13,(arr)[3:Short]},(MX){(f)Float,(s)Vstring8}}", "T", t);
        SDomain* d = vmd->AddDomain("LD0", 10, 10, 2, true);
        SVariable* v = vmd->AddVariable(Scope::Domain, d, "LN", t, types, data, sizeof data, true);
        v->logicalNode = true;
        vmd->AddList(Scope::Domain, d, "DS", {{Scope::Domain, "LD0", "LN$MX"}}, true, true);
        vmd->AddJournal(d, "J", true);
        server = std::make_unique<Server::CMmsServer>(Server::SServerConfig{}, port, timer, memory, *vmd, types, user);
    }

    // Hands every whole TPKT of the framer to the server, as the transport
    // port does; false when the stream is broken (the port then closes).
    bool Drain(Iso::CTpktFramer& framer, int conn)
    {
        std::vector<std::uint8_t> tpkt;
        for (;;) {
            Iso::TpktStatus st = framer.Next(tpkt);
            if (st == Iso::TpktStatus::Incomplete) return true;
            if (st != Iso::TpktStatus::Ok) return false;
            server->OnTpkt(conn, tpkt);
        }
    }
};

} // namespace MmsKit::FuzzTest
