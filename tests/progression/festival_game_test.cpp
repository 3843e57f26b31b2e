// The festivals in a booted game: the progress opens for the game's local
// user when the save game has loaded, once, and closes when it unloads.
#include "core/string/paths.h"
#include "storage/asset/asset.h"
#include "progression/setlists/festival_manager.h"
#include "telemetry/sessions/festival_telemetry_bridge.h"
#include "telemetry/sessions/session_context.h"
#include "tests/game_object/game_fixture.h"
#include "tests/game_object/scripted_save_loader.h"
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
    // A booted game that has read the one festival, with the session engine.
    CGame& BootWithTheFestival() {
        WriteFile(kFestivalFile, kFestival);
        CGame& game = Booted();
        game.LoadBootConfigs();
        m_engine = std::make_unique<SFestivalEngine>();
        return game;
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
    CFestivalManager& festivals = CFestivalManager::Instance();
    CGame& game = BootWithTheFestival();
    ASSERT_EQ(festivals.GetFestivalCount(), 1u);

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

// The save game's load opens the progress in its own steps, before its
// announcement reaches anyone; a second load opens nothing again.
TEST_F(FestivalGame, TheSaveGamesLoadOpensTheProgressBeforeItsAnnouncementIsDelivered) {
    CFestivalManager& festivals = CFestivalManager::Instance();
    CGame& game = BootWithTheFestival();
    ASSERT_EQ(festivals.GetFestivalCount(), 1u);
    CScriptedSaveLoader loader;
    game.SetSaveGameLoader(&loader);
    Post("EVENT_USER_SIGNED_IN", SEventArg{kEventArgInteger, 0, 42});
    ASSERT_EQ(game.GetPrimaryUser(), 42);
    ASSERT_FALSE(festivals.IsProgressOpen());

    // Told at the post itself, ahead of every queued delivery.
    struct SAtLoaded {
        const CFestivalManager* festivals;
        u32 seen = 0;
        bool open = false;
        u32 user = 0;
        void On(u32, u32, u32, uptr) {
            ++seen;
            open = festivals->IsProgressOpen();
            user = festivals->GetUser();
        }
    } at{&festivals};
    const EventDelegate spy(&at, &SAtLoaded::On);
    EventManager::Instance().SubscribeEx("EVENT_SAVEGAME_LOADED", spy, 0);
    game.StartSaveGameLoad();
    loader.answer = 0;
    game.Update(1.0f / 60);
    EventManager::Instance().Unsubscribe("EVENT_SAVEGAME_LOADED", spy);
    ASSERT_TRUE(game.IsSaveGameLoaded());
    ASSERT_EQ(at.seen, 1u);
    EXPECT_TRUE(at.open);
    EXPECT_EQ(at.user, 42u);
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(m_engine->tracker->IsOpen("SESSION_QBLIVE_FESTIVALSummer42"));
    EXPECT_TRUE(m_engine->tracker->IsOpen("SESSION_ACT_PROGRESSIONSetA42"));

    struct SCount {
        u32 posts = 0;
        void On(u32, u32, u32, uptr) { ++posts; }
    } sessionPosts;
    const EventDelegate sessions(&sessionPosts, &SCount::On);
    EventManager::Instance().Subscribe(TelemetryNames::kEventSessionSet, sessions);
    const u32 open = OpenSessions();
    game.OnSaveGameLoaded();
    EventManager::Instance().Dispatch();
    EventManager::Instance().Unsubscribe(TelemetryNames::kEventSessionSet, sessions);
    EXPECT_EQ(sessionPosts.posts, 0u) << "bound once: no session is begun again";
    EXPECT_EQ(OpenSessions(), open);
    EXPECT_EQ(festivals.GetUser(), 42u);
    // Its shutdown resets the loader, which ends with this test.
    game.Shutdown();
    m_game.Reset();
}

}  // namespace

