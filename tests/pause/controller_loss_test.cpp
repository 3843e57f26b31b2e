// A guitar that goes away or turns up during a song: the pause, the
// reconnect dialogs, the control-mode switch and the drop-out.
#include "pause_fixture.h"
#include "tests/session/session_fixture.h"

#include <thread>

namespace {

class ControllerLossTest : public PauseSession {
public:
    void SetUp() override {
        PauseSession::SetUp();
        config->IgnoreGuitarDisconnects = 0;
    }
};

TEST_F(ControllerLossTest, SecondConcertPlayerGetsTheContinueDialogAndResumesWhenBack) {
    Guitarist(0);
    Guitarist(1);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    PostInt("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", 1);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    EXPECT_EQ(c->GetPairedLostMask(), 2u);
    c->Update(kFrame);
    EXPECT_EQ(c->GetPairedLostMask(), 0u);
    // Paused without a menu, with the continue-only dialog of player 1.
    EXPECT_EQ(c->GetPlayerPauseState(1), CGamePauseController::kPaused);
    EXPECT_TRUE(menus.menus[1].empty());
    std::string panel;
    u32 handle = 0;
    ASSERT_TRUE(HeadPanel(1, panel, handle));
    EXPECT_EQ(panel, "ReconnectDialogP2");
    EXPECT_EQ(handle, c->GetReconnectDialog(1));
    EXPECT_TRUE(menus.Logged("ReconnectGuitars"));
    // A second loss does not queue a second dialog.
    EXPECT_FALSE(c->ShowGuitarDialog("STR_GUITAR_DISCONNECTED", "STR_DROPOUT", 1));
    EXPECT_EQ(dialogs.GetCount(1), 1u);
    menus.attached[1] = true;
    ASSERT_TRUE(DialogTesting::Answer(handle, 1));
    EXPECT_EQ(c->GetReconnectDialog(1), 0u);
    EXPECT_EQ(c->GetPlayerPauseState(1), CGamePauseController::kResumeNext);
    c->Update(kFrame);
    EXPECT_EQ(c->GetPlayerPauseState(1), CGamePauseController::kPlaying);
}

TEST_F(ControllerLossTest, SingleGuitaristIsOfferedTouchPlayAndConfirmsTheSwitch) {
    CPlayer* p0 = Guitarist(0);
    p0->SetMenuDifficulty(0);
    p0->SetDifficulty(0, false);
    menus.concert = false;
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    c->ShowGuitarDisconnected(0);
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.panel.c_str(), "SwitchControlModeDialog");
    ASSERT_EQ(head.optionCount, 1u);
    EXPECT_EQ(head.options[0].id, CGamePauseController::kOptionSwitch);
    EXPECT_STREQ(head.options[0].text.c_str(), "STR_SWITCH_TO_TOUCH_MODE");
    // The guitar is still away: the switch is to be confirmed.
    ASSERT_TRUE(DialogTesting::Answer(handle, CGamePauseController::kOptionSwitch));
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.panel.c_str(), "QBLiveGenericDialog");
    EXPECT_STREQ(head.title.c_str(), "STR_SWITCH_TO_TOUCH_MODE");
    EXPECT_STREQ(head.message.c_str(), "STR_CONFIRMSWITCH_MESSAGE");
    EXPECT_EQ(head.defaultOption, CGamePauseController::kOptionBack);
    // Back: the reconnect dialog again.
    ASSERT_TRUE(DialogTesting::Answer(handle, CGamePauseController::kOptionBack));
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.panel.c_str(), "SwitchControlModeDialog");
    ASSERT_TRUE(DialogTesting::Answer(handle, CGamePauseController::kOptionSwitch));
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    ASSERT_TRUE(DialogTesting::Answer(handle, CGamePauseController::kOptionConfirm));
    EXPECT_EQ(p0->GetMenuDifficulty(), 1);
    EXPECT_EQ(p0->GetDifficulty(), 1);
    EXPECT_TRUE(menus.Logged("FadeToBlack"));
}

