// The main menu from its shipped definition, in the real menu system over a
// real movie: the first visit, the onboarding redirect, the input block,
// the per-option actions and the options' availability.
#include "core/user/user_profile_registry.h"
#include "game/rules/score/stats_payloads.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "tests/frontmenus/front_menus_fixture.h"
#include "ui/frontend/landing_menus.h"
#include "ui/frontend/main_menu.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace frontmenus;
using FlashKit::Value;

namespace {

// A registry that knows one signed-in (or not) user.
class CUsers final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // The entry is handed out by address, so a later change to its sign-in flag shows at the next
    // lookup. An id other than user's gives null, as for an unknown user.
    const SUserProfileEntry* FindById(u32 id) const override { return id == user ? &entry : nullptr; }
    u32 user = 3;
    SUserProfileEntry entry;
};

// Player services whose primary user the test names.
class CServices final : public CPlayerServices {
public:
    u32 GetPrimaryUser() override { return primary; }
    // Stays kNoUser until SignIn copies the registry's user id here, so a test that never calls
    // SignIn runs with no primary user at all.
    u32 primary = kNoUser;
};

class MainMenuTest : public FrontMenusTest {
protected:
    // The base fixture is set up first, since the code after it already uses its event recorder.
    // Each event name that a test below counts is in this list; add a new name here before
    // counting it.
    void SetUp() override {
        FrontMenusTest::SetUp();
        for (const char* e : {"EVENT_FE_MENU_MAINMENU_FIRSTBOOT", "EVENT_LIVE_MAIN_MENU_ONBOARDING_COMPLETE",
                              "EVENT_UI_QBLIVE_MENU_OPTION_SELECTED", "EVENT_UI_QBTV_MENU_OPTION_SELECTED",
                              "EVENT_FE_SETLIST_SELECTED", "EVENT_FE_MENU_MAINMENU_ROLLOVER_TV",
                              "EVENT_FE_MENU_MAINMENU_ROLLOVER_LIVE", "EVENT_UI_BACKGROUND_CONTEXT_CHANGED"})
            events.Watch(e);
        // Both globals now point at members of this fixture, which is why TearDown has to clear
        // them before the fixture is destroyed.
        UserProfileRegistry::Set(&users);
        CPlayerServices::Install(&services);
    }
    // Order matters: the menus go first, while the user registry and the services they may ask are
    // still installed, then the two globals are cleared, and the base fixture goes last.
    void TearDown() override {
        system.reset();
        CPlayerServices::Install(nullptr);
        UserProfileRegistry::Set(nullptr);
        FrontMenusTest::TearDown();
    }
    // The shipped menu system, on the main menu.
    CMainMenu* Enter() {
        // Gives null if the load fails, so callers assert on the result before using it. Settle
        // runs after GoToMenu to let the requested change of menu finish before the menu is handed
        // back.
        WriteShipped();
        if (!Load()) return nullptr;
        system->GoToMenu("MainMenu", 0);
        Settle();
        return Menu<CMainMenu>("MainMenu");
    }
    // The first-visit animation has played.
    void FinishFirstVisit() {
        // Plays the movie's part by setting the flag the menu polls, then runs one frame so that
        // the menu reads it.
        SetMemberValue("MainMenu", "m_firstTimeAnimComplete", Value(true));
        Frames(1);
    }
    void SignIn(bool signedIn) {
        // The primary user is set whatever signedIn says. SignIn(false) therefore means a known
        // user whose entry is not signed in, which differs from never calling SignIn.
        services.primary = users.user;
        users.entry.m_bSignedIn = signedIn;
    }
    // Highlight then select; the block of the selection before runs out first.
    void Choose(CMainMenu* menu, const char* option) {
        // The option is found by the hash of its name. If no option matches, the highlight stays
        // where it was and select is still pressed. Nothing here waits: a test that wants a
        // further selection to be taken calls WaitOutBlock first.
        for (u32 i = 0; i < menu->GetOptionCount(); ++i)
            if (menu->GetOption(i)->id == HashName(option)) menu->SetHighlightedOption(0, i32(i), false);
        Press(SMenuInput::kSelect);
    }
    // Long enough for the block to run out: ASecondSelectionWithinASecondIsSwallowed checks that
    // the timer is at or below zero after this wait.
    void WaitOutBlock() { Frames(70); }

