// The awards manager in a booted game: the game-data block makes it, the
// boot configurations read the award files into it, the save game starts
// and stops it for the game's local user, the frames update it and the
// game's end takes it away.
#include "core/string/paths.h"
#include "game/payload/content_data.h"
#include "game/services/game_data.h"
#include "progression/awards/awards_manager.h"
#include "progression/progression_features.h"
#include "telemetry/sessions/award_telemetry_bridge.h"
#include "telemetry/sessions/session_context.h"
#include "tests/game_object/game_fixture.h"
#include "tests/progression/festival_engine.h"
#include "tests/storage/temp_dir.h"

namespace {

// Keeps what the booted game reaches through global installs, so these members have to outlive the
// game. The festival engine stays empty until a test makes one.
class AwardsGame : public GameFixture {
protected:
    // All of this precedes Booted(): the game data gets its awards manager when it is built, and
    // that needs ProgressionFeatures to be installed by then.
    void SetUp() override {
        GameFixture::SetUp();
        Platform::SetDocumentsPath(m_documents.Path().string().c_str());
        UserProfileRegistry::Set(&m_users);
        IAwardTelemetry::Install(&m_bridge);
        ProgressionFeatures::Install();
    }
    // Queued events go out while their listeners still exist, then the game ends before the things
    // it uses. A test may have reset m_game itself, hence the null check. The installs are cleared
    // because they point at members that die with the fixture.
    void TearDown() override {
        EventManager::Instance().Dispatch();
        if (m_game) m_game->Shutdown();
        m_game.Reset();
        ProgressionFeatures::Uninstall();
        m_engine.reset();
        IAwardTelemetry::Install(nullptr);
        UserProfileRegistry::Set(nullptr);
        Platform::SetDocumentsPath(nullptr);
        GameFixture::TearDown();
    }
    // Dispatches at once, so the handlers have run by the time the caller checks their effect.
    static void Post(const char* name, const SEventArg& arg = EventArgNone) {
        EventManager::Instance().Post(CEventName(name), arg);
        EventManager::Instance().Dispatch();
    }
    // Asks the game data afresh on each call, so after the game has gone it gives null instead of
    // an old pointer.
    static CAwardsManager* Manager() {
        CGameData* data = CGameData::Get();
        return data ? dynamic_cast<CAwardsManager*>(data->GetAwardsManager()) : nullptr;
    }

    TempDir m_documents;
    CFestivalUsers m_users;
    CAwardTelemetryBridge m_bridge;
    std::unique_ptr<SFestivalEngine> m_engine;
};

TEST_F(AwardsGame, TheBootMakesAndLoadsTheManagerAndTheSaveGameStartsAndStopsIt) {
    WriteFile("AwardDefinitions/awardsmanifest_offline.xml", "<Awards><File>game.xml</File></Awards>");
    WriteFile("AwardDefinitions/game.xml",
              "<Awards><Class Type=\"CAwardData\"><Property Name=\"Id\">5</Property>"
              "<Property Name=\"AwardType\">EAWARD_COMPLETE_THESE_ACTS</Property></Class>"
              "<Class Type=\"CAwardData\"><Property Name=\"Id\">6</Property></Class></Awards>");
    CGame& game = Booted();
    CAwardsManager* awards = Manager();
    ASSERT_NE(awards, nullptr) << "the game-data block holds one";
    game.LoadBootConfigs();
    ASSERT_EQ(awards->GetAwardCount(), 2u);
    EXPECT_EQ(awards->GetAwardRecord(0)->m_uId, 5u);
    EXPECT_FALSE(awards->IsEnabled());

    m_engine = std::make_unique<SFestivalEngine>();
    // The signed-in id also ends the session's name: user 42 gives SESSION_AWARDS42.
    Post("EVENT_USER_SIGNED_IN", SEventArg{kEventArgInteger, 0, 42});
    ASSERT_EQ(game.GetPrimaryUser(), 42);
    Post("EVENT_SAVEGAME_LOADED");
    EXPECT_TRUE(awards->IsEnabled());
    EXPECT_EQ(awards->GetLocalUser(), 42u);
    EXPECT_TRUE(m_engine->tracker->IsOpen("SESSION_AWARDS42"));
    ASSERT_NE(awards->GetEvaluator(0), nullptr);
    EXPECT_EQ(awards->GetEvaluator(1), nullptr) << "a record of no kind gets no rule";
    // Slot 1 has no evaluator here, so these frames also run the manager with an empty slot in its
    // table.
    Frames(game, 3);

    Post("EVENT_SAVEGAME_UNLOADED");
    EXPECT_FALSE(awards->IsEnabled());
    EXPECT_FALSE(m_engine->tracker->IsOpen("SESSION_AWARDS42"));
    EXPECT_EQ(awards->GetAwardCount(), 2u) << "the records stay for the next save";
    Post("EVENT_SAVEGAME_LOADED");
    EXPECT_TRUE(awards->IsEnabled());

    // The game's end takes the manager with the game data.
    game.Shutdown();
    // `game` and `awards` must not be used from here on; the checks go through Manager() and the
    // engine.
    m_game.Reset();
    EXPECT_EQ(Manager(), nullptr);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(m_engine->tracker->IsOpen("SESSION_AWARDS42"));
}

}  // namespace
