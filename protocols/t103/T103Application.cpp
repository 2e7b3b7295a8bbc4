#include "T103Application.h"

#include "AbsentApplication.h"
#include "MemIds.h"
#include "StartHooks.h"

namespace ProtocolFramework::T103 {
namespace {
CT103Application g_Applications[kChannels] = {CT103Application(1), CT103Application(2)};

SParserObjectPool g_ParserPools[2] = {
    {"T103 frame parser", MemConsumer::COM_T103, MemPool::NoDelete_C, 0},
    {"T103 object parser", MemConsumer::COM_T103, MemPool::NoDelete_C, 0},
};

const ProtocolApplications::SAbsentApplication kApplication = {"T103_StartApp", "the IEC 60870-5-103 slave",
                                                                kStartRefusedError};
}  // namespace

const CT103Application* GetApplication(int channel) {
  return channel >= 1 && channel <= kChannels ? &g_Applications[channel - 1] : nullptr;
}

const SParserObjectPool* GetParserPool(int index) { return index >= 0 && index < 2 ? &g_ParserPools[index] : nullptr; }

}  // namespace ProtocolFramework::T103

int T103_StartApp(std::int32_t instance, std::int32_t key, void*) {
  return ProtocolApplications::RefuseStart(ProtocolFramework::T103::kApplication, instance, key);
}

int T103_StopApp() { return 0; }
