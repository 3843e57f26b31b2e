// The front end's controller and its states over a real menu system read
// from definition files through the asset manager, shown by a real game UI
// container, with the real event and dialog managers, the real screen fade
// and an unbooted game object for the landing values and the game modes.
#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_types.h"
#include "game/stage/stage_game_mode.h"
#include "render/fade/screen_fade.h"
#include "tests/storage/asset_fixture.h"
#include "ui/frontend/dynamic_content_manager.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// One frame at 60 per second. The frame counts in the tests below are chosen from it: 30 frames
// are half a second.
constexpr f32 kFrame = 1.0f / 60.0f;

// Prop and Object build the XML of the definition files. They nest, since the value of a property
// may itself be an object.
std::string Prop(const std::string& n, const std::string& v) { return "<Property Name=\"" + n + "\">" + v + "</Property>"; }
std::string Object(const std::string& t, const std::string& p = "") { return "<Class Type=\"" + t + "\">" + p + "</Class>"; }
// An option leading to the named menu.
std::string To(const std::string& menu) {
    // The target menu's name is also the option's ID, so an option can be found by the menu it
    // leads to.
    return "<Value>" + Object("CQBLiveSerialisableMenuOption", Prop("ID", menu) + Prop("DefaultTransition", menu)) +
           "</Value>";
}
// A menu without options gets no Options property at all rather than an empty one.
std::string MenuFile(const std::string& id, const std::string& options = "") {
    return "<Menu>" + Object("CQBLiveSerialisableMenu", Prop("Class", Object("CMenu")) + Prop("ID", id) +
                                                            (options.empty() ? "" : Prop("Options", options))) +
           "</Menu>";
}

// Every menu the landings name, linked as the landing paths walk them.
const std::vector<std::pair<std::string, std::string>> kMenus = {
    {"MainMenu", To("ViredArozaz") + To("Options")},
    {"ViredArozaz", To("PlayerSetupMenuP1") + To("DezuDedOvuzuBandSelect") + To("VazarudeBandSelect")},
    {"PlayerSetupMenuP1", To("QuickPick")},
    {"QuickPick", ""},
    {"Options", To("CalibrationMenu")},
    {"CalibrationMenu", To("GameplayCalibrationMenu")},
    {"GameplayCalibrationMenu", ""},
    {"DezuDedOvuzuBandSelect", ""},
    {"VazarudeBandSelect", ""},
    {"SearchForGuitars", ""},
    {"Splash", ""},
    {"OnboardingHandednessMenu", ""},
    {"OnboardingGuitarPairingMenu", ""},
};

// The guitar fact the onboarding landing asks the game's session hooks.
class CGuitarHooks final : public IGameSessionHooks {
public:
    // Only this answer varies between the tests. The other hooks return fixed values or do
    // nothing.
    bool guitar = false;
    bool IsServiceAvailable(u32) override { return true; }
    i32 GetKilledVideoLevel() override { return 1; }
    void SetEventLogDisabled(bool) override {}
    i32 GetSignInSource() override { return -1; }
    void SetUserDefaultInt(const char*, i32) override {}
    bool IsAnyBLEGuitarAttached() override { return guitar; }
    void SetCanChangeScreen(bool) override {}
    void SetCanBackout(bool) override {}
    bool HasPauseController() override { return false; }
    bool IsRotationPauseHeld() override { return false; }
    void RequestPause() override {}
};

// Feeds the controller the test's own game UI, game, display state and device idiom in place of
// the program's, so a test can choose each of them by setting a field. The ui and game pointers
// are borrowed from the fixture.
class CTestController final : public CFrontEndController {
public:
    CGameUI* ui = nullptr;
    CGame* game = nullptr;
    bool external = false;
    i32 idiom = 0;
    CGame* Game() override { return game; }

protected:
    CGameUI* GameUI() override { return ui; }
    bool IsExternalDisplayActive() override { return external; }
    i32 GetUserInterfaceIdiom() override { return idiom; }
};

// Writes each call it gets.
class CRecordingState final : public CFrontEndState {
public:
    // Several states share one journal, so the calls are kept in the order in which they happened
    // across the states and not only within each. An entry reads "A.covered(B)": the state that
    // was called, the call, and the other state involved.
    CRecordingState(std::vector<std::string>* journal, const char* name) : m_j(journal), m_name(name) {}
    void OnEnter(const char* o) override { Log("enter", o); }
    void OnExit(const char* o) override { Log("exit", o); }
    void OnCovered(const char* o) override { Log("covered", o); }
    void OnUncovered(const char* o) override { Log("uncovered", o); }

private:
    void Log(const char* what, const char* other) { m_j->push_back(m_name + "." + what + "(" + other + ")"); }
    std::vector<std::string>* m_j;
    std::string m_name;
};

