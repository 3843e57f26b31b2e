#pragma once
// The channel mode's gameponents as the registry creates them: radio,
// onboarding, the asset timeline and its providers, customisation loading,
// video transition, rivals framework, VIP, the channel leaderboards, the
// external logger and the connection-status monitor. What they do over a
// session belongs to the channel layer; here they hold their starting state,
// their cloud-configured settings and the lists they keep.
#include "core/string/string.h"
#include "game/config/cloud_config.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/player_entries.h"
#include "game/rules/rulesets.h"
#include "game/rules/scheduled_content.h"
#include "game/rules/video_transition_gameponent.h"
#include "game/session/game_clock.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_to_hud.h"
#include "game/session/pause_controller.h"
#include "game/session/song_data.h"

#include <cfloat>
#include <vector>

class CGameponentZeruzevuraData;

// The published data of the asset timeline and of its providers: the
// current index and the ring of entries it refers to.
class CGameponentAssetChannelData : public CGameponent_Data {
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_ASSET_CHANNEL_DATA";
    i32 m_iChannel = -1;
    u32 m_uValue = 0;
    const CScheduleRing* m_pAssets = nullptr;
};

// A cloud-configuration section its owner listens to while its game mode
// runs: added when the mode starts the owner, removed when it stops it or
// at destruction, never twice.
class CCloudConfigSectionListener : public ICloudConfigListener {
public:
    using Handler = void (*)(void* owner, const XmlElement* element);
    CCloudConfigSectionListener(void* owner, Handler handler) : m_pOwner(owner), m_handler(handler) {}
    ~CCloudConfigSectionListener() override { Remove(); }
    CCloudConfigSectionListener(const CCloudConfigSectionListener&) = delete;
    CCloudConfigSectionListener& operator=(const CCloudConfigSectionListener&) = delete;

    // Copies the key and registers with the game's cloud configuration;
    // false when there is none or it refuses.
    bool Add(const char* key);
    // Once: removes the listener under its key.
    void Remove();
    bool IsRemoved() const { return m_bRemoved; }
    bool IsAdded() const { return m_pConfig != nullptr; }
    const CFixedString<128>& GetKey() const { return m_szKey; }
    void OnCloudConfigChanged(const XmlElement* element) override {
        if (m_handler) m_handler(m_pOwner, element);
    }

private:
    CFixedString<128> m_szKey;
    bool m_bRemoved = false;
    CloudConfig* m_pConfig = nullptr;
    void* m_pOwner;
    Handler m_handler;
};

// The asset timeline and the providers of its lists.
#include "game/rules/asset_timeline.h"
#include "game/rules/asset_timeline_providers.h"

// The radio's station record: its name, a value and a flag.
struct SRadioRecord {
    CFixedString<32> m_szName;
    u32 m_uValue = 2;
    bool m_bFlag = false;
};

class CGameponentRadio : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentRadio)
public:
    CGameponentRadio() = default;
    // The record's name (at most 31 characters), value and flag.
    explicit CGameponentRadio(const SRadioRecord& record);
    const SRadioRecord& GetRecord() const { return m_record; }

    u8 m_abState[16] = {};
    u8 m_abFlags[5] = {};
    u32 m_uWord = 0;
    u32 m_uStation = 0;  // a hashed name, 0 for none
    u8 m_abMore[3] = {};
    SRadioRecord m_record;
    CScoringGameponentData m_scoring;
};

// The channel mode's first-time tour.
#include "game/rules/qbtv_onboarding.h"

// Schedules the credits on the asset timeline: one entry from now for the
// requested time on "EVENT_PLAY_CREDITS_REQUESTED"; every entry ends at
// once on "EVENT_STOP_CREDITS_REQUESTED". An ended entry stays in the ring
// but no longer holds its slot.
class CGameponentCreditsAssetTimelineProvider : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentCreditsAssetTimelineProvider)
public:
    static constexpr const char* kPlayRequested = "EVENT_PLAY_CREDITS_REQUESTED";
    static constexpr const char* kStopRequested = "EVENT_STOP_CREDITS_REQUESTED";
    static constexpr const char* kChannelChanged = "EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED";
    static constexpr u32 kCreditsContentKind = 16;

    // The front end hands it its display's credits number, which every
    // entry it schedules carries; made by name it has 0.
    explicit CGameponentCreditsAssetTimelineProvider(i32 channel = 0);
    ~CGameponentCreditsAssetTimelineProvider() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    // Tells the asset timeline that this provider's ring is the channel.
    void AnnounceChannelChanged();

    void OnPlayCredits(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnStopCredits(u32 context, u32 kind, u32 reserved, uptr payload);

    i32 m_iChannel = 0;
    CScheduleRing m_assets;
    CGameponentDateTimeData m_dateTime;
    CGameponentAssetChannelData m_output;

private:
    bool m_bSubscribed = false;
};

