/*
 * Checks the mutex, the spin lock and the semaphore for re-entry, exclusion between threads, and
 * timeouts. The answers run in opposite directions: TryLock gives true when the lock is busy and
 * TimedWait gives true when the time ran out, while Lock::TryAcquire gives true when it took the
 * lock. Since a holder may enter again, whether a lock is busy can only be asked from another
 * thread, which OnOtherThread does. With ThreadSanitizer locks enabled, child processes also check
 * which lock orders are reported.
 */
#include "core/thread/lock.h"
#include "core/thread/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sys/wait.h>
#include <chrono>
#include <thread>

namespace {

// Runs fn on another OS thread and returns its result.
template <class Fn>
auto OnOtherThread(Fn fn) {
    // Written by the other thread and read here only after the join, which orders the two. The
    // result type needs a default value and assignment.
    decltype(fn()) result{};
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

TEST(Mutex, TryLockAnswersFalseWhenTakenAndTrueWhenBusy) {
    CMutex m;
    ILock& lock = m;
    EXPECT_FALSE(lock.TryLock());  // taken
    EXPECT_FALSE(lock.TryLock());  // re-entered
    EXPECT_TRUE(OnOtherThread([&] { return lock.TryLock(); }));
    // Two successful tries made two entries, so one Unlock still leaves the mutex held.
    lock.Unlock();
    EXPECT_TRUE(OnOtherThread([&] { return lock.TryLock(); }));  // one entry left
    lock.Unlock();
    // Free now: another thread takes it (and gives it back).
    EXPECT_FALSE(OnOtherThread([&] {
        // False means this thread now owns the lock, so it must release it itself before it ends.
        bool busy = lock.TryLock();
        if (!busy)
            lock.Unlock();
        return busy;
    }));
}

TEST(Mutex, TryAcquireAnswersTrueWhenTaken) {
    CMutex m;
    EXPECT_TRUE(Lock::TryAcquire(m));
    EXPECT_FALSE(OnOtherThread([&] { return Lock::TryAcquire(m); }));
    Lock::Release(m);
    Lock::Acquire(m);
    EXPECT_FALSE(OnOtherThread([&] { return Lock::TryAcquire(m); }));
    Lock::Release(m);
    EXPECT_TRUE(OnOtherThread([&] {
        bool took = Lock::TryAcquire(m);
        if (took)
            Lock::Release(m);
        return took;
    }));
}

TEST(Mutex, ScopedLockExcludesOtherThreads) {
    CMutex m;
    // A plain long on purpose of the check: without exclusion, increments could be lost and the
    // sum fall below 4 * 20000 = 80000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CScopedLock guard(m);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(SpinLock, ReentersAndBlocksOthersUntilLastUnlock) {
    CSpinLock spin;
    ILock& lock = spin;
    lock.Lock();
    lock.Lock();  // re-entry, no wait
    // This try succeeds as well, so the holder now has three entries and owes three Unlocks.
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(OnOtherThread([&] { return lock.TryLock(); }));

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    lock.Unlock();
    lock.Unlock();
    // Holds whether or not the other thread has reached its Lock yet: with one entry left it
    // cannot have got through.
    EXPECT_FALSE(acquired.load());  // one entry still held
    lock.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
    // Free again, and the old holder is no longer taken for the owner.
    EXPECT_FALSE(OnOtherThread([&] {
        bool busy = lock.TryLock();
        if (!busy)
            lock.Unlock();
        return busy;
    }));
}

TEST(SpinLock, ExcludesUnderContention) {
    CSpinLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.Lock();
                // The inner entry and its Unlock must not open the lock to others while the outer
                // entry is held.
                lock.Lock();
                // Separate read and write make a lost update likely if two threads ever get in
                // together; 4 * 2000 rounds must give 8000.
                long v = counter;
                counter = v + 1;
                lock.Unlock();
                lock.Unlock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
}

TEST(Semaphore, InitialCountLetsThatManyWaitsPass) {
    CSemaphore sem(3, 16);
    sem.Wait();
    sem.Wait();
    sem.Wait();
    // True means timed out: the three waits used up the initial count of 3.
    EXPECT_TRUE(sem.TimedWait(0));  // the fourth would block

    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        sem.Wait();
        passed = true;
    });
    // True at any moment before the Signal, whether the waiter is already blocked or has not
    // started.
    EXPECT_FALSE(passed.load());
    sem.Signal(1);
    waiter.join();
    EXPECT_TRUE(passed.load());
}

