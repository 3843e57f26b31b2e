#pragma once
// The game object: created by the engine, booted once on the Game Loop
// thread, updated and rendered once per frame, moved through its top-level
// states, running its game modes through their records, reset without a
// restart and torn down in order.
#include "core/base/types.h"
#include "core/memory/mem.h"
#include "core/resource/resource.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "core/user/single_active_user.h"
#include "game/services/game_services.h"
#include "game/session/start_offset.h"
#include "game/stage/premium_selection.h"
#include "game/state/state_stack.h"
#include "platform/flash/flash_kit.h"
#include "storage/asset/asset_manager.h"

#include <atomic>
#include <cfloat>
#include <memory>
#include <mutex>
#include <vector>

class CGameModeBase;
class IGameMarketingMessages;
class CGameStreamCachePolicy;
class CGameConfigDownloads;
class CFlashSaveIndicatorMovie;
class IGameTelemetryBuilders;
class CRenderLayer;
class CSceneLayer;
class CTexture;
class CParticleManager;
class CBitmapFont;
class CUserPorts;
class CHWPeripheral;
class IGameUI;
class IFlashManager;
class IHUDSystem;
struct STrackRecord;
class CRenderContext;
class CGameData;
class CGameFeatures;
class CGameTransitions;
class CGameTransitionHost;
class CMediaPlayer;
class CPlayerSetupState;
class CInGamePanels;
class COnlineServicesDistributor;
class CPlayerCardData;
class IDialogManager;
class CSetlistTable;
class CAct;
struct SViredArozazLaunchData;
class CFestival;
class CLiveSetlist;
class CGameLanguage;
class CSongSessionHosts;
class CGameTypeRequirements;
struct SGameRender;

// The game's string table: texts by id from the localisation table, or the
// ids themselves while they are shown raw.
struct SGameStringTable {
    u8 showIdsRaw = 0;
    const char* Lookup(const char* id) const;
};

// The calibration values shared by the calibration menus and the play code
// (milliseconds): input lag (the hit-window offset), video latency (the
// audio-video offset), the vocals calibration, two further words, and the
// saved copies of the first two ("limits"), which start at the largest float.
// Made on first use; game-loop thread.
struct CCalibrationValues {
    f32 inputLag = 0.0f;
    f32 videoLatency = 0.0f;
    f32 vocalsCalibration = 0.0f;
    u32 words[2] = {};
    f32 limits[2];
    CCalibrationValues();
    static CCalibrationValues& Get();
    // The three offsets to 0, the saved copies to the largest float.
    void Reset();
};

// The game's save-game loader as the game drives it.
class ISaveGameLoader {
public:
    virtual ~ISaveGameLoader() = default;
    virtual void StartLoad(u32 userId) = 0;
    virtual void Tick() = 0;
    // 0 loaded, 2 given up without loading, anything else: still working.
    virtual u32 Poll() = 0;
    virtual void Reset() = 0;
};

// Bitmap fonts in thirteen slots and the layer they draw in.
class CFontManager {
public:
    static constexpr u32 kSlots = 13;
    CFontManager();
    ~CFontManager();
    // Adds the "FontManager" layer with the ordering value and loads the fonts.
    void Initialise(u32 ordering);
    void ReleaseFonts();
    // Slot counted from 1.
    CBitmapFont* GetFont(u32 slot) const { return slot >= 1 && slot <= kSlots ? m_apSlots[slot - 1] : nullptr; }
    CRenderLayer* GetLayer() const { return m_layer.Get(); }
    void Submit();

private:
    Pointer<CRenderLayer> m_layer;
    CBitmapFont* m_apSlots[kSlots] = {};
    CBitmapFont* m_pOwned[2] = {};
};

// The game object's single active user: an activated user, once announced,
// becomes the friends list's local user with the list option 0.
class CGameUserActivationHook final : public SingleActiveUser {
public:
    using SingleActiveUser::SingleActiveUser;
    void OnActivated(u32 handle) override;
};

// Game Center sign-in is offered unless an attempt was made and none ever
// succeeded; otherwise while the configuration's "UseGameCenter" is set,
// never in an enterprise build.
bool IsGameCenterSignInAllowed();
// The game-audio switch the join prompt's sounds follow: on (its value
// 0xADE8FA7E) or back to its default, on every object of the game audio layer.
constexpr u32 kGameAudioSwitchGroup = 0xFE62B54A;
constexpr u32 kGameAudioSwitchOn = 0xADE8FA7E;
void SetGameAudioSwitch();
void ClearGameAudioSwitch();
// Runs a shutdown of the online-service processor left pending, then
// switches the service on.
void EnableOnlineService();

// Whether the main menu is up (true from program start until it is first
// left); the second-screen handling reads it.
bool IsMainMenuActive();
void SetMainMenuActive(bool active);

