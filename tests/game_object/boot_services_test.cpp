// What the booted game object makes, steps and ends of the layers above it
// through the engine's own session hooks and progression layer: the header
// and connection-status object, the store front, the telemetry data-set
// client and the game-data block's in-song achievement tracker.
#include "app/game_session_hooks.h"
#include "channel/session/store_front.h"
#include "game/services/game_data.h"
#include "progression/awards/awards_manager.h"
#include "progression/awards/in_song_achievements.h"
#include "progression/progression_features.h"
#include "telemetry/sessions/telemetry_client.h"
#include "tests/game_object/game_fixture.h"
#include "tests/game_object/scripted_save_loader.h"
#include "ui/menus/header_status.h"

#include <algorithm>
#include <vector>

namespace {

class GameBootServices : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ProgressionFeatures::Install();
        AppGameSessionHooks::Install();
    }
    void TearDown() override {
        EventManager::Instance().Dispatch();
        if (m_game && CGame::GetInstance() == m_game.Get()) m_game->Shutdown();
        m_game.Reset();
        AppGameSessionHooks::Uninstall();
        ProgressionFeatures::Uninstall();
        GameFixture::TearDown();
    }
    static void Post(const char* name) {
        EventManager::Instance().Post(CEventName(name), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // The save game loaded the way the frame loads it: the loader answers
    // at the next frame's poll.
    void LoadSaveGame(CGame& game, f32 step = 1.0f / 60) {
        loader.answer = 0;
        game.StartSaveGameLoad();
        game.Update(step);
        ASSERT_TRUE(game.IsSaveGameLoaded());
    }
    static CTelemetryClient* Client(CGame& game) { return dynamic_cast<CTelemetryClient*>(game.GetTelemetryClient()); }
    static InSongAchievements* InSong(CGame& game) {
        CGameData* data = game.GetGameData();
        CPersistentGameData* block = data ? data->GetGameDataBlock() : nullptr;
        return block ? dynamic_cast<InSongAchievements*>(block->GetInSongAchievements()) : nullptr;
    }
    static bool IsBlockActive(CGame& game) {
        CPersistentGameData* block = game.GetGameData() ? game.GetGameData()->GetGameDataBlock() : nullptr;
        return block && block->IsActive();
    }
    CScriptedSaveLoader loader;
};

TEST_F(GameBootServices, TheBootMakesTheHeaderStatusAndTheStoreFrontAtTheirStepsAndTheTeardownDeletesThem) {
    ASSERT_EQ(CHeaderStatus::Get(), nullptr);
    ASSERT_EQ(CStoreFront::Get(), nullptr);
    CGame& game = Booted();
    EXPECT_NE(CHeaderStatus::Get(), nullptr);
    EXPECT_NE(CStoreFront::Get(), nullptr);
    std::vector<std::string> ran;
    for (u32 i = 0; i < game.GetBootStepCount(); ++i) ran.push_back(game.GetBootStep(i).name);
    const auto at = [&](const char* name) { return std::find(ran.begin(), ran.end(), name) - ran.begin(); };
    EXPECT_EQ(at("header status"), at("string table") + 1);
    EXPECT_EQ(at("flash layers"), at("header status") + 1);
    Frames(game, 2);
    EXPECT_NE(CHeaderStatus::Get(), nullptr) << "for the game's whole run";
    game.Shutdown();
    EXPECT_EQ(CHeaderStatus::Get(), nullptr);
    EXPECT_EQ(CStoreFront::Get(), nullptr);
    // A second boot makes them again.
    Booted();
    EXPECT_NE(CHeaderStatus::Get(), nullptr);
    EXPECT_NE(CStoreFront::Get(), nullptr);
}

TEST_F(GameBootServices, EachFrameStepsTheStoreFrontWithItsStepAndEachRegainedFocusTellsItOnce) {
    CGame& game = Booted();
    CStoreFront* store = CStoreFront::Get();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetUpdateCount(), 0u) << "the boot steps nothing";
    const f32 steps[] = {0.01f, 0.025f, 0.05f};
    f64 sum = 0.0;
    for (f32 step : steps) {
        game.Update(step);
        sum += step;
        EXPECT_EQ(store->GetLastStep(), step);
    }
    EXPECT_EQ(store->GetUpdateCount(), 3u);
    EXPECT_NEAR(store->GetUpdatedSeconds(), sum, 1e-6);

    Post("EVENT_GAME_LOST_FOCUS");
    EXPECT_EQ(store->GetFocusRegainedCount(), 0u) << "a lost focus is not told";
    EXPECT_FALSE(game.HasFocus());
    Post("EVENT_GAME_GAINED_FOCUS");
    EXPECT_EQ(store->GetFocusRegainedCount(), 1u);
    EXPECT_TRUE(game.HasFocus());
    Post("EVENT_GAME_LOST_FOCUS");
    Post("EVENT_GAME_GAINED_FOCUS");
    EXPECT_EQ(store->GetFocusRegainedCount(), 2u);
    EXPECT_EQ(store->GetUpdateCount(), 3u) << "focus events step nothing";
}

