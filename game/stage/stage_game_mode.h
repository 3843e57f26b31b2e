#pragma once
// The concert game mode: loads the set list's archives, covers the screen
// with a loading screen until the first track plays, creates the concert's
// gameponents in their data-flow order, owns the song state machine of the
// session and plays the set list song after song to the results.
#include "render/fade/screen_fade.h"

#include <string>
#include <vector>

#include "core/time/ticks.h"
#include "game/services/game_data.h"
#include "game/session/game_dialogs.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_mode_qb.h"
#include "game/session/go_to_channel_dialog.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/stage_launch.h"
#include "game/stage/stage_customisations.h"

class CGameponentRockMeter;
class CSongStateMachine;
class CGameponentSetlist;
class CSetlistPopulatorGameponent;
class CStandInGameponent;
class CStandInGuitarGameponent;
class CStandInAutoPlayGameponent;
class CGameponentDataTrack;

namespace StageEvents {
constexpr const char* kSpinnerActivated = "ACTIVATED_BUFFERING_SPINNER";
constexpr const char* kSpinnerDeactivated = "DEACTIVATED_BUFFERING_SPINNER";
constexpr const char* kSpinnerShow = "EVENT_SPINNER_SHOW_REQUESTED";
constexpr const char* kSpinnerHide = "EVENT_SPINNER_HIDE_REQUESTED";
constexpr const char* kLoadStarted = "EVENT_GAMEMODE_VIREDAROZAZ_LOAD_STARTED";
constexpr const char* kArchiveLoaded = "EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED";
constexpr const char* kLoaded = "EVENT_GAMEMODE_VIREDAROZAZ_LOADED";
constexpr const char* kStarted = "EVENT_GAMEMODE_VIREDAROZAZ_STARTED";
constexpr const char* kEnded = "EVENT_GAMEMODE_VIREDAROZAZ_ENDED";
constexpr const char* kUnloadStarted = "EVENT_GAMEMODE_VIREDAROZAZ_UNLOAD_STARTED";
constexpr const char* kUnloaded = "EVENT_GAMEMODE_VIREDAROZAZ_UNLOADED";
constexpr const char* kQBStarted = "EVENT_GAMEMODE_QB_STARTED";
constexpr const char* kTutorialStarted = "EVENT_TUTORIAL_STARTED";
constexpr const char* kTutorialEnded = "EVENT_TUTORIAL_ENDED";
constexpr const char* kDropOutEnabled = "EVENT_PLAYER_SET_DROP_OUT_ENABLED";
constexpr const char* kForceFailLoad = "EVENT_FORCE_FAIL_LOAD_QBLONLINETRACK";
constexpr const char* kSessionSet = "EVENT_SESSION_SET";
constexpr const char* kRebootRequested = "EVENT_GAMEMODE_REBOOT_REQUESTED";
constexpr const char* kPlatformDisconnected = "EVENT_PLATFORM_DISCONNECTED";
constexpr const char* kSongEnd = "EVENT_SONG_END";
constexpr const char* kSession = "SESSION_VIREDAROZAZ";
constexpr const char* kDifficultyBounds = "EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED";
constexpr const char* kLiveCalibrationRequested = "EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED";
constexpr const char* kCommonArchive = "FAR/DiscOnly/QBLive_Common.FAR";
constexpr const char* kLiveMovie = "Live";
// The award groups a song ending signed out re-evaluates.
constexpr const char* kAwardGroupConcert = "viredarozaz";
constexpr const char* kAwardGroupAchievements = "achievements";
}  // namespace StageEvents

// Covers the screen from the mode's load until the first track plays, the
// video has buffered or the time-out passes; shows the buffering spinner
// once loading takes longer than its delay.
class CStageLoadingScreen {
public:
    static constexpr f32 kSpinnerDelay = 3.0f;
    static constexpr f32 kRunningSpinnerDelay = 0.75f;

    // ticks: the monotonic clock (the program's when null).
    explicit CStageLoadingScreen(ITickSource* ticks = nullptr);
    ~CStageLoadingScreen();
    void Begin();
    // False when the load failed (no track by the time-out, a video that
    // failed).
    bool Update(CSongStateMachine* machine);
    void End();
    bool IsActive() const { return m_bActive; }
    bool IsSpinnerShown() const { return m_bSpinnerShown; }
    f64 GetElapsed() const { return m_dElapsed; }
    f32 GetSpinnerDelay() const { return m_fSpinnerDelay; }
    void SetPaused(bool paused) { m_bPaused = paused; }
    // Its own "Fade" layer over the video manager's target: opaque black
    // from Begin to End, drawn while the screen is active.
    CScreenFade& GetFade() { return m_fade; }
    void SubmitFade();

private:
    u64 Now() const;
    CScreenFade m_fade;
    f64 m_dElapsed = 0.0;
    bool m_bPaused = false;
    u64 m_uTicksPerSecond;
    u64 m_uLast;
    f32 m_fSpinnerDelay = 0.0f;
    bool m_bDelayAdjusted = false;
    bool m_bActive = false;
    bool m_bPlayPaused = false;
    bool m_bSpinnerShown = false;
    ITickSource* m_pTicks;
};