class CCacheStorageDevice;
class CGame;
class CRivalsArenaListener;
// Creates the game object into the caller's reference (the engine's start-up).
void CreateGameInstance(Pointer<CGame>& out);

// A resource: it is listed among the live objects of its class and its last
// release goes through the resource registry.
class CGame : public IResource {
    ENGINE_TYPE(CGame)
public:
    static constexpr u32 kMaxGameModes = 4;
    static constexpr u32 kStatesPerMode = 6;
    static constexpr u32 kMaxAwardIds = 32;
    static constexpr u32 kMaxFrontEndArgs = 8;
    // A save-game load that has not answered after this long is given up.
    static constexpr f32 kSaveLoadTimeout = 30.0f;
    // State 7 without the HUD archive waits this long before booting on.
    static constexpr f32 kBootArchiveTimeout = 10.0f;

    // Game states.
    enum : i32 {
        STATE_NONE = -1,
        STATE_SPLASH_END = 0,
        STATE_FRONT_END = 1,
        STATE_PLAY = 2,
        STATE_REBOOT = 3,
        STATE_CHANNEL_START = 4,
        STATE_CHANNEL_GUIDE = 5,
        STATE_INTRO = 6,
        STATE_SPLASH = 7,
    };

    CGame();
    ~CGame() override;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;
    static void* operator new(size_t size) { return Mem::Alloc(size); }
    static void* operator new(size_t, void* at) noexcept { return at; }
    static void operator delete(void* p) { Mem::Free(p); }

    // The engine's calls: after creation, the start-up (runs the boot), each
    // frame active or inactive, and the end.
    virtual void OnCreated() {}
    // The boot's answer: 1 when complete, 0 when the game UI did not load.
    virtual u32 Initialise(void* records);
    virtual u32 UpdateActive(f32 step);
    virtual u32 UpdateInactive(f32 step);
    virtual u32 Shutdown();
    SingleActiveUser& GetActiveUser() { return m_activeUser; }
    // The online processor is ready: its pending request goes, its ready
    // byte is set.
    void OnOnlineProcessorReady();
    // The stream cache's device, held, while it is mounted (its id is 1 or
    // more); none otherwise.
    void GetCacheDevice(Pointer<CCacheStorageDevice>& out) const;
    // That device's status query, 0 without a device.
    u32 GetCacheDeviceStatus() const;

    // Active updates that go on; the next one answers 0. 0 means no limit.
    static void SetFrameLimit(u32 frames);
    // Ends the game loop after the frame in progress (as the frame limit
    // does): the main job stops once its set list reaches the results.
    static void RequestEnd(bool end = true);
    static bool IsEndRequested();
    static u32 GetFrameLimit();
    static Pointer<CGame> Create();
    static CGame* GetInstance();
    // The boot makes its game the instance; a game that is not booted (a
    // test's) is made it here, and null clears it.
    static void SetInstance(CGame* game);
    // After Initialise: what failed the boot, when it failed.
    bool GetStartupProblem(const char*& file, const char*& problem) const;

    // Boot: 1 when complete, 0 when the game UI did not load.
    u32 Boot();
    u32 LoadGameUI();
    void CreateConfigurations();
    void CreateComposeLayer();
    // The particle shaders, loaded for the particle manager to find.
    void LoadParticleShaders();
    void CreateSceneLayers();
    void CreateFlashLayers();
    void SetupStorage();

    // The content-kind table: one word per content kind, null before the boot.
    static constexpr u32 kContentKinds = 29;
    static const u32* GetContentKindTable();
    static CCalibrationValues* GetCalibrationRecord();
    // The render device's orientation request 4, as the boot and the
    // forced-orientation event ask it.
    void RequestUIOrientation();
    // On a phone only: a pause menu shown while the phone lies sideways
    // holds the menu orientation (request 4) until it closes (request 3).
    void RequestMenuOrientation();
    void ReleaseMenuOrientation();
    bool IsMenuOrientationHeld() const { return m_bMenuOrientation != 0; }
    // The frame-rate counter from now: no frame, no time.
    void RestartFrameRate();

    // Frame.
    u32 Update(f32 step);
    void UpdateServices(f32 step);
    void SubmitRenderLayers();
    u32 UpdateReset(f32 step);
    void DestroyMembers();
    void ReleaseFlashLayers();
    void UnloadSaveGame();
    void DrawCompose(CRenderContext& context, u32 argument);

