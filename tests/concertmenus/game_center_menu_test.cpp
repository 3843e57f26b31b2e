// The Game Center information page from its shipped file, run by the real
// front-end controller, and its connection dialogs, over the registry with
// the real online-service and platform processors (their attempts made by
// the online rig) and the program's link to them. Dialogs are answered
// through the real dialog manager.
#include "tests/concertmenus/concert_menus_fixture.h"

#include "app/online_connection_link.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/session/player_services.h"
#include "online/corvent_processor.h"
#include "online/features/platform_processor.h"
#include "tests/support/online_rig.h"
#include "tests/support/dialog_testing.h"
#include "ui/dialogs/connection_dialog_helper.h"
#include "ui/frontend/game_center_menu.h"

#include <cstring>

namespace {
using namespace concerttest;

// The shell's hook is a plain function pointer with no object behind it, so what it records has to
// live outside the fixtures. The list therefore outlasts a test and must be cleared before each
// expectation.
std::vector<std::string> g_openedUrls;
// A std::string must not be built from a null pointer, so a null address is written down as "null"
// and shows up in the comparison.
void RecordUrl(const char* url) { g_openedUrls.push_back(url ? url : "null"); }

// The registry with the two processors its start creates, the rig that
// makes their attempts, the program's link, and a shell whose only hook
// writes down the addresses it is asked to open. Only the rig's calls run
// the processors: the front end's frames leave them as they are.
class OnlineServices {
public:
    // The order matters: the rig is started on the registry before the processors are looked up,
    // and both must be there before the last line sets the platform's state. A constructor cannot
    // hold the ASSERT macros, which return from the function, hence EXPECT.
    OnlineServices() {
        registry = std::make_unique<ServiceRegistry>();
        rig = std::make_unique<onlinerig::COnlineRig>();
        rig->Start(*registry);
        platform = PlatformProcessor::Find();
        corvent = CorventProcessor::Find();
        EXPECT_NE(platform, nullptr);
        EXPECT_NE(corvent, nullptr);
        AppOnlineConnectionLink::Install();
        // The delegate carries this object's address, and the destructor builds the same one again
        // to unsubscribe. The object must therefore stay where it is, which the fixtures ensure by
        // holding it through a unique_ptr.
        EventManager::Instance().Subscribe(kShutdownStarted, EventDelegate(this, &OnlineServices::OnShutdown));
        SPlatformShell shell;
        shell.openURL = &RecordUrl;
        Platform::SetShell(shell);
        g_openedUrls.clear();
        SignInToPlatform(true);
    }
    // Takes things down in the reverse of the constructor's order: first the subscription, the
    // shell and the link, then the rig, and last the registry that the rig was started on.
    ~OnlineServices() {
        EventManager::Instance().Unsubscribe(kShutdownStarted, EventDelegate(this, &OnlineServices::OnShutdown));
        Platform::SetShell(SPlatformShell{});
        AppOnlineConnectionLink::Uninstall();
        rig.reset();
        registry.reset();
    }
    // The platform's network (its polls agree with the state set).
    void SignInToPlatform(bool signedIn) {
        // Both sides are set: the state at once, so that no poll is needed to see it, and the
        // reachability behind it, so that a later poll does not turn the state back.
        rig->platform().SetReachability(signedIn ? Platform::kReachReachable : 0u);
        platform->SetState(signedIn ? PlatformProcessor::kStateReachable : PlatformProcessor::kStateUnknown);
    }
    // Still connecting: an attempt under way, held.
    void Connecting() { ASSERT_NO_FATAL_FAILURE(rig->SetConnecting()); }
    // Reached, but the attempt did not make it online.
    void Refused() { ASSERT_NO_FATAL_FAILURE(rig->SetRefused()); }
    // A fatal failure leaves only the function it happens in. The macro here notices one inside
    // the rig, and callers wrap this call in the same macro so that the test itself stops too.
    void Online() { ASSERT_NO_FATAL_FAILURE(rig->SetOnline(true)); }
    // The attempt the front end asked for, run to its end.
    void RunAttempt() { ASSERT_TRUE(rig->RunAttempt(CorventProcessor::kIdle)); }
    // The shutdowns announced since the last call.
    u32 TakeShutdowns() {
        // Reading also resets the count. Tests call this once just before the step they examine
        // and drop the result, so that shutdowns from the preparation are not counted.
        const u32 n = m_uShutdowns;
        m_uShutdowns = 0;
        return n;
    }

    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<onlinerig::COnlineRig> rig;
    // Borrowed pointers, found after the rig's start and not deleted here. They are of no use once
    // the destructor has reset the rig and the registry.
    PlatformProcessor* platform = nullptr;
    CorventProcessor* corvent = nullptr;

private:
    static constexpr const char* kShutdownStarted = "EVENT_CORVENT_SHUTDOWN_STARTED";
    void OnShutdown(u32, u32, u32, uptr) { ++m_uShutdowns; }
    u32 m_uShutdowns = 0;
};

// "title|message|options with texts|default|back"; empty without a dialog.
std::string Describe(const CDialogRequest* r) {
    // A missing dialog becomes an empty text, so a test that expects one fails on the comparison
    // instead of reading through null.
    if (!r) return "";
    std::string s = std::string(r->title.c_str()) + "|" + r->message.c_str() + "|";
    for (u32 i = 0; i < r->optionCount; ++i) {
        s += std::to_string(r->options[i]->id);
        // Only an option with its own text gets quotes, and a space follows every option. Options
        // 1 and 65536, the second with a text, give "1 65536'STR_LAUNCH_GAME_CENTER' ", so the
        // space before the next bar belongs to the expected strings.
        if (!r->options[i]->text.IsEmpty()) s += std::string("'") + r->options[i]->text.c_str() + "'";
        s += " ";
    }
    return s + "|" + std::to_string(r->defaultOption) + "|" + std::to_string(r->backAllowed);
}

std::string Legend(const CDialogRequest* r) {
    // A null request and a request with a plain, empty legend both give an empty text. Where that
    // difference matters, the test has to check Describe as well.
    std::string s = r && r->customLegend ? "custom:" : "";
    for (u32 i = 0; r && i < r->legendCount; ++i) s += std::string(r->legend[i].button.c_str()) + "=" + r->legend[i].text.c_str() + " ";
    return s;
}

// Reads as title, message, the single option 256 without a text of its own, default option 0, and
// back allowed.
const char* const kWait = "STR_PLEASE_WAIT|STR_DIALOGDESCRIPTION_SIGN_IN_IOS|256 |0|1";
// Three options in the order they are offered, only the middle one with its own text. The default
// is 2048 and back is allowed.
const char* const kError =
    "STR_CONNECTIONERROR_TITLE|STR_GAME_CENTER_AUTH_FAILED_ERROR|2048 65536'STR_LAUNCH_GAME_CENTER' 256 |2048|1";

class GameCenterPage : public ConcertMenusTest {
protected:
    void SetUp() override {
        ConcertMenusTest::SetUp();
        // The services are up before the front end loads and are released last in TearDown, after
        // the menus are gone, so the page has them for its whole life.
        online = std::make_unique<OnlineServices>();
        LoadFrontEnd();
        DialogTesting::AddTemplate("GenericDialog", 0);
        page = Menu<CGameCenterInformationMenu>("GameCenterInformationMenu");
        ASSERT_NE(page, nullptr);
        // The main menu of the test leads to the page as the shipped one does.
        CMenu* main = System()->FindMenu(HashName("MainMenu"));
        // The record's push field keeps its default here, while the concert menu's record sets it
        // to 0. That is what leaves the main menu on the stack below the page.
        auto* record = new SMenuReference();
        record->name = HashName("GameCenterInformationMenu");
        main->AddTransition(record);
    }
    void TearDown() override {
        // Dialogs are closed first, while the page and the services they report to still exist.
        // The check comes first because a test may end without a dialog manager.
        if (CDialogManager::Exists()) CDialogManager::Get().CloseAllDialogsForAllPlayers();
        ConcertMenusTest::TearDown();
        DialogTesting::Reset();
        online.reset();
    }
    // From the main menu, which stays below the page.
    void EnterFromMainMenu() {
        Enter("MainMenu");
        // This only asks for the transition; the frames that follow carry it out. The request goes
        // to the menu on top of player 0's stack, which Enter has just made the main menu.
        System()->GetStack(0).current->SetPendingTransition(0, HashName("GameCenterInformationMenu"));
        Frames(kSettle);
        ASSERT_EQ(Current(), "GameCenterInformationMenu");
    }
    // From the concert menu, which is not kept below the page: the stack
    // cannot go back, and the page has no transition to it.
    void EnterFromViredArozaz() {
        Enter("ViredArozaz");
        CMenu* concert = System()->GetStack(0).current;
        // A second entry within one test must not add the same transition again.
        if (!concert->FindTransition(HashName("GameCenterInformationMenu"))) {
            auto* record = new SMenuReference();
            record->name = HashName("GameCenterInformationMenu");
            record->push = 0;
            concert->AddTransition(record);
        }
        concert->SetPendingTransition(0, HashName("GameCenterInformationMenu"));
        Frames(kSettle);
        ASSERT_EQ(Current(), "GameCenterInformationMenu");
    }
    // The page confirmed; frames for the selection and the stack's input
    // cool-down, after which the page's update runs again.
    void Confirm(u32 frames = 6) {
        // Confirming means selecting the page's first option. Six frames get past the cool-down
        // but not through a return to another menu, so tests that expect to leave the page pass
        // kSettle.
        HighlightAndSelect(0, 0);
        Tick(frames);
    }
    // Frames of the front end with the dialog manager's update, as the
    // game runs them.
    void Tick(u32 n) {
        // The two updates alternate frame by frame. Frames alone would run the menus but leave the
        // dialog manager standing still.
        for (u32 i = 0; i < n; ++i) {
            Frames(1);
            CDialogManager::Get().Update(kFrame);
        }
    }
    const CIOSConnectionDialogHelper& Helper() const { return page->GetConnectionDialog(); }
    // Looks the dialog up by the ticket the helper holds at this moment, so the same call
    // describes the wait dialog first and the error once that has replaced it.
    CDialogRequest* Shown() const { return CDialogManager::Get().FindByTicket(Helper().GetDialogTicket()); }

