// Bounded waits for the unit tests: a condition another task or a peer makes
// true is looked at again every few milliseconds until it holds or the bound
// has passed, so a test never depends on a fixed sleep.
#pragma once

#include <chrono>
#include <thread>

namespace DaruTest {

// True once condition() holds; false when it still does not after timeoutMs.
template <typename F>
bool WaitFor(F&& condition, int timeoutMs = 3000, int pollMs = 2)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

}  // namespace DaruTest
