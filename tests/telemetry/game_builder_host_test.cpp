// The builder host as the game object keeps it: installed before the game
// is made, its sessions follow the booted game's save game, its frames and
// its resets.
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "telemetry/builders/cache_telemetry_builder.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/sessions/session_context.h"
#include "tests/game_object/game_fixture.h"
#include "tests/game_object/scripted_save_loader.h"

#include <string>
#include <vector>

namespace {

// The cache session's opens (0) and closes (1), in order.
struct SCacheSessions {
    std::vector<i32> actions;
    // Keeps only the cache builder's session events: the cast gives null for another payload
    // class, and the name filters out the other builders' sessions. Despite its name, m_iSessionID
    // carries the action, 0 or 1.
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataSession>(kind, value))
            if (std::string(e->m_tSessionName.Get().c_str()) == CacheTelemetryBuilder::kSession)
                actions.push_back(e->m_iSessionID);
    }
};

class GameBuilderHost : public GameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        // Must come before Booted() makes the game, because a game gets its builder host only
        // while the install is on. Subscribing here as well means the first open cannot be missed.
        TelemetryBuilderHost::Install(true);
        EventManager::Instance().SubscribeEx(TelemetryNames::kEventSessionSet,
                                             EventDelegate(&sessions, &SCacheSessions::On), 0);
    }
    void TearDown() override {
        // The game goes first, while the subscription it may still post to exists. The install is
        // switched off last so that games made by other fixtures get no host.
        if (m_game) m_game->Shutdown();
        m_game.Reset();
        EventManager::Instance().Unsubscribe(TelemetryNames::kEventSessionSet,
                                             EventDelegate(&sessions, &SCacheSessions::On));
        TelemetryBuilderHost::Install(false);
        GameFixture::TearDown();
    }
    static TelemetryBuilderHost* HostOf(CGame& game) {
        return dynamic_cast<TelemetryBuilderHost*>(game.GetTelemetryBuilders());
    }
    // Starts the load and lets it finish within a single frame. The elapsed-time check relies on
    // exactly one step of 1/60 having been made.
    void LoadSave(CGame& game) {
        game.SetSaveGameLoader(&loader);
        game.StartSaveGameLoad();
        loader.answer = 0;
        game.Update(1.0f / 60);
    }
    template <class F>
    void FramesWhile(CGame& game, F condition) {
        // Gives up after 2500 frames, at least five seconds with the sleeps, and returns even if
        // the condition still holds. The caller has to check the outcome itself.
        for (u32 i = 0; i < 2500 && condition(); ++i) {
            game.Update(1.0f / 60);
            usleep(2000);
        }
    }

    CScriptedSaveLoader loader;
    SCacheSessions sessions;
};

TEST_F(GameBuilderHost, TheSaveGamesLoadBeginsTheSessionsAndItsUnloadEndsThem) {
    CGame& game = Booted();
    TelemetryBuilderHost* host = HostOf(game);
    ASSERT_NE(host, nullptr) << "made with the game";
    EXPECT_EQ(host->GetGame(), &game);
    TelemetryBuilder* cache = host->GetBuilder(8);
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->IsBound());
    EXPECT_TRUE(sessions.actions.empty()) << "no session before the save game";

    LoadSave(game);
    ASSERT_TRUE(game.IsSaveGameLoaded());
    EXPECT_TRUE(cache->IsBound());
    EXPECT_EQ(sessions.actions, std::vector<i32>{0});

    // The frame that loaded the save game steps the sessions after the load,
    // and each active frame hands its time step on once.
    auto* elapsed = static_cast<CacheTelemetryBuilder*>(cache);
    // The load completes first and the sessions are stepped later in the same frame, so the new
    // session already holds 1/60. The active frame then adds its 2.0 once; handing it on twice
    // would give 4 + 1/60.
    EXPECT_FLOAT_EQ(elapsed->GetElapsed(), 1.0f / 60);
    game.UpdateActive(2.0f);
    EXPECT_FLOAT_EQ(elapsed->GetElapsed(), 2.0f + 1.0f / 60);

    game.Shutdown();
    EXPECT_FALSE(cache->IsBound());
    EXPECT_EQ(sessions.actions, (std::vector<i32>{0, 1}));
}

TEST_F(GameBuilderHost, WithoutTheInstallTheGameHasNoHost) {
    // Undoes the install from SetUp before Booted() makes the game.
    TelemetryBuilderHost::Install(false);
    CGame& game = Booted();
    EXPECT_EQ(game.GetTelemetryBuilders(), nullptr);
    LoadSave(game);
    EXPECT_TRUE(game.IsSaveGameLoaded());
    EXPECT_TRUE(sessions.actions.empty());
}

TEST_F(GameBuilderHost, AResetEndsTheSessionsEvenWhenTheSaveGameStays) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    LoadSave(game);
    ASSERT_TRUE(game.IsSaveGameLoaded());
    TelemetryBuilder* cache = HostOf(game)->GetBuilder(8);
    ASSERT_TRUE(cache->IsBound());
    // This only requests the reset; the frames that follow carry it out and clear the request. The
    // save game stays loaded, so the close recorded at the end comes from the reset and not from
    // an unload.
    game.RequestReset(3);
    FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
    ASSERT_EQ(game.IsResetRequested(), 0u);
    EXPECT_TRUE(game.IsSaveGameLoaded()) << "reason 3 keeps it";
    EXPECT_FALSE(cache->IsBound());
    EXPECT_EQ(sessions.actions, (std::vector<i32>{0, 1}));
}

}  // namespace
