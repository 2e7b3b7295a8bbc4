// Datagrams that reach the main board's time-sync port: only the module's
// parameter request is taken; anything else is refused without a read past
// the datagram.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CTimeSyncSender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> copy(data, data + size);  // exact bounds for the sanitizers
    uint32_t version = 0;
    (void)MainBoard::CTimeSyncSender::IsParameterRequest(copy.data(), copy.size(), version);
    return 0;
}
