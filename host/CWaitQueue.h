// Waiting for a condition that a mutex guards, on a Linux futex word.
//
// The host's objects (tasks, semaphores, queues, pipes) wait and wake with it
// in place of std::condition_variable: a task woken from a condition
// variable takes its mutex back marked as contended, so its next unlock costs
// a futex call that wakes nobody. Here a wake costs one futex call while a
// task sleeps and none while nobody does or the waiter still spins (below),
// and the woken task's unlock costs none. Same use as a condition variable:
// change the state under the mutex, then notify (inside or outside the
// mutex); waiters test their condition under the mutex, wake spuriously at
// times, and test again.
//
// Busy tasks spin a little before they sleep, where that pays. On the
// target the module's tasks share one processor, and handing work from one
// task to the next costs a context switch. Here every task is a thread, and
// waking a thread that sleeps costs a wake-up of its processor: 5 to 15 us
// on a virtual machine. A task whose last wait was ended by a wake soon after
// it began (it is handing work back and forth) may therefore watch its futex
// word for a short while before it sleeps, and a wake in that time costs
// neither side a system call. A spin costs a processor, so a task spins only
// (Spin::Wait):
//  - for as long as it ran since its last wait (a task that works 10 us
//    between hand-offs spins at most 10 us), never more than SpinMicros:
//    the spin costs at most the work it speeds up;
//  - while its spins catch their wakes: a spin that runs out makes the
//    task's next waits sleep at once, 1, 2, 4 ... up to 64 of them, and each
//    spin that catches its wake halves that again;
//  - while the machine has processors to spare: not while as many threads
//    are runnable as there are processors less one (/proc/loadavg, read at
//    most every 5 ms), nor for 50 ms after a spinner found itself preempted;
//    and by at most a quarter of the processors at once.
// A task that waits long, or whose waits end by time-out, sleeps at once, so
// an idle module does not spin.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Host {

namespace Futex {
// Sleeps while *word == expected, until a wake or the absolute time on the
// monotonic clock (steady_clock); forever without a time.
inline void WaitUntil(std::atomic<std::uint32_t>& word, std::uint32_t expected,
                      const std::chrono::steady_clock::time_point* until) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  timespec at{};
  if (until != nullptr) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until->time_since_epoch()).count();
    if (ns <= 0) return;
    at.tv_sec = static_cast<time_t>(ns / 1000000000);
    at.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected,
            until != nullptr ? &at : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
}
inline void Wake(std::atomic<std::uint32_t>& word, int count) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
}  // namespace Futex

