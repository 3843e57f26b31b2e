#pragma once
// The game-data block's in-song achievement tracker: made with the block,
// stepped by the game every frame while the block is active, destroyed
// with the block. It keeps only what it was told; the awards it will watch
// during a song come with the awards that need them. Game-loop thread.
#include "core/base/types.h"
#include "game/services/game_data.h"

class IAllocPool;

class InSongAchievements final : public IInSongAchievements {
public:
    // From the heap (the general heap when that one is full); null when
    // neither has room.
    static IInSongAchievements* Create(IAllocPool* heap);
    static void Destroy(IInSongAchievements* tracker, IAllocPool* heap);
    // The maker the game-data block uses.
    static SInSongAchievementsMaker Maker();

    void Update(f32 step) override;

    u32 GetUpdateCount() const { return m_uUpdates; }
    f64 GetUpdatedSeconds() const { return m_dSeconds; }

private:
    InSongAchievements() = default;
    ~InSongAchievements() override = default;
    IAllocPool* m_pHomeHeap = nullptr;
    u32 m_uUpdates = 0;
    f64 m_dSeconds = 0.0;
};
