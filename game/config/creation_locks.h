#pragma once
// The creation locks of the game's lazily created singletons. Each lock is
// a static object with a "created" byte: whichever unit's initializer runs
// first builds it (every unit that includes this header runs one), so the
// lock exists before any code can ask for it, whatever the order in which
// the units start; all are destroyed at exit. Code that finds a singleton
// pointer still null takes and releases its lock and reads it again.
#include "core/base/types.h"
#include "core/thread/lock.h"

#include <atomic>

enum ECreationLock : u32 {
    CREATIONLOCK_GAME_CONFIG = 0,
    // The five singletons the game reset creates after the game configuration.
    CREATIONLOCK_META_GAME_CONFIG,
    CREATIONLOCK_SCORE_CONFIG,
    CREATIONLOCK_STREAK_CONFIG,
    CREATIONLOCK_LEADERBOARD_CONFIG,
    CREATIONLOCK_RADIO_CONFIG,
    CREATIONLOCK_GUITAR_CONFIG,
    CREATIONLOCK_HUD_COMMON_CONFIG,
    CREATIONLOCK_HUD_GUITAR_CONFIG,
    CREATIONLOCK_SONG_STATE_TABLE,
    CREATIONLOCK_SONG_SESSION_HANDLERS,
    CREATIONLOCK_COUNT,
    CREATIONLOCK_NONE = CREATIONLOCK_COUNT,
};

namespace CreationLocks {
// Builds every lock whose byte is clear (and, the first time, registers
// their destruction at exit).
void EnsureBuilt();
// The lock; built first when no initializer has run yet.
CMutex& Get(ECreationLock id);
bool IsBuilt(ECreationLock id);
// How many times the lock was built: 1 once any unit has started.
u32 GetBuildCount(ECreationLock id);

// The singleton's pointer; when it is still null, waits for a creation in
// progress under the lock and reads it again.
template <typename T>
T* WaitFor(const std::atomic<T*>& instance, CMutex& lock) {
    if (T* p = instance.load(std::memory_order_acquire)) return p;
    lock.Lock();
    lock.Unlock();
    return instance.load(std::memory_order_acquire);
}
template <typename T>
T* WaitFor(const std::atomic<T*>& instance, ECreationLock id) {
    return WaitFor(instance, Get(id));
}

// One per unit that includes this header.
struct SUnitInitializer {
    SUnitInitializer() { EnsureBuilt(); }
};
}  // namespace CreationLocks

namespace {
const CreationLocks::SUnitInitializer s_creationLocksOfThisUnit;
}  // namespace
