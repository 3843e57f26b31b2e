// The pause controller's answers that leave play, on the real game object
// with no pause host installed: the quit opens the game's guide and the
// tutorial's retry starts the game's fade to black.
#include "game/services/game_transitions.h"
#include "game/session/pause_controller.h"
#include "tests/game_object/game_fixture.h"

namespace {

using PauseHostGame = GameFixture;

TEST_F(PauseHostGame, WithoutAnInstalledHostTheAnswersReachTheGamesGuideAndFade) {
    CGame& game = Booted();
    ASSERT_NE(game.GetTransitions(), nullptr);
    ASSERT_NE(game.GetGameState(), CGame::STATE_FRONT_END);
    IPauseHost::Install(nullptr);
    {
        CGamePauseController c;
        SSessionDialog answered;
        answered.owner = 0;

        // A retry of the tutorial restarts play behind the fade to black.
        c.OnRetryTutorialChosen(answered, CGamePauseController::kOptionRetry);
        EXPECT_EQ(game.GetTransitions()->GetRequestedState(), CGameTransitions::kReboot)
            << "the retry asked the game for no fade to black";
        game.GetTransitions()->ClearRequest();

        // The quit leaves play through the game's guide.
        c.OnQuitConfirmed(answered, CGamePauseController::kOptionConfirm);
        EXPECT_EQ(game.GetGameState(), CGame::STATE_FRONT_END) << "the quit opened no guide";
    }
    game.Shutdown();
}

// Quitting a channel song lets the second guitarist go: the next set-up
// no longer keeps the player joined.
TEST_F(PauseHostGame, AChannelQuitLetsTheGamesSecondGuitaristGo) {
    CGame& game = Booted();
    struct SChannelHost final : IPauseHost {
        bool IsChannelType() override { return true; }
    } host;
    IPauseHost::Install(&host);
    {
        CGamePauseController c;
        SSessionDialog answered;
        answered.owner = 0;
        game.m_bSecondGuitaristJoined = true;
        c.OnQuitConfirmed(answered, CGamePauseController::kOptionBack);
        EXPECT_TRUE(game.m_bSecondGuitaristJoined) << "only the confirmation quits";
        c.OnQuitConfirmed(answered, CGamePauseController::kOptionConfirm);
        EXPECT_FALSE(game.m_bSecondGuitaristJoined);
    }
    IPauseHost::Install(nullptr);
    game.Shutdown();
}

}  // namespace
