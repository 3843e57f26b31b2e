// The live schedule's clock while the app's channel host is installed: the
// game's time provider, so a reset scheduled record is stamped with the
// remote time the channel plays by, not the device's.
#include "app/channel_mode_host.h"
#include "game/rules/scheduled_content.h"
#include "online/time_provider.h"
#include "channel/session/session_state.h"
#include "core/service/service_registry.h"
#include "game/services/game_feature_objects.h"
#include "storage/cloud/cloud_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

class CFixedTimeSource final : public ITimeProvider {
public:
    explicit CFixedTimeSource(i64 ms) : m_iMs(ms) {}
    bool IsAvailable() override { return m_bAvailable; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(m_iMs); }
    i64 m_iMs;
    bool m_bAvailable = true;
};

i64 DeviceNowMs() {
    using namespace std::chrono;
    return i64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

class ScheduleClock : public ::testing::Test {
protected:
    void TearDown() override {
        AppChannelModeHost::Uninstall();
        if (Clock* times = Clock::Get()) times->RemoveProvider(&m_remote);
        Clock::Destroy();
    }
    // A server an hour and a bit behind the device: mistaking one clock for
    // the other shows.
    CFixedTimeSource m_remote{DeviceNowMs() - 4000000};
};

}  // namespace

TEST_F(ScheduleClock, TheLiveScheduleReadsTheGamesTimeProvider) {
    Clock::Create().AddProvider(&m_remote, 10);
    AppChannelModeHost::Install();
    EXPECT_EQ(ScheduleTimeSource::CurrentTime(), m_remote.m_iMs);

    CScheduledContentRecord record;
    record.m_szAssetPath.Assign("/streamed_data/a.far");
    record.m_tStart = CTimeValue::FromMs(5);
    ClearScheduledTrackInfo(record);
    EXPECT_EQ(record.m_tStart.GetMs(), m_remote.m_iMs);
    EXPECT_EQ(record.m_tEnd.GetMs(), m_remote.m_iMs);

    // A source that goes away leaves the provider without a time.
    m_remote.m_bAvailable = false;
    EXPECT_EQ(ScheduleTimeSource::CurrentTime(), 0);
}

TEST_F(ScheduleClock, TheProviderIsMadeOnFirstUse) {
    Clock::Destroy();
    AppChannelModeHost::Install();
    ASSERT_EQ(Clock::Get(), nullptr);
    EXPECT_EQ(ScheduleTimeSource::CurrentTime(), 0) << "a new provider has no source yet";
    ASSERT_NE(Clock::Get(), nullptr);
    Clock::Get()->AddProvider(&m_remote, 10);
    EXPECT_EQ(ScheduleTimeSource::CurrentTime(), m_remote.m_iMs);
}

TEST_F(ScheduleClock, WithoutTheHostTheDevicesClockIsRead) {
    Clock::Create().AddProvider(&m_remote, 10);
    AppChannelModeHost::Install();
    AppChannelModeHost::Uninstall();
    EXPECT_LT(std::llabs(ScheduleTimeSource::CurrentTime() - DeviceNowMs()), 60000);
    EXPECT_EQ(Clock::Get()->GetProviderCount(), 1u);
}

// The log-in interval's cloud listener goes with the host's uninstall,
// while the cloud configuration still holds it, not at the process's end.
TEST_F(ScheduleClock, TheLogInIntervalsListenerLeavesTheCloudConfigurationAtUninstall) {
    ServiceRegistry registry;
    ASSERT_TRUE(CloudConfigFeatures::Register(registry));
    CloudConfig* config = CCloudConfigFeature::FindCloudConfig();
    ASSERT_NE(config, nullptr);
    const u32 before = config->GetListenerCount();
    AppChannelModeHost::Install();
    EXPECT_EQ(IQBTVSessionHost::Current().GetLogInIntervalMinutes(), 0.0f) << "not set";
    EXPECT_EQ(config->GetListenerCount(), before + 1);
    AppChannelModeHost::Uninstall();
    EXPECT_EQ(config->GetListenerCount(), before);
    registry.Shutdown();
}
