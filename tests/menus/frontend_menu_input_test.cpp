// The front end's controller source over a booted game and the real input
// system (keys on the keyboard, read through player 0's "UIControlMap"),
// and the onboarding source driven by its event, both polled by a real
// menu stack.
#include "game/front/player_setup.h"
#include "game/front/player_setup_services.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/session/player_services.h"
#include "tests/game_object/game_input_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "ui/frontend/frontend_menu_input.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using menutest::Journal;
using menutest::RecordingMenu;
using menutest::RecordingRender;

// One step for the input manager and the menu stack alike, so a key sampled in a frame is polled
// by the stack in that same frame.
constexpr f32 kFrame = 1.0f / 60.0f;
constexpr u32 kAnn = 3;

// Keyboard keys (shell key codes) and the "UIControlMap" entries they press.
enum EKey : i32 {
    kKeyA = 4,       // entry 4
    kKeyS = 22,      // entry 5
    kKeyD = 7,       // entry 6
    kKeyQ = 20,      // entry 7
    kKeyW = 26,      // entry 8
    kKeyE = 8,       // entry 9
    kKeyUp = 82,     // entry 0
    kKeyDown = 81,   // entry 1
    kKeyLeft = 80,   // entry 2
    kKeyRight = 79,  // entry 3
    kKeySpace = 44,  // entry 10
    kKeyNone = -1,
};

// The touch regions' pass as the source runs it: what it is given, and
// the code it writes when told to.
struct STouchPass {
    // These are static because Run is passed by address and has no object to write to. They
    // outlast a test, so SetUp clears both.
    static inline std::vector<std::string> calls;
    static inline SMenuInput write;
    static void Run(SMenuInput& record, IMenuRenderData* data, i32 port) {
        // The record is logged before it is overwritten, so each entry shows what the source
        // handed in and not what this pass answers.
        calls.push_back("port " + std::to_string(port) + (data ? " data" : " nodata") + " code " +
                        std::to_string(record.code));
        // The whole record is replaced, option included. The answer stays set until a test resets
        // it, so every later run of the pass writes it again, while kNone makes the pass only
        // listen.
        if (write.code != SMenuInput::kNone) record = write;
    }
};

