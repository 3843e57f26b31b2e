// The timed, handedness and set-up complete screens over the shipped menu
// files, with the real game data, player container, online check and
// dialog manager.
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/config/game_config.h"
#include "game/services/festival_access.h"
#include "game/services/game_data.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_features.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "render/fade/screen_fade.h"
#include "tests/onboarding/onboarding_fixture.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/temp_dir.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <algorithm>

using namespace onboardingtest;

namespace {

// The game data reads this through the hook installed in SetUp, so flipping it changes the answer
// at the next call. SetUp puts it back to false, which makes touch mode the starting point for the
// tests of this fixture.
bool g_guitar = false;
bool GuitarAttached() { return g_guitar; }

// What the online service answers the check.
class CTestLink final : public IOnlineConnectionLink {
public:
    bool IsOnline() override { return online; }
    bool IsBanned() override { return banned; }
    bool IsNetworkAvailable() override { return network; }
    bool IsPlatformSignedIn() override { return signedIn; }
    // Counts the request and leaves online false. The connection comes about when a test sets
    // online itself, so the connecting state can be held for as many updates as the test needs.
    void Connect() override { ++connects; }
    // The defaults describe a player who is offline with nothing in the way, the case in which the
    // check goes on to connect.
    bool online = false, banned = false, network = true, signedIn = true;
    u32 connects = 0;
};

// Adds the game state the onboarding screens read and write to the menu fixture: config, game
// data, players, primary user and online link. Time on the timed screen comes from the ticks
// member, so a wait passes when a test advances it and not with the wall clock.
class OnboardingFlow : public OnboardingMenus {
protected:
    void SetUp() override {
        OnboardingMenus::SetUp();
        config = GameConfig::Create();
        config->SetDefaults();  // "EULAVersion" 2
        data = new CGameData();
        data->SetProfileReady(true);
        SGameDataHooks hooks;
        hooks.pIsAnyBLEGuitarAttached = &GuitarAttached;
        CGameData::SetHooks(hooks);
        g_guitar = false;
        players = CGamePlayers::Create();
        // The handedness test expects this same id in player slot 0, and the guitar test adds its
        // player under it.
        CPlayerServices::Get().SetPrimaryUser(7);
        OnlineConnection::InstallLink(&link);
    }
    void TearDown() override {
        // The menus go first, while the config, game data and players they work with still exist.
        // Deleting those earlier would leave live menus pointing at freed objects.
        OnboardingMenus::TearDown();
        CPlayerServices::Get().SetPrimaryUser(0);
        CGamePlayers::Destroy();
        CGameData::SetHooks(SGameDataHooks());
        delete data;
        GameConfig::Destroy();
        // Starting a set list leaves a game type pending outside the fixture's own objects, so it
        // is taken here to keep it from the next test.
        TakePendingGameType();
        TakePendingGameType();
    }
    // Loads the menus, shortens or lengthens the wait and puts the screen on the test's clock, all
    // before the caller opens it. A missing menu is reported with EXPECT and a null return,
    // because the fatal gtest assertions need a function returning void; callers therefore assert
    // on the result. The pointer belongs to the loaded menu system and ends with it.
    COnboardingTimedMenu* Timed(f32 wait) {
        LoadFlow();
        auto* timed = Menu<COnboardingTimedMenu>("OnboardingTimedMenu");
        EXPECT_NE(timed, nullptr);
        if (!timed) return nullptr;
        timed->waitTime = wait;
        timed->SetTickSource(&ticks);
        return timed;
    }
    COnboardingTestEulaMenu* Eula() { return Menu<COnboardingTestEulaMenu>("OnboardingEULAMenu"); }

    CGameConfig* config = nullptr;
    CGameData* data = nullptr;
    CGamePlayers* players = nullptr;
    CTicks ticks;
    CTestLink link;
};

}  // namespace

