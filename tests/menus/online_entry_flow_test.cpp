// The two ways into the online features: the main menu's live option and
// the end of the onboarding. Their checks, their wait and error dialogs as
// the dialog manager queues them, and the answers a player gives there.
// The online service and the platform are a scripted link; the dialogs are
// the real manager's.
#include "core/event/event_manager.h"
#include "tests/support/dialog_testing.h"
#include "ui/dialogs/go_to_channel_flow.h"
#include "ui/dialogs/online_entry_flow.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace {

// Plays the online service and the platform from plain fields. The defaults describe a player who
// passes the first checks and then has to wait: signed in, not banned, not online, with the
// service busy connecting and the permission check unfinished. Assigning a fresh SLink restores
// them and keeps the installed address valid.
struct SLink final : IOnlineEntryLink {
    bool online = false, banned = false, signedIn = true, busy = true;
    // Answers of IsPlatformSignedIn taken first, one per call.
    std::deque<bool> signedInScript;
    bool signInAllowed = true, authenticated = true;
    bool mainMenu = true;
    IGoToChannelLink::SVerdict verdict;
    IGoToChannelLink::SPermission permission;  // result 0: still running
    bool hasCheck = false;
    u32 checksStarted = 0, checksReleased = 0, connections = 0, attempts = 0, backs = 0;

    bool IsOnline() override { return online; }
    bool IsBanned() override { return banned; }
    // The script is used up first, then the plain field answers. With {true, false} the first call
    // gives true, the second false, and each later one the value of signedIn.
    bool IsPlatformSignedIn() override {
        if (signedInScript.empty()) return signedIn;
        const bool answer = signedInScript.front();
        signedInScript.pop_front();
        return answer;
    }
    bool IsServiceBusyConnecting() override { return busy; }
    void RequestConnection() override { ++connections; }
    void StartConnecting() override { ++attempts; }
    bool IsGameCenterSignInAllowed() override { return signInAllowed; }
    bool IsPrimaryProfileAuthenticated() override { return authenticated; }
    IGoToChannelLink::SVerdict CheckAvailability() override { return verdict; }
    bool HasPermissionCheck() override { return hasCheck; }
    // A check counts as running while it is held and its result is still 0, so a test ends it by
    // setting the result.
    bool IsPermissionCheckRunning() override { return hasCheck && permission.result == 0; }
    void StartPermissionCheck() override {
        hasCheck = true;
        ++checksStarted;
    }
    IGoToChannelLink::SPermission PollPermissionCheck() override { return permission; }
    // Counts only the release of a check that is held, so releasing twice or without a check does
    // not distort the number.
    void ReleasePermissionCheck() override {
        if (hasCheck) ++checksReleased;
        hasCheck = false;
    }
    bool IsMainMenuCurrent() override { return mainMenu; }
    void BackOneMenu(i32 player) override {
        EXPECT_EQ(player, 0);
        ++backs;
    }
};

// The link, the dialog manager and the permission step are global, so they are put into a known
// state before each test and cleared after it. Derived fixtures create their flow after this
// set-up and destroy it before this tear-down.
class OnlineEntryFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        // The step is static in CGoToChannelFlow and is also moved by the live entry flow, so a
        // value left by one test would be seen by the next.
        CGoToChannelFlow::SetPermissionStep(0);
        OnlineEntry::InstallLink(&m_link);
    }
    void TearDown() override {
        // The link is a member of the fixture, so the global pointer must be dropped before the
        // fixture is destroyed.
        OnlineEntry::InstallLink(nullptr);
        DialogTesting::Reset();
        CGoToChannelFlow::SetPermissionStep(0);
    }
    // A ticket of 0 stands for no dialog. Looking the dialog up by ticket each time avoids holding
    // a request pointer beyond the dialog's life.
    static CDialogRequest* Find(u32 ticket) {
        return ticket && CDialogManager::Exists() ? CDialogManager::Get().FindByTicket(ticket) : nullptr;
    }
    // A navigation code on the queued dialog of the ticket, read by the
    // manager's own update; true when the dialog left the queue.
    static bool Press(u32 ticket, u32 code) {
        // False also covers a dialog that is already gone or could not be shown.
        CDialogRequest* r = Find(ticket);
        if (!r || !DialogTesting::Show(r)) return false;
        CDialogManager& m = CDialogManager::Get();
        SMenuInput input;
        input.code = code;
        // The updates carry no time, so the injected code is what makes the dialog leave and not a
        // running clock.
        m.Update(0.0f);
        m.InjectInput(i32(r->player), input);
        m.Update(0.0f);
        m.Update(0.0f);
        return Find(ticket) == nullptr;
    }

    SLink m_link;
};