    // Game states.
    void UpdateGameState();
    void StepGameState(f32 step);
    void UpdateGameModes(f32 step);
    void UpdateSplash();
    void EnterReboot();
    void ReturnToStart();
    // In play: every dialog closed, the modes above the first unloaded and
    // the guide entered at once; in any other state the guide is opened.
    void ReturnToFrontEnd();
    const char* GetFlashArchivePath(u32 index) const;
    void LoadGameArchives();
    u32 IsBootLoadingDone();
    void LoadBootConfigs();
    void UpdateBootLoading();
    // The save game the boot waits for without the front end: asked for
    // once per boot loading, after a reset too.
    void StartBootSaveLoad();
    void StartBootGameModes();
    // The boot's choice as the game data keeps it: the act and festival of
    // a set list (the festivals prepared for the primary user first), or a
    // quick play's tutorial flag.
    void RecordBootChoice(const SViredArozazLaunchData& launch, bool setlistRoute);
    void SetBootTarget(i32 target, u32 argument) {
        m_iBootTarget = target;
        m_uBootArgument = argument;
    }
    void RequestReset(u32 reason) {
        m_uResetReason = reason;
        m_uResetRequested = 1;
    }
    // A restart for a screen change: the reset, and the intro after it
    // without the splash, which the player has seen already.
    void RequestScreenChangeRestart(u32 reason) {
        m_uSkipSplash = 1;
        RequestReset(reason);
    }
    // The main menu's first-boot word (1 until the main menu clears it);
    // a return to start sets it again.
    void SetMainMenuFirstBoot(u32 word);
    u32 GetMainMenuFirstBoot() const;
    // The transitions' guide and save indicator, as game modes ask for them.
    void OpenGuide(bool withFade);
    // A request to show the channel guide once the pause menu closes.
    bool IsGuideRequested() const { return m_uGuideRequest != 0; }
    void SetGuideRequest(bool on) { m_uGuideRequest = on ? 1 : 0; }
    void ClearGuideRequest() { m_uGuideRequest = 0; }
    void ShowSaveIndicator(u32 reasons);

    // Game modes; the game owns what it is given.
    void AddGameMode(CGameModeBase* mode);
    // The six game-mode states of a mode, in id order, driving it on stack.
    void CreateGameModeStates(CGameModeBase* mode, CStateStack* stack, CStackState* (&states)[kStatesPerMode]);
    void DestroyTopGameMode();
    void RemoveGameMode(u32 index);
    bool IsTopGameMode(const CGameModeBase* mode) const;
    bool IsGameModeFlaggedForDestroy(const CGameModeBase* mode) const;
    // The top game mode's answer to its query; 0 without game modes.
    u32 QueryTopGameMode() const;
    u32 GetGameModeCount() const { return m_uGameModeCount; }
    CGameModeBase* GetGameMode(u32 index) const { return index < m_uGameModeCount ? m_aModes[index].mode : nullptr; }
    const char* GetGameModeState(u32 index) const;
    void FlagGameModesForDestroy(u32 from);
    u8& BusyByte(u32 i) { return m_aBusy[i]; }
    void* GetSessionContext() { return &m_session; }

    // Front-end target.
    struct SFrontEndArg {
        u32 type = 3;
        u32 value = 0;
    };
    void SetFrontEndTarget(u32 target);
    void SetFrontEndTargetWithArgs(u32 target, const SFrontEndArg* args, u32 count);
    void GetFrontEndTarget(u32& target, SFrontEndArg* args, u32& count) const;

