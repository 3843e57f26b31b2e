// The HUD's question whether a difficulty change applies at once, answered
// from the song session's real pause controller.
#include "app/hud_game_link.h"
#include "tests/pause/pause_fixture.h"

TEST_F(PauseSession, ADifficultyAppliesAtOnceOnlyWhileThePlayersOwnPauseStands) {
    CAppHUDGameLink link;
    EXPECT_FALSE(link.AppliesDifficultyAtOnce(0)) << "no session";
    CGamePauseController* pause = Playing();
    ASSERT_NE(pause, nullptr);
    const struct {
        const char* what;
        i32 state;
        bool atOnce;
    } cases[] = {
        {"playing", 0, false},       {"its pause menu open", 1, true}, {"its menus closing", 2, true},
        {"its countdown", 3, true},  {"resuming next frame", 4, true}, {"its menu closed", 5, true},
        {"taking no part", 6, false},
    };
    for (const auto& c : cases) {
        pause->SetPlayerPauseState(0, c.state);
        EXPECT_EQ(link.AppliesDifficultyAtOnce(0), c.atOnce) << c.what;
    }
    pause->SetPlayerPauseState(0, 1);
    EXPECT_FALSE(link.AppliesDifficultyAtOnce(1)) << "another player's pause is not this one's";
    EXPECT_FALSE(link.AppliesDifficultyAtOnce(-1));
    EXPECT_FALSE(link.AppliesDifficultyAtOnce(3)) << "past the session's players";
    pause->SetPlayerPauseState(0, 0);

    // A pause over every player holds the play for all: the test of the
    // song's own state no longer says at once.
    ASSERT_TRUE(pause->PausePlayer(0, true, true, 0, 0, false));
    ASSERT_TRUE(pause->IsMultiPause());
    EXPECT_NE(pause->GetPlayerPauseState(0), 0);
    EXPECT_FALSE(link.AppliesDifficultyAtOnce(0));
}