// The lookups the menus use, over two festivals of the booted game and the
// game's own set lists.
class FestivalLookups : public FestivalGame {
protected:
    // The start-up reads this file first.
    static constexpr const char* kFirstFile = "UI/ViredArozaz/DezuDedOvuzu.xml";
    CGame& BootWithFestivals() {
        CFestivalManager::Instance();  // installed for the game before it boots
        WriteFile(kFirstFile,
                  "<Festival><Class Type=\"CFestival\"><Property Name=\"Name\">Summer Fest</Property></Class>"
                  "<Class Type=\"CAct\"><Property Name=\"Setlist\">Opening Act</Property></Class>"
                  "<Class Type=\"CAct\"><Property Name=\"Setlist\">Closing Act</Property></Class></Festival>");
        WriteFile(kFestivalFile,
                  "<Festival><Class Type=\"CFestival\"><Property Name=\"Name\">Winter Fest</Property></Class>"
                  "<Class Type=\"CAct\"><Property Name=\"Setlist\">Frost Act</Property></Class></Festival>");
        // Two set lists of one name: the first is the act's.
        WriteFile("Audio/AudioTracks/Setlists.xml",
                  "<Setlists>"
                  "<Class Type=\"CLiveSetlist\"><Property Name=\"ID\">Opening Act</Property><Property Name=\"Tracks\">"
                  "<Value>SongOne</Value><Value>SongTwo</Value></Property></Class>"
                  "<Class Type=\"CLiveSetlist\"><Property Name=\"ID\">closing act</Property><Property Name=\"Tracks\">"
                  "<Value>SongThree</Value></Property></Class>"
                  "<Class Type=\"CLiveSetlist\"><Property Name=\"ID\">Closing Act</Property><Property Name=\"Tracks\">"
                  "<Value>Hidden</Value></Property></Class>"
                  "<Class Type=\"CLiveSetlist\"><Property Name=\"ID\">Frost Act</Property><Property Name=\"Tracks\">"
                  "<Value>SongTwo</Value><Value>Snow</Value></Property></Class>"
                  "</Setlists>");
        CGame& game = Booted();
        game.LoadBootConfigs();
        EXPECT_EQ(CFestivalManager::Instance().GetFestivalCount(), 2u);
        return game;
    }
    static const char* ActName(const CAct* act) { return act ? act->m_szSetlist.c_str() : "null"; }
    static const char* FestivalName(const CFestival* f) { return f ? f->m_szName.c_str() : "null"; }
};

TEST_F(FestivalLookups, WithNoFestivalLoadedEveryLookupFindsNothing) {
    IFestivalManager* festivals = &CFestivalManager::Instance();
    ASSERT_EQ(festivals->GetFestivalCount(), 0u);
    EXPECT_EQ(festivals->FindFestivalByName("Summer Fest"), nullptr);
    EXPECT_EQ(festivals->FindFestivalByName(nullptr), nullptr);
    EXPECT_EQ(festivals->FindActByName("Opening Act"), nullptr);
    EXPECT_EQ(festivals->FindActByName(""), nullptr);
    EXPECT_EQ(festivals->FindActOfTrack("SongOne"), nullptr);
    EXPECT_EQ(festivals->FindFestivalOfAct(nullptr), nullptr);
    EXPECT_EQ(festivals->GetUnlockedActCount(), 0u);
    EXPECT_EQ(festivals->GetUnlockedAct(0), nullptr);
}

TEST_F(FestivalLookups, NamesMatchWithoutRegardToCaseThroughTheInterfaceTheMenusUse) {
    BootWithFestivals();
    IFestivalManager* festivals = FestivalAccess::Get();
    ASSERT_NE(festivals, nullptr);
    struct SCase {
        const char* query;
        const char* festival;  // found by FindFestivalByName
        const char* act;       // found by FindActByName
    } cases[] = {
        {"Summer Fest", "Summer Fest", "null"},
        {"WINTER FEST", "Winter Fest", "null"},
        {"OPENING ACT", "null", "Opening Act"},
        {"frost act", "null", "Frost Act"},
        {"Frost", "null", "null"},
        {"", "null", "null"},
    };
    for (const SCase& c : cases) {
        EXPECT_STREQ(FestivalName(festivals->FindFestivalByName(c.query)), c.festival) << c.query;
        EXPECT_STREQ(ActName(festivals->FindActByName(c.query)), c.act) << c.query;
    }
    CAct* frost = festivals->FindActByName("Frost Act");
    EXPECT_STREQ(FestivalName(festivals->FindFestivalOfAct(frost)), "Winter Fest");
    CAct stranger;
    EXPECT_EQ(festivals->FindFestivalOfAct(&stranger), nullptr) << "an act no festival holds";
}

