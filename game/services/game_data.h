#pragma once
// The game object's settings record: player-facing state that outlives a
// song (lefty flip, dynamic difficulty, vocals, the last channel and video
// quality, the rivals opt-in), onboarding progress, the flags the channel
// mode and the menus share, and the game parameter store. One instance,
// reachable through Get() from its construction to its destruction.
#include "core/base/types.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "game/payload/lighting_palette.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/telemetry_events.h"
#include "game/services/calibration_telemetry.h"
#include "game/services/persistent_records.h"
#include "game/services/game_parameters.h"

#include <rapidxml/rapidxml.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CAct;
class CHeap;
class CRootPort;
class CUserPorts;
class IAllocPool;

// A persistent record: stored only once ready (the profile has loaded);
// every store marks each saver's changed flag. Readers see 0 until ready.
template <typename T, u32 N = 1>
class TPersistentRecord {
public:
    bool IsReady() const { return m_bReady; }
    void SetReady(bool ready) {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        m_bReady = ready;
    }
    // A saver's changed flag; its index.
    u32 AddChangedFlag() {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        m_aChanged.push_back(0);
        return u32(m_aChanged.size() - 1);
    }
    // Reads and clears the saver's flag.
    bool TakeChanged(u32 flag) {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        if (flag >= m_aChanged.size()) return false;
        const bool changed = m_aChanged[flag] != 0;
        m_aChanged[flag] = 0;
        return changed;
    }
    // False (nothing stored) while not ready or for an index past the end.
    bool Set(T value, u32 index = 0) {
        if (!m_bReady || index >= N) return false;
        StoreUnchecked(value, index);
        return true;
    }
    void StoreUnchecked(T value, u32 index = 0) {
        if (index >= N) return;
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        m_aValues[index] = value;
        for (u8& c : m_aChanged) c = 1;
    }
    T Get(u32 index = 0) const {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        return m_bReady && index < N ? m_aValues[index] : T();
    }
    // Without the ready check (the dynamic-difficulty record has none).
    T GetUnchecked(u32 index = 0) const {
        std::lock_guard<std::recursive_mutex> hold(m_tLock);
        return index < N ? m_aValues[index] : T();
    }

private:
    bool m_bReady = false;
    mutable std::recursive_mutex m_tLock;
    T m_aValues[N] = {};
    std::vector<u8> m_aChanged;
};

namespace PersistentSetting {
// A setting's first value. A record the profile has not made ready yet is
// made ready by this read, so the value it holds is seen (not 0) and the
// stores after it are kept. The read marks nothing changed.
template <typename T, u32 N>
T Get(TPersistentRecord<T, N>& record) {
    if (!record.IsReady()) record.SetReady(true);
    return record.Get(0);
}
}  // namespace PersistentSetting

// What the game data needs of the channel mode's schedule feature.
class IChannelScheduleFeature : public IRegistered {
public:
    static const RegistryTypeInfo kKey;  // "CScheduleRef_featureTypeInfo"
    struct SItem {
        u32 uChannel = 0;
        bool bDoNotRemember = false;
        // Revisions of the channel's two logos: the usual one and the one
        // shown while the game's channel logo flag is set.
        u32 auLogoRef[2] = {};
    };
    // False when no channel is current.
    virtual bool GetCurrentChannel(u32& channel) = 0;
    // The scheduled item of the channel, or null.
    virtual const SItem* FindChannel(u32 channel) = 0;
    // What plays now on a channel and the revisions of its art.
    struct SProgrammeOnNow {
        CFixedString<128> szName;
        i32 iProgrammeId = -1;
        u32 uProgrammeArtRevision = 0;  // asset type 15
        u32 uChannelArtRevision = 0;    // the channel's logo
    };
    // False when the schedule has no such channel or nothing on now on it.
    virtual bool GetProgrammeOnNow(u32 channel, SProgrammeOnNow& out) {
        (void)channel;
        (void)out;
        return false;
    }
    static IChannelScheduleFeature* Find();
};

// Onboarding progress records of the profile.
struct SOnboardingProgress {
    TPersistentRecord<u8, 2> tDone;  // 0 guitar play, 1 touch play
};
struct SOnboardingStep {
    TPersistentRecord<u8> tDone;
};
struct SEulaRecord {
    TPersistentRecord<i32> tAcceptedVersion;
    // Set: a newer version offered marks the accepted one outdated (stored
    // negated), so that the user is asked again.
    bool bMarkOutdated = false;
    // The first version offered before the profile loaded.
    bool bVersionRemembered = false;
    i32 iRememberedVersion = 0;
};