#include "game/rules/customisation_loader.h"

// The channel modes' in-game menus are the in-play vanta-power menus.
#include "game/session/vanta_power_menu.h"

// Published under "EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_FRAMEWORK".
class CGameponentRivalsFrameworkData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentRivalsFrameworkData)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_FRAMEWORK";
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override { return new CGameponentRivalsFrameworkData(*this); }
    bool m_bFlag = false;  // the rival left the round
};

struct CZeruzevuraRecord;

// What the rivals round reads from the layers above the game (the channel
// session, progression, the multiplayer session, the game parameters, the
// published players and zeruzevuras). The application installs it; with
// none installed there is no channel and nobody is eligible.
struct SRivalsChannelState {
    bool m_bRivalsChannel = false;  // the current channel is a rivals channel
    u32 m_uChannelKind = 0;
    bool m_bGuideShowing = false;
    bool m_bGuideIdle = true;
    // The next scheduled song: start time (ms of the time provider) and id.
    u64 m_uNextStartMs = 0;
    u32 m_uNextSongId = 0;
    bool m_bNextRivals = false;
    u32 m_uNextKind = 0;
};

// One entry of the published player list, in ranking order.
struct SRivalsListedPlayer {
    u64 m_uId = 0;
    bool m_bZeruzevura = false;
    bool m_bBuiltIn = false;
    i32 m_iZeruzevuraIndex = -1;
};

// One of the zeruzevura gameponent's published records.
struct SRivalsZeruzevura {
    const CZeruzevuraRecord* m_pRecord = nullptr;
    bool m_bReady = false;
    bool m_bInUse = false;
    u64 m_uUserId = 0;  // the user it was made from
};

class IRivalsFrameworkHost {
public:
    static constexpr u32 kMaxPlayers = 10;
    static constexpr u32 kMaxZeruzevuras = 9;
    virtual ~IRivalsFrameworkHost() = default;
    // False when no channel session runs.
    virtual bool GetChannelState(SRivalsChannelState& out) = 0;
    // Whether the game UI shows a menu for player 0..3.
    virtual bool IsMenuUp(u32 player) = 0;
    // False when the user has no progression record.
    virtual bool GetProgression(u32 user, bool& loaded, u32& superstarLevel) = 0;
    // Players of the multiplayer session; -1 when there is none.
    virtual i32 GetSessionPlayerCount() = 0;
    // "Rivals.UnlockLevel" of the game parameters; false when missing or
    // not an unsigned value.
    virtual bool GetUnlockLevel(u32& level) = 0;
    virtual u64 NowMs() = 0;
    virtual u32 Random() = 0;
    // Fill up to kMaxPlayers entries; the count.
    virtual u32 GetPlayerList(SRivalsListedPlayer* out) = 0;
    // Fill up to kMaxZeruzevuras records; the count.
    virtual u32 GetZeruzevuras(SRivalsZeruzevura* out) = 0;
    // A round starts (true) or stops (false) wanting OnGameParametersLoaded
    // whenever the game parameters are (re)loaded.
    virtual void WatchParameters(class CGameponentRivalsFramework* /*round*/, bool /*on*/) {}
};

namespace RivalsFrameworkHooks {
void SetHost(IRivalsFrameworkHost* host);
IRivalsFrameworkHost* GetHost();
}  // namespace RivalsFrameworkHooks

