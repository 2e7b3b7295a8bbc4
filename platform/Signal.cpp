#include "Signal.h"

#include "Slots.h"

namespace Platform {
using Detail::Call;

STATUS sigaction(int signo, const SigAction* action, SigAction* oldAction) {
  return static_cast<STATUS>(Call(ESlot::Sigaction, signo, action, oldAction));
}
SignalHandler signal(int signo, SignalHandler handler) {
  SigAction action{handler, 0, 0};
  SigAction old{};
  if (sigaction(signo, &action, &old) != OK) return nullptr;
  return old.handler;
}
STATUS taskKill(TASK_ID tid, int signo) { return static_cast<STATUS>(Call(ESlot::TaskKill, tid, signo)); }
STATUS taskSigqueue(TASK_ID tid, int signo, Word value) {
  return static_cast<STATUS>(Call(ESlot::TaskSigqueue, tid, signo, value));
}
STATUS kill(int pid, int signo) { return static_cast<STATUS>(Call(ESlot::Kill, pid, signo)); }
STATUS raise(int signo) { return taskKill(0, signo); }
STATUS sigprocmask(int how, const SigSet* set, SigSet* oldSet) {
  return static_cast<STATUS>(Call(ESlot::Sigprocmask, how, set, oldSet));
}
int sigtimedwait(SigSet set, int timeoutTicks) {
  return static_cast<int>(Call(ESlot::Sigtimedwait, &set, nullptr, timeoutTicks));
}
STATUS pause() { return static_cast<STATUS>(Call(ESlot::Pause)); }
int getpid() { return static_cast<int>(Call(ESlot::Getpid)); }

}  // namespace Platform
