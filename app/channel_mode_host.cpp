#include "app/channel_mode_host.h"

#include "channel/channel_session.h"
#include "core/string/paths.h"
#include "game/config/cloud_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/rules/scheduled_content.h"
#include "multiplayer/channel_gate.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/rivals/season_query.h"
#include "online/clients/reward_requests.h"
#include "online/remote_task_meter.h"
#include "online/time_provider.h"
#include "shell/app_delegate.h"
#include "shell/platform_info.h"
#include "shop/marketplace_manager.h"
#include "shop/play_access.h"
#include "ui/flash/data_binders.h"

#include <chrono>
#include <memory>
#include <string>

namespace {

// The live schedule reads the game's clock, made on first use; with no
// provider available it answers 0.
i64 ScheduleNowMs() { return TimeProvider::GetTime(&Clock::Create()).GetMs(); }

class CAppChannelModeHost final : public CQBTVSessionState {
public:
    f32 GetRemoteTaskCounter() override { return RemoteTaskMeter::GetValue(); }
    i64 GetTimeMs() override {
        return TimeProvider::GetTime(Clock::Get()).GetMs();
    }
    bool IsExternalDisplayActive() override { return AppDelegate::IsExternalDisplayActive(); }
    i32 GetUserInterfaceIdiom() override { return Platform::GetUserInterfaceIdiom(); }
    i32 QueryPlayAccess(u32 trackId) override { return access.Query(trackId); }
    // The song's play token is consumed through the marketplace, whose
    // answer posts "EVENT_PLAYER_BANK_BALANCE_UPDATED"; without a
    // marketplace (no game object) it is only counted.
    void QueueBankRequest(u32 amount) override {
        access.QueueBankRequest(amount);
        if (CQbtvMarketplace* market = CQbtvMarketplace::Get())
            if (CQbtvMarketPlaceRequestQueue* queue = market->GetQueue()) queue->QueuePlayTokenConsume(0, amount);
    }
    void WireDataChannels() override { MultiplayerDataChannels::Wire(); }
    void UnwireDataChannels() override { MultiplayerDataChannels::Unwire(); }
    void StopMultiplayer() override { MultiplayerDataChannels::StopController(); }
    void RunMatchmaking(CQBTVMatchmakingStarter& starter) override { ChannelMultiplayerGate::Step(starter); }
    bool IsMatchmakingRequestStale() override { return ChannelMultiplayerGate::IsRequestStale(); }
    bool IsRivalsPermissionGranted(CQBTVMatchmakingStarter& starter) override {
        return ChannelMultiplayerGate::IsRivalsPermissionGranted(starter);
    }
    void PostRivalsEnabled(bool pairing) override { ChannelMultiplayerGate::PostRivalsEnabled(pairing); }

    // The movies are the game UI's. Without one (no game object) the
    // session record only remembers whether the channel movie was asked for.
    bool IsMovieLoaded(const char* movie) override {
        IGameUI* ui = GameUI();
        return ui ? ui->IsMovieLoaded(movie) : CQBTVSessionState::IsMovieLoaded(movie);
    }
    void LoadMovie(const char* movie) override {
        if (IGameUI* ui = GameUI()) ui->LoadMovie(movie);
        else CQBTVSessionState::LoadMovie(movie);
    }
    void UnloadMovie(const char* movie) override {
        if (IGameUI* ui = GameUI()) ui->UnloadMovie(movie);
        else CQBTVSessionState::UnloadMovie(movie);
    }
    const char* CallMovieFunction(const char* movie, const char* function) override {
        IGameUI* ui = GameUI();
        const u32 key = ui ? ui->GetMovieId(movie) : 0;
        m_sAnswer = key ? CScaleformManager::InvokeWithResult(&key, function) : std::string();
        return m_sAnswer.c_str();
    }

    CPlayAccessTable access;

private:
    static IGameUI* GameUI() {
        CGame* game = CGame::GetInstance();
        return game ? game->GetGameUI() : nullptr;
    }
    std::string m_sAnswer;
};

// The session's log-in heartbeat: the remote clock, a monotonic clock, the
// cloud interval and the daily-award request of the rewards service.
class CAppSessionHost final : public IQBTVSessionHost {
public:
    i64 GetRemoteTimeMs() override {
        return TimeProvider::GetTime(Clock::Get()).GetMs();
    }
    i64 GetMonotonicMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool HasRivalsSeason(bool lastEnded) override {
        return (lastEnded ? RivalsSeasonQuery::GetLastEndedSeason() : RivalsSeasonQuery::GetCurrentSeason()) != nullptr;
    }
    f32 GetLogInIntervalMinutes() override {
        if (!m_pTuning) m_pTuning = std::make_unique<CCloudConfigValues>();
        const f32 minutes = m_pTuning->DailyLogOnMessageInterval;
        return minutes == CCloudConfigValues::kNotSet ? 0.0f : minutes;
    }
    void SendLogInAward(const char* reason, i64 remoteSeconds) override {
        CDailyAwardDetails award;
        award.m_szAction.Assign(reason ? reason : "");
        award.m_uTime = remoteSeconds > 0 ? u64(remoteSeconds) : 0;
        award.Send();
    }

    // Its listener leaves the cloud configuration while that still exists:
    // a host of static life would otherwise remove it after the
    // configuration's own end.
    void ReleaseTuning() { m_pTuning.reset(); }

private:
    std::unique_ptr<CCloudConfigValues> m_pTuning;
};

CAppChannelModeHost g_host;
CAppSessionHost g_sessionHost;
}  // namespace

namespace AppChannelModeHost {
void Install() {
    if (!g_host.access.IsLoaded()) {
        const std::string path = std::string(Platform::GetBundlePath()) + "/" + CPlayAccessTable::kDefaultPath;
        // Without the table every song must be paid for.
        g_host.access.Load(path.c_str());
    }
    if (!IChannelModeHost::Installed()) IChannelModeHost::Install(&g_host);
    // Made before the event manager: its subscriptions come now.
    if (IChannelModeHost::Installed() == &g_host) g_host.ListenToEvents(true);
    IQBTVSessionHost::Install(&g_sessionHost);
    ScheduleTimeSource::Set(&ScheduleNowMs);
}
CPlayAccessTable& GetPlayAccess() { return g_host.access; }
void Uninstall() {
    if (IChannelModeHost::Installed() == &g_host) {
        g_host.ListenToEvents(false);
        IChannelModeHost::Install(nullptr);
    }
    IQBTVSessionHost::Install(nullptr);
    g_sessionHost.ReleaseTuning();
    // Before the provider goes at shutdown, so nothing makes it again.
    ScheduleTimeSource::Set(nullptr);
}
}  // namespace AppChannelModeHost