    std::unique_ptr<OnlineServices> online;
    CGameCenterInformationMenu* page = nullptr;
};

TEST_F(GameCenterPage, TheShippedPageAttemptsASignInAndReturnsToTheMainMenu) {
    // These are the conditions the other tests build on: the sign-in value, a way back to the main
    // menu, and a first option for Confirm to select.
    EXPECT_EQ(page->m_iAttemptSignIn, CGameCenterInformationMenu::kAttemptSignIn);
    EXPECT_NE(page->FindTransition(HashName("MainMenu")), nullptr);
    EXPECT_GE(page->GetOptionCount(), 1u);
}

TEST_F(GameCenterPage, EnteringShowsTheHeaderRemembersWhereFromAndOffersBackOnlyWhenTheStackCanGoBack) {
    // Both ways run on the same page object, so the second pass also shows that nothing of the
    // first entry's return menu or legend is left over.
    for (const bool fromMainMenu : {true, false}) {
        SCOPED_TRACE(fromMainMenu);
        // The recorder must exist and the call list must be empty before the page is entered: the
        // posts happen on entry, and the comparison below allows exactly one header call.
        menutest::EventRecorder context({"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});
        ClearCalls();
        if (fromMainMenu) {
            EnterFromMainMenu();
        } else {
            EnterFromViredArozaz();
        }
        EXPECT_EQ(Calls({"gamecenter.setHeaderInfo"}),
                  std::vector<std::string>{
                      "gamecenter.setHeaderInfo(STR_GAME_CENTER_INFORMATION_TITLE, STR_GAME_CENTER_INFORMATION_SUBTITLE)"});
        EXPECT_FALSE(context.posts.empty());
        EXPECT_STREQ(page->GetReturnMenu(), fromMainMenu ? "MainMenu" : "ViredArozaz");
        std::string legend;
        for (u32 i = 0; i < page->GetLegendCount(); ++i)
            legend += std::string(page->GetLegendItems()[i].button.c_str()) + "=" + page->GetLegendItems()[i].text.c_str() + " ";
        EXPECT_EQ(legend, fromMainMenu ? "1=STR_CONTINUE 2=STR_BACK " : "1=STR_CONTINUE ");
        Enter("MainMenu");
        EXPECT_STREQ(page->GetReturnMenu(), "") << "forgotten on exit";
    }
}

TEST_F(GameCenterPage, WithoutTheSignInAttemptConfirmingReturnsAtOnce) {
    // The value 2 is there to show that the page looks for kAttemptSignIn itself; a mere test for
    // non-zero would start a sign-in with it.
    for (const i32 attempt : {0, 2}) {
        SCOPED_TRACE(attempt);
        page->m_iAttemptSignIn = attempt;
        EnterFromMainMenu();
        Confirm(kSettle);
        EXPECT_EQ(Current(), "MainMenu");
        EXPECT_EQ(DialogTesting::Count(), 0u);
        EXPECT_FALSE(page->IsSignInPending());
        EXPECT_EQ(online->corvent->IsOnlineEnabled(), 0u) << "no sign-in started";
    }
}

TEST_F(GameCenterPage, AReturnMenuWithoutItsTransitionLeavesThePageWhereItIs) {
    // With the attempt switched off, confirming would return at once. The remembered menu is the
    // concert menu, to which the page has no transition, so even kSettle frames leave it in place.
    page->m_iAttemptSignIn = 0;
    EnterFromViredArozaz();
    ASSERT_STREQ(page->GetReturnMenu(), "ViredArozaz");
    Confirm(kSettle);
    EXPECT_EQ(Current(), "GameCenterInformationMenu");
}

TEST_F(GameCenterPage, AlreadyOnlineTheAttemptReturnsOnTheNextUpdateClosingTheWaitDialog) {
    // Online before the page is entered, so the attempt has nothing left to wait for.
    ASSERT_NO_FATAL_FAILURE(online->Online());
    EnterFromMainMenu();
    // Selected directly and followed by a single frame, because Confirm's six frames could run
    // past the short time in which the wait dialog is up.
    HighlightAndSelect(0, 0);
    // The selection's frame: the sign-in is asked for and the wait dialog is up.
    Tick(1);
    ASSERT_EQ(Describe(Shown()), "STR_PLEASE_WAIT|STR_DIALOGDESCRIPTION_SIGN_IN_IOS|256 |0|1");
    EXPECT_EQ(online->corvent->IsOnlineEnabled(), 1u) << "online use is enabled";
    EXPECT_EQ(online->corvent->GetPhase(), u32(CorventProcessor::kConnected)) << "connected: no new attempt";
    EXPECT_TRUE(page->IsSignInPending());
    Tick(kSettle);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_FALSE(page->IsSignInPending());
    EXPECT_EQ(Current(), "MainMenu");
}

TEST_F(GameCenterPage, TheWaitDialogStaysWhileConnectingAndGivesWayToTheErrorWhenRefused) {
    ASSERT_NO_FATAL_FAILURE(online->Connecting());
    EnterFromMainMenu();
    Confirm();
    EXPECT_EQ(Describe(Shown()), kWait);
    // One legend entry whose text is empty, and no custom legend.
    EXPECT_EQ(Legend(Shown()), "Header_Connect= ");
    Tick(10);
    EXPECT_EQ(Helper().GetState(), CIOSConnectionDialogHelper::kWaitShown) << "still connecting";
    EXPECT_EQ(DialogTesting::Count(), 1u);

    ASSERT_NO_FATAL_FAILURE(online->Refused());
    Tick(1);
    EXPECT_EQ(Helper().GetState(), CIOSConnectionDialogHelper::kErrorShown);
    EXPECT_EQ(DialogTesting::Count(), 1u) << "the error replaced the wait dialog";
    EXPECT_EQ(Describe(Shown()), kError);
    EXPECT_EQ(Legend(Shown()), "");
    Tick(10);
    EXPECT_EQ(Current(), "GameCenterInformationMenu") << "the page waits for the player";
    // The sign-in stays pending under the error dialog. That is why coming online later still
    // takes the page back without an answer from the player.
    EXPECT_TRUE(page->IsSignInPending());

    // Online while the error is up: the page returns.
    ASSERT_NO_FATAL_FAILURE(online->Online());
    Tick(kSettle);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(Current(), "MainMenu");
}

TEST_F(GameCenterPage, RetryingFromTheErrorWaitsAgainAndTheGameCenterChoiceOpensItsApplication) {
    struct SCase {
        u32 answer;
        std::vector<std::string> urls;
    } cases[] = {{DialogOptions::kRetry, {}}, {CIOSConnectionDialogHelper::kLaunchGameCenter, {"gamecenter:"}}};
    // The refusal set here is not yet the error: confirming asks for a fresh attempt, so the wait
    // dialog comes first and the error follows only when RunAttempt has ended that attempt.
    ASSERT_NO_FATAL_FAILURE(online->Refused());
    EnterFromMainMenu();
    Confirm();
    // The confirmation asked for a new attempt, which is refused as well.
    EXPECT_EQ(Helper().GetState(), CIOSConnectionDialogHelper::kWaitShown);
    ASSERT_NO_FATAL_FAILURE(online->RunAttempt());
    Tick(1);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.answer);
        g_openedUrls.clear();
        ASSERT_EQ(Helper().GetState(), CIOSConnectionDialogHelper::kErrorShown);
        ASSERT_EQ(online->corvent->GetPhase(), u32(CorventProcessor::kIdle));
        // The answer takes effect inside this call. The address, the phase and the new wait dialog
        // are all checked with no frame in between.
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), c.answer));
        EXPECT_EQ(g_openedUrls, c.urls);
        EXPECT_EQ(online->corvent->GetPhase(), u32(CorventProcessor::kWaitForArgs)) << "the connection is retried";
        EXPECT_TRUE(online->corvent->IsOffline()) << "busy with the new attempt";
        EXPECT_EQ(Helper().GetState(), CIOSConnectionDialogHelper::kWaitShown);
        EXPECT_EQ(Describe(Shown()), kWait);
        EXPECT_TRUE(page->IsSignInPending());
        // Refusing the retried attempt brings the error back, which the next case needs as its
        // starting point.
        ASSERT_NO_FATAL_FAILURE(online->Refused());
        Tick(1);
    }
}