// What the main job asks of a concert: at the results, one line per song
// on stdout and the game ended; a PNG of the frame halfway through the
// first song.
struct SConcertRunOptions {
    bool endAtResults = false;
    std::string songFramePath;
};

class CGameModeViredArozaz : public CGameModeQB {
    ENGINE_TYPE(CGameModeViredArozaz)
public:
    static constexpr i32 kGameModeId = 1;
    // The disconnection dialog's options.
    static constexpr u32 kDisconnectContinue = 0x200, kDisconnectQuit = 0x1000;

    CGameModeViredArozaz() : CGameModeViredArozaz(SViredArozazLaunchData()) {}
    explicit CGameModeViredArozaz(const SViredArozazLaunchData& launch);
    ~CGameModeViredArozaz() override;

    // The game object's calls.
    void BeginLoad() override;
    u32 IsLoaded() override;
    void OnLoadComplete() override;
    void Start() override;
    // The disconnection dialog in play: for player 0, above what it shows;
    // continue or quit as chosen. Its handle, 0 when none was shown; one at
    // a time, withdrawn when the mode goes before it is answered.
    u32 ShowDisconnectDialog();
    static SSessionDialog MakeDisconnectDialog(bool onboardingComplete, bool canContinue, bool connectionLost);
    // The dialog of a set list whose first track did not load.
    static SSessionDialog MakeTrackLoadFailureDialog();
    void OnDisconnectDialogOption(const SSessionDialog& dialog, u32 option);
    // A singer in slot 2 without a microphone of its own gets a free one.
    void AttachVocalistMicrophone();
    // In a tutorial, the persistent data's control-map reset request presses
    // player 0's first game control once, then is cleared.
    void ApplyControlMapReset();
    void Update(f32 step) override;
    void Stop() override;
    void SubmitRenderLayers() override;
    void Pause() override;
    void Resume() override;
    void BeginUnload() override;
    u32 IsUnloaded() override;
    // The base's idle test, then the HUD's.
    bool IsIdle() const override;
    void OnUnloadComplete() override;
    void ResetGameponents() override;

    // The steps of the load, activation and unload.
    void PrepareLoad() override;
    void Initialise() override;
    void Activate() override;
    u32 Deactivate() override;
    // The concert's gameponents, in their data-flow order, and their links.
    virtual void CreateGameponents();
    void CreateTutorialGameponents();
    CGameModeViredArozaz* Clone() const override { return new CGameModeViredArozaz(m_launch); }
    i32 GetGameModeId() const override { return kGameModeId; }
    void OnRebootRequested(u32 context, u32 kind, u32 reserved, uptr payload) override;