namespace COnboardingProgress {
bool IsComplete(const SOnboardingProgress& record);
bool IsTouchComplete(const SOnboardingProgress& record);
bool IsStepComplete(const SOnboardingStep& step);
// Posts EVENT_ACHIEVEMENT_DATA_UPDATED_ON_BOARDING_COMPLETE, then marks
// guitar or touch play done.
void OnOnboardingAchievementComplete(SOnboardingProgress& record);
void MarkTouchComplete(SOnboardingProgress& record);
// Marks the current controller kind's play done (nothing while the record
// is not ready).
void MarkComplete(SOnboardingProgress& record);
void MarkStepComplete(SOnboardingStep& step);
// Marks guitar and touch play done (nothing while the record is not ready).
void MarkAllComplete(SOnboardingProgress& record);
}  // namespace COnboardingProgress

bool IsEulaAccepted(const SEulaRecord& record);
void SetEulaAcceptedVersion(SEulaRecord& record, i32 version);

// A record of the game's record list.
class CGameRecordBlock {
public:
    virtual ~CGameRecordBlock() = default;
    u32 m_uWord = 0;
    CFixedString<64> m_tFirst;
    CFixedString<64> m_tSecond;
    i32 m_iId = -1;
    u8 m_aBlockA[16] = {};
    u8 m_aBlockB[16] = {};
    // Empty until set; its reference goes with the record.
    ContentHandle m_tContent;
};

class CGameRecordList {
public:
    static constexpr u32 kCapacity = 3;
    ~CGameRecordList();
    // Takes the record; false (record destroyed) when full.
    bool Add(CGameRecordBlock* record);
    u32 GetCount() const { return m_uCount; }
    CGameRecordBlock* Get(u32 index) const { return index < m_uCount && index < kCapacity ? m_apRecords[index] : nullptr; }

private:
    CGameRecordBlock* m_apRecords[kCapacity] = {};
    u32 m_uCount = 0;
};

// The telemetry of the game and onboarding sessions (the telemetry layer's).
class IGameDataTelemetry {
public:
    virtual ~IGameDataTelemetry() = default;
    // The session-set event for a named session of a user (0 opens, 1 closes).
    virtual void PostSessionSet(i32 action, u32 user, const char* session) = 0;
    // A session context of the user; its id while it is held.
    virtual void* CreateContext(u32 user, const char* session) = 0;
    virtual const char* GetContextId(void* context) = 0;
    virtual void ReleaseContext(void* context) = 0;
    // The session's data (0 opens, 1 closes).
    virtual void PostSessionData(i32 action, u32 user, const char* session) = 0;
    // "TELEMETRY_QBTV_ONBOARDING_CHANNEL" and "TELEMETRY_QBTV_ONBOARDING_CHANNEL_OFFSET".
    virtual void SetOnboardingItems(i32 channel, const char* contextId) = 0;
    virtual void UnregisterOnboardingItems() = 0;
};

class CAwardData;

// One award's evaluation slot, as the results read it: the award record.
class AwardEvaluator {
public:
    virtual ~AwardEvaluator() = default;
    virtual const CAwardData* GetAward() const = 0;
};

// The recently completed awards of a player. One producer (the awards
// manager on the game loop) writes the entry, then a barrier, then advances
// writeIndex and count; one consumer (the results menu) reads at readIndex.
// Entry n lives at n modulo the capacity; the 16 newest are kept.
struct RecentAwardQueue {
    static constexpr u32 kCapacity = 16;
    struct SEntry {
        const AwardEvaluator* evaluator = nullptr;
        u64 timeMs = 0;
    };
    u32 capacity = kCapacity;
    std::atomic<u64> readIndex{0};
    std::atomic<u64> writeIndex{0};
    std::atomic<i32> count{0};
    SEntry entries[kCapacity];

    // Producer side: a full queue drops its oldest entry first.
    void Push(const AwardEvaluator* evaluator, u64 timeMs) {
        if (capacity == 0) return;
        if (count.load() == i32(capacity)) {
            readIndex.fetch_add(1);
            count.fetch_sub(1);
        }
        const u64 w = writeIndex.load(std::memory_order_relaxed);
        entries[w % capacity] = SEntry{evaluator, timeMs};
        std::atomic_thread_fence(std::memory_order_release);
        writeIndex.store(w + 1, std::memory_order_release);
        count.fetch_add(1);
    }
    // Consumer side: false when empty.
    bool Take(SEntry& out) {
        if (capacity == 0 || count.load() <= 0) return false;
        const u64 r = readIndex.load(std::memory_order_acquire);
        out = entries[r % capacity];
        readIndex.store(r + 1, std::memory_order_release);
        count.fetch_sub(1);
        return true;
    }
    bool IsEmpty() const { return count.load() <= 0; }
};

