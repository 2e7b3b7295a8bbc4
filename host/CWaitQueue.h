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
// Busy tasks spin a little before they sleep. On the target the module's
// tasks share one processor, and handing work from one task to the next
// costs a context switch. Here every task is a thread, and waking a thread
// that sleeps costs a wake-up of its processor: 5 to 15 us on a virtual
// machine, several times the work a request takes. A task whose last wait
// was ended by a wake soon after it began (it is handing work back and
// forth) therefore watches its futex word for a short while (SpinMicros)
// before it sleeps, and a wake in that time costs neither side a system
// call. A task that waits long, or whose waits end by time-out, sleeps at
// once, so an idle module does not spin.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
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
// How long a busy task watches its word before it sleeps; 0 turns spinning
// off. Set from the host settings.
inline std::atomic<std::uint32_t> g_Micros{0};
// A wait ended by a wake within this time makes the task's next wait spin.
constexpr auto kBusyWait = std::chrono::microseconds(500);

inline bool& Busy() {
  thread_local bool busy = false;
  return busy;
}
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}
// True when done() turned true while this task spun; false when it is not
// busy, spinning is off, or the spin (bounded by until) ran out.
template <class Done>
bool Wait(Done&& done, const std::chrono::steady_clock::time_point* until) {
  const std::uint32_t micros = g_Micros.load(std::memory_order_relaxed);
  if (micros == 0 || !Busy()) return false;
  auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
  if (until != nullptr && *until < end) end = *until;
  for (unsigned i = 0;; ++i) {
    if (done()) return true;
    Pause();
    if ((i & 31U) == 31U && std::chrono::steady_clock::now() >= end) return false;
  }
}
// Records how a wait ended, for the next one.
inline void Ended(std::chrono::steady_clock::time_point began, bool woken) {
  Busy() = woken && std::chrono::steady_clock::now() - began < kBusyWait;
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
  void notify_one() { Notify(1); }
  void notify_all() { Notify(INT_MAX); }

 private:
  void Sleep(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* until) {
    // Under the mutex: a notifier that changes the state after this sees the
    // waiter and moves the word, so the sleep below cannot miss it.
    const std::uint32_t seen = m_Word.load();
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