    CUsers users;
    CServices services;
};

}  // namespace

TEST_F(MainMenuTest, TheShippedFileMakesTheMainMenuWithItsOptionsInOrder) {
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Current(), menu);
    // Index 0 is the concert option and 1 the channel option; the two
    // development set lists make no option in the shipped file.
    ASSERT_EQ(menu->GetOptionCount(), 3u);
    EXPECT_EQ(menu->GetOption(0)->id, HashName("ViredArozaz"));
    EXPECT_EQ(menu->GetOption(1)->id, HashName("QBTV"));
    EXPECT_EQ(menu->GetOption(2)->id, HashName("Options"));
    // Two of these are targets of the options themselves; GameCenterInformationMenu is where the
    // channel option sends a player who is not signed in.
    for (const char* t : {"Options", "GameCenterInformationMenu", "ViredArozaz"})
        EXPECT_NE(menu->FindTransition(HashName(t)), nullptr) << t;
}

TEST_F(MainMenuTest, TheFirstVisitWaitsForTheAnimationThenShowsTheLegendAndTakesInput) {
    // The third flag leaves the main menu's own step open, which makes this a first visit. The
    // first two are true so that selections are not redirected to the onboarding menus.
    SetOnboarding(true, true, false);
    SignIn(true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(events.Count("EVENT_FE_MENU_MAINMENU_FIRSTBOOT"), 1u);
    Value first = MemberValue("MainMenu", "isFirstTime");
    // The type is checked before the value is read, so an undefined member can't pass for a
    // Boolean.
    ASSERT_EQ(first.GetType(), FlashKit::VT_Boolean);
    EXPECT_TRUE(first.GetBool());
    EXPECT_TRUE(Called("MainMenu.showSystemNoticeMessage(false)"));

    // The movie says it is still playing: no legend, input swallowed.
    SetMemberValue("MainMenu", "m_firstTimeAnimComplete", Value(false));
    Frames(5);
    EXPECT_EQ(menu->GetLegendCount(), 0u);
    Choose(menu, "QBTV");
    EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 0u);
    // The swallowed selection must not finish the step either; only the end of the animation does
    // that.
    EXPECT_FALSE(COnboardingProgress::IsStepComplete(data->GetMainMenuOnboardingStep()));

    FinishFirstVisit();
    // A single frame with the flag set does all of it: the event is posted, the step is stored and
    // the legend appears.
    EXPECT_EQ(events.Count("EVENT_LIVE_MAIN_MENU_ONBOARDING_COMPLETE"), 1u);
    EXPECT_TRUE(COnboardingProgress::IsStepComplete(data->GetMainMenuOnboardingStep()));
    const char* const legend[][2] = {{"Header_Guitar", ""}, {"Header_Connect", ""}, {"Header_Options", ""},
                                     {"1", "STR_SELECT"},    {"3", "STR_OPTIONS"}};
    // Asserted rather than expected, because the loop below reads five items from the legend's
    // array.
    ASSERT_EQ(menu->GetLegendCount(), 5u);
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_STREQ(menu->GetLegendItems()[i].button.c_str(), legend[i][0]) << i;
        EXPECT_STREQ(menu->GetLegendItems()[i].text.c_str(), legend[i][1]) << i;
    }
    // For good: later frames post nothing more.
    Frames(5);
    EXPECT_EQ(events.Count("EVENT_LIVE_MAIN_MENU_ONBOARDING_COMPLETE"), 1u);
    // The same selection that was swallowed during the animation now reaches its option, so the
    // input block ended together with the first visit.
    Choose(menu, "QBTV");
    EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 1u);
}

TEST_F(MainMenuTest, AMovieThatCannotReportEndsTheFirstVisitOnTheNextFrame) {
    SetOnboarding(true, true, false);
    // Nothing sets the movie's flag in this test. If the menu took an undefined value for "still
    // playing", a movie without that member would leave the player without legend or input for
    // good.
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    // The legend is still empty straight after entering: the first visit is ended by a frame
    // update, not by the entry itself.
    EXPECT_EQ(menu->GetLegendCount(), 0u);
    // The member has no "m_firstTimeAnimComplete": the value read is undefined.
    Frames(1);
    EXPECT_EQ(events.Count("EVENT_LIVE_MAIN_MENU_ONBOARDING_COMPLETE"), 1u);
    EXPECT_TRUE(COnboardingProgress::IsStepComplete(data->GetMainMenuOnboardingStep()));
    EXPECT_EQ(menu->GetLegendCount(), 5u);
}