TEST_F(GameBootServices, TheSaveGameLoadStartsTheTelemetryClientWhichStepsOnlyUntilTheUnloadStopsIt) {
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    Frames(game, 2);
    EXPECT_EQ(game.GetTelemetryClient(), nullptr) << "none before the first load";

    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game, 0.02f));
    CTelemetryClient* client = Client(game);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->IsStarted());
    EXPECT_EQ(client->GetUpdateCount(), 1u) << "the frame that loaded it steps it after the load";
    game.Update(0.03f);
    game.Update(0.03f);
    EXPECT_EQ(client->GetUpdateCount(), 3u);
    EXPECT_NEAR(client->GetUpdatedSeconds(), 0.08, 1e-6);

    game.UnloadSaveGame();
    EXPECT_FALSE(client->IsStarted());
    EXPECT_EQ(client->GetStopCount(), 1u);
    Frames(game, 3);
    EXPECT_EQ(client->GetUpdateCount(), 3u) << "a stopped client is not stepped";

    // The next load starts the same client again.
    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game));
    EXPECT_EQ(Client(game), client);
    EXPECT_TRUE(client->IsStarted());
    EXPECT_EQ(client->GetStartCount(), 2u);
    EXPECT_EQ(client->GetUpdateCount(), 4u);

    // The teardown unloads the save game and stops the client once more:
    // the second stop changes nothing.
    game.Shutdown();
    EXPECT_FALSE(client->IsStarted());
    EXPECT_EQ(client->GetStopCount(), 2u);
}

TEST_F(GameBootServices, TheTeardownStopsAClientStartedWithoutASaveGame) {
    CGame& game = Booted();
    game.StartTelemetryClient();
    CTelemetryClient* client = Client(game);
    ASSERT_NE(client, nullptr);
    Frames(game, 2);
    ASSERT_FALSE(game.IsSaveGameLoaded());
    EXPECT_TRUE(client->IsStarted()) << "only a loaded save game's unload stops it";
    EXPECT_EQ(client->GetUpdateCount(), 2u);
    game.Shutdown();
    EXPECT_FALSE(client->IsStarted());
    EXPECT_EQ(client->GetStopCount(), 1u);
}

TEST_F(GameBootServices, TheInSongTrackerIsSteppedOnlyWhileTheGameDataBlockIsActive) {
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    InSongAchievements* tracker = InSong(game);
    ASSERT_NE(tracker, nullptr) << "the block made its tracker";
    ASSERT_FALSE(IsBlockActive(game));
    Frames(game, 3);
    EXPECT_EQ(tracker->GetUpdateCount(), 0u) << "not active before the save game";

    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game, 0.02f));
    ASSERT_TRUE(IsBlockActive(game));
    // The frame that loads it runs the tracker's step before the load.
    EXPECT_EQ(tracker->GetUpdateCount(), 0u);
    game.Update(0.04f);
    game.Update(0.05f);
    EXPECT_EQ(tracker->GetUpdateCount(), 2u);
    EXPECT_NEAR(tracker->GetUpdatedSeconds(), 0.09, 1e-6);

    game.UnloadSaveGame();
    ASSERT_FALSE(IsBlockActive(game));
    Frames(game, 3);
    EXPECT_EQ(tracker->GetUpdateCount(), 2u) << "the unload deactivated the block";
}

TEST_F(GameBootServices, TheUnloadPutsTheAwardsAwayAtOnceAndTheLaterEventChangesNothing) {
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    auto* awards = dynamic_cast<CAwardsManager*>(game.GetGameData()->GetAwardsManager());
    ASSERT_NE(awards, nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game));
    EventManager::Instance().Dispatch();
    ASSERT_TRUE(awards->IsEnabled()) << "the load's event brought the awards";
    ASSERT_GT(awards->GetEvaluatorCount(), 0u);

    // The unload's event is still queued: the awards go in the call itself.
    game.UnloadSaveGame();
    EXPECT_FALSE(awards->IsEnabled());
    EXPECT_EQ(awards->GetEvaluatorCount(), 0u);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(awards->IsEnabled());

    // A second unload finds no save game and no awards to put away; the
    // next load brings them back.
    game.UnloadSaveGame();
    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game));
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(awards->IsEnabled());
}

TEST_F(GameBootServices, WithoutTheProgressionLayerTheBlockHasNoTrackerAndTheFramesRunOn) {
    ProgressionFeatures::Uninstall();
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    EXPECT_EQ(InSong(game), nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game));
    ASSERT_TRUE(IsBlockActive(game));
    Frames(game, 2);
    game.Shutdown();
}

}  // namespace
