// The move to the channel mode: the checks it runs, the wait and error
// dialogs it queues with the dialog manager, the drop-out confirmation of a
// song and the switch. The services above the menus (online service,
// channel session, inventory) are a scripted link: the flow reads their
// states and asks them for the switch.
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/session/go_to_channel_dialog.h"
#include "ui/dialogs/go_to_channel_flow.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each answer the flow may ask for is a plain field, and the calls it makes are counted or
// recorded in fields, so a test sets the former and reads the latter. The defaults describe a
// player who is online, signed in and not banned, with the inventory ready; the permission check
// stays unanswered until a test fills it in. Assigning a fresh SLink restores these defaults
// between cases.
struct SLink final : IGoToChannelLink {
    f64 now = 100.0;
    bool button = false;
    i32 buttonPlayer = 0;
    u32 buttonPort = 3;
    bool online = true, banned = false, signedIn = true, busy = false, platformStarted = true;
    u32 lastError = 0;
    u32 connections = 0;
    SVerdict verdict;
    bool hasCheck = false, checkRunning = false;
    u32 checksStarted = 0;
    SPermission permission;  // result 0: still running
    bool session = false, guidePaused = false, slotActive = false, songPlaying = false, pauseWorks = true;
    u32 sessionState = 0;
    std::vector<i32> overlaysClosed, paused;
    bool inventoryReady = true;
    i32 token = 77;
    std::string sql;
    // Differs from the token item 77, so an unchanged -2 proves that SubmitOwnershipQuery was not
    // called.
    i32 queriedItem = -2;
    Delegate<void(bool)> queryDone;
    u32 queriesReleased = 0;
    bool menuSystem = true;
    std::string currentMenu = "MainMenu";
    std::vector<std::string> switches;

    f64 Now() override { return now; }
    // Hands out a press once: the flag is cleared on the first poll, so setting it stands for one
    // press however many updates follow. The player and port are written only when there is a
    // press.
    bool PollChannelButton(i32* player, u32* port) override {
        if (!button) return false;
        button = false;
        *player = buttonPlayer;
        *port = buttonPort;
        return true;
    }
    bool IsOnline() override { return online; }
    bool IsBanned() override { return banned; }
    bool IsPlatformSignedIn() override { return signedIn; }
    bool IsServiceBusyConnecting() override { return busy; }
    bool HasPlatformProcessorStarted() override { return platformStarted; }
    u32 GetLastServiceError() override { return lastError; }
    void RequestConnection() override { ++connections; }
    SVerdict CheckAvailability() override { return verdict; }
    bool HasPermissionCheck() override { return hasCheck; }
    bool IsPermissionCheckRunning() override { return checkRunning; }
    // Starting only marks the check as present. Its outcome comes from the permission field, which
    // a test fills in afterwards, so the number of updates spent waiting is under the test's
    // control.
    void StartPermissionCheck() override {
        hasCheck = true;
        ++checksStarted;
    }
    SPermission PollPermissionCheck() override { return permission; }
    // The permission answer is left in place here. A case that runs a second check needs a fresh
    // SLink first, or the old answer would be there from the first poll.
    void ReleasePermissionCheck() override { hasCheck = false; }
    bool IsChannelSessionRunning() override { return session; }
    bool IsGuidePaused() override { return guidePaused; }
    bool IsGuideSlotActive(i32) override { return slotActive; }
    u32 GetSessionState() override { return sessionState; }
    bool IsSongPlaying() override { return songPlaying; }
    bool PauseGuide(i32 slot) override {
        paused.push_back(slot);
        return pauseWorks;
    }
    void CloseGuideOverlays(i32 slot) override { overlaysClosed.push_back(slot); }
    bool IsInventoryReady() override { return inventoryReady; }
    i32 GetOnboardingTokenItem() override { return token; }
    // Accepts the query but doesn't answer it: the delegate is kept until FinishQuery, so a test
    // can hold the flow in its ownership step for as many updates as it likes.
    bool SubmitOwnershipQuery(const char* text, i32 item, const Delegate<void(bool)>& done) override {
        sql = text;
        queriedItem = item;
        queryDone = done;
        return true;
    }
    // Dropping the delegate makes a later FinishQuery do nothing, as no callback is left to run.
    void ReleaseOwnershipQuery() override {
        ++queriesReleased;
        queryDone.Reset();
    }
    bool IsFrontEndMenuSystemRunning() override { return menuSystem; }
    bool IsFrontEndMenuCurrent(u32, const char* menu) override { return currentMenu == menu; }
    // Records each switch as one line of text, so a single comparison covers the route and both
    // flags. For example came = true with missing = true on the song route reads "song flow
    // missing".
    void SwitchFromSong(bool came, bool missing) override {
        switches.push_back(std::string("song ") + (came ? "flow" : "-") + (missing ? " missing" : " owned"));
    }
    void SwitchFromFrontEnd(bool came, bool missing) override {
        switches.push_back(std::string("frontend ") + (came ? "flow" : "-") + (missing ? " missing" : " owned"));
    }
    void FinishQuery(bool found) {
        // Calls a copy, because the callback may lead the flow to release the query, and that
        // resets queryDone while the call is still running.
        Delegate<void(bool)> done = queryDone;
        if (done) done(found);
    }
};

