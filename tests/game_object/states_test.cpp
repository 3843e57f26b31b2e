// The top-level states: the default path to the front end, what holds the
// boot in the splash state, and the switches that skip archives.
#include "game/services/game_data.h"
#include "game/session/game_mode_front_end.h"
#include "game/session/game_mode_qb.h"
#include "game/services/game_transitions.h"
#include "game/config/game_config.h"
#include "game/session/player_services.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "render/fade/screen_fade.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>
#include "tests/game_object/game_fixture.h"
#include "tests/flash/kit_fixture.h"
#include "game/payload/ui_payloads.h"

namespace {
class GameStates : public GameFixture {};

TEST_F(GameStates, TheDefaultPathGoesFromTheIntroThroughTheSplashToTheFrontEnd) {
    m_host->splash = 0;  // the splash shows until the test ends it
    CGame& game = Booted();
    EXPECT_EQ(game.GetGameState(), CGame::STATE_NONE);
    game.Update(1.0f / 60);
    EXPECT_EQ(game.GetGameState(), CGame::STATE_INTRO);
    // Intro batches that ended without loading do not hold the intro.
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
    EXPECT_TRUE(Has("movie load Persistent"));
    EXPECT_TRUE(Has("movie load Spinner"));
    EXPECT_TRUE(Has("event EVENT_FE_SPLASH_1_ENTERED"));
    EXPECT_LT(IndexOf("movie load PreFE"), IndexOf("splash start PreFE"));
    EXPECT_LT(IndexOf("splash start PreFE"), IndexOf("hud load common"));
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH_END));
    EXPECT_TRUE(Has("ui boot ready"));
    EXPECT_EQ(game.GetGameModeCount(), 1u) << "the boot's placeholder mode";
    for (u32 i = 0; i < 30; ++i) game.Update(1.0f / 60);
    EXPECT_EQ(game.GetGameState(), CGame::STATE_SPLASH_END) << "waits for the splash";
    m_host->splash = 1;
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    EXPECT_TRUE(Has("movie unload PreFE"));
    EXPECT_LT(IndexOf("movie unload PreFE"), IndexOf("event EVENT_FE_SPLASH_1_EXITED"));
    // The front end's mode goes on top and plays; the placeholder, the
    // first record, is kept and pauses beneath it.
    // Its load ends on the asset thread: give that real time.
    for (u32 i = 0; i < 500; ++i) {
        game.Update(1.0f / 60);
        if (i >= 10 && game.GetGameModeCount() == 2u && std::strcmp(game.GetGameModeState(1), "GAMEMODESTATE_PLAY") == 0)
            break;
        usleep(10000);
    }
    ASSERT_EQ(game.GetGameModeCount(), 2u);
    EXPECT_TRUE(game.GetGameMode(0)->GetTypeInfo()->IsKindOf(CGameModeToBeDeleted::s_TypeInfo.NameHash()));
    EXPECT_TRUE(game.GetGameMode(1)->GetTypeInfo()->IsKindOf(CGameModeFrontEnd::s_TypeInfo.NameHash()));
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PAUSE");
    EXPECT_STREQ(game.GetGameModeState(1), "GAMEMODESTATE_PLAY");
    EXPECT_EQ(game.GetPreviousGameState(), CGame::STATE_SPLASH_END);
}

TEST_F(GameStates, TheBootWaitsInTheSplashStateWhileTheHUDArchiveLoads) {
    m_host->hud.state = CAssetManager::STATE_SUBMITTED;
    m_host->splash = 0;
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
    for (u32 i = 0; i < 120; ++i) game.Update(1.0f / 60);
    EXPECT_EQ(game.GetGameState(), CGame::STATE_SPLASH);
    EXPECT_FALSE(Has("ui boot ready"));
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    WaitForTheGamesArchives(game);
    m_host->hud.state = CAssetManager::STATE_LOADED;
    EXPECT_TRUE(RunTo(CGame::STATE_SPLASH_END, 3));
}

