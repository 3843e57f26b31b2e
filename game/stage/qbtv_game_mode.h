#pragma once
// The channel modes: the scheduled music-video channels and the on-demand
// play of a custom set list or a premium show. Both load the channel's
// archives, build the channel session's gameponents in their data-flow
// order, own the song state machine of the session and report their
// progress through events the front end, the HUD and the guide listen to.
#include "core/ref/async.h"
#include "core/string/string.h"
#include "core/time/ticks.h"
#include "game/payload/content_handle.h"
#include "game/services/game_parameters.h"
#include "game/session/game_mode_qb.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/stage/premium_selection.h"
#include "storage/download/download_queue.h"

#include <memory>
#include <vector>

class CSongStateMachine;
class CPersistentGameData;
class CGameponentAsynchronousDateTime;
class InventoryUpdatedCallback;

namespace ChannelModeEvents {
constexpr const char* kLoadStarted = "EVENT_GAMEMODE_QBTV_LOAD_STARTED";
constexpr const char* kLoaded = "EVENT_GAMEMODE_QBTV_LOADED";
constexpr const char* kStarted = "EVENT_GAMEMODE_QBTV_STARTED";
constexpr const char* kEnded = "EVENT_GAMEMODE_QBTV_ENDED";
constexpr const char* kUnloadStarted = "EVENT_GAMEMODE_QBTV_UNLOAD_STARTED";
constexpr const char* kUnloaded = "EVENT_GAMEMODE_QBTV_UNLOADED";
constexpr const char* kOnDemandLoadStarted = "EVENT_GAMEMODE_QBTV_ONDEMAND_LOAD_STARTED";
constexpr const char* kOnDemandLoaded = "EVENT_GAMEMODE_QBTV_ONDEMAND_LOADED";
constexpr const char* kOnDemandStarted = "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED";
constexpr const char* kOnDemandEnded = "EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED";
constexpr const char* kOnDemandUnloadStarted = "EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED";
constexpr const char* kOnDemandUnloaded = "EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOADED";
constexpr const char* kStartedFromFE = "EVENT_QBTV_STARTED_FROM_FE";
constexpr const char* kSpinnerShow = "EVENT_SPINNER_SHOW_REQUESTED";
constexpr const char* kSpinnerHide = "EVENT_SPINNER_HIDE_REQUESTED";
constexpr const char* kOnlineError = "ERROR_ONLINE";
constexpr const char* kRoyaltyMode = "EVENT_ROYALTY_VALIDATION_MODE_SET";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kLeadOutEnter = "EVENT_STATE_LEADOUT_ENTER";
constexpr const char* kLiveCalibration = "EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED";
constexpr const char* kOnboardingSkipped = "EVENT_ONBOARDING_SET_SKIPPED";
constexpr const char* kMultiplayerEnable = "EVENT_MULTIPLAYER_ENABLE";
constexpr const char* kMultiplayerDisable = "EVENT_MULTIPLAYER_DISABLE";
constexpr const char* kMultiplayerDisablePermanently = "EVENT_MULTIPLAYER_DISABLE_PERMANENTLY";
constexpr const char* kMultiplayerShuttingDown = "EVENT_MULTIPLAYER_SHUTTING_DOWN";
constexpr const char* kSetlistExhausted = "EVENT_SETLIST_EXHAUSTED";
constexpr const char* kSetlistFinished = "EVENT_SETLIST_FINISHED";
constexpr const char* kCustomSetlistExit = "EVENT_CUSTOM_SETLIST_EXIT_REQUESTED";
constexpr const char* kChannelChangeCompleted = "EVENT_QBTV_CHANNEL_CHANGE_COMPLETED";
constexpr const char* kQBTVLoaded = "EVENT_QBTV_LOADED";
constexpr const char* kRivalsArenaStarted = "EVENT_RIVALS_ARENA_STARTED";
constexpr const char* kRivalsArenaStopped = "EVENT_RIVALS_ARENA_STOPPED";
constexpr const char* kDropInEnabled = "EVENT_PLAYER_SET_DROP_IN_ENABLED";
constexpr const char* kDropOutEnabled = "EVENT_PLAYER_SET_DROP_OUT_ENABLED";
constexpr const char* kAssetChannelChanged = "EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED";
constexpr const char* kChannelMovie = "QBTV";
constexpr const char* kConnecting = "STR_CONNECTING";
constexpr const char* kConnectionError = "STR_DIALOGOPTION_CONNECTION_ERROR";
constexpr const char* kUIArchiveError = "STR_DIALOGDESCRIPTION_QBTV_UIFARDOWNLOAD_ERROR";
constexpr const char* kLanguageTableError = "STR_DIALOGDESCRIPTION_QBTV_UILIEDOWNLOAD_ERROR";
constexpr const char* kDataErrorQuit = "STR_DIALOGDESCRIPTION_DATA_ERROR_QUIT";
constexpr const char* kLoadTimedOut = "STR_DIALOGDESCRIPTION_QBTV_LOAD_TIMEOUT_ERROR";
}  // namespace ChannelModeEvents

