#pragma once
// The rules unit's classes as data sees them: the transition commands and
// requirements that gamehaviour files attach to their state machines, the
// vanta-power and booster records, with their declared fields and the
// state their factories return them in. Registration (in table order, see
// GameplayRegistration) is in rules_unit.cpp.
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent.h"
#include "game/payload/content_handle.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_to_hud.h"
#include "game/session/song_data.h"
#include "game/types/gameplay_fields.h"

// Per-player blocks that also read the HUD's own highway records: the
// near and far ends of each player's highway, how far ahead it looks and
// whether it is shown.
class CHudHighwayBlocks : public CGameponentPerPlayerBase {
public:
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    // The HUD's look-ahead of the player's highway, in seconds; 0 unknown.
    f32 GetLookAhead(i32 player) const { return player >= 0 && u32(player) < kPlayers ? m_afLookAhead[player] : 0.0f; }

private:
    f32 m_afLookAhead[kPlayers] = {};
};

// A per-player gameponent block that receives the HUD's published data
// while it is subscribed; the subscription ends with the block.
class CPerPlayerHudLink {
public:
    CPerPlayerHudLink() = default;
    CPerPlayerHudLink(const CPerPlayerHudLink&) = delete;
    CPerPlayerHudLink& operator=(const CPerPlayerHudLink&) = delete;
    ~CPerPlayerHudLink() { Unsubscribe(); }
    void Subscribe();
    void Unsubscribe();
    bool IsSubscribed() const { return m_bSubscribed; }

    CHudHighwayBlocks m_block;

private:
    bool m_bSubscribed = false;
};

// ------------------------------------------------ records named by enumeration

class CTelemetryEvent_Song_Unlocked : public IObject {
    ENGINE_TYPE(CTelemetryEvent_Song_Unlocked)
public:
    u32 m_uSongId = 0xFFFFFFFFu;
    i32 m_eAcquireType = SONG_ACQUISITION_INVALID;
};

// The two streak bankers as data declares them (their banking is the score
// rules' behaviour).
class CGuitarScoringContext;
class CStreakBanker : public IGamehaviour_Update {
    ENGINE_TYPE(CStreakBanker)
public:
    u32 Bind(void* first, u32) override;
    u32 Update(f32) override;
    u32 m_uWord = 0;
    i32 m_eStreakMode = STREAKMODE_STANDARD;
    CGuitarScoringContext* m_pContext = nullptr;
};
class CStreakAutoBanker : public IGamehaviour_Update {
    ENGINE_TYPE(CStreakAutoBanker)
public:
    ~CStreakAutoBanker() override { Exit(); }
    u32 Bind(void* first, u32) override;
    u32 Enter() override;
    u32 Exit() override;
    u32 m_uWord = 0;
    i32 m_eStreakMode = STREAKMODE_STANDARD;
    CGuitarScoringContext* m_pContext = nullptr;

private:
    void OnLeadOut(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bSubscribed = false;
};

// ---------------------------------------------------------------- commands

class CGamePlayers;
class CPlayer;
class CVantaPowerData;
class CGuitarScoreState;
class CEquipableItemInitParams;
struct CInventoryItem;
struct SVantaTiltHistory;
struct SGuitarPlayerInput;

// What a vanta power's loader hands every rule object's Bind: the bind
// parameters and the owner record, under the tag below (the framework's
// Bind carries one pointer and one word).
struct SVantaBindArgs {
    static constexpr u32 kTag = 0x56504231u;
    IObject* m_pParams = nullptr;
    IObject* m_pOwner = nullptr;
};
// The parameters of a Bind call when they are a CEquipableItemInitParams
// handed under the tag; else null.
const CEquipableItemInitParams* VantaBindParams(void* first, u32 value);
// The owner of such a call when it is a CVantaPowerData; else null.
CVantaPowerData* VantaBindOwner(void* first, u32 value);

class CCommandHelperBase : public IGamehaviour_Command {
    ENGINE_TYPE(CCommandHelperBase)
public:
    u32 Bind(void* first, u32 value) override;
    // The player at the command's player index; null without one.
    CPlayer* GetPlayer() const;
    // The player's guitar score state when it is attached; else null.
    CGuitarScoreState* GetScoreState() const;
    // Posts the event with a CEventDataGuitarPlayer of the command's player.
    void PostForPlayer(const char* name, u32 word = 5) const;