TEST_F(GameStates, AHUDArchiveThatNeverLoadsEndsTheWaitWithADefinedNextState) {
    struct SCase {
        i32 state;
        u32 waits, within;  // frames of 0.5 s
    };
    // Failed: at once. Never finishing: after the wait's limit of 10 s.
    const SCase cases[] = {{CAssetManager::STATE_FAILED, 0, 3}, {CAssetManager::STATE_SUBMITTED, 18, 6}};
    m_host->splash = 0;
    for (const SCase& c : cases) {
        m_host->hud.state = c.state;
        CGame& game = Booted();
        ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
        WaitForTheGamesArchives(game);
        if (c.waits) {
            EXPECT_FALSE(RunTo(CGame::STATE_SPLASH_END, c.waits, 0.5f)) << c.state;
        }
        EXPECT_TRUE(RunTo(CGame::STATE_SPLASH_END, c.within, 0.5f)) << c.state;
        game.Shutdown();
        m_game.Reset();
    }
}

TEST_F(GameStates, SwitchesSkipTheirArchives) {
    struct SCase {
        const char* setting;
        bool persistent, preFE, boot;
    };
    const SCase cases[] = {{nullptr, true, true, true},
                           {"UseLocalPersistentSWF=1", false, true, true},
                           {"SkipSplashScreens=1", true, false, true},
                           {"BootToFEM=0", true, false, true},
                           {"LoadXMLFromFAR=2", true, true, false}};
    // A HUD archive still loading holds the boot loading, which would
    // release the boot archive once done.
    m_host->hud.state = CAssetManager::STATE_SUBMITTED;
    for (const SCase& c : cases) {
        ConfigOverrides::Clear();
        std::string error;
        if (c.setting) {
            ASSERT_TRUE(ConfigOverrides::Add(c.setting, error)) << error;
        }
        GameConfig::Destroy();
        CGame& game = Booted();
        game.Update(1.0f / 60);
        ASSERT_EQ(game.GetGameState(), CGame::STATE_INTRO);
        EXPECT_EQ(game.GetIntroBatch(0) != nullptr, c.persistent) << (c.setting ? c.setting : "defaults");
        EXPECT_EQ(game.GetIntroBatch(1) != nullptr, c.preFE) << (c.setting ? c.setting : "defaults");
        EXPECT_NE(game.GetIntroBatch(2), nullptr) << "the social-feed translations always load";
        ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
        EXPECT_NE(game.GetGameArchiveBatch(), nullptr);
        EXPECT_EQ(game.GetBootArchiveBatch() != nullptr, c.boot) << (c.setting ? c.setting : "defaults");
        game.Shutdown();
        m_game.Reset();
    }
}

TEST_F(GameStates, ATargetEqualToTheStateChangesNothingUnlessForced) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    m_journal.clear();
    game.SetBootTarget(CGame::STATE_FRONT_END, 0);
    game.UpdateGameState();
    EXPECT_EQ(game.GetPreviousGameState(), CGame::STATE_SPLASH_END);
    game.SetBootTarget(CGame::STATE_FRONT_END, 1);
    game.UpdateGameState();
    EXPECT_EQ(game.GetPreviousGameState(), CGame::STATE_FRONT_END) << "forced: left and entered again";
}

TEST_F(GameStates, TheRebootStateGoesBackToPlayWithThePreviousStateCleared) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    game.SetBootTarget(CGame::STATE_PLAY, 0);
    ASSERT_TRUE(RunTo(CGame::STATE_PLAY, 3));
    game.SetBootTarget(CGame::STATE_REBOOT, 0);
    game.UpdateGameState();
    EXPECT_EQ(game.GetGameState(), CGame::STATE_REBOOT);
    EXPECT_TRUE(Has("event EVENT_GAMEMODE_REBOOT_REQUESTED"));
    EXPECT_EQ(game.GetBootTarget(), CGame::STATE_PLAY);
    game.UpdateGameState();
    EXPECT_EQ(game.GetGameState(), CGame::STATE_PLAY);
    EXPECT_EQ(game.GetPreviousGameState(), -1);
}

TEST_F(GameStates, FrameStatisticsInPlayFollowTheFrameRate) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    game.SetBootTarget(CGame::STATE_PLAY, 0);
    game.Update(1.0f / 60);
    ASSERT_EQ(game.GetGameState(), CGame::STATE_PLAY);
    for (u32 i = 0; i < 40; ++i) {
        game.Update(1.0f / 60);
        usleep(10000);
    }
    EXPECT_GT(game.GetFramesPerSecond(), 0.0f);
    EXPECT_LE(game.GetLowestFps(), game.GetHighestFps());
    EXPECT_GT(game.GetLowestFps(), 0.0f);
}