// ---------------------------------------------------------------- live entry

class LiveEntryFlow : public OnlineEntryFlowTest {
protected:
    void SetUp() override {
        // The base must come first: the flow's subscription to the menu event needs the
        // initialised event manager.
        OnlineEntryFlowTest::SetUp();
        m_flow = std::make_unique<CQBLiveEntryDialog>();
    }
    void TearDown() override {
        // The flow goes while the link and the dialog manager are still in place, since its end
        // also closes its dialog.
        m_flow.reset();
        OnlineEntryFlowTest::TearDown();
    }
    void Request() {
        // Dispatching right away delivers the event to the flow, which only notes the request; the
        // next Update acts on it.
        EventManager::Instance().Post(CEventName("EVENT_UI_QBLIVE_MENU_OPTION_SELECTED"), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // This flow takes no time argument: its delays and limits are counted in calls of Update.
    void Updates(u32 n) {
        for (u32 i = 0; i < n; ++i) m_flow->Update();
    }
    CDialogRequest* Shown() const { return Find(m_flow->GetDialogTicket()); }
    // A request taken into the permission check, its wait dialog on screen.
    void RunToWaitDialog() {
        Request();
        Updates(1);
        ASSERT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kPermission));
        // The update that takes the request also sets the wait dialog as pending; six more bring
        // it to the screen.
        Updates(6);
        ASSERT_NE(Shown(), nullptr);
    }
    void ExpectErrorDialog(const char* title, const char* message) {
        // The state changes as soon as the error is set, while the dialog itself is queued on the
        // sixth update after that.
        EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kErrorShown));
        Updates(6);
        CDialogRequest* r = Shown();
        ASSERT_NE(r, nullptr) << message;
        EXPECT_STREQ(r->title.c_str(), title);
        EXPECT_STREQ(r->message.c_str(), message);
        ASSERT_EQ(r->optionCount, 1u);
        EXPECT_EQ(r->options[0]->id, DialogOptions::kOk);
        EXPECT_EQ(r->defaultOption, DialogOptions::kOk);
        // The player can leave an error only through its one option, and selecting does not close
        // the dialog by itself; the flow reacts to the answer.
        EXPECT_EQ(r->backAllowed, 0u);
        EXPECT_EQ(r->closeOnSelect, 0u);
        EXPECT_EQ(r->legendCount, 0u);
        EXPECT_EQ(r->player, 0u);
    }

    std::unique_ptr<CQBLiveEntryDialog> m_flow;
};

TEST_F(LiveEntryFlow, WithoutPlatformSignInOnOfferARequestIsAcceptedAtOnce) {
    // Turning the sign-in offer off skips the whole chain of checks: no permission check is
    // started and no dialog follows, even though the profile is not authenticated.
    m_link.signInAllowed = false;
    m_link.authenticated = false;  // not asked when sign-in is not offered
    Request();
    EXPECT_TRUE(m_flow->IsRequested());
    Updates(1);
    EXPECT_FALSE(m_flow->IsRequested());
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kIdle));
    EXPECT_EQ(m_flow->GetPendingKind(), u32(CQBLiveEntryDialog::kNoDialog));
    // More updates than the six a pending dialog needs, so one that was set by mistake would have
    // turned up.
    Updates(10);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(m_link.checksStarted, 0u);
    EXPECT_EQ(CGoToChannelFlow::GetPermissionStep(), 0u);
}

