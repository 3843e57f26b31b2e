#include "online/sdk/core/lk_sdk.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_singleton.h"

void lkSdkStartup(uint32_t mode) {
    if (lkMemory::isSdkStarted()) {
        lkLogMessage("lkSdkStartup: already started");
        return;
    }
    if (mode == LK_SDK_MODE_TRACK_MEMORY) {
        lkMemory::setAllocateFunction(lkMemory::trackedAllocate);
        lkMemory::setAlignedAllocateFunction(lkMemory::trackedAlignedAllocate);
        lkMemory::setDeallocateFunction(lkMemory::trackedDeallocate);
        lkMemory::setAlignedDeallocateFunction(lkMemory::trackedAlignedDeallocate);
        lkMemory::setReallocateFunction(lkMemory::trackedReallocate);
        lkMemory::setAlignedReallocateFunction(lkMemory::trackedAlignedReallocate);
    }
    lkMemory::setSdkStarted(true);
}

void lkSdkShutdown() {
    if (!lkMemory::isSdkStarted()) {
        lkLogMessage("lkSdkShutdown: not started");
        return;
    }
    // Without a registry no singleton was made; making one here would
    // allocate on the way out.
    if (lkSingletonRegistry::exists()) lkSingletonRegistry::runCleanups();
    lkMemory::reportLeaks();
    // The hooks may change again only once the flag is down.
    lkMemory::setSdkStarted(false);
    lkMemory::setAllocateFunction(nullptr);
    lkMemory::setDeallocateFunction(nullptr);
    lkMemory::setReallocateFunction(nullptr);
    lkMemory::setAlignedAllocateFunction(nullptr);
    lkMemory::setAlignedDeallocateFunction(nullptr);
    lkMemory::setAlignedReallocateFunction(nullptr);
}

bool lkSdkIsStarted() { return lkMemory::isSdkStarted(); }