// The play statistics take the rate the same frame measured: a slow frame
// that closes a rate window is at once the lowest seen.
TEST_F(GameStates, FrameStatisticsInPlayReadTheRateOfTheirOwnFrame) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    game.SetBootTarget(CGame::STATE_PLAY, 0);
    game.Update(1.0f / 60);
    ASSERT_EQ(game.GetGameState(), CGame::STATE_PLAY);
    // The first sleep closes a window of at least 0.3 s; the second, longer
    // one a window of one frame, slower than any before it.
    for (const useconds_t pause : {300000u, 1000000u}) {
        usleep(pause);
        game.Update(1.0f / 60);
    }
    ASSERT_GT(game.GetFramesPerSecond(), 0.0f);
    ASSERT_LT(game.GetFramesPerSecond(), 1.5f);
    EXPECT_EQ(game.GetLowestFps(), game.GetFramesPerSecond());
}

TEST_F(GameStates, ReturnToStartInTheSplashEndStateDoesNothing) {
    CGame& game = Booted();
    m_host->splash = 0;
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH_END));
    ASSERT_NE(game.GetGameData(), nullptr);
    game.GetGameData()->SetLastResetReason(3);
    game.ReturnToStart();
    game.Update(1.0f / 60);
    EXPECT_EQ(game.IsResetRequested(), 0u);
    EXPECT_EQ(game.GetGameState(), CGame::STATE_SPLASH_END);
    EXPECT_EQ(game.GetGameData()->GetLastResetReason(), 3u) << "not even the game data's reset reason";
}

// The game modes' return to the front end, through their services: in play
// the dialogs close, the modes above the first unload and the guide is
// entered at once; it is no return to start (no reset, the save game kept).
TEST_F(GameStates, TheReturnToTheFrontEndInPlayClosesTheDialogsAndUnloadsTheUpperModes) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    game.SetBootTarget(CGame::STATE_PLAY, 0);
    ASSERT_TRUE(RunTo(CGame::STATE_PLAY, 3));
    game.AddGameMode(new CRecordingMode(m_journal, "upper", 1));
    Frames(game, 5);
    const u32 upper = game.GetGameModeCount() - 1;
    ASSERT_GE(upper, 1u);
    ASSERT_STREQ(game.GetGameModeState(upper), "GAMEMODESTATE_PLAY");
    CGameModeBase* first = game.GetGameMode(0);
    m_host->dialogs.open = 2;
    m_journal.clear();
    IGameModeServices::Current().ReturnToFrontEnd();
    EXPECT_TRUE(Has("dialogs close all"));
    EXPECT_EQ(game.GetGameState(), CGame::STATE_CHANNEL_GUIDE);
    Frames(game, 10);
    EXPECT_TRUE(Has("upper destroyed"));
    EXPECT_EQ(game.GetGameMode(0), first) << "the first mode stays";
    EXPECT_EQ(game.IsResetRequested(), 0u) << "not a return to start";
}

// In another state the game only leaves for the guide: no dialog closes.
TEST_F(GameStates, TheReturnToTheFrontEndOutsidePlayLeavesForTheGuide) {
    CGame& game = Booted();
    m_host->splash = 0;
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH_END));
    m_host->dialogs.open = 1;
    m_journal.clear();
    IGameModeServices::Current().ReturnToFrontEnd();
    EXPECT_FALSE(Has("dialogs close all"));
    EXPECT_EQ(game.GetGameState(), CGame::STATE_FRONT_END);
    EXPECT_EQ(m_host->dialogs.open, 1u);
    game.Update(1.0f / 60);
    EXPECT_EQ(game.IsResetRequested(), 0u);
}
}  // namespace

namespace {
// A persistent movie that notes the calls the spinner makes of it and of
// the members it hands out.
const char kNotingPersistent[] = R"(
root.calls = '';
var made = 0;
root.AddMember = function (name) {
  var m = root.addChild(new Sprite());
  var id = ++made;
  root.calls += 'add ' + name + ' ' + id + ';';
  m.id = id;
  m.buildConnecting = function (text) { root.calls += 'build ' + id + ' ' + text + ';'; };
  m.connected = function () { root.calls += 'connected ' + id + ';'; };
  return m;
};
root.RemoveMember = function (m) { root.calls += 'remove ' + (m ? m.id : 'none') + ';'; root.removeChild(m); };
)";