TEST_F(ControllerLossTest, ExternalScreenOffersQuitWithTheExitDestination) {
    for (bool onboarded : {true, false}) {
        Guitarist(0);
        menus.external = true;
        menus.onboarded = onboarded;
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        c->ShowGuitarDisconnected(0);
        SSessionDialog head;
        u32 handle = 0;
        ASSERT_TRUE(dialogs.GetHead(0, head, handle));
        // An external screen gives the continue-only dialog.
        EXPECT_STREQ(head.panel.c_str(), "ReconnectDialog");
        SSessionDialog answered;
        answered.owner = 0;
        c->ShowSwitchConfirmDialog(answered, 0);
        dialogs.CloseAllDialogs(0);
        SSessionDialog quit;
        quit.owner = 0;
        c->OnQuitOrSwitchConfirmed(quit, CGamePauseController::kOptionConfirm);
        EXPECT_EQ(menus.exitDestination, onboarded ? 5u : 9u);
        EXPECT_TRUE(menus.Logged("OpenGuide 1"));
        machine->Destroy();
        machine = nullptr;
        players->RemoveAllPlayers();
        menus.log.clear();
    }
}

TEST_F(ControllerLossTest, LostPlayerWhosePauseIsRefusedWaitsAndReturnsToItsState) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    // A movie holds the game paused: the request is refused.
    c->SetMoviePauseValue(1);
    PostInt("EVENT_PLAYER_GUITAR_DISCONNECTED", 0);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kControllerLost);
    EXPECT_EQ(c->GetSavedState(0), CGamePauseController::kPlaying);
    PostInt("EVENT_PLAYER_GUITAR_CONNECTED", 0);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    // A second loss report while lost keeps the state to return to.
    PostInt("EVENT_PLAYER_GUITAR_DISCONNECTED", 0);
    PostInt("EVENT_PLAYER_GUITAR_DISCONNECTED", 0);
    EXPECT_EQ(c->GetSavedState(0), CGamePauseController::kPlaying);
    PostInt("EVENT_PLAYER_GUITAR_CONNECTED", 0);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
}

// A lost guitar is numbered by its Guitar-role position: with guitarists in
// slots 0 and 2, guitar 1 is slot 2's. That player is paused, gets the
// reconnect dialog on its port, and plays on when its guitar is back.
TEST_F(ControllerLossTest, ALostGuitarPausesThePlayerHoldingItsGuitarPosition) {
    // Without the online processor every reconnect dialog is continue-only.
    const struct {
        i32 second;
        bool processorReady;
    } cases[] = {{1, true}, {2, true}, {1, false}, {2, false}};
    for (const auto& k : cases) {
        const i32 second = k.second;
        SCOPED_TRACE(testing::Message() << "slot " << second << (k.processorReady ? ", choice" : ", continue only"));
        menus.processorReady = k.processorReady;
        Guitarist(0);
        Guitarist(second);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        // The session gives each guitarist its Guitar-role position as port.
        players->StartSession(0);
        ASSERT_EQ(players->GetPlayerAtIndex(second)->GetInputPort(), 1);
        PostInt("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", 1);
        EventManager::Instance().Dispatch();  // the game loop pumps it
        c->Update(kFrame);
        EXPECT_EQ(c->GetPlayerPauseState(second), CGamePauseController::kPaused);
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
        SSessionDialog head;
        u32 handle = 0;
        ASSERT_TRUE(dialogs.GetHead(1, head, handle)) << "no reconnect dialog for the guitar's player";
        EXPECT_EQ(head.owner, 1);
        EXPECT_EQ(handle, c->GetReconnectDialog(u32(second)));
        menus.attached[1] = true;
        // Its one choice, or the continue of a dialog without choices.
        ASSERT_TRUE(DialogTesting::Answer(handle, head.optionCount ? head.options[0].id : 1));
        EXPECT_EQ(dialogs.GetCount(1), 0u) << "the guitar is back: nothing to confirm";
        c->Update(kFrame);
        EXPECT_EQ(c->GetPlayerPauseState(second), CGamePauseController::kPlaying);
        menus.attached[1] = false;
        machine->Destroy();
        machine = nullptr;
        players->RemoveAllPlayers();
    }
}

