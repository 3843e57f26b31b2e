#pragma once
// The channel mode's list of channels: the channels read from the schedule
// databases and the premium-show channel, which one is current, the channel
// to start with, and the forecast of what plays now and next. It is the
// object behind "CScheduleRef_featureTypeInfo" and holds the revision-check
// timer of the channel databases.
#include "channel/data/channel.h"
#include "channel/data/premium_show_channel.h"
#include "core/base/delegate.h"
#include "core/service/service_registry.h"
#include "game/config/cloud_config.h"
#include "game/services/game_data.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CDatabase;
class IObject;

// What the schedule asks of layers above it: the game layer's remembered
// channel, whether the saved game has loaded, the online clock, the
// telemetry item of channel changes and the premium-show channel's host.
// App installs it; without one the schedule has no remembered channel, the
// saved game counts as loaded and the clock is the core clock.
class IScheduleHost {
public:
    virtual ~IScheduleHost() = default;
    // False when there is no game layer object.
    virtual bool GetRememberedChannel(i32& channelId) = 0;
    virtual bool IsSaveGameLoaded() = 0;
    virtual CTimeValue GetTime() = 0;
    virtual void PostChannelChangeReason(u32 reason) = 0;
    virtual IPremiumShowChannelHost* GetPremiumShowChannelHost() = 0;
    // The online service connected, the cloud configuration read and the
    // A/B-testing feature at 2: only then do the periodic revision checks run.
    virtual bool MayCheckRevision() { return false; }
};

class CSchedule final : public IChannelScheduleFeature, public IUpdatable, public IChannelScheduleHost {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxChannels = 64;
    static constexpr i32 kNoChannel = -1;
    static constexpr i32 kPremiumShowChannelId = -2;
    enum EStatement : i32 { STATEMENT_CHANNELS = 0, STATEMENT_ONBOARDING_CHANNELS = 1 };
    enum EChangeReason : u32 { REASON_SCHEDULE_LOADED = 2, REASON_FALLBACK = 11 };
    using ReleaseDelegate = Delegate<void()>;

    CSchedule();
    ~CSchedule() override;
    CSchedule(const CSchedule&) = delete;
    CSchedule& operator=(const CSchedule&) = delete;
    static CSchedule* Find();
    static void InstallHost(IScheduleHost* host);
    static IScheduleHost* GetHost();

    // The feature's slots: the update advances the revision-check timer and
    // updates the schedule.
    // Takes the channel databases' check-timer handler (a failed revision
    // answer sets the timer so that the next frame checks again).
    void Initialise(IAllocPool*) override;
    void Update(f32 elapsed) override;
    void Shutdown() override;
    bool IsInitialised() const { return m_bInitialised; }
    u32 GetUpdateCount() const { return m_uUpdates; }
    // The revision-check timer: the channel databases set it; it counts down
    // with the updates.
    void SetRevisionCheckTimer(f32 seconds) { m_fRevisionCheckTimer = seconds; }
    f32 GetRevisionCheckTimer() const { return m_fRevisionCheckTimer; }

