// What drop-in and drop-out reads of a booted game object: the state the
// game is on its way to, so that leaving the guide while the game heads for
// it wakes nobody.
#include "game/rules/drop_in_drop_out.h"
#include "game/services/game_transitions.h"
#include "tests/game_object/game_fixture.h"

namespace {
using DropInHostGame = GameFixture;
}  // namespace

TEST_F(DropInHostGame, TheTransitionStateIsTheGamesRequestThenItsWaitingTarget) {
    IDropInDropOutHost host;  // the game's own answers
    ASSERT_EQ(CGame::GetInstance(), nullptr);
    EXPECT_EQ(host.GetTransitionState(), -1) << "no game";
    CGame& game = Booted();
    CGameTransitions* transitions = game.GetTransitions();
    ASSERT_NE(transitions, nullptr);
    transitions->ClearRequest();
    game.SetBootTarget(-1, 0);
    EXPECT_EQ(host.GetTransitionState(), -1) << "nothing pending";
    // The guide's state held back behind the fade to black.
    game.SetBootTarget(CGameTransitions::kFrontEnd, 0);
    EXPECT_EQ(host.GetTransitionState(), 1);
    transitions->StartFadeToBlack();
    EXPECT_EQ(host.GetTransitionState(), CGameTransitions::kReboot) << "a request not yet taken comes first";
    transitions->ClearRequest();
    EXPECT_EQ(host.GetTransitionState(), 1);
    game.SetBootTarget(-1, 0);
    game.Shutdown();
}