struct SScheduledAssetEvents {
    std::vector<std::string> heard;
    void OnHide(u32, u32, u32, uptr) { heard.push_back("hide"); }
    void OnShow(u32, u32, u32, uptr) { heard.push_back("show"); }
};

// The persistent movie made from a script, through the kit's loader, with
// the loader and definition it lives on; no movie when it does not load.
struct SPersistentMovie {
    FlashKit::Ptr<FlashKit::Loader> loader;
    FlashKit::Ptr<FlashKit::MovieDef> def;
    FlashKit::Ptr<FlashKit::Movie> movie;
};
SPersistentMovie LoadPersistentMovie(const char* script) {
    SPersistentMovie m;
    m.loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
    auto* opener = new flashtest::MapOpener();
    opener->files["Flash/Output/Persistent.swf"] = flashtest::MakeMovie(script);
    m.loader->SetFileOpener(opener);
    opener->Release();
    m.def = FlashKit::Ptr<FlashKit::MovieDef>::Adopt(m.loader->CreateMovie("Flash/Output/Persistent.swf"));
    EXPECT_TRUE(m.def) << m.loader->GetLastError();
    if (m.def) m.movie = FlashKit::Ptr<FlashKit::Movie>::Adopt(m.def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true));
    return m;
}
// What the movie's script noted of the calls it was given.
std::string NotedCalls(FlashKit::Movie* movie) {
    FlashKit::Value v;
    movie->GetVariable(&v, "_root.calls");
    return std::string(v.GetString());
}

TEST_F(GameStates, TheSpinnerIsAMemberOfThePersistentMovieBuiltOncePerShowing) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
    EXPECT_EQ(game.GetSpinnerRecord().spinnerMovie, 7);
    EXPECT_EQ(game.GetSpinnerRecord().persistentMovie, 3);
    EXPECT_EQ(game.GetSpinnerRecord().flags, 0u);

    std::unique_ptr<u8[]> block(new (std::align_val_t(16)) u8[16u << 20]);
    ASSERT_TRUE(FlashKit::InitSystem(block.get(), 16u << 20));
    {
        const SPersistentMovie persistent = LoadPersistentMovie(kNotingPersistent);
        ASSERT_TRUE(persistent.movie);
        FlashKit::Movie* movie = persistent.movie.Get();
        m_host->flash.movies[3] = movie;
        const auto calls = [&] { return NotedCalls(movie); };

        SScheduledAssetEvents assets;
        EventManager& events = EventManager::Instance();
        events.Subscribe("EVENT_SCHEDULED_ASSET_HIDE", EventDelegate(&assets, &SScheduledAssetEvents::OnHide));
        events.Subscribe("EVENT_SCHEDULED_ASSET_SHOW", EventDelegate(&assets, &SScheduledAssetEvents::OnShow));
        const auto show = [&](const char* text) {
            CEventDataSpinnerShow payload;
            payload.m_szText.Assign(text);
            events.Post(CEventName("EVENT_SPINNER_SHOW_REQUESTED"), SEventArg::Payload(&payload, kEventArgPayload2));
            events.Dispatch();
        };
        const auto hide = [&] {
            events.Post(CEventName("EVENT_SPINNER_HIDE_REQUESTED"), EventArgNone);
            events.Dispatch();
        };
        // A hide while none shows asks nothing of the movie.
        hide();
        EXPECT_EQ(calls(), "");
        // A second show while shown keeps the first text.
        show("STR_CONNECTING");
        EXPECT_EQ(game.GetSpinnerRecord().flags & 1u, 1u);
        show("STR_BUFFERING");
        EXPECT_EQ(calls(), "add _root.mySpinner 1;build 1 STR_CONNECTING;");
        EXPECT_TRUE(game.GetSpinnerRecord().member.IsDisplayObject());
        hide();
        EXPECT_EQ(game.GetSpinnerRecord().flags & 1u, 0u);
        EXPECT_FALSE(game.GetSpinnerRecord().member.IsSet());
        // Shown again: a fresh member, removed in its turn.
        show("STR_BUFFERING");
        hide();
        EXPECT_EQ(calls(),
                  "add _root.mySpinner 1;build 1 STR_CONNECTING;connected 1;remove 1;"
                  "add _root.mySpinner 2;build 2 STR_BUFFERING;connected 2;remove 2;");
        // Every request, whatever it did, tells the scheduled assets.
        EXPECT_EQ(assets.heard, (std::vector<std::string>{"show", "hide", "hide", "show", "hide", "show"}));

        // After the shutdown the game hears them no more, and holds no member.
        show("STR_CONNECTING");
        game.Shutdown();
        EXPECT_FALSE(game.GetSpinnerRecord().member.IsSet());
        const std::string before = calls();
        show("STR_CONNECTING");
        hide();
        EXPECT_EQ(calls(), before);
        events.Unsubscribe("EVENT_SCHEDULED_ASSET_HIDE", EventDelegate(&assets, &SScheduledAssetEvents::OnHide));
        events.Unsubscribe("EVENT_SCHEDULED_ASSET_SHOW", EventDelegate(&assets, &SScheduledAssetEvents::OnShow));
        m_host->flash.movies.clear();
    }
    FlashKit::ShutdownSystem();
}