TEST_F(FestivalLookups, ATrackFindsTheFirstActWhoseFirstSetListOfItsNameHasIt) {
    BootWithFestivals();
    IFestivalManager* festivals = FestivalAccess::Get();
    ASSERT_NE(festivals, nullptr);
    struct SCase {
        const char* track;
        const char* act;
    } cases[] = {
        {"SongOne", "Opening Act"},
        {"songtwo", "Opening Act"},  // in both festivals: the first festival's act
        {"SongThree", "Closing Act"},  // the first set list of the name, letter case ignored
        {"Hidden", "null"},            // only in a later set list of the act's name
        {"Snow", "Frost Act"},
        {"Nowhere", "null"},
        {nullptr, "null"},
    };
    for (const SCase& c : cases) EXPECT_STREQ(ActName(festivals->FindActOfTrack(c.track)), c.act) << (c.track ? c.track : "null");
}

TEST_F(FestivalLookups, TheUnlockedListHoldsFourDistinctActsUntilTheMenuClearsIt) {
    BootWithFestivals();
    CFestivalManager& manager = CFestivalManager::Instance();
    IFestivalManager* festivals = &manager;
    const u32 opening = CFestivalManager::ActId(*festivals->FindActByName("Opening Act"));
    for (u32 id : {opening, opening, 11u, 12u, 13u, 14u}) {
        EventManager::Instance().Post(CEventName("EVENT_FESTIVAL_ACT_UNLOCKED"), SEventArg{kEventArgInteger, 0, id});
        EventManager::Instance().Dispatch();
    }
    ASSERT_EQ(festivals->GetUnlockedActCount(), 4u) << "the repeat is listed once, the fifth act dropped";
    EXPECT_EQ(manager.GetUnlockedActId(3), 13u);
    EXPECT_STREQ(ActName(festivals->GetUnlockedAct(0)), "Opening Act");
    EXPECT_EQ(festivals->GetUnlockedAct(1), nullptr) << "an id of no held act";
    festivals->ClearUnlockedActs();
    EXPECT_EQ(festivals->GetUnlockedActCount(), 0u);
}

TEST(FindSlotIndex, FindsTheFirstEntryInUseOrMinusOne) {
    CFixedArray<u32, 4> users;
    EXPECT_EQ(FindSlotIndex(users, 0u), -1) << "an empty array";
    users.PushBack(7);
    users.PushBack(9);
    users.PushBack(7);
    EXPECT_EQ(FindSlotIndex(users, 7u), 0);
    EXPECT_EQ(FindSlotIndex(users, 9u), 1);
    EXPECT_EQ(FindSlotIndex(users, 0u), -1) << "the unused entries are zero and never match";
    users.PushBack(5);
    EXPECT_EQ(FindSlotIndex(users, 5u), 3);
}

TEST(LiveSetlist, DestroyingASetListFreesItsReadTracksAndItsNames) {
    // Run under the leak checker: every entry and both buffers are freed.
    auto* setlist = new CLiveSetlist();
    for (const char* t : {"one", "two", "three"}) setlist->m_aTracks.PushBack(CHeapString(t));
    auto* built = new CLiveSetlist();
    for (const char* t : {"four", "five"}) built->m_aTracks.PushBack(CHeapString(t));
    built->BuildTrackNames();
    EXPECT_EQ(built->GetTrackNames().Count(), 2u);
    IObject* object = setlist;
    delete object;  // through the base, as the set-list table frees them
    delete built;
}