// Keeps the game UI, the controller, the fade and the game together for each test. Definition
// files are written by the test itself, before it loads the front end.
class FrontEndControllerTest : public AssetTest {
protected:
    // Initialise comes last, because the controller then needs the event manager, its game UI, the
    // game and the session hooks in place. The first-entry flag is switched off so that a load
    // lands by its reason instead of on the splash menu; the splash test switches it on again.
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        m_game = CGame::Create();
        controller.ui = &ui;
        controller.game = m_game.Get();
        fade = CScreenFade::CreateInstance();
        FrontEndStates::SetFirstEntry(false);
        NoGameTypes();
        GameHost::SetSessionHooks(&hooks);
        controller.Initialise();
    }
    // The controller shuts down first, while the game, the fade and the event manager it works
    // with still exist. The last Dispatch delivers what is still queued before the game goes, so
    // those events do not run into the next test. The first-entry flag and the game types are
    // program-wide and are put back by hand.
    void TearDown() override {
        controller.Shutdown();
        GameHost::SetSessionHooks(nullptr);
        CScreenFade::DestroyInstance();
        if (CDialogManager::Exists()) CDialogManager::Destroy();
        EventManager::Instance().Dispatch();
        m_game.Reset();
        FrontEndStates::SetFirstEntry(true);
        NoGameTypes();
        AssetTest::TearDown();
    }
    // The previous and pending game types are the program's: a landing
    // test leaves its previous type behind. Taken twice, both end at none.
    static void NoGameTypes() {
        // Each call makes the pending type the previous one and leaves nothing pending. With type
        // 2 pending and type 0 before it, the first call leaves 2 as the previous type and the
        // second leaves none.
        TakePendingGameType();
        TakePendingGameType();
    }
    // The asset manager finds files by their lower-case paths.
    void Write(std::string rel, const std::string& text) {
        // The cast is needed because tolower is undefined for a negative char, which a byte above
        // 127 may be.
        for (char& ch : rel) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The front-end file at that path, with a marker menu of its own name.
    void WriteDefinition(const std::string& path, const std::string& marker) {
        // Writes one file for each menu in kMenus and one for the marker, then the definition that
        // lists them. Several definitions can share the same menu files, since writing them again
        // gives the same text; the marker menu alone tells which definition was loaded. The list
        // names its paths in mixed case, while Write puts the files under lower-case paths.
        std::string list;
        for (const auto& [id, options] : kMenus) {
            Write("ui/fe/" + id + ".xml", MenuFile(id, options));
            list += "<Value>UI/FE/" + id + ".xml</Value>";
        }
        Write("ui/fe/" + marker + ".xml", MenuFile(marker));
        list += "<Value>UI/FE/" + marker + ".xml</Value>";
        Write(path, "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", list)) + "</MenuSystem>");
    }
    void WritePhone() { WriteDefinition("ui_phone/frontend/frontend.xml", "Phone"); }
    // One turn of the main loop for each frame, in this order: queued events, the fade, the menus,
    // and the controller last. The controller's states therefore see the fade and the menus as
    // they are in the same frame.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            EventManager::Instance().Dispatch();
            fade->Tick(kFrame);
            ui.Update(kFrame);
            controller.Update(kFrame);
        }
    }
    // A fade that has run out.
    void FinishFade() {
        // A fade of zero length still needs a tick before it counts as finished. Three are
        // allowed, so a fade that does not end fails the check instead of looping on.
        const f32 clear[4] = {0, 0, 0, 0};
        fade->FadeIn(0.0f, clear, 0.0f, false);
        for (u32 i = 0; i < 3 && !fade->IsFinished(); ++i) fade->Tick(kFrame);
        ASSERT_TRUE(fade->IsFinished());
    }
    CMenuSystem* System() const { return controller.GetMenuSystem(); }
    // The name of the current menu on the first stack. It is empty both without a loaded system
    // and with a system whose menus are closed, so tests that care about the difference also check
    // System().
    std::string Current() const {
        const CMenu* m = System() ? System()->GetStack(0).current : nullptr;
        return m ? m->id.c_str() : "";
    }
    std::string Top() const { return controller.GetStateStack().GetTopName(); }
    // The event is dispatched before the function returns, which lets callers pass the address of
    // a payload that lives on their own stack.
    void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
        EventManager::Instance().Dispatch();
    }

    // Up before the game UI is made: it subscribes its dynamic content then,
    // so a test run first in its process would otherwise see no listener.
    struct SEventsUp {
        SEventsUp() {
            if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        }
    } eventsUp;
    CGameUI ui;
    CGuitarHooks hooks;
    CTestController controller;
    CScreenFade* fade = nullptr;
    Pointer<CGame> m_game;
};

// ---- the state stack ----

