#pragma once
// The platform achievements of the signed-in users as the menus read them:
// one list per user (up to six users), each loading, loaded or failed with
// the platform's error, and its entries by index (0 to 98), each ready or
// not. The platform side fills the lists from its own thread; the menus
// read them on the game loop, so every access takes the manager's lock.
#include "core/base/types.h"
#include "ui/frontend/achievements_menus.h"

#include <mutex>
#include <vector>

class AchievementManager final : public IAchievementService {
public:
    static constexpr u32 kMaxUsers = 6;
    static constexpr u32 kEntries = kMaxIndex + 1;

    AchievementManager() = default;
    ~AchievementManager() override = default;
    AchievementManager(const AchievementManager&) = delete;
    AchievementManager& operator=(const AchievementManager&) = delete;

    // The game's manager, made on first use.
    static AchievementManager& Get();

    // The user's list starts loading, emptied if it was kept already.
    // False when six other users' lists are kept.
    bool BeginLoad(u32 user);
    // One entry of a list that is loading or loaded; false for an index
    // above kMaxIndex or a user without a list.
    bool SetEntry(u32 user, u32 index, const AchievementEntry& entry, bool ready = true);
    // The load ended: 0 loaded, any other value the platform's error, which
    // the readers then answer. False for a user without a list.
    bool FinishLoad(u32 user, i32 error);
    // The user's list is dropped (the user signed out).
    void Remove(u32 user);
    void Clear();

    i32 GetAchievementCount(u32 user, u32& count) override;
    i32 GetAchievement(u32 user, u32 index, AchievementEntry& out) override;

private:
    enum EState : u8 { kStateLoading, kStateLoaded, kStateFailed };
    struct SSlot {
        AchievementEntry entry;
        bool present = false;
        bool ready = false;
    };
    struct SList {
        u32 user = 0;
        EState state = kStateLoading;
        i32 error = 0;
        SSlot slots[kEntries];
    };
    SList* Find(u32 user);

    std::mutex m_lock;
    std::vector<SList> m_lists;
};