    // Users.
    void AddUser(u32 handle);
    void StartSaveGameLoad();
    u32 GetUserCount() const { return u32(m_users.size()); }
    u32 GetUser(u32 index) const { return index < m_users.size() ? m_users[index].handle : ~0u; }
    // User handles are hashed 32-bit values, so a primary user may read as
    // negative here: only this value means there is none.
    static constexpr i32 kNoPrimaryUser = -1;
    i32 GetPrimaryUser() const { return m_iPrimaryUser; }
    bool HasPrimaryUser() const { return m_iPrimaryUser != kNoPrimaryUser; }
    // The primary user as a handle: none (-1) reads as all ones, the no-user
    // handle of the players, the ports and telemetry.
    u32 GetPrimaryUserHandle() const { return u32(m_iPrimaryUser); }
    // A controller in use: a free one goes to the primary user's port for
    // player 0 (0 when there is no primary user); one another user holds
    // makes that user player 0's and the primary user. 1 unless refused.
    u32 OnControllerActivated(CHWPeripheral* controller);
    // Binds the user to a player slot that has none: the slot's user in the
    // player set-up, with its "UIControlMap" and "GameControlMap" (hold
    // thresholds from the cloud values). A taken slot, no user (all ones)
    // or a player past the set-up's slots change nothing.
    void AssignUserToPlayer(u32 user, u32 player);
    // Takes back the maps AssignUserToPlayer made for the player (unless
    // another slot still holds the same user) and forgets the slot's user.
    void ReleasePlayerControllerMapping(u32 player);
    bool IsSaveGameLoaded() const { return m_uSaveGameLoaded != 0; }
    // The primary user's save game starts loading unless it is loaded or
    // already loading.
    void BeginSaveGameLoad() { StartSaveGameLoad(); }
    bool IsSaveGameLoading() const { return m_uSaveLoadPending != 0; }
    // The claim of a pressed controller (OnControllerActivated's rules);
    // a change of primary user is told to the online-service processor.
    u32 ClaimControllerForPrimaryUser(CHWPeripheral* controller);
    // Controllers of users the profile registry no longer lists as active
    // go back to the unassigned list.
    void ReleaseInactiveUserControllers();
    // Ends a pending shutdown of the online-service processor and switches
    // its automatic connection on.
    void EnableOnlineAutoConnect();
    void SetSaveGameLoader(ISaveGameLoader* loader) { m_pSaveLoader = loader; }
    void OnSaveGameLoaded();
    // The services of the save game, the overlay, the timed notices, the
    // front end and the boot's data files.
    CGameServices& GetServices() { return m_tServices; }
    bool IsOverlayUp() const { return m_tServices.IsOverlayUp(); }
    // The song start's timing state: a player who activates late in a
    // channel song still hits its start while it is 3 or 4.
    i32 GetSongStartTimingState() const { return m_iSongStartTiming; }
    void SetSongStartTimingState(i32 state) { m_iSongStartTiming = state; }
    // The last event's marker and time; every song's lead-in sets them back
    // to no marker (-1) and the lowest time.
    i32 GetLastEventMarker() const { return m_iLastEventMarker; }
    f32 GetLastEventTime() const { return m_fLastEventTime; }
    void ResetLastEvent() {
        m_iLastEventMarker = -1;
        m_fLastEventTime = -FLT_MAX;
    }

private:
    i32 m_iLastEventMarker = 0;
    f32 m_fLastEventTime = 0.0f;

public:
    void LoadDialogDefinitions();
    void LoadAwardsManifest() { m_tServices.LoadAwardsManifest(); }
    // What the overlay state reads of the game this frame.
    SOverlayFacts OverlayFacts() const;

    // Event handlers.
    void OnUserSignedIn(u32, u32, u32, uptr value);
    void OnUserSignedOut(u32, u32, u32, uptr value);
    void OnLostFocus(u32, u32, u32, uptr);
    void OnGainedFocus(u32, u32, u32, uptr);
    void OnInstallDeviceRemoved(u32, u32, u32, uptr);
    void OnCorventDisconnected(u32, u32, u32, uptr);
    void OnCorventConnected(u32, u32, u32, uptr);
    void OnScreenRotating(u32, u32, u32, uptr);
    void OnHighwayEnterComplete(u32, u32, u32, uptr);
    void OnHighwayExitStarted(u32, u32, u32, uptr);
    void OnBufferingSpinnerActivated(u32, u32, u32, uptr);
    void OnBufferingSpinnerDeactivated(u32, u32, u32, uptr);
    void OnForceToUIOrientation(u32, u32, u32, uptr);
    void RestartAfterScreenChange(u32, u32, u32, uptr value);
    // The shell's notice that a screen was plugged in (value 1) or out (0).
    void OnScreenChange(u32, u32, u32, uptr value);
    void OnSpinnerShowRequested(u32, u32, u32, uptr);
    void OnSpinnerHideRequested(u32, u32, u32, uptr);

    // The spinner record: flags (bit 0 shown), the spinner and persistent
    // movie ids (-1 when not loaded), and while shown the spinner's member
    // of the persistent movie.
    struct SSpinnerRecord {
        u32 flags = 0;
        i32 spinnerMovie = -1;
        i32 persistentMovie = -1;
        FlashKit::Value member;
        bool subscribed = false;
    };
    const SSpinnerRecord& GetSpinnerRecord() const { return m_spinner; }