TEST(UIStateStack, RequestsEnterExitCoverAndUncoverInOrder) {
    // Each case starts with only "A" on the stack and its entry already cleared from the journal.
    // The names in calls show which neighbour a state was told about, or "Invalid State" when
    // there is none.
    struct SCase {
        const char* what;
        std::vector<std::pair<u32, const char*>> requests;  // after "A" was entered
        std::vector<std::string> calls;
        std::string stack;
    };
    const SCase cases[] = {
        {"change", {{CUIStateStack::kChange, "B"}}, {"A.exit(B)", "B.enter(A)"}, "B"},
        {"push", {{CUIStateStack::kPush, "B"}}, {"A.covered(B)", "B.enter(A)"}, "AB"},
        {"push then pop",
         {{CUIStateStack::kPush, "B"}, {CUIStateStack::kPop, ""}},
         {"A.covered(B)", "B.enter(A)", "B.exit(A)", "A.uncovered(B)"},
         "A"},
        {"bring to top",
         {{CUIStateStack::kPush, "B"}, {CUIStateStack::kPush, "C"}, {CUIStateStack::kBringToTop, "A"}},
         {"A.covered(B)", "B.enter(A)", "B.covered(C)", "C.enter(B)", "C.covered(A)", "A.uncovered(C)"},
         "BCA"},
        {"pop to root",
         {{CUIStateStack::kPush, "B"}, {CUIStateStack::kPush, "C"}, {CUIStateStack::kPopToRoot, ""}},
         {"A.covered(B)", "B.enter(A)", "B.covered(C)", "C.enter(B)", "C.exit(B)", "B.exit(A)", "A.uncovered(B)"},
         "A"},
        {"pop of the last", {{CUIStateStack::kPop, ""}}, {"A.exit(Invalid State)"}, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> journal;
        // The third recorder is called s in the code but writes as "C", which is the name the
        // cases use.
        CRecordingState a(&journal, "A"), b(&journal, "B"), s(&journal, "C");
        CUIStateStack stack;
        ASSERT_TRUE(stack.Insert("A", &a));
        ASSERT_TRUE(stack.Insert("B", &b));
        ASSERT_TRUE(stack.Insert("C", &s));
        EXPECT_FALSE(stack.Insert("B", &s)) << "a name is held once";
        // The test made no request: the first update enters the state that was inserted first.
        stack.Update(0.0f);
        ASSERT_EQ(journal, std::vector<std::string>{"A.enter(Invalid State)"});
        journal.clear();
        // The requests are queued together and a single update carries them all out, so the
        // journal also shows that they run in the order they were made.
        for (const auto& [kind, target] : c.requests) ASSERT_TRUE(stack.Request(kind, target));
        stack.Update(0.0f);
        EXPECT_EQ(journal, c.calls);
        std::string names;
        // Index 0 is the bottom of the stack, so "BCA" means that A is on top after being brought
        // there. In the pop-to-root case B exits without being uncovered first, and A is told of
        // B, the last state to leave.
        for (u32 i = 0; i < stack.GetDepth(); ++i) names += stack.GetName(i);
        EXPECT_EQ(names, c.stack);
    }
}

TEST(UIStateStack, ARequestWaitsForItsDueTimeAndAFullQueueDropsTheRest) {
    std::vector<std::string> journal;
    CRecordingState a(&journal, "A"), b(&journal, "B");
    CUIStateStack stack;
    stack.Insert("A", &a);
    stack.Insert("B", &b);
    // Two updates of 0.25 add up to exactly 0.5 in binary floating point, so the request is due on
    // the second one and not a step later through rounding.
    ASSERT_TRUE(stack.Request(CUIStateStack::kChange, "B", nullptr, 0.5f));
    stack.Update(0.25f);
    EXPECT_STREQ(stack.GetTopName(), "A");
    stack.Update(0.25f);
    EXPECT_STREQ(stack.GetTopName(), "B");
    for (u32 i = 0; i < CUIStateStack::kMaxRequests; ++i) ASSERT_TRUE(stack.Request(CUIStateStack::kChange, "A"));
    // Request returns false when the queue is full and the count stays at its limit, so a caller
    // that ignores the result loses the change.
    EXPECT_FALSE(stack.Request(CUIStateStack::kChange, "B"));
    EXPECT_EQ(stack.GetRequestCount(), CUIStateStack::kMaxRequests);
}

// ---- loading and the states ----

TEST_F(FrontEndControllerTest, TheDefinitionFileFollowsTheDisplay) {
    // An external display wins over the idiom. Without one, idiom 0 takes the phone file, 1 the
    // tablet file and another value the file under plain ui.
    struct SCase {
        bool external;
        i32 idiom;
        const char* marker;
    };
    WriteDefinition("ui_console/frontend/frontend.xml", "Console");
    WriteDefinition("ui_phone/frontend/frontend.xml", "Phone");
    WriteDefinition("ui_tablet/frontend/frontend.xml", "Tablet");
    WriteDefinition("ui/frontend/frontend.xml", "Other");
    const SCase cases[] = {{false, 0, "Phone"},  {true, 0, "Console"}, {true, 1, "Console"},
                           {false, 1, "Tablet"}, {false, 2, "Other"},  {true, 2, "Console"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.marker);
        controller.external = c.external;
        controller.idiom = c.idiom;
        controller.LoadFrontEnd();
        ASSERT_NE(System(), nullptr);
        // The files are alike apart from their marker menu, so finding the marker proves which of
        // them was read.
        EXPECT_NE(System()->FindMenu(HashName(c.marker)), nullptr);
        controller.UnloadFrontEnd();
    }
}

TEST_F(FrontEndControllerTest, LoadingRegistersTheSystemWithItsTwoInputsAndQueuesTheEntry) {
    WritePhone();
    controller.LoadFrontEnd();
    CMenuSystem* system = System();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(ui.GetMenuSystem("FrontEnd"), system);
    // The order of the input sources is part of the contract: the controller's menu input comes
    // first and the option clicks second.
    ASSERT_EQ(system->inputSources.count, 2u);
    EXPECT_EQ(system->inputSources.sources[0], &controller.GetMenuInput());
    EXPECT_EQ(system->inputSources.sources[1], controller.GetOptionClickInput());
    EXPECT_EQ(system->GetStack(0).port, CMenuStack::kPortAll);
    // No update has run yet, so the index follows the state that was asked for, not the state on
    // top of the stack.
    EXPECT_EQ(controller.GetCurrentStateIndex(), CFrontEndController::kEnter);
    // Loaded again, the new system replaces the old one with the game UI.
    controller.LoadFrontEnd();
    ASSERT_NE(System(), nullptr);
    EXPECT_EQ(ui.GetMenuSystem("FrontEnd"), System());
    // One active system after the second load shows that the first was taken out of the game UI
    // and not left beside the new one.
    EXPECT_EQ(ui.GetActiveCount(), 1u);
    controller.UnloadFrontEnd();
    EXPECT_EQ(System(), nullptr);
    EXPECT_EQ(ui.GetMenuSystem("FrontEnd"), nullptr);
    EXPECT_EQ(controller.GetCurrentStateIndex(), CFrontEndController::kInactive);
}

TEST_F(FrontEndControllerTest, WithoutADefinitionFileNothingIsLoadedOrQueued) {
    // Taken before the load, because Initialise may have left requests of its own in the queue. A
    // failed load must add nothing to them.
    const u32 queued = controller.GetStateStack().GetRequestCount();
    controller.LoadFrontEnd();
    EXPECT_EQ(System(), nullptr);
    EXPECT_EQ(ui.GetMenuSystem("FrontEnd"), nullptr);
    EXPECT_EQ(controller.GetCurrentStateIndex(), CFrontEndController::kInactive);
    EXPECT_EQ(controller.GetStateStack().GetRequestCount(), queued);
}

TEST_F(FrontEndControllerTest, AStateSetIsEnteredInTheSameUpdateAndAFullQueueDropsChanges) {
    // Lets the controller enter its initial state first, so the next update has only the change
    // under test to carry out.
    controller.Update(0.0f);
    controller.SetState(CFrontEndController::kFrontEnd);
    controller.Update(0.0f);
    EXPECT_EQ(Top(), "FrontEnd");
    // Five changes more than the queue holds are asked for without an update in between. SetState
    // reports nothing, so the count is what shows that the extra ones were dropped.
    for (u32 i = 0; i < CUIStateStack::kMaxRequests + 5; ++i) controller.SetState(CFrontEndController::kInactive);
    EXPECT_EQ(controller.GetStateStack().GetRequestCount(), CUIStateStack::kMaxRequests);
}

TEST_F(FrontEndControllerTest, EnterWaitsAFractionOfASecondFadesInAndLandsInTheFrontEnd) {
    WritePhone();
    // The fade is brought to its end beforehand, so an unfinished fade later on can only be the
    // one started by the entry.
    FinishFade();
    controller.LoadFrontEnd();
    Frames(1);
    EXPECT_EQ(Top(), "Enter");
    EXPECT_TRUE(FrontEndStates::IsLockWhileDrawing());
    // Eleven frames in all are about 0.18 seconds, still inside the wait. The ten after that bring
    // the total to 21 frames, or 0.35 seconds, which is past it.
    Frames(10);  // under 0.3 s
    EXPECT_EQ(Top(), "Enter");
    EXPECT_TRUE(fade->IsFinished()) << "faded in before its time";
    Frames(10);
    EXPECT_EQ(Top(), "FrontEnd");
    EXPECT_FALSE(fade->IsFinished()) << "no fade-in";
    EXPECT_NE(CPlayerSetupPeripheralState::Get(), nullptr);
    Frames(5);
    EXPECT_EQ(Current(), "MainMenu");  // landing reason 0 with no previous concert
}

TEST_F(FrontEndControllerTest, TheLandingFollowsTheReason) {
    // One landing: the reason for coming back, the type of the game before it, the first request
    // word, the event's text and whether a guitar is attached. Expected are the current menu and
    // the menus below it, bottom first. An empty menu name means that the reason or event has no
    // landing, so no menu opens.
    struct SCase {
        const char* what;
        u32 reason;
        i32 previousType;
        u32 requestWord;
        const char* event;
        bool guitar;
        const char* lands;
        std::vector<std::string> below;
    };
    // Types 0 concert, 2 a channel type; the third request word is set
    // before every landing but those of reason 0, which read it.
    const SCase cases[] = {
        {"0 after a concert", 0, 0, 0, nullptr, false, "ViredArozaz", {"MainMenu"}},
        {"0 with a request word", 0, 0, 1, nullptr, false, "MainMenu", {}},
        {"0 after the channel", 0, 2, 0, nullptr, false, "MainMenu", {}},
        {"1", 1, 2, 0, nullptr, false, "CalibrationMenu", {"MainMenu", "Options"}},
        {"2", 2, 2, 0, nullptr, false, "GameplayCalibrationMenu", {"MainMenu", "Options", "CalibrationMenu"}},
        {"3", 3, 2, 0, nullptr, false, "QuickPick", {"MainMenu", "ViredArozaz", "PlayerSetupMenuP1"}},
        {"3 in one event", 3, 2, 0, "STR_DEZUDEDOVUZU", false, "DezuDedOvuzuBandSelect", {"MainMenu", "ViredArozaz"}},
        {"3 in the other", 3, 2, 0, "STR_VAZARUDE_FESTIVAL", false, "VazarudeBandSelect", {"MainMenu", "ViredArozaz"}},
        {"3 in an unknown event", 3, 2, 0, "STR_ELSEWHERE", false, "", {}},
        {"4", 4, 2, 0, nullptr, false, "QuickPick", {"MainMenu", "ViredArozaz", "PlayerSetupMenuP1"}},
        {"5", 5, 2, 0, nullptr, false, "MainMenu", {}},
        {"6", 6, 2, 0, nullptr, false, "SearchForGuitars", {}},
        {"9 with a guitar", 9, 2, 0, nullptr, true, "OnboardingHandednessMenu", {}},
        {"9 without", 9, 2, 0, nullptr, false, "OnboardingGuitarPairingMenu", {}},
        {"7", 7, 2, 0, nullptr, false, "", {}},
    };
    WritePhone();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGame& game = *m_game;
        game.m_uResultsExit = c.reason;
        game.m_auFrontEndRequests[0] = c.requestWord;
        // Only reason 0 starts with this word at zero, because it reads the word when choosing
        // where to land. The others start with 7, so that the zero checked after the landing
        // proves that the word was cleared.
        game.m_auFrontEndRequests[2] = c.reason ? 7 : 0;
        game.m_pszCurrentEventName = c.event;
        hooks.guitar = c.guitar;
        // There is no direct way used here to set the previous game type: taking the pending type
        // is what turns it into the previous one.
        SetPendingGameType(c.previousType);
        TakePendingGameType();
        controller.LoadFrontEnd();
        // Half a second covers the 0.3 second wait in Enter and the frames the menus need to open.
        Frames(30);
        ASSERT_EQ(Top(), "FrontEnd");
        EXPECT_EQ(Current(), c.lands);
        std::vector<std::string> below;
        // Lists the menus stacked under the current one. They show that the landing walked the
        // whole path, so that going back from CalibrationMenu leads through Options to MainMenu.
        for (u32 i = 0; System() && i < System()->GetStack(0).depth; ++i)
            below.push_back(System()->GetStack(0).entries[i]->id.c_str());
        EXPECT_EQ(below, c.below);
        EXPECT_EQ(game.m_uResultsExit, 0u);
        EXPECT_EQ(game.m_auFrontEndRequests[2], 0u);
        controller.UnloadFrontEnd();
        // Runs the change that the unload asked for, so the next case loads from a settled state.
        Frames(1);
    }
}

