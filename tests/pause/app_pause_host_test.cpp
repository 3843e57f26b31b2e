// The app's pause host answers the controller's Bluetooth and onboarding
// questions from the guitars' discovery and the game data.
#include "app/game_session_hooks.h"
#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "input/ble_discovery.h"
#include "platform/ble/sim_central.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class AppPauseHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by the whole process and may already have been set up by an
        // earlier test.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        AppGameSessionHooks::Install();
        central = std::make_unique<Ble::CSimCentral>(queue);
        discovery = std::make_unique<CBleDiscovery>(*central, &defaults);
        CBleDiscovery::Install(discovery.get());
    }
    // The discovery is uninstalled before it is destroyed, so the installed pointer never dangles.
    // Work still queued runs while the central exists, and only then does the central go.
    void TearDown() override {
        CBleDiscovery::Install(nullptr);
        discovery.reset();
        queue.RunPending();
        central.reset();
        AppGameSessionHooks::Uninstall();
    }
    Ble::CQueue queue;
    CUserDefaults defaults;
    std::unique_ptr<Ble::CSimCentral> central;
    std::unique_ptr<CBleDiscovery> discovery;
};

TEST_F(AppPauseHost, TheRestrictionToPairedGuitarsIsTheDiscoverysOwn) {
    IPauseHost& host = IPauseHost::Current();
    // Going 1, 0, 1 shows the answer following the setting in both directions.
    for (const u32 restrict : {1u, 0u, 1u}) {
        discovery->SetRestrictToPairedDevices(restrict);
        EXPECT_EQ(host.GetRestrictToPairedDevices(), restrict != 0) << restrict;
    }
    EXPECT_FALSE(host.IsAnyUnpairedGuitarDetected()) << "the radio has found nothing";
    // The last value set was 1, so the false below comes from the missing discovery and not from
    // the setting.
    CBleDiscovery::Install(nullptr);
    EXPECT_FALSE(host.GetRestrictToPairedDevices()) << "without a discovery";
}

TEST_F(AppPauseHost, OnboardingFollowsTheGameDatasRecord) {
    IPauseHost& host = IPauseHost::Current();
    EXPECT_TRUE(host.IsOnboardingComplete()) << "no game data: nothing to finish";
    // The host is not handed this object; its answers change once the game data exists with a
    // ready profile.
    auto data = std::make_unique<CGameData>();
    data->SetProfileReady(true);
    SOnboardingProgress& record = data->OnboardingRecord();
    ASSERT_TRUE(record.tDone.IsReady());
    EXPECT_FALSE(host.IsOnboardingComplete());
    EXPECT_FALSE(host.IsTouchOnboardingComplete());
    // The touch part can be complete before the whole onboarding is, so it is marked and checked
    // first.
    COnboardingProgress::MarkTouchComplete(record);
    EXPECT_TRUE(host.IsTouchOnboardingComplete());
    COnboardingProgress::MarkAllComplete(record);
    EXPECT_TRUE(host.IsOnboardingComplete());
}

}  // namespace
