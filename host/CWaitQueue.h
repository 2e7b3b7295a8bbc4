// Waiting for a condition that a mutex guards, on a Linux futex word.
//
// The host's objects (tasks, semaphores, queues, pipes) wait and wake with it
// in place of std::condition_variable: a task woken from a condition
// variable takes its mutex back marked as contended, so its next unlock costs
// a futex call that wakes nobody. Here a wake costs one futex call while a
// task sleeps and none while nobody does, and the woken task's unlock costs
// none. Same use as a condition variable: change the state under the mutex,
// then notify (inside or outside the mutex); waiters test their condition
// under the mutex, wake spuriously at times, and test again.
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
    Futex::WaitUntil(m_Word, seen, until);
    m_Waiters.fetch_sub(1);
    lock.lock();
  }
  void Notify(int count) {
    if (m_Waiters.load() == 0) return;
    m_Word.fetch_add(1);
    Futex::Wake(m_Word, count);
  }
  std::atomic<std::uint32_t> m_Word{0};
  std::atomic<int> m_Waiters{0};
};

}  // namespace Host
