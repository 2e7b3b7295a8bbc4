// The server engine fed a client's byte stream from its first byte, in
// chunks as TCP delivers it: TPKT framing, COTP CR, DT reassembly, the
// session connect with presentation and AARQ before any association exists,
// then whatever follows on the association.
#include "CFuzzChunker.h"
#include "FuzzServerWorld.h"

using namespace MmsKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzTest::SServerWorld world;
    world.port.closed = false;
    // The last byte's low bits: the association is decided later (and then
    // accepted or refused), as the program does while it opens a session.
    const std::uint8_t mode = size != 0 ? data[size - 1] : 0;
    world.user.later = (mode & 1) != 0;
    world.user.accept = (mode & 2) == 0;
    int conn = world.server->OnConnect(1, 0x7F000001, 1234);
    if (conn < 0) return 0;
    Iso::CTpktFramer framer;
    FuzzTest::CFuzzChunker chunks(data, size, Iso::kTpktMaxLength);
    for (std::size_t at = 0; at < size && !world.port.closed;) {
        std::size_t n = std::min(chunks.Next(), size - at);
        if (!framer.Feed(Iso::Bytes(data + at, n)) || !world.Drain(framer, conn)) break;
        at += n;
        world.server->Service();
        world.user.Decide(*world.server);
    }
    world.server->Service();
    world.server->OnDisconnect(conn);
    return 0;
}