// The awards manager of the progression layer, which takes the awards
// manifest the game loads.
class IAwardsManager {
public:
    virtual ~IAwardsManager() = default;
    // The parsed manifest's top element; false when it is refused.
    virtual bool LoadManifest(const rapidxml::xml_node<char>* manifest) = 0;
    // Re-evaluates the awards of one evaluation group (the CRC-32 of its name).
    virtual void EvaluateAwards(u32 /*groupHash*/) {}
    // The player's recently completed awards; null when none are kept.
    virtual RecentAwardQueue* GetRecentAwards(i32 /*playerIndex*/) { return nullptr; }
    // Once per frame, from the game object.
    virtual void Update() {}
    // The user's save game is going: the award data loaded for it is put
    // away (nothing when none is loaded).
    virtual void UnloadUser(u32 /*user*/) {}
    // The first award that stands for the platform achievement of that
    // index, -1 for none.
    virtual i32 FindAwardForAchievement(i32 /*achievement*/) const { return -1; }
    // The award's progress line (at most 63 characters); false, out
    // unchanged, when the award has none.
    virtual bool FormatAwardProgress(u32 /*award*/, CFixedString<64>& /*out*/) const { return false; }
    // The award's completion flag, read under the manager's lock.
    virtual bool IsSlotCompleted(u32 /*award*/) const { return false; }
};

// How the game-data block makes its awards manager (the progression layer
// installs it): inside the block's heap, destroyed with the block.
struct SAwardsManagerMaker {
    IAwardsManager* (*pCreate)(IAllocPool* heap) = nullptr;
    void (*pDestroy)(IAwardsManager* manager, IAllocPool* heap) = nullptr;
};

// The game-data block's in-song achievement tracker, the progression
// layer's: stepped every frame while the block is active.
class IInSongAchievements {
public:
    virtual ~IInSongAchievements() = default;
    virtual void Update(f32 step) = 0;
};

// How the game-data block makes its tracker (the progression layer installs
// it): inside the block's heap, destroyed with the block.
struct SInSongAchievementsMaker {
    IInSongAchievements* (*pCreate)(IAllocPool* heap) = nullptr;
    void (*pDestroy)(IInSongAchievements* tracker, IAllocPool* heap) = nullptr;
};

// One video-based lighting palette.

// The telemetry record of a game session.
struct SGameTelemetryRecord {
    bool bInitialised = false;
};

// The game-data block: the player data the progression layer keeps for the
// game, made from the heap "Game Data". Activated once the save game has
// loaded: it then follows the published set list and the songs, for its
// user. Its telemetry record is the game session's.
class CPersistentGameData {
public:
    static constexpr const char* kHeapName = "Game Data";
    // From the heap "Game Data" (the general heap when the map has none).
    static CPersistentGameData* Create();
    static void Destroy(CPersistentGameData* data);
    IAllocPool* GetHeap() const { return m_pHeap; }

    // Subscribes EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST, EVENT_SONG_BEGIN and
    // EVENT_SONG_END and binds the user; once.
    void Activate(i32 user);
    void Deactivate();
    bool IsActive() const { return m_bActive; }
    i32 GetUser() const { return m_iUser; }
    // Set while a channel mode plays; the concert mode clears it.
    void SetChannelMode(bool on) { m_bChannelMode = on; }
    bool IsChannelMode() const { return m_bChannelMode; }
    u32 GetSongsBegun() const { return m_uSongsBegun; }
    u32 GetSongsEnded() const { return m_uSongsEnded; }
    u32 GetSetlistsPublished() const { return m_uSetlists; }

    SGameTelemetryRecord& GetTelemetry() { return m_tTelemetry; }
    // The chosen lighting palette (named "Default" until another is asked for).
    SVideoBasedLightingData& GetPalette() { return m_tPalette; }
    // The channel's scheduled-content overrides, which the asset timeline reads.
    CScheduledContentOverrideSystem& GetScheduledContentOverrides() { return m_tContentOverrides; }
    // The records that follow the palette, in their order.
    CPersistentQBTVSessionData& GetQBTVSession() { return m_tQBTVSession; }
    CPersistentRivalsArenaSeasonsData& GetRivalsSeasons() { return m_tSeasons; }
    CPersistentRivalsArenaRankData& GetRivalsRanks() { return m_tRanks; }
    CGameplayData& GetGameplay() { return m_tGameplay; }
    CABTestGroupData& GetABTestGroup() { return m_tABTest; }
    // A tutorial's request to press player 0's first game control once.
    u32 GetControlMapResetRequest() const { return m_uControlMapReset; }
    void SetControlMapResetRequest(u32 request) { m_uControlMapReset = request; }
    // The maker a block made from now on uses; an empty one makes none.
    static void SetAwardsManagerMaker(const SAwardsManagerMaker& maker);
    // The manager the results and the game reach; the one the block made
    // unless another is set. Not owned.
    void SetAwardsManager(IAwardsManager* manager) { m_pAwards = manager; }
    IAwardsManager* GetAwardsManager() const { return m_pAwards; }
    // The maker a block made from now on uses; an empty one makes none.
    static void SetInSongAchievementsMaker(const SInSongAchievementsMaker& maker);
    // The block's own tracker; null when no maker was installed.
    IInSongAchievements* GetInSongAchievements() const { return m_pInSong; }
    // The channel mode's song and pro leaderboards are read and written
    // through these for as long as this data lives; the channel
    // leaderboard gameponents only point at them.
    CQBTVLeaderboardAdapter& GetQBTVLeaderboardAdapter() { return m_tQBTVLeaderboard; }
    CQBTVProLeaderboardAdapter& GetQBTVProLeaderboardsAdapter() { return m_tQBTVProLeaderboards; }

private:
    explicit CPersistentGameData(IAllocPool* heap);
    ~CPersistentGameData();
    void OnPublishSetlist(u32, u32, u32, uptr) { ++m_uSetlists; }
    void OnSongBegin(u32, u32, u32, uptr) { ++m_uSongsBegun; }
    void OnSongEnd(u32, u32, u32, uptr) { ++m_uSongsEnded; }

