// The landing page and the best-experience screens from their shipped
// definitions, in the real menu system over a real movie, with the
// Bluetooth discovery over the simulated radio and a clock the test moves.
#include "input/ble_discovery.h"
#include "platform/ble/sim_central.h"
#include "platform/user_defaults.h"
#include "tests/frontmenus/front_menus_fixture.h"
#include "ui/frontend/landing_menus.h"
#include "ui/frontend/main_menu.h"

#include <gtest/gtest.h>

using namespace frontmenus;

namespace {

// Each test runs against freshly loaded shipped definitions and its own discovery object. Tests
// either drive the menu system through GoToMenu, Frames and Settle, or call a menu's methods
// directly and read its pending transition. Time passes for the stopwatches only through
// clock.Advance, so waits are exact and need no real delay.
class LandingMenusTest : public FrontMenusTest {
protected:
    void SetUp() override {
        FrontMenusTest::SetUp();
        // Built from the bottom up: the central takes the queue, and the discovery takes the
        // central and the defaults. The discovery is installed before Load, so it is already in
        // place when the menus are created.
        central = std::make_unique<Ble::CSimCentral>(queue);
        defaults = std::make_unique<CUserDefaults>();
        discovery = std::make_unique<CBleDiscovery>(*central, defaults.get());
        CBleDiscovery::Install(discovery.get());
        events.Watch("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
        WriteShipped();
        ASSERT_NE(Load(), nullptr);
    }
    void TearDown() override {
        // The menu system goes first, while the discovery is still installed. The installed
        // pointer is then cleared before its object is destroyed, and work left in the queue runs
        // while the central still exists.
        system.reset();
        CBleDiscovery::Install(nullptr);
        discovery.reset();
        queue.RunPending();
        central.reset();
        FrontMenusTest::TearDown();
    }
    // Runs one frame after posting, so callers can check the page's reaction straight away.
    void GuitarFound(uptr value) {
        EventManager::Instance().Post(CEventName("EVENT_IOS_GUITAR_FOUND"), SEventArg{kEventArgInteger, 0, value});
        Frames(1);
    }

    // Declared before the central that is constructed on it, so it is also destroyed after it.
    Ble::CQueue queue;
    std::unique_ptr<Ble::CSimCentral> central;
    std::unique_ptr<CUserDefaults> defaults;
    std::unique_ptr<CBleDiscovery> discovery;
};

}  // namespace

TEST_F(LandingMenusTest, TheShippedFilesMakeTheLandingMenus) {
    auto* pairing = Menu<CGuitarPairingMenu>("GuitarPairingMenu");
    ASSERT_NE(pairing, nullptr);
    ASSERT_EQ(pairing->GetOptionCount(), 1u);
    EXPECT_EQ(pairing->GetOption(0)->id, HashName("Continue"));
    for (const char* t :
         {"BestWithGuitarMenu", "OnboardingGuitarPairingMenu", "MainMenu", "BestWithTVMenu", "OnboardingHandednessMenu"})
        EXPECT_NE(pairing->FindTransition(HashName(t)), nullptr) << t;
    for (const char* name : {"BestWithTVMenu", "BestWithGuitarMenu"}) {
        auto* screen = Menu<CBestExperienceMenu>(name);
        ASSERT_NE(screen, nullptr) << name;
        EXPECT_FLOAT_EQ(screen->waitTime, 3.0f);
        ASSERT_GE(screen->GetTransitionCount(), 1u);
        // The order in the definitions matters, because these screens leave along their first
        // transition.
        EXPECT_EQ(screen->GetTransition(0)->name, HashName("MainMenu"));
    }
}

TEST_F(LandingMenusTest, TheBestExperienceScreenMovesOnAfterItsWaitTimeOnTheMonotonicClock) {
    system->GoToMenu("BestWithTVMenu", 0);
    Settle();
    auto* screen = Menu<CBestExperienceMenu>("BestWithTVMenu");
    ASSERT_EQ(Current(), screen);
    EXPECT_GE(events.Count("EVENT_UI_BACKGROUND_CONTEXT_CHANGED"), 1u);
    EXPECT_EQ(screen->GetLegendCount(), 0u);
    // Frames pass but the clock does not: the frame clock does not count.
    Frames(400);
    EXPECT_EQ(Current(), screen);
    // The clock readings close in on the 3.0 s wait: 2.9 and then 2.95 must stay, and 3.05 must
    // move on.
    clock.Advance(2.9);
    Frames(1);
    EXPECT_EQ(Current(), screen);
    EXPECT_FALSE(screen->GetStopwatch().IsStopped());
    clock.Advance(0.05);
    Frames(1);
    EXPECT_EQ(Current(), screen);
    // Past 3.0 s: the first update after moves on, not pushed.
    clock.Advance(0.1);
    Frames(1);
    EXPECT_TRUE(screen->GetStopwatch().IsStopped());
    // The stopwatch stops at the update that noticed the wait was over, so it holds 2.9 + 0.05 +
    // 0.1 = 3.05 rather than 3.0. The tolerance absorbs rounding in the sums.
    EXPECT_NEAR(screen->GetStopwatch().GetElapsed(), 3.05, 1e-6);
    Settle();
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->id.c_str(), "MainMenu");
    EXPECT_EQ(system->GetStack(0).depth, 0u);
}

