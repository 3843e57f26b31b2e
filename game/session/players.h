#pragma once
// The player model: one global container of three player slots, each
// player a bag of typed player-data components found by their type record.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "game/session/player_data.h"

#include <new>
#include <utility>

class CEventDataPlayer;
class IAllocPool;

// Players and their data live across game modes on a heap of their own.
// Only the object's memory comes from it: what a constructor allocates
// (subscriptions, lists) stays with the allocator of its owner.
namespace PlayerHeap {
// The "Game Players" heap, null (the current allocator) without one.
IAllocPool* Get();
void* Allocate(size_t bytes);
template <class T, class... Args>
T* New(Args&&... args) {
    void* memory = Allocate(sizeof(T));
    try {
        return new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
}
}  // namespace PlayerHeap

// The note counts of the track a player's performance is playing.
class CTrackNoteData {
public:
    virtual ~CTrackNoteData() = default;
    virtual bool IsLoaded() const = 0;
    virtual u32 GetGemCount() const = 0;
    virtual u32 GetPhraseCount() const = 0;
    virtual void Refresh() = 0;
};

// The session state that lets every player play without notes: the channel
// mode's premium-show state and the game object's flag.
class INoteSessionState {
public:
    virtual ~INoteSessionState() = default;
    virtual u32 GetPremiumShowState() = 0;
    virtual bool IsNotesFlagSet() = 0;
    static INoteSessionState* Get();
    static void Install(INoteSessionState* state);
};

// The per-player performance record of the play rules: the container only
// creates it and hands on the session calls.
class CPlayerPerformance {
public:
    explicit CPlayerPerformance(CPlayer* owner) : m_pOwner(owner) {}
    virtual ~CPlayerPerformance() = default;
    virtual void Start(u32 argument) {
        m_uArgument = argument;
        m_bStarted = true;
    }
    virtual void End() { m_bStarted = false; }
    virtual void Reset() { ++m_uResets; }
    virtual void InGameReset() { ++m_uInGameResets; }
    virtual void Update(f32) { ++m_uUpdates; }
    virtual bool IsFlagSet() const { return false; }
    // The statistic and the value that the HUD shows beside the score.
    virtual f32 GetStatistic() const { return 0.0f; }
    virtual u32 GetValue() const { return 0; }
    // The track data of the song in play, or null.
    virtual CTrackNoteData* GetCurrentTrackData() { return m_pTrackData; }
    CTrackNoteData* m_pTrackData = nullptr;

    // What a new player's record is made by: the play rules install their
    // statistics container; without one the plain record above is used.
    using Factory = CPlayerPerformance* (*)(CPlayer* owner);
    static void SetFactory(Factory factory);
    static CPlayerPerformance* Make(CPlayer* owner);

    CPlayer* m_pOwner;
    u32 m_uArgument = 0;
    bool m_bStarted = false;
    u32 m_uResets = 0;
    u32 m_uInGameResets = 0;
    u32 m_uUpdates = 0;
};

class CPlayer {
public:
    static constexpr u32 kMaxComponents = 100;

    explicit CPlayer(bool events = true);
    virtual ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    virtual void StartSession(u32 argument);
    virtual void PostStartSession();
    virtual void EndSession();
    virtual void Reset();
    virtual void InGameReset();
    virtual void DifficultyChangeReset();
    virtual void Update(f32 time);

    // Takes ownership; false (and the component destroyed) when 100 are held.
    bool AddComponent(CPlayerData* component);
    // A new activation component from the "Game Players" heap, listed and
    // listening; null when the player already holds 100 components.
    class CPlayerDataActivation* AddActivationData();
    u32 GetComponentCount() const { return m_uComponentCount; }
    CPlayerData* GetComponent(u32 i) const { return i < m_uComponentCount ? m_apComponents[i] : nullptr; }
    template <class T>
    T* Find() const {
        for (u32 i = 0; i < m_uComponentCount; ++i) {
            const CTypeInfo* record = m_apComponents[i]->GetTypeInfo();
            if (record == &T::s_TypeInfo && record->IsKindOf(T::s_TypeInfo.NameHash()))
                return static_cast<T*>(m_apComponents[i]);
        }
        return nullptr;
    }

    bool PostsEvents() const { return m_bEvents != 0; }
    bool IsInSession() const { return m_bInSession != 0; }
    bool IsAsleep() const { return m_bAsleep != 0; }
    CPlayerPerformance* GetPerformance() const { return m_pPerformance; }