class FrontEndMenuInput : public GameInputFixture {
protected:
    void SetUp() override {
        GameInputFixture::SetUp();
        STouchPass::calls.clear();
        STouchPass::write = SMenuInput{};
        CDialogManager::Destroy();
        system = std::make_unique<CMenuSystem>();
        system->EnableAllCodes();
        // The fixture keeps a plain pointer to the menu and deletes neither it, its options nor
        // its render data; they are handed on below.
        menu = new RecordingMenu();
        menu->id = "Main";
        menu->idHash = HashName("Main");
        // Four options give highlights 0 to 3, enough for two steps down and for a tap on the last
        // one.
        for (const char* id : {"a", "b", "c", "d"}) {
            auto* o = new CMenuOption();
            o->id = HashName(id);
            o->flags = CMenuOption::kVisible | CMenuOption::kAvailable;
            menu->AddOption(o);
        }
        menu->SetRenderData(new RecordingRender(&journal, "Main"));
        ASSERT_TRUE(system->AddMenu(menu));
        system->AddInputSource(&source);
    }
    void TearDown() override {
        // The touch pass is set on the class and not on one source, so it would still be called in
        // the next test if it stayed set.
        CFrontEndMenuInput::SetTouchPass(nullptr);
        // The system goes while source and journal, whose addresses were handed out in SetUp, are
        // still alive, and before the game underneath is torn down.
        system.reset();
        CDialogManager::Destroy();
        CPlayerServices::Install(nullptr);
        CGameData::SetHooks(SGameDataHooks());
        if (CGameData* data = CGameData::Get()) {
            data->SetLeftyFlip(0, 0);
            data->LeftyFlipRecord().SetReady(false);
        }
        GameInputFixture::TearDown();
    }
    // The game booted, Ann signed in as player 0 with the keyboard, and the
    // menu entered and settled.
    CGame& Start() {
        CGame& game = Booted();
        // The sign-in is only posted here; the game's update after it must run before player 0's
        // control map can be expected.
        Post("EVENT_USER_SIGNED_IN", kAnn);
        game.Update(kFrame);
        EXPECT_NE(CPlayerSetupState::Get()->GetUIControlMap(0), nullptr);
        Enter();
        return game;
    }
    // Brings the stack to idle in two updates. The recording render plays no real intro, so its
    // finished flag is set by hand between them; without it the second update would not end in
    // kIdle.
    void Enter() {
        system->GoToMenu("Main", 0);
        system->Update(kFrame);
        static_cast<RecordingRender*>(menu->GetRenderData())->introFinished = true;
        system->Update(kFrame);
        ASSERT_EQ(system->GetStack(0).state, u32(CMenuStack::kIdle));
        // Codes seen on the way in are dropped, so that a test counts only its own input.
        menu->seen.clear();
    }
    // The keys go down together for one input frame, then the stack polls;
    // the keys are let go and the key cooldown runs out.
    std::vector<u32> Press(std::vector<i32> keys) {
        menu->seen.clear();
        for (i32 k : keys) ShellInput::SetKeyState(k, true);
        // The input manager has to sample the keys before the stack polls, or the source would
        // still read the state of the frame before.
        InputManager::Get()->Update(kFrame);
        system->Update(kFrame);
        for (i32 k : keys) ShellInput::SetKeyState(k, false);
        InputManager::Get()->Update(kFrame);
        // Twice the cooldown puts the stack clearly past it, so the next Press in the same test is
        // not held back by this one.
        system->Update(CMenuStack::kCooldownTime * 2);
        system->Update(kFrame);
        return menu->seen;
    }
    // Needs a booted game, since the flip is stored in CGameData. The final check goes through
    // CPlayerServices, so it fails here, and not later as a puzzling code, if the bindings, the
    // guitar hook, the ready mark or the value did not take.
    void LeftyFlip(bool on) {
        CPlayerSetupBindings::Install();
        SGameDataHooks hooks;
        // A guitar is reported for both settings, so the stored value is the only thing that
        // differs between flip on and flip off.
        hooks.pIsAnyBLEGuitarAttached = [] { return true; };
        CGameData::SetHooks(hooks);
        ASSERT_NE(CGameData::Get(), nullptr);
        // As the profile's settings have loaded.
        CGameData::Get()->LeftyFlipRecord().SetReady(true);
        CGameData::Get()->SetLeftyFlip(0, on ? 1 : 0);
        ASSERT_EQ(CPlayerServices::Get().IsLeftyFlipActive(0), on ? 1 : 0);
    }

    Journal journal;
    std::unique_ptr<CMenuSystem> system;
    RecordingMenu* menu = nullptr;
    // Declared after system, so it would be destroyed first if left to the compiler; TearDown
    // resets system by hand for that reason.
    CFrontEndMenuInput source;
};

TEST_F(FrontEndMenuInput, EachEntryOfTheMapGivesItsCodeRightHandedAndWithLeftyFlip) {
    Start();
    struct SCase {
        std::vector<i32> keys;
        u32 right, lefty;  // 0: nothing
    };
    // The order in which keys are listed does not matter, only their entries. Space with S gives 8
    // right-handed, because entry 5 comes before entry 10; with lefty flip S gives nothing, so the
    // search goes on to Space and 16.
    const SCase cases[] = {
        {{kKeyUp}, 1, 1},
        {{kKeyDown}, 2, 2},
        {{kKeyLeft}, 3, 3},
        {{kKeyRight}, 4, 4},
        {{kKeyA}, 5, 0},
        {{kKeyS}, 8, 0},
        {{kKeyD}, 15, 0},
        {{kKeyQ}, 0, 5},
        {{kKeyW}, 0, 8},
        {{kKeyE}, 0, 15},
        {{kKeySpace}, 16, 16},
        // Two at once: the earlier entry of the table.
        {{kKeyA, kKeyUp}, 1, 1},
        {{kKeyS, kKeyA}, 5, 0},
        {{kKeyW, kKeyQ}, 0, 5},
        {{kKeySpace, kKeyS}, 8, 16},
        {{kKeyE, kKeyRight}, 4, 4},
    };
    for (bool lefty : {false, true}) {
        LeftyFlip(lefty);
        for (const SCase& c : cases) {
            const u32 want = lefty ? c.lefty : c.right;
            // The whole list is compared, so a code that arrives twice fails just like a wrong
            // one.
            EXPECT_EQ(Press(c.keys), want ? std::vector<u32>{want} : std::vector<u32>{})
                << (lefty ? "lefty" : "right") << " first key " << c.keys[0];
            // A select or back moved nothing: the menu stays where it was.
            ASSERT_EQ(system->GetStack(0).current, menu);
        }
    }
}

