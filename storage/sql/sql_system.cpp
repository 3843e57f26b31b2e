/*
 * Initialises SQLite and keeps the heap pointer for GetHeap, with a flag that makes a repeated
 * Initialise or Shutdown do nothing.
 */
#include "storage/sql/sql_system.h"

#include <sqlite3.h>

#include <atomic>

namespace {
std::atomic<bool> g_bInitialised{false};
IAllocPool* g_pHeap = nullptr;
}  // namespace

void SqlSystem::Initialise(IAllocPool* heap, Clock* /*clock*/, FileSystemManager* /*files*/) {
    if (g_bInitialised.load()) return;
    sqlite3_initialize();
    g_pHeap = heap;
    // Set last, so that whoever reads true also finds the heap stored.
    g_bInitialised.store(true);
}

void SqlSystem::Shutdown() {
    if (!g_bInitialised.exchange(false)) return;
    g_pHeap = nullptr;
}

bool SqlSystem::IsInitialised() { return g_bInitialised.load(); }

IAllocPool* SqlSystem::GetHeap() { return g_pHeap; }