TEST_F(LandingMenusTest, SkippingTheSellScreensMovesOnAtTheFirstUpdate) {
    GameConfig::Get()->SkipSellScreens = 1;
    system->GoToMenu("BestWithGuitarMenu", 0);
    Settle();
    // Arriving must not skip the screen by itself; the move takes the frame that follows.
    ASSERT_EQ(Current(), Menu<CMenu>("BestWithGuitarMenu"));
    Frames(1);
    Settle();
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->id.c_str(), "MainMenu");
    // The clock was never advanced, so the 3 s wait cannot have caused the move.
    EXPECT_LT(Menu<CBestExperienceMenu>("BestWithGuitarMenu")->GetStopwatch().GetElapsed(), 0.001);
}

TEST_F(LandingMenusTest, AnySelectionMovesTheScreenOn) {
    auto* screen = Menu<CBestExperienceMenu>("BestWithTVMenu");
    ASSERT_NE(screen, nullptr);
    // Entered by hand and not through the system, so no frame runs and the chosen transition is
    // still pending when it is read below.
    screen->OnEnter(nullptr, 0);
    screen->OnOptionSelected(5, 0);
    EXPECT_TRUE(screen->GetStopwatch().IsStopped());
    EXPECT_EQ(screen->GetPendingTransition(0), HashName("MainMenu"));
    EXPECT_EQ(screen->GetTransition(0)->push, 0);
}

TEST_F(LandingMenusTest, AScreenWithoutTransitionsStays) {
    // Built in place and not loaded, so it has no transitions. With a zero wait and a second gone
    // by it is due to leave, yet the update must leave the pending transition invalid.
    CBestExperienceMenu screen;
    screen.waitTime = 0.0f;
    screen.OnEnter(nullptr, 0);
    clock.Advance(1.0);
    screen.Update(kFrame, 0);
    EXPECT_EQ(screen.GetPendingTransition(0), MenuNames::kInvalid);
    EXPECT_FALSE(MoveAlongFirstTransition(screen, 0));
}

TEST_F(LandingMenusTest, TheStopwatchStopsCounting) {
    CMonotonicStopwatch watch;
    watch.Restart();
    clock.Advance(1.5);
    EXPECT_DOUBLE_EQ(watch.Read(), 1.5);
    clock.Advance(0.5);
    // Stopping freezes the total at 1.5 + 0.5 = 2.0, and the later 4 s must not show up even
    // through Read.
    watch.Stop();
    EXPECT_DOUBLE_EQ(watch.GetElapsed(), 2.0);
    clock.Advance(4.0);
    EXPECT_DOUBLE_EQ(watch.Read(), 2.0);
}

TEST_F(LandingMenusTest, ThePairingPageChoosesTheNextMenu) {
    struct SCase {
        bool guitar;
        bool guitarDone;
        bool touchDone;
        bool television;
        const char* next;
    };
    // Without a guitar, touchDone picks between the first two rows. With one, an unfinished guitar
    // onboarding wins even when a television is present, as in the last row; once it is done, the
    // television decides between the main menu and the television screen.
    const SCase cases[] = {
        {false, true, true, false, "BestWithGuitarMenu"},
        {false, true, false, false, "OnboardingGuitarPairingMenu"},
        {true, true, false, true, "MainMenu"},
        {true, true, false, false, "BestWithTVMenu"},
        {true, false, true, true, "OnboardingHandednessMenu"},
    };
    auto* pairing = Menu<CGuitarPairingMenu>("GuitarPairingMenu");
    ASSERT_NE(pairing, nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.next);
        AttachGuitar(c.guitar);
        SetOnboarding(c.guitarDone, c.touchDone, true);
        screens.external = c.television;
        // Cleared for every row, so a choice left from the previous row cannot satisfy the check.
        pairing->SetPendingTransition(0, MenuNames::kInvalid);
        pairing->OnOptionSelected(0, 0);
        EXPECT_EQ(pairing->GetPendingTransition(0), HashName(c.next));
        EXPECT_EQ(pairing->FindTransition(HashName(c.next))->push, 0);
    }
}