    i32 m_iPlayer = -1;
    i32 m_iInstance = -1;
    u32 m_uState = 0;
    u32 m_uReserved = 0;
    i32 m_iGuitarRoleIndex = -1;
    CGamePlayers* m_pPlayers = nullptr;
    void* m_pOwner = nullptr;
};

#define RULES_COMMAND(Name)                    \
    class Name : public CCommandHelperBase {   \
        ENGINE_TYPE(Name)                      \
    public:

RULES_COMMAND(CTransitionCommand_Enable)
    u32 Bind(void* first, u32 value) override;
    u32 Execute() override;
    CVantaPowerData* m_pRecord = nullptr;
    i32 m_eIcon = VantaPowerIcon_None;
    CFixedString<64> m_name{"Not initialised"};
    bool m_bUsesVantaPowerNotes = false;
    bool m_bReady = false;
    bool m_bActive = false;
    bool m_bShouldUseCountdown = false;
    u32 m_uWord = 0;
};
RULES_COMMAND(CTransitionCommand_Enable_Item)
    u32 Execute() override;
};
RULES_COMMAND(CTransitionCommand_Ready)
    u32 Bind(void* first, u32 value) override;
    u32 Execute() override;
    CVantaPowerData* m_pRecord = nullptr;
    u32 m_uWord = 0;
};
RULES_COMMAND(CTransitionCommand_Activate)
    u32 Bind(void* first, u32 value) override;
    u32 Execute() override;
    CVantaPowerData* m_pRecord = nullptr;
    i32 m_eIcon = VantaPowerIcon_None;
    CFixedString<64> m_name{"Not initialised"};
    bool m_bUsesVantaPowerNotes = false;
    bool m_bShouldUseCountdown = false;
    u32 m_uWord = 0;
};
RULES_COMMAND(CTransitionCommand_Deactivate)
    u32 Bind(void* first, u32 value) override;
    u32 Execute() override;
    CVantaPowerData* m_pRecord = nullptr;
    u32 m_uWord = 0;
};
RULES_COMMAND(CTransitionCommand_Event)
    static constexpr u32 kMaxEvents = 8;
    u32 Bind(void* first, u32 value) override;
    u32 Enter() override;
    u32 Execute() override;
    // "VantaPowerEventArray": copies of the texts the data gives (the
    // document's own text is gone once loading ends).
    CFixedArray<CHeapString, kMaxEvents> m_eventTexts;
    i32 m_eFireEvent = FireEventEveryFrame;
    bool m_bFired = false;
    CFixedString<64> m_aEventNames[kMaxEvents];
    u32 m_uEventNameCount = 0;
};
RULES_COMMAND(CTransitionCommand_ApplyMultiplierMod)
    u32 Execute() override;
    u32 m_uModifier = 0;
};
RULES_COMMAND(CTransitionCommand_ResetMultiplierMod)
    u32 Execute() override;
};
RULES_COMMAND(CTransitionCommand_SetMaxMultiplierLinearModifier)
    u32 Execute() override;
    // An addend to the maximum bonus: data that omits it adds nothing.
    u32 m_uMaxMultiplierLinearModifier = 0;
};
RULES_COMMAND(CTransitionCommand_ResetMaxMuliplierLinearModifier)
    u32 Execute() override;
};
RULES_COMMAND(CTransitionCommand_ActivateGems)
    u32 Enter() override;
    u32 Execute() override;
    u32 Exit() override;
    i32 m_eActivationTime = EVantaPowerGemActivationTimeImmediate;
    CFixedArray<f32, 5> m_time;
    bool m_bFlag = false;
    CPerPlayerHudLink m_perPlayer;
};
RULES_COMMAND(CTransitionCommand_DeactivateGems)
    u32 Execute() override;
    i32 m_eDeactivationTime = EVantaPowerGemActivationTimeImmediate;
    CPerPlayerHudLink m_perPlayer;
};
RULES_COMMAND(CTransitionCommand_DifficultyDown)
    u32 Bind(void* first, u32 value) override;
    u32 Execute() override;
    i32 m_eActivationTime = EVantaPowerGemActivationTimeHighwayViewFuture;
    CPerPlayerHudLink m_perPlayer;
};
RULES_COMMAND(CTransitionCommand_DifficultyUp)
    u32 Bind(void* first, u32 value) override;
    u32 Execute() override;
    i32 m_eActivationTime = EVantaPowerGemActivationTimeHighwayViewFuture;
    CPerPlayerHudLink m_perPlayer;
};
RULES_COMMAND(CTransitionCommand_ResetToMenuDifficulty)
    u32 Enter() override;
    u32 Execute() override;
    CPerPlayerHudLink m_perPlayer;
    i32 m_eActivationTime = EVantaPowerGemActivationTimeImmediate;
    CFixedArray<f32, 5> m_time;
    bool m_bFlag = false;
};
RULES_COMMAND(CTransitionCommand_SmartBomb)
    static constexpr u32 kMaxChords = 1024;
    u32 Execute() override;
    CPerPlayerHudLink m_perPlayer;
    CFixedArray<u32, 5> m_multiplier;
};
RULES_COMMAND(CTransitionCommand_FreezeMultiplier)
    u32 Execute() override;
};
RULES_COMMAND(CTransitionCommand_ResetFreezeMultiplier)
    u32 Execute() override;
};
RULES_COMMAND(CTransitionCommand_SetHighwaySpeedMultiplier)
    u32 Execute() override;
    CFixedArray<f32, 5> m_increaseHighwaySpeed;
    CFixedArray<f32, 5> m_lerpValue;
};
RULES_COMMAND(CTransitionCommand_ResetHighwaySpeedMultiplier)
    u32 Execute() override;
};
RULES_COMMAND(CTransitionCommand_FillRockMeter)
    u32 Execute() override;
};
RULES_COMMAND(CTransitionCommand_ApplyRockMeterDecrementModifier)
    u32 Execute() override;
    f32 m_fModifierValue = 1.0f;
};
RULES_COMMAND(CTransitionCommand_ApplyRockMeterIncrementModifier)
    u32 Execute() override;
    f32 m_fModifierValue = 1.0f;
};
RULES_COMMAND(CTransitionCommand_SetMultiplierMultiplier)
    u32 Execute() override;
    u32 m_uMultiplier = 1;
};
#undef RULES_COMMAND