TEST_F(LiveEntryFlow, EachRefusedCheckEndsInItsErrorDialog) {
    struct Case {
        bool banned, signedIn, authenticated, available;
        u32 code;
        const char* title;
        const char* message;
    };
    // The checks run in the order banned, platform sign-in, authenticated profile, verdict, and
    // the first refusal decides the text. An unavailable verdict refuses with the codes 2 and 7
    // and then supplies its own title and message.
    const Case cases[] = {
        {true, true, true, true, 0, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED"},
        {false, false, true, true, 0, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE",
         "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE"},
        {false, true, false, true, 0, "STR_GAME_CENTER_REQUIRED_HEADER",
         "STR_DIALOGDESCRIPTION_SIGN_IN_REQ_STARTUP_IOS"},
        // The banned check comes before the sign-in checks.
        {true, false, false, true, 0, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED"},
        {false, true, true, false, 2, "VERDICT_TITLE", "VERDICT_MESSAGE"},
        {false, true, true, false, 7, "VERDICT_TITLE", "VERDICT_MESSAGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The old flow is destroyed before the dialogs and the link are reset, so nothing it does
        // on the way out reaches the new case.
        m_flow.reset();
        DialogTesting::Reset();
        m_link = SLink();
        m_link.banned = c.banned;
        m_link.signedIn = c.signedIn;
        m_link.authenticated = c.authenticated;
        m_link.verdict.available = c.available;
        m_link.verdict.code = c.code;
        m_link.verdict.title = "VERDICT_TITLE";
        m_link.verdict.message = "VERDICT_MESSAGE";
        m_flow = std::make_unique<CQBLiveEntryDialog>();
        Request();
        Updates(1);
        // The pending texts can be read at once, before the dialog exists; showing it clears them.
        EXPECT_STREQ(m_flow->GetPendingTitle(), c.title);
        EXPECT_STREQ(m_flow->GetPendingMessage(), c.message);
        ExpectErrorDialog(c.title, c.message);
        EXPECT_EQ(m_link.checksStarted, 0u);
    }
}

TEST_F(LiveEntryFlow, AVerdictCodeThatLetsThroughGoesToThePermissionCheckBehindAWaitDialog) {
    // With these codes an unavailable verdict does not stop the player, in contrast to 2 and 7 in
    // the test above.
    for (u32 code : {0u, 3u, 4u, 6u, 8u}) {
        SCOPED_TRACE(code);
        m_flow.reset();
        DialogTesting::Reset();
        m_link = SLink();
        m_link.verdict.available = false;
        m_link.verdict.code = code;
        m_flow = std::make_unique<CQBLiveEntryDialog>();
        Request();
        Updates(1);
        EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kPermission));
        EXPECT_EQ(m_flow->GetPendingKind(), u32(CQBLiveEntryDialog::kWaitDialog));
        EXPECT_STREQ(m_flow->GetPendingTitle(), "STR_PLEASE_WAIT");
        EXPECT_STREQ(m_flow->GetPendingMessage(), "STR_QBLIVE_SERVICE_CONNECT");
        EXPECT_EQ(CGoToChannelFlow::GetPermissionStep(), 1u);
        // Taking the request only moves the permission step to 1. The check itself starts on the
        // following update, which moves the step to 2.
        Updates(1);
        EXPECT_EQ(m_link.checksStarted, 1u);
        EXPECT_EQ(CGoToChannelFlow::GetPermissionStep(), 2u);
    }
}

TEST_F(LiveEntryFlow, TheWaitDialogComesOnTheSixthUpdateWithItsBackOption) {
    Request();
    Updates(1);  // sets it
    Updates(5);
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    Updates(1);
    CDialogRequest* r = Shown();
    ASSERT_NE(r, nullptr);
    // Once shown, the dialog is no longer pending: the kind goes back to none and the title is
    // emptied, and the ticket takes over.
    EXPECT_EQ(m_flow->GetPendingKind(), u32(CQBLiveEntryDialog::kNoDialog));
    EXPECT_STREQ(m_flow->GetPendingTitle(), "");
    EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(r->title.c_str(), "STR_PLEASE_WAIT");
    EXPECT_STREQ(r->message.c_str(), "STR_QBLIVE_SERVICE_CONNECT");
    ASSERT_EQ(r->optionCount, 1u);
    EXPECT_EQ(r->options[0]->id, 65536u);
    EXPECT_STREQ(r->options[0]->text.c_str(), "STR_BACK");
    EXPECT_TRUE(r->options[0]->visible && r->options[0]->enabled);
    EXPECT_EQ(r->defaultOption, 65536u);
    EXPECT_EQ(r->closeOnSelect, 0u);
    EXPECT_EQ(r->backAllowed, 1u);
    ASSERT_EQ(r->legendCount, 1u);
    EXPECT_STREQ(r->legend[0].text.c_str(), "");
    EXPECT_EQ(r->priority, 0u);
}

TEST_F(LiveEntryFlow, ItsDialogsGoAheadOfTheDialogPlayerZeroShows) {
    CDialogRequest other;
    // A dialog of priority 7 is already up for player 0. The flow asks for one more than that, 8,
    // and so gets to the head of the queue; without a rival it uses 0.
    other.priority = 7;
    other.AddOptionById(DialogOptions::kOk);
    const u32 otherTicket = CDialogManager::Get().GetTicket(CDialogManager::Get().ShowDialog(other));
    ASSERT_NE(otherTicket, 0u);
    Request();
    // One update takes the request and six bring up the dialog.
    Updates(7);
    CDialogRequest* r = Shown();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->priority, 8u);
    EXPECT_EQ(DialogTesting::HeadTicket(0), m_flow->GetDialogTicket());
}

