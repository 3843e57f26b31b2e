// The game's marketing client over the real online-service processor:
// made only once the processor is online, and the one the overview menus
// queue their placements on while the game holds it.
#include "app/game_marketing.h"
#include "app/overview_menu_services.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/clients/marketing_messages.h"
#include "tests/support/online_rig.h"
#include "ui/frontend/overview_menu_services.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GameMarketingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        registry = std::make_unique<ServiceRegistry>();
        ASSERT_NO_FATAL_FAILURE(rig.Start(*registry));
    }
    void TearDown() override {
        OverviewMenuServices::Uninstall();
        rig.Stop();
        registry.reset();
        EventManager::Instance().Dispatch();
    }
    std::unique_ptr<ServiceRegistry> registry;
    onlinerig::COnlineRig rig;
};

TEST_F(GameMarketingTest, NoClientIsMadeUntilTheProcessorIsOnline) {
    EXPECT_EQ(GameMarketing::CreateIfOnline(), nullptr);
    EXPECT_EQ(GameMarketing::Current(), nullptr);
    ASSERT_NO_FATAL_FAILURE(rig.BringOnline());
    std::unique_ptr<IGameMarketingMessages> held = GameMarketing::CreateIfOnline();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(GameMarketing::Current(), nullptr);
    held.reset();
    EXPECT_EQ(GameMarketing::Current(), nullptr) << "gone with the game's holder";
}

TEST_F(GameMarketingTest, TheOverviewMenusQueueOnTheClientTheGameHolds) {
    ASSERT_NO_FATAL_FAILURE(rig.BringOnline());
    std::unique_ptr<IGameMarketingMessages> held = GameMarketing::CreateIfOnline();
    ASSERT_NE(held, nullptr);
    CMarketingComms* comms = GameMarketing::Current();
    ASSERT_NE(comms, nullptr);
    OverviewMenuServices::Install();
    IOverviewMenuServices* services = IOverviewMenuServices::Current();
    ASSERT_NE(services, nullptr);
    const u32 placements[] = {9, 10};
    Pointer<CRefCounted> request = services->RequestCrmData(placements, 2, IOverviewMenuServices::CrmItemFn(),
                                                            IOverviewMenuServices::CrmDoneFn());
    ASSERT_TRUE(request);
    EXPECT_EQ(comms->GetQueuedCount(), 1u);
    services->ResetCrmRequest(request);
    services->Step();  // the menus' step leaves the game's client to the game
    EXPECT_EQ(comms->GetQueuedCount(), 1u);
    held->Update();  // the game's step drops the cancelled request at the head
    EXPECT_EQ(comms->GetQueuedCount(), 0u);
}

}  // namespace
