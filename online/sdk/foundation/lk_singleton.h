#pragma once
// The SDK's process-wide list of clean-up functions. A singleton made on
// first use appends its clean-up; the SDK's shutdown runs them last first.
#include <cstddef>

class lkSingletonRegistry {
public:
    using Cleanup = void (*)();

    static lkSingletonRegistry& getInstance();

    // Appends a clean-up function; doing so while the registry tears down
    // is a fatal stop (a singleton would be made after its clean-up ran).
    void registerCleanup(Cleanup cleanup);
    // Runs every clean-up from the last registered to the first, then
    // empties the list so that the SDK can start again.
    void shutdown();
    bool isTearingDown() const { return m_tearingDown; }
    size_t getCount() const { return m_count; }

private:
    lkSingletonRegistry() = default;

    Cleanup* m_cleanups = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
    bool m_tearingDown = false;
};