TEST_F(FrontEndControllerTest, TheFirstEntryShowsTheSplashAndKeepsTheReasonForTheNext) {
    // The two displays have different splash menus. Each case loads twice: first for the splash,
    // then for the landing by the reason that the splash kept.
    struct SCase {
        bool external;
        const char* splash;
    };
    WritePhone();
    for (const SCase& c : {SCase{false, "SearchForGuitars"}, SCase{true, "Splash"}}) {
        SCOPED_TRACE(c.splash);
        SPlatformShell shell = Platform::GetShell();
        const SPlatformShell saved = shell;
        bool (*yes)() = &Platform::ReturnTrue;
        bool (*no)() = &Platform::ReturnFalse;
        // The splash choice asks the platform shell and not the controller, whose own external
        // flag stays false here. That is why the shell is swapped instead of controller.external
        // being set.
        shell.isExternalDisplayActive = c.external ? yes : no;
        Platform::SetShell(shell);
        FrontEndStates::SetFirstEntry(true);
        m_game->m_uResultsExit = 5;
        m_game->m_auFrontEndRequests[2] = 3;
        controller.LoadFrontEnd();
        Frames(30);
        // The shell is shared by the whole program, so it goes back as soon as the frames that
        // need it have run.
        Platform::SetShell(saved);
        EXPECT_EQ(Current(), c.splash);
        // The two values are treated differently on the first entry: the reason stays for the next
        // load, while the request word is cleared at once.
        EXPECT_EQ(m_game->m_uResultsExit, 5u);
        EXPECT_EQ(m_game->m_auFrontEndRequests[2], 0u);
        EXPECT_FALSE(FrontEndStates::IsFirstEntry());
        // The next entry lands by the reason kept.
        controller.UnloadFrontEnd();
        Frames(1);
        controller.LoadFrontEnd();
        Frames(30);
        // Reason 5, kept from the splash entry, lands on MainMenu and is used up by doing so.
        EXPECT_EQ(Current(), "MainMenu");
        EXPECT_EQ(m_game->m_uResultsExit, 0u);
        controller.UnloadFrontEnd();
        Frames(1);
    }
}

