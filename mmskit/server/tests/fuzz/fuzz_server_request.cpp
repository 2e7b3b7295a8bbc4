// The server engine fed one MMS PDU on an association: resolution of names,
// alternate access, leaf handout, indications and every answer path. The
// transport is a recording stub; the association is set up with real PDUs.
#include "FuzzServerWorld.h"

#include <cstring>

using namespace MmsKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzTest::SServerWorld world;
    static const FuzzTest::SAssociateStream associate;
    std::memset(world.data, 0, sizeof world.data);
    int conn = associate.Associate(*world.server);
    if (conn < 0) return 0;
    FuzzTest::SAssociateStream::SendPdu(*world.server, std::span<const std::uint8_t>(data, size), conn);
    world.server->Service();
    world.server->OnDisconnect(conn);
    return 0;
}