TEST(Semaphore, TimedWaitPollsAndTimesOut) {
    CSemaphore sem(0, 1);
    EXPECT_TRUE(sem.TimedWait(0));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(sem.TimedWait(30));
    // The bound is one millisecond under the 30 asked for, which leaves room for rounding between
    // clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));
}

TEST(Semaphore, TimedWaitReturnsFalseWhenSignalled) {
    CSemaphore sem(0, 1);
    CSemaphore waiting(0);
    // Starts as true, so the final check passes only if TimedWait really returned false.
    std::atomic<bool> result{true};
    std::thread waiter([&] {
        waiting.Signal();
        result = sem.TimedWait(5000);
    });
    waiting.Wait();
    // May come before or during the TimedWait; the semaphore keeps the count, so the wait succeeds
    // either way.
    sem.Signal();
    waiter.join();
    EXPECT_FALSE(result.load());
}

TEST(Semaphore, SignalOfZeroChangesNothing) {
    CSemaphore sem(1, 4);
    // The count stays 1: one wait passes and the next times out. Signal(2) below then lets exactly
    // two through.
    sem.Signal(0);
    EXPECT_FALSE(sem.TimedWait(0));
    EXPECT_TRUE(sem.TimedWait(0));
    sem.Signal(2);
    EXPECT_FALSE(sem.TimedWait(0));
    EXPECT_FALSE(sem.TimedWait(0));
    EXPECT_TRUE(sem.TimedWait(0));
}

#if defined(ENGINE_TSAN_LOCKS)
// ThreadSanitizer follows the spin lock as a mutex: two threads that take it
// and a mutex in opposite orders are reported, re-entries are not, and a try
// in the other order, which never waits, is not either.
enum class ESpinReverse { Lock, ReenteredLock, Try };

// Each thread is joined before the next starts, so the opposite orders can never deadlock here;
// ThreadSanitizer reports them from the order it has recorded. Leaving through std::exit lets it
// turn a report into a nonzero status.
[[noreturn]] void TakeSpinAndMutexInBothOrders(ESpinReverse reverse) {
    CSpinLock spin;
    CMutex mutex;
    std::thread([&] {
        spin.Lock();
        spin.Lock();
        mutex.Lock();
        mutex.Unlock();
        spin.Unlock();
        spin.Unlock();
    }).join();
    std::thread([&] {
        mutex.Lock();
        switch (reverse) {
            case ESpinReverse::Lock:
                spin.Lock();
                spin.Unlock();
                break;
            case ESpinReverse::ReenteredLock:
                // Re-entered while the mutex is held: it was taken first.
                mutex.Unlock();
                // With the mutex released, the order is spin lock, then mutex, the same as in the
                // first thread. The second spin.Lock comes under the mutex but is only a re-entry,
                // so it must add no reverse order.
                spin.Lock();
                mutex.Lock();
                spin.Lock();
                spin.Unlock();
                spin.Unlock();
                break;
            case ESpinReverse::Try:
                // False means the lock was taken, so only then is there something to unlock.
                if (!spin.TryLock())
                    spin.Unlock();
                break;
        }
        mutex.Unlock();
    }).join();
    std::exit(0);
}

// Accepts any nonzero exit status, but not a child ended by a signal.
bool ReportedFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST(SpinLockOrder, TheThreadSanitizerSeesTheSpinLocksOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TakeSpinAndMutexInBothOrders(ESpinReverse::Lock), ReportedFailure, "lock-order-inversion");
    EXPECT_EXIT(TakeSpinAndMutexInBothOrders(ESpinReverse::ReenteredLock), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(TakeSpinAndMutexInBothOrders(ESpinReverse::Try), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