// The flow reaches the link through a pointer to m_link, installed once per test. Cases inside a
// test therefore assign a new value to m_link in place; the address stays the same and nothing has
// to be installed again.
class GoToChannelFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance shared by the tests of the process and TearDown leaves
        // it running, so only the first test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameConfig::Create();
        // Channel requests are ignored while this is 0, as the last test checks, so the other
        // tests depend on it being set here.
        GameConfig::Get()->EnableQBTV = 1;
        CGoToChannelFlow::InstallLink(&m_link);
        CGoToChannelFlow::Install();
    }
    void TearDown() override {
        // The dialog goes first, while the link and the dialog manager its flow works with still
        // exist. The link pointer is cleared before the fixture, and m_link with it, is destroyed.
        m_dialog.reset();
        CGoToChannelFlow::Uninstall();
        CGoToChannelFlow::InstallLink(nullptr);
        CDialogManager::Destroy();
        GameConfig::Destroy();
    }
    // The game mode's dialog in its mode.
    CGoToChannelFlow& Make(u32 mode) {
        // Replaces the dialog of an earlier case. The new one is constructed before the assignment
        // destroys the old one, so both exist for a moment, and a flow reference from an earlier
        // Make is dead afterwards.
        m_dialog = std::make_unique<CQBLIveGoToQBTVDialog>();
        m_dialog->SetMode(mode);
        auto* flow = static_cast<CGoToChannelFlow*>(m_dialog->GetFlow());
        // A non-fatal check, since the fatal ASSERT macros need a function that returns void.
        EXPECT_NE(flow, nullptr);
        return *flow;
    }
    void Post(const char* event) {
        EventManager::Instance().Post(CEventName(event), EventArgNone);
        // Dispatches at once, so the flow has received the event before the next update; Frames
        // itself doesn't dispatch events.
        EventManager::Instance().Dispatch();
    }
    void Frames(u32 n) {
        // The time step doesn't move the link's clock. Anything timed by Now() expires only when a
        // test changes m_link.now.
        for (u32 i = 0; i < n; ++i) m_dialog->Update(1.0f / 60);
    }
    // The flow's dialog as the manager keeps it, or null.
    CDialogRequest* Shown(const CGoToChannelFlow& flow) {
        // Looks the dialog up again by ticket on each call instead of keeping a pointer, as the
        // manager owns the request and may have closed it. Ticket 0 means that the flow has none
        // queued.
        return flow.GetDialogTicket() ? CDialogManager::Get().FindByTicket(flow.GetDialogTicket()) : nullptr;
    }
    // A front-end menu request taken to the permission check's answer.
    void RunToPermissionAnswer(CGoToChannelFlow& flow, const IGoToChannelLink::SPermission& answer) {
        // Takes three updates: the first accepts the request, the second starts the check, the
        // third reads the answer. The answer is set only after the start, and the count of exactly
        // one check requires a fresh link.
        Post("EVENT_UI_QBTV_MENU_OPTION_SELECTED");
        Frames(1);
        ASSERT_EQ(flow.GetState(), u32(CGoToChannelFlow::kPermission));
        Frames(1);
        EXPECT_EQ(m_link.checksStarted, 1u);
        m_link.permission = answer;
        Frames(1);
    }

    SLink m_link;
    std::unique_ptr<CQBLIveGoToQBTVDialog> m_dialog;
};

