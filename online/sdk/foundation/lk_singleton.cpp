#include "online/sdk/foundation/lk_singleton.h"

#include "online/sdk/foundation/lk_memory.h"

#include <cstdio>
#include <cstdlib>

lkSingletonRegistry& lkSingletonRegistry::getInstance() {
    static lkSingletonRegistry registry;
    return registry;
}

void lkSingletonRegistry::registerCleanup(Cleanup cleanup) {
    if (m_tearingDown) {
        std::fprintf(stderr, "online sdk: singleton created during shutdown\n");
        std::abort();
    }
    if (m_count == m_capacity) {
        const size_t capacity = m_capacity ? m_capacity * 2 : 4;
        m_cleanups = static_cast<Cleanup*>(lkReallocate(m_cleanups, capacity * sizeof(Cleanup)));
        m_capacity = capacity;
    }
    m_cleanups[m_count++] = cleanup;
}

void lkSingletonRegistry::shutdown() {
    m_tearingDown = true;
    while (m_count > 0) {
        Cleanup cleanup = m_cleanups[--m_count];
        if (cleanup) cleanup();
    }
    lkDeallocate(m_cleanups);
    m_cleanups = nullptr;
    m_capacity = 0;
    m_tearingDown = false;
}