TEST_F(GameCenterPage, BackingOutReturnsAndShutsAnOfflineServiceDown) {
    // A shutdown is expected exactly when the service is offline at the moment of backing out. In
    // the second case it was reached and only refused, so it is left running.
    struct SCase {
        const char* name;
        bool error;         // backed out of the error dialog, else of the wait
        bool offlineAfter;  // the service is marked offline when backing out
        bool shutdown;
    } cases[] = {
        {"wait, offline", false, true, true},
        {"error, reached", true, false, false},
        {"error, then offline", true, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            ASSERT_NO_FATAL_FAILURE(online->Refused());
        } else {
            ASSERT_NO_FATAL_FAILURE(online->Connecting());
        }
        EnterFromMainMenu();
        Confirm();
        // After a refusal the confirmation's new attempt is refused too.
        if (c.error) {
            ASSERT_NO_FATAL_FAILURE(online->RunAttempt());
            Tick(1);
        }
        ASSERT_EQ(Helper().GetState(), c.error ? CIOSConnectionDialogHelper::kErrorShown : CIOSConnectionDialogHelper::kWaitShown);
        if (c.offlineAfter && c.error) {
            // No frame may run between this and the answer, so that the helper still shows the
            // error while the service is already offline again.
            ASSERT_NO_FATAL_FAILURE(online->Connecting());
        }
        online->TakeShutdowns();
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kCancelled));
        EXPECT_FALSE(page->IsSignInPending());
        EXPECT_EQ(online->TakeShutdowns(), c.shutdown ? 1u : 0u);
        if (c.shutdown) {
            EXPECT_EQ(online->corvent->GetPhase(), u32(CorventProcessor::kIdle)) << "the attempt ended";
        }
        // Returning to the main menu also closes the round, so the next case enters the page
        // afresh.
        Tick(kSettle);
        EXPECT_EQ(Current(), "MainMenu");
        EXPECT_EQ(DialogTesting::Count(), 0u);
    }
}

