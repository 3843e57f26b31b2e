#pragma once
// The zeruzevura (computer rival) and player-session gameponents as the
// registry creates them, with the records and lists they keep: candidates,
// slots, definition rows, profile storage requests and the session's
// player entries.
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/player_entries.h"
#include "game/rules/rulesets.h"
#include "game/rules/session_model_data.h"
#include "game/rules/session_player_entry.h"
#include "game/rules/zeruzevura_record.h"
#include "game/session/game_mode_base.h"
#include "game/session/song_data.h"

// A rival the chooser may pick.
struct SZeruzevuraCandidate {
    CCorventUserID m_userId{CCorventUserID::kInvalid};
    CFixedString<64> m_szName;
    u32 m_uValue = 0;
    u32 m_uHighwayId = CustomisationDefaults::kHighway;
    u32 m_uPlayerCardId = CustomisationDefaults::kPlayerCard;
    u32 m_uSecondValue = 0;
    u32 m_auCounters[4] = {1, 1, 1, 1};
    u32 m_uThirdValue = 0;
    i32 m_iIndex = -1;
    bool m_bFlag = false;
    f64 m_dRating = 0.0;
};

// A rival in play: the candidate's members up to its flag, then the slot's
// own; the final block begins with its in-use word.
struct SZeruzevuraSlot {
    CCorventUserID m_userId{CCorventUserID::kInvalid};
    CFixedString<64> m_szName;
    u32 m_uValue = 0;
    u32 m_uHighwayId = CustomisationDefaults::kHighway;
    u32 m_uPlayerCardId = CustomisationDefaults::kPlayerCard;
    u32 m_uSecondValue = 0;
    u32 m_auCounters[4] = {1, 1, 1, 1};
    u32 m_uThirdValue = 0;
    i32 m_iIndex = -1;
    bool m_bFlag = false;
    u8 m_abCleared[16] = {};
    u32 m_uWord = 0;
    i32 m_iSlotIndex = -1;
    u32 m_uFinalWord = 0;
    u8 m_abFinal[9] = {};
};

class ZeruzevuraSlotList {
public:
    static constexpr u32 kCapacity = 9;
    // New slots from the count up to n - 1 start fresh; slots from n on keep
    // their members with their final word cleared. n is cut to 9.
    void Resize(u32 n);
    u32 Count() const { return m_uCount; }
    SZeruzevuraSlot m_aSlots[kCapacity];
    u32 m_uCount = 0;
};

struct SZeruzevuraDefinitionRow {
    u32 m_uId = 0;
    i32 m_aiValues[2] = {-1, -1};
    f32 m_fValue = 0.0f;
    CFixedString<64> m_szName{"NotSet"};
};

// A profile transfer in flight; a copy takes its own count on the request.
struct SZeruzevuraStorageRequest {
    u32 m_auIds[2] = {};
    CFixedString<260> m_szPath;
    Pointer<CRefCounted> m_tRequest;
    f64 m_dStarted = 0.0;
    u32 m_auValues[5] = {};
};

using ZeruzevuraCandidateList = TFixedRecordList<SZeruzevuraCandidate, 9>;
using ZeruzevuraDefinitionList = TFixedRecordList<SZeruzevuraDefinitionRow, 9>;
using ZeruzevuraStorageRequestList = TFixedRecordList<SZeruzevuraStorageRequest, 32>;

class CGameponentZeruzevuraPerformanceTracker;

// What records the local player's play and keeps its profile (the layers
// above the game make it, through the hook below).
class IZeruzevuraTrackerLogic {
public:
    virtual ~IZeruzevuraTrackerLogic() = default;
    // One step of the tracker's state machine.
    virtual void Update(f32 frameTime) = 0;
    // Submits the song's score and uploads the profile, once per song; with
    // force it does not wait for the user-storage delay.
    virtual void FinishSong(bool force) = 0;
};

namespace ZeruzevuraTrackerHooks {
using Factory = IZeruzevuraTrackerLogic* (*)(CGameponentZeruzevuraPerformanceTracker& owner, IAllocPool* heap);
// Null: nothing is recorded.
void SetFactory(Factory factory);
}  // namespace ZeruzevuraTrackerHooks

