#pragma once
// Where the player stands in the channel mode: the channel shown and the
// one asked for, the playing track with the ones before and after it, the
// connecting / waiting-for-schedule / running states, the pending channel
// change and the set-list kind. It owns the programme guide, the welcome
// screen, the favourites and the song offer and hands them their per-frame
// updates. One per process (Create at boot, Destroy at teardown); it also
// answers the channel modes' host interface. Game thread only.
#include "channel/session/favourites.h"
#include "channel/session/guide_state.h"
#include "channel/session/welcome_state.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "game/payload/payload_records.h"
#include "game/stage/channel_mode_host.h"
#include "storage/download/download_queue.h"

#include <memory>
#include <mutex>
#include <vector>

class CChannelDatabases;
class CDialogRequest;
class CGameUI;
class CSchedule;
class CSongOffer;

namespace QBTVSession {
inline constexpr const char* kRequestedChannelIdSet = "EVENT_QBTV_CHANNEL_REQUESTED_CHANNEL_ID_SET";
inline constexpr const char* kChannelChange = "EVENT_QBTV_CHANNEL_CHANGE";
inline constexpr const char* kCustomisationReset = "EVENT_CUSTOMISATION_RESET_TO_DEFAULT";
inline constexpr const char* kGameplayHasPaused = "EVENT_GAMEPLAY_HAS_PAUSED";
inline constexpr const char* kChangeChannelDialog = "ChangeChannelDialog";
inline constexpr const char* kRevisionFile = "revision.dat";
inline constexpr u32 kNoChannel = 0xFFFFFFFFu;
inline constexpr u32 kOptionCancel = 256;
inline constexpr u32 kOptionConfirm = 0x10000;
inline constexpr u32 kOptionNeverShow = 0x20000;
inline constexpr f32 kScheduleErrorSeconds = 3.0f;
inline constexpr f32 kDefaultChannelCheckInterval = 1.0f;
inline constexpr u32 kBlockChannelRequest = 0x10;
inline constexpr u32 kBlockChangingChannel = 4;
inline constexpr u32 kBlockWelcome = 1;
}  // namespace QBTVSession

// What the session needs of the layers above the channel layer (the online
// service, the rivals and rewards services) and of the game's players and
// settings. The app installs it; without one the session is never held
// back by the service, nothing is refreshed or sent, and the controls read
// nothing.
class IQBTVSessionHost {
public:
    virtual ~IQBTVSessionHost() = default;
    static IQBTVSessionHost& Current();
    static void Install(IQBTVSessionHost* host);

    // Connecting waits while any of these holds.
    virtual bool IsOffline() { return false; }
    virtual bool IsRemoteTimeSyncOutstanding() { return false; }
    virtual bool IsServiceOnline() { return true; }
    // Leaving the connecting state: the local player's rivals arena data.
    virtual void RefreshRivalsArena() {}
    // The welcome screen's refresh of the current rivals season.
    virtual void RefreshRivalsSeason() {}
    // The welcome screen's arena windows: a season running now, or the
    // last one that ended.
    virtual bool HasRivalsSeason(bool lastEnded) {
        (void)lastEnded;
        return false;
    }
    // The log-in heartbeat's daily-award request ("LogIn", remote seconds).
    virtual void SendLogInAward(const char* reason, i64 remoteSeconds) {
        (void)reason;
        (void)remoteSeconds;
    }
    virtual i64 GetRemoteTimeMs() { return 0; }
    // The heartbeat's monotonic clock and its interval (a cloud value in
    // minutes; 0: never).
    virtual i64 GetMonotonicMs() { return 0; }
    virtual f32 GetLogInIntervalMinutes() { return 0.0f; }
    // The rivals flag with at least two role-1 players.
    virtual bool IsRivalsPlay() { return false; }
    // Player 0's control map: the channel-change, the two direction and the
    // menu controls (false without a map).
    struct SChannelControls {
        bool m_bChange = false;
        bool m_bForward = false;
        bool m_bBack = false;
        bool m_bMenu = false;
    };
    virtual SChannelControls ReadChannelControls() { return {}; }
    // Player slot 0 exists: activate it.
    virtual void ActivatePlayerZero() {}
    // The stored video quality level, applied to the video level of detail.
    virtual void ApplyStoredVideoQuality() {}
};

