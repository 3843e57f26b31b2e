#pragma once
// The SDK's process-wide list of clean-up functions. A singleton made on
// first use appends its clean-up; the SDK's shutdown runs them last first,
// ending with the registry's own, which deletes the registry.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkSingletonRegistryImpl : public lkAllocated {
public:
    using Cleanup = void (*)();

    // Made on first use (its own clean-up becomes the first entry).
    static lkSingletonRegistryImpl& getInstance();
    // Whether the registry exists now.
    static bool exists();

    lkSingletonRegistryImpl(const lkSingletonRegistryImpl&) = delete;
    lkSingletonRegistryImpl& operator=(const lkSingletonRegistryImpl&) = delete;
    virtual ~lkSingletonRegistryImpl();

    // Appends a clean-up function; doing so while the registry shuts down
    // is a fatal stop (a singleton would be made after its clean-up ran).
    void registerCleanup(Cleanup cleanup);
    // Marks the registry shutting down and runs every clean-up, the last
    // registered first; the last one run deletes the registry.
    static void runCleanups();
    // Runs every clean-up but the registry's own, last first, and keeps the
    // registry, empty but for its own entry, for singletons made again.
    void shutdown();

    bool isShuttingDown() const { return m_shuttingDown; }
    bool isTearingDown() const { return m_shuttingDown; }
    // Clean-ups registered by singletons (the registry's own not counted).
    uint32_t getCount() const { return m_count ? m_count - 1 : 0; }
    uint32_t getCapacity() const { return m_capacity; }

private:
    lkSingletonRegistryImpl() = default;
    static void destroyInstance();

    Cleanup* m_cleanups = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    bool m_shuttingDown = false;
};

using lkSingletonRegistry = lkSingletonRegistryImpl;