TEST_F(FrontEndMenuInput, TheArrowsMoveTheStacksHighlightAndAHeldKeyIsNotPressedAgainAtOnce) {
    Start();
    Press({kKeyDown});
    Press({kKeyDown});
    // The highlight starts at 0, so two presses of Down bring it to 2 and the Up that follows
    // brings it back to 1.
    EXPECT_EQ(menu->GetHighlight(0), 2u);
    Press({kKeyUp});
    EXPECT_EQ(menu->GetHighlight(0), 1u);
    // Held over frames: the map presses it once, then again only on repeat.
    ShellInput::SetKeyState(kKeyDown, true);
    InputManager::Get()->Update(kFrame);
    system->Update(kFrame);
    EXPECT_EQ(menu->GetHighlight(0), 2u);
    menu->seen.clear();
    // Six frames are a tenth of a second, which is shorter than the wait before the map repeats a
    // held key.
    for (int i = 0; i < 6; ++i) {
        InputManager::Get()->Update(kFrame);
        system->Update(kFrame);
    }
    EXPECT_TRUE(menu->seen.empty()) << "no press while held (before the repeat)";
    ShellInput::SetKeyState(kKeyDown, false);
}

TEST_F(FrontEndMenuInput, WithoutFocusNothingIsWrittenTouchRegionsIncluded) {
    CGame& game = Start();
    CFrontEndMenuInput::SetTouchPass(&STouchPass::Run);
    // If the pass did run it would write kNext and move the highlight off 0, so the checks below
    // would catch it by its effect as well as by its log.
    STouchPass::write.code = SMenuInput::kNext;
    Post("EVENT_GAME_LOST_FOCUS", 0);
    ASSERT_FALSE(game.HasFocus());
    EXPECT_TRUE(Press({kKeyDown}).empty());
    EXPECT_TRUE(STouchPass::calls.empty()) << "the touch pass does not run either";
    EXPECT_EQ(menu->GetHighlight(0), 0u);

    Post("EVENT_GAME_GAINED_FOCUS", 0);
    ASSERT_TRUE(game.HasFocus());
    // The pass now runs but writes nothing, so the single 2 can come only from the Down key.
    STouchPass::write = SMenuInput{};
    EXPECT_EQ(Press({kKeyDown}), (std::vector<u32>{2}));
    EXPECT_FALSE(STouchPass::calls.empty());
}

TEST_F(FrontEndMenuInput, WithoutAControlMapNothingIsWrittenTouchRegionsIncluded) {
    Booted();  // nobody signed in: player 0 has no map
    ASSERT_EQ(CPlayerSetupState::Get()->GetUIControlMap(0), nullptr);
    CFrontEndMenuInput::SetTouchPass(&STouchPass::Run);
    STouchPass::write.code = SMenuInput::kNext;
    // The menu is entered after the touch pass is set, so the empty log covers the polls made
    // during the entry too.
    Enter();
    EXPECT_TRUE(Press({kKeyDown}).empty());
    EXPECT_TRUE(STouchPass::calls.empty());
}

TEST_F(FrontEndMenuInput, TheTouchPassRunsFirstAndAPressedEntryOverridesItsCode) {
    Start();
    CFrontEndMenuInput::SetTouchPass(&STouchPass::Run);
    // A tapped option region: the stack highlights and selects it.
    STouchPass::write.code = SMenuInput::kPointerSelect;
    STouchPass::write.option = 3;
    system->Update(kFrame);
    EXPECT_EQ(menu->GetHighlight(0), 3u);
    // The menu is handed kSelect and not kPointerSelect: the stack has turned the tap into a
    // highlight of option 3 followed by an ordinary select.
    EXPECT_EQ(menu->seen, (std::vector<u32>{SMenuInput::kSelect}));
    ASSERT_FALSE(STouchPass::calls.empty());
    EXPECT_EQ(STouchPass::calls.front(), "port 0 data code 0") << "the pending record, the render data, the port";

    // With a key pressed in the same frame the key's code wins.
    STouchPass::write.code = SMenuInput::kNext;
    EXPECT_EQ(Press({kKeyUp}), (std::vector<u32>{1, 2}))
        << "the key's code this frame, the touch pass's alone on the frames after";
}