// The save indicator is a member of the persistent movie too: added and
// shown once per showing, hidden and removed when the reasons are gone.
const char kNotingSavePersistent[] = R"(
root.calls = '';
var made = 0;
root.AddMember = function (name) {
  var m = root.addChild(new Sprite());
  var id = ++made;
  root.calls += 'add ' + name + ' ' + id + ';';
  m.id = id;
  return m;
};
root.RemoveMember = function (m) { root.calls += 'remove ' + (m ? m.id : 'none') + ';'; root.removeChild(m); };
root.showSave = function (kind) { root.calls += 'show ' + kind + ';'; };
root.hideSave = function () { root.calls += 'hide;'; };
)";

TEST_F(GameStates, TheSaveIndicatorIsAMemberOfThePersistentMovieShownWhileAReasonHolds) {
    CGame& game = Booted();
    ASSERT_NE(game.GetTransitions(), nullptr);
    // Before the persistent movie exists a showing asks nothing of any movie.
    game.ShowSaveIndicator(2);
    game.GetTransitions()->ClearSaveIndicatorReasons(2);
    game.GetTransitions()->UpdateSaveIndicator(false);
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
    std::unique_ptr<u8[]> block(new (std::align_val_t(16)) u8[16u << 20]);
    ASSERT_TRUE(FlashKit::InitSystem(block.get(), 16u << 20));
    {
        const SPersistentMovie persistent = LoadPersistentMovie(kNotingSavePersistent);
        ASSERT_TRUE(persistent.movie);
        FlashKit::Movie* movie = persistent.movie.Get();
        m_host->flash.movies[game.GetSpinnerRecord().persistentMovie] = movie;
        const auto calls = [&] { return NotedCalls(movie); };
        game.ShowSaveIndicator(2);
        game.ShowSaveIndicator(4);
        EXPECT_EQ(calls(), "add _root.mySaveSpinner 1;show 0;") << "once per showing";
        game.GetTransitions()->ClearSaveIndicatorReasons(2);
        game.GetTransitions()->UpdateSaveIndicator(false);
        EXPECT_EQ(calls(), "add _root.mySaveSpinner 1;show 0;") << "a reason still holds";
        game.GetTransitions()->ClearSaveIndicatorReasons(4);
        game.GetTransitions()->UpdateSaveIndicator(false);
        EXPECT_EQ(calls(), "add _root.mySaveSpinner 1;show 0;hide;remove 1;");
        game.Shutdown();
        m_host->flash.movies.clear();
    }
    FlashKit::ShutdownSystem();
}

