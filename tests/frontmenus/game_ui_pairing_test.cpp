// The front end's guitar prompt with the real event manager, the real
// dialog manager over the shipped guitar dialog templates, drawn by the
// shipped persistent movie's panels, and the shipped front-end menus in a
// front-end controller's menu system: when it starts listening, which
// dialog each guitar event opens, and where the dialog's close leads.
#include "core/service/service_registry.h"
#include "game/rules/score/stats_payloads.h"
#include "game/session/players.h"
#include "input/ble_discovery.h"
#include "platform/ble/sim_central.h"
#include "platform/user_defaults.h"
#include "tests/frontmenus/front_menus_fixture.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/game/game_dialog_queue.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_ui_pairing.h"
#include "ui/frontend/main_menu.h"
#include "ui/frontend/onboarding_flow_menus.h"
#include "ui/frontend/onboarding_menu.h"

#include <gtest/gtest.h>

#include <functional>

using namespace frontmenus;
using FlashKit::Value;

namespace {

// Menus of the classes the prompt tells apart.
class CPlainMenu final : public CMenu {};

// The front end as the game runs it, for the test's game object, without a
// game UI container; it reads "UI/FrontEnd/Frontend.xml".
class CTestController final : public CFrontEndController {
public:
    // Borrowed from the fixture, which holds the owning Pointer. TearDown resets the controller
    // before the game, so this never outlives its object.
    CGame* game = nullptr;
    CGame* Game() override { return game; }

protected:
    CGameUI* GameUI() override { return nullptr; }
    // Fixed, and so independent of screens.external: a test can switch the display host to an
    // external screen without changing what this controller answers.
    bool IsExternalDisplayActive() override { return false; }
    i32 GetUserInterfaceIdiom() override { return 2; }
};

// The answers of the test's own dialogs.
struct SAnswers {
    std::vector<u32> got;
    void On(CDialogRequest*, u32 result) { got.push_back(result); }
};

// Drives one CGameUIPairing from outside. Tests post events or call ShowGuitarDialog, look at the
// result through the dialog manager and the movie, then close the dialog with Answer and step
// frames to see which menu follows. The menus belong to the controller's menu system here, not to
// the base fixture's own, so Step is used in place of Frames.
class GameUIPairingTest : public FrontMenusTest {
protected:
    // The shipped persistent movie's panels under the test movie's members.
    std::string MovieScript() const override { return ReadSource("data/flash/persistent.js") + kMovie; }