// The wait is 2.0 s. At 1.9 s the screen must still be there and counting; 0.2 s more makes 2.1 s,
// past the wait, and the screen moves on. No sign-in link is installed here, so the agreement's
// version comes from the config instead of a download.
TEST_F(OnboardingFlow, ATimedScreenMovesOnAtTheFirstUpdatePastItsWaitWithTheConfiguredVersionWhenNotSignedIn) {
    COnboardingTimedMenu* timed = Timed(2.0f);
    ASSERT_NE(timed, nullptr);
    // Created before Open, so that posts made on entry are recorded too.
    menutest::EventRecorder events({"EVENT_SPINNER_SHOW_REQUESTED", "EVENT_SPINNER_HIDE_REQUESTED"});
    Open("OnboardingTimedMenu");
    EXPECT_TRUE(Calls("onboardingTimed.setOnboardingStep").empty()) << "no step counter on a timed screen";
    ticks.Advance(1.9);
    Frames(3);
    EXPECT_EQ(Current(), "OnboardingTimedMenu");
    EXPECT_FALSE(timed->IsStopped());
    EXPECT_NEAR(timed->GetElapsed(), 1.9, 1e-9);
    ticks.Advance(0.2);
    // Several frames, so that the transition has ended by the time Current() is read. The clock
    // does not move during them.
    Frames(25);
    EXPECT_EQ(Current(), "OnboardingEULAMenu");
    EXPECT_EQ(timed->GetFetchState(), u32(COnboardingTimedMenu::kFetchFallback));
    EXPECT_EQ(Eula()->GetEulaVersion(), 2u) << "the configured \"EULAVersion\"";
    EXPECT_EQ(Eula()->GetEulaTextKey(), nullptr) << "the texts are left as they were";
    EXPECT_EQ(std::count(events.posts.begin(), events.posts.end(), "EVENT_SPINNER_SHOW_REQUESTED"), 0);
    // The hide request is posted even though no show went before it, so whatever listens for it
    // has to accept a hide without a matching show.
    EXPECT_GE(std::count(events.posts.begin(), events.posts.end(), "EVENT_SPINNER_HIDE_REQUESTED"), 1);
}

TEST_F(OnboardingFlow, SelectingBeforeTheWaitMovesOnAtOnceAndKeepsFollowingTheFetch) {
    COnboardingTimedMenu* timed = Timed(3.0f);
    ASSERT_NE(timed, nullptr);
    Open("OnboardingTimedMenu");
    ticks.Advance(0.5);
    // Selecting freezes the elapsed time at 0.5 s. That is well short of the 3.0 s wait, so the
    // later change of screen cannot come from the timer.
    Press(SMenuInput::kSelect);
    EXPECT_TRUE(timed->IsStopped());
    EXPECT_NEAR(timed->GetElapsed(), 0.5, 1e-9);
    // The clock stands still from here: the selection itself moves on.
    Frames(25);
    EXPECT_EQ(Current(), "OnboardingEULAMenu");
}

TEST_F(OnboardingFlow, APlayerWhoAgreedGoesStraightToWhereTheAgreementsAcceptLeads) {
    // Version 2 is also the configured one, so the agreement counts as given. The record is
    // written before the screen opens, and the agreement screen is then passed over in favour of
    // the handedness screen.
    SetEulaAcceptedVersion(data->EulaRecord(), 2);
    COnboardingTimedMenu* timed = Timed(1.0f);
    ASSERT_NE(timed, nullptr);
    Open("OnboardingTimedMenu");
    ticks.Advance(1.5);
    Frames(25);
    EXPECT_EQ(Current(), "OnboardingHandednessMenu");
    EXPECT_EQ(timed->GetFetchState(), u32(COnboardingTimedMenu::kFetchIdle)) << "nothing fetched";
}