    // Typed operations. The safe look-ups answer -1 when the component is
    // missing.
    i32 GetPlayerIndex() const;
    i32 GetRoleIndex(u32 role) const;
    u32 GetRoleMask() const;
    bool HasRole(u32 role) const;
    bool FindFirstRole(u32 mask, u32& out) const;
    i32 GetInputPort() const;
    i32 GetDifficulty() const;
    i32 GetMenuDifficulty() const;
    void SetMenuDifficulty(i32 difficulty);
    void SetDifficulty(i32 difficulty, bool clearSchedule);
    void ScheduleDifficulty(i32 difficulty, f32 time, bool replace);
    // A difficulty another device reports for this player: taken at once
    // (EVENT_PLAYER_CHANGED_DIFFICULTY follows); the same value is no change.
    void ReportDifficultyChanged(i32 difficulty);
    f32 GetLastDifficultyChangeTime() const;
    i32 GetGuitarType() const;
    i32 GetGrip() const;
    bool IsGripChanged() const;
    void SetGrip(i32 grip);
    bool IsActivated() const;
    void Activate();
    // The activation's local-multiplayer flag: set by a value of 1 only.
    void SetLocalMultiplayer(i32 value);
    bool IsLocalMultiplayer() const;
    void Deactivate();
    void SetActivationTime(f32 t);
    f32 GetActivationTime() const;
    void SetAutoActivate(i32 value);
    bool WasJustDeactivated() const;
    u32 GetUserID() const;
    u32 GetCurrentUserID() const;
    void SetCurrentUserID(u32 user);
    // 0 (invalid) without a user-id component.
    u64 CopyUserID() const;
    void SetOnlineUserID(u64 id);
    bool IsLocal() const;
    // Whether the player has notes to play in the current song.
    bool HasNotesToPlay() const;
    bool IsPerformanceFlagSet() const { return m_pPerformance && m_pPerformance->IsFlagSet(); }

    void SendToSleep();
    void WakeUp();

private:
    u32 m_bInSession = 0;
    // Before the performance: the statistics it makes ask whether the
    // player posts events, and a real player's records differ.
    u8 m_bEvents;
    CPlayerPerformance* m_pPerformance;
    u32 m_bAsleep = 0;
    CPlayerData* m_apComponents[kMaxComponents] = {};
    u32 m_uComponentCount = 0;
};

class CGamePlayers {
public:
    static constexpr u32 kSlots = 3;
    static constexpr i32 kEnd = 3;
    static constexpr const char* kHeapName = "Game Players";

    // A record of the current game type per slot.
    struct SPlayerSetupRecord {
        u32 requiredRoleMask = 0;
        u32 required = 0;
        u32 present = 0;
        u32 optionalRoleMask = 0;
    };

    CGamePlayers();
    ~CGamePlayers();
    CGamePlayers(const CGamePlayers&) = delete;
    CGamePlayers& operator=(const CGamePlayers&) = delete;

    static CGamePlayers* Get();
    static CGamePlayers* Create();
    static void Destroy();

    // Null for a slot out of range. A player already in the slot is removed
    // first, so it is neither leaked nor counted twice.
    CPlayer* AddPlayer(i32 slot, u32 roleMask, u32 userId);
    void AddLocalPlayers(u32 mode, const SPlayerSetupRecord records[kSlots]);
    void RemovePlayer(i32 slot);
    void RemoveAllPlayers();
    // Every player in slots 0 to 2 resets (a reset, a new channel play).
    void ResetAllPlayers();
    // The player in the slot resets; an empty slot or one out of range
    // changes nothing.
    void ResetPlayer(i32 slot);
    void SetPlayerUser(i32 slot, u32 userId);
    void DeactivateAllPlayers();

    // Every slot-indexed look-up refuses slots out of range, -1 included.
    CPlayer* GetPlayerAtIndex(i32 slot) const { return GetPlayerChecked(slot); }
    CPlayer* GetPlayerChecked(i32 slot) const;
    bool IsSlotOccupied(i32 slot) const { return GetPlayerChecked(slot) != nullptr; }
    CPlayer* GetPlayerForRole(u32 role, u32 n) const;
    u32 GetRoleCount(u32 role) const { return role < kRoleCount ? m_aRoles[role].Count() : 0; }
    const PodArray<u32>& GetRoleList(u32 role) const { return m_aRoles[role < kRoleCount ? role : 0]; }
    bool HasVocalPlayer(u32 n) const { return GetRoleCount(kRoleVocals) > n; }
    u32 GetPlayerCount() const { return m_uPlayerCount; }
    bool HasPlayers() const { return m_bHasPlayers != 0; }
    CPlayer* FindPlayerByUserID(u32 user) const;
    CPlayer* FindPlayerByCurrentUser(u32 user) const;
    CPlayer* GetPlayerByCurrentUser(u32 user) const;
    CPlayer* FindPlayerByInputPort(i32 port) const;
    u32 GetUserIDInSlot(i32 slot) const;
    u32 CountActivatedPlayers() const { return m_uActivatedCount; }
    CPlayer* GetActivatedPlayer(u32 i) const { return i < m_uActivatedCount ? m_apActivated[i] : nullptr; }
    u32 CountActivePlayersInRole(u32 role) const;
    u32 CountSleepingPlayers() const;
    u32 CountSleepingPlayersInRole(u32 role) const;
    // False for an empty slot.
    bool IsPlayerAsleep(i32 slot) const;
    i32 FindFirstOccupiedSlot() const;
    bool IsPlayerLocal(i32 slot) const;

