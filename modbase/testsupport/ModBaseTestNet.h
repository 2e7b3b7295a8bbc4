#pragma once
// Loopback addresses of a test process: 127.a.b.c where a depends on the
// build tree (DARU_TEST_TREE_HASH) and b, c on the process id, so tests of
// one tree and of two trees run side by side. The module takes .c+0, the
// main board .c+1, a third peer (a TLS server) .c+2.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ComOs.h"
#include "Platform.h"

namespace ModBaseTest {

inline std::string Address(int which)
{
#ifdef DARU_TEST_TREE_HASH
    const unsigned tree = DARU_TEST_TREE_HASH;
#else
    const unsigned tree = 0;
#endif
    const unsigned pid = static_cast<unsigned>(::getpid());
    const unsigned a = 64 + tree % 64;
    const unsigned b = (pid >> 6) & 0xFF;
    const unsigned c = ((pid & 0x3F) << 2) + 1 + static_cast<unsigned>(which);
    return "127." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}
inline std::string ModuleAddress() { return Address(0); }
inline std::string MainBoardAddress() { return Address(1); }
inline std::string PeerAddress() { return Address(2); }

// An object that lives for the rest of the test process: the tasks of a
// dispatcher or a server may still be on their way out of their loops when
// Shutdown or Stop gives up waiting for them.
template <class T>
T& Lasting(T* object)
{
    static auto* kept = new std::vector<T*>();   // never freed: reachable at exit
    kept->push_back(object);
    return *object;
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const uint64_t end = ComMessages::MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    while (!condition()) {
        if (ComMessages::MonotonicMs() > end)
            return false;
        ComMessages::DelayMs(10);
    }
    return true;
}

// Waits until no task of these names runs any more (a test process must not
// end while a task is still leaving).
inline bool WaitTasksGone(std::initializer_list<const char*> names, int timeoutMs = 5000)
{
    return WaitFor(
        [&] {
            for (const char* name : names)
                if (Platform::taskNameToId(name) != Platform::TASK_ID_ERROR)
                    return false;
            return true;
        },
        timeoutMs);
}

} // namespace ModBaseTest