// The schedule as the session steps it: the channel list with each
// channel's content, the current and previous channel, the changes. Its
// own answers are the schedule feature's (a schedule whose channel list is
// not read yet changes only the current channel it was given); tests
// install a schedule of their own.
class IQBTVSessionSchedule {
public:
    virtual ~IQBTVSessionSchedule() = default;
    static IQBTVSessionSchedule& Current();
    static void Install(IQBTVSessionSchedule* schedule);

    struct SChannel {
        u32 m_uId = QBTVSession::kNoChannel;
        bool m_bTutorial = false;
        u32 m_uQueuedTracks = 0;
        u32 m_uProgrammes = 0;
    };
    // Loaded, with its premium-show channel.
    virtual bool IsLoaded();
    virtual u32 GetChannelCount();
    // -1 for none or the premium-show channel.
    virtual i32 GetCurrentChannelIndex();
    // False past the list or for a missing channel.
    virtual bool GetChannelAt(u32 index, SChannel& out);
    // -1 none, -2 the premium-show channel.
    virtual i32 GetCurrentChannelId();
    virtual i32 GetPreviousChannelId();
    // The current channel's content (false without one).
    virtual bool GetCurrentChannel(SChannel& out);
    virtual bool IsCurrentPremiumShow() { return GetCurrentChannelId() == -2; }
    virtual void ClearPremiumSetlist();
    virtual bool ChangeChannel(i32 channelId, i32 reason);
    virtual bool SelectFirstAvailableChannel();
    // The "InitialOnboardingChannelID" the game keeps (-1 unread).
    virtual i32 GetInitialOnboardingChannelId();
    // Adds the schedule's databases-ready listener, then its
    // databases-changed listener, to the channel databases.
    virtual void RenewDatabaseListeners(CChannelDatabases& databases);
};

class CQBTVSessionState : public IChannelModeHost {
public:
    static constexpr const char* kLastTrackSet = "EVENT_QBTV_PREMIUM_LAST_TRACK_SET";
    static constexpr u32 kMaxProgrammeTracks = 20;
    enum EState : i32 { kConnecting = 1, kWaitingForSchedule = 2, kRunning = 3, kScheduleError = 4 };
    enum EChangeReason : i32 { kReasonNone = 0, kReasonSchedule = 5, kReasonStep = 9, kReasonEvent = 10 };

    // What the schedule was last asked to play on demand.
    struct SProgramme {
        enum EKind : i32 { kNone = -1, kCustom = 0, kEntryRequirements = 1, kPremiumShow = 2 };
        i32 m_iKind = kNone;
        i32 m_aiNumbers[4] = {-1, -1, -1, -1};
        u32 m_auTracks[kMaxProgrammeTracks] = {};
        u32 m_uTracks = 0;
        i64 m_iOffsetMs = 0;
    };

    CQBTVSessionState();
    ~CQBTVSessionState() override;
    CQBTVSessionState(const CQBTVSessionState&) = delete;
    CQBTVSessionState& operator=(const CQBTVSessionState&) = delete;

    // The process's instance: Create at boot, Destroy at teardown. Get
    // answers the installed host's record, else the created one, else a
    // record of its own made on first use.
    static CQBTVSessionState* Create();
    static void Destroy();
    static CQBTVSessionState& Get();
    static CQBTVSessionState* Instance();

    // The event subscriptions of the constructor, for an instance made
    // before the event manager (a static one): made or dropped again.
    void ListenToEvents(bool on) { Subscribe(on); }

    // State 1 with every channel and track field cleared.
    void Reset();
    // The channel game mode starts: a premium-show channel clears its set
    // list, then Reset.
    void ResetForGameMode();
    void Update(f32 dt);

    // Channels.
    void RequestChannel(u32 channelId, i32 reason, bool force);
    // Uses the direction of the last channel-change press.
    void StepChannel();
    void SetStepDirection(bool forward, bool back) {
        m_bStepForward = forward ? 1 : 0;
        m_bStepBack = back ? 1 : 0;
    }
    void SetChannel(u32 channelId);
    bool IsChannelChangePending() const { return m_bChannelChangePending != 0; }
    CSchedule* GetSchedule();
    // The song state's hand-over of the set list's next entry.
    void AdvanceTrack(const SScheduledTrack* current, const SScheduledTrack* next);

    // Favourites and the song offer.
    bool IsSongFavourite(u32 songId) const;
    u32 GetFavouriteCount() const;
    bool IsLoadingFavourites() const;
    void LoadFavourites();
    void OpenSongDialog();
    void AddOfferedSongToFavourites();
    CQBTVFavourites& GetFavourites() { return m_Favourites; }
    CSongOffer* GetSongOffer() { return m_pSongOffer.get(); }