TEST_F(GoToChannelFlow, APendingDialogIsQueuedOnTheSixthUpdateWithItsKindsOption) {
    CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeFrontEnd);
    Post("EVENT_UI_QBTV_MENU_OPTION_SELECTED");
    Frames(1);
    EXPECT_EQ(flow.GetRequestingSlot(), -1) << "a menu request has no slot";
    ASSERT_TRUE(flow.HasPendingDialog());
    EXPECT_STREQ(flow.GetPendingTitle(), "STR_PLEASE_WAIT");
    EXPECT_STREQ(flow.GetPendingMessage(), "STR_DIALOGDESCRIPTION_CONNECTING");
    // Update 1 makes the dialog pending, updates 2 to 6 leave it so, and update 7 queues it. Other
    // tests run 1 + 6 or 7 updates for this reason.
    Frames(5);
    EXPECT_EQ(Shown(flow), nullptr) << "five updates after: still pending";
    Frames(1);
    CDialogRequest* r = Shown(flow);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(flow.HasPendingDialog());
    EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(r->title.c_str(), "STR_PLEASE_WAIT");
    EXPECT_EQ(r->priority, 10u);
    ASSERT_EQ(r->optionCount, 1u);
    // The wait dialog carries the flow's own back option, whereas the error dialogs are of the OK
    // kind. It is also the default option.
    EXPECT_EQ(r->options[0]->id, CGoToChannelFlow::kBackOption);
    EXPECT_STREQ(r->options[0]->text.c_str(), "STR_BACK");
    EXPECT_EQ(r->defaultOption, CGoToChannelFlow::kBackOption);
    ASSERT_EQ(r->legendCount, 1u);
    EXPECT_STREQ(r->legend[0].text.c_str(), "STR_CANCEL");
}

TEST_F(GoToChannelFlow, EachPermissionVerdictEndsInItsDialog) {
    struct Case {
        u32 first, second;
        const char* error;
        const char* title;
        const char* message;
    };
    // The two rows with first 0 differ in second and in the error text, and end in different
    // sign-in messages. The row with first 6 expects empty texts: the flow ends silently, and the
    // wait dialog that was pending since the request must be gone too.
    const Case cases[] = {
        {0, 5, "", "STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ"},
        {0, 0, "STR_QBTV_NOT_AVAILABLE_AGE", "STR_DIALOGTITLE_SIGN_IN", "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_AGE"},
        {4, 0, "", "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_GAME_UPDATE"},
        {5, 0, "", "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_QBTV_NOT_AVAILABLE_SYSTEM_UPDATE"},
        {6, 0, "", "", ""},
        {1, 0, "", "STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_DO_NOT_HAVE_PERMISSION"},
    };
    for (const Case& c : cases) {
        m_link = SLink();
        CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeFrontEnd);
        IGoToChannelLink::SPermission answer;
        // Result 1 is a finished check that refuses, 2 one that passes; the reason for a refusal
        // is in first, second and error.
        answer.result = 1;
        answer.first = c.first;
        answer.second = c.second;
        answer.error = c.error;
        RunToPermissionAnswer(flow, answer);
        EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kIdle)) << c.message;
        // Read through the class and not through this flow, so it has to be back at 0 before the
        // next case makes a new flow.
        EXPECT_EQ(CGoToChannelFlow::GetPermissionStep(), 0u);
        EXPECT_STREQ(flow.GetPendingTitle(), c.title) << c.first << "/" << c.second;
        EXPECT_STREQ(flow.GetPendingMessage(), c.message) << c.first << "/" << c.second;
        // The silent case has no dialog, so there is no kind to compare.
        if (*c.title) {
            EXPECT_EQ(flow.GetPendingKind(), u32(CGoToChannelFlow::kOkDialog));
        }
        EXPECT_TRUE(m_link.switches.empty());
    }
}

