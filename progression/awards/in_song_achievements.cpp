/*
 * Builds the tracker in raw heap memory and records which heap supplied it, so that Destroy
 * returns the block there whatever heap its caller passes.
 */
#include "progression/awards/in_song_achievements.h"

#include "core/memory/mem.h"

#include <new>

IInSongAchievements* InSongAchievements::Create(IAllocPool* heap) {
    void* at = Mem::AllocFromHeap(sizeof(InSongAchievements), heap);
    if (!at && heap) {
        // Clearing heap makes the null home heap recorded below match the general-heap block, so
        // the later free goes to the right place.
        heap = nullptr;
        at = Mem::AllocFromHeap(sizeof(InSongAchievements), nullptr);
    }
    if (!at) return nullptr;
    auto* tracker = new (at) InSongAchievements();
    tracker->m_pHomeHeap = heap;
    return tracker;
}

void InSongAchievements::Destroy(IInSongAchievements* tracker, IAllocPool*) {
    auto* self = static_cast<InSongAchievements*>(tracker);
    if (!self) return;
    // It goes back to the heap it came from, which the fallback may have changed.
    IAllocPool* heap = self->m_pHomeHeap;
    // The destructor is called by hand because the object was built with placement new;
    // m_pHomeHeap must be read before this.
    self->~InSongAchievements();
    Mem::FreeFromHeap(self, heap);
}

SInSongAchievementsMaker InSongAchievements::Maker() {
    SInSongAchievementsMaker maker;
    maker.pCreate = &InSongAchievements::Create;
    maker.pDestroy = &InSongAchievements::Destroy;
    return maker;
}

void InSongAchievements::Update(f32 step) {
    ++m_uUpdates;
    m_dSeconds += step;
}