    // The channel UI.
    void EnterChannelUI(CGameUI* ui);
    void RenderChannelUI();
    void LeaveChannelUI();
    bool IsOnboardingQueryTrue() const { return false; }

    // The channel databases' revision check.
    void RequestRevisionDownload();
    void RequestDatabaseRefresh();
    void RefreshDatabases();

    // Dialog answers.
    void ShowChangeChannelDialog();
    void ShowRivalsChannelDialog(u32 change);
    void OnChangeChannelConfirmed(CDialogRequest* dialog, u32 choice);
    void OnRivalsMenuConfirmed(CDialogRequest* dialog, u32 choice);
    // Change kind 5: a check box of the dialog was toggled.
    static constexpr u32 kOptionChangeToggle = 5;
    void OnNeverShowToggled(CDialogRequest* dialog, u32 changeKind, u32 option);
    void OnDialogInput(CDialogRequest* dialog, u32 code);

    // Event handlers.
    void OnGameModeStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnGameModeUnloadStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSettingsLoaded(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnChannelChange(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnCustomisationReset(u32 context, u32 kind, u32 reserved, uptr payload);

    // The record's view.
    i32 GetState() const { return m_eState; }
    u32 GetAppliedChannelId() const { return m_uAppliedChannelId; }
    u32 GetRequestedChannelId() const { return m_uRequestedChannelId; }
    // The channel to go back to when a custom set list is left.
    void SetRequestedChannelId(u32 channelId);
    i32 GetChangeReason() const { return m_eChangeReason; }
    const SScheduledTrack& GetCurrentTrack() const { return m_CurrentTrack; }
    const SScheduledTrack& GetPreviousTrack() const { return m_PreviousTrack; }
    const SScheduledTrack& GetNextTrack() const { return m_NextTrack; }
    f32 GetScheduleErrorTimer() const { return m_fScheduleErrorTimer; }
    i32 GetSetlistType() const { return m_iSetlistType; }
    i32 GetPreviousSetlistType() const { return m_iPreviousSetlistType; }
    void SetSetlistType(i32 type);
    void SetChannelControlsEnabled(bool on) { m_bChannelControlsEnabled = on ? 1 : 0; }
    bool AreChannelControlsEnabled() const { return m_bChannelControlsEnabled != 0; }
    bool IsAdvanceDeferred() const { return m_bAdvanceDeferred != 0; }
    void SetChannelText(const char* text) { m_szChannelText.Assign(text ? text : ""); }
    const char* GetChannelText() const { return m_szChannelText.c_str(); }
    // Set while at least one player vanta power menu is open.
    u8 GetVantaPowerMenuOpen() const { return m_bVantaPowerMenuOpen; }
    void SetVantaPowerMenuOpen(u8 open) { m_bVantaPowerMenuOpen = open; }
    u32 GetVantaPowerBlockFlags() const { return m_uVantaPowerBlockFlags; }
    void SetVantaPowerBlockFlags(u32 flags) { m_uVantaPowerBlockFlags = flags; }
    bool HasTrackPublishers() const { return m_bPublishers; }
    CQBTVGuideState& GetGuide() { return m_guide; }
    CQBTVWelcomeState& GetWelcome() { return m_welcome; }
    const SProgramme& GetProgramme() const { return m_programme; }

    // IChannelModeHost.
    i32 GetSessionState() override { return m_eState; }
    void SetSessionState(i32 state) override { m_eState = state; }
    const char* GetUIVersion() override { return m_szUIVersion.c_str(); }
    void SetUIVersion(const char* version) override { m_szUIVersion.Assign(version ? version : ""); }
    void PrepareGuideDialogs() override { ++m_uGuideDialogPreparations; }
    void CommitChannelLoad() override { m_bChannelLoadActive = true; }
    i32 GetChannelModeKind() override { return m_iSetlistType; }
    const SScheduledTrack* GetCurrentScheduledTrack() override {
        return m_CurrentTrack.m_uTrackId != 0 ? &m_CurrentTrack : nullptr;
    }
    i32 GetPreviousChannelModeKind() override { return m_iPreviousSetlistType; }
    void SetChannelModeKind(i32 kind) override { SetSetlistType(kind); }
    void ClearChannelModeKind() override { SetSetlistType(0); }
    bool IsOnDemand() override { return m_bOnDemand; }
    void SetOnDemand(bool on) override { m_bOnDemand = on; }
    void ResetSchedule() override;
    void UpdateSchedule() override;
    void LeaveGuide() override { m_guide.SetGuideVisible(0u, -1, nullptr); }
    void SelectEntry(i32 value) override;
    bool IsGuideShowing() override { return m_guide.IsInGuide(); }
    void OpenGuide(i32 user, const char* const* path) override { m_guide.SetGuideVisible(1u, user, path); }
    bool HasCurrentChannel() override;
    i32 GetCurrentChannelNumber() override;
    // The current channel's asset list, as the channel-change event
    // carries it; none without a current channel.
    const void* GetCurrentChannelAssets() override;
    i32 GetSelectorChannelNumber() override { return GetCurrentChannelNumber(); }
    bool IsScheduleLoaded() override;
    i32 GetChannelCursor() override { return m_iCursor; }
    void SetChannelCursor(i32 cursor) override { m_iCursor = cursor; }
    void ChangeChannel(i32 channel, i32 reason) override;
    void QueuePremiumShow(i32 a, i32 b, i32 c, i32 d, i64 offsetMs) override;
    void QueueEntryRequirements(i32 a, i32 b, i64 offsetMs) override;
    void QueueCustomProgramme(const u32* trackIds, u32 count, i64 offsetMs) override;
    bool IsMovieLoaded(const char* movie) override;
    void LoadMovie(const char* movie) override;
    void UnloadMovie(const char* movie) override;

    // A channel of the record's own when no schedule answers.
    void SetCurrentChannel(i32 channel) { m_iOwnChannel = channel; }
    i32 GetLastChangeChannel() const { return m_iChangeChannel; }
    i32 GetLastChangeReason() const { return m_iChangeReason; }
    u32 GetScheduleSteps() const { return m_uScheduleSteps; }
    bool IsChannelLoadActive() const { return m_bChannelLoadActive; }
    void SetChannelCheckInterval(f32 seconds) { m_fChannelCheckInterval = seconds; }

private:
    void Queued();
    void StepState(f32 dt);
    void CheckChannelControls(f32 dt);
    void HandOver();
    bool TakeRequest(u32 channelId, i32 reason);
    void Subscribe(bool on);
    void UpdateHeartbeat();

    mutable std::recursive_mutex m_lock;

    i32 m_eState = kConnecting;
    u32 m_uAppliedChannelId = QBTVSession::kNoChannel;
    u32 m_uRequestedChannelId = QBTVSession::kNoChannel;
    i32 m_eChangeReason = kReasonNone;
    SScheduledTrack m_CurrentTrack;
    SScheduledTrack m_PreviousTrack;
    SScheduledTrack m_NextTrack;
    f32 m_fScheduleErrorTimer = 0.0f;
    CQBTVGuideState m_guide;
    CQBTVWelcomeState m_welcome;
    u32 m_uVantaPowerBlockFlags = 0;
    u8 m_bVantaPowerMenuOpen = 0;
    i32 m_iSetlistType = 0;
    i32 m_iPreviousSetlistType = 0;
    u8 m_bChannelControlsEnabled = 0;
    u8 m_bStepForward = 0;
    u8 m_bStepBack = 0;
    bool m_bPublishers = false;
    u8 m_bAdvanceDeferred = 0;
    SScheduledTrack m_DeferredCurrent;
    SScheduledTrack m_DeferredNext;
    // The log-in heartbeat: seconds on its own clock, paused between modes.
    struct SHeartbeat {
        f64 m_fSeconds = 0.0;
        i64 m_iLastTickMs = -1;
        bool m_bRunning = false;
    } m_Heartbeat;
    f32 m_fChannelControlTimer = 0.0f;
    f32 m_fChannelCheckInterval = QBTVSession::kDefaultChannelCheckInterval;
    CFixedString<32> m_szChannelText;
    u32 m_bChannelChangePending = 0;
    CQBTVFavourites m_Favourites;
    std::unique_ptr<CSongOffer> m_pSongOffer;
    bool m_bSubscribed = false;
    bool m_bChannelUI = false;
    CFileDownloadRequest m_RevisionRequest;

    // The channel modes' host answers.
    CFixedString<32> m_szUIVersion;
    bool m_bOnDemand = false;
    i32 m_iOwnChannel = -1;
    i32 m_iCursor = -1;
    i32 m_iChangeChannel = -1;
    i32 m_iChangeReason = -1;
    SProgramme m_programme;
    u32 m_uScheduleSteps = 0;
    u32 m_uGuideDialogPreparations = 0;
    bool m_bChannelLoadActive = false;
    bool m_bChannelMovie = false;
};