TEST_F(FrontEndControllerTest, ReEnteringTheFrontEndKeepsTheMenuAndClearsTheReason) {
    WritePhone();
    m_game->m_uResultsExit = 1;
    controller.LoadFrontEnd();
    Frames(30);
    ASSERT_EQ(Current(), "CalibrationMenu");
    // On a fresh load this reason would land on MainMenu. Entering the state again must leave
    // CalibrationMenu open and still clear the reason, or the next landing would act on a stale
    // one.
    m_game->m_uResultsExit = 5;
    controller.SetState(CFrontEndController::kFrontEnd);
    Frames(10);
    EXPECT_EQ(Current(), "CalibrationMenu");
    EXPECT_EQ(m_game->m_uResultsExit, 0u);
}

TEST_F(FrontEndControllerTest, TheFrontEndsExitDropsThePeripheralState) {
    WritePhone();
    controller.LoadFrontEnd();
    Frames(30);
    CPlayerSetupPeripheralState* state = CPlayerSetupPeripheralState::Get();
    ASSERT_NE(state, nullptr);
    // A new peripheral state starts with a zero word and -1 in both values. It exists from the
    // entry into the front end until the exit, so code outside that span gets null from Get.
    EXPECT_EQ(state->word, 0u);
    EXPECT_EQ(state->values[0], -1);
    EXPECT_EQ(state->values[1], -1);
    controller.SetState(CFrontEndController::kExit);
    Frames(1);
    EXPECT_EQ(CPlayerSetupPeripheralState::Get(), nullptr);
}

TEST_F(FrontEndControllerTest, ExitWaitsForTheOutrosAndTheFadeThenUnloadsAndMovesTheGameToPlay) {
    WritePhone();
    FinishFade();
    controller.LoadFrontEnd();
    Frames(30);
    ASSERT_EQ(Current(), "MainMenu");
    // Fading out to leave: the exit waits.
    const f32 black[4] = {0, 0, 0, 1};
    // The fade takes 0.3 seconds, about 18 frames, so it is still running after the two frames
    // below and the exit has to wait for it.
    fade->FadeOut(0.3f, black, 0.0f, false);
    SetPendingGameType(-1);
    const u32 modes = m_game->GetGameModeCount();
    controller.SetState(CFrontEndController::kExit);
    Frames(2);
    EXPECT_EQ(Top(), "Exit");
    EXPECT_FALSE(FrontEndStates::IsLockWhileDrawing());
    // The exit closes the menus first and keeps the system until the fade is over. Unloading both
    // together would drop the menus while they are still on the screen.
    EXPECT_EQ(Current(), "") << "the menus were not closed";
    EXPECT_NE(System(), nullptr) << "unloaded before the fade ended";
    FinishFade();
    Frames(2);
    EXPECT_EQ(System(), nullptr);
    EXPECT_EQ(ui.GetMenuSystem("FrontEnd"), nullptr);
    // Once the unload is done the state machine moves on to Inactive by itself; the test asks for
    // no further change.
    EXPECT_EQ(Top(), "Inactive");
    // No type pending: no mode comes, but the game moves to play.
    EXPECT_EQ(m_game->GetGameModeCount(), modes);
    EXPECT_EQ(m_game->GetBootTarget(), CGame::STATE_PLAY);
}

