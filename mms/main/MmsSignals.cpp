#include "MmsSignals.h"

#include "CComtradeFileTask.h"
#include "MmsCppApi.h"
#include "Signal.h"
#include "Stdio.h"
#include "Task.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace MMS {

namespace P = Platform;
using MmsKit::Server::CMmsServer;

namespace {

constexpr int kFirst = 48;
constexpr int kLast = 63;

std::mutex g_lock;
SSignalTargets g_targets;
// The task that installed the handler ("tIEC8"): only there may the handler
// read the kit and the mapping (handlers are process-wide).
std::atomic<P::TASK_ID> g_owner{P::TASK_ID_ERROR};

SSignalTargets Targets()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_targets;
}

void Handler(int signo) { MmsHandleSignal(signo); }

void PrintReportCounters(CMmsMapping& mapping)
{
    static const struct {
        const char* label;
        const char* name;
    } kCounters[] = {
        {"Rp_Status:  ", "Rp_Status"},   {"Rp_Config:  ", "Rp_Config"},   {"Rp_Meas:    ", "Rp_Measurement"},
        {"Rp_Setting: ", "Rp_Setting"}, {"Rp_Service: ", "Rp_Service"}, {"Rp_Desc:    ", "Rp_Desc"},
    };
    for (const auto& c : kCounters) P::printf("%s%u\n", c.label, mapping.Slots().GetReportCounter(c.name));
}

void ResetReportCounters(CMmsMapping& mapping)
{
    for (const char* name : {"Rp_Status", "Rp_Config", "Rp_Measurement", "Rp_Setting", "Rp_Service", "Rp_Desc"})
        mapping.Slots().ResetReportCounter(name);
    P::printf("Report counter resettet.\n");
}

void PrintKitCounters(const SSignalTargets& t)
{
    P::printf("Tp0InUse:        %u\n", t.transportInUse ? static_cast<unsigned>(t.transportInUse()) : 0u);
    CMmsServer* server = t.server ? t.server() : nullptr;
    for (std::size_t i = 0; i < CMmsServer::kListedCount; ++i) {
        // Values start in column 17, at least one blank after the name.
        const char* name = CMmsServer::kListedCounterNames[i];
        const int pad = std::max(1, 16 - static_cast<int>(std::strlen(name)));
        P::printf("%s:%*s%u\n", name, pad, "", server ? server->Counters().listed[i] : 0u);
    }
}

void PrintConnections(const SSignalTargets& t)
{
    CMmsServer* server = t.server ? t.server() : nullptr;
    if (!server) return;
    server->ForEachSlot([](int slot, CMmsServer::ESlotState state, std::uint32_t a, std::uint16_t port) {
        if (state == CMmsServer::ESlotState::Free) {
            P::printf("Connection %d not use\n", slot);
            return;
        }
        P::printf(state == CMmsServer::ESlotState::InUse ? "Connection %d in use with ip %d.%d.%d.%d and port %d\n"
                                                         : "Connection %d closed with ip %d.%d.%d.%d and port %d\n",
                  slot, static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 0xFF),
                  static_cast<int>((a >> 8) & 0xFF), static_cast<int>(a & 0xFF), static_cast<int>(port));
    });
}

} // namespace

void MmsInstallSignalHandler(const SSignalTargets& targets)
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_targets = targets;
    }
    g_owner = P::taskIdSelf();
    for (int signo = kFirst; signo <= kLast; ++signo) {
        const P::SigSet one = P::SigBit(signo);
        P::SigAction action{};
        action.handler = &Handler;
        if (P::sigprocmask(P::Abi::kSigUnblock, &one, nullptr) != P::OK ||
            P::sigaction(signo, &action, nullptr) != P::OK)
            P::printf("tIEC8: Unable to set up signal handler for signal %d\n", signo);
    }
    P::printf("tIEC8: Signal handler installed\n");
}

void MmsRemoveSignalTargets()
{
    std::lock_guard<std::mutex> l(g_lock);
    g_targets = {};
    g_owner = P::TASK_ID_ERROR;
}

void MmsHandleSignal(int signo)
{
    P::printf("tIEC8: Signal # %d received. \n", signo);
    if (signo < kFirst || signo > 56) return;
    // Sent to another task: the commands belong to "tIEC8".
    if (P::taskIdSelf() != g_owner.load()) return;
    const SSignalTargets t = Targets();
    switch (signo) {
    case 48: case 49: case 50: case 51: MmsCppApi_SetTraceLevel(static_cast<unsigned>(signo - kFirst)); return;
    case 52:
        if (t.mapping) PrintReportCounters(*t.mapping);
        return;
    case 53:
        if (t.mapping) ResetReportCounters(*t.mapping);
        return;
    case 54: PrintKitCounters(t); return;
    case 55: PrintConnections(t); return;
    case 56:
        P::printf(MmsToggleFileTransferTrace() ? "File-Transfer Trace enabled\n" : "File-Transfer Trace disabled\n");
        return;
    default: return;
    }
}

} // namespace MMS
