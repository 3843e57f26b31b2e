// The title screen over a booted game with real guitars, the real dialog
// manager and the real online-service processor in the registry, whose
// attempts the online rig makes (nothing else runs it): presses claim
// controllers, the sign-in waits for the connection and the save game, and
// the screen leads on by the player's progress.
#include "core/service/service_registry.h"
#include "tests/game_object/scripted_save_loader.h"
#include "tests/storage/asset_fixture.h"
#include "tests/storage/log_capture.h"
#include "game/config/config_overrides.h"
#include "game/services/game_data.h"
#include "online/corvent_processor.h"
#include "tests/game_object/game_input_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/support/online_rig.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/frontend/splash_menu.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/online_connection_check.h"

#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string rather than an error, which is why Copy()
// checks for emptiness before it writes.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The platform sign-in as the platform processor has it.
class CPlatformLink final : public IOnlineConnectionLink {
public:
    // This link never reports a connection, so a test that needs one gets it from the rig through
    // SetOnline().
    bool IsOnline() override { return false; }
    bool IsBanned() override { return false; }
    bool IsNetworkAvailable() override { return true; }
    bool IsPlatformSignedIn() override { return signedIn; }
    void Connect() override {}
    bool signedIn = false;
};

// Each test gets a booted game, a running online rig and a menu that has not been entered. Tests
// call OnEnter() themselves, after arranging the sign-in, connection and records that the entry
// and later updates should find.
class SplashMenuTest : public GameInputFixture {
protected:
    void SetUp() override {
        GameInputFixture::SetUp();
        std::string error;
        // Added ahead of Booted(), so the setting is already in place for anything that reads it
        // during the boot.
        ASSERT_TRUE(ConfigOverrides::Add("UseGameCenter=1", error)) << error;
        game = &Booted();
        game->SetSaveGameLoader(&loader);
        // A registry that already exists is used as it is. m_registry then stays null, and its
        // reset in TearDown() does nothing.
        if (!ServiceRegistry::Instance()) m_registry = std::make_unique<ServiceRegistry>();
        m_rig = std::make_unique<onlinerig::COnlineRig>();
        // A fatal assertion only returns from the function it is in. The wrapper makes a failed
        // start end SetUp() too, before the processor is fetched.
        ASSERT_NO_FATAL_FAILURE(m_rig->Start(*ServiceRegistry::Instance()));
        online = m_rig->processor();
        OnlineConnection::InstallLink(&link);
        menu = std::make_unique<CSplashMenu>();
        // No menu file is loaded here, so the transitions are added by hand. Pending() searches
        // the same three names, so a new target has to go in both lists.
        for (const char* t : {"MainMenu", "OnboardingHandednessMenu", "StandaloneEULAMenu"}) {
            auto* r = new SMenuReference();
            r->name = HashName(t);
            menu->AddTransition(r);
        }
    }
    // The order matters: the menu goes while the game and the link are still there, and the link,
    // a member of this fixture, is uninstalled before it dies. GoogleTest also runs this after a
    // fatal failure in SetUp(), so the pointers may still be null, which reset() accepts.
    void TearDown() override {
        menu.reset();
        OnlineConnection::InstallLink(nullptr);
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
        // The rig shuts the registry down, which deletes what it holds.
        m_rig.reset();
        m_registry.reset();
        GameInputFixture::TearDown();
    }
    // The sign-in starts a load of its own: it gives up, so that the menu's
    // own start can be seen.
    void SignIn(u32 user) {
        Post("EVENT_USER_SIGNED_IN", user);
        // With answer 2 the load that the sign-in began ends on the next services update. Answer 1
        // leaves later loads under way, so tests can observe IsSaveGameLoading() and finish the
        // load themselves.
        loader.answer = 2;
        game->UpdateServices(1.0f / 60.0f);
        loader.answer = 1;
        // Forgets the sign-in's own load, so that a later entry in users can only come from the
        // menu.
        loader.users.clear();
        ASSERT_FALSE(game->IsSaveGameLoading());
    }
    // Replaces all the button's flags with those of a fresh press. Nothing here releases it: the
    // menu has to use the press up, or the test has to zero the flags.
    static void Press(CHWPeripheral* guitar, u32 button) {
        guitar->m_aButtons[button].m_uFlags = BUTTON_PRESSED | BUTTON_HELD;
    }
    // Dispatching after the menu's update delivers the events it queued within the same call, so a
    // test can check a whole step after one Update().
    void Update() {
        menu->Update(1.0f / 60.0f, 0);
        EventManager::Instance().Dispatch();
    }
    // A hash cannot be turned back into its name, so the known names are hashed and compared. No
    // transition gives an empty string and an unlisted one gives "?", so an unexpected target
    // cannot pass for none.
    std::string Pending() const {
        const HashName t = menu->GetPendingTransition(0);
        for (const char* n : {"MainMenu", "OnboardingHandednessMenu", "StandaloneEULAMenu"})
            if (t == HashName(n)) return n;
        return t == MenuNames::kInvalid ? "" : "?";
    }

