// Fuzz entry for the trace configuration file as the trace manager reads it
// at activation: the input is "/main/hd2/trace/trace.tcf", read for the
// components COM1, COM2 and the main board. Whatever the file holds, the
// reader answers one of its codes and leaves a configuration whose entries
// are 0 to 3, without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CTcfNode.h"
#include "CTofWriter.h"
#include "CTraceConfig.h"
#include "InProcessHost.h"
#include "Platform.h"
#include "SchemaFactory.h"

using namespace ServiceSystem;

namespace {
const char* const kTcf = "/main/hd2/trace/trace.tcf";

bool PutFile(const uint8_t* data, size_t size)
{
    const int fd = Platform::open(kTcf, Platform::O_CREAT | Platform::O_TRUNC | Platform::O_WRONLY, 0644);
    if (fd < 0)
        return false;
    const bool ok = size == 0 || Platform::write(fd, data, size) == static_cast<long>(size);
    Platform::close(fd);
    return ok;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        Host::BindInProcess();
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        Platform::mkdir("/main");
        Platform::mkdir("/main/hd2");
        Platform::mkdir("/main/hd2/trace");
        return true;
    }();
    (void)ready;
    if (!PutFile(data, size))
        std::abort();
    std::vector<uint8_t> region(CTraceConfig::kSize, 0);
    CTraceConfig config(region.data());
    for (int32_t location : {0, 1, 4}) {
        CTofWriter writer;
        writer.SetModuleLocation(location);
        CTcfNode tcf(kTcf);
        const int result = tcf.ReadConfig(writer, config);
        if (result != 0 && result != 1 && result != 2 && result != -1)
            std::abort();
        if (writer.GetMaxSize() == 0)
            std::abort();
        for (int32_t id = 0; id < 32768; id += 97)
            if (config.GetEntry(id) > 3)
                std::abort();
    }
    return 0;
}