    void SetUp() override {
        FrontMenusTest::SetUp();
        // Built from the bottom up: the queue carries the simulated central's work, the discovery
        // refers to the central, and Install makes that discovery the current one before the
        // prompt exists.
        central = std::make_unique<Ble::CSimCentral>(queue);
        discovery = std::make_unique<CBleDiscovery>(*central, &defaults);
        CBleDiscovery::Install(discovery.get());
        for (const char* rel :
             {"ui/dialogs/dialogs.xml", "ui/dialogs/pausedialogs.xml", "ui/dialogs/guitardialogs.xml"})
            Write(rel, ReadSource(std::string("data/bundle/") + rel));
        // The base SetUp destroyed the dialog manager, so Get starts from an empty one. The list
        // can be loaded only after the files above have been written.
        ASSERT_TRUE(CDialogManager::Get().LoadDialogList("UI/Dialogs/Dialogs.xml"));
        game = CGame::Create();
        controller = std::make_unique<CTestController>();
        controller->game = game.Get();
        players = CGamePlayers::Create();
        events.Watch("EVENT_FE_PLAYER_SETUP_PERIPHERAL_DISCONNECTED");
        // Made once the event manager runs: it subscribes when constructed.
        prompt = std::make_unique<CGameUIPairing>();
    }
    void TearDown() override {
        // The prompt goes first, while the event manager and the dialogs it refers to are still
        // there. The discovery is uninstalled before it is deleted, and work left on the queue is
        // run before the central goes, so that nothing pending finds it destroyed.
        prompt.reset();
        CDialogManager::Destroy();
        controller.reset();
        CPlayerSetupPeripheralState::Destroy();
        CGamePlayers::Destroy();
        game.Reset();
        CBleDiscovery::Install(nullptr);
        discovery.reset();
        queue.RunPending();
        central.reset();
        FrontMenusTest::TearDown();
    }
    void Post(const char* name, SEventArg arg = EventArgNone) {
        // Dispatching at once means the prompt has handled the event when this returns. It also
        // lets callers pass a payload that lives on their own stack.
        EventManager::Instance().Post(CEventName(name), arg);
        EventManager::Instance().Dispatch();
    }
    void Entered(CMenu& menu) {
        CMenuEnteredEventData payload(nullptr, &menu, 0, "Menu");
        Post("EVENT_ENTERED_MENU", SEventArg::Payload(&payload, kEventArgPayload2));
    }
    void PressPairingButton() { Post("EVENT_UI_PAIRING_BUTTON_PRESSED"); }
    // Shown and listening, as after the first main-menu visit.
    void Listen() {
        Post("EVENT_FE_ENTERED");
        CMainMenu main;
        Entered(main);
        // A failed ASSERT in a helper ends the helper, not the test: the caller runs on with the
        // failure recorded. The same holds for LoadFrontEnd and Answer.
        ASSERT_TRUE(prompt->IsListening());
    }
    // The shipped front end in the controller, player 0 on the menu.
    void LoadFrontEnd(const char* menu) {
        for (const char* m : {"mainmenu", "guitarpairingmenu", "bestwithtvmenu", "bestwithguitarmenu",
                              "onboardingguitarpairingmenu", "onboardinghandednessmenu", "touchtutorialmenu"})
            Write(std::string("ui/frontend/menus/") + m + ".xml",
                  ReadSource(std::string("data/bundle/ui/frontend/menus/") + m + ".xml"));
        Write("ui/frontend/frontend.xml", ReadSource("data/bundle/ui/frontend/frontend.xml"));
        controller->LoadFrontEnd();
        ASSERT_NE(FrontEnd(), nullptr);
        FrontEnd()->EnableAllCodes();
        FrontEnd()->GoToMenu(menu, 0);
        // Thirty frames of a sixtieth make half a second, which gives the menu change time to
        // finish before the name is compared.
        Step(30);
        ASSERT_EQ(CurrentName(), menu);
    }
    CMenuSystem* FrontEnd() const { return controller->GetMenuSystem(); }
    std::string CurrentName() const {
        const CMenu* m = FrontEnd() ? FrontEnd()->GetStack(0).current : nullptr;
        return m ? m->id.c_str() : "";
    }
    // Frames of the game: the dialogs, the movie, the front end's menus.
    void Step(u32 n = 1) {
        // Dialogs are updated before the movie advances, so what they change is drawn in the same
        // frame. The front end may not be loaded yet; tests that need dialogs alone step without
        // it.
        for (u32 i = 0; i < n; ++i) {
            EventManager::Instance().Dispatch();
            CDialogManager::Get().Update(kFrame);
            movie->Advance(kFrame);
            if (FrontEnd()) FrontEnd()->Update(kFrame);
            EventManager::Instance().Dispatch();
        }
    }
    CDialogRequest* Shown() const { return CDialogManager::Get().GetShownRequest(0); }
    // Player 0's shown dialog closed by a select or a back, once its intro
    // has finished.
    void Answer(u32 code) {
        // Input has to wait for the intro, hence the two frames before it. The three afterwards
        // let the closing dialog finish and leave the queue, so callers can check the outcome
        // directly.
        Step(2);
        SMenuInput input;
        input.code = code;
        ASSERT_TRUE(CDialogManager::Get().InjectInput(0, input));
        Step(3);
    }
    // Reads back the numbers the control-mode panel has noted in the movie. Nothing here empties
    // the list, so a test compares its whole history: events 0 and then 6 read as {0, 6}, and an
    // event that was held back shows as a missing entry.
    std::vector<i32> ControlModeEvents() const {
        std::vector<i32> out;
        Value list;
        movie->GetVariable(&list, "root.SwitchControlModeDialogPanel.customEvents");
        for (u32 i = 0; i < list.GetArraySize(); ++i) {
            Value v;
            list.GetElement(i, &v);
            out.push_back(i32(v.GetNumeric()));
        }
        return out;
    }
    // A dialog of the test's own for player 0.
    CDialogRequest* ShowGeneric(u32 priority, SAnswers* answers = nullptr) {
        // The local request is only the description; the pointer returned is the dialog's place in
        // the manager's queue. The callback keeps the address of the answers object, which
        // therefore has to outlive the dialog.
        CDialogRequest r;
        r.title = "STR_OTHER";
        r.priority = priority;
        if (answers) r.resultCallback = DialogResultFn(answers, &SAnswers::On);
        return CDialogManager::Get().ShowDialog(r);
    }

    Ble::CQueue queue;
    CUserDefaults defaults;
    std::unique_ptr<Ble::CSimCentral> central;
    std::unique_ptr<CBleDiscovery> discovery;
    Pointer<CGame> game;
    std::unique_ptr<CTestController> controller;
    // Not owned: TearDown ends it through CGamePlayers::Destroy.
    CGamePlayers* players = nullptr;
    std::unique_ptr<CGameUIPairing> prompt;
};

}  // namespace

// ---- when it listens ----