TEST_F(LiveEntryFlow, LeavingTheWaitDialogGoesOneMenuBackUnlessTheMainMenuIsCurrent) {
    struct Case {
        bool mainMenu;
        u32 code;
        u32 backs;
    };
    // Back and select mean the same here, since the dialog has one option. Going one menu back
    // depends only on whether the main menu is current.
    const Case cases[] = {
        {true, SMenuInput::kBack, 0}, {true, SMenuInput::kSelect, 0},
        {false, SMenuInput::kBack, 1}, {false, SMenuInput::kSelect, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mainMenu << " " << c.code);
        m_flow.reset();
        DialogTesting::Reset();
        m_link = SLink();
        m_link.mainMenu = c.mainMenu;
        m_flow = std::make_unique<CQBLiveEntryDialog>();
        ASSERT_NO_FATAL_FAILURE(RunToWaitDialog());
        const u32 ticket = m_flow->GetDialogTicket();
        EXPECT_TRUE(Press(ticket, c.code));
        EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kIdle));
        EXPECT_EQ(m_flow->GetDialogTicket(), 0u);
        EXPECT_EQ(DialogTesting::Count(), 0u);
        EXPECT_EQ(m_link.backs, c.backs);
        Updates(10);
        EXPECT_EQ(DialogTesting::Count(), 0u) << "nothing comes back";
    }
}

TEST_F(LiveEntryFlow, APassedPermissionCheckWhileOnlineAcceptsAndClosesTheWait) {
    ASSERT_NO_FATAL_FAILURE(RunToWaitDialog());
    // A result of 2 is a passed check; 0 is still running and 1 is refused. The player is already
    // online, so no wait for the service follows.
    m_link.online = true;
    m_link.permission.result = 2;
    Updates(1);
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kIdle));
    EXPECT_EQ(CGoToChannelFlow::GetPermissionStep(), 0u);
    EXPECT_EQ(m_link.checksReleased, 1u);
    EXPECT_EQ(m_flow->GetDialogTicket(), 0u);
    // The flow has let go of its ticket, but the manager still has to process the close before the
    // dialog leaves its queue.
    CDialogManager::Get().Update(0.0f);
    CDialogManager::Get().OnDialogClosed(0);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    // The flow closing its own dialog is not the player leaving, so no menu is left.
    EXPECT_EQ(m_link.backs, 0u);
}

TEST_F(LiveEntryFlow, APassedCheckOfflineWaitsForTheServiceItAsksToConnect) {
    ASSERT_NO_FATAL_FAILURE(RunToWaitDialog());
    // The service is idle when the check passes, so the flow asks for a connection, once.
    m_link.busy = false;
    m_link.permission.result = 2;
    Updates(1);
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kWaitingForService));
    EXPECT_EQ(m_link.connections, 1u);
    // From here on the service counts as trying. Had it stayed idle, the next update would have
    // ended the wait with the error for a service that stopped.
    m_link.busy = true;
    Updates(20);
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kWaitingForService));
    ASSERT_NE(Shown(), nullptr) << "the wait dialog stays";
    m_link.online = true;
    Updates(1);
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kIdle));
    EXPECT_EQ(m_flow->GetDialogTicket(), 0u);
}

TEST_F(LiveEntryFlow, ABusyServiceAtThePassDoesNotGetAnotherConnectionRequest) {
    ASSERT_NO_FATAL_FAILURE(RunToWaitDialog());
    // The link's default is a busy service, so the flow just waits for the attempt already under
    // way.
    m_link.permission.result = 2;
    Updates(1);
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kWaitingForService));
    EXPECT_EQ(m_link.connections, 0u);
}

TEST_F(LiveEntryFlow, TheServiceTimeoutCountsTheUpdatesSpentOnThePermissionCheck) {
    Request();
    Updates(1);  // checks run: the wait counter starts at 0
    Updates(1000);  // the first starts the check
    EXPECT_EQ(m_flow->GetWaitCounter(), 1000u);
    m_link.permission.result = 2;
    // The update that sees the passed check changes the state but does not count, so the counter
    // is carried over at 1000.
    Updates(1);
    ASSERT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kWaitingForService));
    EXPECT_EQ(m_flow->GetWaitCounter(), 1000u);
    // 1000 + 799 gives 1799, one short of the limit of 1800 that the next update reaches.
    Updates(799);
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kWaitingForService));
    Updates(1);
    EXPECT_STREQ(m_flow->GetPendingMessage(), "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
    ExpectErrorDialog("STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
}

TEST_F(LiveEntryFlow, AServiceThatStopsTryingEndsInItsErrorDialog) {
    ASSERT_NO_FATAL_FAILURE(RunToWaitDialog());
    m_link.permission.result = 2;
    Updates(1);
    ASSERT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kWaitingForService));
    // While waiting, a service that is neither online nor busy has given up, so the flow ends the
    // wait without running into the timeout.
    m_link.busy = false;
    Updates(1);
    ExpectErrorDialog("STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_CONNECTION_IS_CONNECTING");
}

