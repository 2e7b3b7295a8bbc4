// A user's SCL file as the simulated main board reads it: any bytes are
// either served or refused with a reason, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CSclDevice.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        Host::BindInProcess();
        return true;
    }();
    (void)ready;
    MainBoard::CSclDevice device;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!device.LoadText(text, "", error) && error.empty()) std::abort();
    return 0;
}