TEST_F(GameUIPairingTest, NothingPromptsBeforeTheFirstMainOrOnboardingMenu) {
    Post("EVENT_FE_ENTERED");
    CPlainMenu splash;
    Entered(splash);
    PressPairingButton();
    // The last field is the event's value. With 1 this event opens the found-guitar prompt once
    // the prompt listens, so the empty queue below is due to the missing main or onboarding menu
    // alone.
    Post("EVENT_IOS_GUITAR_FOUND", SEventArg{kEventArgInteger, 0, 1});
    EXPECT_FALSE(prompt->IsListening());
    EXPECT_EQ(CDialogManager::Get().GetTotalQueuedCount(), 0u);
    EXPECT_FALSE(prompt->ShowGuitarDialog("", CGameUIPairing::kPressOneToConnect, true));
    EXPECT_EQ(CDialogManager::Get().GetTotalQueuedCount(), 0u);
}

TEST_F(GameUIPairingTest, TheMainMenuOrAnOnboardingMenuStartsTheListening) {
    struct SCase {
        const char* what;
        std::function<std::unique_ptr<CMenu>()> make;
        bool listens;
    };
    const SCase cases[] = {
        {"the main menu", [] { return std::make_unique<CMainMenu>(); }, true},
        {"an onboarding menu", [] { return std::make_unique<COnboardingMenu>(); }, true},
        {"a derived onboarding menu", [] { return std::make_unique<COnboardingHandednessMenu>(); }, true},
        {"another menu", [] { return std::make_unique<CPlainMenu>(); }, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
        // Listening stays on once it has begun, so every case needs a new prompt. Otherwise the
        // plain menu in the last case would seem to start it.
        prompt = std::make_unique<CGameUIPairing>();
        Post("EVENT_FE_ENTERED");
        std::unique_ptr<CMenu> menu = c.make();
        Entered(*menu);
        EXPECT_EQ(prompt->IsListening(), c.listens);
        PressPairingButton();
        EXPECT_EQ(CDialogManager::Get().GetQueuedCount(0), c.listens ? 1u : 0u);
    }
}

TEST_F(GameUIPairingTest, LeavingTheFrontEndAndComingBackKeepsListening) {
    Listen();
    Post("EVENT_FE_EXITED");
    EXPECT_FALSE(prompt->AreGuitarListenersSubscribed());
    PressPairingButton();
    EXPECT_EQ(Shown(), nullptr);
    // No menu is entered after this: coming back to the front end is enough to subscribe the
    // guitar listeners again.
    Post("EVENT_FE_ENTERED");
    EXPECT_TRUE(prompt->AreGuitarListenersSubscribed());
    PressPairingButton();
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown(), prompt->GetCurrentDialog());
}

// ---- what each guitar event opens ----

TEST_F(GameUIPairingTest, EachGuitarEventOpensItsPromptForPlayerZero) {
    struct SCase {
        const char* what;
        std::function<void()> setup;
        const char* event;
        SEventArg arg;
        const char* title;  // null: no dialog
        const char* option;
    };
    // The dropped-guitar cases differ in one condition at a time. Value 0 with no saved device
    // opens nothing, a saved device with value 1 opens nothing, and a saved device with value 0
    // opens the dialog. The option offered is to stay in touch mode while no guitar was in use,
    // and to switch to it when one is attached or has just dropped.
    const SCase cases[] = {
        {"the pairing button, no guitar", [] {}, "EVENT_UI_PAIRING_BUTTON_PRESSED", EventArgNone, "",
         CGameUIPairing::kStayInTouchMode},
        {"the pairing button, a guitar in slot 0", [this] { AttachGuitar(true); }, "EVENT_UI_PAIRING_BUTTON_PRESSED",
         EventArgNone, "", CGameUIPairing::kSwitchToTouchMode},
        {"a found guitar", [] {}, "EVENT_IOS_GUITAR_FOUND", SEventArg{kEventArgInteger, 0, 1}, "STR_FOUND_GUITAR",
         CGameUIPairing::kStayInTouchMode},
        {"a found guitar while slot 0 has one", [this] { AttachGuitar(true); }, "EVENT_IOS_GUITAR_FOUND",
         SEventArg{kEventArgInteger, 0, 1}, nullptr, nullptr},
        {"a dropped guitar without saved devices", [] {}, "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED",
         SEventArg{kEventArgInteger, 0, 0}, nullptr, nullptr},
        {"a dropped guitar with a payload", [this] { discovery->AddSavedDevice({1, 2, 3, 4}); },
         "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", SEventArg{kEventArgInteger, 0, 1}, nullptr, nullptr},
        {"a dropped guitar", [this] { discovery->AddSavedDevice({1, 2, 3, 4}); },
         "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", SEventArg{kEventArgInteger, 0, 0}, "STR_GUITAR_DISCONNECTED",
         CGameUIPairing::kSwitchToTouchMode},
    };
    Listen();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
        // Closing takes a few frames. A dialog still on its way out would count as the prompt's
        // current one and keep the next case from opening its own.
        Step(3);
        discovery->ClearSavedDevices();
        AttachGuitar(false);
        // The slot's own disconnection event goes before the case's.
        EventManager::Instance().Dispatch();
        // Runs after the clean-up, so the attached guitar or saved device of this case is the only
        // one present.
        c.setup();
        Post(c.event, c.arg);
        CDialogRequest* shown = Shown();
        // A null title marks a case that must leave player 0 without a dialog; the empty string is
        // a real title, used by the pairing button.
        if (!c.title) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, prompt->GetCurrentDialog());
        EXPECT_STREQ(shown->panel.c_str(), "SwitchControlModeDialog");
        EXPECT_STREQ(shown->title.c_str(), c.title);
        EXPECT_STREQ(shown->message.c_str(), "STR_PRESS_ONE_TO_CONNECT");
        ASSERT_EQ(shown->optionCount, 1u);
        EXPECT_EQ(shown->options[0]->id, 0x10000u);
        EXPECT_STREQ(shown->options[0]->text.c_str(), c.option);
        // The default option carries the id of the single option, so that a select answers with
        // it.
        EXPECT_EQ(shown->defaultOption, 0x10000u);
        ASSERT_EQ(shown->legendCount, 1u);
        EXPECT_STREQ(shown->legend[0].button.c_str(), "1");
        EXPECT_STREQ(shown->legend[0].text.c_str(), "STR_CONTINUE");
    }
}