// The asset key the channel's archives are enciphered with: content kind 13,
// its 16 key bytes and 16 counter bytes. While the handle holds it, the key
// is registered with the key store under the handle's key name ("q0").
struct SChannelAssetKey {
    static constexpr i32 kContentKind = 13;
    // The one item of its kind.
    static constexpr i32 kIndex = 0;
    bool m_bValid = false;
    i32 m_iKind = 21;
    u8 m_auKey[16] = {};
    u8 m_auCounter[16] = {};
    ContentHandle m_tHandle;
    // The parameter text read two hexadecimal digits at a time from its end
    // (the last two digits give byte 15); at most 127 characters are taken.
    static void FromHex(const char* text, u8 (&out)[16]);
    // Reads "DefaultAssetsEncryptionKey" and "DefaultAssetsEncryptionCounter"
    // (text parameters; any other counts as empty).
    void Read(const CGameParameters& parameters);
    void Release() {
        m_tHandle.Release();
        m_bValid = false;
        m_iKind = 21;
    }
};

// A HUD role failure reported once per failure: the mode posts its error
// when the failure begins, not again every frame while it lasts.
class CRoleFailureReport {
public:
    // True when the error was posted this frame.
    bool Update(bool failing);

private:
    bool m_bReported = false;
};

// The matchmaking request the channel mode hands to the multiplayer layer.
// Its state is the multiplayer layer's (0 idle, 1 checking, 2 enabled);
// active is set while the mode has its data channels wired.
class CQBTVMatchmakingStarter {
public:
    static constexpr i32 kSecondPlayerIndex = 1;
    // The permission kinds checked for the local user.
    static constexpr u32 kMultiplayerPermission = 8;
    static constexpr u32 kRivalsPermission = 4;
    CQBTVMatchmakingStarter() = default;
    CQBTVMatchmakingStarter(const CQBTVMatchmakingStarter&) = delete;
    CQBTVMatchmakingStarter& operator=(const CQBTVMatchmakingStarter&) = delete;
    // Unsubscribes the five handlers.
    ~CQBTVMatchmakingStarter();
    // Subscribes the five handlers (the mode's construction).
    void Subscribe();

    u32 m_uState = 0;
    u8 m_bActive = 0;
    u8 m_bEnableRequested = 0;
    u8 m_bDisableRequested = 0;
    u8 m_bDisabledPermanently = 0;
    i32 m_aiQuery[4] = {};
    u32 m_uUpdates = 0;
    void Update();

    // A new level may no longer match the running session: when it does
    // not, matchmaking restarts with the same request.
    void OnSuperstarLevelUp(u32, u32, u32, uptr);
    // Switches multiplayer off and starts it again with the same request.
    void OnMultiplayerReset(u32, u32, u32, uptr);
    // A second local player closes the rivals challenges while active and
    // opens them again when deactivated.
    void OnPlayerActivated(u32, u32 kind, u32, uptr value);
    void OnPlayerDeactivated(u32, u32 kind, u32, uptr value);
    // value: the new rivals opt-in.
    void OnRivalsOptInSet(u32, u32, u32, uptr value);
    // No second local player is active.
    static bool IsSolo();