TEST_F(MainMenuTest, TheFirstVisitEndsOnceEvenBeforeTheProfileCanStoreIt) {
    SetOnboarding(true, true, false);
    SignIn(true);
    // The profile goes: the step reads as not done and cannot be stored.
    data->SetProfileReady(false);
    // Entered after the profile went away, so the menu starts its first visit from a step that
    // reads as open and will stay so.
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    FinishFirstVisit();
    // The stored step still reads as open on each of these frames. A menu that looked only at that
    // step would post the event again and again, so it has to remember by itself that the visit is
    // over.
    Frames(10);
    EXPECT_EQ(events.Count("EVENT_LIVE_MAIN_MENU_ONBOARDING_COMPLETE"), 1u);
    EXPECT_FALSE(COnboardingProgress::IsStepComplete(data->GetMainMenuOnboardingStep()));
    EXPECT_EQ(menu->GetLegendCount(), 5u);
    EXPECT_TRUE(menu->IsFirstVisitOver());
}

TEST_F(MainMenuTest, WithLiveOnboardingOffTheLegendShowsAtOnceAndInputIsTaken) {
    // Set before Enter, because the first-visit state is already checked right after entering.
    GameConfig::Get()->EnableLiveOnboarding = 0;
    // All three flags are false, so the configuration value alone is what keeps both the first
    // visit and the redirect away.
    SetOnboarding(false, false, false);
    SignIn(true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(events.Count("EVENT_FE_MENU_MAINMENU_FIRSTBOOT"), 0u);
    EXPECT_EQ(events.Count("EVENT_LIVE_MAIN_MENU_ONBOARDING_COMPLETE"), 0u);
    EXPECT_FALSE(MemberValue("MainMenu", "isFirstTime").GetBool());
    EXPECT_EQ(menu->GetLegendCount(), 5u);
    Choose(menu, "QBTV");
    EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 1u);
}

TEST_F(MainMenuTest, WithOnboardingIncompleteEveryOptionLeadsToTheOnboardingMenus) {
    struct SCase {
        bool guitar;
        const char* option;
        const char* target;
    };
    // The attached guitar picks the target, not the option: with a guitar each option leads to the
    // handedness menu, without one to the pairing menu.
    const SCase cases[] = {
        {true, "ViredArozaz", "OnboardingHandednessMenu"},
        {true, "QBTV", "OnboardingHandednessMenu"},
        {false, "ViredArozaz", "OnboardingGuitarPairingMenu"},
        {false, "Options", "OnboardingGuitarPairingMenu"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.option) + (c.guitar ? " with a guitar" : " on touch"));
        // The main menu's own step is done here, so no first-visit animation swallows the
        // selection, while the two earlier flags are open and cause the redirect.
        SetOnboarding(false, false, true);
        AttachGuitar(c.guitar);
        SignIn(true);
        WriteShipped();
        // The onboarding menus the redirect names.
        Write("ui/fe/handedness.xml",
              "<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"CMenu\"></Class>"
              "</Property><Property Name=\"ID\">OnboardingHandednessMenu</Property></Class></Menu>");
        Write("ui/fe/pairing.xml",
              "<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"CMenu\"></Class>"
              "</Property><Property Name=\"ID\">OnboardingGuitarPairingMenu</Property></Class></Menu>");
        // A system file of its own lists the shipped main menu beside the two stub menus, which
        // carry nothing but an ID; that is enough for a transition to land on them. Files are
        // written in lower case and named in mixed case, so loading relies on names matching
        // regardless of case.
        Write("ui/fe/system.xml",
              "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\">"
              "<Value>UI/FrontEnd/Menus/MainMenu.xml</Value><Value>UI/FE/Handedness.xml</Value>"
              "<Value>UI/FE/Pairing.xml</Value></Property></Class></MenuSystem>");
        ASSERT_NE(Load("UI/FE/System.xml"), nullptr);
        system->GoToMenu("MainMenu", 0);
        Settle();
        CMainMenu* menu = Menu<CMainMenu>("MainMenu");
        ASSERT_NE(menu, nullptr);
        // Drops whatever entering the menu posted, so the counts below belong to the selection
        // alone.
        events.Clear();
        Choose(menu, c.option);
        Settle();
        ASSERT_NE(Current(), nullptr);
        EXPECT_STREQ(Current()->id.c_str(), c.target);
        // The redirect takes the place of the option's action: neither mode event may be posted,
        // whichever option was chosen.
        EXPECT_EQ(events.Count("EVENT_UI_QBLIVE_MENU_OPTION_SELECTED"), 0u);
        EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 0u);
        // Each case loads a fresh menu system, so the old one is dropped before the next case
        // changes the onboarding state and writes the files again.
        system.reset();
    }
}

