// The onboarding menu base: step counter, step bar, legend, titles, and the
// clean-up after being shown over a song.
#include "tests/onboarding/onboarding_fixture.h"

#include <algorithm>

using namespace onboardingtest;

namespace onboardingtest {
ENGINE_REGISTER_TYPE(COnboardingTestEulaMenu, &COnboardingMenu::s_TypeInfo, 0, &MakeInstance<COnboardingTestEulaMenu>,
                     &DeclareNoFields);
}  // namespace onboardingtest

// Checks the real front-end file: four menus, their exact classes and their step numbers. The
// timed screen has -1, meaning not numbered, while the guitar-controls screen uses the base class
// itself.
TEST_F(OnboardingMenus, TheShippedFrontEndListsTheOnboardingMenusWithTheirClassesAndAttributes) {
    system.reset(CMenuSystem::LoadFromFile("UI/FrontEnd/Frontend.xml"));
    ASSERT_TRUE(system);
    ASSERT_EQ(system->menuCount, 4u);
    struct SCase {
        const char* id;
        const CTypeInfo* type;
        i32 step;
    } cases[] = {
        {"OnboardingTimedMenu", &COnboardingTimedMenu::s_TypeInfo, -1},
        {"OnboardingHandednessMenu", &COnboardingHandednessMenu::s_TypeInfo, 1},
        {"OnboardingGuitarControlsMenu", &COnboardingMenu::s_TypeInfo, 2},
        {"OnboardingSetupCompleteMenu", &COnboardingSetupCompleteMenu::s_TypeInfo, 4},
    };
    for (const SCase& c : cases) {
        CMenu* m = system->FindMenu(HashName(c.id));
        ASSERT_NE(m, nullptr) << c.id;
        // Compares the type record itself, so a derived or parent class would not do. The cast
        // below is the looser check that the menu descends from COnboardingMenu.
        EXPECT_EQ(m->GetTypeInfo(), c.type) << c.id;
        auto* onboarding = ObjectAs<COnboardingMenu>(m);
        ASSERT_NE(onboarding, nullptr) << c.id;
        EXPECT_EQ(onboarding->GetOnboardingStep(), c.step) << c.id;
        EXPECT_NE(ObjectAs<CMenuScaleformData>(m->GetRenderData()), nullptr) << c.id << " is drawn by the movie";
    }
    EXPECT_FLOAT_EQ(Menu<COnboardingTimedMenu>("OnboardingTimedMenu")->waitTime, 3.0f);
    EXPECT_EQ(TypeRegistry::Find(HashName("COnboardingMenu"))->Parent(), &CMenu::s_TypeInfo);
}