TEST_F(LiveEntryFlow, APermissionCheckRunningFor1800UpdatesTimesOut) {
    Request();
    Updates(1);
    // The same limit of 1800 holds inside the permission check, counted from the update after the
    // request was taken. The message differs from the one for the service timeout.
    Updates(1799);
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kPermission));
    Updates(1);
    ExpectErrorDialog("STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE",
                      "STR_DIALOGDESCRIPTION_CONNECTION_NETWORK_NOT_AVAILABLE");
}

TEST_F(LiveEntryFlow, EachRefusedPermissionEndsInItsErrorDialog) {
    struct Case {
        u32 first, second;
        const char* error;
        bool banned, online;
        const char* title;
        const char* message;
        bool released;
    };
    // The age error decides by its text, even with a first code of 0. For a first code of 1 the
    // flow looks at the link: banned and online players get their own messages, and only the
    // remaining case asks the player to sign in, releases the check and requests a connection.
    const Case cases[] = {
        {0, 0, "STR_QBTV_NOT_AVAILABLE_AGE", false, false, "STR_DIALOGTITLE_SIGN_IN",
         "STR_DIALOGDESCRIPTION_SIGN_IN_AGE", false},
        {1, 0, "", false, false, "STR_DIALOGTITLE_SIGN_IN", "STR_DIALOGDESCRIPTION_SIGN_IN_REQ", true},
        {1, 0, "", true, false, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED", false},
        {1, 0, "", false, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE",
         "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        m_flow.reset();
        DialogTesting::Reset();
        CGoToChannelFlow::SetPermissionStep(0);
        m_link = SLink();
        // An idle service is needed to see the connection request, since a busy one does not get
        // another.
        m_link.busy = false;
        m_flow = std::make_unique<CQBLiveEntryDialog>();
        ASSERT_NO_FATAL_FAILURE(RunToWaitDialog());
        // Set only after the wait dialog is up; a ban in place earlier would have refused the
        // request before the permission check.
        m_link.banned = c.banned;
        m_link.online = c.online;
        m_link.permission.result = 1;
        m_link.permission.first = c.first;
        m_link.permission.second = c.second;
        m_link.permission.error = c.error;
        Updates(1);
        EXPECT_STREQ(m_flow->GetPendingTitle(), c.title);
        EXPECT_STREQ(m_flow->GetPendingMessage(), c.message);
        EXPECT_EQ(m_link.checksReleased, c.released ? 1u : 0u);
        EXPECT_EQ(m_link.connections, c.released ? 1u : 0u);
        ExpectErrorDialog(c.title, c.message);
        const u32 ticket = m_flow->GetDialogTicket();
        EXPECT_FALSE(Press(ticket, SMenuInput::kBack)) << "no back on an error";
        // Proves that the dialog was still there and that the failed back press had not used it
        // up.
        EXPECT_TRUE(Press(ticket, SMenuInput::kSelect));
        EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kIdle));
    }
}

TEST_F(LiveEntryFlow, VerdictsTheChannelSwitchAnswersLeaveTheWaitDialogUp) {
    for (u32 first : {4u, 5u, 6u}) {
        SCOPED_TRACE(first);
        m_flow.reset();
        DialogTesting::Reset();
        m_link = SLink();
        m_flow = std::make_unique<CQBLiveEntryDialog>();
        ASSERT_NO_FATAL_FAILURE(RunToWaitDialog());
        // The check is over and refused, yet with these first codes the flow shows no error of its
        // own and stays in its state. Thirty updates are well past the six a new dialog would
        // need.
        m_link.permission.result = 1;
        m_link.permission.first = first;
        Updates(30);
        EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kPermission));
        EXPECT_EQ(m_flow->GetPendingKind(), u32(CQBLiveEntryDialog::kNoDialog));
        EXPECT_NE(Shown(), nullptr);
    }
}

