/*
 * Keeps a growing array of clean-up functions, filled as singletons register and run from the end,
 * so a singleton goes before those registered earlier. runCleanups walks the whole array and ends
 * by deleting the registry; shutdown stops short of entry 0 and leaves the registry usable. While
 * either runs, m_shuttingDown turns a new registration into an abort.
 */
#include "online/sdk/foundation/lk_singleton.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

lkSingletonRegistryImpl* g_registry = nullptr;

[[noreturn]] void Fatal(const char* why) {
    std::fprintf(stderr, "online sdk: %s\n", why);
    std::abort();
}

}  // namespace

lkSingletonRegistryImpl& lkSingletonRegistryImpl::getInstance() {
    if (g_registry) return *g_registry;
    void* memory = lkAllocate(sizeof(lkSingletonRegistryImpl));
    if (!memory) Fatal("no memory for the singleton registry");
    g_registry = new (memory) lkSingletonRegistryImpl();
    // The first entry, so it runs after every other clean-up.
    g_registry->registerCleanup(&lkSingletonRegistryImpl::destroyInstance);
    return *g_registry;
}

bool lkSingletonRegistryImpl::exists() { return g_registry != nullptr; }

void lkSingletonRegistryImpl::destroyInstance() {
    if (!g_registry) return;
    lkSingletonRegistryImpl* registry = g_registry;
    // Cleared before the delete, so exists() is already false while the destructor runs and a
    // later getInstance builds a new registry.
    g_registry = nullptr;
    delete registry;
}

lkSingletonRegistryImpl::~lkSingletonRegistryImpl() {
    lkDeallocate(m_cleanups);
    m_cleanups = nullptr;
    m_capacity = 0;
    m_count = 0;
}

void lkSingletonRegistryImpl::registerCleanup(Cleanup cleanup) {
    if (m_shuttingDown) Fatal("singleton created during shutdown");
    if (m_count == m_capacity) {
        // Capacity grows 1, 2, 4, 8: the array is full here, so doubling the count doubles the
        // capacity.
        const uint32_t capacity = m_count ? m_count * 2 : 1;
        auto* grown = static_cast<Cleanup*>(lkAllocate(capacity * sizeof(Cleanup)));
        if (!grown) Fatal("no memory for a singleton clean-up");
        if (m_count) std::memcpy(grown, m_cleanups, m_count * sizeof(Cleanup));
        lkDeallocate(m_cleanups);
        m_cleanups = grown;
        m_capacity = capacity;
    }
    m_cleanups[m_count++] = cleanup;
}

void lkSingletonRegistryImpl::runCleanups() {
    // Makes the registry when there is none; then its own entry is the only one to run.
    lkSingletonRegistryImpl& registry = getInstance();
    registry.m_shuttingDown = true;
    // The registry's own clean-up is entry 0 and runs last: nothing may
    // touch the registry after it.
    for (uint32_t i = registry.m_count; i > 0; --i) {
        Cleanup cleanup = registry.m_cleanups[i - 1];
        if (cleanup) cleanup();
    }
}

void lkSingletonRegistryImpl::shutdown() {
    m_shuttingDown = true;
    while (m_count > 1) {
        // The entry leaves the count before it is called. With three entries, 2 and then 1 run,
        // and the loop stops at the registry's own.
        Cleanup cleanup = m_cleanups[--m_count];
        if (cleanup) cleanup();
    }
    m_shuttingDown = false;
}
