// ParDB protocol-mapping files as the main board publishes them.
#include <cstddef>
#include <cstdint>

#include "CMapDef.h"
#include "InProcessHost.h"

using namespace KOR_COM::ModBase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool bound = (Host::BindInProcess(), true);
    (void)bound;
    CMapDef map;
    map.ReadBytes(data, size);
    for (const auto& channel : map.GetChannels())
        for (const auto& psp : channel->m_Psps)
            map.GetConnectedDevices(psp->m_ProtocolFB);
    return 0;
}
