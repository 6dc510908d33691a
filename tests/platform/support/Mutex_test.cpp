// The in-process mutex.
#include "SupportTestEnv.h"

#include <atomic>
#include <thread>

namespace {

TEST(SvcMutex, GuardsACounterAcrossThreads)
{
    HSVCMUTEX m = NULL;
    ASSERT_EQ(0u, SvcAllocateMutex(&m));
    int counter = 0;
    std::atomic<int> failures(0);
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            if (SvcLockMutex(m, 10000) != 0) {
                ++failures;
                continue;
            }
            // The read and the write are kept apart, with a yield every 100th round, so two
            // threads inside the lock at once would lose increments and end below 3 * 2000 = 6000.
            const int seen = counter;
            if (i % 100 == 0)
                Sleep(0);
            counter = seen + 1;
            SvcUnlockMutex(m);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(6000, counter);
    EXPECT_EQ(0u, SvcReleaseMutex(m));
}

TEST(SvcMutex, ALockWaitsAtMostItsLimit)
{
    HSVCMUTEX m = NULL;
    ASSERT_EQ(0u, SvcAllocateMutex(&m));
    ASSERT_EQ(0u, SvcLockMutex(m));
    EXPECT_EQ(0u, SvcLockMutex(m, 0)) << "the owner may lock again";
    DWORD other = 0;
    // The attempt needs a thread of its own, because the owner would simply be let in again.
    std::thread t([&] { other = SvcLockMutex(m, 100); });
    t.join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), other);
    // Two locks were taken, so two unlocks are needed before the thread below can get the mutex
    // within its limit.
    EXPECT_EQ(0u, SvcUnlockMutex(m));
    EXPECT_EQ(0u, SvcUnlockMutex(m));
    std::thread u([&] {
        other = SvcLockMutex(m, 1000);
        SvcUnlockMutex(m);
    });
    u.join();
    EXPECT_EQ(0u, other);
    EXPECT_EQ(0u, SvcReleaseMutex(m));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), SvcLockMutex(m, 0)) << "a released mutex is refused";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), SvcReleaseMutex(m));
}

} // namespace