// Keeps the local player's zeruzevura profile up to date: waits for the
// online connection and the player's id, loads the stored profile, samples
// every song played by hand and uploads the profile after each.
class CGameponentZeruzevuraPerformanceTracker : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentZeruzevuraPerformanceTracker)
public:
    enum EState : u32 {
        kWaitOnline = 0,
        kCreate = 1,
        kRead = 2,
        kWaitRead = 3,
        kSampling = 4,
        kIdle = 5,
    };
    CGameponentZeruzevuraPerformanceTracker() = default;
    ~CGameponentZeruzevuraPerformanceTracker() override;
    CGameponentZeruzevuraPerformanceTracker(const CGameponentZeruzevuraPerformanceTracker&) = delete;
    CGameponentZeruzevuraPerformanceTracker& operator=(const CGameponentZeruzevuraPerformanceTracker&) = delete;
    // The guitar and track data go into its input stream; the events are
    // subscribed and the hook's logic is made.
    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    // Unsubscribes; the logic (and the recorder it owns) is destroyed.
    u32 Shutdown() override;
    IZeruzevuraTrackerLogic* GetLogic() const { return m_pLogic; }

    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnChannelChangeRequested(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnAutoplayOverrideEnabled(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnAutoplayOverrideDisabled(u32 context, u32 kind, u32 reserved, uptr payload);

    CGuitarGameponentData m_guitar;
    CGameponentDataTrack m_track;
    bool m_bCommitted = false;
    u32 m_uState = kWaitOnline;
    bool m_bSongTracked = false;
    bool m_bFreshProfile = false;
    bool m_bAutoplayOverride = false;
    bool m_bSongAutoplayed = false;

private:
    void Subscribe(bool on);
    IZeruzevuraTrackerLogic* m_pLogic = nullptr;
    bool m_bSubscribed = false;
};

class CZeruzevuraRulesetGameponentData : public CGameponent_Data {
    ENGINE_TYPE(CZeruzevuraRulesetGameponentData)
public:
    static constexpr u32 kRulesets = 9;
    CZeruzevuraRulesetGameponentData();
    // Copies from another such object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    Pointer<CRuleset> m_apRulesets[kRulesets];
    u32 m_uRulesetCount = 0;
    i32 m_aiPlayers[kRulesets] = {};
    u32 m_uPlayerCount = 0;
    bool m_abChanged[kRulesets] = {};
    u32 m_uChangedCount = 0;
};

// Loads the ruleset repository and definitions as the ruleset gameponent
// does, for the rivals' rulesets.
class CZeruzevuraRulesetGameponent : public CGameModeGameponentBase {
    ENGINE_TYPE(CZeruzevuraRulesetGameponent)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_ZERUZEVURA_RULESET";
    CZeruzevuraRulesetGameponent();
    ~CZeruzevuraRulesetGameponent() override;
    // Also puts its rivals' rulesets into its output stream.
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    const CRulesetGamehaviourRepository* GetRepository() const { return m_pRepository; }
    const CRulesetDefinitions* GetDefinitions() const { return m_pDefinitions; }

    CZeruzevuraRulesetGameponentData m_output;

private:
    CRulesetGamehaviourRepository* m_pRepository = nullptr;
    CRulesetDefinitions* m_pDefinitions = nullptr;
};

// One zeruzevura the chooser picked: whom it stands for, its name, skill,
// cosmetics and guitar modifiers.
struct CZeruzevuraChooserRecord {
    CCorventUserID m_userId{CCorventUserID::kInvalid};
    CFixedString<64> m_szName;
    f32 m_fSkill = 0.0f;
    i32 m_iPlayerCardId = i32(CustomisationDefaults::kPlayerCard);
    i32 m_iHighwayId = i32(CustomisationDefaults::kHighway);
    // Filled by the zeruzevuras gameponent in its own record.
    u32 m_uLevel = 0;
    i32 m_aiModifiers[4] = {1, 1, 1, 1};
    // The list's time stamp plus the entry's position: the zeruzevura's
    // default-profile seed.
    i32 m_iSlotValue = 0;
    i32 m_iVantaPowerId = -1;
    u32 m_uBuiltIn = 1;
    u32 m_auFurther[2] = {};
};

using ZeruzevuraChooserList = TFixedRecordList<CZeruzevuraChooserRecord, 9>;

class CGameponentZeruzevuraChooserData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentZeruzevuraChooserData)
public:
    // Takes the list reference and the updated flag of another chooser
    // data object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    const ZeruzevuraChooserList* m_pList = nullptr;
    // Set for the one frame after a new list is ready.
    bool m_bUpdated = false;
    ZeruzevuraChooserList m_list;
};

class CGameponentZeruzevuraChooser;

// What decides when and from where the chooser picks (the layers above the
// game make it, through the hook below).
class IZeruzevuraChooserLogic {
public:
    virtual ~IZeruzevuraChooserLogic() = default;
    virtual void Update(f32 frameTime) = 0;
};

