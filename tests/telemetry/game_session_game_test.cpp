// The game-session builder as a booted game's host makes it: the game's
// data change list is the one it binds.
#include "telemetry/builders/game_session_telemetry_builder.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_provider.h"
#include "tests/game_object/game_fixture.h"
#include "tests/game_object/scripted_save_loader.h"

#include <memory>

namespace {

class GameSessionInGame : public GameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        // The directory as the application's game start registers it.
        registry = std::make_unique<ServiceRegistry>();
        directory = TelemetryStart::CreateDirectory(*registry, config, listener);
        ASSERT_NE(directory, nullptr);
        TelemetryBuilderHost::Install(true);
    }
    void TearDown() override {
        if (m_game) m_game->Shutdown();
        m_game.Reset();
        TelemetryBuilderHost::Install(false);
        config.RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
        GameFixture::TearDown();
    }
    CScriptedSaveLoader loader{0};
    std::unique_ptr<ServiceRegistry> registry;
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
};

TEST_F(GameSessionInGame, TheSaveGamesLoadBindsTheGamesDataChangeList) {
    WriteFile("watermark.txt", "4711");
    CGame& game = Booted();
    ASSERT_EQ(game.GetDataVersionNumber(), 4711u);
    auto* host = dynamic_cast<TelemetryBuilderHost*>(game.GetTelemetryBuilders());
    ASSERT_NE(host, nullptr);
    auto* builder = dynamic_cast<GameSessionTelemetryBuilder*>(host->GetBuilder(0));
    ASSERT_NE(builder, nullptr);
    EXPECT_FALSE(builder->IsBound());

    game.SetSaveGameLoader(&loader);
    game.StartSaveGameLoad();
    game.Update(1.0f / 60);
    ASSERT_TRUE(game.IsSaveGameLoaded());
    EXPECT_TRUE(builder->IsBound());
    ASSERT_EQ(TelemetryDirectory::Find(), directory);
    TelemetryProvider* changelist = directory->GetProvider("TELEMETRY_CHANGELIST", "SESSION_GAME");
    ASSERT_NE(changelist, nullptr);
    EXPECT_EQ(changelist->GetAsUInt32(), 4711u);

    // The shutdown ends the session before the game's features (the
    // directory among them) go.
    game.Shutdown();
    EXPECT_FALSE(builder->IsBound());
    EXPECT_FALSE(changelist->IsRegistered());
}

}  // namespace
