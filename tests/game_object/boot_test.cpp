// The boot as a journal: its steps in order, the UI file the device kind
// chooses, a UI that fails to load, the data version and the fonts.
#include "core/log/log.h"
#include "game/chart/chart_asset_handlers.h"
#include "game/services/game_language.h"
#include "core/service/service_registry.h"
#include "game/config/track_listing.h"
#include "game/session/player_services.h"
#include "game/session/game_mode_qb.h"
#include "game/session/players.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/util/game_utils.h"
#include "game/payload/content_data.h"
#include "game/services/game_data.h"
#include "game/stage/stage_game_mode.h"
#include "progression/setlists/festival_manager.h"

#include <cstring>
#include <random>
#include "tests/game_object/game_fixture.h"

namespace {
i32 g_idiom = 0;
bool g_external = false;
i32 Idiom() { return g_idiom; }
bool External() { return g_external; }

void SetDevice(i32 idiom, bool external) {
    g_idiom = idiom;
    g_external = external;
    SPlatformShell shell;
    shell.getUserInterfaceIdiom = &Idiom;
    shell.isExternalDisplayActive = &External;
    Platform::SetShell(shell);
}

class GameBoot : public GameFixture {
protected:
    // A boot under these configuration overrides alone.
    CGame& BootedWith(std::initializer_list<const char*> overrides) {
        ConfigOverrides::Clear();
        std::string error;
        for (const char* o : overrides) EXPECT_TRUE(ConfigOverrides::Add(o, error)) << error;
        GameConfig::Destroy();
        return Booted();
    }
};

TEST_F(GameBoot, StepsRunInTheirOrderAndTheHostIsCalledBetweenThem) {
    CGame& game = MakeGame();
    EXPECT_EQ(CGame::GetInstance(), nullptr) << "no instance before the boot";
    EXPECT_EQ(game.GetFrameCount(), 0u);
    EXPECT_EQ(game.GetAccumulatedSeconds(), 0.0);
    EXPECT_EQ(game.GetFramesPerSecond(), 0.0f);
    ASSERT_EQ(game.Boot(), 1u);
    EXPECT_EQ(CGame::GetInstance(), &game);
    const std::vector<std::string> expected = {
        "instance",       "render hook",   "seeds",          "language",       "user ports",
        "asset handlers", "configurations", "orientation",   "content kinds",  "HUD system",     "compose layer",
        "scene layers",   "particles",     "features",       "game audio",     "string table",   "header status",
        "flash layers",   "reset subscriptions", "game UI",  "media player",   "languages",      "calibration",    "cache script",   "storage",        "cache policy",   "configuration downloads",
        "track audio key",
        "control maps",   "screen fade",   "data version",   "fade targets",   "track listing",  "fonts",
        "player setup",   "boot target",   "dialog manager", "frame rate",     "users",
        "handlers",       "achievements",  "in-game panels", "player cards", "channel panels", "complete"};
    std::vector<std::string> ran;
    for (u32 i = 0; i < game.GetBootStepCount(); ++i) ran.push_back(game.GetBootStep(i).name);
    EXPECT_EQ(ran, expected);
    // The movie manager is set up before the game UI loads, and the UI's
    // layer only after it loaded.
    ASSERT_NE(IndexOf("flash init"), size_t(-1));
    EXPECT_LT(IndexOf("flash init"), IndexOf("flash visible 1"));
    EXPECT_LT(IndexOf("flash sound 103"), IndexOf("ui load UI_Phone/GameUI.xml"));
    EXPECT_EQ(IndexOf("ui load UI_Phone/GameUI.xml") + 1, IndexOf("ui layer"));
    EXPECT_TRUE(game.IsBootComplete());
    EXPECT_EQ(game.GetBootTarget(), CGame::STATE_INTRO);
    EXPECT_STREQ(game.GetLanguageCode(), "en");
    EXPECT_EQ(game.GetAwardIdCount(), 17u);
    EXPECT_STREQ(game.GetAwardId(16), "ACHIEVE_COMPLETE_ILIKETOWATCH");
    game.Shutdown();
    EXPECT_EQ(CGame::GetInstance(), nullptr) << "the shutdown clears the instance";
}

// The boot gives the asset manager its png and chart handlers and the
// shutdown takes them back; an extension another handler holds already
// keeps that handler.
TEST_F(GameBoot, TheBootRegistersThePngAndChartHandlersAndTheShutdownTakesThemOff) {
    struct SCase {
        const char* path;
        bool (*isTheGames)(CAssetHandler*);
    };
    const SCase cases[] = {
        {"art/image.png", [](CAssetHandler* h) { return dynamic_cast<CPngAssetHandler*>(h) != nullptr; }},
        {"songs/chart.xmk", [](CAssetHandler* h) { return dynamic_cast<CXMKAssetHandler*>(h) != nullptr; }},
    };
    CAssetHandler* before[2];
    for (u32 i = 0; i < 2; ++i) before[i] = CAssetManager::ChooseHandler(cases[i].path);
    CGame& game = Booted();
    for (u32 i = 0; i < 2; ++i) {
        CAssetHandler* h = CAssetManager::ChooseHandler(cases[i].path);
        ASSERT_NE(h, nullptr) << cases[i].path;
        EXPECT_TRUE(cases[i].isTheGames(h)) << cases[i].path;
        if (before[i]) {
            EXPECT_EQ(h, before[i]) << "the handler that was there stays";
        }
    }
    game.Shutdown();
    for (u32 i = 0; i < 2; ++i) EXPECT_EQ(CAssetManager::ChooseHandler(cases[i].path), before[i]) << cases[i].path;
    // A second boot registers them again.
    CGame& again = Booted();
    EXPECT_NE(CAssetManager::ChooseHandler(cases[0].path), nullptr);
    again.Shutdown();
}

TEST_F(GameBoot, TheBootSeedsTheGamesThreeGenerators) {
    for (u32 g = 0; g < GameUtils::kRandomGenerators; ++g) GameUtils::SeedRandom(g, 5489);
    Booted();
    // Generators 1 and 2 start the same sequence on every boot.
    const struct {
        u32 generator, seed;
    } cases[] = {{1, 75745360}, {2, 0}};
    for (const auto& c : cases) {
        std::mt19937 reference(c.seed);
        const u32 first = reference();
        EXPECT_EQ(GameUtils::RandomUInt32(c.generator), first) << c.generator;
        const u32 second = reference();
        EXPECT_EQ(GameUtils::RandomUInt32(c.generator), second) << c.generator;
    }
    std::mt19937 before(5489);
    EXPECT_NE(GameUtils::RandomUInt32(0), before()) << "generator 0 is seeded from the clock";
}

TEST_F(GameBoot, TheDeviceKindChoosesTheUIFile) {
    struct SCase {
        i32 idiom;
        bool external;
        const char* file;
    };
    const SCase cases[] = {{0, false, "UI_Phone/GameUI.xml"},  {1, false, "UI_Tablet/GameUI.xml"},
                           {-1, false, "UI/GameUI.xml"},       {0, true, "UI_Console/GameUI.xml"},
                           {1, true, "UI_Console/GameUI.xml"}, {2, true, "UI_Console/GameUITV.xml"}};
    for (const SCase& c : cases) {
        SetDevice(c.idiom, c.external);
        m_journal.clear();
        CGame& game = Booted();
        EXPECT_TRUE(Has(std::string("ui load ") + c.file)) << c.file;
        game.Shutdown();
        m_game.Reset();
    }
}

TEST_F(GameBoot, AUIThatFailsToLoadEndsTheBootThere) {
    m_host->uiLoads = false;
    CGame& game = MakeGame();
    EXPECT_EQ(game.Initialise(nullptr), 0u) << "the engine's call answers the boot's result";
    EXPECT_EQ(std::string(game.GetBootStep(game.GetBootStepCount() - 1).name), "game UI");
    EXPECT_FALSE(game.IsBootComplete());
    EXPECT_EQ(game.GetGameUI(), nullptr);
    EXPECT_TRUE(Has("ui delete")) << "the UI that did not load is not kept";
    const char* file = nullptr;
    const char* problem = nullptr;
    EXPECT_TRUE(game.GetStartupProblem(file, problem));
}

TEST_F(GameBoot, TheDataVersionHoldsElevenCharactersOfTheWatermark) {
    struct SCase {
        const char* text;
        const char* version;
        u32 number;
    };
    const SCase cases[] = {{"4711", "4711", 4711}, {"123456789012345678", "12345678901", 3755744309u}, {"", "", 0}};
    for (const SCase& c : cases) {
        WriteFile("watermark.txt", c.text);
        CGame& game = Booted();
        EXPECT_STREQ(game.GetDataVersion(), c.version);
        EXPECT_EQ(game.GetDataVersionNumber(), c.number);
        // Listed with the program's versions once, with the latest boot's text.
        u32 listed = 0;
        for (auto it = MiddlewareVersionsBegin(); it != MiddlewareVersionsEnd(); ++it)
            if ((*it).name && !std::strcmp((*it).name, "Data CL")) {
                ++listed;
                EXPECT_STREQ((*it).version, c.version);
            }
        EXPECT_EQ(listed, 1u) << c.text;
        game.Shutdown();
        m_game.Reset();
    }
    std::filesystem::remove(std::filesystem::path(m_dir) / "watermark.txt");
    CGame& game = Booted();
    EXPECT_STREQ(game.GetDataVersion(), "") << "a missing file leaves the version empty";
}

TEST_F(GameBoot, EitherMissingDefaultFontIsRepairedFromTheOther) {
    const std::string font = "info face=x size=16\ncommon lineHeight=16 base=12 scaleW=64 scaleH=64 pages=1\n";
    struct SCase {
        bool first, second;
        int expect;  // 0 none, 1 the first, 2 the second
    };
    const SCase cases[] = {{true, true, 1}, {false, true, 2}, {true, false, 1}, {false, false, 0}};
    for (const SCase& c : cases) {
        std::filesystem::remove_all(std::filesystem::path(m_dir) / "fonts");
        if (c.first) WriteFile("Fonts/AvenirLTSTDMedium.fnt", font);
        if (c.second) WriteFile("Fonts/AvenirLTSTDMedium22.fnt", font);
        CGame& game = Booted();
        CFontManager* fonts = game.GetFontManager();
        ASSERT_NE(fonts, nullptr);
        CBitmapFont* nine = fonts->GetFont(9);
        CBitmapFont* ten = fonts->GetFont(10);
        if (c.expect == 0) {
            EXPECT_EQ(nine, nullptr);
            EXPECT_EQ(ten, nullptr);
        } else {
            ASSERT_NE(nine, nullptr);
            ASSERT_NE(ten, nullptr);
            if (c.first && c.second) {
                EXPECT_NE(nine, ten);
            }
            else EXPECT_EQ(nine, ten) << "both default slots hold the font that loaded";
        }
        for (u32 slot = 1; slot <= CFontManager::kSlots; ++slot)
            if (slot != 10) {
                EXPECT_EQ(fonts->GetFont(slot), nine) << slot;
            }
        EXPECT_EQ(game.GetDefaultFont(), nine);
        game.Shutdown();
        m_game.Reset();
    }
}

TEST_F(GameBoot, OverridesFromTheCommandLineReachTheGameConfiguration) {
    std::string error;
    EXPECT_FALSE(ConfigOverrides::Add("NoSuchKey=1", error));
    EXPECT_NE(error.find("no key 'NoSuchKey'"), std::string::npos) << error;
    EXPECT_FALSE(ConfigOverrides::Add("boottofem=0", error)) << "letter case matters";
    EXPECT_FALSE(ConfigOverrides::Add("BootToFEM", error));
    EXPECT_NE(error.find("KEY=VALUE"), std::string::npos) << error;
    ASSERT_TRUE(ConfigOverrides::Add("BootToFEM=0", error)) << error;
    ASSERT_TRUE(ConfigOverrides::Add("HideScaleform=1", error)) << error;
    EXPECT_EQ(ConfigOverrides::Count(), 2u);
    Booted();
    ASSERT_NE(GameConfig::Get(), nullptr);
    EXPECT_EQ(GameConfig::Get()->BootToFEM, 0);
    EXPECT_TRUE(Has("flash visible 0")) << "HideScaleform hides the movies";
}

// A value the key's field cannot hold is refused as the key is, with what
// it should be: the configuration reader would take "true" as 0.
TEST_F(GameBoot, AnOverrideWhoseValueDoesNotSuitItsKeyIsRefused) {
    const struct {
        const char* assignment;
        bool accepted;
    } cases[] = {
        {"HideScaleform=1", true},
        {"HideScaleform=true", false},
        {"BootToFEM=-1", true},
        {"BootToFEM=", false},
        {"BootToFEM=0x1", false},
        {"BootToFEM=1.5", false},
        {"BootToFEM=99999999999", false},
        {"ScreenMode=4294967295", true},
        {"ScreenMode=4294967296", false},
        {"SplashShowTime=0.25", true},
        {"SplashShowTime=1e3", true},
        {"SplashShowTime=soon", false},
        {"SplashShowTime=", false},
        {"SplashShowTime=nan", false},
        {"SplashShowTime=1e39", false},
        {"SplashShowTime=-3.4e38", true},
        {"DefaultSetlist=Warm-up Set", true},
        {"DefaultSetlist=", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        std::string error;
        EXPECT_EQ(ConfigOverrides::Check(c.assignment, error), c.accepted) << error;
        if (!c.accepted) {
            const std::string key(c.assignment, std::strchr(c.assignment, '=') - c.assignment);
            EXPECT_NE(error.find("'" + key + "' takes "), std::string::npos) << error;
        }
    }
    std::string error;
    EXPECT_FALSE(ConfigOverrides::Check("DefaultSetlist=" + std::string(128, 'a'), error));
    EXPECT_TRUE(ConfigOverrides::Check("DefaultSetlist=" + std::string(127, 'a'), error)) << error;
    EXPECT_FALSE(ConfigOverrides::Add("HideScaleform=yes", error));
    EXPECT_EQ(ConfigOverrides::Count(), 0u) << "a refused value is not stored";
}

// The boot makes the player container beside the screen fade and the
// teardown destroys it; a container made before the boot stays its maker's.
TEST_F(GameBoot, TheBootMakesThePlayerContainerAndTheTeardownDestroysIt) {
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before);
        CGamePlayers* mine = before ? CGamePlayers::Create() : nullptr;
        CGame& game = MakeGame();
        EXPECT_EQ(CGamePlayers::Get(), mine);
        ASSERT_EQ(game.Boot(), 1u);
        ASSERT_NE(CGamePlayers::Get(), nullptr);
        if (before) {
            EXPECT_EQ(CGamePlayers::Get(), mine);
        }
        game.Shutdown();
        m_game.Reset();
        EXPECT_EQ(CGamePlayers::Get(), mine);
        CGamePlayers::Destroy();
    }
}