TEST_F(GameStates, ChannelPlayStartPreparesAndStartsChannelPlayThenEntersPlay) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr);
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, CPlayerServices::kNoUser);
    CPlayer* third = players->AddPlayer(2, 1u << kRoleGuitar, CPlayerServices::kNoUser);
    ASSERT_TRUE(first && third && first->GetPerformance() && third->GetPerformance());
    game.SetBootTarget(CGame::STATE_CHANNEL_START, 0);
    ASSERT_TRUE(RunTo(CGame::STATE_PLAY, 5));
    EXPECT_EQ(game.GetPreviousGameState(), CGame::STATE_CHANNEL_START);
    // Every player starts the channel play afresh.
    EXPECT_EQ(first->GetPerformance()->m_uResets, 1u);
    EXPECT_EQ(third->GetPerformance()->m_uResets, 1u);
    ASSERT_NE(IndexOf("ui channel prepare 0"), size_t(-1));
    EXPECT_LT(IndexOf("ui channel prepare 0"), IndexOf("ui channel start"));
}

// A step that ends by asking for the next state runs once, even while a
// screen fade holds that change: the channel play is started once (its
// start makes the channel mode) and the intro's movies are loaded once.
TEST_F(GameStates, AStepWhoseChangeAFadeHoldsDoesNotRunAgain) {
    struct SCase {
        const char* what;
        bool fromFrontEnd;  // else the intro, the first state after the boot
        i32 held;
        const char* once;
        i32 next;
    };
    const SCase cases[] = {
        {"channel-play start", true, CGame::STATE_CHANNEL_START, "ui channel start", CGame::STATE_PLAY},
        {"intro", false, CGame::STATE_INTRO, "movie load Persistent", CGame::STATE_SPLASH},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_journal.clear();
        CGame& game = Booted();
        if (c.fromFrontEnd) {
            ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
            game.SetBootTarget(c.held, 0);
        }
        game.Update(1.0f / 60);
        ASSERT_EQ(game.GetGameState(), c.held);
        ASSERT_TRUE(StartAFadeThatHoldsTheChange());
        Frames(game, 100);  // the intro's batches end on the asset thread meanwhile
        EXPECT_EQ(game.GetGameState(), c.held) << "the fade holds the change";
        CScreenFade::DestroyInstance();
        EXPECT_TRUE(RunTo(c.next, 3));
        size_t count = 0;
        for (const auto& e : m_journal) count += e == c.once;
        EXPECT_EQ(count, 1u);
        game.Shutdown();
        m_game.Reset();
    }
}
}  // namespace

#include "game/config/game_type_requirements.h"
#include "game/config/setlists.h"