// The control-mode dialog unless an external display is in use, or an
// onboarding menu is up and touch mode is not to be kept.
TEST_F(GameUIPairingTest, TheDialogKindFollowsTheDisplayTheMenuAndTheTouchChoice) {
    struct SCase {
        bool external;
        const char* menu;
        bool stayInTouch;
        const char* panel;
    };
    // Rows three and four differ only in the touch choice, which changes the panel on an
    // onboarding menu but not on the main menu. The last row equals row three but for the display,
    // which alone turns the control-mode dialog into the reconnect one.
    const SCase cases[] = {
        {false, "MainMenu", true, "SwitchControlModeDialog"},
        {false, "MainMenu", false, "SwitchControlModeDialog"},
        {false, "OnboardingGuitarPairingMenu", true, "SwitchControlModeDialog"},
        {false, "OnboardingGuitarPairingMenu", false, "ReconnectDialog"},
        {true, "MainMenu", true, "ReconnectDialog"},
        {true, "MainMenu", false, "ReconnectDialog"},
        {true, "OnboardingGuitarPairingMenu", true, "ReconnectDialog"},
    };
    Listen();
    LoadFrontEnd("MainMenu");
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + (c.external ? " external" : "") + (c.stayInTouch ? " stay" : ""));
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
        Step(3);
        // Rows that share a menu follow each other, so the front end moves only at rows three,
        // five and seven.
        if (CurrentName() != c.menu) {
            FrontEnd()->GoToMenu(c.menu, 0);
            Step(30);
            ASSERT_EQ(CurrentName(), c.menu);
        }
        screens.external = c.external;
        ASSERT_TRUE(prompt->ShowGuitarDialog("STR_T", "STR_M", c.stayInTouch));
        CDialogRequest* shown = Shown();
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->panel.c_str(), c.panel);
        const bool controlMode = std::string(c.panel) == "SwitchControlModeDialog";
        EXPECT_EQ(shown->optionCount, controlMode ? 1u : 0u);
        // The reconnect dialog has nothing to select, so its option count and its default are both
        // 0.
        EXPECT_EQ(shown->defaultOption, controlMode ? 0x10000u : 0u);
        // The panel of that name shows it in the movie.
        Value visible;
        // No frame is stepped after ShowGuitarDialog: the panel has to be visible as soon as the
        // call returns.
        movie->GetVariable(&visible, (std::string("root.") + c.panel + "Panel.visible").c_str());
        EXPECT_TRUE(visible.GetBool());
    }
}

TEST_F(GameUIPairingTest, PressingThePairingButtonTwiceWhileTheDialogIsQueuedOpensOne) {
    Listen();
    // Another dialog is up: the prompt comes before it.
    SAnswers other;
    ShowGeneric(0, &other);
    PressPairingButton();
    PressPairingButton();
    // The test's own dialog and one prompt make 2. A count of 3 would mean that the second press
    // had got through.
    EXPECT_EQ(CDialogManager::Get().GetQueuedCount(0), 2u);
    EXPECT_FALSE(prompt->ShowGuitarDialog("", "STR_M", true)) << "still queued";
    Answer(SMenuInput::kBack);  // the pairing dialog came first: it goes
    EXPECT_EQ(prompt->GetCurrentDialog(), nullptr);
    PressPairingButton();
    // After the answer only the test's own dialog is left, and the new prompt brings the count
    // from 1 back to 2.
    EXPECT_EQ(CDialogManager::Get().GetQueuedCount(0), 2u) << "a new one once the first has closed";
}