TEST_F(GoToChannelFlow, AFrontEndRequestThatPassesEveryCheckSwitchesWithTheTokensOwnership) {
    for (bool owned : {true, false}) {
        m_link = SLink();
        CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeFrontEnd);
        IGoToChannelLink::SPermission passed;
        passed.result = 2;
        RunToPermissionAnswer(flow, passed);
        EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kInventory));
        // The inventory is ready by default, so one update is enough to read the token item and
        // submit the query.
        Frames(1);
        EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kOwnership));
        EXPECT_EQ(m_link.queriedItem, 77);
        EXPECT_EQ(m_link.sql, CGoToChannelFlow::kOwnershipSql);
        // Brings the flow to its seventh update, the one that queues a dialog pending since the
        // first. The check for no dialog at the end thus covers a wait dialog that was already
        // with the manager.
        Frames(3);
        EXPECT_TRUE(m_link.switches.empty()) << "waits for the query";
        m_link.FinishQuery(owned);
        Frames(1);
        ASSERT_EQ(m_link.switches.size(), 1u);
        // The switch takes the opposite of the query's answer: found = true gives missing = false,
        // recorded as "owned".
        EXPECT_EQ(m_link.switches[0], owned ? "frontend flow owned" : "frontend flow missing");
        EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kIdle));
        EXPECT_EQ(Shown(flow), nullptr) << "the wait dialog went with the reset";
    }
}

TEST_F(GoToChannelFlow, ASecondGuitarPlayersRequestThatPassesShowsThePlayerTwoDialog) {
    CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeSong);
    m_link.session = true;
    m_link.slotActive = true;
    m_link.button = true;
    // Player 1 is the second player, as slots count from 0. The permission check still runs for
    // them; the request is turned away only after it passes.
    m_link.buttonPlayer = 1;
    Frames(1);
    ASSERT_EQ(flow.GetState(), u32(CGoToChannelFlow::kPermission));
    EXPECT_EQ(flow.GetRequestingSlot(), 1);
    Frames(1);
    m_link.permission.result = 2;
    Frames(1);
    EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kIdle));
    EXPECT_STREQ(flow.GetPendingTitle(), "STR_DIALOGTITLE_P2_QBTV");
    EXPECT_STREQ(flow.GetPendingMessage(), "STR_DIALOGDESCRIPTION_P2_QBTV");
    // More updates than a pending dialog needs to be queued, so a switch or an ownership query
    // that came late would show up too.
    Frames(10);
    EXPECT_TRUE(m_link.switches.empty());
    EXPECT_EQ(m_link.queriedItem, -2) << "no inventory step";
}

TEST_F(GoToChannelFlow, TheButtonDoesNothingBehindADialogOfPriorityOneHundred) {
    // 100 is the lowest priority that blocks: 100 and 101 leave the flow idle with nothing
    // pending, while 99 lets the press start the permission step.
    for (u32 priority : {100u, 101u, 99u}) {
        m_link = SLink();
        // Throws away the blocking dialog of the previous case. Otherwise the one of priority 101
        // would still be queued when 99 is tried.
        CDialogManager::Destroy();
        CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeSong);
        m_link.session = true;
        m_link.slotActive = true;
        CDialogRequest blocking;
        blocking.title.Assign("STR_SOMETHING");
        blocking.priority = priority;
        blocking.AddOptionById(DialogOptions::kOk);
        ASSERT_NE(CDialogManager::Get().ShowDialog(blocking), nullptr);  // the queued copy owns the option
        m_link.button = true;
        Frames(1);
        const bool blocked = priority >= 100;
        EXPECT_EQ(flow.GetState(), blocked ? u32(CGoToChannelFlow::kIdle) : u32(CGoToChannelFlow::kPermission))
            << priority;
        EXPECT_EQ(flow.HasPendingDialog(), !blocked) << priority;
    }
}

TEST_F(GoToChannelFlow, WithTheSplashMenuCurrentThePendingDialogIsDropped) {
    CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeFrontEnd);
    m_link.currentMenu = "Splash";
    Post("EVENT_UI_QBTV_MENU_OPTION_SELECTED");
    Frames(1);
    EXPECT_TRUE(flow.HasPendingDialog());
    // The sixth update after the request would normally queue the dialog. Here it clears it
    // instead, and the manager's count of 0 shows that it was not queued under another ticket.
    Frames(6);
    EXPECT_FALSE(flow.HasPendingDialog());
    EXPECT_EQ(Shown(flow), nullptr);
    EXPECT_EQ(CDialogManager::Get().GetTotalQueuedCount(), 0u);
}