    // Read-outs.
    i32 GetGameState() const { return m_iGameState; }
    i32 GetPreviousGameState() const { return m_iPreviousState; }
    i32 GetBootTarget() const { return m_iBootTarget; }
    f32 GetTimeInState() const { return m_fTimeInState; }
    f32 GetFramesPerSecond() const { return m_fFramesPerSecond; }
    f32 GetLowestFps() const { return m_fLowestFps; }
    f32 GetHighestFps() const { return m_fHighestFps; }
    u32 GetFrameCount() const { return m_uFrameCount; }
    f64 GetAccumulatedSeconds() const { return m_dAccumulated; }
    u32 IsResetRequested() const { return m_uResetRequested; }
    // Set as a reset begins and kept past its end: the front end built
    // afterwards activates once the request is long cleared. The first
    // front end to activate takes it.
    bool TakeResetting() {
        const bool was = m_uResetting != 0;
        m_uResetting = 0;
        return was;
    }
    bool IsSplashSkipped() const { return m_uSkipSplash != 0; }
    // Set when the game is built; the front end's first screens clear it.
    bool IsStartupFlagSet() const { return m_uBootFlag != 0; }
    void ClearStartupFlag() { m_uBootFlag = 0; }
    bool IsBootComplete() const { return m_uBootComplete != 0; }
    // The boot has done its initial load.
    bool IsInitialLoadComplete() const { return IsBootComplete(); }
    // The track the boot chose to play (the default track as a quick play)
    // and its flag, written together; none when the boot plays a set list.
    void SetStartupTrack(const STrackRecord* track) {
        m_pStartupTrack = track;
        m_uStartupTrack = track ? 1 : 0;
    }
    const STrackRecord* GetStartupTrack() const { return m_pStartupTrack; }
    bool IsStartupTrackSet() const { return m_uStartupTrack != 0 || m_pStartupTrack != nullptr; }
    const char* GetLanguageCode() const { return m_languageCode.c_str(); }
    // Which of a channel's two logos the channel watermark shows.
    void SetChannelLogoFlag() { m_uChannelLogo = 1; }
    void ClearChannelLogoFlag() { m_uChannelLogo = 0; }
    bool IsChannelLogoFlagSet() const { return m_uChannelLogo != 0; }
    // Written from the front end's player set-up (its controller field, each
    // frame and when it is made); the HUD offers its touch menu only while
    // it is 0.
    void SetControllerField(u32 value) { m_uControllerField = value; }
    u32 GetControllerField() const { return m_uControllerField; }
    const char* GetDataVersion() const { return m_szDataVersion; }
    u32 GetDataVersionNumber() const { return m_uDataVersion; }
    u32 GetAwardIdCount() const { return m_uAwardIds; }
    const char* GetAwardId(u32 i) const { return i < m_uAwardIds ? m_aAwardIds[i].c_str() : ""; }

    // The premium show chosen from the listing, the on-demand start the
    // premium pages prepare (the on-demand mode is built from a copy), the
    // background image of the show and the session flag that lets a
    // premium start go ahead with more than one player.
    void SetSelectedPremiumShow(const SSelectedPremiumShow& show) { m_selectedPremiumShow = show; }
    const SSelectedPremiumShow& GetSelectedPremiumShow() const { return m_selectedPremiumShow; }
    SQBTVOnDemandRequest& GetOnDemandStart() { return m_onDemandStart; }
    const char* GetCurrentBackgroundImage() const { return m_szBackgroundImage.c_str(); }
    void SetCurrentBackgroundImage(const char* path) { m_szBackgroundImage.Assign(path ? path : ""); }
    bool IsSessionFlagSet() const { return m_bSessionFlag; }
    void SetSessionFlagValue(u32 value) { m_bSessionFlag = value != 0; }