// It comes before the dialog player 0 sees, unless that one is closing.
TEST_F(GameUIPairingTest, TheDialogComesBeforeTheOnePlayerZeroSees) {
    Listen();
    ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
    EXPECT_EQ(Shown()->priority, 0u) << "no other dialog";
    CDialogManager::Get().CloseAllDialogsForAllPlayers();
    Step(3);

    CDialogRequest* other = ShowGeneric(5);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
    CDialogRequest* mine = prompt->GetCurrentDialog();
    ASSERT_NE(mine, nullptr);
    // The prompt takes the shown dialog's priority plus one: 5 gives 6, which puts it at the head.
    // With nothing shown, as above, it stays at 0.
    EXPECT_EQ(mine->priority, 6u);
    EXPECT_EQ(CDialogManager::Get().GetQueued(0, 0), mine);
    EXPECT_TRUE(prompt->IsCurrentDialogShown());
    // The other dialog is closed on screen but not dropped, since it has to return once the prompt
    // is answered.
    EXPECT_TRUE(other->closing) << "pushed back";
}

// A dialog of higher priority pushes it back: it is queued but not shown.
TEST_F(GameUIPairingTest, TheDialogIsShownOnlyWhileAtTheHeadOfAQueueAndNotClosing) {
    Listen();
    EXPECT_FALSE(prompt->IsCurrentDialogShown()) << "no dialog";
    ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
    EXPECT_TRUE(prompt->IsCurrentDialogShown());
    // Priority 50 beats the prompt's 0, so the prompt stays queued behind this dialog. That is why
    // GetCurrentDialog still returns it while IsCurrentDialogShown turns false.
    ShowGeneric(50);
    EXPECT_NE(prompt->GetCurrentDialog(), nullptr);
    EXPECT_FALSE(prompt->IsCurrentDialogShown());
    // A found guitar without a payload tells only a shown control-mode dialog.
    discovery->SetRestrictToPairedDevices(0);
    // The restriction to paired guitars was lifted just before, so it cannot be what holds the
    // event back; the covered dialog is the only reason left.
    Post("EVENT_IOS_GUITAR_FOUND", SEventArg{kEventArgInteger, 0, 0});
    EXPECT_TRUE(ControlModeEvents().empty());
}

TEST_F(GameUIPairingTest, AFoundGuitarWithoutAPayloadTellsTheShownControlModeDialog) {
    Listen();
    ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
    // The restricted pass comes first. The list must end up with exactly one 0, which shows that
    // this pass sent nothing and the second sent its event.
    for (u32 restrict : {1u, 0u}) {
        discovery->SetRestrictToPairedDevices(restrict);
        Post("EVENT_IOS_GUITAR_FOUND", SEventArg{kEventArgInteger, 0, 0});
    }
    EXPECT_EQ(ControlModeEvents(), std::vector<i32>{0}) << "only while not restricted to paired guitars";
    EXPECT_EQ(CDialogManager::Get().GetQueuedCount(0), 1u) << "no second dialog";
}

TEST_F(GameUIPairingTest, TheControlModeEventNeedsAReadyPanelButNotAShownDialog) {
    // A static call that needs no prompt: it finds the panel through the dialog template, whether
    // or not a request is queued.
    CGameUIPairing::SendControlModeEvent(3);
    EXPECT_EQ(ControlModeEvents(), std::vector<i32>{3}) << "no dialog is shown";
    // Without the panel in the movie the template's data is not ready.
    movie->SetVariable("root.SwitchControlModeDialogPanel", Value::Null());
    // The templates are loaded afresh once the panel is gone, so that none of them still holds the
    // panel it found earlier.
    CDialogManager::Destroy();
    ASSERT_TRUE(CDialogManager::Get().LoadDialogList("UI/Dialogs/Dialogs.xml"));
    auto* data = dynamic_cast<CDialogScaleformData*>(
        CDialogManager::Get().GetDialog("SwitchControlModeDialog", 0)->GetRenderData());
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsReady());
    CGameUIPairing::SendControlModeEvent(4);
    const Value arg = Value::Int(4);
    EXPECT_FALSE(InvokeDialogMethod(data, "handleCustomEvent", &arg, 1));
    // Without the template nothing is sent either.
    CDialogManager::Destroy();
    // No expectation follows: with the manager destroyed there is no template to find, and the
    // call just has to return.
    CGameUIPairing::SendControlModeEvent(5);
}