TEST_F(GameCenterPage, AnswersThatArriveOnlineChangeNothing) {
    for (const u32 answer : {u32(DialogOptions::kCancelled), u32(DialogOptions::kRetry)}) {
        SCOPED_TRACE(answer);
        ASSERT_NO_FATAL_FAILURE(online->Refused());
        EnterFromMainMenu();
        Confirm();
        ASSERT_NO_FATAL_FAILURE(online->RunAttempt());
        Tick(1);
        ASSERT_EQ(Helper().GetState(), CIOSConnectionDialogHelper::kErrorShown);
        // No frame follows, so the answer below reaches the page before its own update can notice
        // the connection.
        ASSERT_NO_FATAL_FAILURE(online->Online());
        online->TakeShutdowns();
        const u32 asked = online->rig->AuthRequests();
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), answer));
        EXPECT_TRUE(page->IsSignInPending());
        EXPECT_EQ(page->GetPendingTransition(0), MenuNames::kInvalid);
        // Frames do not run the processors. Without this call a retry that had been asked for
        // would stay unseen, and the two checks below would prove nothing.
        online->rig->Pump();
        EXPECT_EQ(online->corvent->GetPhase(), u32(CorventProcessor::kConnected)) << "no retry";
        EXPECT_EQ(online->rig->AuthRequests(), asked);
        EXPECT_EQ(DialogTesting::Count(), 0u) << "no new wait dialog";
        EXPECT_EQ(online->TakeShutdowns(), 0u);
        // The page's own update returns.
        Tick(kSettle);
        EXPECT_EQ(Current(), "MainMenu");
    }
}