TEST_F(MainMenuTest, ASecondSelectionWithinASecondIsSwallowed) {
    SetOnboarding(true, true, true);
    SignIn(true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    Choose(menu, "QBTV");
    EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 1u);
    // The timer counts down; above zero it blocks input, at or below zero input is taken.
    EXPECT_GT(menu->GetInputBlockTimer(), 0.0f);
    Choose(menu, "QBTV");  // about 0.15 s later
    EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 1u);
    WaitOutBlock();
    EXPECT_LE(menu->GetInputBlockTimer(), 0.0f);
    Choose(menu, "QBTV");
    EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 2u);
}

TEST_F(MainMenuTest, EnteringLiftsTheInputBlock) {
    SetOnboarding(true, true, true);
    SignIn(true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    Choose(menu, "QBTV");
    // Without a running block the check after OnEnter would prove nothing.
    ASSERT_GT(menu->GetInputBlockTimer(), 0.0f);
    // Called directly, so no frames pass that could run the timer down. The block is lifted by
    // setting the timer to -1, not by waiting.
    menu->OnEnter(nullptr, 0);
    EXPECT_FLOAT_EQ(menu->GetInputBlockTimer(), -1.0f);
}

TEST_F(MainMenuTest, TheChannelOptionInTouchPlayRecordsEasyForABeginner) {
    struct SCase {
        bool touch;
        i32 recorded;
        i32 after;
    };
    // Only touch play with a recorded 0 is changed: it becomes 1. Touch with 2 or 4 keeps its
    // value, and with a guitar a recorded 0 stays 0.
    const SCase cases[] = {{true, 0, 1}, {true, 2, 2}, {true, 4, 4}, {false, 0, 0}};
    SetOnboarding(true, true, true);
    SignIn(true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.recorded) + (c.touch ? " touch" : " guitar"));
        data->SetTouchGuitar(c.touch);
        // Set anew for each case on the same open menu, so the result shows that the value is read
        // when the option is selected, not when the menu is entered.
        services.SetSavedDifficulty(0, c.recorded);
        events.Clear();
        Choose(menu, "QBTV");
        EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 1u);
        EXPECT_EQ(services.GetSavedDifficulty(0), c.after);
        // Otherwise the next case's selection would fall into this one's input block and be
        // swallowed.
        WaitOutBlock();
    }
}

TEST_F(MainMenuTest, TheChannelOptionWithoutASignedInProfileGoesToTheGameCenterInformation) {
    SetOnboarding(true, true, true);
    SignIn(false);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    // Touch play with a recorded 0 is the one combination that would normally be raised to 1. That
    // it is still 0 at the end shows that the redirect comes instead of the difficulty change.
    data->SetTouchGuitar(true);
    services.SetSavedDifficulty(0, 0);
    menu->SetHighlightedOption(0, 1, false);
    // The option is selected directly and the pending transition is read at once, before a frame
    // can carry it out and clear it.
    menu->OnOptionSelected(1, 0);
    EXPECT_EQ(events.Count("EVENT_UI_QBTV_MENU_OPTION_SELECTED"), 0u);
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("GameCenterInformationMenu"));
    EXPECT_EQ(services.GetSavedDifficulty(0), 0);
}

