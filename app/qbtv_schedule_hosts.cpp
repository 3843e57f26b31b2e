/*
 * Supplies the channel schedule with the remembered channel, the save state and the leave to check
 * revisions, and the log-in heartbeat with its award requests. Two static objects without state
 * serve one interface each. Both report the time through OnlineTime(), so the schedule and the
 * daily awards follow the same clock.
 */
#include "app/qbtv_schedule_hosts.h"

#include "channel/data/schedule.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "online/clients/ab_testing.h"
#include "online/clients/reward_requests.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "storage/cloud/cloud_config.h"
#include "online/time_provider.h"

namespace {
CTimeValue OnlineTime() { return TimeProvider::GetTime(Clock::Get()); }

class CScheduleHost final : public IScheduleHost {
public:
    // On false channelId is left as the caller set it; only true means that it was written.
    bool GetRememberedChannel(i32& channelId) override {
        const CGameData* data = CGameData::Get();
        if (!data) return false;
        channelId = i32(data->GetChannel());
        return true;
    }
    bool IsSaveGameLoaded() override {
        const CGame* game = CGame::GetInstance();
        return game && game->IsSaveGameLoaded();
    }
    CTimeValue GetTime() override { return OnlineTime(); }
    // The channel-change telemetry item is not built yet: the reason goes nowhere.
    void PostChannelChangeReason(u32) override {}
    IPremiumShowChannelHost* GetPremiumShowChannelHost() override { return nullptr; }
    // The A/B-testing feature's value 2 is its finished status.
    bool MayCheckRevision() override {
        const CorventProcessor* online = CorventProcessor::Find();
        const CloudConfig* cloud = CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo);
        const ABTesting* testing = ABTesting::Find();
        // Every part has to be present and ready, and a missing service counts as not ready.
        // Online with a loaded cloud configuration but an unfinished A/B test still gives false.
        return online && online->IsOnline() && cloud && cloud->IsLoaded() && testing &&
               testing->GetStatus() == ABTesting::kDone;
    }
};

class CLogInRewards final : public ILogInRewards {
public:
    CTimeValue GetTime() override { return OnlineTime(); }
    void SendDailyAwardRequest(u64 timeSeconds, u8, const char* action) override {
        CDailyAwardDetails details;
        details.m_uTime = timeSeconds;
        details.m_szAction.Assign(action);
        details.Send();
    }
};

CScheduleHost g_schedule;
CLogInRewards g_rewards;
}  // namespace

namespace AppQBTVScheduleHosts {
void Install() {
    CSchedule::InstallHost(&g_schedule);
    CQBTVLogInHeartbeat::InstallRewards(&g_rewards);
}
void Uninstall() {
    // The two slots are tested separately, so a replaced schedule host does not keep the rewards
    // object installed.
    if (CSchedule::GetHost() == &g_schedule) CSchedule::InstallHost(nullptr);
    if (CQBTVLogInHeartbeat::GetRewards() == &g_rewards) CQBTVLogInHeartbeat::InstallRewards(nullptr);
}
}  // namespace AppQBTVScheduleHosts