    void UpdateSchedule(f32 elapsed);
    void ClearChannels();
    void SetDatabase(CDatabase* database);
    void OnDatabasesChanged();
    void LoadChannels();
    bool OnChannelRow(SqlStatement* row);
    void SelectStartChannel();
    bool ChangeChannel(i32 channelId, u32 reason);
    bool SelectFirstAvailableChannel();
    void ShowChannelNotFound();
    CQBTVChannel* GetChannelAt(u32 index);
    CQBTVChannel* FindChannel(i32 channelId);
    CQBTVPremiumShowChannel* GetPremiumShowChannel() { return m_pPremiumShowChannel.get(); }
    // Loaded from the databases with the premium-show channel present; or,
    // for the session state's own view, its data ready with a channel set.
    bool IsLoaded() const {
        return (m_bLoaded != 0 && m_pPremiumShowChannel != nullptr) || (IsDataReady() && m_bHasOwnCurrent);
    }
    // The first channel queries have ended (with or without a premium-show channel).
    bool IsListLoaded() const { return m_bLoaded != 0; }
    void OnScheduledReset(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void PostForecast();

    u32 GetChannelCount() const { return m_uChannelCount.load(); }
    i32 GetCurrentChannelId() const { return m_iCurrentChannelId; }
    i32 GetPreviousChannelId() const { return m_iPreviousChannelId; }
    i32 GetCurrentChannelIndex() const { return m_iCurrentChannelIndex; }
    CQBTVChannel* GetCurrentChannelObject() const { return m_pCurrentChannel; }
    i32 GetStartChannelId() const { return m_iStartChannelId; }
    CDatabase* GetDatabase() const { return m_pDatabase; }
    bool AreQueriesStarted() const { return m_bQueriesStarted.load(); }
    bool AreQueriesDone() const { return m_bQueriesDone.load(); }
    u32 GetQueriesInFlight() const { return m_uQueriesInFlight.load(); }
    bool IsForecastPending() const { return m_bForecastPending != 0; }
    bool HasReleaseDelegate() const { return m_DatabaseReleaseDelegate.IsBound(); }

    // IChannelScheduleHost: what the channels ask of their schedule.
    CDatabase* GetChannelDatabase() override { return m_pDatabase; }
    bool IsChannelDatabaseReady() override;
    const char* FindChannelStatement(i32 id) override;
    void CountQueryIn() override;
    void CountQueryOff() override;

    // IChannelScheduleFeature: the game's, the HUD's and the watermark's view.
    bool GetCurrentChannel(u32& channel) override;
    const SItem* FindChannel(u32 channel) override;
    bool GetProgrammeOnNow(u32 channel, SProgrammeOnNow& out) override;
    // The session state's own channel and items, for modes without channels.
    void SetCurrentChannel(u32 channel) { m_uOwnCurrent = channel; m_bHasOwnCurrent = true; }
    void SetItem(u32 channel, bool doNotRemember);
    void SetLogoReferences(u32 channel, u32 first, u32 second);
    // The state word of the schedule's data; the session state updates the
    // schedule only while it is ready (0 while it holds none).
    static constexpr i32 kDataReady = 2;
    void SetDataState(i32 state) { m_iDataState = state; }
    i32 GetDataState() const { return m_iDataState; }
    bool IsDataReady() const { return m_iDataState == kDataReady; }

private:
    void PostChangeReason(u32 reason);
    void MakeCurrent(CQBTVChannel* channel, i32 id, i32 index);
    void ReleasePendingLoad();
    void DrainDatabase();

    CDatabase* m_pDatabase = nullptr;
    i32 m_iCurrentChannelId = kNoChannel;
    i32 m_iPreviousChannelId = kNoChannel;
    i32 m_iCurrentChannelIndex = kNoChannel;
    CQBTVChannel* m_pCurrentChannel = nullptr;
    std::unique_ptr<CQBTVPremiumShowChannel> m_pPremiumShowChannel;
    // Appended on the SQL worker; the count is published after the slot.
    std::unique_ptr<CQBTVChannel> m_apChannels[kMaxChannels];
    std::atomic<u32> m_uChannelCount{0};
    mutable std::mutex m_ChannelLock;
    i32 m_iStartChannelId = kNoChannel;
    u8 m_bLoaded = 0;
    std::atomic<bool> m_bQueriesStarted{false};
    std::atomic<bool> m_bQueriesDone{false};
    std::atomic<u32> m_uQueriesInFlight{0};
    ReleaseDelegate m_DatabaseReleaseDelegate;
    u8 m_bForecastPending = 0;

    f32 m_fRevisionCheckTimer = 0.0f;
    bool m_bInitialised = false;
    bool m_bSubscribed = false;
    u32 m_uUpdates = 0;
    i32 m_iDataState = 0;
    std::vector<SItem> m_aItems;
    SItem m_aChannelItems[kMaxChannels];
    u32 m_uOwnCurrent = 0;
    bool m_bHasOwnCurrent = false;
};

// The channel mode's daily log-in: one request with the action "LogIn"
// when a channel game mode starts, and again each time the interval the
// session state reads from the cloud values has run out.
class ILogInRewards {
public:
    virtual ~ILogInRewards() = default;
    virtual CTimeValue GetTime() = 0;
    // The daily-award request: time in seconds, the flag and the action.
    virtual void SendDailyAwardRequest(u64 timeSeconds, u8 flag, const char* action) = 0;
};

class CQBTVLogInHeartbeat : public CCloudConfigValues {
public:
    static void InstallRewards(ILogInRewards* rewards);
    static ILogInRewards* GetRewards();
    // The monotonic clock and its rate (shared by every heartbeat).
    static u64 ClockNow();
    static u64 TicksPerSecond();

    CQBTVLogInHeartbeat();
    ~CQBTVLogInHeartbeat() override;
    CQBTVLogInHeartbeat(const CQBTVLogInHeartbeat&) = delete;
    CQBTVLogInHeartbeat& operator=(const CQBTVLogInHeartbeat&) = delete;

    void OnGameModeStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void SendLogIn();
    // The session state's per-frame count, against the clock now.
    void Advance(u64 ticksNow);

    f64 m_dElapsedSeconds = 0.0;
    u8 m_bPaused = 0;
    u64 m_uTicksPerSecond = 0;
    u64 m_uLastTicks = 0;

private:
    bool m_bSubscribed = false;
};