namespace {
TEST_F(GameStates, TheBootConfigurationStepReadsTheSetListsAndGameTypeRequirements) {
    WriteFile("Audio/AudioTracks/Setlists.xml",
              "<Setlists><Class Type=\"CLiveSetlist\"><Property Name=\"ID\">Opening</Property>"
              "<Property Name=\"Tracks\"><Value>first</Value><Value>second</Value></Property></Class>"
              "<Class Type=\"CLiveSetlist\"><Property Name=\"ID\">Encore</Property>"
              "<Property Name=\"Tracks\"><Value>third</Value></Property></Class></Setlists>");
    CGame& game = Booted();
    EXPECT_EQ(game.GetSetlists(), nullptr) << "read with the boot configurations, not at the boot";
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    ASSERT_NE(game.GetSetlists(), nullptr);
    ASSERT_EQ(game.GetSetlists()->Count(), 2u);
    const CLiveSetlist* encore = game.GetSetlists()->FindSetlist("encore");
    ASSERT_NE(encore, nullptr);
    ASSERT_EQ(encore->GetTrackNames().Count(), 1u);
    EXPECT_STREQ(encore->GetTrackNames()[0].text, "third");
    EXPECT_NE(game.GetGameTypeRequirements(), nullptr) << "made even without its file";
    game.Shutdown();
    EXPECT_EQ(game.GetSetlists(), nullptr);
}
// With no services installed by the composition root, a game mode's guide,
// save spinner and sign-in question reach the game object itself.
TEST_F(GameStates, WithoutInstalledServicesTheModesReachTheGamesGuideSaveIndicatorAndSignInRule) {
    CGame& game = Booted();
    IGameModeServices& services = IGameModeServices::Current();
    ASSERT_NE(game.GetTransitions(), nullptr);
    services.ShowSaveSpinner(2);
    EXPECT_EQ(game.GetTransitions()->GetSaveIndicatorReasons(), 2u);
    EXPECT_TRUE(game.GetTransitions()->GetSaveIndicator().IsShown());
    for (const i32 use : {1, 0}) {
        GameConfig::Get()->UseGameCenter = use;
        EXPECT_EQ(services.IsGameCenterSignInAllowed(), use != 0) << "UseGameCenter " << use;
    }
    // Not in the front end: the guide is opened at once without a fade.
    ASSERT_NE(game.GetGameState(), CGame::STATE_FRONT_END);
    services.OpenGuide(0);
    EXPECT_EQ(game.GetGameState(), CGame::STATE_FRONT_END);
    game.Shutdown();
}

// The guide asked for again while the game waits behind the first request's
// fade (the game has taken that request over by then) starts no second
// fade: the first goes on where it is.
TEST_F(GameStates, TheGuideAskedAgainWhileItsFadeRunsStartsNoSecondFade) {
    CGame& game = Booted();
    CGameTransitions* transitions = game.GetTransitions();
    ASSERT_NE(transitions, nullptr);
    CScreenFade* fade = CScreenFade::CreateInstance();
    ASSERT_NE(game.GetGameState(), CGame::STATE_FRONT_END);
    transitions->OpenGuide(true);
    ASSERT_TRUE(fade->IsFading());
    game.Update(1.0f / 60);
    ASSERT_EQ(game.GetBootTarget(), CGame::STATE_FRONT_END) << "taken over, waiting for the fade";
    ASSERT_NE(game.GetGameState(), CGame::STATE_FRONT_END);
    fade->Update(0.65f);  // past its delay, part of the way
    const f32 progress = fade->GetProgress();
    ASSERT_GT(progress, 0.0f);
    transitions->OpenGuide(true);
    EXPECT_EQ(fade->GetProgress(), progress) << "the fade under way is not started again";
    EXPECT_EQ(game.GetBootTarget(), CGame::STATE_FRONT_END);
    CScreenFade::DestroyInstance();
    game.Shutdown();
}

// The placeholder is a mode of the game's own: its shutdown unloads only
// the front-end movies that are there, and it restarts as a fresh copy.
TEST_F(GameStates, ThePlaceholderModeUnloadsOnlyTheFrontEndMoviesThatAreLoaded) {
    struct SMovies final : IGameModeServices {
        bool IsMovieLoaded(const char* movie) override { return loaded.count(movie) != 0; }
        std::set<std::string> loaded;
    } services;
    IGameModeServices::Install(&services);
    Booted();
    struct SCase {
        std::set<std::string> loaded;
        std::vector<std::string> unloaded;
    } cases[] = {
        {{"Onboarding"}, {"movie unload Onboarding"}},
        {{"FrontEnd", "Onboarding"}, {"movie unload FrontEnd", "movie unload Onboarding"}},
        {{}, {}},
    };
    for (const SCase& c : cases) {
        services.loaded = c.loaded;
        CGameModeToBeDeleted mode;
        m_journal.clear();
        mode.Shutdown();
        std::vector<std::string> unloaded;
        for (const std::string& e : m_journal)
            if (e.rfind("movie unload ", 0) == 0) unloaded.push_back(e);
        EXPECT_EQ(unloaded, c.unloaded) << c.loaded.size();
    }
    IGameModeServices::Install(nullptr);

    CGameModeToBeDeleted mode;
    EXPECT_TRUE(mode.GetTypeInfo()->IsKindOf(CGameModeQB::s_TypeInfo.NameHash()));
    EXPECT_EQ(mode.GetGameModeId(), -1);
    std::unique_ptr<CGameModeQB> clone(mode.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->GetTypeInfo()->IsKindOf(CGameModeToBeDeleted::s_TypeInfo.NameHash()));
}

TEST_F(GameStates, TheOverlayReadsTheCurrentGameTypesState) {
    CGame& game = MakeGame();
    CGameType_Base* const before = CurrentGameType;
    CGameType_Base type;
    type.SetState(7);
    CurrentGameType = &type;
    SOverlayFacts f = game.OverlayFacts();
    EXPECT_TRUE(f.bHasGameType);
    EXPECT_EQ(f.uGameTypeState, 7u);
    CurrentGameType = nullptr;
    f = game.OverlayFacts();
    EXPECT_FALSE(f.bHasGameType);
    EXPECT_EQ(f.uGameTypeState, 0u);
    CurrentGameType = before;
}
}  // namespace