// Booting straight into a concert, with no front end to choose players,
// the primary user plays guitar in slot 0; a player already there stays.
TEST_F(GameBoot, BootingIntoAConcertMakesSlotZeroAGuitarist) {
    std::string error;
    ASSERT_TRUE(ConfigOverrides::Add("BootToFEM=0", error)) << error;
    ASSERT_TRUE(ConfigOverrides::Add("GameTypeToActivate=0", error)) << error;
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present);
        GameConfig::Destroy();
        CGame& game = Booted();
        CGamePlayers* players = CGamePlayers::Get();
        ASSERT_NE(players, nullptr);
        EXPECT_EQ(players->GetPlayerChecked(0), nullptr);
        if (present) players->AddPlayer(0, 1u << kRoleVocals, CPlayerServices::kNoUser);
        game.StartBootGameModes();
        ASSERT_NE(players->GetPlayerChecked(0), nullptr);
        EXPECT_EQ(players->GetPlayerChecked(0)->HasRole(kRoleGuitar), !present);
        EXPECT_EQ(players->GetPlayerChecked(0)->HasRole(kRoleVocals), present);
        EXPECT_EQ(players->GetRoleCount(kRoleGuitar), present ? 0u : 1u);
        EXPECT_EQ(players->GetPlayerChecked(1), nullptr);
        game.Shutdown();
        m_game.Reset();
    }
}