// A guitar lost before the song runs is refused its pause and marked lost;
// the pause it gets once the song runs must stop the song too (a lost
// player does not hold the song paused), and its end lets the song go on.
TEST_F(ControllerLossTest, AGuitarLostBeforeTheSongRunsPausesTheSongOnceItRuns) {
    Guitarist(0);
    Make(kConcert);
    Frames(2);
    auto* c = dynamic_cast<CGamePauseController*>(machine->GetPauseController());
    ASSERT_NE(c, nullptr);
    if (!c->HasMenus()) c->Load();
    ASSERT_FALSE(machine->IsSongRunning());
    PostInt("EVENT_PLAYER_GUITAR_DISCONNECTED", 0);
    ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kControllerLost);
    machine->RequestState(SongStates::kLeadIn);
    machine->Update(kFrame);
    audio.leadInDone = true;
    EXPECT_TRUE(RunTo(SongStates::kPaused)) << "the song played on under the lost player's pause";
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    menus.attached[0] = true;
    c->Unpause(0, false);
    Frames(2);
    EXPECT_TRUE(machine->IsSongRunning()) << "the resume let the song go on";
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
}

// Closing the overlays of a player whose controller is lost (the loading
// screen's end does it for player 0) leaves the player lost: it is not
// resumed into play without its guitar, and the next update asks for its
// pause again.
TEST_F(ControllerLossTest, ClosingTheOverlaysOfALostPlayerKeepsItLost) {
    for (bool viaSession : {true, false}) {
        SCOPED_TRACE(viaSession);
        Guitarist(0);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        c->SetMoviePauseValue(1);
        PostInt("EVENT_PLAYER_GUITAR_DISCONNECTED", 0);
        ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kControllerLost);
        if (viaSession)
            static_cast<ISongPauseController*>(c)->CloseOverlays(0);
        else
            c->CloseOverlays(0, false, false);
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kControllerLost);
        EXPECT_EQ(c->GetSavedState(0), CGamePauseController::kPlaying);
        c->SetMoviePauseValue(0);
        c->Update(kFrame);
        EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
        machine->Destroy();
        machine = nullptr;
        players->RemoveAllPlayers();
    }
}

TEST_F(ControllerLossTest, IndicesFromTheBluetoothLayerOutOfRangeAreRefused) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    for (uptr bad : {uptr(3), uptr(-1), uptr(1000)}) {
        PostInt("EVENT_PLAYER_GUITAR_DISCONNECTED", bad);
        PostInt("EVENT_PLAYER_GUITAR_CONNECTED", bad);
        PostInt("EVENT_PLAYER_GUITAR_INACTIVE", bad);
        PostInt("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", bad + 29);
        EventManager::Instance().Dispatch();  // the game loop pumps it
    }
    for (u32 p = 0; p < 3; ++p) EXPECT_EQ(c->GetPlayerPauseState(p), CGamePauseController::kPlaying);
    // Of the guitar numbers 32, 28 and 1029 only 28 sets its bit.
    EXPECT_EQ(c->GetPairedLostMask(), 1u << 28);
}

// The Bluetooth guitars' news comes on the shell's thread, which drains the
// main queue, while the game thread's update reads and clears what the
// controller keeps of it: the controller hears of it when the game thread
// pumps the events, so no loss is dropped between the update's read and
// its clear.
TEST_F(ControllerLossTest, GuitarNewsFromTheShellsThreadReachesTheControllerOnTheGameThread) {
    Guitarist(0);
    Guitarist(1);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    const auto fromTheShell = [](const char* name, uptr v) {
        std::thread shell([=] { PostInt(name, v); });
        shell.join();
    };
    fromTheShell("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", 1);
    fromTheShell("EVENT_IOS_GUITAR_FOUND", 1);
    EXPECT_EQ(c->GetPairedLostMask(), 0u) << "nothing ran on the shell's thread";
    EXPECT_FALSE(c->IsGuitarFoundPending()) << "nothing ran on the shell's thread";
    EventManager::Instance().Dispatch();
    EXPECT_EQ(c->GetPairedLostMask(), 2u);
    EXPECT_TRUE(c->IsGuitarFoundPending());
    c->Update(kFrame);
    EXPECT_EQ(c->GetPlayerPauseState(1), CGamePauseController::kPaused);
}

