// Creation locks of the game's singletons: built once whichever unit starts
// first, recursive, and the wait for a creation in progress.
#include "game/config/creation_locks.h"
#include "game/config/game_config.h"
#include "game/config/score_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(CreationLocks, EveryLockIsBuiltOnceAcrossUnits) {
    // Many units include the header (each with its initializer) and the
    // configuration singletons ask for their locks; each was built once.
    CreationLocks::EnsureBuilt();
    for (u32 i = 0; i < CREATIONLOCK_COUNT; ++i) {
        EXPECT_TRUE(CreationLocks::IsBuilt(ECreationLock(i))) << i;
        EXPECT_EQ(CreationLocks::GetBuildCount(ECreationLock(i)), 1u) << i;
    }
    EXPECT_EQ(&GameConfig::Lock(), &CreationLocks::Get(CREATIONLOCK_GAME_CONFIG));
    EXPECT_EQ(&ScoreConfig::Lock(), &CreationLocks::Get(CREATIONLOCK_SCORE_CONFIG));
    EXPECT_NE(&ScoreConfig::Lock(), &StreakConfig::Lock());
}

TEST(CreationLocks, AHolderOfTheLockMayAskForItsSingleton) {
    // The locks are recursive: code running under a creation (a constructor
    // that reads its own singleton) does not wait for itself.
    CScopedLock hold(MetaGameConfig::Lock());
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done.load()) std::abort();
    });
    (void)MetaGameConfig::Get();
    done.store(true);
    watchdog.join();
}

TEST(CreationLocks, AReaderWaitsForACreationInProgress) {
    std::atomic<int*> instance{nullptr};
    int object = 7;
    CMutex& lock = CreationLocks::Get(CREATIONLOCK_SONG_STATE_TABLE);
    lock.Lock();
    std::atomic<int*> seen{nullptr};
    std::thread reader([&] { seen.store(CreationLocks::WaitFor(instance, CREATIONLOCK_SONG_STATE_TABLE)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    instance.store(&object);
    lock.Unlock();
    reader.join();
    EXPECT_EQ(seen.load(), &object) << "the second read, after the lock, finds the made object";
}

}  // namespace