// A boot into another game type than the concert starts the channel mode
// over the placeholder, onboarding when the configuration says 2; an id
// naming no game type leaves the placeholder alone.
TEST_F(GameBoot, BootingIntoAnotherGameTypeStartsTheChannelModeOnlyForAKnownType) {
    const struct {
        const char* type;
        const char* onboarding;
        u32 modes;
        u8 onboards;
    } cases[] = {
        {"GameTypeToActivate=1", "OnboardingBehaviour=2", 2, 1},
        {"GameTypeToActivate=1", "OnboardingBehaviour=1", 2, 0},
        {"GameTypeToActivate=7", "OnboardingBehaviour=2", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.onboarding);
        CGame& game = BootedWith({"BootToFEM=0", c.type, c.onboarding});
        const u32 before = game.GetGameModeCount();
        game.StartBootGameModes();
        ASSERT_EQ(game.GetGameModeCount(), before + c.modes);
        EXPECT_NE(dynamic_cast<CGameModeToBeDeleted*>(game.GetGameMode(before)), nullptr);
        if (c.modes == 2) {
            auto* channel = dynamic_cast<CGameModeQBTV*>(game.GetGameMode(before + 1));
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->GetOptions().m_bOnboarding, c.onboards);
            EXPECT_EQ(channel->GetOptions().m_bStartedFromFrontEnd, 1);
            EXPECT_EQ(channel->GetOptions().m_bOpenGuideOnFirstChannelChange, 0);
        }
        game.Shutdown();
        m_game.Reset();
    }
    ConfigOverrides::Clear();
}

