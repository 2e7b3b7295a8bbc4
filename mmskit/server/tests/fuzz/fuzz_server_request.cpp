// The server engine fed one MMS PDU on an association: resolution of names,
// alternate access, leaf handout, indications and every answer path. The
// transport is a recording stub; the association is set up with real PDUs.
#include "FuzzServerWorld.h"

#include <cstring>

using namespace MmsKit;

namespace {

struct SAssociatedWorld : FuzzTest::SServerWorld {
    std::vector<std::uint8_t> connect;   // CR TPKT
    std::vector<std::uint8_t> cn;        // CN TPKTs

    SAssociatedWorld()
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

    void FeedTpkts(const std::vector<std::uint8_t>& stream, int conn)
    {
        Iso::CTpktFramer f;
        f.Feed(stream);
        Drain(f, conn);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SAssociatedWorld world;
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
