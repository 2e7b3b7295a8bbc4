#include "MmsFirstGi.h"

#include <atomic>
#include <mutex>

#include "CTaskDelay.h"
#include "CallError.h"

namespace {
std::atomic<std::uint8_t> g_firstGiDone{0};
std::mutex g_hookLock;
std::function<void(int)> g_healthHook;
}  // namespace

void MmsFirstGiCompleted()
{
    TracePrintf("IEC8 First GI completed");
    g_firstGiDone.store(1);
    TracePrintf("IEC8 Signalize Health state to ComBase");
    std::function<void(int)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_healthHook;
    }
    if (hook) hook(1);
}

std::uint8_t MmsIsFirstGiDone() { return g_firstGiDone.load(); }

std::uint8_t MmsWaitFirstGi()
{
    General::CTaskDelay pause;
    while (g_firstGiDone.load() == 0) pause.Delay(1000);
    return g_firstGiDone.load();
}

void MmsSetHealthHook(std::function<void(int health)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_healthHook = std::move(hook);
}