// One rivals round per scheduled channel song: starts the pairing shortly
// before the song, shows the intro once the rival is known, ranks the two
// at the lead-out and stops the round when it ends or the player may no
// longer take part.
class CGameponentRivalsFramework : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentRivalsFramework)
public:
    static constexpr const char* kCloudKey = "RivalsFramework";
    enum EState : u32 { kWaiting = 0, kDone = 1, kStarting = 2, kPlaying = 3, kResults = 4 };
    enum EReason : u32 {
        kStarted = 1, kPaired = 2, kLeadOut = 3, kCompleted = 4, kNotEligible = 6,
        kNoRival = 7, kChannelChange = 8, kConnectionLost = 9, kShutDown = 10,
    };
    static constexpr u32 kRivalsService = 15;
    static constexpr u32 kZeruzevuraService = 24;
    static constexpr u32 kFrontEndTarget = 13;

    CGameponentRivalsFramework();
    ~CGameponentRivalsFramework() override;
    void OnActivate() override;
    void OnDeactivate() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    void ApplyCloudSection(const XmlElement* element);
    // The game parameters were (re)loaded.
    void OnGameParametersLoaded();
    const CCloudConfigSectionListener& GetListener() const { return m_listener; }

    // The round id every machine derives for a scheduled song.
    static u64 RoundId(u64 startMs, u32 songId);
    // The stop reason of an eligibility code.
    static u32 StopReason(u32 code);

    u32 GetState() const { return m_uState; }
    u32 GetReason() const { return m_uReason; }
    u64 GetRivalId() const { return m_rival.m_uId; }
    bool IsZeruzevuraRival() const { return m_bZeruzevuraRival; }
    u32 GetUnlockLevel() const { return m_uUnlockLevel; }
    const CGameponentRivalsFrameworkData& GetOutput() const { return m_output; }

    u32 PairingSetupTime = 10000;
    CGameponentRivalsFrameworkData m_output;

private:
    void Subscribe(bool on);
    void CheckEligibility();
    void Step();
    void StartRound(u32 reason);
    void StopRound(u32 reason);
    void EndRound();
    void PostResults();
    bool TryZeruzevura();
    i32 ChooseZeruzevura(u64 local, const SRivalsListedPlayer* list, u32 count, const SRivalsZeruzevura* records,
                         u32 records_count);
    static i32 SecondPlayerIndex();
    static u64 LocalUserId();

    void OnNoMatch(u32, u32, u32, uptr);
    void OnPlayerLeft(u32, u32, u32, uptr);
    void OnPlayerActivated(u32, u32, u32, uptr);
    void OnIncomingUpdate(u32, u32, u32, uptr);
    void OnChannelChange(u32, u32, u32, uptr);
    void OnConnectionLost(u32, u32, u32, uptr);
    void OnLeadOut(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr);
    void OnArenaStarted(u32, u32, u32, uptr);
    void OnArenaStopped(u32, u32, u32, uptr);

    bool m_bInWindow = false;
    bool m_bRivalReady = false;
    bool m_bLeadOut = false;
    u32 m_uCode = 0;
    u32 m_uState = kWaiting;
    u32 m_uReason = 0;
    u32 m_uUnlockLevel = 0xFFFFFFFFu;
    bool m_bRivalLeft = false;
    CCorventUserID m_rival;
    bool m_bRivalsAllowed = false;
    bool m_bCanStart = false;
    bool m_bArena = false;
    bool m_bZeruzevuraRival = false;
    u64 m_uRoundId = 0;
    bool m_bSubscribed = false;
    CCloudConfigSectionListener m_listener;
};

#include "game/rules/vip_status.h"

#include "game/rules/leaderboard_gameponents.h"

#include "game/rules/external_logger.h"

// The on-demand mode's onboarding: the onboarding's menu options are
// handled, and the game's block masks 3 and 4 hold bit 1, for the life of
// the component.
class CGameponentQBTVOnDemandOnboarding : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentQBTVOnDemandOnboarding)
public:
    static constexpr u32 kLockBit = 1;
    static constexpr u32 kPauseMenuBlockBit = 8;
    static constexpr u32 kLockedMasks[2] = {3, 4};

    u32 Initialise(IAllocPool* heap) override;
    // Also clears bit 8 of block mask 0, whoever set it.
    u32 Shutdown() override;

    u32 m_uWord = 0;
};

class CGameponentConnectionStatusMonitor : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentConnectionStatusMonitor)
public:
    u8 m_abState[2] = {};
};
