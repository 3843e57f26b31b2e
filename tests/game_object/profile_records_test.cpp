// The game data's settings records belong to the profile: they take values
// only while its save game is loaded.
#include "tests/game_object/game_fixture.h"

#include "game/config/config_overrides.h"
#include "game/services/game_data.h"
#include "tests/game_object/scripted_save_loader.h"

namespace {

class GameProfileRecords : public GameFixture {};

TEST_F(GameProfileRecords, SettingsAreKeptOnlyWhileTheSaveGameIsLoaded) {
    std::string error;
    ASSERT_TRUE(ConfigOverrides::Add("BootToFEM=0", error)) << error;
    ASSERT_TRUE(ConfigOverrides::Add("GameTypeToActivate=7", error)) << error;
    CScriptedSaveLoader loader;
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    CGameData* data = game.GetGameData();
    ASSERT_NE(data, nullptr);
    // Before the load a setting is not taken.
    data->SetVocalsEnabled(true);
    EXPECT_FALSE(data->IsVocalsEnabled());

    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
    WaitForTheGamesArchives(game);
    loader.answer = 0;
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH_END, 50));
    ASSERT_TRUE(game.IsSaveGameLoaded());
    data->SetVocalsEnabled(true);
    EXPECT_TRUE(data->IsVocalsEnabled());
    data->SetRivalsOptIn(1);
    EXPECT_TRUE(data->GetRivalsFlag());

    game.UnloadSaveGame();
    ASSERT_FALSE(game.IsSaveGameLoaded());
    EXPECT_FALSE(data->IsVocalsEnabled()) << "no profile, no settings";
    data->SetRivalsOptIn(0);
    EXPECT_FALSE(data->GetRivalsFlag());
}

}  // namespace