// The session's dialogs (the pause controller's reconnect dialogs) reach
// their Flash panel's "handleCustomEvent" through the session queue; a
// dialog no longer queued, or a panel that is not a Flash one, gets none.
TEST_F(GameUIPairingTest, TheSessionQueueSendsItsDialogsCustomEventsToTheirPanel) {
    CGameDialogQueue queue;
    SSessionDialog dialog;
    dialog.panel.Assign("SwitchControlModeDialog");
    dialog.title.Assign("STR_GUITAR_DISCONNECTED");
    dialog.AddOption(0x10000);
    // A handle of 0 stands for a dialog that was not queued, so it is ruled out before the handle
    // is used.
    const u32 handle = queue.Show(dialog);
    ASSERT_NE(handle, 0u);
    Step(2);
    // Event 0 is a real event and must be recorded like the others, not taken for the absence of
    // one.
    queue.SendCustomEvent(handle, 0);
    queue.SendCustomEvent(handle, 6);
    EXPECT_EQ(ControlModeEvents(), (std::vector<i32>{0, 6}));
    // The queue keeps the last event per handle itself, so it can be asked without going through
    // the movie.
    EXPECT_EQ(queue.GetLastCustomEvent(handle), 6);
    queue.CloseDialog(handle);
    queue.SendCustomEvent(handle, 9);
    EXPECT_EQ(ControlModeEvents(), (std::vector<i32>{0, 6})) << "closed: nothing sent";
    SSessionDialog generic;
    const u32 other = queue.Show(generic);
    ASSERT_NE(other, 0u);
    queue.SendCustomEvent(other, 4);
    EXPECT_EQ(ControlModeEvents(), (std::vector<i32>{0, 6})) << "another panel's event is its own";
    // The generic dialog is still up and the queue is a local, so its dialogs are closed before it
    // goes out of scope.
    queue.CloseAllDialogsForAllPlayers();
}

TEST_F(GameUIPairingTest, InvokeDialogMethodAnswersThePanelsResult) {
    auto* data = dynamic_cast<CDialogScaleformData*>(
        CDialogManager::Get().GetDialog("SwitchControlModeDialog", 0)->GetRenderData());
    ASSERT_NE(data, nullptr);
    const Value arg = Value::Int(7);
    Value result;
    // Two answers are checked: the return value says that the call reached a method on the panel,
    // and result holds what that method returned.
    EXPECT_TRUE(InvokeDialogMethod(data, "handleCustomEvent", &arg, 1, &result));
    EXPECT_TRUE(result.GetBool());
    EXPECT_EQ(ControlModeEvents(), std::vector<i32>{7});
    // An unknown method and null render data both answer false, so callers need not test for
    // either beforehand.
    EXPECT_FALSE(InvokeDialogMethod(data, "noSuchMethod", nullptr, 0));
    EXPECT_FALSE(InvokeDialogMethod(nullptr, "handleCustomEvent", &arg, 1));
}

// Under the dialog the guitar connection starts again: without saved
// guitars every known guitar is asked to connect, which opens pairing, and
// a guitar found earlier and not paired tells the control-mode dialog at
// once; with saved guitars only those are, and pairing stays closed.
TEST_F(GameUIPairingTest, OpeningTheDialogRestartsTheGuitarConnection) {
    // The simulated central does its work through the queue, so each step is followed by
    // RunPending: radio on, then scanning, then a guitar to find. Out of this order the guitar
    // would not yet be detected at the check below.
    central->SetRadio(Ble::ECentralState::PoweredOn);
    queue.RunPending();
    discovery->StartScanningForGuitars();
    queue.RunPending();
    central->AddGuitar(Ble::CSimGuitar::MakeGuitar("a", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, "Maker"));
    queue.RunPending();
    ASSERT_TRUE(discovery->IsAnyUnpairedGuitarDetected());
    Listen();

    // The saved device is not the guitar that was found. With a device saved the restriction stays
    // at 1, so the unpaired guitar is not announced and the event list remains empty.
    discovery->AddSavedDevice({9, 9, 9, 9});
    discovery->SetRestrictToPairedDevices(1);
    ASSERT_TRUE(prompt->ShowGuitarDialog("", CGameUIPairing::kPressOneToConnect, true));
    EXPECT_EQ(discovery->GetRestrictToPairedDevices(), 1u);
    EXPECT_TRUE(ControlModeEvents().empty());
    CDialogManager::Get().CloseAllDialogsForAllPlayers();
    Step(3);

    discovery->ClearSavedDevices();
    // Taken before the dialog opens as a base to compare with. The check asks for an increase, not
    // an exact number, and comes after RunPending because the requests go out through the queue.
    const u32 connects = central->ConnectRequests();
    ASSERT_TRUE(prompt->ShowGuitarDialog("", CGameUIPairing::kPressOneToConnect, true));
    EXPECT_EQ(discovery->GetRestrictToPairedDevices(), 0u);
    // The list covers both halves of the test, so a single 0 also confirms that the first dialog
    // sent nothing.
    EXPECT_EQ(ControlModeEvents(), std::vector<i32>{0});
    queue.RunPending();
    EXPECT_GT(central->ConnectRequests(), connects) << "the known guitar is asked to connect";
}