    // The results screens' hand-over: how they left (3 concert, 4 quick
    // play, 5 an onboarding game; the game data keeps the onboarding set
    // list's flag), the quick-play playlist, the second guitarist of quick play and the
    // festival being played (not owned; null outside a festival).
    u32 m_uResultsExit = 0;
    PodArray<i32> m_aSelectedTrackIds;
    bool m_bSecondGuitaristJoined = false;
    // The player set-up's solo play (no second guitarist is looked for)
    // and the vocalist it set up on its last exit.
    bool m_bSoloPlay = false;
    bool m_bVocalistSetUp = false;
    // The extras chose the previous demo content for the next concert.
    bool m_bPrevDemoContent = false;
    CFestival* m_pCurrentFestival = nullptr;
    // A move of the picture between screens is under way; the main menu
    // keeps its active flag through it.
    bool m_bDisplaySwitchPending = false;
    // A player's in-play vanta power menu is shown.
    void SetPlayerVantaPowerMenuShown() { m_bPlayerVantaPowerMenuShown = true; }
    void ClearPlayerVantaPowerMenuShown() { m_bPlayerVantaPowerMenuShown = false; }
    bool IsPlayerVantaPowerMenuShown() const { return m_bPlayerVantaPowerMenuShown; }
    bool m_bPlayerVantaPowerMenuShown = false;
    // The licence agreement and the set-up's end, in the game data's
    // records: accepted while the stored version is at least the configured
    // "EULAVersion"; each store is skipped while the profile is not loaded.
    bool IsEulaAccepted() const;
    void RecordEulaAccepted(u32 version);
    // Both kinds of set-up (guitar and touch) done.
    void MarkOnboardingComplete();
    // What the front end lands on besides the results' exit (its landing
    // reason): three front-end request words (the landing clears the third),
    // the current event's name string id (null: no current event) and the
    // onboarding-show flag.
    u32 m_auFrontEndRequests[3] = {};
    const char* m_pszCurrentEventName = nullptr;
    bool m_bShowOnboarding = false;
    // A replay: the transitions' fade to black and reboot.
    void StartFadeToBlack();
    // The concert set list of that name (letter case ignored), or null.
    const CLiveSetlist* FindSetlist(const char* name) const;
    bool HasFocus() const { return m_uHasFocus != 0; }
    u32 GetHighwayEntered() const { return m_uHighwayEntered; }
    u32 GetBufferingSpinner() const { return m_uBufferingSpinner; }
    u32 GetForcedOrientation() const { return m_uForcedOrientation; }
    // Bit 0: the save system is busy (shown as the save indicator).
    u32 GetSaveIndicator() const { return m_uSaveIndicator; }
    bool IsSaveSystemBusy() const { return m_aBusy[1] != 0; }
    IGameUI* GetGameUI() const { return m_pGameUI; }
    CGameData* GetGameData() const { return m_pGameData; }
    CGameFeatures* GetFeatures() const { return m_pFeatures; }
    CGameTransitions* GetTransitions() const { return m_pTransitions; }
    // A state the transitions asked for becomes the boot target.
    void TakeTransitionRequest();
    CRenderLayer* GetFlashLayer(u32 i) const;
    CRenderLayer* GetLayer(const char* name) const;
    CFontManager* GetFontManager() const { return m_pFonts; }
    CBitmapFont* GetDefaultFont() const { return m_pDefaultFont; }
    CUserPorts* GetUserPorts() const { return m_pUserPorts; }
    CMediaPlayer* GetMediaPlayer() const { return m_pMediaPlayer; }
    CPlayerSetupState* GetPlayerSetup() const { return m_pPlayerSetup; }
    // Makes the player set-up once the user ports exist; the set-up or null.
    CPlayerSetupState* EnsurePlayerSetup();
    CInGamePanels* GetInGamePanels() const { return m_pPanels; }
    // Spreads the online sends after channel songs; made at the boot once
    // the features exist, kept for the whole run.
    COnlineServicesDistributor* GetSendDistributor() const { return m_pSendDistributor; }
    // Whether the main render target is narrower than 769 pixels; built at
    // the boot with the render layers.
    struct SLowResolutionRecord {
        bool bLowResolution = false;
    };
    static constexpr u32 kLowResolutionWidth = 769;
    const SLowResolutionRecord& GetLowResolutionRecord() const { return m_tLowResolution; }
    // The game and online-service configuration downloads; made at the boot.
    CGameConfigDownloads* GetConfigDownloads() const { return m_pConfigDownloads; }
    // The channel mode's two player cards; made at the boot.
    CPlayerCardData* GetPlayerCards() const { return m_pPlayerCards; }
    // Attach the game's rivals listeners (the arena listener is made on
    // first use); each channel mode calls both when it is made.
    void SubscribeRivalsArena();
    void SubscribeRivalsPlayerEvents();
    CRivalsArenaListener* GetRivalsArenaListener() const { return m_pRivalsArena; }
    const SGameStringTable* GetStringTable() const { return m_pStringTable; }
    // Read by the boot configuration step; the set-list table is emptied
    // by the teardown.
    CSetlistTable* GetSetlists() const { return m_pSetlists; }
    // The text of a string id in the game's language (the id when none).
    const char* Translate(const char* id);
    CGameLanguage* GetLanguage() const { return m_pLanguage; }
    // The stream cache's policy, with the game for its whole life.
    CGameStreamCachePolicy* GetStreamCachePolicy() const { return m_pCachePolicy; }
    // The telemetry data-set client (the game-wide telemetry sessions), made
    // with the game; null while no maker was installed.
    IGameTelemetryBuilders* GetTelemetryBuilders() const { return m_pTelemetryBuilders; }
    // The reward pack queue's progress: 0 none, 1 waiting for the inventory
    // to be ready, 2 made.
    u32 GetRewardPackQueueState() const { return m_uRewardPackQueueState; }
    bool HasFavourites() const { return m_bFavourites; }
    CGameTypeRequirements* GetGameTypeRequirements() const { return m_pRequirements; }
    // The start-offset request a quick-start song's loader makes.
    CStartOffsetRequest& GetStartOffsetRequest() { return m_startOffset; }
    u32 GetOrientationRequests() const { return m_uOrientationRequests; }
    CAssetManager::CBatch* GetIntroBatch(u32 i) const { return i < 3 ? m_introBatches[i].Get() : nullptr; }
    CAssetManager::CBatch* GetGameArchiveBatch() const { return m_gameArchive.Get(); }
    CAssetManager::CBatch* GetBootArchiveBatch() const { return m_bootArchive.Get(); }