TEST_F(GoToChannelFlow, InASongOnlyAButtonPressAsksBeforeDroppingTheSong) {
    // A button press: the confirmation, placed over the front dialog.
    {
        CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeSong);
        m_link.session = true;
        m_link.slotActive = true;
        m_link.button = true;
        Frames(1);
        Frames(1);
        m_link.permission.result = 2;
        Frames(3);  // passed, inventory, query
        ASSERT_EQ(flow.GetState(), u32(CGoToChannelFlow::kOwnership));
        Frames(3);  // the wait dialog is up
        m_link.FinishQuery(true);
        // The confirmation is with the manager on the first update after the answer; it doesn't go
        // through the delay of a pending dialog.
        Frames(1);
        ASSERT_EQ(flow.GetState(), u32(CGoToChannelFlow::kConfirmation));
        EXPECT_TRUE(flow.IsConfirmShown());
        CDialogRequest* confirm = Shown(flow);
        ASSERT_NE(confirm, nullptr);
        EXPECT_STREQ(confirm->title.c_str(), "STR_QUIT_TO_QBTV");
        EXPECT_STREQ(confirm->message.c_str(), "STR_CONFIRMDROPOUT_MESSAGE");
        EXPECT_EQ(confirm->defaultOption, u32(DialogOptions::kCancel));
        EXPECT_EQ(confirm->priority, 1u) << "one above the front dialog (none once the wait dialog went)";
        EXPECT_TRUE(m_link.switches.empty());
        // Cancelled through the manager: no switch; the guide was resumed
        // by the flow's own start, so its overlays stay.
        CDialogManager::Get().CloseDialog(confirm);
        EXPECT_TRUE(m_link.switches.empty());
        EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kIdle));
        EXPECT_FALSE(flow.IsConfirmShown());
    }
    // The same answered OK: the switch from the song.
    {
        m_link = SLink();
        CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeSong);
        m_link.session = true;
        m_link.slotActive = true;
        m_link.button = true;
        // The first update takes the press, the second starts the check, as in the block above.
        Frames(2);
        m_link.permission.result = 2;
        Frames(3);
        m_link.FinishQuery(false);
        // This is only the sixth update, so the wait dialog was still pending and never reached
        // the manager. The confirmation has to appear in that case as well.
        Frames(1);
        CDialogRequest* confirm = Shown(flow);
        ASSERT_NE(confirm, nullptr);
        // Answers OK by calling the request's callback directly, with the arguments of a player's
        // choice; closing through the manager, as above, counts as a cancel.
        confirm->resultCallback(confirm, DialogOptions::kOk);
        ASSERT_EQ(m_link.switches.size(), 1u);
        EXPECT_EQ(m_link.switches[0], "song flow missing");
        EXPECT_EQ(CDialogManager::Get().GetTotalQueuedCount(), 0u) << "every dialog of the player closed";
    }
    // A menu request in a song switches without asking.
    {
        m_link = SLink();
        CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeSong);
        m_link.session = true;
        m_link.slotActive = true;
        // Same mode, session and slot as the button cases; only the way the request arrives
        // differs, so that alone decides whether the confirmation is shown.
        Post("EVENT_UI_QBTV_MENU_OPTION_SELECTED");
        Frames(2);
        m_link.permission.result = 2;
        Frames(3);
        m_link.FinishQuery(true);
        Frames(1);
        EXPECT_FALSE(flow.IsConfirmShown());
        ASSERT_EQ(m_link.switches.size(), 1u);
        EXPECT_EQ(m_link.switches[0], "song flow owned");
    }
}