TEST_F(LiveEntryFlow, ConfirmingAnErrorLeavesTheMenuThePlayerCameTo) {
    m_link.banned = true;
    m_link.mainMenu = false;
    Request();
    Updates(1);
    ASSERT_NO_FATAL_FAILURE(ExpectErrorDialog("STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE",
                                              "STR_DIALOGDESCRIPTION_PLAYER_BANNED"));
    // Confirming an error follows the same rule as leaving the wait dialog: away from the main
    // menu it goes one menu back.
    EXPECT_TRUE(DialogTesting::Answer(m_flow->GetDialogTicket(), DialogOptions::kOk));
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kIdle));
    EXPECT_EQ(m_link.backs, 1u);
}

TEST_F(LiveEntryFlow, ARequestWhileBusyWaitsUntilTheFlowIsIdle) {
    m_link.banned = true;
    Request();
    Updates(1);
    ASSERT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kErrorShown));
    // The second request arrives while the error is up. It is kept, not dropped, and taken on the
    // first update after the flow is idle again.
    Request();
    Updates(6);
    EXPECT_TRUE(m_flow->IsRequested());
    const u32 ticket = m_flow->GetDialogTicket();
    // Lifted before the answer, so the kept request gets past the ban and into the permission
    // check.
    m_link.banned = false;
    EXPECT_TRUE(DialogTesting::Answer(ticket, DialogOptions::kOk));
    Updates(1);
    EXPECT_FALSE(m_flow->IsRequested());
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kPermission));
}

TEST_F(LiveEntryFlow, ANewerPendingDialogReplacesOneNotYetShown) {
    Request();
    // One update sets the wait dialog and two more count towards its six, so it is still pending
    // when the error arrives.
    Updates(3);
    ASSERT_EQ(m_flow->GetPendingKind(), u32(CQBLiveEntryDialog::kWaitDialog));
    m_link.permission.result = 1;
    m_link.permission.error = "STR_QBTV_NOT_AVAILABLE_AGE";
    Updates(1);
    EXPECT_EQ(m_flow->GetPendingKind(), u32(CQBLiveEntryDialog::kErrorDialog));
    // With the old count carried on, the error would have appeared within these five updates. It
    // starts from zero and comes on the sixth, and the wait dialog is not shown at all.
    Updates(5);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "the counter started again with the error";
    Updates(1);
    CDialogRequest* r = Shown();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->message.c_str(), "STR_DIALOGDESCRIPTION_SIGN_IN_AGE");
    EXPECT_EQ(DialogTesting::Count(), 1u);
}

TEST_F(LiveEntryFlow, WithoutALinkARequestWaits) {
    // Without a link the flow cannot run its checks, so it stays idle and leaves the request
    // standing.
    OnlineEntry::InstallLink(nullptr);
    Request();
    Updates(10);
    EXPECT_EQ(m_flow->GetState(), u32(CQBLiveEntryDialog::kIdle));
    EXPECT_TRUE(m_flow->IsRequested());
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(LiveEntryFlow, TheFlowGoneItsDialogGoesAndRequestsReachNoOne) {
    ASSERT_NO_FATAL_FAILURE(RunToWaitDialog());
    const u32 ticket = m_flow->GetDialogTicket();
    m_flow.reset();
    // The flow's end only asks for the close; the manager needs this update and the closed notice
    // to drop the dialog.
    CDialogManager::Get().Update(0.0f);
    CDialogManager::Get().OnDialogClosed(0);
    EXPECT_EQ(Find(ticket), nullptr);
    Request();  // unsubscribed: nothing to call
}

// ---------------------------------------------------------------- onboarding

class OnboardingEntryFlow : public OnlineEntryFlowTest {
protected:
    void SetUp() override {
        OnlineEntryFlowTest::SetUp();
        Remake();
    }
    // Used to get a new flow within a test. The completion count is not reset, so it adds up over
    // the cases of a table.
    void Remake() {
        m_flow = std::make_unique<COnboardingEntryDialog>();
        OnboardingEntryFlow* self = this;
        m_flow->SetCompletionDelegate(COnboardingEntryDialog::CompletionFn(self, &OnboardingEntryFlow::Done));
    }
    void TearDown() override {
        m_flow.reset();
        OnlineEntryFlowTest::TearDown();
    }
    void Done() { ++m_done; }
    // The owner drives this flow and passes the frame time, which its timeout adds up. The delay
    // before a dialog is shown is again six calls.
    void Frames(u32 n, f32 dt = 1.0f / 60) {
        for (u32 i = 0; i < n; ++i) m_flow->OwnerUpdate(dt);
    }
    CDialogRequest* Shown() const { return Find(m_flow->GetDialogTicket()); }
    // Start reaches the wait: the platform's sign-in lands between its two
    // tests of it.
    void StartToWait(i32 player = 0) {
        // The first answer gets Start past the refusal for a missing sign-in, and the second keeps
        // it from completing at once. After that the script is empty and signedIn, true by
        // default, answers during the wait.
        m_link.signedInScript = {true, false};
        m_flow->Start(player);
        ASSERT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kChecking));
        ASSERT_EQ(m_flow->GetPendingKind(), u32(COnboardingEntryDialog::kWaitDialog));
    }

    std::unique_ptr<COnboardingEntryDialog> m_flow;
    u32 m_done = 0;
};