    // The boot's steps as they ran, with their times.
    struct SBootStep {
        const char* name;
        f64 seconds;
    };
    static constexpr u32 kMaxBootSteps = 64;
    u32 GetBootStepCount() const { return m_uBootSteps; }
    const SBootStep& GetBootStep(u32 i) const { return m_aBootSteps[i]; }

    // Layer names submitted by the last SubmitRenderLayers, in order.
    static constexpr u32 kMaxSubmitted = 24;
    u32 GetSubmittedCount() const { return m_uSubmitted; }
    const char* GetSubmitted(u32 i) const { return i < m_uSubmitted ? m_apSubmitted[i] : ""; }

private:
    // A sign-in's claims: hardware port 0's touch screen, then its guitar.
    void ClaimPortZeroControllers();
    struct SGameModeRecord {
        CGameModeBase* mode = nullptr;
        CStateStack* stack = nullptr;
        CStackState* states[kStatesPerMode] = {};
        u32 stateCount = 0;
        u8 destroy = 0;
    };
    struct SUser {
        u32 handle;
        i32 word;
    };
    struct SSessionContext {
        u8 awardDefinitionsLoaded = 0;
    };

    void BootStep(const char* name);
    void NoteProblem(const char* file, const char* problem);
    Pointer<CAssetManager::CBatch> SubmitArchive(const char* path);
    void SubmitLayer(CRenderLayer* layer, const char* name);
    void SubmitFlashLayer(u32 index);
    // Two frames of the layer and the screen fade, each waited for on the
    // render thread.
    void FlushFrames(CRenderLayer* layer);
    void EnterState(i32 state);
    void LeaveState(i32 state);
    void SubscribeHandlers(bool on);
    // The screen-change notice and the reset request, both delivered on the
    // boot's thread.
    void SubscribeScreenAndResetEvents(bool on);
    void ReleaseIntroBatches();
    void DeleteGameUI();

    CGameUserActivationHook m_activeUser;
    u32 m_uActiveFrames = 0;
    const char* m_pszProblemFile = nullptr;
    const char* m_pszProblem = nullptr;

    CFixedString<128> m_aAwardIds[kMaxAwardIds];
    u32 m_uAwardIds = 0;

    // The render layers and targets (game/game_render.h).
    SGameRender* m_r;

    i32 m_iGameState = STATE_NONE;
    i32 m_iSongStartTiming = 0;
    i32 m_iPreviousState = STATE_NONE;
    i32 m_iBootTarget = -1;
    const STrackRecord* m_pStartupTrack = nullptr;
    u8 m_uStartupTrack = 0;
    u8 m_uChannelLogo = 0;
    u32 m_uControllerField = 0;
    u32 m_uBootArgument = 0;
    f32 m_fTimeInState = 0.0f;
    u32 m_uResetRequested = 0;
    u32 m_uResetReason = 0;
    u8 m_uResetting = 0;
    f32 m_fFramesPerSecond = 0.0f;
    f32 m_fLowestFps;
    f32 m_fHighestFps;
    f32 m_fPlaySeconds = 0.0f;
    u32 m_uPlayFrames = 0;
    f64 m_dAccumulated = 0.0;
    u64 m_uLastTick = 0;
    u32 m_uFrameCount = 0;

    char m_szDataVersion[12] = {};
    u32 m_uDataVersion = 0;
    CBitmapFont* m_pDefaultFont = nullptr;
    CFixedString<8> m_languageCode;

    SSessionContext m_session;
    SSelectedPremiumShow m_selectedPremiumShow;
    SQBTVOnDemandRequest m_onDemandStart;
    CFixedString<256> m_szBackgroundImage;
    bool m_bSessionFlag = false;
    CGameData* m_pGameData = nullptr;
    CGameFeatures* m_pFeatures = nullptr;
    CGameTransitions* m_pTransitions = nullptr;
    CGameTransitionHost* m_pTransitionHost = nullptr;
    // The save indicator's movie: the persistent movie, by its id.
    CFlashSaveIndicatorMovie* m_pSaveMovie = nullptr;
    IGameUI* m_pGameUI = nullptr;
    CUserPorts* m_pUserPorts = nullptr;
    std::vector<SUser> m_users;
    u32 m_uHighwayEntered = 0, m_uHighwayCompanion = 0;

    bool m_bFlashContext = false;

    SGameModeRecord m_aModes[kMaxGameModes];
    u32 m_uGameModeCount = 0;
    i32 m_iPrimaryUser = -1;
    // The one way the primary user changes: the game data follow it.
    void SetPrimaryUser(i32 user);

