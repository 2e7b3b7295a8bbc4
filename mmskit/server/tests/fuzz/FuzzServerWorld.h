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

bool DrainTpkts(Server::CMmsServer& server, Iso::CTpktFramer& framer, int conn);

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

// The kit's own answers; with `later` set it decides on an Initiate only at
// the next Decide (accepting when `accept`), as a program that waits for a
// session does.
class CWorldUser : public Server::IServerUser {
public:
    int AssociateInd(Server::CMmsServer&, int conn, const Server::SAssociateInfo&) override
    {
        if (!later) return 0;
        waiting = conn;
        return kDecideLater;
    }
    void AssociateGivenUp(Server::CMmsServer&, int conn) override
    {
        if (waiting == conn) waiting = -1;
    }
    void Decide(Server::CMmsServer& server)
    {
        if (waiting >= 0) server.AssociateDecided(waiting, accept ? 0 : 1);
        waiting = -1;
    }
    bool later = false;
    bool accept = true;
    int waiting = -1;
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
    CWorldUser user;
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
    bool Drain(Iso::CTpktFramer& framer, int conn) { return DrainTpkts(*server, framer, conn); }
};

// Hands every whole TPKT of the framer to the server: false when the stream
// is broken.
inline bool DrainTpkts(Server::CMmsServer& server, Iso::CTpktFramer& framer, int conn)
{
    std::vector<std::uint8_t> tpkt;
    for (;;) {
        Iso::TpktStatus st = framer.Next(tpkt);
        if (st == Iso::TpktStatus::Incomplete) return true;
        if (st != Iso::TpktStatus::Ok) return false;
        server.OnTpkt(conn, tpkt);
    }
}

inline void FeedTpkts(Server::CMmsServer& server, const std::vector<std::uint8_t>& stream, int conn)
{
    Iso::CTpktFramer f;
    f.Feed(stream);
    DrainTpkts(server, f, conn);
}

// The TPKTs that associate a connection: the COTP CR, then the CN with an
// Initiate request, at TPDU size 1024.
struct SAssociateStream {
    std::vector<std::uint8_t> connect;   // CR TPKT
    std::vector<std::uint8_t> cn;        // CN TPKTs

    SAssociateStream()
    {
        Iso::CotpConnect cr;
        cr.tpduSize = 1024;
        std::vector<std::uint8_t> tpdu(64);
        Iso::COctetWriter w(tpdu);
        Iso::EncodeCotpConnect(w, Iso::kCotpCr, cr);
        connect.resize(4 + w.Size());
        Iso::COctetWriter tw(connect);
        Iso::EncodeTpkt(tw, w.Written());
        std::vector<std::uint8_t> init, tsdu;
        Mms::EncodeToVector(init, [](CBerWriter& bw) { Mms::EncodeInitiateRequest(bw, {}); });
        Iso::WrapConnectRequest({}, {}, init, tsdu);
        Iso::SegmentTsdu(tsdu, 1024, cn);
    }
    // A new associated connection of the server: its id, or -1.
    int Associate(Server::CMmsServer& server) const
    {
        int conn = server.OnConnect(1, 0x7F000001, 1234);
        if (conn < 0) return -1;
        server.OnTpkt(conn, connect);
        FeedTpkts(server, cn, conn);
        return conn;
    }
    // Sends one MMS PDU on the connection.
    static void SendPdu(Server::CMmsServer& server, std::span<const std::uint8_t> pdu, int conn)
    {
        std::vector<std::uint8_t> tsdu, stream;
        if (Iso::WrapData(Iso::kMmsContextId, pdu, tsdu) != 0) return;
        Iso::SegmentTsdu(tsdu, 1024, stream);
        FeedTpkts(server, stream, conn);
    }
};

} // namespace MmsKit::FuzzTest