// The online processor as the registry holds it: it counts the requests to
// connect again.
class CCountingConnection final : public IRegistered, public IOnlineConnection {
public:
    void RequestReconnect() override { ++reconnects; }
    void Disconnect() override {}
    u32 reconnects = 0;
};

// Booting past the front end asks the online processor to connect again,
// once; booting to the front end leaves that to the front end.
TEST_F(GameBoot, BootingPastTheFrontEndLetsTheOnlineProcessorConnectAgain) {
    static const RegistryTypeInfo kProcessor = {"CorventProcessorRef_serviceTypeInfo"};
    for (const char* toFrontEnd : {"BootToFEM=1", "BootToFEM=0"}) {
        SCOPED_TRACE(toFrontEnd);
        std::string error;
        ConfigOverrides::Clear();
        ASSERT_TRUE(ConfigOverrides::Add(toFrontEnd, error)) << error;
        ASSERT_TRUE(ConfigOverrides::Add("GameTypeToActivate=7", error)) << error;
        GameConfig::Destroy();
        CGame& game = Booted();
        ServiceRegistry* registry = ServiceRegistry::Instance();
        ASSERT_NE(registry, nullptr);
        ASSERT_EQ(registry->GetService(kProcessor), nullptr);
        auto* connection = new CCountingConnection();  // the registry's from here
        IRegistered* registered = connection;
        ASSERT_EQ(registry->RegisterService(kProcessor, &registered), 1u);
        game.StartBootGameModes();
        EXPECT_EQ(connection->reconnects, std::strcmp(toFrontEnd, "BootToFEM=0") == 0 ? 1u : 0u);
        game.Shutdown();
        m_game.Reset();
    }
    ConfigOverrides::Clear();
}