    IAllocPool* m_pHeap;
    bool m_bActive = false;
    bool m_bChannelMode = false;
    i32 m_iUser = -1;
    u32 m_uSongsBegun = 0, m_uSongsEnded = 0, m_uSetlists = 0;
    SGameTelemetryRecord m_tTelemetry;
    SVideoBasedLightingData m_tPalette;
    CScheduledContentOverrideSystem m_tContentOverrides;
    CPersistentQBTVSessionData m_tQBTVSession;
    CPersistentRivalsArenaSeasonsData m_tSeasons;
    CPersistentRivalsArenaRankData m_tRanks;
    CGameplayData m_tGameplay;
    IAwardsManager* m_pAwards = nullptr;
    // The manager the block made, and how it goes.
    IAwardsManager* m_pOwnedAwards = nullptr;
    void (*m_pDestroyAwards)(IAwardsManager*, IAllocPool*) = nullptr;
    IInSongAchievements* m_pInSong = nullptr;
    void (*m_pDestroyInSong)(IInSongAchievements*, IAllocPool*) = nullptr;
    CABTestGroupData m_tABTest;
    u32 m_uControlMapReset = 0;
    // Made song first and pro second; they go in the other order.
    CQBTVLeaderboardAdapter m_tQBTVLeaderboard;
    CQBTVProLeaderboardAdapter m_tQBTVProLeaderboards;
};

// The menus' front-end data object; the menus install its maker.
class IFrontEndData {
public:
    virtual ~IFrontEndData() = default;
};

// The record that the player must be asked to sign in: set (never
// cleared) by the progression layer's listener, which derives from it; the
// front end reads the flag when it picks its start-up dialog.
class CSignInRequiredFlag {
public:
    virtual ~CSignInRequiredFlag() = default;
    u32 m_uSignInRequired = 0;
};

// Answers of the layers above the game, installed by the composition root.
struct SGameDataHooks {
    // Whether a Bluetooth guitar is attached.
    bool (*pIsAnyBLEGuitarAttached)() = nullptr;
    // The user the local-user manager assigned to the player, or -1.
    i32 (*pUserOfPlayer)(u32 player) = nullptr;
    // The menus' front-end data object (an empty one without it).
    IFrontEndData* (*pCreateFrontEndData)() = nullptr;
};

// The telemetry sessions the game opens for its local user (calibration,
// settings, onboarding and licence agreement): the progression layer's
// objects, made with the game data through the maker it installs and gone
// with it.
class IGameTelemetrySessions {
public:
    virtual ~IGameTelemetrySessions() = default;
};

class CGameData {
public:
    static constexpr u32 kPlayers = 4;
    // Masks 0 to 3 are the block masks proper; the word after them is the
    // channel-change lock (bit 1 the front end's, also the onboarding's).
    static constexpr u32 kBlockMasks = 5;
    static constexpr u32 kChannelChangeLockMask = 4;
    // The parameter store's heap, made inside the constructing thread's heap.
    static constexpr const char* kDefaultsHeapName = "QBTVDefaults";
    static constexpr u32 kDefaultsHeapBytes = 10000;

    CGameData();
    ~CGameData();
    CGameData(const CGameData&) = delete;
    CGameData& operator=(const CGameData&) = delete;