namespace Spin {
// The longest spin; 0 turns spinning off. Set from the host settings.
inline std::atomic<std::uint32_t> g_Micros{0};
// A wait ended by a wake within this time makes the task's next wait spin.
constexpr auto kBusyWait = std::chrono::microseconds(500);
// A spin as short as this would not pay for the clock reads.
constexpr auto kShortest = std::chrono::microseconds(2);
// Waits that sleep at once after a spin ran out, at most.
constexpr int kMostSkipped = 64;
// A gap this long between two looks at the clock while spinning: the
// spinner lost its processor to other work.
constexpr auto kPreempted = std::chrono::microseconds(50);
constexpr auto kBusyMachineFor = std::chrono::milliseconds(50);
constexpr auto kLoadEvery = std::chrono::milliseconds(5);

using Clock = std::chrono::steady_clock;

struct STaskSpin {
  bool busy = false;       // the last wait was ended by a wake soon
  int skip = 0;            // waits left that sleep at once
  int backoff = 0;         // waits to skip after the next spin that runs out
  Clock::time_point ran;   // the end of the task's last wait
};
inline STaskSpin& Task() {
  thread_local STaskSpin state;
  return state;
}

// Whole machine, for every task of the process.
struct SMachine {
  std::atomic<std::int64_t> busyUntil{0};  // steady_clock ns: no spinning before
  std::atomic<std::int64_t> nextLoad{0};   // steady_clock ns: the next look at the load
  std::atomic<int> spinners{0};
  int processors = 1;
  std::FILE* load = nullptr;
  int loadFd = -1;
  SMachine() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    processors = n > 0 ? static_cast<int>(n) : 1;
    load = std::fopen("/proc/loadavg", "re");
    loadFd = load != nullptr ? ::fileno(load) : -1;
  }
  ~SMachine() {
    if (load != nullptr) std::fclose(load);
  }
  SMachine(const SMachine&) = delete;
  SMachine& operator=(const SMachine&) = delete;
};
inline SMachine& Machine() {
  static SMachine machine;
  return machine;
}
inline std::int64_t Ns(Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }
inline std::int64_t Ns(Clock::time_point t) { return Ns(t.time_since_epoch()); }
// Runnable threads of the whole machine now, the fourth field of
// /proc/loadavg ("0.50 0.40 0.30 3/812 4711": 3); -1 when unknown.
inline int RunnableThreads(int fd) {
  char text[128];
  const ssize_t n = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
  if (n <= 0) return -1;
  text[n] = 0;
  int fields = 0;
  for (const char* p = text; *p != 0; ++p) {
    if (*p != ' ') continue;
    if (++fields == 3) return std::atoi(p + 1);
  }
  return -1;
}
// True while other work wants the processors.
inline bool MachineBusy(Clock::time_point now) {
  SMachine& m = Machine();
  const std::int64_t t = Ns(now);
  if (t < m.busyUntil.load(std::memory_order_relaxed)) return true;
  std::int64_t next = m.nextLoad.load(std::memory_order_relaxed);
  if (t >= next && m.nextLoad.compare_exchange_strong(next, t + Ns(kLoadEvery))) {
    const int runnable = RunnableThreads(m.loadFd);
    if (runnable >= 0 && runnable >= m.processors - 1) {
      m.busyUntil.store(t + Ns(kLoadEvery), std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}
// True when done() turned true while this task spun; false when spinning
// does not pay now (above) or the spin (bounded by until) ran out.
template <class Done>
bool Wait(Done&& done, const Clock::time_point* until) {
  const std::uint32_t micros = g_Micros.load(std::memory_order_relaxed);
  STaskSpin& task = Task();
  if (micros == 0 || !task.busy) return false;
  if (task.skip > 0) {
    --task.skip;
    return false;
  }
  const auto start = Clock::now();
  const auto ran = start - task.ran;
  const auto window = std::min<Clock::duration>(ran, std::chrono::microseconds(micros));
  if (window < kShortest || MachineBusy(start)) return false;
  SMachine& m = Machine();
  if (m.spinners.fetch_add(1, std::memory_order_relaxed) >= std::max(1, m.processors / 4)) {
    m.spinners.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  auto end = start + window;
  if (until != nullptr && *until < end) end = *until;
  bool caught = false;
  auto last = start;
  for (unsigned i = 1;; ++i) {
    if (done()) {
      caught = true;
      break;
    }
    Pause();
    if ((i & 31U) != 0) continue;
    const auto now = Clock::now();
    if (now - last >= kPreempted) {
      // Other work took the processor: spinning now costs the machine.
      m.busyUntil.store(Ns(now + kBusyMachineFor), std::memory_order_relaxed);
      break;
    }
    last = now;
    if (now >= end) break;
  }
  m.spinners.fetch_sub(1, std::memory_order_relaxed);
  if (caught) {
    task.backoff /= 2;
  } else {
    task.backoff = std::min(kMostSkipped, std::max(1, task.backoff * 2));
    task.skip = task.backoff;
  }
  return caught;
}
// Records how a wait ended, for the next one.
inline void Ended(Clock::time_point began, bool woken) {
  STaskSpin& task = Task();
  task.ran = Clock::now();
  task.busy = woken && task.ran - began < kBusyWait;
}
}  // namespace Spin

class CWaitQueue {
 public:
  void wait(std::unique_lock<std::mutex>& lock) { Sleep(lock, nullptr); }
  template <class Rep, class Period>
  std::cv_status wait_for(std::unique_lock<std::mutex>& lock, const std::chrono::duration<Rep, Period>& d) {
    return wait_until(lock, std::chrono::steady_clock::now() + d);
  }
  std::cv_status wait_until(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point until) {
    Sleep(lock, &until);
    return std::chrono::steady_clock::now() >= until ? std::cv_status::timeout : std::cv_status::no_timeout;
  }
  // As wait (until: null) or wait_until, but no sleep at all once *unless
  // is set; a Kick() after setting it ends the wait. For a flag that is set
  // without the mutex (a task's deletion while it waits).
  void wait_unless(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* until,
                   const std::atomic<bool>& unless) {
    Sleep(lock, until, &unless);
  }
  void notify_one() { Notify(1); }
  void notify_all() { Notify(INT_MAX); }
  // Wakes every waiter, also one that is only about to wait: for a flag
  // changed outside the mutex, set before the kick (wait_unless).
  void Kick() {
    m_Word.fetch_add(1);
    if (m_Sleepers.load() > 0) Futex::Wake(m_Word, INT_MAX);
  }

 private:
  void Sleep(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* until,
             const std::atomic<bool>* unless = nullptr) {
    // Under the mutex: a notifier that changes the state after this sees the
    // waiter and moves the word, so the sleep below cannot miss it.
    const std::uint32_t seen = m_Word.load();
    // A flag set before a kick: either seen here, or the kick moves the
    // word after `seen` was taken.
    if (unless != nullptr && unless->load()) return;
    m_Waiters.fetch_add(1);
    lock.unlock();
    const auto began = std::chrono::steady_clock::now();
    if (!Spin::Wait([&] { return m_Word.load() != seen; }, until)) {
      // A notifier moves the word before it looks for sleepers, and this
      // task counts itself before the futex compares the word: either the
      // notifier sees the sleeper or the futex sees the moved word.
      m_Sleepers.fetch_add(1);
      Futex::WaitUntil(m_Word, seen, until);
      m_Sleepers.fetch_sub(1);
    }
    m_Waiters.fetch_sub(1);
    Spin::Ended(began, m_Word.load() != seen);
    lock.lock();
  }
  void Notify(int count) {
    if (m_Waiters.load() == 0) return;
    m_Word.fetch_add(1);
    if (m_Sleepers.load() > 0) Futex::Wake(m_Word, count);
  }
  std::atomic<std::uint32_t> m_Word{0};
  std::atomic<int> m_Waiters{0};   // spinning or sleeping
  std::atomic<int> m_Sleepers{0};  // in the futex call
};

}  // namespace Host