// Moves the event texts into the command's event names (at most 63
// characters each, at most 8 names) and empties the text array.
void MoveEventNamesToSlots(CTransitionCommand_Event& command);

// ------------------------------------------------------------ requirements

class CRequirementHelperBase : public IGamehaviour_Requirement {
    ENGINE_TYPE(CRequirementHelperBase)
public:
    CRequirementHelperBase() = default;
    // Requirements subscribe themselves: a copy would not be subscribed,
    // and one assigned over a subscribed one could leave its destruction
    // without taking the subscriptions off.
    CRequirementHelperBase(const CRequirementHelperBase&) = delete;
    CRequirementHelperBase& operator=(const CRequirementHelperBase&) = delete;
    u32 Bind(void* first, u32 value) override;
    CPlayer* GetPlayer() const;
    // The player's "DifficultyLevel"; -1 without a player.
    i32 GetDifficulty() const;
    i32 m_iGuitarRoleIndex = -1;
    CGamePlayers* m_pPlayers = nullptr;
    SVantaTiltHistory* m_pTilt = nullptr;
    const SGuitarPlayerInput* m_pInput = nullptr;
    void* m_pOwner = nullptr;
    i32 m_iPlayer = -1;
    i32 m_iInstance = -1;
    u32 m_uState = 0;
    u32 m_uMet = 0;
    u32 m_uReserved = 0;
    u32 m_uLast = 0;
};

// A requirement's event subscriptions, made by its factory and taken off
// when it is destroyed.
template <typename T>
struct SRequirementEvent {
    const char* name;
    void (T::*handler)(u32 context, u32 kind, u32 reserved, uptr payload);
};