TEST_F(ControllerLossTest, FoundGuitarInTouchPlayOffersToStayInTouch) {
    Guitarist(0);
    menus.touchPlay = true;
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    PostInt("EVENT_IOS_GUITAR_FOUND", 1);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    EXPECT_TRUE(c->IsGuitarFoundPending());
    c->Update(kFrame);
    EXPECT_FALSE(c->IsGuitarFoundPending());
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.title.c_str(), "STR_FOUND_GUITAR");
    EXPECT_STREQ(head.options[0].text.c_str(), "STR_STAY_IN_TOUCH_MODE");
    EXPECT_TRUE(menus.Logged("ResetGuitarAssignments"));
    // A second find while the dialog is up tells the shown dialog instead.
    PostInt("EVENT_IOS_GUITAR_FOUND", 0);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    EXPECT_EQ(dialogs.GetLastCustomEvent(handle), 0);
    // Lost paired guitars are ignored in touch play.
    c->ShowGuitarDisconnected(0);
    EXPECT_EQ(dialogs.GetCount(0), 1u);
}

TEST_F(ControllerLossTest, AReconnectDialogTheQueueRefusesIsNotShown) {
    Guitarist(0);
    menus.touchPlay = true;
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    // Player 0's queue is full: the found-guitar dialog has no room.
    SSessionDialog other;
    other.owner = 0;
    other.priority = 50;
    while (dialogs.Show(other) != 0) {
    }
    const u32 queued = dialogs.GetCount(0);
    PostInt("EVENT_IOS_GUITAR_FOUND", 1);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    c->Update(kFrame);
    EXPECT_EQ(dialogs.GetCount(0), queued);
    EXPECT_EQ(c->GetReconnectDialog(0), 0u);
    // Nothing that waits on the dialog's answer was done: no pause without
    // a menu that no answer would end, no menus closed, no reassignment.
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
    EXPECT_FALSE(menus.Logged("CloseAllMenus"));
    EXPECT_FALSE(menus.Logged("ResetGuitarAssignments"));
    EXPECT_FALSE(c->ShowGuitarDialog("STR_FOUND_GUITAR", "STR_STAY_IN_TOUCH_MODE", 0));
    // The pairing button's reassignment waits on a shown dialog too.
    PostInt("EVENT_UI_PAIRING_BUTTON_PRESSED", 0);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(menus.Logged("ResetGuitarAssignments"));
    EXPECT_FALSE(menus.Logged("ReconnectGuitars"));
    // With room again the dialog comes, and the reassignment with it.
    dialogs.CloseAllDialogs(0);
    PostInt("EVENT_UI_PAIRING_BUTTON_PRESSED", 0);
    EventManager::Instance().Dispatch();
    EXPECT_NE(c->GetReconnectDialog(0), 0u);
    EXPECT_EQ(dialogs.GetCount(0), 1u);
    EXPECT_TRUE(menus.Logged("ResetGuitarAssignments"));
}

TEST_F(ControllerLossTest, DroppingOutPlayerOneBlocksPlayerZeroAndPostsTheDropOut) {
    Guitarist(0);
    Guitarist(1);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    menus.owners[1] = 1;
    CEventLog events({"EVENT_GAMEPLAY_DROP_OUT_PLAYER"});
    CGamePauseController::DropOutPlayer(1);
    EXPECT_EQ(menus.blockMask[0], 4u);
    ASSERT_EQ(events.entries.size(), 1u);
    EXPECT_EQ(events.entries[0].index, 1);
    EXPECT_FALSE(c->CanPause(0));
    // A stack out of range drops nobody.
    CGamePauseController::DropOutPlayer(7);
    CGamePauseController::DropOutPlayer(-1);
    EXPECT_EQ(events.entries.size(), 1u);
}