    // Iteration over occupied slots: First gives 3 when there is none; Next
    // ends at 3, Previous at -1.
    i32 First() const { return FindFirstOccupiedSlot(); }
    i32 Next(i32 slot) const;
    i32 Previous(i32 slot) const;

    void StartSession(u32 argument);
    void PostStartSession();
    void Update(f32 time);
    void EndSession();
    void ReleaseHUDLinks();

    void SendPlayerToSleep(i32 slot);
    void SendPlayersToSleep(u32 mask);
    // Every activated player of the role.
    void SendRoleToSleep(u32 role);
    void WakePlayer(i32 slot);
    void WakeAllPlayers();

private:
    void OnPlayerActivated(u32, u32, u32, uptr);
    void OnPlayerDeactivated(u32, u32, u32, uptr);
    void OnUserSigningOut(u32, u32, u32, uptr);
    void RemoveFromActivated(CPlayer* player);
    // Role positions of the players left in the role's list after a removal.
    void RenumberRole(u32 role);

    CPlayer* m_apSlots[kSlots] = {};
    u32 m_uPlayerCount = 0;
    PodArray<u32> m_aRoles[kRoleCount];
    u32 m_bHasPlayers = 0;
    CPlayer* m_apActivated[kSlots] = {};
    u32 m_uActivatedCount = 0;
    bool m_bSubscribed = false;
};

// A reference to a player by index, pointer or both, with the answer for a
// player that cannot be found.
struct PlayerRef {
    i32 index = -1;
    CPlayer* player = nullptr;
    i32 defaultValue = -1;
    // The player's position among the guitar players; the default when no
    // player has the index, -1 when the player has no roles.
    i32 GetRoleIndex() const;
};

// Player payload helpers.
CPlayer* ResolveHandle(const CEventDataPlayer& payload);
namespace PlayerPayload {
i32 GetPlayerIndex(const CEventDataPlayer& payload);
i32 GetRole(const CEventDataPlayer& payload, u32 role);
}  // namespace PlayerPayload

// The event names of the players.
namespace PlayerEvents {
constexpr const char* kActivated = "EVENT_PLAYER_ACTIVATED";
constexpr const char* kDeactivated = "EVENT_PLAYER_DEACTIVATED";
constexpr const char* kUserSigningOut = "EVENT_USER_SIGNING_OUT";
constexpr const char* kChangedDifficulty = "EVENT_PLAYER_CHANGED_DIFFICULTY";
constexpr const char* kSetActivationTime = "EVENT_PLAYER_SET_ACTIVATION_TIME";
constexpr const char* kDynamicSwitch = "EVENT_PLAYER_DIFFICULTY_DYNAMIC_SWITCH";
constexpr const char* kHandednessUpdated = "EVENT_PLAYER_HANDEDNESS_UPDATED";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSentToSleep = "EVENT_PLAYER_SENT_TO_SLEEP";
constexpr const char* kWokenUp = "EVENT_PLAYER_WOKEN_UP";
constexpr const char* kVocalWindowExit = "EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT";
constexpr const char* kVocalWindowEnter = "EVENT_VOCAL_HUD_APPEAR_WINDOW_ENTER";
constexpr const char* kReset = "EVENT_PLAYER_RESET";
constexpr const char* kInGameReset = "EVENT_PLAYER_INGAME_RESET";
constexpr const char* kDifficultyChangeReset = "EVENT_PLAYER_DIFFICULTY_CHANGE_RESET";
constexpr const char* kTrackAssetError = "EVENT_TRACK_ASSET_ERROR";
constexpr const char* kMissedSongStart = "EVENT_PLAYER_MISSED_SONG_START";
constexpr const char* kHitSongStart = "EVENT_PLAYER_HIT_SONG_START";
}  // namespace PlayerEvents
