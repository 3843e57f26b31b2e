#include "game/config/creation_locks.h"

#include <cstdlib>
#include <new>

namespace {
// Zero before any dynamic initialisation: the bytes tell what is built.
alignas(CMutex) unsigned char g_aStorage[CREATIONLOCK_COUNT][sizeof(CMutex)];
u8 g_abCreated[CREATIONLOCK_COUNT];
u32 g_auBuilt[CREATIONLOCK_COUNT];
u8 g_bExitRegistered;

CMutex* At(u32 i) { return std::launder(reinterpret_cast<CMutex*>(g_aStorage[i])); }

void DestroyAll() {
    for (u32 i = CREATIONLOCK_COUNT; i-- > 0;) {
        if (!g_abCreated[i]) continue;
        At(i)->~CMutex();
        g_abCreated[i] = 0;
    }
}
}  // namespace

namespace CreationLocks {

// Runs from the units' initializers, before the program has threads; a
// later call finds every byte set.
void EnsureBuilt() {
    for (u32 i = 0; i < CREATIONLOCK_COUNT; ++i) {
        if (g_abCreated[i]) continue;
        new (g_aStorage[i]) CMutex();
        ++g_auBuilt[i];
        g_abCreated[i] = 1;
    }
    if (!g_bExitRegistered) {
        g_bExitRegistered = 1;
        std::atexit(&DestroyAll);
    }
}

CMutex& Get(ECreationLock id) {
    const u32 i = id < CREATIONLOCK_COUNT ? u32(id) : 0u;
    if (!g_abCreated[i]) EnsureBuilt();
    return *At(i);
}

bool IsBuilt(ECreationLock id) { return id < CREATIONLOCK_COUNT && g_abCreated[id] != 0; }

u32 GetBuildCount(ECreationLock id) { return id < CREATIONLOCK_COUNT ? g_auBuilt[id] : 0u; }

}  // namespace CreationLocks