// The choice dialog offers what the player can do without the guitar: touch
// play alone on the device, otherwise quitting for player 0 and dropping out
// for another player.
TEST_F(ControllerLossTest, TheReconnectChoiceFollowsThePlayerAndTheGuitarists) {
    struct SCase {
        u32 guitarists;
        i32 player;
        const char* panel;
        const char* option;
    };
    const SCase cases[] = {{1, 0, "SwitchControlModeDialog", "STR_SWITCH_TO_TOUCH_MODE"},
                           {2, 0, "SwitchControlModeDialog", "STR_QUIT"},
                           {2, 1, "SwitchControlModeDialogP2", "STR_DROPOUT"}};
    for (const SCase& k : cases) {
        for (u32 g = 0; g < k.guitarists; ++g) Guitarist(i32(g));
        menus.concert = false;
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        c->ShowGuitarDisconnected(u32(k.player));
        SSessionDialog head;
        u32 handle = 0;
        ASSERT_TRUE(dialogs.GetHead(k.player, head, handle)) << k.player << k.guitarists;
        EXPECT_STREQ(head.panel.c_str(), k.panel);
        EXPECT_STREQ(head.title.c_str(), "STR_GUITAR_DISCONNECTED");
        ASSERT_EQ(head.optionCount, 1u);
        EXPECT_STREQ(head.options[0].text.c_str(), k.option) << k.player << k.guitarists;
        dialogs.CloseAllDialogsForAllPlayers();
        machine->Destroy();
        machine = nullptr;
        players->RemoveAllPlayers();
    }
}

// The confirmation asks what the choice would do, and its option 1 does it:
// a switch of control mode restarts play through the fade, a second player
// drops out, player 0 quits the song.
TEST_F(ControllerLossTest, TheConfirmationNamesTheChoiceAndOptionOneCarriesItOut) {
    struct SCase {
        const char* name;
        bool touch;
        bool external;
        u32 guitarists;
        i32 player;
        bool attached;
        const char* panel;
        const char* title;
        const char* message;
        u32 options;
        const char* outcome;
    };
    const SCase cases[] = {
        {"touch play, guitar back", true, false, 1, 0, true, "QBLiveGenericDialog", "STR_SWITCH_TO_GUITAR_MODE",
         "STR_CONFIRM_SWITCH_TO_GUITAR_MESSAGE", 1, "fade"},
        {"one guitarist", false, false, 1, 0, false, "QBLiveGenericDialog", "STR_SWITCH_TO_TOUCH_MODE",
         "STR_CONFIRMSWITCH_MESSAGE", 2, "fade"},
        {"second of two", false, false, 2, 1, false, "QBLiveGenericDialogP2", "STR_CONFIRMDROPOUT_TITLE",
         "STR_CONFIRMDROPOUT_MESSAGE", 2, "drop out"},
        {"first of two", false, false, 2, 0, false, "QBLiveGenericDialog", "STR_QUIT", "STR_CONFIRMQUIT_MESSAGE", 2,
         "quit"},
        {"external screen", false, true, 1, 0, false, "QBLiveGenericDialog", "STR_QUIT", "STR_CONFIRMQUIT_MESSAGE", 2,
         "quit"},
    };
    for (const SCase& k : cases) {
        for (u32 g = 0; g < k.guitarists; ++g) Guitarist(i32(g));
        menus.touchPlay = k.touch;
        menus.external = k.external;
        menus.attached[0] = menus.attached[1] = k.attached;
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr) << k.name;
        menus.owners[k.player] = k.player;
        menus.log.clear();
        CEventLog events({"EVENT_QUIT_SONG", "EVENT_GAMEPLAY_DROP_OUT_PLAYER"});
        SSessionDialog answered;
        answered.owner = k.player;
        c->ShowSwitchConfirmDialog(answered, k.player);
        SSessionDialog head;
        u32 handle = 0;
        ASSERT_TRUE(dialogs.GetHead(k.player, head, handle)) << k.name;
        EXPECT_STREQ(head.panel.c_str(), k.panel) << k.name;
        EXPECT_STREQ(head.title.c_str(), k.title) << k.name;
        EXPECT_STREQ(head.message.c_str(), k.message) << k.name;
        ASSERT_EQ(head.optionCount, k.options) << k.name;
        EXPECT_EQ(head.options[0].id, CGamePauseController::kOptionConfirm);
        if (k.options == 2) {
            EXPECT_EQ(head.options[1].id, CGamePauseController::kOptionBack);
            EXPECT_EQ(head.defaultOption, CGamePauseController::kOptionBack) << k.name;
        }
        ASSERT_TRUE(DialogTesting::Answer(handle, CGamePauseController::kOptionConfirm));
        std::string outcome = menus.Logged("FadeToBlack") ? "fade" : "";
        for (const auto& e : events.entries) {
            outcome += outcome.empty() ? "" : ", ";
            outcome += e.name == "EVENT_QUIT_SONG" ? "quit" : "drop out";
        }
        EXPECT_EQ(outcome, k.outcome) << k.name;
        dialogs.CloseAllDialogsForAllPlayers();
        machine->Destroy();
        machine = nullptr;
        players->RemoveAllPlayers();
        menus = CMenuHost{};
    }
}