TEST_F(GameCenterPage, LeavingThePageClosesItsDialogWithoutActingOnIt) {
    ASSERT_NO_FATAL_FAILURE(online->Connecting());
    EnterFromMainMenu();
    Confirm();
    ASSERT_EQ(DialogTesting::Count(), 1u);
    online->TakeShutdowns();
    // Goes straight to another menu with the wait dialog still up, so the page's exit has to close
    // it. No answer is given, so neither a shutdown nor a retry may follow.
    System()->GoToMenu("ViredArozaz", 0);
    Tick(kSettle);
    EXPECT_EQ(Current(), "ViredArozaz");
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(Helper().GetState(), CIOSConnectionDialogHelper::kIdle);
    EXPECT_EQ(online->TakeShutdowns(), 0u) << "closing is no answer";
    EXPECT_EQ(online->corvent->GetPhase(), u32(CorventProcessor::kConnectSteps)) << "the attempt goes on";
}

// ---- the helper on its own ----

class ConnectionDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // This fixture has no front end beneath it to prepare the event manager, which
        // OnlineServices subscribes to on construction. The manager is shared by the whole program
        // and may already be initialised by an earlier test.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        online = std::make_unique<OnlineServices>();
        DialogTesting::AddTemplate("GenericDialog", 0);
        helper.SetAnswerDelegate(DialogResultFn(this, &ConnectionDialogs::OnAnswer));
    }
    void TearDown() override {
        // The helper is a plain member and outlives TearDown, so its dialog is closed by hand
        // while the manager and the services are still there.
        helper.CloseDialog();
        DialogTesting::Reset();
        online.reset();
    }
    // Stands in for the page as the dialog's owner but only takes notes, so whatever happens after
    // an answer is the helper's own doing.
    void OnAnswer(CDialogRequest*, u32 answer) { answers.push_back(answer); }
    CDialogRequest* Shown() const { return CDialogManager::Get().FindByTicket(helper.GetDialogTicket()); }

    std::unique_ptr<OnlineServices> online;
    // New for each test, with retrying not allowed until a test calls SetRetryAllowed. The first
    // test below relies on that.
    CIOSConnectionDialogHelper helper;
    std::vector<u32> answers;
};