// Calls the menu's option handler directly, without opening the screen, and checks both of its
// effects: the stored flip and a fresh guitar player in slot 0.
TEST_F(OnboardingFlow, TheHandednessChoiceStoresTheGripAndRebuildsPlayerZero) {
    LoadFlow();
    auto* menu = Menu<COnboardingHandednessMenu>("OnboardingHandednessMenu");
    ASSERT_NE(menu, nullptr);
    struct SCase {
        i32 option;
        i32 lefty;  // stored afterwards, from 1 before
    } cases[] = {{1, 1}, {0, 0}, {2, 0}};
    // The stored flip carries over from case to case, so their order matters: it starts at 1,
    // option 1 leaves 1, option 0 makes it 0, and option 2 starts from 0 and must not turn it on.
    data->SetLeftyFlip(0, 1);
    for (const SCase& c : cases) {
        // With the slots emptied first, a player found at index 0 afterwards can only be the one
        // the handler created.
        players->RemoveAllPlayers();
        if (c.option == 2) data->SetLeftyFlip(0, 0);
        menu->OnOptionSelected(c.option, 0);
        EXPECT_EQ(data->IsLeftyFlip(0), c.lefty) << c.option;
        CPlayer* first = players->GetPlayerAtIndex(0);
        ASSERT_NE(first, nullptr) << c.option;
        EXPECT_EQ(players->GetUserIDInSlot(0), 7u) << "the game's current user";
        // The role mask has one bit per role, so equality also rules out a second role.
        EXPECT_EQ(first->GetRoleMask(), 1u << kRoleGuitar);
    }
}

// With no guitar attached, the stored tutorial word decides the way out. At 0 the tutorial opens
// and onboarding stays incomplete; at 1 the main menu opens, the completion event is posted and
// the record is marked. The link is online, so the check passes without a dialog.
TEST_F(OnboardingFlow, SetupCompleteInTouchModeOpensTheTutorialOrTheMainMenu) {
    struct SCase {
        u32 tutorialDone;
        const char* next;
        bool completePosted;
    } cases[] = {{0, "TouchTutorialMenu", false}, {1, "MainMenu", true}};
    link.online = true;
    for (const SCase& c : cases) {
        // The game data outlives the loop's menu systems, and the onboarding record with it. The
        // case that expects an incomplete record therefore has to come before the one that
        // completes it.
        data->m_uTouchTutorialDone = c.tutorialDone;
        LoadFlow();
        menutest::EventRecorder events({"EVENT_LIVE_ONBOARDING_COMPLETE"});
        Open("OnboardingSetupCompleteMenu");
        Press(SMenuInput::kSelect);
        Frames(25);
        EXPECT_EQ(Current(), c.next);
        EXPECT_EQ(!events.posts.empty(), c.completePosted) << c.next;
        EXPECT_EQ(COnboardingProgress::IsTouchComplete(data->OnboardingRecord()), c.completePosted);
        system.reset();
    }
}

TEST_F(OnboardingFlow, SetupCompleteWithAGuitarStartsTheFirstSetListAtEasyAndFadesOut) {
    g_guitar = true;
    link.online = true;
    // The fade is a single shared instance that the selection sets going, so it is created before
    // the menus are loaded and destroyed at the end of the test.
    CScreenFade* fade = CScreenFade::CreateInstance();
    LoadFlow();
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, 7);
    ASSERT_NE(first, nullptr);
    // Difficulty 4 and route word 5 differ from the expected 1 and 0, so the checks below prove
    // that the selection wrote both values.
    first->SetMenuDifficulty(4);
    data->m_uRouteWord = 5;
    std::vector<std::string> selected;
    struct SListener {
        std::vector<std::string>* out;
        void On(u32, u32 kind, u32, uptr value) {
            // The cast yields null for a payload of another kind, so such an event adds nothing. A
            // matching one is noted as the set list's name, an at sign and its value, which lets
            // one comparison cover both.
            if (const auto* e = PayloadAs<CEventDataSetlistSelected>(kind, value))
                out->push_back(std::string(e->m_pszSetlistName.c_str()) + "@" + std::to_string(e->m_uValue));
        }
    } listener{&selected};
    EventManager::Instance().Subscribe("EVENT_FE_SETLIST_SELECTED", EventDelegate(&listener, &SListener::On), 0);
    Open("OnboardingSetupCompleteMenu");
    Press(SMenuInput::kSelect);
    // Two frames let the selection and its event go through, yet are few enough to find the fade
    // still running.
    Frames(2);
    // The listener lives on this stack frame, so it has to be unsubscribed before the test
    // returns. The delegate is built again from the same object and method to name the same
    // subscription.
    EventManager::Instance().Unsubscribe("EVENT_FE_SETLIST_SELECTED", EventDelegate(&listener, &SListener::On));
    EXPECT_EQ(selected, std::vector<std::string>{"Q2V4_QfkAecjfBminovz@0"});
    EXPECT_EQ(first->GetMenuDifficulty(), 1);
    EXPECT_EQ(GetPendingGameType(), 0) << "the concert type";
    EXPECT_EQ(data->m_uRouteWord, 0u);
    EXPECT_TRUE(data->m_bOnboardingSetlist);
    EXPECT_EQ(fade->GetState(), u32(FADE_FADING));
    EXPECT_EQ(Current(), "OnboardingSetupCompleteMenu") << "the front end leaves through its exit state";
    CScreenFade::DestroyInstance();
}