#define RULES_REQUIREMENT(Name)                      \
    class Name : public CRequirementHelperBase {     \
        ENGINE_TYPE(Name)                            \
    public:

RULES_REQUIREMENT(CRequirement_VantaButtonHit)
    ~CRequirement_VantaButtonHit() override;
    bool IsMet(f32) override;
    // A touch that is down, with its start and current points strictly
    // inside the region, among the touch screen's first ten.
    bool TouchedInRegion() const;
    f32 m_afRegion[8] = {};
    bool m_bRemotelyActivated = false;
    void Subscribe();
    void OnVantaPowerTouchable(u32, u32, u32, uptr);
    void OnBlockActivationRequested(u32, u32, u32, uptr);
    void OnRemotelyActivated(u32, u32, u32, uptr);
    bool m_bTouchable = false;
    bool m_bBlocked = false;
    bool m_bSubscribed = false;
};
RULES_REQUIREMENT(CRequirement_SectionHit)
    CRequirement_SectionHit();
    ~CRequirement_SectionHit() override;
    u32 Bind(void* first, u32 value) override;
    bool IsMet(f32) override;
    void OnSectionCompleted(u32, u32, u32, uptr);
    void OnActivated(u32, u32, u32, uptr);
    void OnPlayInterrupted(u32, u32, u32, uptr);
    void OnRemotePlayerUpdate(u32, u32, u32, uptr);
    bool Counts(u32 kind, uptr payload) const;
    CVantaPowerData* m_pRecord = nullptr;
    bool m_bSubscribed = false;
    u32 m_uNumberOfSectionsToHit = 1;
    u32 m_uNumberOfStackedUsesAllowed = 1;
    u32 m_uHit = 0;
};
RULES_REQUIREMENT(CRequirement_EnoughUsesLeft)
    u32 Bind(void* first, u32 value) override;
    bool IsMet(f32) override;
    CVantaPowerData* m_pRecord = nullptr;
    u32 m_uUses = 0;
    i32 m_iLimit = -1;
    bool m_bFlag = false;
};
RULES_REQUIREMENT(CRequirement_TimeOut)
    static constexpr f32 kCountdownSeconds = 8.0f;
    u32 Enter() override;
    bool IsMet(f32 dt) override;
    u32 Exit() override;
    void Rearm();
    f32 m_fRemaining = 0.0f;
    CFixedArray<f32, 5> m_time;
    u32 m_uWord = 0;
    bool m_bRequiresCountdown = false;
    bool m_bFlag = false;
    i32 m_eActivationTime = EVantaPowerGemActivationTimeImmediate;
    CPerPlayerHudLink m_perPlayer;
};
RULES_REQUIREMENT(CRequirement_HighwayIsVisible)
    bool IsMet(f32) override;
    CPerPlayerHudLink m_perPlayer;
};

// The five threshold requirements: the latest scoring data reaches them.
class CRequirementScoringThreshold : public CRequirementHelperBase {
public:
    ~CRequirementScoringThreshold() override;
    bool IsMet(f32) override;
    // Which field of the player's score entry the requirement keeps.
    virtual u32 ReadField(const void* scoreData) const = 0;
    virtual bool IsSigned() const { return false; }
    void Subscribe();
    void OnScoringData(u32, u32, u32, uptr);
    u32 m_auUnset[5] = {};
    // The per-difficulty thresholds the data gives.
    CFixedArray<u32, 5> m_required;
    // The threshold of a difficulty; false when the data gives none.
    virtual bool RequiredAt(u32 difficulty, i64& out) const {
        if (difficulty >= m_required.Count()) return false;
        out = m_required[difficulty];
        return true;
    }
    u32 m_uValue = 0;
    u32 m_uTarget = 0;
    i32 m_iIndex = -1;
    bool m_bSubscribed = false;
};

#define RULES_THRESHOLD(Name)                             \
    class Name : public CRequirementScoringThreshold {    \
        ENGINE_TYPE(Name)                                 \
    public:                                               \
        u32 ReadField(const void* scoreData) const override; \
    };
