#pragma once
// The awards manager: owns the award records read at boot, keeps one
// evaluation slot per award (the first 256), their last progress and
// completion flags as the two arrays of the awards telemetry session, and
// the queue of recent in-game completions the results show. Completing an
// award unlocks its acts, tracks and festival content, reports its platform
// achievement and posts EVENT_AWARD_COMPLETED. Runs on the game loop.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "game/services/game_data.h"
#include "progression/awards/achievement_listener.h"
#include "progression/awards/award_evaluator.h"

#include <memory>

class CAwardData;
class IAllocPool;
class IAwardArrayItem;

class CAwardsManager final : public IAwardsManager {
public:
    static constexpr u32 kMaxSlots = 256;
    static constexpr u32 kNoId = 0xFFFFFFFFu;
    static constexpr const char* kHeapName = "Awards Manager";
    static constexpr const char* kFolder = "AwardDefinitions/";
    static constexpr const char* kSession = "SESSION_AWARDS";
    static constexpr const char* kProgressItem = "TELEMETRY_AWARDS_ARRAY_ACTIVATIONS";
    static constexpr const char* kCompletedItem = "TELEMETRY_AWARDS_ARRAY_ONESHOTS";

    CAwardsManager();
    ~CAwardsManager() override;
    // The game-data block's maker: inside the block's heap (the general
    // heap when it has none or is full).
    static IAwardsManager* Create(IAllocPool* heap);
    static void Destroy(IAwardsManager* manager, IAllocPool* heap);
    CAwardsManager(const CAwardsManager&) = delete;
    CAwardsManager& operator=(const CAwardsManager&) = delete;

    // Reads every "File" the manifest lists from "AwardDefinitions/" and
    // takes the award records in them, once; false for a null manifest.
    bool LoadManifest(const rapidxml::xml_node<char>* manifest) override;
    // One definition file's root: its "Class" children, read by class name.
    void LoadDefinitions(const rapidxml::xml_node<char>* root);

    // On the save's load and unload (EVENT_SAVEGAME_LOADED and _UNLOADED,
    // delivered on the constructing thread).
    void Initialise();
    void Shutdown();
    // The game's unload of the user's save game: the same as its
    // EVENT_SAVEGAME_UNLOADED, without waiting for the event's delivery.
    void UnloadUser(u32 user) override;
    bool IsEnabled() const { return m_bEnabled; }
    // Once per frame, from the game object: the listener's update.
    void Update();

    void EvaluateAwards(u32 groupHash) override;
    // The evaluator's progress stored in the slot; true when it reaches the
    // award's target. False for a slot above 255.
    bool UpdateProgress(CAwardEvaluator* evaluator, u32 argument, u32 slot);
    void CompleteAward(u32 slot, i32 playerIndex);
    RecentAwardQueue* GetRecentAwards(i32 playerIndex) override;

    // The first slot whose award stands for the achievement; -1 for none.
    i32 FindAwardForAchievement(i32 achievementId) const override;
    // The award's progress line (at most 63 characters); false, out
    // unchanged, for a slot above 255, an empty slot or an award that shows
    // no progress.
    bool FormatAwardProgress(u32 slot, CFixedString<64>& out) const override;
    // Whole minutes as "h:mm" ("0:00" for under a minute).
    static CFixedString<16> FormatHoursMinutes(u32 seconds);

    // The slot's last stored progress and completion flag, read under the
    // arrays' locks; 0 for a slot above 255 or without the arrays.
    u32 GetStoredProgress(u32 slot) const;
    bool IsSlotCompleted(u32 slot) const override;
    // Null for a slot above 255 or an empty slot.
    CAwardEvaluator* GetEvaluator(u32 slot) const;
    // The award of the slot's evaluator; null for an empty slot.
    const CAwardData* GetAward(u32 slot) const;
    // The records in load order (the evaluated ones are the first 256).
    u32 GetAwardCount() const { return m_aAwards.Count(); }
    CAwardData* GetAwardRecord(u32 index) const { return index < m_aAwards.Count() ? m_aAwards[index] : nullptr; }
    u32 GetAwardIdCount() const { return m_uAwardIdCount; }
    u32 GetEvaluatorCount() const { return m_uEvaluatorCount; }
    // The local user the awards belong to (all ones when none).
    u32 GetLocalUser() const;

    CAchievementListener& GetListener() { return m_tListener; }
    const CAchievementListener& GetListener() const { return m_tListener; }

private:
    void BuildEvaluators();
    void DestroyEvaluators();
    void AddRecord(CAwardData* award);
    void UnlockActs(const CAwardEvaluator& evaluator);
    void UnlockTracks(const CAwardEvaluator& evaluator);
    void UnlockFestivalContent(const CAwardEvaluator& evaluator);
    void SetCompleted(u32 slot, bool completed);
    void SetStoredProgress(u32 slot, u32 progress);
    void OnSaveGameLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSaveGameUnloaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnQBTVLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSuperstarLevelUp(u32 context, u32 kind, u32 reserved, uptr value);

    PodArray<CAwardData*> m_aAwards;
    u32 m_auAwardIds[kMaxSlots] = {};
    u32 m_uAwardIdCount = 0;
    CAwardEvaluator* m_apEvaluators[kMaxSlots] = {};
    u32 m_uEvaluatorCount = 0;
    CAchievementListener m_tListener;
    std::unique_ptr<IAwardArrayItem> m_pProgressItem;
    std::unique_ptr<IAwardArrayItem> m_pCompletedItem;
    RecentAwardQueue m_tRecent;
    bool m_bEnabled = false;
    bool m_bSubscribed = false;
    bool m_bSaveSubscribed = false;
    bool m_bManifestRead = false;
    // The heap Create placed it in.
    IAllocPool* m_pHomeHeap = nullptr;
};