    static CGameData* Get();
    static void SetHooks(const SGameDataHooks& hooks);
    // How a new game data makes its sign-in listener (the progression
    // layer installs it); without one the flag stays clear.
    using SignInRequiredMaker = CSignInRequiredFlag* (*)();
    static void SetSignInRequiredMaker(SignInRequiredMaker maker);
    // How a new game data makes its telemetry sessions (the progression
    // layer installs it); without one it has none.
    using TelemetrySessionsMaker = IGameTelemetrySessions* (*)();
    static void SetTelemetrySessionsMaker(TelemetrySessionsMaker maker);
    IGameTelemetrySessions* GetTelemetrySessions() const { return m_pTelemetrySessions.get(); }
    // The calibration results of "SESSION_CALIBRATION", with the session's
    // open flag.
    CCalibrationTelemetryGroup& GetCalibrationTelemetry() { return m_tCalibrationTelemetry; }
    // Null when no maker was installed at construction.
    CSignInRequiredFlag* GetSignInRequired() const { return m_pSignInRequired.get(); }
    bool IsSignInRequired() const { return m_pSignInRequired && m_pSignInRequired->m_uSignInRequired != 0; }
    // The audit log id of the premium-show play that royalty mode 3 reports
    // with the song start (at most 24 characters; empty when none).
    void SetRoyaltyAuditLogId(const char* id) { m_szRoyaltyAuditLogId.Assign(id ? id : ""); }
    const char* GetRoyaltyAuditLogId() const { return m_szRoyaltyAuditLogId.c_str(); }
    // The premium-show data's refresh request: a flag, and the show it names
    // (-1 when the request names none). The premium-show screens take it up.
    void RequestPremiumShowRefresh() { m_bPremiumShowRefresh = true; }
    void RequestPremiumShowRefresh(i32 show) {
        m_bPremiumShowRefresh = true;
        m_iPremiumShowRefreshId = show;
    }
    bool IsPremiumShowRefreshRequested() const { return m_bPremiumShowRefresh; }
    i32 GetPremiumShowRefreshId() const { return m_iPremiumShowRefreshId; }
    void ClearPremiumShowRefresh() {
        m_bPremiumShowRefresh = false;
        m_iPremiumShowRefreshId = -1;
    }
    static void SetTelemetry(IGameDataTelemetry* telemetry);

    // Onboarding telemetry for the player-0 user (the primary user when the
    // local-user manager has none).
    // The game object's primary user (-1 for none), which it keeps here.
    void SetPrimaryUser(i32 user) { m_iPrimaryUser = user; }
    i32 GetPrimaryUser() const { return m_iPrimaryUser; }
    // The reason of the last completed reset (0 before any).
    void SetLastResetReason(u32 reason) { m_uLastResetReason = reason; }
    u32 GetLastResetReason() const { return m_uLastResetReason; }
    void StartOnboardingSession();
    void EndOnboardingSession();
    bool IsOnboardingSessionActive() const { return m_bOnboardingActive; }
    i32 GetOnboardingChannelId() const { return m_iOnboardingChannel; }
    // Onboarding in progress: between its started and ended events.
    bool IsOnboarding() const { return m_bOnboarding; }
    // The onboarding's hold on play input: while set, the guitar tracker
    // counts no presses (the onboarding flow sets it).
    bool IsOnboardingBlocking() const { return m_bOnboardingBlocking; }
    void SetOnboardingBlocking(bool blocking) { m_bOnboardingBlocking = blocking; }
    // The channel tour runs: set by the onboarding component between its
    // mode's start and stop.
    bool IsOnboardingRunning() const { return m_bOnboardingRunning; }
    void SetOnboardingRunning(bool running) { m_bOnboardingRunning = running; }
    // Where the channel tour last stopped: the onboarding channel (-1 for
    // none yet) and the tutorial time played on it, in milliseconds. Each
    // is written under its own lock and marked changed for its savers.
    TPersistentRecord<i32>& OnboardingSaveChannelRecord() { return m_tOnboardingSaveChannel; }
    TPersistentRecord<u32>& OnboardingSaveElapsedRecord() { return m_tOnboardingSaveElapsed; }
    // The game session's telemetry items; marks the record initialised.
    using STelemetryRecord = SGameTelemetryRecord;
    // A "SESSION_GAME" context of the player-0 user, under whose key the
    // gameplay record's "TELEMETRY_SETLIST_TYPE" and
    // "TELEMETRY_ONDEMAND_TYPE" are registered, set empty.
    void InitGameTelemetry(STelemetryRecord& record, CGameplayData* gameplay = nullptr);