TEST_F(FrontEndMenuInput, APortWithoutAPlayerReadsPlayerZero) {
    Start();
    // No player sits at port 5, so the source falls back to player 0's map, where Down gives 2.
    system->GetStack(0).port = 5;
    EXPECT_EQ(Press({kKeyDown}), (std::vector<u32>{2}));
}

TEST_F(FrontEndMenuInput, TheGamesDialogSourceIsThisSource) {
    CFrontEndMenuInput::InstallAsDialogInputSource();
    std::unique_ptr<IDialogInputSource> made(IDialogInputSource::Make());
    // The maker is cleared before the first assertion, so a failure cannot leave it installed for
    // other tests. The object already made belongs to the unique_ptr and is unaffected.
    IDialogInputSource::SetMaker(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CFrontEndMenuInput*>(made.get()), nullptr);
    EXPECT_EQ(IDialogInputSource::Make(), nullptr) << "no maker, no source";
}

// ---------------------------------------------------------------- onboarding

class OnboardingMenuInput : public menutest::MenuTest {
protected:
    void Request(IObject* payload) {
        ASSERT_TRUE(EventManager::Instance().Post(CEventName("EVENT_ONBOARDING_UI_INPUT_REQUESTED"),
                                                  SEventArg::Payload(payload, kEventArgPayload2)));
        // The event is dispatched before returning, so a payload on the caller's stack, like the
        // one in the overload below, is still alive when the handlers read it.
        EventManager::Instance().Dispatch();
    }
    void Request(u32 code) {
        CEventUIOnboardingInputRequested e;
        e.m_uInput = code;
        Request(&e);
    }
};

TEST_F(OnboardingMenuInput, ARequestedCodeStaysPendingThroughPolls) {
    COnboardingMenuInput source;
    Request(8);
    EXPECT_EQ(source.pending.code, 8u);
    // Poll does not use up the request, whatever the port and even with no render data; the
    // pending code is cleared when a stack takes it.
    source.Poll(0, nullptr);
    source.Poll(3, nullptr);
    EXPECT_EQ(source.pending.code, 8u);
}

TEST_F(OnboardingMenuInput, APayloadOfAnotherClassRequestsNothing) {
    COnboardingMenuInput source;
    CEventDataOnboardingEntered other;
    // The same 8 as a valid request would carry, so a handler that ignored the payload's class
    // could be caught by the value it picked up.
    other.m_iChannelId = 8;
    Request(&other);
    EXPECT_EQ(source.pending.code, 0u);
    // Here the event carries a plain integer 8 and no payload object at all, and must be ignored
    // as well.
    ASSERT_TRUE(EventManager::Instance().Post(CEventName("EVENT_ONBOARDING_UI_INPUT_REQUESTED"),
                                              SEventArg{kEventArgInteger, 0, 8}));
    EventManager::Instance().Dispatch();
    EXPECT_EQ(source.pending.code, 0u);
}

TEST_F(OnboardingMenuInput, TheScriptDrivesTheStackAndASecondSourceTakesOverFromADestroyedOne) {
    auto* main = Add<RecordingMenu>("Main", {{"a"}, {"b"}, {"c"}});
    system->EnableAllCodes();
    auto source = std::make_unique<COnboardingMenuInput>();
    system->AddInputSource(source.get());
    system->GoToMenu("Main", 0);
    system->Update(kFrame);
    RenderOf(main)->introFinished = true;
    system->Update(kFrame);
    ASSERT_EQ(system->GetStack(0).state, u32(CMenuStack::kIdle));
    Request(SMenuInput::kNext);
    system->Update(kFrame);
    EXPECT_EQ(main->GetHighlight(0), 1u);
    EXPECT_EQ(source->pending.code, 0u) << "taken by the stack";
    // The cooldown from the first kNext has to run out, or the second source's request could be
    // held back.
    system->Update(CMenuStack::kCooldownTime * 2);

    // The system was given a bare pointer, so the source is taken out before it is destroyed.
    system->RemoveInputSource(source.get());
    source.reset();
    // Both sources subscribed once each: the survivor alone hears it.
    COnboardingMenuInput second;
    system->AddInputSource(&second);
    Request(SMenuInput::kNext);
    system->Update(kFrame);
    // One step from 1 to 2 shows that the request was heard, and heard once.
    EXPECT_EQ(main->GetHighlight(0), 2u);
    // The second source is a local while the system belongs to the fixture, so it must be removed
    // before the test body ends.
    system->RemoveInputSource(&second);
}

}  // namespace