    // The two permission checks, made from the starter's own pool: starting
    // a new pair releases the old one first.
    void StartChecks(u32 user);
    void ReleaseChecks();
    CAsyncResult* GetMultiplayerCheck() const { return m_pMultiplayerCheck; }
    CAsyncResult* GetRivalsCheck() const { return m_pRivalsCheck; }

private:
    void Restart();
    bool m_bSubscribed = false;
    CAsyncResult* m_pMultiplayerCheck = nullptr;
    CAsyncResult* m_pRivalsCheck = nullptr;
    alignas(CAsyncResult) unsigned char m_aCheckPool[2][sizeof(CAsyncResult)];
};

// The channel mode's creation flags.
struct SQBTVModeOptions {
    u8 m_bOnboarding = 0;
    u8 m_bStartedFromFrontEnd = 0;
    u8 m_bOpenGuideOnFirstChannelChange = 0;
};

// What the scheduled and the on-demand channel modes do alike. Not a type of
// its own: each mode's record names CGameModeQB as its parent.
class CQBTVGameModeCommon : public CGameModeQB {
public:
    enum EArchiveState : i32 { kNotRequested = 0, kDownloading = 1, kLoaded = 2, kLocal = 3, kFailed = 4, kNotNeeded = 5 };

    u32 IsUnloaded() override;
    void UpdateLoad() override { ChannelUpdateLoading(); }
    // Leaving the channel modes: the next mode is not a channel mode, or
    // this one is marked for unloading.
    bool IsLeavingChannelModes() const;

    i32 GetUIArchiveState() const { return m_iUIArchiveState; }
    CSongStateMachine* GetSongStateMachine() const { return m_pMachine; }
    const SChannelAssetKey& GetAssetKey() const { return m_assetKey; }
    const std::vector<CGameponent_Base*>& GetGameponents() const { return m_gameponents; }
    // The screen's UI archive batch (null when none was queued).
    const Pointer<CAssetManager::CBatch>& GetUIBatch() const { return m_batches[0]; }
    // The mode is marked for unloading by the game.
    void SetMarkedForUnload(bool marked) { m_bMarkedForUnload = marked; }
    // How long loading may wait for its archives, tables, schedule and remote
    // tasks before it gives up with an error.
    static constexpr f32 kLoadTimeoutSeconds = 60.0f;
    // The clock loading is timed by (the monotonic clock by default).
    void SetTickSource(ITickSource* ticks) { m_pTicks = ticks ? ticks : &SystemTickSource(); }
    bool HasLoadTimedOut() const { return m_bLoadTimedOut; }
    // The owner data's gameplay record the set list writes its type into
    // (bound by the set-up; none without owner data).
    CGameplayData* GetSetlistRecord() const { return m_setlistRecord.GetData(); }

protected:
    template <typename T>
    T* Create(T* gameponent) {
        // A refused gameponent is destroyed by the add.
        return AddGameponent(gameponent) ? gameponent : nullptr;
    }
    static void Post(const char* name);
    static void PostPayload(const char* name, IObject* payload, u32 kind = kEventArgPayload);
    // "ERROR_ONLINE" with the connection-error title and the message.
    static void PostOnlineError(const char* message);

    // Load: the video detail tracker reset and the HUD's guitar-role count.
    void PrepareVideoAndRoles();
    // The fade in from black over two seconds, the spinner and the
    // load-started event naming the mode.
    void PostLoadStarted(const char* event);
    // An archive queued on the asset manager into batch slot which.
    void QueueArchive(const char* path, u32 which);
    // The mode's common archive, into slot 1, when "LoadXMLFromFAR" is 0 or 1.
    void QueueCommonArchive(const char* path);
    // The front end's and the onboarding's movies are dropped.
    void UnloadFrontEndMovies();
    // A UI archive batch that ended without loading marks the archive failed.
    void CheckUIArchive();
    // Save data settled, the guitar HUDs ready or up (or the mode leaving),
    // the mode's batches loaded and the front end's movies gone.
    bool IsSessionReadyToStart();

    // The common update; false when this call is the one it calls back,
    // which is the gameponents' and states' update.
    bool RunCommonUpdate(f32 step);
    // The song session unless the UI archive failed, then a HUD role
    // failure reported once.
    void UpdateSession(f32 step);