TEST_F(MainMenuTest, TheConcertOptionMakesTheConcertTypePendingAndPostsTheLiveEvent) {
    SetOnboarding(true, true, true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    // The pending type and the two route values start out different from what is expected below,
    // so each check proves that the selection wrote them. No user is signed in: unlike the channel
    // option, this one goes on without it.
    SetPendingGameType(-1);
    data->m_uRouteWord = 5;
    data->GetFrontEndRoute().m_uDirectSetlist = 1;
    // As the stack hands a selection on.
    menu->SetHighlightedOption(0, 0, false);
    SMenuInput select;
    select.code = SMenuInput::kSelect;
    // The input and the selection are passed on by hand instead of through Choose, so that the
    // pending transition can be read before a frame runs.
    menu->HandleInput(&select, 0, false);
    menu->OnOptionSelected(0, 0);
    // The option's own transition takes the player on.
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("ViredArozaz"));
    Frames(1);
    EXPECT_EQ(events.Count("EVENT_UI_QBLIVE_MENU_OPTION_SELECTED"), 1u);
    EXPECT_EQ(GetPendingGameType(), 0);
    EXPECT_EQ(data->m_uRouteWord, 0u);
    EXPECT_EQ(data->GetFrontEndRoute().m_uDirectSetlist, 0u);
}

TEST_F(MainMenuTest, TheDirectSetListsPostTheirSetList) {
    const char* const cases[][2] = {{"PilotShoot", "Festival1_SupportAct1"}, {"Handheld", "Handheld_Video_Test"}};
    SetOnboarding(true, true, true);
    // The shipped file without the development mark.
    std::string text = ReadSource("data/bundle/ui/frontend/menus/mainmenu.xml");
    // Each pass searches from the start and erases one mark, so the loop ends once none is left.
    for (size_t at; (at = text.find("<Property Name=\"DevOnly\">true</Property>")) != std::string::npos;)
        text.erase(at, std::strlen("<Property Name=\"DevOnly\">true</Property>"));
    Write("ui/fe/mainmenu.xml", text);
    Write("ui/fe/system.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\">"
                              "<Value>UI/FE/MainMenu.xml</Value></Property></Class></MenuSystem>");
    ASSERT_NE(Load("UI/FE/System.xml"), nullptr);
    system->GoToMenu("MainMenu", 0);
    Settle();
    CMainMenu* menu = Menu<CMainMenu>("MainMenu");
    ASSERT_NE(menu, nullptr);
    // The three shipped options and the two set lists that the mark had held back.
    ASSERT_EQ(menu->GetOptionCount(), 5u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        events.Clear();
        SetPendingGameType(-1);
        data->m_uRouteWord = 7;
        Choose(menu, c[0]);
        EXPECT_EQ(events.Count("EVENT_FE_SETLIST_SELECTED"), 1u);
        // The event carries the set list's name, which is what tells the two options apart; the
        // rest of their effect is the same.
        EXPECT_EQ(events.Seen("EVENT_FE_SETLIST_SELECTED").setlist, c[1]);
        EXPECT_EQ(GetPendingGameType(), 0);
        EXPECT_EQ(data->m_uRouteWord, 0u);
        // The route word is cleared as for the concert option, but this flag is set to 1 where the
        // concert option clears it.
        EXPECT_EQ(data->GetFrontEndRoute().m_uDirectSetlist, 1u);
        WaitOutBlock();
    }
}

TEST_F(MainMenuTest, TheModeOptionsFollowTheConfigurationAndTheKillSwitch) {
    struct SCase {
        i32 enableQBTV;
        bool concertAvailable;
    };
    // All four combinations run on one menu. The channel setting goes 1, 0, 1, 0, so its bit has
    // to be set again as well as cleared.
    const SCase cases[] = {{1, true}, {0, true}, {1, false}, {0, false}};
    SetOnboarding(true, true, true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.enableQBTV) + (c.concertAvailable ? " available" : " killed"));
        GameConfig::Get()->EnableQBTV = c.enableQBTV;
        hooks.available = c.concertAvailable;
        menu->UpdateOptions(0);
        // The two switches are independent: option 1 follows the configuration alone and option 0
        // the hook alone.
        EXPECT_EQ(menu->GetOption(1)->HasFlag(CMenuOption::kAvailable), c.enableQBTV == 1);
        EXPECT_EQ(menu->GetOption(0)->HasFlag(CMenuOption::kAvailable), c.concertAvailable);
        EXPECT_EQ(hooks.lastService, 7u);
        // Only the available bit changes.
        EXPECT_TRUE(menu->GetOption(0)->HasFlag(CMenuOption::kVisible));
        EXPECT_TRUE(menu->GetOption(1)->HasFlag(CMenuOption::kVisible));
        EXPECT_TRUE(menu->GetOption(2)->HasFlag(CMenuOption::kAvailable));
    }
}