TEST_F(OnboardingEntryFlow, SignedInAndAuthenticatedStartCompletesAtOnce) {
    m_flow->Start(2);
    // Completion is reported from within Start, before any frame has run. It needs sign-in and an
    // authenticated profile but not an online service, as the link is offline here.
    EXPECT_EQ(m_done, 1u);
    EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kIdle));
    EXPECT_EQ(m_flow->GetPendingKind(), u32(COnboardingEntryDialog::kNoDialog));
    EXPECT_EQ(m_flow->GetPlayer(), 2);
    Frames(10);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(m_link.attempts, 0u);
}

TEST_F(OnboardingEntryFlow, EachRefusedStartCheckEndsInAnErrorTheOwnerShows) {
    struct Case {
        bool banned, signedIn, allowed, authenticated;
        const char* title;
        const char* message;
    };
    // The same first three checks as for the live entry, in the same order, but with no verdict
    // behind them.
    const Case cases[] = {
        {true, true, true, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED"},
        {false, false, true, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE",
         "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE"},
        {false, true, true, false, "STR_GAME_CENTER_REQUIRED_HEADER", "STR_DIALOGDESCRIPTION_SIGN_IN_REQ_STARTUP_IOS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Remake();
        DialogTesting::Reset();
        m_link = SLink();
        m_link.banned = c.banned;
        m_link.signedIn = c.signedIn;
        m_link.signInAllowed = c.allowed;
        m_link.authenticated = c.authenticated;
        m_flow->Start(1);
        EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kErrorShown));
        EXPECT_STREQ(m_flow->GetPendingMessage(), c.message);
        Frames(5);
        EXPECT_EQ(DialogTesting::Count(), 0u);
        Frames(1);
        CDialogRequest* r = Shown();
        ASSERT_NE(r, nullptr);
        // The dialog belongs to the player given to Start, not to player 0.
        EXPECT_EQ(r->player, 1u);
        EXPECT_STREQ(r->title.c_str(), c.title);
        EXPECT_STREQ(r->message.c_str(), c.message);
        ASSERT_EQ(r->optionCount, 1u);
        EXPECT_EQ(r->options[0]->id, DialogOptions::kOk);
        EXPECT_EQ(r->backAllowed, 0u);
        EXPECT_TRUE(DialogTesting::Answer(m_flow->GetDialogTicket(), DialogOptions::kOk));
        EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kIdle));
        // Confirming an error ends the flow without completing, so the count is still 0 when the
        // last Start below brings it to 1.
        EXPECT_EQ(m_done, 0u);
    }
    // Sign-in not on offer: an unauthenticated profile does not matter.
    m_link = SLink();
    m_link.signInAllowed = false;
    m_link.authenticated = false;
    m_flow->Start(0);
    EXPECT_EQ(m_done, 1u);
}

TEST_F(OnboardingEntryFlow, TheWaitStageAsksForAnAttemptAndShowsACancellableWait) {
    ASSERT_NO_FATAL_FAILURE(StartToWait());
    // Start itself asks for the attempt, before the owner's first frame.
    EXPECT_EQ(m_link.attempts, 1u);
    EXPECT_STREQ(m_flow->GetPendingTitle(), "STR_PLEASE_WAIT");
    EXPECT_STREQ(m_flow->GetPendingMessage(), "STR_QBLIVE_SERVICE_CONNECT");
    Frames(6);
    CDialogRequest* r = Shown();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
    ASSERT_EQ(r->optionCount, 1u);
    EXPECT_EQ(r->options[0]->id, DialogOptions::kCancel);
    EXPECT_EQ(r->defaultOption, DialogOptions::kCancel);
    EXPECT_EQ(r->backAllowed, 1u);
    EXPECT_EQ(r->closeOnSelect, 0u);
    EXPECT_EQ(r->legendCount, 0u);
    // Showing the wait dialog does not change the state; the checks go on behind it.
    EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kChecking));
}