    // Posts the unload-started event, ends the song session and, when
    // leaving the channel modes, leaves the guide and drops the channel movie.
    // Whether the mode is leaving.
    bool BeginChannelUnload(const char* event);

    // The set list writes into the owner data's record when there is one.
    void BindSetlistRecord(CGameponentSetlist* setlist, CPersistentGameData* owner);

    // Loading starts its clock; a load still waiting past the time-out
    // answers loaded, and the start shows the failure.
    void StartLoadClock();
    bool HasLoadWaitedTooLong();
    // With "ShowGameState" set, one line at the start: how long loading took
    // and the error the start shows, if any.
    void LogStart(const char* error) const;

    i32 m_iUIArchiveState = kNotRequested;
    CSongStateMachine* m_pMachine = nullptr;
    SChannelAssetKey m_assetKey;
    u8 m_bMovieUnloadRequested = 0;
    bool m_bParametersListened = false;
    bool m_bMarkedForUnload = false;
    CRoleFailureReport m_roleFailure;
    bool m_bInCommonUpdate = false;
    ITickSource* m_pTicks = &SystemTickSource();
    u64 m_uLoadStart = 0;
    bool m_bLoadTimedOut = false;
    CGameplaySetlistTarget m_setlistRecord;
};

// The disc-eject channel mode has no behaviour here: its record is only an
// identity (a parent and a kind for tests), never created, from data or code.
class CGameModeQBTVDiscEject : public CGameModeBase {
    ENGINE_TYPE(CGameModeQBTVDiscEject)
public:
    CGameModeQBTVDiscEject() = delete;
};

class CGameModeQBTV : public CQBTVGameModeCommon {
    ENGINE_TYPE(CGameModeQBTV)
public:
    static constexpr i32 kGameModeId = 2;
    static constexpr u32 kMatchMakingService = 13;
    static constexpr u32 kVIPService = 17;
    static constexpr f32 kRemoteTaskLimit = 60.0f;
    static constexpr const char* kCommonArchive = "FAR/DiscOnly/QBTV_Common.FAR";
    static constexpr const char* kLanguageTableFormat = "%03d_game_locs_%s.lie";
    static constexpr u32 kLanguageTableNumber = 1;

    enum EReturnMenu : i32 { kReturnNone = 0, kReturnPremiumOverview = 1, kReturnPremiumMenu = 2, kReturnCatalogue = 3 };

    CGameModeQBTV() : CGameModeQBTV(SQBTVModeOptions()) {}
    explicit CGameModeQBTV(const SQBTVModeOptions& options);
    ~CGameModeQBTV() override;

    // The game object's calls.
    void PrepareLoad() override;
    void BeginLoad() override;
    u32 IsLoaded() override;
    void OnLoadComplete() override;
    void Start() override;
    void Update(f32 step) override;
    void Stop() override;
    void BeginUnload() override;
    void OnUnloadComplete() override;
    CGameModeQB* Clone() const override { return new CGameModeQBTV(m_options); }
    i32 GetGameModeId() const override { return kGameModeId; }
    virtual void CreateGameponents();

    // Called by the game parameters whenever they are loaded or refreshed.
    void OnGameParameters(CGameParameters* parameters);
    void OnLocalisationDownloaded(u32 result, const SDownloadData& data, const u8* validator);
    // The menu path of a return menu; null for none.
    static const char* const* ReturnMenuPath(i32 menu, bool externalDisplay);

    const SQBTVModeOptions& GetOptions() const { return m_options; }
    i32 GetLanguageTableState() const { return m_iLanguageState; }
    const char* GetLanguageTableName() const { return m_szLanguageTable.c_str(); }
    CFileDownloadRequest& GetLanguageRequest() { return m_download; }
    i32 GetReturnMenu() const { return m_iReturnMenu; }
    i32 GetRivalsArenaState() const { return m_iRivalsArena; }
    bool IsMatchmakingAllowed() const { return m_bMatchmakingAllowed != 0; }
    CQBTVMatchmakingStarter& GetStarter() { return m_starter; }

protected:
    void SubscribeHandlers(bool on);
    void ListenToParameters(bool on);
    void StartLanguageDownload();
    void WireAutoplay(class CAutoPlayGuitarGameponent* autoplay, class CGuitarGameponent* guitar);

