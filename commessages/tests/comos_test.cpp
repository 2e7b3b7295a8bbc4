#include <gtest/gtest.h>

#include <thread>

#include "ComOs.h"
#include "Slots.h"
#include "TestHost.h"

using namespace ComMessages;

namespace {

// A mutex and an event made before the platform is bound (a static object, or
// a test fixture's member made before its SetUp binds the host) still exclude
// and wait once it is bound.
TEST(ComOs, MutexAndEventMadeBeforeThePlatformIsBoundStillLockAndWait)
{
    CTestHost host;
    Platform::UnbindAllSlots();
    CComMutex lock;
    CComEvent event;
    CTestHost boundAgain;

    const uint64_t start = MonotonicMs();
    EXPECT_FALSE(event.Wait(200));
    EXPECT_GE(MonotonicMs() - start, 150u);
    event.Send();
    EXPECT_TRUE(event.Wait(0));

    CComEvent taken;
    lock.Lock();
    std::thread other([&] {
        lock.Lock();
        taken.Send();
        lock.Unlock();
    });
    EXPECT_FALSE(taken.Wait(200));   // held by this task
    lock.Unlock();
    EXPECT_TRUE(taken.Wait(5000));
    other.join();
}

} // namespace