    CScriptedSaveLoader loader;
    CGame* game = nullptr;
    CorventProcessor* online = nullptr;
    CPlatformLink link;
    std::unique_ptr<CSplashMenu> menu;

    onlinerig::COnlineRig& Rig() { return *m_rig; }

private:
    // Declared before the rig, so that plain member destruction would also take the rig down
    // first, in the same order as TearDown().
    std::unique_ptr<ServiceRegistry> m_registry;
    std::unique_ptr<onlinerig::COnlineRig> m_rig;
};

// The shipped files on the bundle, as the front end reads them.
class SplashFile : public AssetTest {
protected:
    void Copy(const std::string& rel) {
        const std::string text = ReadSource("data/bundle/" + rel);
        ASSERT_FALSE(text.empty()) << rel;
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
};

TEST_F(SplashFile, TheShippedFileMakesTheSplashMenuWithItsTransitions) {
    // The definition class lives in a library object nothing else here
    // names: naming it links its registration in.
    ASSERT_TRUE(CQBLiveSerialisableMenu::s_TypeInfo.NameHash() == HashName("CQBLiveSerialisableMenu"));
    // The copies have lower-case paths while the load below asks for "UI/Frontend/frontend.xml",
    // so the lookup has to find them whatever the case.
    for (const char* f : {"ui/frontend/frontend.xml", "ui/frontend/menus/splash.xml"}) Copy(f);
    CLogCapture log;
    std::unique_ptr<CMenuSystem> system(CMenuSystem::LoadFromFile("UI/Frontend/frontend.xml"));
    ASSERT_NE(system, nullptr);
    // The cast gives null both when no menu has that name and when the file made one of another
    // class, so the check below covers the two.
    auto* splash = dynamic_cast<CSplashMenu*>(system->FindMenu(HashName("Splash")));
    ASSERT_NE(splash, nullptr) << ::testing::PrintToString(log.Lines());
    for (const char* t : {"MainMenu", "OnboardingHandednessMenu", "StandaloneEULAMenu"})
        EXPECT_NE(splash->FindTransition(HashName(t)), nullptr) << t;
    splash->SetupLegend(0);
    ASSERT_EQ(splash->GetLegendCount(), 1u);
    EXPECT_STREQ(splash->GetLegendItems()[0].button.c_str(), "1");
    EXPECT_STREQ(splash->GetLegendItems()[0].text.c_str(), "STR_SELECT");
}

TEST_F(SplashMenuTest, ButtonsDecideIntentAndProceedAndTheIgnoredOnesCountForNothing) {
    struct SCase {
        u32 button;
        bool intent, proceed;
    };
    // Button 0 shows intent only, 3 and 12 also proceed, and 21, 22 and 25 do neither. The wanted
    // events follow from the flags: two names in that order for 3, one for 0, an empty list for
    // 21.
    const SCase cases[] = {{0, true, false}, {3, true, true}, {12, true, true},
                           {21, false, false}, {22, false, false}, {25, false, false}};
    SignIn(2);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.button);
        // Made anew for each case, so posts holds only that case's events.
        menutest::EventRecorder events({"EVENT_SPLASH_MENU_INTENT_SHOWN", "EVENT_FE_MENU_PROCEED"});
        // Entering again clears the intent and sign-in flags left by the case before, which lets
        // one menu serve the whole table.
        menu->OnEnter(nullptr, 0);
        CHWPeripheral* guitar = Guitar(1);
        ASSERT_TRUE(game->GetUserPorts()->GetUnassigned().Contains(guitar));
        Press(guitar, c.button);
        Update();
        EXPECT_EQ(menu->IsIntentShown(), c.intent);
        std::vector<std::string> want;
        if (c.intent) want.push_back("EVENT_SPLASH_MENU_INTENT_SHOWN");
        if (c.proceed) want.push_back("EVENT_FE_MENU_PROCEED");
        EXPECT_EQ(events.posts, want);
        if (c.intent) {
            EXPECT_FALSE(guitar->m_aButtons[c.button].IsPressed()) << "the press is used up";
            EXPECT_EQ(game->GetUserPorts()->FindUserOfController(guitar), 2u) << "claimed for the primary user";
            EXPECT_TRUE(menu->IsSignInRequested());
            EXPECT_EQ(menu->GetSignInPrompt().GetState(), CSignInPrompt::kPromptShown);
            // Undoes the claim, since the next case asserts that the same guitar is unassigned.
            game->GetUserPorts()->UnassignController(2, guitar);
        }
        // An ignored press is not relied on to be used up, so it is cleared here and cannot be
        // seen by the next case.
        guitar->m_aButtons[c.button].m_uFlags = 0;
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
    }
}