namespace ZeruzevuraChooserHooks {
using Factory = IZeruzevuraChooserLogic* (*)(CGameponentZeruzevuraChooser& chooser, IAllocPool* heap);
// Null: the chooser picks nothing.
void SetFactory(Factory factory);
Factory GetFactory();
}  // namespace ZeruzevuraChooserHooks

class CGameponentZeruzevuraChooser : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentZeruzevuraChooser)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_ZERUZEVURA_CHOOSER_DATA";
    enum ERefreshMode : u32 { kFollowSessions = 0, kChooseOnce = 1, kChannelChange = 2 };
    enum ESource : u32 { kMultiplayerSource = 0, kPremiumShowSource = 1 };
    // What the channel set-ups choose with: the refresh mode, the
    // premium-show source with the show's id and tier, and the matchmaking
    // flag the source is handed.
    struct SSettings {
        u32 m_uMode = 0;
        bool m_bShow = false;
        i32 m_aiShow[2] = {0, 0};
        bool m_bMatchmaking = false;
    };

    CGameponentZeruzevuraChooser();
    explicit CGameponentZeruzevuraChooser(const SSettings& settings);
    ~CGameponentZeruzevuraChooser() override;
    CGameponentZeruzevuraChooser(const CGameponentZeruzevuraChooser&) = delete;
    CGameponentZeruzevuraChooser& operator=(const CGameponentZeruzevuraChooser&) = delete;
    // Its chooser data goes into its output stream; the hook's logic is made.
    u32 Initialise(IAllocPool* heap) override;
    // Clears the updated flag, then runs the logic.
    u32 Update(f32 frameTime) override;
    // Empties the list and destroys the logic.
    u32 Shutdown() override;
    const SSettings& GetSettings() const { return m_settings; }
    u32 GetRefreshMode() const { return m_settings.m_uMode; }
    u32 GetSource() const { return m_settings.m_bShow ? kPremiumShowSource : kMultiplayerSource; }
    u32 GetPremiumShowId() const { return u32(m_settings.m_aiShow[0]); }
    u32 GetPremiumShowTier() const { return u32(m_settings.m_aiShow[1]); }
    bool GetMatchmakingFlag() const { return m_settings.m_bMatchmaking; }
    IZeruzevuraChooserLogic* GetLogic() const { return m_pLogic; }

    CGameponentZeruzevuraChooserData m_output;

private:
    SSettings m_settings;
    IZeruzevuraChooserLogic* m_pLogic = nullptr;
};

using ZeruzevuraRecordList = TFixedRecordList<CZeruzevuraRecord, 9>;

class CGameponentZeruzevuraData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentZeruzevuraData)
public:
    // Copies the zeruzevura reference and the record list's from another
    // such object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override { return new CGameponentZeruzevuraData(*this); }
    u32 m_uValue = 0;
    // The zeruzevuras gameponent's published records (not owned).
    const ZeruzevuraRecordList* m_pRecords = nullptr;
};

class CGameponentZeruzevuras;

// What runs the nine zeruzevuras (the layers above the game make it,
// through the hook below).
class IZeruzevurasLogic {
public:
    virtual ~IZeruzevurasLogic() = default;
    virtual void Update(f32 frameTime) = 0;
};

namespace ZeruzevurasHooks {
using Factory = IZeruzevurasLogic* (*)(CGameponentZeruzevuras& owner, IAllocPool* heap);
// Null: no zeruzevura plays.
void SetFactory(Factory factory);
}  // namespace ZeruzevurasHooks

class CGameponentZeruzevuras : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentZeruzevuras)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_ZERUZEVURA_DATA";
    // The channel's form; the on-demand one says whether it plays a premium
    // show and whether it does not.
    CGameponentZeruzevuras() : CGameponentZeruzevuras(false, false) {}
    CGameponentZeruzevuras(bool premiumShow, bool notPremiumShow);
    ~CGameponentZeruzevuras() override;
    CGameponentZeruzevuras(const CGameponentZeruzevuras&) = delete;
    CGameponentZeruzevuras& operator=(const CGameponentZeruzevuras&) = delete;
    // Its zeruzevura data goes into its output stream, the four inputs the
    // mode links into its input stream; the hook's logic is made.
    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    // Destroys the logic (its slots released first).
    u32 Shutdown() override;
    bool IsPremiumShow() const { return m_abOnDemand[0]; }
    bool IsNotPremiumShow() const { return m_abOnDemand[1]; }
    // A premium show aims every zeruzevura at the intensity bounds and
    // keeps the show's own looks.
    bool ForcesIntensityTargets() const { return IsPremiumShow(); }
    bool UsesProfileCosmetics() const { return !IsPremiumShow(); }
    IZeruzevurasLogic* GetLogic() const { return m_pLogic; }

    CGuitarGameponentData m_guitar;
    CZeruzevuraRulesetGameponentData m_rulesets;
    CGameponentDataTrack m_track;
    CGameponentZeruzevuraChooserData m_chooser;
    CGameponentZeruzevuraData m_output;
    ZeruzevuraRecordList m_records;
    ZeruzevuraSlotList m_slots;
    ZeruzevuraDefinitionList m_definitions;
    ZeruzevuraStorageRequestList m_requests;

