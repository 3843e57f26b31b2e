// The festivals in a booted game: the progress opens for the game's local
// user when the save game has loaded, once, and closes when it unloads.
#include "core/string/paths.h"
#include "storage/asset/asset.h"
#include "progression/setlists/festival_manager.h"
#include "telemetry/sessions/festival_telemetry_bridge.h"
#include "telemetry/sessions/session_context.h"
#include "tests/game_object/game_fixture.h"
#include "tests/progression/festival_engine.h"
#include "tests/storage/temp_dir.h"

namespace {

constexpr const char* kFestivalFile = "UI/ViredArozaz/Vazarude.xml";
constexpr const char* kFestival =
    "<Festival><Class Type=\"CFestival\"><Property Name=\"Name\">Summer</Property></Class>"
    "<Class Type=\"CAct\"><Property Name=\"Setlist\">SetA</Property></Class></Festival>";

class FestivalGame : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The start-up's plain-file handler, through which festival files are read.
        m_plainFiles = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        Platform::SetDocumentsPath(m_documents.Path().string().c_str());
        UserProfileRegistry::Set(&m_users);
        IFestivalTelemetry::Install(&m_bridge);
    }
    void TearDown() override {
        CFestivalManager::Destroy();
        EventManager::Instance().Dispatch();
        if (m_game) m_game->Shutdown();
        m_engine.reset();
        IFestivalTelemetry::Install(nullptr);
        UserProfileRegistry::Set(nullptr);
        Platform::SetDocumentsPath(nullptr);
        m_plainFiles.Reset();
        GameFixture::TearDown();
    }
    static void Post(const char* name, const SEventArg& arg = EventArgNone) {
        EventManager::Instance().Post(CEventName(name), arg);
        EventManager::Instance().Dispatch();
    }
    u32 OpenSessions() const { return m_engine->tracker->GetOpenCount(); }

    Pointer<CGenericFileHandler> m_plainFiles;
    TempDir m_documents;
    CFestivalUsers m_users;
    CFestivalTelemetryBridge m_bridge;
    std::unique_ptr<SFestivalEngine> m_engine;
};

TEST_F(FestivalGame, TheBootConfigurationsReadTheFestivalFilesOnceAndTheGamesShutdownFreesThem) {
    CFestivalManager& festivals = CFestivalManager::Instance();
    ASSERT_EQ(FestivalAccess::Get(), &festivals);
    WriteFile(kFestivalFile, kFestival);
    CGame& game = Booted();
    EXPECT_EQ(festivals.GetFestivalCount(), 0u) << "read with the boot configurations, not at the boot";
    game.LoadBootConfigs();
    ASSERT_EQ(festivals.GetFestivalCount(), 1u);
    EXPECT_STREQ(festivals.GetFestival(0)->m_szName.c_str(), "Summer");
    game.LoadBootConfigs();
    EXPECT_EQ(festivals.GetFestivalCount(), 1u) << "read once";
    game.Shutdown();
    EXPECT_EQ(festivals.GetFestivalCount(), 0u);
    m_game.Reset();
    // The next game reads them again.
    CGame& next = Booted();
    next.LoadBootConfigs();
    EXPECT_EQ(festivals.GetFestivalCount(), 1u);
}

TEST_F(FestivalGame, TheSaveGameOpensTheProgressOnceForTheLocalUserAndItsUnloadClosesIt) {
    WriteFile(kFestivalFile, kFestival);
    CFestivalManager& festivals = CFestivalManager::Instance();
    CGame& game = Booted();
    game.LoadBootConfigs();
    ASSERT_EQ(festivals.GetFestivalCount(), 1u);
    m_engine = std::make_unique<SFestivalEngine>();

    Post("EVENT_SAVEGAME_LOADED");
    EXPECT_FALSE(festivals.IsProgressOpen()) << "the game has no local user yet";
    Post("EVENT_USER_SIGNED_IN", SEventArg{kEventArgInteger, 0, 42});
    ASSERT_EQ(game.GetPrimaryUser(), 42);

    Post("EVENT_SAVEGAME_LOADED");
    EXPECT_TRUE(festivals.IsProgressOpen());
    EXPECT_EQ(festivals.GetUser(), 42u);
    EXPECT_TRUE(m_engine->tracker->IsOpen("SESSION_QBLIVE_FESTIVALSummer42"));
    EXPECT_TRUE(m_engine->tracker->IsOpen("SESSION_ACT_PROGRESSIONSetA42"));
    const u32 open = OpenSessions();
    struct SCount {
        u32 posts = 0;
        void On(u32, u32, u32, uptr) { ++posts; }
    } sessionPosts;
    const EventDelegate spy(&sessionPosts, &SCount::On);
    EventManager::Instance().Subscribe(TelemetryNames::kEventSessionSet, spy);
    Post("EVENT_SAVEGAME_LOADED");
    EventManager::Instance().Unsubscribe(TelemetryNames::kEventSessionSet, spy);
    EXPECT_EQ(sessionPosts.posts, 0u) << "opened once: no session is begun again";
    EXPECT_EQ(OpenSessions(), open);

    Post("EVENT_SAVEGAME_UNLOADED");
    EXPECT_FALSE(festivals.IsProgressOpen());
    EXPECT_EQ(festivals.GetUser(), CFestivalManager::kNoUser);
    EXPECT_FALSE(m_engine->tracker->IsOpen("SESSION_QBLIVE_FESTIVALSummer42"));
    EXPECT_FALSE(m_engine->tracker->IsOpen("SESSION_ACT_PROGRESSIONSetA42"));
    // The next load opens it again.
    Post("EVENT_SAVEGAME_LOADED");
    EXPECT_TRUE(festivals.IsProgressOpen());
    // The manager's end closes it too.
    CFestivalManager::Destroy();
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(m_engine->tracker->IsOpen("SESSION_QBLIVE_FESTIVALSummer42"));
}

}  // namespace