// A full queue refuses it: nothing is kept, the next event tries again.
TEST_F(GameUIPairingTest, AFullQueueLeavesNoCurrentDialogAndTheNextPressTriesAgain) {
    Listen();
    for (u32 i = 0; i < CDialogManager::kQueueSize; ++i) ASSERT_NE(ShowGeneric(200), nullptr);
    // True here does not promise a dialog: the prompt tried, but the queue had no room. Whether
    // one exists has to be read from GetCurrentDialog.
    EXPECT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
    EXPECT_EQ(prompt->GetCurrentDialog(), nullptr);
    CDialogManager::Get().CloseAllDialogs(0);
    Step(3);
    PressPairingButton();
    EXPECT_NE(prompt->GetCurrentDialog(), nullptr);
}

// ---- where the close leads ----

TEST_F(GameUIPairingTest, ClosingOnAnotherMenuSendsAPlayerWithoutOnboardingIntoIt) {
    struct SCase {
        const char* what;
        bool onboarded;
        u32 slot;  // 0, 1, or 2 for no guitar
        const char* next;
    };
    // A player without onboarding goes to the pairing page when no guitar is attached, and
    // straight to the handedness page when either slot has one. A player who has finished
    // onboarding stays on the main menu.
    const SCase cases[] = {
        {"no guitar", false, 2, "OnboardingGuitarPairingMenu"},
        {"a guitar in slot 1", false, 1, "OnboardingHandednessMenu"},
        {"a guitar in slot 0", false, 0, "OnboardingHandednessMenu"},
        {"onboarding done", true, 2, "MainMenu"},
    };
    Listen();
    LoadFrontEnd("MainMenu");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrontEnd()->GoToMenu("MainMenu", 0);
        Step(30);
        ASSERT_EQ(CurrentName(), "MainMenu");
        SetOnboarding(c.onboarded, c.onboarded, c.onboarded);
        GuitarStatus::ResetAll();
        // The guitar comes while the dialog is up.
        ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
        // Connected after the dialog has opened, so the menu that follows shows that the guitar is
        // looked up at the close, not remembered from the opening.
        if (c.slot < 2) GuitarStatus::SetConnected(1, i32(c.slot));
        Answer(SMenuInput::kSelect);
        EXPECT_EQ(prompt->GetCurrentDialog(), nullptr);
        Step(30);
        EXPECT_EQ(CurrentName(), c.next);
    }
}

TEST_F(GameUIPairingTest, ClosingOnAnOnboardingMenuGoesToTheMainMenuOnlyWhenConfirmedWithAGuitar) {
    struct SCase {
        const char* what;
        u32 code;
        bool guitar;
        const char* next;
    };
    // Select and guitar are both needed. Taking away either one, as the last two rows do, leaves
    // the player on the pairing page.
    const SCase cases[] = {
        {"confirmed with a guitar", SMenuInput::kSelect, true, "MainMenu"},
        {"confirmed without a guitar", SMenuInput::kSelect, false, "OnboardingGuitarPairingMenu"},
        {"backed out with a guitar", SMenuInput::kBack, true, "OnboardingGuitarPairingMenu"},
    };
    Listen();
    LoadFrontEnd("OnboardingGuitarPairingMenu");
    SetOnboarding(false, false, false);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case ends on the main menu, so each case has to bring the front end back to
        // the pairing page itself.
        FrontEnd()->GoToMenu("OnboardingGuitarPairingMenu", 0);
        Step(30);
        ASSERT_EQ(CurrentName(), "OnboardingGuitarPairingMenu");
        AttachGuitar(false);
        // The guitar is detached before this and attached after it, so that it arrives under the
        // open dialog. Touch mode is not kept, which on this page gives the reconnect dialog.
        ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", false));
        EXPECT_STREQ(Shown()->panel.c_str(), "ReconnectDialog");
        AttachGuitar(c.guitar);
        Answer(c.code);
        EXPECT_EQ(prompt->GetCurrentDialog(), nullptr);
        Step(30);
        EXPECT_EQ(CurrentName(), c.next);
    }
}

// A second guitarist whose guitar is gone leaves the set-up.
TEST_F(GameUIPairingTest, ClosingDropsASecondGuitaristWhoseGuitarIsGone) {
    Listen();
    CPlayerSetupPeripheralState::Create();
    CPlayerSetupPeripheralState* state = CPlayerSetupPeripheralState::Get();
    ASSERT_NE(state, nullptr);
    // With a guitar in slot 1 the joined flag and the connected mark stay and no event is posted.
    // Without one both are cleared and exactly one event goes out. The state is set again in each
    // round, and the log is cleared so that its count starts from 0.
    for (bool slotOne : {true, false}) {
        SCOPED_TRACE(slotOne);
        events.Clear();
        game->m_bSecondGuitaristJoined = true;
        state->connected[1] = 1;
        GuitarStatus::SetConnected(slotOne ? 1 : 0, 1);
        ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
        Answer(SMenuInput::kSelect);
        EXPECT_EQ(game->m_bSecondGuitaristJoined, slotOne);
        EXPECT_EQ(state->connected[1], slotOne ? 1 : 0);
        EXPECT_EQ(events.Count("EVENT_FE_PLAYER_SETUP_PERIPHERAL_DISCONNECTED"), slotOne ? 0u : 1u);
    }
}

