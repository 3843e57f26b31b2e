/*
 * Keeps two program-wide pointers in atomics, each null until its Install is called; nothing here
 * deletes them, so the installer keeps the objects alive.
 */
#include "game/services/progression_stores.h"

#include <atomic>

namespace {
std::atomic<IGameProgressionStores*> g_stores{nullptr};
std::atomic<IRewardPackQueries*> g_queries{nullptr};
}  // namespace

IGameProgressionStores* IGameProgressionStores::Get() { return g_stores.load(); }
void IGameProgressionStores::Install(IGameProgressionStores* stores) { g_stores.store(stores); }
IRewardPackQueries* IRewardPackQueries::Get() { return g_queries.load(); }
void IRewardPackQueries::Install(IRewardPackQueries* queries) { g_queries.store(queries); }