TEST_F(MainMenuTest, TheOptionsControlOpensTheOptions) {
    SetOnboarding(true, true, true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    SMenuReference* options = menu->FindTransition(HashName("Options"));
    ASSERT_NE(options, nullptr);
    // Both fields get values that differ from those expected, so the menu must rewrite the
    // reference. It does so in place: this pointer sees the change.
    options->type = SMenuReference::kSubMenu;
    options->push = 0;
    SMenuInput in;
    // This is the control's own code rather than select, so the highlighted option plays no part.
    in.code = CMainMenu::kOptionsCode;
    menu->HandleInput(&in, 0, false);
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("Options"));
    EXPECT_EQ(options->type, u32(SMenuReference::kNormal));
    EXPECT_EQ(options->push, 1);
}

TEST_F(MainMenuTest, EnteringEmptiesTheBackStackAndClearsTheFestivalAndRoute) {
    SetOnboarding(true, true, true);
    WriteShipped();
    ASSERT_NE(Load(), nullptr);
    // Another menu is shown first, so the main menu is loaded but not current when OnEnter is
    // called by hand below.
    system->GoToMenu("GuitarPairingMenu", 0);
    Settle();
    CMenuStack& stack = system->GetStack(0);
    CMainMenu* menu = Menu<CMainMenu>("MainMenu");
    ASSERT_NE(menu, nullptr);
    // The stack is filled by hand with one entry and a single port, giving OnEnter something to
    // empty and a port to widen back to kPortAll.
    stack.entries[0] = Menu<CMenu>("GuitarPairingMenu");
    stack.depth = 1;
    stack.port = 2;
    data->m_bOnboardingSetlist = true;
    data->GetFrontEndRoute().m_uDynamicMusic = 1;
    // Cleared here so that the flag can only be true afterwards because OnEnter set it.
    SetMainMenuActive(false);
    events.Clear();
    menu->OnEnter(nullptr, 0);
    EXPECT_EQ(stack.depth, 0u);
    EXPECT_EQ(stack.port, CMenuStack::kPortAll);
    EXPECT_FALSE(data->m_bOnboardingSetlist);
    EXPECT_EQ(data->GetFrontEndRoute().m_uDynamicMusic, 0u);
    EXPECT_TRUE(IsMainMenuActive());
    EXPECT_EQ(events.Count("EVENT_UI_BACKGROUND_CONTEXT_CHANGED"), 1u);
}

TEST_F(MainMenuTest, LeavingClearsTheActiveFlagWithNoDisplaySwitchPending) {
    SetOnboarding(true, true, true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(IsMainMenuActive());
    menu->OnExit(nullptr, 0);
    EXPECT_FALSE(IsMainMenuActive());

}

TEST_F(MainMenuTest, HighlightingTheFirstTwoOptionsPostsTheirRollOvers) {
    SetOnboarding(true, true, true);
    CMainMenu* menu = Enter();
    ASSERT_NE(menu, nullptr);
    events.Clear();
    menu->OnOptionHighlighted(1, 0, false);
    menu->OnOptionHighlighted(0, 0, false);
    // Index 2 has no roll-over of its own; had it shared one of the two events, that count would
    // be 2.
    menu->OnOptionHighlighted(2, 0, false);
    Frames(1);
    EXPECT_EQ(events.Count("EVENT_FE_MENU_MAINMENU_ROLLOVER_TV"), 1u);
    EXPECT_EQ(events.Count("EVENT_FE_MENU_MAINMENU_ROLLOVER_LIVE"), 1u);
    // A stack replaying a path raises no menu events.
    menu->postEvents = 0;
    menu->OnOptionHighlighted(1, 0, false);
    EXPECT_EQ(events.Count("EVENT_FE_MENU_MAINMENU_ROLLOVER_TV"), 1u);
}

TEST_F(MainMenuTest, TheMenuKeepsTheLastMicrophonePublication) {
    CMainMenu menu;
    CGameponentMicMicrophoneData published;
    published.m_auBytes[0] = 1;
    published.m_auBytes[1] = 1;
    // The payload is passed by address, so published has to live until Dispatch has delivered it.
    // The menu is built before the post, with no menu file or movie behind it, so its constructor
    // is enough to receive the event.
    EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO"),
                                  SEventArg::Payload(&published));
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(menu.GetMicrophoneData().IsConnected());
    EXPECT_EQ(menu.GetMicrophoneData().GetByte(1), 1);
}