// The element keeps the manager's ticket: its dialog removed without an
// answer (a system dialog's clean-up) is no longer taken for the dialog
// that later reuses its place in the queue.
TEST_F(GameUIPairingTest, ADialogRemovedWithoutAnAnswerNoLongerBlocksTheNextOne) {
    Listen();
    ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
    const CDialogRequest* mine = prompt->GetCurrentDialog();
    ASSERT_NE(mine, nullptr);
    // A system dialog survives the clean-up that follows, while the prompt's dialog is removed by
    // it without an answer.
    ShowGeneric(CDialogRequest::kSystemLast);
    CDialogManager::Get().CloseNonSystemDialogs(0);
    EXPECT_EQ(prompt->GetCurrentDialog(), nullptr) << "removed without its callback";
    const CDialogRequest* reuse = ShowGeneric(0);
    // This has to hold for the test to mean anything: the new dialog sits at the address the
    // prompt's dialog had, so comparing pointers alone would mistake it for the old one.
    ASSERT_EQ(reuse, mine) << "the queue gives the place out again";
    PressPairingButton();
    ASSERT_NE(prompt->GetCurrentDialog(), nullptr);
    EXPECT_NE(prompt->GetCurrentDialog(), reuse);
}

// The element goes while its dialog is up: the close reaches nothing.
TEST_F(GameUIPairingTest, TheDialogOutlivesItsElementWithoutCallingIt) {
    Listen();
    ASSERT_TRUE(prompt->ShowGuitarDialog("", "STR_M", true));
    prompt.reset();
    // Slot 1 is empty, the condition under which a close takes the second guitarist out. The flag
    // still being set after the answer therefore shows that the deleted prompt was not reached.
    game->m_bSecondGuitaristJoined = true;
    Answer(SMenuInput::kSelect);
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_TRUE(game->m_bSecondGuitaristJoined) << "no close handling ran";
}

// ---- the shipped files ----

TEST_F(GameUIPairingTest, EveryDisplaysListGivesEachPlayerBothGuitarDialogsOnReadyPanels) {
    for (const char* rel : {"ui_console/dialogs/dialogs.xml", "ui_phone/dialogs/dialogs.xml",
                            "ui_tablet/dialogs/dialogs.xml"})
        Write(rel, ReadSource(std::string("data/bundle/") + rel));
    for (const char* list : {"UI/Dialogs/Dialogs.xml", "UI_Console/Dialogs/Dialogs.xml",
                             "UI_Phone/Dialogs/Dialogs.xml", "UI_Tablet/Dialogs/Dialogs.xml"}) {
        SCOPED_TRACE(list);
        // Each list gets an empty manager, or a template from the list before could answer for one
        // that is missing here.
        CDialogManager::Destroy();
        ASSERT_TRUE(CDialogManager::Get().LoadDialogList(list));
        // Four players with two panels make 8 templates per list, 32 over the four lists.
        for (i32 p = 0; p < 4; ++p)
            for (const char* panel : {"ReconnectDialog", "SwitchControlModeDialog"}) {
                CDialog* d = CDialogManager::Get().GetDialog(panel, p);
                ASSERT_NE(d, nullptr) << panel << " for player " << p;
                auto* data = dynamic_cast<CDialogScaleformData*>(d->GetRenderData());
                ASSERT_NE(data, nullptr);
                EXPECT_TRUE(data->IsReady()) << panel;
                EXPECT_STREQ(data->panelName.c_str(), panel);
            }
    }
}

TEST_F(GameUIPairingTest, TheOnboardingGuitarPairingPageLoadsAsAnOnboardingMenu) {
    LoadFrontEnd("OnboardingGuitarPairingMenu");
    CMenu* page = FrontEnd()->FindMenu(HashName("OnboardingGuitarPairingMenu"));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(dynamic_cast<COnboardingMenu*>(page), nullptr);
    // Entering it starts the prompt's listening.
    Post("EVENT_FE_ENTERED");
    FrontEnd()->GoToMenu("MainMenu", 0);
    Step(30);
    // Made while the front end already rests on the main menu, so this prompt has not seen that
    // menu being entered. Its listening can only come from the onboarding page below, whose entry
    // event is posted by the real menu system and not by the Entered helper.
    prompt = std::make_unique<CGameUIPairing>();
    Post("EVENT_FE_ENTERED");
    FrontEnd()->GoToMenu("OnboardingGuitarPairingMenu", 0);
    Step(30);
    EXPECT_TRUE(prompt->IsListening());
}