private:
    bool m_abOnDemand[2] = {};
    IZeruzevurasLogic* m_pLogic = nullptr;
};

class CGameponentPlayerSessionModel;

// One kind of participant of the session model's list (the layers above the
// game make them, through the hook below).
class IPlayerSessionProvider {
public:
    virtual ~IPlayerSessionProvider() = default;
    virtual void Fill(SessionPlayerEntryList& list) = 0;
    virtual void SongBegin() = 0;
    virtual void SongEnd() = 0;
};

namespace PlayerSessionModelHooks {
enum EProvider : u32 { kRemote = 0, kLocal = 1, kZeruzevura = 2 };
// The model's check for the local online user: 0 pending, 1 finished with a
// value, 2 finished without one.
using Check = u32 (*)();
// Null: no provider of that kind.
using Factory = IPlayerSessionProvider* (*)(EProvider kind, CGameponentPlayerSessionModel& model, bool permitted);
void Set(Check check, Factory factory);
}  // namespace PlayerSessionModelHooks

// The session's players: every participant the player is measured against
// (the session's humans, the local player, the zeruzevuras), rebuilt by its
// providers every update and published.
class CGameponentPlayerSessionModel : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentPlayerSessionModel)
public:
    enum EState : u32 { kNone = 0, kChecking = 1, kPermitted = 2, kNotPermitted = 3 };
    static constexpr u32 kMaxProviders = 3;

    CGameponentPlayerSessionModel() = default;
    // The low byte suppresses the remote players, the high byte says the
    // session permits multiplayer play.
    explicit CGameponentPlayerSessionModel(u16 value) : m_uFirst(value) {}
    ~CGameponentPlayerSessionModel() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;

    bool SuppressesRemotePlayers() const { return (m_uFirst & 0xFF) != 0; }
    bool PermitsMultiplayer() const { return (m_uFirst >> 8) != 0; }
    u32 GetState() const { return m_uState; }
    u32 GetProviderCount() const { return m_uProviders; }
    const SessionPlayerEntryList& GetList() const { return m_list; }

    u16 m_uFirst = 0;
    CGameponentDataTrack m_track;
    CGameponentZeruzevuraData m_zeruzevura;
    CGameponentDataSetlist m_setlist;
    i32 m_aiIndices[2] = {-1, -1};
    u32 m_uWord = 0;
    PlayerEntryList m_players;
    u32 m_uSecondWord = 0;
    CGameponentPlayerSessionModelData m_output;
    u32 m_auValues[2] = {};

private:
    void Subscribe(bool on);
    void OnSongBegin(u32, u32 kind, u32, uptr payload);
    void OnSongEnd(u32, u32 kind, u32, uptr payload);
    void Make(PlayerSessionModelHooks::EProvider kind, bool permitted);
    void DestroyProviders();

    u32 m_uState = kNone;
    SessionPlayerEntryList m_list;
    IPlayerSessionProvider* m_apProviders[kMaxProviders] = {};
    u32 m_uProviders = 0;
    bool m_bSubscribed = false;
};

namespace PlayerRatingHooks {
// The local player's rating; false when there is no rating service.
using Query = bool (*)(f32& rating);
// Null: no rating is known.
void SetQuery(Query query);
bool GetRating(f32& rating);
}  // namespace PlayerRatingHooks

// Brings the zeruzevura whose skill lies closest to the local player's
// rating into a session once the chooser has delivered its choice.
class CGameponentPlayerOneZeruzevura : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentPlayerOneZeruzevura)
public:
    static constexpr const char* kJoinedEvent = "EVENT_RIVALS_ZERUZEVURA_JOINED";
    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    // The record of a real player closest in skill to the rating (the
    // first on ties), or -1.
    static i32 ChooseClosest(const ZeruzevuraRecordList& records, f32 rating);

    CGameponentZeruzevuraData m_zeruzevura;
    CGameponentZeruzevuraChooserData m_chooser;
};
