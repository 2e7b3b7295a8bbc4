// The server engine fed one MMS PDU on an association: resolution of names,
// alternate access, leaf handout, indications and every answer path. The
// transport is a recording stub; the association is set up with real PDUs.
#include "CMmsServer.h"
#include "Cotp.h"
#include "IsoLink.h"
#include "Tpkt.h"

#include <cstring>
#include <memory>
#include <new>

using namespace MmsKit;

namespace {

class CStubPort : public Server::ITransportPort {
public:
    int Event(Server::CMmsServer&) override { return 0; }
    int Send(Server::ConnHandle, std::span<const std::uint8_t> tpkt) override
    {
        bytes += tpkt.size();
        return 0;
    }
    int Close(Server::ConnHandle) override { return 0; }
    std::size_t bytes = 0;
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

struct SWorld {
    SKitLimits limits;
    std::unique_ptr<CVmd> vmd;
    CTypeRegistry types{50};
    CStubPort port;
    CTimer timer;
    CMemory memory;
    Server::IServerUser user;
    std::unique_ptr<Server::CMmsServer> server;
    std::uint8_t data[64] = {};
    std::vector<std::uint8_t> connect;   // CR TPKT
    std::vector<std::uint8_t> cn;        // CN TPKTs

    SWorld()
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

    void FeedTpkts(const std::vector<std::uint8_t>& stream, int conn)
    {
        Iso::CTpktFramer f;
        f.Feed(stream);
        std::vector<std::uint8_t> tpkt;
        while (f.Next(tpkt) == Iso::TpktStatus::Ok) server->OnTpkt(conn, tpkt);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SWorld world;
    std::memset(world.data, 0, sizeof world.data);
    int conn = world.server->OnConnect(1, 0x7F000001, 1234);
    if (conn < 0) return 0;
    world.server->OnTpkt(conn, world.connect);
    world.FeedTpkts(world.cn, conn);
    std::vector<std::uint8_t> tsdu, stream;
    if (Iso::WrapData(Iso::kMmsContextId, std::span<const std::uint8_t>(data, size), tsdu) == 0) {
        Iso::SegmentTsdu(tsdu, 1024, stream);
        world.FeedTpkts(stream, conn);
    }
    world.server->Service();
    world.server->OnDisconnect(conn);
    return 0;
}
