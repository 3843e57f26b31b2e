/*
 * Keeps one process-wide festival manager pointer, atomic so that one thread can install while
 * another reads.
 */
#include "game/services/festival_access.h"

#include <atomic>

namespace {
std::atomic<IFestivalManager*> g_pFestivalManager{nullptr};
}

void FestivalAccess::Install(IFestivalManager* manager) { g_pFestivalManager.store(manager); }
IFestivalManager* FestivalAccess::Get() { return g_pFestivalManager.load(); }
