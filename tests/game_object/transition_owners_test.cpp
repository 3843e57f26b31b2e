// The game's transitions answered by their real owners once the app's links
// are installed: the channel session's guide and the front-end controller.
#include "tests/game_object/game_fixture.h"

#include "app/game_service_links.h"
#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "game/services/game_transitions.h"
#include "ui/frontend/frontend_controller.h"

namespace {

class GameTransitionOwners : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Guide().Reset();
    }
    void TearDown() override {
        AppGameServiceLinks::Uninstall();
        Guide().SetGuideVisible(false, -1, false, nullptr);
        Guide().Reset();
        GameFixture::TearDown();
    }
    static CQBTVGuideState& Guide() { return CQBTVSessionState::Get().GetGuide(); }
};

TEST_F(GameTransitionOwners, APremiumShowsEndOpensTheChannelGuideOnlyThroughItsOwner) {
    CGame& game = Booted();
    ASSERT_NE(game.GetTransitions(), nullptr);
    // Without the app's links the game has no guide to open.
    game.GetTransitions()->ShowPremiumShowEndDialog(2);
    EXPECT_EQ(Guide().GetState(), CQBTVGuideState::kClosed);

    AppGameServiceLinks::Install();
    // Reason 2 raises no dialog but still returns to the guide.
    game.GetTransitions()->ShowPremiumShowEndDialog(2);
    EXPECT_EQ(Guide().GetState(), CQBTVGuideState::kOpening);
    EXPECT_TRUE(Guide().IsInGuide());
    EXPECT_EQ(Guide().GetUser(), 0) << "player 0's guide";
}

TEST_F(GameTransitionOwners, TheGuideAndFrontEndStatesAreTheOwnersOwn) {
    Booted();
    AppGameServiceLinks::Install();
    IGameTransitionOwners* owners = IGameTransitionOwners::Get();
    ASSERT_NE(owners, nullptr);
    EXPECT_EQ(owners->GetGuideState(), CQBTVGuideState::kClosed);
    Guide().SetGuideVisible(true, 0, false, nullptr);
    EXPECT_EQ(owners->GetGuideState(), Guide().GetState());
    EXPECT_NE(owners->GetGuideState(), CQBTVGuideState::kClosed);
    Guide().SetGuideVisible(false, 0, false, nullptr);
    EXPECT_EQ(owners->GetGuideState(), Guide().GetState());

    // No controller: the front end counts as in its first state.
    if (!CFrontEndController::Find()) {
        EXPECT_EQ(owners->GetFrontEndState(), 0u);
    }
    CFrontEndController& controller = CFrontEndController::Get();
    EXPECT_EQ(owners->GetFrontEndState(), u32(controller.GetCurrentStateIndex()));
    CFrontEndController::Destroy();

    AppGameServiceLinks::Uninstall();
    EXPECT_EQ(IGameTransitionOwners::Get(), nullptr);
}

}  // namespace
