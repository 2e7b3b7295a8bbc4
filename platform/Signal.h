// Signals to tasks. Numbers are the C library's (<csignal>). A handler runs in
// the receiving task, at its next platform call or while it waits in one (the
// wait then ends with EINTR). Handlers are process-wide, masks per task.
#pragma once

#include <cstdint>

#include "Types.h"

namespace Platform {

using SignalHandler = Abi::SignalHandler;
using SigAction = Abi::SSigAction;
using SigSet = std::uint64_t;
inline constexpr SigSet SigBit(int signo) { return Abi::kSigBit(signo); }

STATUS sigaction(int signo, const SigAction* action, SigAction* oldAction);
// Installs a handler; answers the previous one.
SignalHandler signal(int signo, SignalHandler handler);
STATUS taskKill(TASK_ID tid, int signo);
STATUS taskSigqueue(TASK_ID tid, int signo, Word value);
// Process-directed: goes to the module's first task.
STATUS kill(int pid, int signo);
STATUS raise(int signo);
STATUS sigprocmask(int how, const SigSet* set, SigSet* oldSet);
// Waits for one of the set (ticks time-out); answers the signal number or ERROR.
int sigtimedwait(SigSet set, int timeoutTicks);
STATUS pause();
int getpid();

}  // namespace Platform
