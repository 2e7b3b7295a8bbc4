// Datagrams that reach the main board's time-sync port, as its receive loop
// hands them on. Byte 0 chooses the sender (bit 0 clear: the module's
// address) and, with bit 1 set, a new localisation whose rule text is taken
// from the datagram's last bytes first; the rest is the datagram. Only the
// module's parameter request is answered (parameters, rates and a sync,
// written field by field); anything else is dropped without a read past it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CTimeSyncSender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Never started: it has no socket, so its answers go nowhere, and the
    // module's address is 0.
    static MainBoard::CTimeSyncSender* sender = new MainBoard::CTimeSyncSender([](const std::string&) {});
    if (size == 0) return 0;
    const std::vector<uint8_t> copy(data + 1, data + size);  // exact bounds for the sanitizers
    if ((data[0] & 2) != 0) {
        const std::size_t n = copy.size() < 60 ? copy.size() : 60;
        const std::string rule(copy.end() - static_cast<std::ptrdiff_t>(n), copy.end());
        sender->SetZone(static_cast<int8_t>(data[0]) * 15, (data[0] & 4) != 0 ? 60 : 0, (data[0] & 8) != 0, rule);
    }
    const std::uint32_t from = (data[0] & 1) == 0 ? 0u : 0x0100007fu;
    sender->Handle(copy.data(), static_cast<long>(copy.size()), from);
    return 0;
}