    const SViredArozazLaunchData& GetLaunch() const { return m_launch; }
    const CStageCustomisations& GetCustomisations() const { return m_customisations; }
    SOnboardingProgress& GetOnboardingRecord() { return m_onboarding; }
    CSongStateMachine* GetSongStateMachine() const { return m_pMachine; }
    CStageLoadingScreen& GetLoadingScreen() { return m_loading; }
    CQBLIveGoToQBTVDialog* GetGoToChannelDialog() const { return m_pGoToChannel; }
    u32 GetTrackLoadFailure() const { return m_uLoadFailure; }
    bool IsRestarting() const { return m_bRestarting; }
    // The gameponents in creation order (the mode owns them).
    const std::vector<CGameponent_Base*>& GetGameponents() const { return m_gameponents; }
    CGameponentSetlist* GetSetlist() const { return m_pSetlist; }
    // The gameplay data the set list writes its type into; null without a
    // persistent game data.
    CGameplayData* GetGameplayData() const { return m_gameplayTarget.GetData(); }
    // The first gameponent of creation order standing in for the class.
    CStandInGameponent* FindStandIn(const char* standsFor) const;
    // Song states as they are entered, when "ShowGameState" is set.
    void SetStateLog(bool on) { m_bStateLog = on; }
    // Set by the app before the boot; every concert made after reads them.
    static void SetRunOptions(const SConcertRunOptions& options);
    static const SConcertRunOptions& GetRunOptions();
    // A run that ends at the results had a track that did not load: it
    // cannot give them.
    static bool HasRunFailed();
    // Player 0's figures of each song of the set list played so far, in order.
    struct SSongFigures {
        CFixedString<32> m_szTrack;
        u32 m_uHit = 0;
        u32 m_uMissed = 0;
        i32 m_iScore = 0;
        u32 m_uStars = 0;
        u32 m_uBestStreak = 0;
    };
    const std::vector<SSongFigures>& GetSongFigures() const { return m_songs; }
    // The clock's ticks per second (one rate for the process) and the tick
    // at which the mode was made: elapsed time is measured against them.
    u64 GetTicksPerSecond() const { return m_uTicksPerSecond; }
    u64 GetConstructionTicks() const { return m_uConstructionTicks; }
    CScreenFade& GetFade() { return m_fade; }

private:
    template <typename T>
    T* Create(T* gameponent) {
        // A refused gameponent is destroyed by the add.
        return AddGameponent(gameponent) ? gameponent : nullptr;
    }
    void OnSetlistArchiveLoaded(u32 result);
    void OnSetlistIncreasedTrack(u32, u32, u32, uptr value);
    void OnPlatformDisconnected(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void SubscribeLife(bool on);
    void SubscribeIncreased(bool on);
    void PostSession(i32 action);
    void FailToFrontEnd();
    // The current song has played to its end and the set list's next track
    // failed to load: the set list cannot go on.
    bool NextTrackFailed() const;
    void LogSongState();
    // With the state log: each guitar player's figures of the song as the
    // results show them, kept from the song's frames.
    void CaptureGuitarFigures();
    void LogGuitarResults();
    // Every frame: the songs' figures, the main job's mid-song frame and end.
    void FollowSongs();
    void PrintSongFigures() const;
    void SetFrontEndReturnTarget();
    void RestoreDifficulty();
    // The touch-screen play flag from the player set-up.
    void LatchTouchPlay();

    SViredArozazLaunchData m_launch;
    // Reads the set list's customisations once its archive has loaded.
    CStageCustomisations m_customisations;
    CSongStateMachine* m_pMachine = nullptr;
    u8 m_bRestarting = 0;
    u32 m_uLoadFailure = 0;
    // A later track's failure takes the failure path once.
    bool m_bNextTrackFailed = false;
    u32 m_uDisconnectDialog = 0;
    CStageLoadingScreen m_loading;
    CQBLIveGoToQBTVDialog* m_pGoToChannel = nullptr;
    CGameponentSetlist* m_pSetlist = nullptr;
    CGameponentRockMeter* m_pRockMeter = nullptr;
    // The set list's type goes to the persistent game data's gameplay data.
    CGameplaySetlistTarget m_gameplayTarget;
    CGameponentDataTrack* m_pTypeTrackData = nullptr;
    bool m_bLifeSubscribed = false;
    bool m_bIncreasedSubscribed = false;
    bool m_bStateLog = false;
    i32 m_iLoggedState = -2;
    f32 m_fLoggedMeter = -1.0f;
    // The song clock at the last state log, to show the frames it jumps
    // further than the perfect-hit tolerance of touch play at Easy, the
    // autoplay's in the main job: a chord struck in such a frame can land
    // outside it, and one whose window the jump passes is missed.
    f32 m_fLoggedClock = -1.0f;
    static constexpr f32 kClockJumpLogged = 0.05f;
    bool m_bHUDLogged = false;
    // Whether the last state log saw a guitar highway in a render slot.
    bool m_bHighwaysLogged = false;
    struct SGuitarFigures {
        bool m_bSeen = false;
        u32 m_uHit = 0;
        u32 m_uMissed = 0;
        i32 m_iScore = 0;
        u32 m_uStars = 0;
        u32 m_uBestStreak = 0;
    };
    SGuitarFigures m_aFigures[2];
    // The song in play (player 0), closed into m_songs when the next song
    // leads in or the results come.
    SGuitarFigures m_current;
    CFixedString<32> m_szCurrentTrack;
    std::vector<SSongFigures> m_songs;
    i32 m_iFollowedState = -2;
    bool m_bSongFrameTaken = false;
    bool m_bEndAsked = false;
    Pointer<CAssetManager::CBatch> m_setlistBatch;
    // The player's onboarding record (the profile's is not kept by the game
    // data yet) and the onboarding set list's completion over the launch.
    SOnboardingProgress m_onboarding;
    COnboardingSetlistCompletion m_completion;
    u32 m_uModeWord = 0;
    CFixedString<32> m_szModeName;
    u8 m_auFlagsA[9] = {};
    CScreenFade m_fade;
    u8 m_auFlagsB[9] = {};
    u64 m_uTicksPerSecond = 0;
    u64 m_uConstructionTicks = 0;
    u32 m_auModeWords[2] = {};
};

// The launch the game configuration asks for at boot: the default set list
// when "BootSetlist" is set, else the default track as a quick play.
SViredArozazLaunchData BootLaunchFromConfig();