TEST_F(FrontEndControllerTest, ExitStartsTheConcertOnTheSelectedSetList) {
    WritePhone();
    FinishFade();
    controller.LoadFrontEnd();
    Frames(30);
    // The controller remembers this selection from the event. Nothing else is passed to the exit,
    // which has to find the set list there.
    CEventDataSetlistSelected selected;
    selected.m_pszSetlistName.Assign("Warm-up Set");
    selected.m_uSetlistID = 12;
    Post("EVENT_FE_SETLIST_SELECTED", &selected);
    // The landing's own fade-in may still be running, and the exit would wait for it.
    FinishFade();
    SetPendingGameType(0);
    controller.SetState(CFrontEndController::kExit);
    Frames(5);
    ASSERT_EQ(System(), nullptr);
    ASSERT_EQ(m_game->GetGameModeCount(), 1u);
    // Pending type 0 brings a mode of the concert class, the first and only mode of a game that
    // had none.
    EXPECT_NE(dynamic_cast<CGameModeViredArozaz*>(m_game->GetGameMode(0)), nullptr);
    EXPECT_EQ(m_game->GetBootTarget(), CGame::STATE_PLAY);
    // Clears the pending type again, since it is program-wide and would otherwise be there for a
    // later exit.
    SetPendingGameType(-1);
}

TEST(FrontEndLaunch, TheConcertTakesTheSongListOnlyWithoutASetList) {
    Pointer<CGame> game = CGame::Create();
    CFrontEndController controller;
    // A set list name wins over picked songs, which are then left out of the launch with kind 0.
    // Songs alone give kind 1 and at most 20 ids, so 25 picked songs are cut to the first 20. With
    // neither, both kind and count are 0.
    struct SCase {
        const char* setlist;
        u32 songs;
        u32 kind;
        u32 ids;
    };
    for (const SCase& c : {SCase{"", 0, 0, 0}, SCase{"", 3, 1, 3}, SCase{"", 25, 1, 20}, SCase{"Warm-up Set", 3, 0, 0}}) {
        SCOPED_TRACE(std::string(c.setlist) + " " + std::to_string(c.songs));
        game->m_aSelectedTrackIds.Clear();
        for (u32 i = 0; i < c.songs; ++i) game->m_aSelectedTrackIds.PushBack(i32(100 + i));
        CEventDataSetlistSelected selected;
        selected.m_pszSetlistName.Assign(c.setlist);
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        // The controller has to be initialised before the event is sent, because it learns the set
        // list by listening. MakeConcertLaunch gets only the game as its argument, yet its result
        // carries the name chosen here.
        controller.Initialise();
        EventManager::Instance().Post(CEventName("EVENT_FE_SETLIST_SELECTED"), SEventArg::Payload(&selected));
        EventManager::Instance().Dispatch();
        const SViredArozazLaunchData launch = FrontEndStates::MakeConcertLaunch(game.Get());
        EXPECT_STREQ(launch.m_szSetlistName.c_str(), c.setlist);
        EXPECT_EQ(launch.m_uPlayKind, c.kind);
        ASSERT_EQ(launch.m_uTrackIdCount, c.ids);
        for (u32 i = 0; i < c.ids; ++i) EXPECT_EQ(launch.m_auTrackIds[i], 100 + i);
        // The same controller is initialised again for the next case, so it stops listening first.
        controller.Shutdown();
    }
}

// ---- events ----

TEST_F(FrontEndControllerTest, SelectionsKeepTheLastSetListOrTrack) {
    CEventDataSetlistSelected setlist;
    // Longer than the controller's buffer on purpose: the name is cut to 31 characters, which
    // leaves room for the terminator in 32.
    setlist.m_pszSetlistName.Assign("A set list name longer than thirty-one characters");
    setlist.m_uSetlistID = 7;
    Post("EVENT_FE_SETLIST_SELECTED", &setlist);
    EXPECT_STREQ(controller.GetSelectedSetlistName(), "A set list name longer than thi");
    EXPECT_EQ(controller.GetSelectedSetlistId(), 7u);
    CEventDataTrackSelected track;
    track.m_pszTrackName.Assign("warmup");
    Post("EVENT_FE_TRACK_SELECTED", &track);
    // Selecting a track clears the set list's name and its id, and selecting a set list clears the
    // track. At most one of the two is selected, so a launch does not mix them.
    EXPECT_STREQ(controller.GetSelectedTrackName(), "warmup");
    EXPECT_STREQ(controller.GetSelectedSetlistName(), "");
    EXPECT_EQ(controller.GetSelectedSetlistId(), 0u);
    Post("EVENT_FE_SETLIST_SELECTED", &setlist);
    EXPECT_STREQ(controller.GetSelectedTrackName(), "");
}