// Compares the complete list of movie calls, in order, for two screens in a row. Adding, dropping
// or reordering a call on entry breaks this test.
TEST_F(OnboardingMenus, EntryShowsTheStepTheLeftyHintTheStepBarAndTheTitles) {
    // Takes the step and then the total, so step 1 of the four reads "Step 1 of 4". It is set
    // before the screen opens because the text is put together on entry.
    CLocalisation::Get().SetText("STR_STEP_X_OF_X", "Step %d of %d");
    LoadFlow();
    menutest::EventRecorder events({"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});
    Open("OnboardingHandednessMenu");
    EXPECT_EQ(Calls("onboardingHandedness."),
              (std::vector<std::string>{"onboardingHandedness.setOnboardingStep(1, Step 1 of 4)",
                                        "onboardingHandedness.SetStageNumberBarVisibility(true)",
                                        // the render data's own header, then the screen's panel
                                        "onboardingHandedness.buildBGInfo(STR_QBLIVE, STR_ONBOARDING_HANDEDNESS_TITLE)",
                                        "onboardingHandedness.buildBGInfo(STR_ONBOARDING_HANDEDNESS_TITLE, "
                                        "STR_ONBOARDING_HANDEDNESS_SUBTITLE)"}))
        << "no lefty hint outside the guitar-controls screen";
    EXPECT_EQ(events.posts, std::vector<std::string>{"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});

    // From one set-up screen to the next: the step bar shows, and the
    // guitar-controls screen says whether the lefty flip is on (no guitar).
    MovieCallLog::Clear(movie);
    // Leaves the handedness screen for the next one. The log was cleared just before, so the list
    // below holds the calls made from here on.
    Press(SMenuInput::kSelect);
    Frames(25);
    ASSERT_EQ(Current(), "OnboardingGuitarControlsMenu");
    EXPECT_EQ(Calls("onboardingGuitarControls."),
              (std::vector<std::string>{"onboardingGuitarControls.setOnboardingStep(2, Step 2 of 4)",
                                        "onboardingGuitarControls.systemSetIsLefty(false)",
                                        "onboardingGuitarControls.SetStageNumberBarVisibility(true)",
                                        "onboardingGuitarControls.buildBGInfo(STR_QBLIVE, "
                                        "STR_ONBOARDING_GUITAR_CONTROLS_TITLE)",
                                        "onboardingGuitarControls.buildBGInfo(STR_ONBOARDING_GUITAR_CONTROLS_TITLE, "
                                        "STR_ONBOARDING_GUITAR_CONTROLS_SUBTITLE)"}));
}

// The same screen shows the bar when reached from another set-up screen, as the test above has it.
// Here it is entered from Options, and the bar has to be hidden.
TEST_F(OnboardingMenus, AScreenOpenedFromTheOptionsHidesTheStepBar) {
    LoadFlow();
    Open("Options");
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kSelect);
    Frames(25);
    ASSERT_EQ(Current(), "OnboardingGuitarControlsMenu");
    const std::vector<std::string> bar = Calls("onboardingGuitarControls.SetStageNumberBarVisibility");
    EXPECT_EQ(bar, std::vector<std::string>{"onboardingGuitarControls.SetStageNumberBarVisibility(false)"});
}

// The movie receives the step as an unsigned number, so -1 arrives as 4294967295, while the text
// is formatted with the signed value and reads -1. A translation whose placeholders do not fit two
// integers is not formatted at all, since a %s given a number would read it as a pointer.
TEST_F(OnboardingMenus, AnUnnumberedScreenPassesMinusOneAsAnUnsignedStep) {
    struct SCase {
        const char* translation;
        const char* shown;
    } cases[] = {
        {"Step %d of %d", "Step -1 of 4"},
        {"Step %s of %d", "Step %s of %d"},  // no format to use: shown as it stands
        {"Setup", "Setup"},
    };
    for (const SCase& c : cases) {
        CLocalisation::Get().SetText("STR_STEP_X_OF_X", c.translation);
        LoadFlow();
        auto* controls = Menu<COnboardingMenu>("OnboardingGuitarControlsMenu");
        ASSERT_NE(controls, nullptr);
        // Changes the loaded menu before it opens, as the shipped file gives this screen step 2.
        controls->onboardingStep = COnboardingMenu::kNotNumbered;
        MovieCallLog::Clear(movie);
        Open("OnboardingGuitarControlsMenu");
        const std::vector<std::string> step = Calls("onboardingGuitarControls.setOnboardingStep");
        EXPECT_EQ(step, std::vector<std::string>{std::string("onboardingGuitarControls.setOnboardingStep(4294967295, ") +
                                                 c.shown + ")"})
            << c.translation;
        system.reset();
    }
}

// The legend follows the screen's options and the stack. Two options give "select", a single
// continue option gives "continue", and "back" is added once there is a menu underneath to return
// to.
TEST_F(OnboardingMenus, TheLegendSaysContinueForALoneContinueAndBackOnlyWithAMenuToGoBackTo) {
    LoadFlow();
    Open("OnboardingHandednessMenu");
    EXPECT_EQ(Legend(system->GetStack(0).current), std::vector<std::string>{"1=STR_SELECT"})
        << "two options, first of the stack";
    Press(SMenuInput::kSelect);
    Frames(25);
    ASSERT_EQ(Current(), "OnboardingGuitarControlsMenu");
    EXPECT_EQ(Legend(system->GetStack(0).current), (std::vector<std::string>{"1=STR_CONTINUE", "2=STR_BACK"}));
}

// The state that counts is the one the song is really in: playing turns the HUD on again, results
// does not, and a pause is judged by the state before it, so pausing from playing counts as
// playing. Waking the sleeping player happens in all three cases.
TEST_F(OnboardingMenus, LeavingAScreenShownOverASongTurnsTheHudBackOnOnlyWhileTheSongPlays) {
    struct SCase {
        i32 state;
        bool pausedFromPlaying;
        bool hud;
    } cases[] = {
        {SongStates::kPlaying, false, true},
        {SongStates::kResults, false, false},
        {SongStates::kPaused, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.state);
        CSongStateMachine* machine = StartSong(c.pausedFromPlaying ? SongStates::kPlaying : c.state);
        if (c.pausedFromPlaying) {
            // Pausing takes effect in steps: the request goes out as an event, the dispatch
            // delivers it, and the machine changes state in its next update. Without all three the
            // song would still be playing here.
            session->Pause();
            EventManager::Instance().Dispatch();
            machine->Update(0.0f);
            ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
            ASSERT_EQ(machine->GetStateBeforePause(), SongStates::kPlaying);
        }
        // A second player is added, activated and put to sleep, so that there is someone for the
        // closing screen to wake.
        CPlayer* second = session->players->AddPlayer(1, 1u << kRoleGuitar, 2);
        ASSERT_NE(second, nullptr);
        second->Activate();
        EventManager::Instance().Dispatch();
        session->players->SendPlayerToSleep(1);
        ASSERT_TRUE(session->players->IsPlayerAsleep(1));
        LoadFlow();
        // Options is opened first to give the onboarding screen a menu to go back to, since
        // leaving by Back is what sets off the clean-up.
        Open("Options");
        Press(SMenuInput::kSelect);
        Frames(25);
        ASSERT_EQ(Current(), "OnboardingGuitarControlsMenu");
        EXPECT_TRUE(Menu<COnboardingMenu>("OnboardingGuitarControlsMenu")->IsInSong());
        MovieCallLog::Clear(movie);
        // Recorded from here, after the screen has opened, so the events belong to leaving it.
        menutest::EventRecorder events({"EVENT_HUD_SYSTEM_ENABLE_REQUESTED", "EVENT_PLAYER_WOKEN_UP"});
        Press(SMenuInput::kBack);
        Frames(25);
        ASSERT_EQ(Current(), "Options");
        // The number is 0.95 held as a float and printed as a double.
        EXPECT_EQ(Calls("ShowDimmedBackgroundLayer"), std::vector<std::string>{"ShowDimmedBackgroundLayer(false, 0.949999988079071)"});
        const bool hud = std::find(events.posts.begin(), events.posts.end(), "EVENT_HUD_SYSTEM_ENABLE_REQUESTED") !=
                         events.posts.end();
        EXPECT_EQ(hud, c.hud);
        EXPECT_FALSE(session->players->IsPlayerAsleep(1)) << "the sleeping player is woken";
        // The menus are released before the song session they were shown over, and the session is
        // then dropped so that the next case starts its own song.
        system.reset();
        session->TearDown();
        session.reset();
    }
}