    u8 m_aBusy[3] = {};
    u8 m_uSaveGameLoaded = 0, m_uSaveLoadPending = 0, m_uPendingUnload = 0;
    f32 m_fSaveLoadWait = 0.0f;
    // The user whose save game the pending load is for.
    i32 m_iSaveLoadUser = -1;
    ISaveGameLoader* m_pSaveLoader = nullptr;
    u8 m_uBootFlag = 1, m_uBootConfigLoaded = 0, m_uDialogDefinitionsLoaded = 1;
    // This boot loading's save load: 0 not asked, 1 asked, 2 ended without a
    // save game (the boot goes on without one).
    u8 m_uBootSaveLoad = 0;
    u8 m_uReturnToStart = 0, m_uHasFocus = 1, m_uBootComplete = 0, m_uSkipSplash = 0;
    u8 m_uSubscribed = 0, m_uResetSubscribed = 0;
    f32 m_fBootArchiveWait = 0.0f;

    std::recursive_mutex m_lock;
    Pointer<CAssetManager::CBatch> m_pendingBatch;
    Pointer<CAssetManager::CBatch> m_introBatches[3];  // Persistent, PreFE, social-feed translations
    Pointer<CAssetManager::CBatch> m_gameArchive, m_bootArchive;
    u32 m_uFrontEndTarget = 0;
    SFrontEndArg m_aFrontEndArgs[kMaxFrontEndArgs];
    u8 m_uGuideRequest = 0;
    u32 m_uFrontEndArgs = 0;
    u32 m_uForcedOrientation = 0;
    u8 m_bMenuOrientation = 0;
    u32 m_uBufferingSpinner = 0;
    u32 m_uSaveIndicator = 0;

    CFontManager* m_pFonts = nullptr;
    CMediaPlayer* m_pMediaPlayer = nullptr;
    CPlayerSetupState* m_pPlayerSetup = nullptr;
    CInGamePanels* m_pPanels = nullptr;
    COnlineServicesDistributor* m_pSendDistributor = nullptr;
    std::unique_ptr<IGameMarketingMessages> m_pMarketing;  // once online
    CGameConfigDownloads* m_pConfigDownloads = nullptr;
    SLowResolutionRecord m_tLowResolution;
    CPlayerCardData* m_pPlayerCards = nullptr;
    CRivalsArenaListener* m_pRivalsArena = nullptr;
    // What the services need of the game object itself.
    class CServicesHost final : public IGameServicesHost {
    public:
        explicit CServicesHost(CGame& game) : m_game(game) {}
        void MarkSaveGameLoaded() override { m_game.m_uSaveGameLoaded = 1; }
        i32 GetPrimaryUser() override { return m_game.m_iPrimaryUser; }
        bool HasCurrentUser() override { return m_game.HasPrimaryUser(); }
        // The shop's published inventory, present and ready.
        bool IsInventoryReady() override;
        void StartTelemetryDataSetClient() override;
        // The festivals' progress, opened for the user once per save game.
        bool IsSetlistManagerBound() override;
        void BindSetlistManager(i32 user) override;
        // The stored screen brightness, handed to the render device as gamma.
        f32 GetDisplaySetting() override;
        f32 GetLowerLayerLimit() override;
        f32 GetUpperLayerLimit() override;
        void SetSceneLayerValue(f32 value) override;

    private:
        CGame& m_game;
    };
    CServicesHost m_tServicesHost{*this};
    CGameServices m_tServices;
    // The song session's hosts over the track ring, for the game's life.
    CSongSessionHosts* m_pSongHosts = nullptr;
    CStartOffsetRequest m_startOffset;
    bool m_bOwnsPlayers = false;
    SGameStringTable* m_pStringTable = nullptr;
    CSetlistTable* m_pSetlists = nullptr;
    CGameLanguage* m_pLanguage = nullptr;
    CGameStreamCachePolicy* m_pCachePolicy = nullptr;
    IGameTelemetryBuilders* m_pTelemetryBuilders = nullptr;
    CGameTypeRequirements* m_pRequirements = nullptr;
    u32 m_uOrientationRequests = 0;
    u32 m_uRewardPackQueueState = 0;
    bool m_bFavourites = false;
    // The progression layer's stores: made at the boot, stepped each frame
    // (the reward pack queue made once the inventory is ready), torn down
    // with the members.
    void CreateProgressionStores();
    void UpdateProgressionStores(f32 step);
    void DestroyProgressionStores();
    SSpinnerRecord m_spinner;
    void SubscribeSpinner(bool on);
    SBootStep m_aBootSteps[kMaxBootSteps] = {};
    u32 m_uBootSteps = 0;
    u64 m_uBootStepStart = 0;
    const char* m_apSubmitted[kMaxSubmitted] = {};
    u32 m_uSubmitted = 0;
};