TEST_F(SplashMenuTest, ATouchThroughATouchCapableGuitarClaimsItAndShowsIntentOnly) {
    SignIn(2);
    CHWPeripheral* guitar = Guitar(1);
    // A guitar controller that carries a touch screen of its own.
    guitar->m_aTouchScreens.Init(1);
    menutest::EventRecorder events({"EVENT_SPLASH_MENU_INTENT_SHOWN", "EVENT_FE_MENU_PROCEED"});
    menu->OnEnter(nullptr, 0);
    // The second touch point goes down alone first. It stays down for the next update, so the
    // first point is the only difference between the two results.
    guitar->m_aTouchScreens[0].m_aTouches[1].m_uFlags = TOUCH_DOWN | TOUCH_UPDATED;
    Update();
    EXPECT_FALSE(menu->IsIntentShown()) << "only the first touch point counts";
    guitar->m_aTouchScreens[0].m_aTouches[0].m_uFlags = TOUCH_DOWN | TOUCH_UPDATED;
    Update();
    EXPECT_TRUE(menu->IsIntentShown());
    EXPECT_EQ(events.posts, std::vector<std::string>{"EVENT_SPLASH_MENU_INTENT_SHOWN"});
    EXPECT_EQ(game->GetUserPorts()->FindUserOfController(guitar), 2u);
    EXPECT_TRUE(menu->IsSignInRequested());
    guitar->m_aTouchScreens.Release();
}

// SignIn() is deliberately not called, so there is no primary user to claim the guitar for or to
// sign in.
TEST_F(SplashMenuTest, AClaimWithoutAPrimaryUserIsStillIntentButAsksForNoSignIn) {
    menutest::EventRecorder events({"EVENT_SPLASH_MENU_INTENT_SHOWN"});
    menu->OnEnter(nullptr, 0);
    Press(Guitar(1), 4);
    Update();
    EXPECT_TRUE(menu->IsIntentShown());
    EXPECT_FALSE(menu->IsSignInRequested());
    EXPECT_EQ(menu->GetSignInPrompt().GetState(), CSignInPrompt::kIdle);
    EXPECT_FALSE(CDialogManager::Get().IsAnyDialogActive());
}

TEST_F(SplashMenuTest, AlreadyOnlineTheClaimThePromptsCloseAndTheLoadHappenInOneUpdate) {
    SignIn(2);
    ASSERT_NO_FATAL_FAILURE(Rig().SetOnline(true));
    menu->OnEnter(nullptr, 0);
    // Rules out a load already running or finished, so the one seen after the press must have been
    // started by that update.
    ASSERT_FALSE(game->IsSaveGameLoading());
    const bool loadedBefore = game->IsSaveGameLoaded();
    ASSERT_FALSE(loadedBefore);
    Press(Guitar(1), 2);
    Update();
    EXPECT_FALSE(menu->IsSignInRequested());
    EXPECT_EQ(menu->GetSignInPrompt().GetState(), CSignInPrompt::kIdle);
    EXPECT_FALSE(menu->GetSignInPrompt().IsDialogUp());
    EXPECT_TRUE(game->IsSaveGameLoading());
    // The whole list is compared, so a second start of the load would fail as well.
    EXPECT_EQ(loader.users, std::vector<u32>{2u}) << "the primary user's save game";
}

TEST_F(SplashMenuTest, AConnectionThatDoesNotSignInEndsInTheFailureDialogAndStopsTheWait) {
    SignIn(2);
    menu->OnEnter(nullptr, 0);
    Press(Guitar(1), 2);
    Update();
    ASSERT_TRUE(menu->IsSignInRequested());
    EXPECT_TRUE(menu->GetSignInPrompt().IsDialogUp());
    // The claim asked for an attempt: still under way, the prompt waits.
    EXPECT_TRUE(online->IsConnecting());
    Update();
    EXPECT_EQ(menu->GetSignInPrompt().GetState(), CSignInPrompt::kPromptShown);
    // Reached but not signed in: the attempt is refused.
    ASSERT_NO_FATAL_FAILURE(Rig().SetRefused());
    Update();
    EXPECT_EQ(menu->GetSignInPrompt().GetState(), CSignInPrompt::kFailureShown);
    EXPECT_FALSE(menu->IsSignInRequested());
    // The failure dialog has to be at the head of the queue, which also shows that the earlier
    // prompt is no longer in front of it.
    CDialogRequest* head = CDialogManager::Get().GetQueued(0, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->title.c_str(), "STR_CONNECTIONERROR_TITLE");
    EXPECT_STREQ(head->message.c_str(), "STR_GAME_CENTER_AUTH_FAILED_ERROR");
    EXPECT_FALSE(game->IsSaveGameLoading());
    EXPECT_TRUE(loader.users.empty());
}