TEST_F(OnboardingEntryFlow, LeavingTheWaitDialogStopsWithoutCompleting) {
    // The flow is not remade between the two codes, so the second round also shows that it can
    // start again after being left.
    for (u32 code : {u32(SMenuInput::kBack), u32(SMenuInput::kSelect)}) {
        SCOPED_TRACE(code);
        DialogTesting::Reset();
        m_link = SLink();
        ASSERT_NO_FATAL_FAILURE(StartToWait());
        Frames(6);
        ASSERT_NE(Shown(), nullptr);
        EXPECT_TRUE(Press(m_flow->GetDialogTicket(), code));
        EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kIdle));
        EXPECT_EQ(m_flow->GetDialogTicket(), 0u);
        Frames(10);
        EXPECT_EQ(m_done, 0u);
        EXPECT_EQ(DialogTesting::Count(), 0u);
    }
    // And may start again.
    m_flow->Start(0);
    // The script is used up by now, so both sign-in tests answer true and Start completes at once.
    EXPECT_EQ(m_done, 1u);
}

TEST_F(OnboardingEntryFlow, ComingOnlineCompletesAndClosesTheWait) {
    ASSERT_NO_FATAL_FAILURE(StartToWait());
    Frames(6);
    const u32 ticket = m_flow->GetDialogTicket();
    ASSERT_NE(Find(ticket), nullptr);
    // Not asked again: an unauthenticated profile now changes nothing.
    m_link.authenticated = false;
    m_link.online = true;
    Frames(1);
    EXPECT_EQ(m_done, 1u);
    EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kIdle));
    EXPECT_EQ(m_flow->GetDialogTicket(), 0u);
    // As with the live entry, the manager finishes the close that the flow asked for.
    CDialogManager::Get().Update(0.0f);
    CDialogManager::Get().OnDialogClosed(0);
    EXPECT_EQ(Find(ticket), nullptr);
    Frames(3);
    EXPECT_EQ(m_done, 1u) << "Update runs only while checking";
}

TEST_F(OnboardingEntryFlow, TheWaitEndsInItsErrorsWhileChecking) {
    struct Case {
        bool banned, signedIn, busy;
        const char* title;
        const char* message;
    };
    // In each row the wait is already on screen before the condition turns bad. The third is the
    // service giving up, with a message of its own for the onboarding.
    const Case cases[] = {
        {true, true, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED"},
        {false, false, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE"},
        {false, true, false, "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_ONBOARDING_IS_CONNECTING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DialogTesting::Reset();
        m_link = SLink();
        ASSERT_NO_FATAL_FAILURE(StartToWait());
        Frames(6);
        ASSERT_NE(Shown(), nullptr);
        m_link.banned = c.banned;
        m_link.signedIn = c.signedIn;
        m_link.busy = c.busy;
        // One frame is enough to notice the change and set the error; its dialog needs six more.
        Frames(1);
        EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kErrorShown));
        Frames(6);
        CDialogRequest* r = Shown();
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->title.c_str(), c.title);
        EXPECT_STREQ(r->message.c_str(), c.message);
        EXPECT_EQ(DialogTesting::Count(), 1u) << "the wait dialog gave way";
        EXPECT_TRUE(DialogTesting::Answer(m_flow->GetDialogTicket(), DialogOptions::kOk));
        EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kIdle));
        EXPECT_EQ(m_done, 0u);
    }
}

TEST_F(OnboardingEntryFlow, TheTimeoutCountsTheFrameTimesGiven) {
    ASSERT_NO_FATAL_FAILURE(StartToWait());
    // The limit is 30: 29.0 + 0.5 gives 29.5 and the wait goes on, the next 0.5 reaches 30.0 and
    // ends it. These values are exact in binary, so no rounding blurs the edge.
    Frames(1, 29.0f);
    EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kChecking));
    EXPECT_FLOAT_EQ(m_flow->GetElapsed(), 29.0f);
    Frames(100, 0.0f);
    EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kChecking)) << "frames without time count nothing";
    Frames(1, 0.5f);
    EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kChecking));
    Frames(1, 0.5f);
    EXPECT_EQ(m_flow->GetState(), u32(COnboardingEntryDialog::kErrorShown));
    EXPECT_STREQ(m_flow->GetPendingTitle(), "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE");
    EXPECT_STREQ(m_flow->GetPendingMessage(), "STR_DIALOGDESCRIPTION_ONBOARDING_CONNECTION_TIMEOUT");
}

}  // namespace