TEST_F(FrontEndControllerTest, NetworkQualityBecomesAMessageOnlyWhileInactive) {
    struct SCase {
        i32 type, quality;
        bool frontEnd;
        const char* posted;
    };
    // Types 3, 4 and 6 give the mobile network texts and 2 and 5 the Wi-Fi text; 1 and 7 give
    // none. The quality matters only for the mobile types: for type 3 it is good at 3 and bad at
    // 2. In the front-end state the same events post nothing.
    const SCase cases[] = {
        {3, 3, false, "STR_CONNECTED_TO_WWAN_MSG"},    {3, 2, false, "STR_CONNECTED_TO_WWAN_BAD_MSG"},
        {4, 9, false, "STR_CONNECTED_TO_WWAN_MSG"},    {6, 0, false, "STR_CONNECTED_TO_WWAN_BAD_MSG"},
        {2, 0, false, "STR_CONNECTED_TO_WIFI_MSG"},    {5, 4, false, "STR_CONNECTED_TO_WIFI_MSG"},
        {1, 4, false, ""},
        {7, 4, false, ""},
        {3, 3, true, ""},
        {2, 3, true, ""},
    };
    std::vector<std::string> seen;
    struct SListener {
        std::vector<std::string>* seen;
        void On(u32, u32 kind, u32, uptr value) {
            // The message travels as a block argument holding plain text. Another kind of argument
            // or a null value is noted as "?", which matches no case and is not read as text.
            seen->push_back(kind == kEventArgBlock && value ? reinterpret_cast<const char*>(value) : "?");
        }
    } listener{&seen};
    EventManager::Instance().Subscribe("EVENT_NETWORK_QUALITY", EventDelegate(&listener, &SListener::On));
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.quality));
        seen.clear();
        controller.SetState(c.frontEnd ? CFrontEndController::kFrontEnd : CFrontEndController::kInactive);
        controller.Update(0.0f);
        CEventDataNetworkQualityChanged e;
        e.m_iConnectionType = c.type;
        e.m_iSignalQuality = c.quality;
        Post("EVENT_NETWORK_QUALITY_CHANGED", &e);
        EXPECT_EQ(seen, *c.posted ? std::vector<std::string>{c.posted} : std::vector<std::string>{});
    }
    // The listener is a local of this test, so it must be unsubscribed before it goes out of
    // scope. An equal delegate, made from the same object and method, is enough to find it.
    EventManager::Instance().Unsubscribe("EVENT_NETWORK_QUALITY", EventDelegate(&listener, &SListener::On));
}

TEST_F(FrontEndControllerTest, ThePrimaryGuitarWarningShowsOnceUntilClosed) {
    struct SCase {
        i32 reason;
        const char* message;
    };
    // Reason 3 has no text of its own, but the warning is still shown, with an empty message.
    const SCase cases[] = {
        {1, "STR_GUITAR_CONTROLLER_REGISTERED_WITH_PRIMARY_USER_HAS_BEEN_DISCONNECTED"},
        {2, "STR_GUITAR_CONTROLLER_REGISTERED_WITH_PRIMARY_USER_IS_INACTIVE"},
        {3, ""},
    };
    CDialogManager& dialogs = CDialogManager::Get();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.reason);
        CEventDataPrimaryGuitarNotification e;
        e.m_iReason = c.reason;
        Post("EVENT_PRIMARY_GUITAR_NOTIFICATION_REQUIRED", &e);
        ASSERT_EQ(dialogs.GetQueuedCount(0), 1u);
        CDialogRequest* shown = dialogs.GetQueued(0, 0);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->title.c_str(), "STR_WARNING");
        EXPECT_STREQ(shown->message.c_str(), c.message);
        EXPECT_STREQ(shown->panel.c_str(), "GenericDialog");
        EXPECT_EQ(shown->priority, CFrontEndController::kWarningPriority);
        ASSERT_EQ(shown->optionCount, 1u);
        EXPECT_EQ(shown->options[0]->id, 1u);
        EXPECT_EQ(shown->defaultOption, 1u);
        // A value other than zero means that a warning is up, and it is what makes the controller
        // ignore the next notification.
        EXPECT_NE(controller.GetWarningDialog(), 0u);
        // A second one while it shows is ignored.
        Post("EVENT_PRIMARY_GUITAR_NOTIFICATION_REQUIRED", &e);
        EXPECT_EQ(dialogs.GetQueuedCount(0), 1u);
        // Closing the dialog has to reset the controller's handle. If it stayed set, the next
        // case's warning would be ignored as a second one.
        dialogs.CloseDialog(shown);
        EXPECT_EQ(controller.GetWarningDialog(), 0u);
        EXPECT_EQ(dialogs.GetQueuedCount(0), 0u);
    }
}