RULES_THRESHOLD(CRequirement_NoteStreak)
class CRequirement_Score : public CRequirementScoringThreshold {
    ENGINE_TYPE(CRequirement_Score)
public:
    u32 ReadField(const void* scoreData) const override;
    bool IsSigned() const override { return true; }
    bool RequiredAt(u32 difficulty, i64& out) const override {
        if (difficulty >= m_score.Count()) return false;
        out = m_score[difficulty];
        return true;
    }
    // Scores are signed.
    CFixedArray<i32, 5> m_score;
};
RULES_THRESHOLD(CRequirement_Stars)
RULES_THRESHOLD(CRequirement_Multiplier)
RULES_THRESHOLD(CRequirement_TrackPercentage)
#undef RULES_THRESHOLD

namespace FinishPositionHooks {
// One entry of the live standings: a user's online id and score.
struct SStanding {
    u64 userId = 0;
    u32 score = 0;
};
static constexpr u32 kMaxStandings = 10;
// Copies at most `max` entries of the live standings (multiplayer keeps
// them and installs the reader); the count copied.
using StandingsReader = u32 (*)(SStanding* out, u32 max);
void SetStandingsReader(StandingsReader reader);
// The user's place (0 = first) in standings sorted by score, highest first;
// -1 when the user is not among them.
i32 PlaceOf(u64 userId, SStanding* standings, u32 count);
}  // namespace FinishPositionHooks

RULES_REQUIREMENT(CRequirement_FinishPosition)
    ~CRequirement_FinishPosition() override;
    bool IsMet(f32) override;
    void Subscribe();
    void OnAwardsModelDone(u32, u32, u32, uptr);
    void OnOnDemandStarted(u32, u32, u32, uptr);
    void OnOnDemandUnloaded(u32, u32, u32, uptr);
    i32 m_iPosition = -1;
    i32 m_iTarget = -1;
    bool m_bRequiresPremiumShow = false;
    // -1 while no premium show runs: 0 at creation would count as one.
    i32 m_iPremiumShowId = -1;
    bool m_bSubscribed = false;
};
RULES_REQUIREMENT(CRequirement_RivalFinishPosition)
    ~CRequirement_RivalFinishPosition() override;
    bool IsMet(f32) override;
    void Subscribe();
    void OnRivalsResultsReady(u32, u32, u32, uptr);
    i32 m_iPosition = -1;
    i32 m_iTarget = -1;
    bool m_bSubscribed = false;
};
RULES_REQUIREMENT(CRequirement_MissedNote)
    ~CRequirement_MissedNote() override { Exit(); }
    u32 Enter() override;
    bool IsMet(f32) override;
    u32 Exit() override;
    void OnMiss(u32, u32, u32, uptr);
    bool m_bSubscribed = false;
    u32 m_uWord = 0;
};
RULES_REQUIREMENT(CRequirement_DifficultyAbove)
    bool IsMet(f32) override;
    i32 m_eDifficulty = EDIFFICULTY_NOT_SET;
};
RULES_REQUIREMENT(CRequirement_DifficultyBelow)
    u32 Bind(void* first, u32 value) override;
    bool IsMet(f32) override;
    i32 m_eDifficulty = EDIFFICULTY_NOT_SET;
};
RULES_REQUIREMENT(CRequirement_Event)
    ~CRequirement_Event() override { Exit(); }
    u32 Enter() override;
    bool IsMet(f32) override;
    u32 Exit() override;
    void OnEvent(u32, u32, u32, uptr);
    CFixedString<64> m_subscribedName;
    bool m_bSubscribed = false;
    CFixedString<64> m_requirementEvent;
    bool m_bFlag = false;
};
#undef RULES_REQUIREMENT

// A finishing-position result as the awards model hands it over.
struct SFinishResult {
    u32 m_auWords[5];
    u32 m_uValue;  // the sixth word: what the results are ordered by
};
// Strict descending order: -1 when a goes before b (a larger), 1 when it
// goes after, 0 when the two are equal.
i32 CompareResultsDescending(const SFinishResult& a, const SFinishResult& b);

// ---------------------------------------------------------- vanta powers

// CVantaPowerData: game/session/game_to_hud.h.