TEST_F(LandingMenusTest, WithAGuitarOnboardedAndATelevisionThePageGoesStraightToTheMainMenu) {
    AttachGuitar(true);
    SetOnboarding(true, false, true);
    screens.external = true;
    system->GoToMenu("GuitarPairingMenu", 0);
    Settle();
    ASSERT_EQ(Current(), Menu<CMenu>("GuitarPairingMenu"));
    Press(SMenuInput::kSelect);
    Settle();
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->id.c_str(), "MainMenu");
    // The landing page cannot be gone back to.
    EXPECT_EQ(system->GetStack(0).depth, 0u);
    // Leaving through the system must also end the listening that entering began.
    EXPECT_FALSE(Menu<CGuitarPairingMenu>("GuitarPairingMenu")->IsListening());
}

TEST_F(LandingMenusTest, AFoundGuitarBringsUpThePairingButtonOnlyWhenPairingIsNotRestricted) {
    system->GoToMenu("GuitarPairingMenu", 0);
    Settle();
    auto* pairing = Menu<CGuitarPairingMenu>("GuitarPairingMenu");
    ASSERT_EQ(Current(), pairing);
    EXPECT_TRUE(pairing->IsListening());
    EXPECT_EQ(pairing->GetPlayer(), 0);
    struct SCase {
        u32 restrict;
        uptr argument;
        bool shown;
    };
    // Only the middle row shows the button: pairing is unrestricted and the event's argument is 0.
    // Changing either value alone, as the other rows do, keeps it hidden.
    const SCase cases[] = {{1, 0, false}, {0, 0, true}, {0, 1, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.restrict) + " " + std::to_string(c.argument));
        discovery->SetRestrictToPairedDevices(c.restrict);
        // Calls add up over the rows, so each row compares against the count taken just before its
        // event.
        const u32 before = CountCalls("GuitarPairingMenu.showGuitarPairingButton");
        GuitarFound(c.argument);
        EXPECT_EQ(CountCalls("GuitarPairingMenu.showGuitarPairingButton"), before + (c.shown ? 1 : 0));
    }
    // Gone from the page: a found guitar changes nothing.
    discovery->SetRestrictToPairedDevices(0);
    // The restriction is off and the argument below is 0, the combination that showed the button
    // earlier, so only the exit can explain the unchanged count.
    pairing->OnExit(nullptr, 0);
    const u32 before = CountCalls("GuitarPairingMenu.showGuitarPairingButton");
    GuitarFound(0);
    EXPECT_EQ(CountCalls("GuitarPairingMenu.showGuitarPairingButton"), before);
}

TEST_F(LandingMenusTest, APageWithOnlyContinueShowsOnlyTheContinueButton) {
    auto* pairing = Menu<CGuitarPairingMenu>("GuitarPairingMenu");
    ASSERT_NE(pairing, nullptr);
    // Emptied first, so the count reflects this SetupLegend call alone.
    pairing->ClearLegend();
    pairing->SetupLegend(0);
    ASSERT_EQ(pairing->GetLegendCount(), 1u);
    EXPECT_STREQ(pairing->GetLegendItems()[0].button.c_str(), "1");
    EXPECT_STREQ(pairing->GetLegendItems()[0].text.c_str(), "STR_CONTINUE");
    // Another option: the base legend (the back button with a menu to go back to).
    CMenuOption* extra = new CMenuOption();
    extra->id = HashName("Other");
    pairing->AddOption(extra);
    // Set by hand to imitate a menu to go back to, without pushing one; it is put back to 0 at the
    // end.
    system->GetStack(0).depth = 1;
    pairing->ClearLegend();
    pairing->SetupLegend(0);
    // The button count alone would not prove the base legend is used, so the loop also looks for
    // the back text at any position.
    bool back = false, onlyContinue = pairing->GetLegendCount() == 1;
    for (u32 i = 0; i < pairing->GetLegendCount(); ++i)
        back |= std::string(pairing->GetLegendItems()[i].text.c_str()) == "STR_BACK";
    EXPECT_TRUE(back);
    EXPECT_FALSE(onlyContinue);
    system->GetStack(0).depth = 0;
}
