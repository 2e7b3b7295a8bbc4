#include "PmuApplication.h"

#include "AbsentApplication.h"
#include "MemIds.h"
#include "StartHooks.h"

namespace SynchroPhasor {
namespace {
const General::TAllocator<std::uint8_t> g_BufferAllocator(MemConsumer::SynchroPhasor_PMU, MemPool::Common_C);
const ProtocolApplications::SAbsentApplication kApplication = {"Pmu_StartApp", "the synchrophasor unit",
                                                                kStartRefusedError};
}  // namespace

const General::TAllocator<std::uint8_t>& GetBufferAllocator() { return g_BufferAllocator; }

}  // namespace SynchroPhasor

int Pmu_StartApp(std::int32_t instance, std::int32_t key, void*) {
  return ProtocolApplications::RefuseStart(SynchroPhasor::kApplication, instance, key);
}

int Pmu_StopApp() { return 0; }