TEST_F(SplashMenuTest, AFinishedAgreedPlayerGoesToTheMainMenuOnceTheSaveGameIsLoaded) {
    CGameData* data = CGameData::Get();
    ASSERT_NE(data, nullptr);
    data->OnboardingRecord().tDone.SetReady(true);
    data->OnboardingRecord().tDone.Set(1, 0);
    data->OnboardingRecord().tDone.Set(1, 1);
    // Checks that the two steps set above are enough to count as finished; otherwise a wrong
    // target below could be blamed on the menu.
    ASSERT_TRUE(COnboardingProgress::IsComplete(data->OnboardingRecord()));
    data->EulaRecord().tAcceptedVersion.SetReady(true);
    data->EulaRecord().tAcceptedVersion.Set(1000);
    ASSERT_TRUE(game->IsEulaAccepted());
    SignIn(2);
    ASSERT_NO_FATAL_FAILURE(Rig().SetOnline(true));
    menu->OnEnter(nullptr, 0);
    Press(Guitar(1), 2);
    Update();
    EXPECT_EQ(Pending(), "") << "not before the save game is loaded";
    // Called directly in place of the loader, which would otherwise leave the load under way.
    game->OnSaveGameLoaded();
    ASSERT_TRUE(game->IsSaveGameLoaded());
    Update();
    EXPECT_EQ(Pending(), "MainMenu");
    EXPECT_EQ(menu->GetFetchState(), CSplashMenu::kFetchIdle) << "no download";
    EXPECT_EQ(menu->FindTransition(HashName("MainMenu"))->push, 0) << "the title screen is not kept";
}

// The onboarding record is left untouched and the link's signedIn stays false, though the online
// service is up. The fallback takes two updates: the first only changes the fetch state, the
// second hides the spinner and sets the transition.
TEST_F(SplashMenuTest, AFirstTimePlayerWithoutSignInFallsBackToTheSetUp) {
    SignIn(2);
    ASSERT_NO_FATAL_FAILURE(Rig().SetOnline(true));
    menu->OnEnter(nullptr, 0);
    Press(Guitar(1), 2);
    Update();
    game->OnSaveGameLoaded();
    Update();
    EXPECT_EQ(menu->GetFetchState(), CSplashMenu::kFetchFallback);
    EXPECT_EQ(Pending(), "");
    // Created between the two updates, so it records only what the second one posts.
    menutest::EventRecorder events({"EVENT_SPINNER_HIDE_REQUESTED"});
    Update();
    EXPECT_EQ(Pending(), "OnboardingHandednessMenu");
    EXPECT_EQ(events.posts, std::vector<std::string>{"EVENT_SPINNER_HIDE_REQUESTED"});
}

TEST_F(SplashMenuTest, EntryResetsTheFlagsAndTheJoinFlagsAndClosesEveryDialog) {
    CGameData* data = CGameData::Get();
    ASSERT_NE(data, nullptr);
    data->SetJoinFlag(1, 1);
    data->SetJoinFlag(2, 1);
    CDialogRequest r;
    // The dialog belongs to player 1, so an entry that closed only player 0's dialogs would fail
    // here.
    r.player = 1;
    ASSERT_NE(CDialogManager::Get().ShowDialog(r), nullptr);
    ASSERT_TRUE(CDialogManager::Get().IsAnyDialogActive());
    // Any value but zero would do: it makes the reset to 0 visible.
    CCalibrationValues::Get().inputLag = 12.0f;
    menu->OnEnter(nullptr, 0);
    EXPECT_EQ(data->GetJoinFlag(1), 0u);
    EXPECT_EQ(data->GetJoinFlag(2), 0u);
    EXPECT_FALSE(CDialogManager::Get().IsAnyDialogActive());
    EXPECT_EQ(CCalibrationValues::Get().inputLag, 0.0f);
    EXPECT_FALSE(menu->IsIntentShown());
    EXPECT_FALSE(menu->IsSignInRequested());
}

TEST(SplashCornerText, SitsInTheLowerRightOfTheTargetOrAtTheFixedPlace) {
    f32 x = 0, y = 0;
    CSplashMenu::CornerTextPosition(1920, 1080, true, x, y);
    // The place scales with the target: 0.9 of the width, 1920 * 0.9 = 1728, and 0.92 of the
    // height, 1080 * 0.92 = 993.6.
    EXPECT_FLOAT_EQ(x, 1728.0f);
    EXPECT_FLOAT_EQ(y, 993.6f);
    // With false the size is not used, so a target of 0 by 0 still gives the fixed 1750, 1000.
    CSplashMenu::CornerTextPosition(0, 0, false, x, y);
    EXPECT_FLOAT_EQ(x, 1750.0f);
    EXPECT_FLOAT_EQ(y, 1000.0f);
}

}  // namespace