// The boot that plays the default track as a quick play keeps that track as
// the start-up track; a boot into a set list, an unknown track or the front
// end keeps none.
TEST_F(GameBoot, AQuickPlayAtBootSetsTheStartUpTrack) {
    const struct {
        const char* setlist;
        const char* track;
        const char* toFrontEnd;
        bool expected;
    } cases[] = {
        {"BootSetlist=0", "DefaultTrack=QBL0002", "BootToFEM=0", true},
        {"BootSetlist=1", "DefaultTrack=QBL0002", "BootToFEM=0", false},
        {"BootSetlist=0", "DefaultTrack=QBL0099", "BootToFEM=0", false},
        {"BootSetlist=0", "DefaultTrack=QBL0002", "BootToFEM=1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setlist) + " " + c.track + " " + c.toFrontEnd);
        CGame& game = BootedWith({"GameTypeToActivate=0", c.setlist, c.track, c.toFrontEnd});
        CTrackListing* listing = TrackListing::Get();
        ASSERT_NE(listing, nullptr);
        ASSERT_TRUE(listing->AddListedTrack("QBL0002"));
        game.SetStartupTrack(listing->FindTrack("QBL0002"));  // a stale choice is replaced
        game.StartBootGameModes();
        EXPECT_EQ(game.IsStartupTrackSet(), c.expected);
        EXPECT_EQ(game.GetStartupTrack(), c.expected ? listing->FindTrack("QBL0002") : nullptr);
        game.Shutdown();
        m_game.Reset();
    }
    ConfigOverrides::Clear();
}

// A festival file of acts over the named set lists.
CFestivalFile* FestivalOf(const std::string& name, const std::vector<std::string>& setlists) {
    std::string text = "<Festival><Class Type=\"CFestival\"><Property Name=\"Name\">" + name + "</Property></Class>";
    for (const std::string& s : setlists)
        text += "<Class Type=\"CAct\"><Property Name=\"Setlist\">" + s + "</Property></Class>";
    text += "</Festival>";
    return LoadFestivalFromBytes(text.data(), u32(text.size()), name.c_str());
}

// The boot into a set list chooses, in the game data, the act of that set
// list (the last festival first, its acts in order) with the festivals
// prepared for the primary user; a set list no act plays leaves none. A
// quick play keeps the track's tutorial flag in the launch and the data.
TEST_F(GameBoot, TheBootRecordsTheActOfItsSetListOrTheTracksTutorialFlag) {
    const struct {
        const char* setlist;
        i32 festival;
        i32 act;
    } cases[] = {
        {"DefaultSetlist=Warm-up Set", 1, 1},  // both hold it: the last festival's
        {"DefaultSetlist=Late Set", 0, 1},
        {"DefaultSetlist=late set", -1, -1},  // names are compared as they are
        {"DefaultSetlist=Nowhere", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setlist);
        // The game's shutdown frees the festivals: read for each boot.
        CFestivalManager::Destroy();
        CFestivalManager& festivals = CFestivalManager::Instance();
        ASSERT_TRUE(festivals.AddFestival(FestivalOf("First", {"Warm-up Set", "Late Set"})));
        ASSERT_TRUE(festivals.AddFestival(FestivalOf("Second", {"Opening", "Warm-up Set"})));
        CFestival* first = festivals.GetFestival(0);
        CFestival* chosen = c.festival < 0 ? nullptr : festivals.GetFestival(u32(c.festival));
        CGame& game = BootedWith({"BootToFEM=0", "GameTypeToActivate=0", "BootSetlist=1", c.setlist});
        EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_IN"), SEventArg{1, 0, 2});
        ASSERT_EQ(game.GetPrimaryUser(), 2);
        CGameData* data = CGameData::Get();
        ASSERT_NE(data, nullptr);
        // A stale choice goes either way.
        game.m_pCurrentFestival = first;
        data->m_pCurrentAct = first->m_aActs[0];
        data->m_bOnboardingSetlist = true;
        festivals.CloseProgress();
        game.StartBootGameModes();
        EXPECT_TRUE(festivals.IsProgressOpen());
        EXPECT_EQ(festivals.GetUser(), 2u);
        EXPECT_EQ(game.m_pCurrentFestival, chosen);
        EXPECT_EQ(data->m_pCurrentAct, chosen ? chosen->m_aActs[u32(c.act)] : nullptr);
        EXPECT_FALSE(data->m_bOnboardingSetlist);
        auto* mode = dynamic_cast<CGameModeViredArozaz*>(game.GetGameMode(game.GetGameModeCount() - 1));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->GetLaunch().m_bTutorial, 0);
        game.Shutdown();
        m_game.Reset();
    }
    for (const u32 tutorial : {0u, 1u, 2u}) {
        SCOPED_TRACE(tutorial);
        CGame& game = BootedWith({"BootToFEM=0", "GameTypeToActivate=0", "BootSetlist=0", "DefaultTrack=QBL0002"});
        CTrackListing* listing = TrackListing::Get();
        ASSERT_NE(listing, nullptr);
        ASSERT_TRUE(listing->AddListedTrack("QBL0002"));
        const_cast<STrackRecord*>(listing->FindTrack("QBL0002"))->tutorialTrack = tutorial;
        CGameData* data = CGameData::Get();
        ASSERT_NE(data, nullptr);
        data->m_bOnboardingSetlist = tutorial != 1;  // the boot writes it either way
        game.StartBootGameModes();
        auto* mode = dynamic_cast<CGameModeViredArozaz*>(game.GetGameMode(game.GetGameModeCount() - 1));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->GetLaunch().m_bTutorial, tutorial == 1 ? 1 : 0);
        EXPECT_EQ(data->m_bOnboardingSetlist, tutorial == 1);
        EXPECT_EQ(data->m_pCurrentAct, nullptr);
        game.Shutdown();
        m_game.Reset();
    }
    ConfigOverrides::Clear();
    CFestivalManager::Destroy();
}
}  // namespace

// The movies translate through the language's own table and are told the
// game's language; the shutdown takes the table back before it goes.
TEST_F(GameBoot, TheMoviePlayerGetsTheLanguagesTableAndCodeUntilTheShutdown) {
    CGame& game = Booted();
    ASSERT_NE(game.GetLanguage(), nullptr);
    EXPECT_EQ(m_host->flash.translator, &game.GetLanguage()->GetStringTable());
    const std::string language = std::string("flash language ") + game.GetLanguage()->GetLanguageCode();
    ASSERT_NE(IndexOf(language), size_t(-1));
    EXPECT_LT(IndexOf("flash init"), IndexOf("flash translator"));
    EXPECT_LT(IndexOf("flash translator"), IndexOf(language));
    game.Shutdown();
    EXPECT_EQ(m_host->flash.translator, nullptr);
    EXPECT_NE(IndexOf("flash translator none"), size_t(-1));
}