TEST_F(ConnectionDialogs, WithoutRetryTheErrorOffersOkAndGameCenterUnderAnOkLegend) {
    ASSERT_NO_FATAL_FAILURE(online->Refused());
    // Although the attempt is already refused, showing the sign-in dialog puts up the wait first;
    // the change to the error is left to Update.
    helper.ShowSignInDialog();
    EXPECT_EQ(Describe(Shown()), "STR_PLEASE_WAIT|STR_DIALOGDESCRIPTION_SIGN_IN_IOS||0|0") << "nothing to cancel";
    helper.Update();
    ASSERT_EQ(helper.GetState(), CIOSConnectionDialogHelper::kErrorShown);
    EXPECT_EQ(Describe(Shown()),
              "STR_CONNECTIONERROR_TITLE|STR_GAME_CENTER_AUTH_FAILED_ERROR|1 65536'STR_LAUNCH_GAME_CENTER' |1|0");
    EXPECT_EQ(Legend(Shown()), "custom:1=STR_OK ");
}

TEST_F(ConnectionDialogs, TheGameCenterChoiceOpensItsApplicationAndStillTellsTheOwner) {
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry);
        g_openedUrls.clear();
        answers.clear();
        helper.SetRetryAllowed(retry);
        helper.ShowErrorDialog();
        ASSERT_TRUE(DialogTesting::Answer(helper.GetDialogTicket(), CIOSConnectionDialogHelper::kLaunchGameCenter));
        EXPECT_EQ(g_openedUrls, std::vector<std::string>{"gamecenter:"});
        EXPECT_EQ(answers, std::vector<u32>{CIOSConnectionDialogHelper::kLaunchGameCenter});
        EXPECT_EQ(helper.GetDialogTicket(), 0u) << "the answered dialog is forgotten";
        EXPECT_EQ(helper.GetState(), CIOSConnectionDialogHelper::kErrorShown) << "the owner decides what follows";
    }
    // Another answer opens nothing.
    g_openedUrls.clear();
    // The state still reads kErrorShown from the pass before, yet a new dialog has to appear,
    // because answering the old one cleared the ticket.
    helper.ShowErrorDialog();
    ASSERT_TRUE(DialogTesting::Answer(helper.GetDialogTicket(), DialogOptions::kRetry));
    EXPECT_TRUE(g_openedUrls.empty());
}