// At most two vanta-power records, held by value.
struct CVantaPowerDataList {
    static constexpr u32 kCapacity = 2;
    CVantaPowerData m_aRecords[kCapacity];
    u32 m_uCount = 0;
    // False (nothing changes) when the list holds two records.
    bool Add(const CVantaPowerData& record);
};

class CEquipableItemInitParams : public CEventDataPlayer {
    ENGINE_TYPE(CEquipableItemInitParams)
public:
    i32 m_iGuitarIndex = -1;
    CGamePlayers* m_pPlayers = nullptr;
    const CInventoryItem* m_pInventoryItem = nullptr;
    SVantaTiltHistory* m_pTilt = nullptr;
    const SGuitarPlayerInput* m_pInput = nullptr;
    i32 m_iItem = -1;
    u32 m_uWordA = 0;
    i32 m_iWordB = -1;
    u32 m_auWords[3] = {};
};

// ---------------------------------------------------------------- boosters

// One booster slot; its content handle holds a reference while live.
struct SBoosterSlot {
    SBoosterSlot();
    bool m_bFlag = false;
    i32 m_iId = -1;
    f32 m_fLimitA;
    CFixedString<135> m_text;
    i32 m_aiIds[3] = {-1, -1, -1};
    u32 m_auWords[2] = {};
    f32 m_fLimitB;
    u32 m_auMore[3] = {};
    ContentHandle m_content;
};

struct CBoosterSlotList {
    static constexpr u32 kCapacity = 4;
    SBoosterSlot m_aSlots[kCapacity];
    u32 m_uCount = 0;
};
// Grows with fresh slots; shrinking gives back the references the removed
// slots hold. Counts beyond the capacity are cut to it.
void ResizeBoosterSlots(CBoosterSlotList& list, u32 count);

// What a booster entry carries.
struct SBoosterEntryData {
    u32 m_uValue = 0;
    CFixedString<135> m_text;
    u32 m_auBlock[9] = {};
    ContentHandle m_content;
};

// A pool of 32 entries with a free stack and a list of the taken ones.
struct CBoosterEntryList {
    static constexpr u32 kEntries = 32;
    static constexpr i32 kNone = -1;
    struct SEntry {
        i32 m_iNext = kNone;
        i32 m_iPrevious = kNone;
        bool m_bInUse = false;
        u32 m_uSlot = 0;
        SBoosterEntryData m_data;
    };
    CBoosterEntryList();
    // Gives back every taken entry's reference and empties the pool.
    void Clear();

    u32 m_uTaken = 0;
    u32 m_auFree[kEntries];
    u32 m_uFreeCount = 0;
    SEntry m_aEntries[kEntries];
    u32 m_uInUse = 0;
    i32 m_iHead = kNone;
    i32 m_iTail = kNone;
};

struct CBoosterEntryLists {
    static constexpr u32 kCapacity = 2;
    CBoosterEntryList m_aLists[kCapacity];
    u32 m_uCount = 0;
};
void ResizeBoosterEntryLists(CBoosterEntryLists& lists, u32 count);
// Takes the next free entry and links it at the tail; false (nothing
// appended) when all 32 are taken. The entry takes its own reference to
// the source's content when that is live.
bool AppendBoosterEntry(CBoosterEntryList& list, const SBoosterEntryData& source);

// In-place sort of items [first, last) by a comparison answering a signed
// result (less than 1: the first goes before the second). Ranges longer
// than cutoff are partitioned around their first item, shorter ones sorted
// by insertion. Not stable.
using SortComparison = Delegate<i32(u32 a, u32 b)>;
void SortWithDelegate(u32* items, const SortComparison& comparison, u32 first, u32 last, u32 cutoff);

// ------------------------------------------------------------ unit statics



// The gems that vanta-power gem activation collects; its destruction only
// empties it.
struct SVantaPowerGemTable {
    static constexpr u32 kCapacity = 8000;
    ~SVantaPowerGemTable() { m_uCount = 0; }
    u32 m_auGems[kCapacity] = {};
    u32 m_uCount = 0;
};
SVantaPowerGemTable& VantaPowerGemTable();
// A value the vanta-power code reads, 0 at start.
u32& VantaPowerSharedValue();
// The lock of the track-loading code.
CMutex& TrackLoadingLock();