    // The game's set-up: the configured lefty flip of the first three
    // players (stored before the profile is ready, which then decides), and
    // the event handlers.
    void Setup(i32 p1LeftyFlip, i32 p2LeftyFlip, i32 p3LeftyFlip);
    // The event handlers of the game's set-up; the destructor unsubscribes them.
    void SubscribeHandlers();
    void UnsubscribeHandlers();
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnChannelChange(u32 context, u32 kind, u32 reserved, uptr value);
    void OnChannelChangeCompleted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnVideoLodQualityChanged(u32 context, u32 kind, u32 reserved, uptr value);
    void OnTransitionBlurStateChanged(u32 context, u32 kind, u32 reserved, uptr value);
    void OnRivalsArenaStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnRivalsArenaStopped(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnboardingStarted(u32, u32, u32, uptr) { m_bOnboarding = true; }
    void OnOnboardingEnded(u32, u32, u32, uptr) { m_bOnboarding = false; }

    // The profile has loaded (or gone): the records become ready (or not).
    // A rivals opt-in given before is stored then.
    void SetProfileReady(bool ready);

    i32 IsLeftyFlip(u32 player) const;
    // 0 unless a Bluetooth guitar is attached.
    i32 IsLeftyFlipActive(u32 player) const;
    void SetLeftyFlip(u32 player, i32 value) { m_tLeftyFlip.Set(value, player); }
    // Player 0's lefty flip onto the guitar template of its user's port.
    void ApplyLeftyFlip(CUserPorts* ports, i32 primaryUser);
    // The user port of the player's user (player 0 falls back to the
    // primary user); null without a user.
    CRootPort* GetPlayerRecord(CUserPorts* ports, u32 player, i32 primaryUser) const;
    void SetVocalsEnabled(bool enabled) { m_tVocals.Set(enabled ? 1 : 0); }
    bool IsVocalsEnabled() const { return m_tVocals.Get() != 0; }
    // Stores the opt-in and always posts EVENT_RIVALS_OPT_IN_SET with the value.
    void SetRivalsOptIn(i32 value);
    bool GetRivalsFlag() const { return m_tRivals.Get() != 0; }
    bool AreVideosEnabled() const;
    // Also tells the video layer, which cannot ask the game.
    void SetVideosOff(bool off);
    // Posts EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED or _DISABLED with the player.
    void SetDynamicDifficulty(i32 enabled, u32 player);
    i32 GetDynamicDifficulty(u32 player) const { return m_tDynamicDifficulty.GetUnchecked(player); }
    u32 GetBlockMask(u32 index) const { return index < kBlockMasks ? m_aBlockMasks[index] : 0; }
    // Written 0 or 1 by a tutorial movie; the play rules read it.
    void SetVantaPowerActivation(u32 on) { m_uVantaPowerActivation = on ? 1 : 0; }
    u32 GetVantaPowerActivation() const { return m_uVantaPowerActivation; }
    // Set while a tutorial movie is registered to pause with the game.
    void SetTutorialPauseMovieFlag(bool on) { m_uTutorialPauseMovie = on ? 1 : 0; }
    bool HasTutorialPauseMovie() const { return m_uTutorialPauseMovie != 0; }
    // Mode 1 sets the bits, any other mode clears them.
    void SetBlockBits(u32 mode, u32 bits, u32 index);

    u32 GetCurrentSongId() const { return m_uCurrentSong; }
    u32 GetPreviousSongId() const { return m_uPreviousSong; }
    u32 GetBlurBits() const { return m_uBlurBits; }
    bool IsRivalsArenaActive() const { return m_bRivalsArena; }
    u8 GetChannelChangeTarget() const { return m_uChannelChangeTarget; }
    u32 GetChannel() const { return m_tChannel.Get(); }
    i32 GetVideoQuality() const { return m_tVideoQuality.Get(); }
    // One flag with the touch play flag that the timing rules, the charts and
    // the concert's latch read and write.
    bool IsTouchGuitar() const;
    void SetTouchGuitar(bool touch);
    // The option that gives gems the second column of gem types
    // (GemNote::GetGemType).
    void SetGemTypeOption(bool on) { m_bGemTypeOption = on; }
    bool GetGemTypeOption() const { return m_bGemTypeOption; }
    // The channel modes' flags: a channel mode runs inside onboarding, the
    // onboarding set list is on, the game is in the front end, live
    // calibration is wanted.
    struct SChannelFlags {
        bool m_bOnboarding = false;
        bool m_bOnboardingSet = false;
        bool m_bInFrontEnd = false;
        bool m_bLiveCalibration = false;
    };
    SChannelFlags& GetChannelFlags() { return m_tChannelFlags; }
    // The main menu's first-visit step; ready with the profile.
    SOnboardingStep& GetMainMenuOnboardingStep() { return m_tMainMenuStep; }
    // How the front end leaves for play besides the route word: the route
    // sub-word (its readers give it meaning), a set list chosen directly,
    // and the front end's dynamic music.
    struct SFrontEndRoute {
        u32 m_uRouteSub = 0;
        u32 m_uDirectSetlist = 0;
        u32 m_uDynamicMusic = 0;
    };
    SFrontEndRoute& GetFrontEndRoute() { return m_tFrontEndRoute; }
    // Set while the credits menu shows the credits; the menu's exit and the
    // credits movie's end clear it.
    void SetCreditsPlaying(bool playing) { m_bCreditsPlaying = playing; }
    bool IsCreditsPlaying() const { return m_bCreditsPlaying; }
    // The front-end menus' selection word (only tested for zero).
    u32 GetSelectionWord() const { return m_uSelectionWord; }
    void SetSelectionWord(u32 word) { m_uSelectionWord = word; }
    // A marked player keeps its track bests under its song-start difficulty.
    void SetSongStartBestsMark(u32 player, bool marked) {
        std::lock_guard<std::recursive_mutex> hold(m_markLock);
        if (player < kPlayers) m_abSongStartBests[player] = marked;
    }
    bool IsSongStartBestsMarked(u32 player) const {
        std::lock_guard<std::recursive_mutex> hold(m_markLock);
        return player < kPlayers && m_abSongStartBests[player];
    }

    // The front end's onboarding words: the concert route word (0 is the
    // festival's own road), the touch tutorial done (non-zero), the act
    // being played (not owned; null outside one) and whether the set list
    // is the one that ends the set-up.
    u32 m_uRouteWord = 0;
    u32 m_uTouchTutorialDone = 0;
    CAct* m_pCurrentAct = nullptr;
    bool m_bOnboardingSetlist = false;
    // The agreed licence version and the set-up's completion flags; ready
    // with the profile.
    SEulaRecord& EulaRecord() { return m_tEula; }
    SOnboardingProgress& OnboardingRecord() { return m_tOnboarding; }
    // Whether a Bluetooth guitar is attached (false without the hook).
    static bool IsAnyBLEGuitarAttached();

    TPersistentRecord<i32, kPlayers>& LeftyFlipRecord() { return m_tLeftyFlip; }
    TPersistentRecord<u32>& ChannelRecord() { return m_tChannel; }
    TPersistentRecord<i32>& VideoQualityRecord() { return m_tVideoQuality; }
    TPersistentRecord<u8>& RivalsRecord() { return m_tRivals; }
    TPersistentRecord<i32, kPlayers>& DynamicDifficultyRecord() { return m_tDynamicDifficulty; }
    // Two words of the second player's set-up, which the guitar search
    // clears on entry.
    u32 GetSecondPlayerSetupWord(u32 i) const { return i < 2 ? m_auSecondPlayerSetup[i] : 0; }
    void SetSecondPlayerSetupWord(u32 i, u32 value) {
        if (i < 2) m_auSecondPlayerSetup[i] = value;
    }
    void ClearSecondPlayerSetup() { m_auSecondPlayerSetup[0] = m_auSecondPlayerSetup[1] = 0; }
    // The calibration popup's automatic latency measurement and the audio
    // options' dynamic range, on (1) or off (0); ready with the profile.
    TPersistentRecord<u8>& AutoCalibrationRecord() { return m_tAutoCalibration; }
    TPersistentRecord<u8>& DynamicRangeRecord() { return m_tDynamicRange; }
    // The screen brightness, 0.0 (darkest) to 1.0, and the speakers the
    // sound reaches the player through; ready with the profile.
    enum ESpeakers : u32 { kIntegratedSpeakers = 0, kStereoSpeakers = 1, kSurroundSpeakers = 2 };
    TPersistentRecord<f32>& ScreenGammaRecord() { return m_tScreenGamma; }
    // The render gamma at the darkest and the brightest setting; a setting
    // between gives the straight line between them.
    static constexpr f32 kDarkScreenGamma = 1.1f;
    static constexpr f32 kBrightScreenGamma = 0.9f;
    TPersistentRecord<u32>& SpeakersRecord() { return m_tSpeakers; }
    // The mix volumes, whole numbers 0 to 10.
    enum EVolume : u32 { kGuitarVolume, kBandVolume, kCrowdVolume, kEffectsVolume, kMicVolume, kVolumes };
    TPersistentRecord<u32>& VolumeRecord(EVolume which) { return m_atVolume[which < kVolumes ? which : kGuitarVolume]; }
    // The saved latencies; written only while the group is ready.
    struct SCalibrationSettings {
        u8 m_uReady = 0;
        TPersistentRecord<f32> tInputLag;
        TPersistentRecord<f32> tVideoLatency;
    };
    SCalibrationSettings& GetCalibrationSettings() { return m_tCalibration; }
    CGameParameters& GetParameters() { return *m_pParameters; }
    bool IsInMenu() const { return m_bInMenu; }
    // Null when the heap could not be made.
    IAllocPool* GetDefaultsHeap() const;
    CPersistentGameData* GetGameDataBlock() const { return m_pBlock; }
    IFrontEndData* GetFrontEndData() const { return m_pFrontEndData.get(); }
    IAwardsManager* GetAwardsManager() const { return m_pBlock ? m_pBlock->GetAwardsManager() : nullptr; }
    // Delegates that game-layer objects register with the game data (the
    // end-of-song XP reward element does); each is held once.
    void AddDelegate(const EventDelegate& delegate) {
        std::lock_guard<std::mutex> hold(m_delegateLock);
        for (const EventDelegate& d : m_aDelegates)
            if (d == delegate) return;
        m_aDelegates.push_back(delegate);
    }
    void RemoveDelegate(const EventDelegate& delegate) {
        std::lock_guard<std::mutex> hold(m_delegateLock);
        for (size_t i = 0; i < m_aDelegates.size(); ++i)
            if (m_aDelegates[i] == delegate) {
                m_aDelegates.erase(m_aDelegates.begin() + long(i));
                return;
            }
    }
    bool HasDelegate(const EventDelegate& delegate) const {
        std::lock_guard<std::mutex> hold(m_delegateLock);
        for (const EventDelegate& d : m_aDelegates)
            if (d == delegate) return true;
        return false;
    }

    // Set when a second (slot 1) or third (slot 2) guitar player joined;
    // other slots have none.
    void SetJoinFlag(u32 slot, u32 value) {
        if (slot == 1 || slot == 2) m_auJoinFlags[slot - 1] = value;
    }
    u32 GetJoinFlag(u32 slot) const { return slot == 1 || slot == 2 ? m_auJoinFlags[slot - 1] : 0; }

private:
    u32 m_auJoinFlags[2] = {};
    mutable std::mutex m_delegateLock;
    std::vector<EventDelegate> m_aDelegates;
    void OnEnteredMenu(u32, u32, u32, uptr) { m_bInMenu = true; }
    void OnExitMenu(u32, u32, u32, uptr) { m_bInMenu = false; }

    struct SHeapRelease {
        void operator()(CHeap* heap) const;
    };
    // Before the store: its records go back to the heap before the heap goes.
    std::unique_ptr<CHeap, SHeapRelease> m_pDefaultsHeap;
    TPersistentRecord<i32, kPlayers> m_tLeftyFlip;
    SEulaRecord m_tEula;
    SOnboardingProgress m_tOnboarding;
    TPersistentRecord<i32, kPlayers> m_tDynamicDifficulty;
    TPersistentRecord<u8> m_tVocals;
    TPersistentRecord<u32> m_tChannel;
    TPersistentRecord<i32> m_tVideoQuality;
    TPersistentRecord<u8> m_tRivals;
    TPersistentRecord<u8> m_tAutoCalibration;
    TPersistentRecord<u8> m_tDynamicRange;
    TPersistentRecord<f32> m_tScreenGamma;
    TPersistentRecord<u32> m_tSpeakers;
    TPersistentRecord<u32> m_atVolume[kVolumes];
    u32 m_auSecondPlayerSetup[2] = {};
    SCalibrationSettings m_tCalibration;
    u32 m_uCurrentSong = 0xFFFFFFFFu;
    u32 m_uPreviousSong = 0xFFFFFFFFu;
    u32 m_aBlockMasks[kBlockMasks] = {};
    u32 m_uVantaPowerActivation = 0;
    u8 m_uTutorialPauseMovie = 0;
    u32 m_uBlurBits = 0;
    // Destroyed first of the members, by the destructor.
    std::unique_ptr<CGameParameters> m_pParameters = std::make_unique<CGameParameters>();
    CPersistentGameData* m_pBlock = nullptr;
    std::unique_ptr<IFrontEndData> m_pFrontEndData;
    std::unique_ptr<CSignInRequiredFlag> m_pSignInRequired;
    CCalibrationTelemetryGroup m_tCalibrationTelemetry;
    // After the group: it closes the sessions over the group's values.
    std::unique_ptr<IGameTelemetrySessions> m_pTelemetrySessions;
    TPersistentRecord<i32> m_tOnboardingSaveChannel;
    TPersistentRecord<u32> m_tOnboardingSaveElapsed;
    bool m_bOnboardingRunning = false;
    CFixedString<25> m_szRoyaltyAuditLogId;
    bool m_bPremiumShowRefresh = false;
    i32 m_iPremiumShowRefreshId = -1;
    bool m_bRivalsArena = false;
    u8 m_uChannelChangeTarget = 0;
    SChannelFlags m_tChannelFlags;
    SOnboardingStep m_tMainMenuStep;
    SFrontEndRoute m_tFrontEndRoute;
    bool m_bVideosOff = false;
    bool m_bInMenu = false;
    std::atomic<bool> m_bCreditsPlaying{false};
    bool m_bHandlers = false;
    bool m_bRivalsPending = false;
    u8 m_uRivalsPending = 0;
    bool m_bOnboardingActive = false;
    bool m_bOnboarding = false;
    bool m_bOnboardingBlocking = false;
    bool m_bGemTypeOption = false;
    i32 m_iOnboardingChannel = -1;
    i32 m_iPrimaryUser = -1;
    u32 m_uLastResetReason = 0;
    u32 m_uSelectionWord = 0;
    mutable std::recursive_mutex m_markLock;
    bool m_abSongStartBests[kPlayers] = {};
    u32 PlayerZeroUser() const;
};