TEST_F(ConnectionDialogs, WithoutAPlatformSignInTheNetworkErrorComesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(online->Connecting());
    // The network goes away only after the attempt is under way. The error must then come from
    // ShowSignInDialog itself, as no Update is called before the checks.
    online->SignInToPlatform(false);
    helper.SetRetryAllowed(true);
    helper.ShowSignInDialog();
    EXPECT_EQ(helper.GetState(), CIOSConnectionDialogHelper::kErrorShown);
    EXPECT_EQ(Describe(Shown()), "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE|STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE|"
                                 "2048 65536'STR_LAUNCH_GAME_CENTER' 256 |2048|1");
    EXPECT_EQ(DialogTesting::Count(), 1u);
}

// A registry that knows the primary user, signed in or not, and player
// services that name that user as the primary one.
class CProfile final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // Any id but kUser gives null, so the profile's sign-in counts only when the player services
    // name the same user, as CPrimaryUser does.
    const SUserProfileEntry* FindById(u32 id) const override { return id == kUser ? &entry : nullptr; }
    static constexpr u32 kUser = 3;
    SUserProfileEntry entry;
};
class CPrimaryUser final : public CPlayerServices {
public:
    u32 GetPrimaryUser() override { return CProfile::kUser; }
};

TEST_F(ConnectionDialogs, TheTextsFollowThePlatformAndProfileSignIn) {
    CProfile profile;
    CPrimaryUser services;
    // Both objects live on this test's stack and are installed by address, so they are taken out
    // again at the end, before they go out of scope.
    UserProfileRegistry::Set(&profile);
    CPlayerServices::Install(&services);
    // The missing network outranks the profile: in the last row the profile is signed in, yet both
    // texts are the network ones, since the error is shown at once in place of the wait.
    struct SCase {
        bool platform;
        bool profile;
        const char* wait;   // title|message of the wait dialog
        const char* error;  // title|message of the error dialog
    } cases[] = {
        {true, false, "STR_PLEASE_WAIT|STR_DIALOGDESCRIPTION_SIGN_IN_IOS",
         "STR_CONNECTIONERROR_TITLE|STR_GAME_CENTER_AUTH_FAILED_ERROR"},
        {true, true, "STR_PLEASE_WAIT|STR_DIALOGDESCRIPTION_SIGN_IN",
         "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE|STR_DIALOGDESCRIPTION_CONNECTION_TRYAGAIN"},
        {false, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE|STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE",
         "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE|STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.profile);
        // The attempt starts while the network is there; then the platform
        // says what the case says.
        online->SignInToPlatform(true);
        ASSERT_NO_FATAL_FAILURE(online->Connecting());
        online->SignInToPlatform(c.platform);
        profile.entry.m_bSignedIn = c.profile;
        helper.ShowSignInDialog();
        // Only title and message are compared, by cutting the description to the expected length.
        // The options and flags after them are covered by other tests.
        EXPECT_EQ(Describe(Shown()).substr(0, std::strlen(c.wait)), c.wait);
        ASSERT_NO_FATAL_FAILURE(online->Refused());
        helper.Update();
        EXPECT_EQ(Describe(Shown()).substr(0, std::strlen(c.error)), c.error);
        // Back to the idle state, so that the next row's dialog is a new one with texts chosen
        // from that row's sign-ins.
        helper.CloseDialog();
    }
    CPlayerServices::Install(nullptr);
    UserProfileRegistry::Set(nullptr);
}

TEST_F(ConnectionDialogs, ADialogIsShownOnceAndOnlineClosesTheWaitWithoutAnAnswer) {
    ASSERT_NO_FATAL_FAILURE(online->Connecting());
    helper.ShowSignInDialog();
    // With the wait dialog already up, a second request must not stack another on top of it.
    helper.ShowSignInDialog();
    EXPECT_EQ(DialogTesting::Count(), 1u);
    helper.Update();
    EXPECT_EQ(helper.GetState(), CIOSConnectionDialogHelper::kWaitShown);
    ASSERT_NO_FATAL_FAILURE(online->Online());
    helper.Update();
    EXPECT_EQ(helper.GetState(), CIOSConnectionDialogHelper::kIdle);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_TRUE(answers.empty());
    // In the idle state the update does nothing.
    ASSERT_NO_FATAL_FAILURE(online->Refused());
    // The same refusal would turn a shown wait dialog into the error, but after the close there is
    // nothing to replace, so no dialog may appear.
    helper.Update();
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

}  // namespace