    void OnMultiplayerEnable(u32, u32, u32, uptr);
    void OnMultiplayerDisable(u32, u32, u32, uptr);
    void OnMultiplayerDisablePermanently(u32, u32, u32, uptr);
    void OnSetlistExhausted(u32, u32, u32, uptr);
    void OnChannelChangeCompleted(u32, u32, u32, uptr);
    void OnQBTVLoaded(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr value);
    void OnRivalsArenaStarted(u32, u32, u32, uptr);
    void OnRivalsArenaStopped(u32, u32, u32, uptr);
    void EnableMultiplayer();
    // The front end's channel target 5, with whether a rivals arena runs.
    void SetChannelFrontEndTarget(bool rivalsArena);

    SQBTVModeOptions m_options;
    i32 m_iLanguageState = kNotRequested;
    CFixedString<128> m_szLanguageTable;
    i32 m_iReturnMenu = kReturnNone;
    i32 m_iRivalsArena = 0;
    CQBTVMatchmakingStarter m_starter;
    u8 m_bMatchmakingAllowed = 0;
    CFileDownloadRequest m_download;
    bool m_bSubscribed = false;
    // The load queues the UI from the local archive.
    bool m_bLocalUIArchive = false;
};

class CGameModeQBTVOnDemand : public CQBTVGameModeCommon {
    ENGINE_TYPE(CGameModeQBTVOnDemand)
public:
    static constexpr i32 kGameModeId = 4;
    static constexpr u32 kPremiumBlockBit = 0x20;
    static constexpr u32 kPremiumBlockMask = 1;
    static constexpr const char* kCommonArchive = "FAR/DiscOnly/QBTV_OnDemand_Common.FAR";
    enum ERoyaltyMode : u32 { kRoyaltyNone = 0, kRoyaltyOwned = 1, kRoyaltyPaid = 2, kRoyaltyPremiumShow = 3 };

    // The factory's form: no request and no subscriptions.
    CGameModeQBTVOnDemand();
    explicit CGameModeQBTVOnDemand(const SQBTVOnDemandRequest& request);
    ~CGameModeQBTVOnDemand() override;

    void PrepareLoad() override;
    void BeginLoad() override;
    u32 IsLoaded() override;
    void OnLoadComplete() override;
    void Start() override;
    void Update(f32 step) override;
    void Stop() override;
    void BeginUnload() override;
    void OnUnloadComplete() override;
    void ResetGameponents() override;
    CGameModeQB* Clone() const override { return new CGameModeQBTVOnDemand(m_request); }
    i32 GetGameModeId() const override { return kGameModeId; }
    virtual void CreateGameponents();

    // The front-end target of a request: 6 premium show, 7 entry
    // requirements or a one-song set list, 8 a longer set list; 0 for none.
    static u32 FrontEndTargetFor(const SQBTVOnDemandRequest& request);
    // The royalty validation mode of a song (the play-access answer given).
    ERoyaltyMode RoyaltyModeFor(u32 trackId, i32 access, bool* bankRequest) const;
    void OnGameParameters(CGameParameters* parameters);
    void OnExitRequested(u32, u32, u32, uptr);

    const SQBTVOnDemandRequest& GetRequest() const { return m_request; }
    bool HasHandedOver() const { return m_bHandedOver; }
    // The listener through which the mode follows the current inventory
    // (its play access is asked through the channel host); null for the
    // factory's form and after destruction began.
    const InventoryUpdatedCallback* GetInventoryListener() const { return m_pInventory.get(); }

protected:
    void OnSongBegin(u32, u32, u32, uptr value);
    void OnLeadOut(u32, u32, u32, uptr) {}
    void SubscribeExit(bool on);
    void SetDropInOut(bool enabled, bool activate);
    void PostModeEvent(const char* name);

    SQBTVOnDemandRequest m_request;
    bool m_bFromRequest = false;
    bool m_bExitSubscribed = false;
    bool m_bExitRequested = false;
    // The exit handler has reset the schedule and asked for the channel mode.
    bool m_bHandedOver = false;
    CGameponentAsynchronousDateTime* m_pDateTime = nullptr;
    std::unique_ptr<InventoryUpdatedCallback> m_pInventory;
};