// Each case sets one obstacle, or none, and expects the matching dialog. The three refusals carry
// one option to close them; the connecting notice has none and stays until the connection is made.
TEST_F(OnboardingFlow, TheOnlineCheckShowsItsDialogFromTheSixthUpdateOrPassesOnceConnected) {
    struct SCase {
        bool banned, network, signedIn;
        const char* title;
        const char* message;
        bool option;
    } cases[] = {
        {true, true, true, "STR_CONNECTIONERROR_TITLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED", true},
        {false, false, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE", true},
        {false, true, false, "STR_GAME_CENTER_REQUIRED_HEADER", "STR_DIALOGDESCRIPTION_SIGN_IN_IOS", true},
        {false, true, true, "STR_PLEASE_WAIT", "STR_DIALOGDESCRIPTION_CONNECTION_IS_CONNECTING", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        link.banned = c.banned;
        link.network = c.network;
        link.signedIn = c.signedIn;
        LoadFlow();
        auto* menu = Menu<COnboardingSetupCompleteMenu>("OnboardingSetupCompleteMenu");
        ASSERT_NE(menu, nullptr);
        menu->OnOptionSelected(0, 0);
        COnlineConnectionCheck& check = menu->GetOnlineCheck();
        ASSERT_TRUE(check.HasWaitingDialog());
        // Updates the menu directly instead of running frames, so the count is exact: five updates
        // of 0.1 s queue nothing and the sixth queues the dialog.
        for (int i = 0; i < 5; ++i) menu->Update(0.1f, 0);
        EXPECT_EQ(CDialogManager::Get().GetQueuedCount(0), 0u) << "five updates: still waiting";
        menu->Update(0.1f, 0);
        ASSERT_EQ(CDialogManager::Get().GetQueuedCount(0), 1u);
        const CDialogRequest* shown = CDialogManager::Get().FindByTicket(check.GetLastDialogId());
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->title.c_str(), c.title);
        EXPECT_STREQ(shown->message.c_str(), c.message);
        EXPECT_EQ(shown->optionCount, c.option ? 1u : 0u);
        EXPECT_FALSE(check.HasWaitingDialog());
        if (check.IsConnecting()) {
            // The count is not reset between cases. A total of 1 in the last case therefore also
            // shows that the banned, no-network and signed-out cases never asked to connect.
            EXPECT_EQ(link.connects, 1u);
            // The next update finds the link online, passes the check, takes the notice down and
            // requests the transition. The target is the tutorial, since no guitar is attached and
            // the tutorial word was not set.
            link.online = true;
            menu->Update(0.1f, 0);
            EXPECT_EQ(check.GetState(), u32(COnlineConnectionCheck::kPassed));
            EXPECT_EQ(CDialogManager::Get().GetQueuedCount(0), 0u) << "the connecting notice closes";
            EXPECT_EQ(std::string(menu->GetPendingTransition(0) == HashName("TouchTutorialMenu") ? "tutorial" : "none"),
                      "tutorial");
            link.online = false;
        }
        // The menus are dropped before the dialogs are reset. The template is then added again so
        // that the next case can open its dialog.
        system.reset();
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
    }
}

// Polls the check without a menu. Twenty polls of 1.0 s add up to exactly 20.0 s and the check is
// still connecting; another 0.5 s makes 20.5 s and it fails, so the limit itself still counts as
// in time.
TEST(OnlineConnectionCheck, ConnectingLongerThanTheTimeoutGivesUpWithANotice) {
    CTestLink link;
    OnlineConnection::InstallLink(&link);
    COnlineConnectionCheck check;
    u32 passed = 0;
    struct SCount {
        u32* n;
        void On() { ++*n; }
    } count{&passed};
    check.SetPassedDelegate(COnlineConnectionCheck::PassedFn(&count, &SCount::On));
    check.Start(0);
    ASSERT_TRUE(check.IsConnecting());
    for (int i = 0; i < 20; ++i) check.Poll(1.0f);
    EXPECT_TRUE(check.IsConnecting()) << "twenty seconds is not more than the timeout";
    check.Poll(0.5f);
    EXPECT_EQ(check.GetState(), u32(COnlineConnectionCheck::kFailed));
    EXPECT_STREQ(check.GetWaitingMessage(), "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
    link.online = true;
    // A failed check can be started again. The new start drops the timeout notice that was still
    // waiting, and with the link online it calls the passed delegate before Start returns.
    check.Start(0);
    EXPECT_EQ(passed, 1u) << "already online: passed at once";
    EXPECT_FALSE(check.HasWaitingDialog());
    OnlineConnection::InstallLink(nullptr);
}

namespace {

// The platform's sign-in as the game's links report it.
class CSignedIn final : public IGameFeatureLinks {
public:
    // Being signed in is what makes the timed screen download the agreement instead of falling
    // back to the configured version.
    bool IsPlatformSignedIn() override { return true; }
};

// The filtered download queue registered as the game registers it, fetching
// from a local server that holds the agreement document.
class OnboardingFetch : public OnboardingFlow {
protected:
    void SetUp() override {
        OnboardingFlow::SetUp();
        ASSERT_TRUE(server.Running());
        // The stream is a temporary, closed at the end of this statement, so the document is
        // complete on disk before anything can ask for it. Its version 7 differs from the
        // configured 2, which tells the tests where a version came from.
        std::ofstream(server.Html() / "001_eula.xml", std::ios::binary)
            << "<Eula><Translation key=\"STR_EULA\" version=\"7\"><Language id=\"en\" Value=\"STR_EULA_EN\"/>"
               "</Translation><Translation key=\"STR_EULA_EXTRAS\"><Language id=\"en\" sku=\"ww\" platform=\"iOS\" "
               "Value=\"STR_EXTRA_WW\"/></Translation></Eula>";
        registry = std::make_unique<ServiceRegistry>();
        auto* feature = new CFilteredFileDownloadQueueFeature();
        IRegistered* object = feature;
        ASSERT_EQ(registry->RegisterFeature(CFilteredFileDownloadQueueFeature::kKey, &object), 1u);
        queue = CFilteredFileDownloadQueueFeature::Find();
        ASSERT_NE(queue, nullptr);
        SDownloadSettings s;
        s.baseUrl = server.Base();
        s.timeoutMs = 1500;
        queue->Configure(s);
        CGameFeatures::SetLinks(&links);
    }
    void TearDown() override {
        OnboardingFlow::TearDown();  // the menus, and their documents, first
        CGameFeatures::SetLinks(nullptr);
        // The queue goes with the registry, so this comes after the menus, whose documents may
        // still have a request in it.
        registry.reset();
    }
    // The game loop's frames, the queue's completions among them, until
    // nothing is in flight (the fetch runs on the queue's own thread).
    void FramesUntilFetched() {
        // The limit of 1000 rounds of 5 ms, about five seconds, keeps a fetch that never ends from
        // hanging the test.
        for (int i = 0; i < 1000 && queue->GetLiveCount() > 0; ++i) {
            queue->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Runs even when nothing was in flight on entry and the loop was skipped, so a completion
        // already waiting is still handed over.
        queue->Update();
    }
    // Order matters: the server is built from this directory's path, and members are destroyed in
    // reverse, so the server is gone before its directory is.
    TempDir dir;
    NginxServer server{dir.Path() / "nginx"};
    std::unique_ptr<ServiceRegistry> registry;
    FilteredFileDownloadQueue* queue = nullptr;
    CSignedIn links;
};

}  // namespace

TEST_F(OnboardingFetch, SignedInTheSpinnerShowsWhileTheDocumentDownloadsAndTheAgreementGetsItsTexts) {
    COnboardingTimedMenu* timed = Timed(1.0f);
    ASSERT_NE(timed, nullptr);
    std::vector<std::string> spinner;
    struct SListener {
        std::vector<std::string>* out;
        void Show(u32, u32 kind, u32, uptr value) {
            const auto* e = PayloadAs<CEventDataSpinnerShow>(kind, value);
            out->push_back(std::string("show ") + (e ? e->m_szText.c_str() : "?"));
        }
        void Hide(u32, u32, u32, uptr) { out->push_back("hide"); }
    } listener{&spinner};
    EventManager::Instance().Subscribe("EVENT_SPINNER_SHOW_REQUESTED", EventDelegate(&listener, &SListener::Show), 0);
    EventManager::Instance().Subscribe("EVENT_SPINNER_HIDE_REQUESTED", EventDelegate(&listener, &SListener::Hide), 0);
    Open("OnboardingTimedMenu");
    ticks.Advance(1.5);
    // One frame starts the download. The test does not update the queue until FramesUntilFetched,
    // so the screen is caught here still waiting, with the spinner up.
    Frames(1);
    EXPECT_EQ(timed->GetFetchState(), u32(COnboardingTimedMenu::kFetchDownloading));
    EXPECT_EQ(spinner, std::vector<std::string>{"show STR_CONNECTING"});
    EXPECT_EQ(Current(), "OnboardingTimedMenu") << "waiting for the document";
    FramesUntilFetched();
    // The loop above updated the queue alone. These frames let the screen notice the finished
    // document, hide the spinner and change to the agreement.
    Frames(25);
    EventManager::Instance().Unsubscribe("EVENT_SPINNER_SHOW_REQUESTED", EventDelegate(&listener, &SListener::Show));
    EventManager::Instance().Unsubscribe("EVENT_SPINNER_HIDE_REQUESTED", EventDelegate(&listener, &SListener::Hide));
    EXPECT_EQ(Current(), "OnboardingEULAMenu");
    EXPECT_EQ(timed->GetFetchState(), u32(COnboardingTimedMenu::kFetchDownloaded));
    ASSERT_GE(spinner.size(), 2u);
    EXPECT_EQ(spinner[1], "hide") << "hidden before the transition";
    EXPECT_STREQ(Eula()->GetEulaTextKey(), "STR_EULA_EN");
    EXPECT_STREQ(Eula()->GetEulaExtraTextKey(), "STR_EXTRA_WW");
    EXPECT_EQ(Eula()->GetEulaVersion(), 7u);
}

// The queue is given a pointer to a request that lives inside the document. When the inner scope
// ends with the request still queued, the document has to take it out, or the queue would go on to
// use freed memory.
TEST_F(OnboardingFetch, ADocumentLeftWhileItsDownloadIsPendingIsTakenOutOfTheQueue) {
    u32 before = 0;
    {
        CEulaDocument document;
        document.PrepareRequest();
        ASSERT_TRUE(queue->Enqueue(&document.GetRequest()));
        before = queue->GetLiveCount();
        EXPECT_GE(before, 1u);
    }
    FramesUntilFetched();  // no completion reaches the document that is gone
    EXPECT_EQ(queue->GetLiveCount(), 0u);
}