// A session that ends while its controller's dialogs are still up takes them
// with it: their answers would reach a controller that is gone. Dialogs of
// other owners stay.
TEST_F(ControllerLossTest, DialogsStillUpAreWithdrawnWhenTheControllerGoes) {
    Guitarist(0);
    Guitarist(1);
    menus.concert = false;
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    // Player 1: the choice, answered into its confirmation.
    c->ShowGuitarDisconnected(1);
    SSessionDialog head;
    u32 choice = 0;
    ASSERT_TRUE(dialogs.GetHead(1, head, choice));
    ASSERT_TRUE(DialogTesting::Answer(choice, CGamePauseController::kOptionSwitch));
    u32 confirm = 0;
    ASSERT_TRUE(dialogs.GetHead(1, head, confirm));
    EXPECT_STREQ(head.title.c_str(), "STR_CONFIRMDROPOUT_TITLE");
    // Back and forth many times: every answered request makes room.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(DialogTesting::Answer(confirm, CGamePauseController::kOptionBack));
        ASSERT_TRUE(dialogs.GetHead(1, head, choice));
        ASSERT_TRUE(DialogTesting::Answer(choice, CGamePauseController::kOptionSwitch));
        ASSERT_TRUE(dialogs.GetHead(1, head, confirm));
    }
    EXPECT_EQ(dialogs.GetCount(1), 1u);
    // Player 0: its reconnect dialog; and the tutorial's retry prompt.
    c->ShowGuitarDisconnected(0);
    const u32 reconnect = c->GetReconnectDialog(0);
    ASSERT_NE(reconnect, 0u);
    c->ShowRetryTutorialDialog(nullptr, 2);
    u32 retry = 0;
    ASSERT_TRUE(dialogs.GetHead(2, head, retry));
    SSessionDialog other;
    other.owner = 0;
    const u32 kept = dialogs.Show(other);
    machine->Destroy();
    machine = nullptr;
    for (u32 h : {confirm, reconnect, retry}) {
        EXPECT_FALSE(dialogs.IsQueued(h)) << h;
        EXPECT_FALSE(DialogTesting::Answer(h, CGamePauseController::kOptionConfirm)) << h;
    }
    EXPECT_EQ(dialogs.GetCount(1), 0u);
    EXPECT_EQ(dialogs.GetCount(2), 0u);
    EXPECT_TRUE(dialogs.IsQueued(kept));
    EXPECT_EQ(dialogs.GetCount(0), 1u);
}

}  // namespace

// The countdown menu's end resumes a counting-down player through the
// session's interface, but never a player whose guitar is gone.
TEST_F(ControllerLossTest, TheCountdownsEndResumesAPlayerButKeepsALostOneLost) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ISongPauseController* session = c;

    c->SetMoviePauseValue(1);
    PostInt("EVENT_PLAYER_GUITAR_DISCONNECTED", 0);
    ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kControllerLost);
    session->EndCountdown(0);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kControllerLost);

    c->SetMoviePauseValue(0);
    c->Update(kFrame);
    ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    c->StartUnpauseCountdown(0);
    ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kCountdown);
    for (i32 outside : {-1, 3}) session->EndCountdown(outside);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kCountdown);
    session->EndCountdown(0);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kResumeNext);
    c->Update(kFrame);
    EXPECT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPlaying);
}