TEST_F(GoToChannelFlow, ABannedOrSignedOutPlayerGetsAnErrorThatEndsWhenDismissed) {
    struct Case {
        bool banned, signedIn;
        const char* message;
    };
    // The banned player is signed in and the signed-out one isn't banned, so each message can come
    // from one cause only.
    for (const Case& c : {Case{true, true, "STR_DIALOGDESCRIPTION_PLAYER_BANNED"},
                          Case{false, false, "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE"}}) {
        m_link = SLink();
        m_link.banned = c.banned;
        m_link.signedIn = c.signedIn;
        CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeFrontEnd);
        Post("EVENT_UI_QBTV_MENU_OPTION_SELECTED");
        Frames(1);
        EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kErrorShown)) << c.message;
        EXPECT_EQ(m_link.connections, 1u) << "the connection step runs again";
        EXPECT_STREQ(flow.GetPendingTitle(), "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE");
        EXPECT_STREQ(flow.GetPendingMessage(), c.message);
        // The error is pending like any other dialog, so it takes these six updates before there
        // is a request to look at and close.
        Frames(6);
        CDialogRequest* error = Shown(flow);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->options[0]->id, u32(DialogOptions::kOk));
        Frames(3);
        EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kErrorShown)) << "waits while it is in front";
        CDialogManager::Get().CloseDialog(error);
        // The flow isn't reset by the closing itself; it notices on its next update that the error
        // is gone.
        Frames(1);
        EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kIdle));
    }
}

TEST_F(GoToChannelFlow, AnInventoryNotReadyForSixtySecondsGivesUp) {
    CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeFrontEnd);
    m_link.inventoryReady = false;
    IGoToChannelLink::SPermission passed;
    passed.result = 2;
    RunToPermissionAnswer(flow, passed);
    ASSERT_EQ(flow.GetState(), u32(CGoToChannelFlow::kInventory));
    Frames(5);  // the wait dialog is up
    // The limit is measured on the link's clock: 100 + 59 = 159 is still within sixty seconds of
    // the start, and the further 1.5 makes 60.5 and ends the wait.
    m_link.now += 59.0;
    Frames(1);
    EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kInventory));
    m_link.now += 1.5;
    Frames(1);
    EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kIdle));
    EXPECT_STREQ(flow.GetPendingMessage(), "STR_DIALOGDESCRIPTION_INVENTORY_TIMEOUT");
}

TEST_F(GoToChannelFlow, ASelectOrBackOnTheFlowsDialogResetsItAndClosesTheGuideOverlays) {
    struct Case {
        u32 code;
        bool resets;
    };
    // Codes 5 and 8 must reset the flow; 3 stands for input that has to leave it alone.
    for (const Case& c : {Case{5, true}, Case{8, true}, Case{3, false}}) {
        m_link = SLink();
        CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeFrontEnd);
        Post("EVENT_UI_QBTV_MENU_OPTION_SELECTED");
        // Seven updates queue the wait dialog. The permission answer stays at 0 meanwhile, so the
        // flow is still in kPermission when the input arrives.
        Frames(7);
        CDialogRequest* wait = Shown(flow);
        ASSERT_NE(wait, nullptr);
        // Set before the input, so that the reset finds a running session with an active slot
        // whose overlays it can close.
        m_link.session = true;
        m_link.slotActive = true;
        ASSERT_TRUE(wait->inputCallback);
        wait->inputCallback(wait, c.code);
        EXPECT_EQ(flow.GetState(), c.resets ? u32(CGoToChannelFlow::kIdle) : u32(CGoToChannelFlow::kPermission))
            << c.code;
        EXPECT_EQ(m_link.overlaysClosed.size(), c.resets ? 1u : 0u) << c.code;
    }
}

TEST_F(GoToChannelFlow, NothingStartsWhileTheChannelIsOffOrTheOnboardingIsNotDone) {
    GameConfig::Get()->EnableQBTV = 0;
    CGoToChannelFlow& flow = Make(CGoToChannelFlow::kModeSong);
    m_link.session = true;
    m_link.slotActive = true;
    // The polled press and the posted event are both offered, so neither way in may start the flow
    // while the channel is off.
    m_link.button = true;
    Post("EVENT_UI_QBTV_BUTTON_PRESSED");
    Frames(3);
    EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kIdle));
    EXPECT_FALSE(flow.HasPendingDialog());
    // The on-screen button once the channel is on.
    GameConfig::Get()->EnableQBTV = 1;
    Post("EVENT_UI_QBTV_BUTTON_PRESSED");
    Frames(1);
    EXPECT_EQ(flow.GetState(), u32(CGoToChannelFlow::kPermission));
    // This request belongs to slot 0, unlike one from the menu option, which has slot -1.
    EXPECT_EQ(flow.GetRequestingSlot(), 0);
}

}  // namespace