// The controller asks the game UI, whose dynamic content decides: the
// results contents show the wallet, other content only when its movie says
// so (the movie's side is in the Flash suite).
TEST_F(FrontEndControllerTest, TheWalletShowsForTheResultsContent) {
    EXPECT_FALSE(controller.ShouldShowWallet()) << "no dynamic content";
    // Entering the front end is what makes the game UI create its dynamic content; before this
    // event there is none to ask.
    Post("EVENT_FE_ENTERED");
    CDynamicContentManager* content = ui.GetDynamicContent();
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(controller.ShouldShowWallet()) << "nothing started";
    const struct {
        // The names are compared with their case, so "results" shows the wallet and "Results" does
        // not.
        const char* name;
        bool wallet;
    } cases[] = {{"results", true}, {"resultsonboard", true}, {"1001", true}, {"promo", false}, {"Results", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry and its movie are made on the heap for each case and handed to StartContent,
        // so each case replaces the content started by the one before it.
        auto* entry = new SScheduledContent();
        entry->movie = new CDynamicContentMovie();
        entry->contentName.Assign(c.name);
        content->StartContent(entry);
        EXPECT_EQ(controller.ShouldShowWallet(), c.wallet);
    }
    // A new game mode replaces the manager; the unload takes it away.
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    ASSERT_NE(ui.GetDynamicContent(), nullptr);
    EXPECT_FALSE(controller.ShouldShowWallet());
    Post("EVENT_FE_UNLOADING");
    EXPECT_EQ(ui.GetDynamicContent(), nullptr);
    EXPECT_FALSE(controller.ShouldShowWallet());
}

TEST_F(FrontEndControllerTest, EachUpdateWritesTheFogBlockAndShutdownLetsEverythingGo) {
    CFEParticleScene* scene = controller.GetParticleScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_FLOAT_EQ(scene->GetFieldOfView(), 1.0f);
    EXPECT_FLOAT_EQ(scene->GetNearPlane(), 0.1f);
    EXPECT_FLOAT_EQ(scene->GetFarPlane(), 500.0f);
    EXPECT_EQ(scene->GetInitialiseCount(), 1u);
    controller.Update(0.05f);
    const f32* fog = scene->GetFog();
    EXPECT_FLOAT_EQ(fog[0], 1.0f);
    // The fog values are written by the update. The third is 1/60 although the update was given
    // 0.05, so it does not follow the frame time; the fourth does, multiplied by the game's time
    // multiplier.
    EXPECT_FLOAT_EQ(fog[1], 220.0f);
    EXPECT_FLOAT_EQ(fog[2], 0.016666668f);
    const CGameConfig* config = GameConfig::Get();
    // Without a loaded game configuration the multiplier counts as 1, so the expected value is
    // 0.05 itself.
    EXPECT_FLOAT_EQ(fog[3], (config ? config->TimeMultiplier : 1.0f) * 0.05f);
    WritePhone();
    controller.LoadFrontEnd();
    Post("EVENT_FE_ENTERED");
    // A loaded system, live content and a programme record are all present when Shutdown is
    // called, so it has to let go of each of them without a separate unload.
    controller.AddProgrammeRecord(new CFrontEndProgrammeRecord());
    controller.Shutdown();
    EXPECT_EQ(System(), nullptr);
    EXPECT_EQ(ui.GetMenuSystem("FrontEnd"), nullptr);
    EXPECT_EQ(controller.GetParticleScene(), nullptr);
    EXPECT_FALSE(controller.IsInitialised());
    // Nothing is heard once shut down: the one listener left is the game
    // UI's, which makes its dynamic content.
    EXPECT_EQ(EventManager::Instance().ListenerCount("EVENT_FE_ENTERED"), 1u);
    // A restart sets it all up again.
    controller.Initialise();
    // The initial state is on top straight after Initialise, without an update from the test.
    EXPECT_EQ(Top(), "Inactive");
    EXPECT_NE(controller.GetParticleScene(), nullptr);
}

TEST(FrontEndControllerLife, ADestroyedGameUILeavesNoContentListening) {
    if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
    EventManager& events = EventManager::Instance();
    // The event manager is shared by the tests of one process, so listeners are counted against
    // this starting number and not against zero.
    const u32 before = events.ListenerCount("EVENT_SCHEDULED_ASSET_START");
    {
        CGameUI ui;
        events.Post(CEventName("EVENT_FE_ENTERED"), EventArgNone);
        events.Dispatch();
        ASSERT_NE(ui.GetDynamicContent(), nullptr);
        EXPECT_EQ(events.ListenerCount("EVENT_SCHEDULED_ASSET_START"), before + 1);
        // A second start replaces the manager rather than adding one.
        events.Post(CEventName("EVENT_GAMEMODE_QBTV_STARTED"), EventArgNone);
        events.Dispatch();
        // Still one more than before: the first manager stopped listening when the second took its
        // place. Otherwise each new game mode would add a listener.
        EXPECT_EQ(events.ListenerCount("EVENT_SCHEDULED_ASSET_START"), before + 1);
    }
    // The game UI was destroyed at the end of the block, and its content manager must have
    // unsubscribed with it. A listener left behind would be called on a destroyed object.
    EXPECT_EQ(events.ListenerCount("EVENT_SCHEDULED_ASSET_START"), before);
}

TEST(PlayerSetupPeripheral, TheEventFollowsThePlayersConnectedFlag) {
    if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
    std::vector<std::string> seen;
    // One listener type serves both events; the name it is given marks which of them arrived,
    // followed by the player index from the payload.
    struct SListener {
        std::vector<std::string>* seen;
        const char* name;
        void On(u32, u32 kind, u32, uptr value) {
            const auto* p = PayloadAs<CEventDataPlayer>(kind, value);
            seen->push_back(std::string(name) + (p ? std::to_string(p->m_iPlayerIndex) : "?"));
        }
    } up{&seen, "connected"}, down{&seen, "disconnected"};
    EventManager& events = EventManager::Instance();
    events.Subscribe("EVENT_FE_PLAYER_SETUP_PERIPHERAL_CONNECTED", EventDelegate(&up, &SListener::On));
    events.Subscribe("EVENT_FE_PLAYER_SETUP_PERIPHERAL_DISCONNECTED", EventDelegate(&down, &SListener::On));
    CPlayerSetupPeripheralState::Create();
    CPlayerSetupPeripheralState* state = CPlayerSetupPeripheralState::Get();
    ASSERT_NE(state, nullptr);
    // Only player 1 is marked as connected. Player 0 keeps the flag of a newly created state and
    // is expected to give the disconnected event.
    state->connected[1] = 1;
    for (int i : {0, 1}) PostPlayerSetupPeripheralEvent(state, i);
    // The posts are only queued until here, so both payloads have to last from the post to this
    // dispatch, and they arrive in the order posted.
    events.Dispatch();
    EXPECT_EQ(seen, (std::vector<std::string>{"disconnected0", "connected1"}));
    CPlayerSetupPeripheralState::Destroy();
    EXPECT_EQ(CPlayerSetupPeripheralState::Get(), nullptr);
    // Both listeners are locals of this test, so they have to leave the shared event manager
    // before it returns.
    events.Unsubscribe("EVENT_FE_PLAYER_SETUP_PERIPHERAL_CONNECTED", EventDelegate(&up, &SListener::On));
    events.Unsubscribe("EVENT_FE_PLAYER_SETUP_PERIPHERAL_DISCONNECTED", EventDelegate(&down, &SListener::On));
}

}  // namespace
