// Menu stacks: entering and leaving menus with their time limits, input
// from the sources, transitions, backs, paths, closing, and the system's
// lists.
#include "tests/menus/menu_fixture.h"

#include <algorithm>
#include <memory>

namespace menutest {
namespace {

constexpr u8 kOn = CMenuOption::kVisible | CMenuOption::kAvailable;
// Tests step time by hand at sixty updates a second, so a frame count divided by 60 is the time
// passed. Time limits are checked with a few frames of margin on both sides, because summing an
// f32 of 1/60 is not exact.
constexpr f32 kFrame = 1.0f / 60.0f;

// Fixture for tests that drive a whole menu system frame by frame. A test gives an input to
// source, calls Update, then checks the stack's state and the journal of calls made on the menus.
// Take hands over the journal entries and clears them, so a later check sees what happened since
// the last Take.
class MenuStack : public MenuTest {
protected:
    // The base SetUp has to come first, since the line after it already uses the inherited system.
    void SetUp() override {
        MenuTest::SetUp();
        system->AddInputSource(&source);
    }
    CMenuStack& Stack(i32 player = 0) { return system->GetStack(player); }
    // Enters a menu as the stack's first and lets its intro finish.
    void Start(const char* id, i32 player = 0) {
        // The first update takes the stack from kEnterPending into the intro. The second sees
        // introFinished and ends the intro, so no test has to wait out its time limit.
        system->GoToMenu(id, player);
        system->Update(kFrame);
        // A failed ASSERT in a helper returns from the helper and not from the test, so the test
        // body would still run on after a failure here.
        ASSERT_NE(Stack(player).current, nullptr);
        RenderOf(Stack(player).current)->introFinished = true;
        system->Update(kFrame);
        ASSERT_EQ(Stack(player).state, u32(CMenuStack::kIdle));
        // Drops the entries written while entering, so the test's own journal checks start empty.
        Take();
    }
    // Runs frames until the stack is idle again (at most ten seconds).
    void Settle(i32 player = 0) {
        // 600 frames of 1/60 s are the ten seconds. Running out of frames is not reported as a
        // failure, so callers check the state or the current menu afterwards.
        for (int i = 0; i < 600 && Stack(player).state != CMenuStack::kIdle; ++i) {
            // The flags are set again before each update and on the whole menu list, because the
            // stack may move through several menus on its way to idle. They stay set afterwards,
            // which matters to a test that later wants an outro to last.
            for (u32 m = 0; m < system->GetMenuCount(); ++m) {
                RenderOf(system->GetMenu(m))->introFinished = true;
                RenderOf(system->GetMenu(m))->outroFinished = true;
            }
            system->Update(kFrame);
        }
    }
    std::vector<std::string> EntryIds(i32 player = 0) {
        std::vector<std::string> out;
        // Index 0 is the entry pushed first, so the result reads from the oldest menu to the
        // latest one left.
        for (u32 i = 0; i < Stack(player).depth; ++i) out.push_back(Stack(player).entries[i]->id.c_str());
        return out;
    }

    TestSource source;
};

TEST_F(MenuStack, AMenuIsEnteredInItsOrderAndItsIntroEndsWhenReportedOrAfterOneSecond) {
    Add("Main", {{"a"}});
    system->GoToMenu("Main", 0);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kEnterPending));
    EXPECT_TRUE(Stack().IsEnterPending());
    system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kIntro));
    // The whole sequence happens in one update, and its order is part of the check: members and
    // options exist before an option is highlighted, and the highlight is set before Enter. The
    // null is the menu come from, as there is none for a first menu.
    EXPECT_EQ(Take("Main."), (Journal{"Main.CreateMember", "Main.PopulateOptions", "Main.ActivateHeaderAndLegend",
                                      "Main.HighlightOption(0)", "Main.Enter(null)", "Main.audio.Entered(null)",
                                      "Main.PlayIntro(null)", "Main.UpdateOptions"}));
    EXPECT_EQ(system->GetMenu(0)->GetLegendCount(), 4u) << "the legend was set up";
    EXPECT_FALSE(system->IsStackSettled(0));

    // No report: the intro ends once a second has passed.
    for (int i = 0; i < 58; ++i) system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kIntro));
    // The 58 frames before make about 0.97 s, still inside the intro. These three bring it to 61
    // frames, about 1.02 s, just past the limit.
    for (int i = 0; i < 3; ++i) system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kIdle));
    EXPECT_EQ(Take("Main.On"), (Journal{"Main.OnIntroComplete(null)"}));
    EXPECT_TRUE(system->IsStackSettled(0));

    // Reported at once.
    system->GoToMenu("Main", 1);
    // The same Main object is now current for players 0 and 1. State is kept per stack, so player
    // 1 has an intro of its own although player 0 is idle.
    system->Update(kFrame);
    RenderOf(system->GetMenu(0))->introFinished = true;
    system->Update(kFrame);
    EXPECT_EQ(Stack(1).state, u32(CMenuStack::kIdle));
}

TEST_F(MenuStack, ASelectionLeavesThroughTheOutroAndPushesTheMenuLeft) {
    Add("Main", {{"play", "Play"}, {"shop", "Shop"}});
    Add("Play", {{"x"}});
    Start("Main");
    source.Give(SMenuInput::kSelect);
    system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kOutro));
    // Exit is called when the outro starts, not when it ends, and it already gets the menu the
    // stack is heading for.
    EXPECT_EQ(Take(), (Journal{"Main.audio.Nav(5)", "Main.OnOptionSelected(0)", "Main.Exit(Play)",
                               "Main.audio.Exited(Play)", "Main.PlayOutro(Play)"}));

    // The outro is awaited: reported, or five seconds.
    for (int i = 0; i < 290; ++i) system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kOutro));
    // 290 frames are about 4.83 s and 302 are about 5.03 s, so the five-second limit falls within
    // these twelve.
    for (int i = 0; i < 12; ++i) system->Update(kFrame);
    EXPECT_NE(Stack().state, u32(CMenuStack::kOutro));
    const Journal j = Take();
    ASSERT_GE(j.size(), 3u);
    EXPECT_EQ(j[0], "Main.OnOutroComplete(Play)");
    EXPECT_EQ(j[1], "Main.SetVisible(false)");
    EXPECT_EQ(j[2], "Main.audio.OutroComplete");
    // Searched for and not checked by position, because entering Play writes entries of its own
    // before Enter, as the first test shows for Main.
    EXPECT_NE(std::find(j.begin(), j.end(), "Play.Enter(Main)"), j.end());
    EXPECT_EQ(Stack().current, system->FindMenu(HashName("Play")));
    EXPECT_EQ(EntryIds(), (std::vector<std::string>{"Main"}));
    EXPECT_FALSE(Stack().current->overlay);
    EXPECT_EQ(Stack().pending, nullptr);

    // A back returns to it and takes it off.
    Settle();
    Take();
    source.Give(SMenuInput::kBack);
    system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kOutro));
    EXPECT_EQ(Take("Play.audio.Nav"), (Journal{"Play.audio.Nav(8)"}));
    Settle();
    EXPECT_EQ(Stack().current, system->FindMenu(HashName("Main")));
    // The back took Main off the entries as it became current again, so a menu is not both current
    // and its own way back.
    EXPECT_EQ(Stack().depth, 0u);
}

TEST_F(MenuStack, ABackWithNothingToGoBackToChangesNothingButTheMenuSeesIt) {
    EventRecorder events({"EVENT_QBTV_MENU_HIDE_BREADCRUMB"});
    auto* menu = Add<RecordingMenu>("Main", {{"a"}});
    Start("Main");
    source.Give(SMenuInput::kBack);
    system->Update(kFrame);
    EXPECT_EQ(menu->seen, (std::vector<u32>{SMenuInput::kBack}));
    // The breadcrumb event is posted even though the stack has nowhere to go.
    EXPECT_EQ(events.posts.size(), 1u);
    EXPECT_EQ(Stack().current, menu);
    // Rules out an outro without asking for kIdle, since a key input can leave the stack in
    // kCooldown.
    EXPECT_NE(Stack().state, u32(CMenuStack::kOutro));
    EXPECT_TRUE(Take("Main.audio").empty()) << "no back feedback";
    EXPECT_TRUE(Take("Main.Exit").empty());
    // A back called directly has to behave like one from an input: with no entries it starts no
    // outro and gives no audio feedback.
    system->Back(0);
    EXPECT_NE(Stack().state, u32(CMenuStack::kOutro));
    EXPECT_TRUE(Take("Main.audio").empty());
}

TEST_F(MenuStack, SelectAndBackSelectsTheHighlightedOptionThenGoesBackEvenWithoutOptions) {
    EventRecorder events({"EVENT_FE_OPTION_SELECTED"});
    Add("Main", {{"go", "Empty"}, {"other", "List"}});
    Add("Empty");
    Add("List", {{"a"}, {"b"}});
    for (const char* id : {"Empty", "List"}) {
        SCOPED_TRACE(id);
        system->GoToMenu("Main", 0);
        Settle();
        // Main's option 0 leads to Empty and option 1 to List, so the highlight decides which menu
        // this round enters.
        system->GetMenu(0)->highlight[0] = std::string(id) == "Empty" ? 0 : 1;
        source.Give(SMenuInput::kSelect);
        system->Update(kFrame);
        Settle();
        ASSERT_STREQ(Stack().current->id.c_str(), id);
        // Selecting Main's option posted the same event, so it has to be cleared before the input
        // under test.
        events.posts.clear();
        // In List this is the second option, which has no target, so the back is the one
        // transition that follows. In Empty it points past zero options: nothing may be selected,
        // yet the back must still happen.
        Stack().current->highlight[0] = 1;
        source.Give(SMenuInput::kSelectAndBack);
        system->Update(kFrame);
        EXPECT_EQ(Stack().state, u32(CMenuStack::kOutro));
        EXPECT_EQ(events.posts, std::string(id) == "List" ? std::vector<std::string>{"EVENT_FE_OPTION_SELECTED 1"}
                                                          : std::vector<std::string>{});
        Settle();
        EXPECT_STREQ(Stack().current->id.c_str(), "Main");
    }
}

TEST_F(MenuStack, AKeyInputIsFollowedByATenthOfASecondInWhichNoSourceIsPolled) {
    Add("Main", {{"a"}, {"b"}, {"c"}});
    struct Case {
        const char* what;
        u32 code;
        bool noCooldown;
        bool cools;
    } cases[] = {
        {"a key", SMenuInput::kNext, false, true},
        {"a key without cooldown", SMenuInput::kNext, true, false},
        {"pointer next", SMenuInput::kPointerNext, false, false},
        {"pointer 10", SMenuInput::kPointer10, false, false},
        {"pointer previous", SMenuInput::kPointerPrevious, false, false},
        {"pointer highlight", SMenuInput::kPointerHighlight, false, false},
        {"pointer select", SMenuInput::kPointerSelect, false, false},
        {"pointer 13", SMenuInput::kPointer13, false, true},
    };
    Start("Main");
    for (const Case& c : cases) {
        Stack().noCooldown = c.noCooldown ? 1 : 0;
        // The arguments are the code, the port and the option a pointer input refers to.
        source.Give(c.code, 0, 1);
        system->Update(kFrame);
        EXPECT_EQ(Stack().state, c.cools ? u32(CMenuStack::kCooldown) : u32(CMenuStack::kIdle)) << c.what;
        if (c.cools) {
            // Forgets the polls of the update that took the input, so what is recorded from here
            // on belongs to the cooldown.
            source.polled.clear();
            // Six frames of 1/60 s add up to 0.1 s, but the stack is still cooling after them. The
            // seventh update ends the cooldown and polls again within the same frame.
            for (int i = 0; i < 6; ++i) system->Update(kFrame);  // 0.1 s
            EXPECT_TRUE(source.polled.empty()) << c.what;
            EXPECT_EQ(Stack().state, u32(CMenuStack::kCooldown)) << c.what;
            system->Update(kFrame);
            EXPECT_EQ(Stack().state, u32(CMenuStack::kIdle)) << c.what;
            EXPECT_FALSE(source.polled.empty()) << "polled in the frame the cooldown ends";
        }
        EXPECT_TRUE(system->IsStackSettled(0));
    }
}

TEST_F(MenuStack, PointerCodesBecomeNavigation) {
    struct Case {
        u32 code;
        u32 option;
        u32 highlightAfter;
        const char* journal;  // the menu's first entry after the input
    } cases[] = {
        {SMenuInput::kPointerNext, 0, 2, "Main.HighlightOption(2,touch)"},
        {SMenuInput::kPointerPrevious, 0, 0, "Main.HighlightOption(0,touch)"},
        {SMenuInput::kPointerHighlight, 2, 2, "Main.HighlightOption(2,touch)"},
        {SMenuInput::kPointerHighlight, 3, 1, nullptr},  // not selectable: nothing
        {SMenuInput::kPointerHighlight, 9, 1, nullptr},  // past the options
        {SMenuInput::kPointerSelect, 2, 2, "Main.HighlightOption(2)"},
    };
    for (const Case& c : cases) {
        // Four options with different standing: a, b and c can be selected, while d is visible but
        // not available. That makes index 3 a refused option and index 9 one outside the list.
        auto* m = Add<RecordingMenu>("Main", {{"a"}, {"b"}, {"c"}, {"d", nullptr, CMenuOption::kVisible}});
        Start("Main");
        // Starting from the middle lets a move in either direction show: next gives 2, previous
        // gives 0, and a refused input leaves 1.
        m->highlight[0] = 1;
        source.Give(c.code, 0, c.option);
        system->Update(kFrame);
        EXPECT_EQ(m->GetHighlight(0), c.highlightAfter) << c.code << " " << c.option;
        const Journal j = Take("Main.");
        if (c.journal) {
            ASSERT_FALSE(j.empty());
            // Checks the first entry alone, because a tap goes on to select and writes more. The
            // tap's highlight also lacks the touch mark that the other pointer moves carry.
            EXPECT_EQ(j[0], c.journal) << c.code;
        } else {
            EXPECT_TRUE(j.empty()) << c.code;
        }
        if (c.code == SMenuInput::kPointerSelect) {
            EXPECT_EQ(m->seen, (std::vector<u32>{SMenuInput::kSelect})) << "a tap selects";
        }
        // Gives the next case an unused Main. The old system closes its stacks as it goes, and the
        // entries this writes are dropped by the Take in Start. The new system knows no sources,
        // so source has to be added again; m is dangling from here on.
        system.reset(new CMenuSystem());
        system->AddInputSource(&source);
    }
    // An unusable tap keeps its code.
    auto* m = Add<RecordingMenu>("Main", {{"a"}});
    Start("Main");
    // Option 5 does not exist in a menu with one option, so the tap is not turned into kSelect and
    // the menu sees the pointer code itself.
    source.Give(SMenuInput::kPointerSelect, 0, 5);
    system->Update(kFrame);
    EXPECT_EQ(m->seen, (std::vector<u32>{SMenuInput::kPointerSelect}));
}

TEST_F(MenuStack, ADisabledCodeReachesNeitherTheOptionNorTheMenu) {
    std::vector<u32> optionSeen;
    auto* m = Add<RecordingMenu>("Main");
    m->AddOption(new RecordingOption(&optionSeen));
    m->AddOption(new RecordingOption(&optionSeen));
    Start("Main");
    system->DisableAllCodes();
    system->EnableCode(SMenuInput::kPrevious);
    EXPECT_FALSE(system->IsCodeEnabled(SMenuInput::kNext));
    // kCodeCount is one past the last code, and asking about it gives false.
    EXPECT_FALSE(system->IsCodeEnabled(SMenuInput::kCodeCount));
    source.Give(SMenuInput::kNext);
    system->Update(kFrame);
    EXPECT_TRUE(optionSeen.empty());
    EXPECT_TRUE(m->seen.empty());
    EXPECT_EQ(m->GetHighlight(0), 0u);

    // Brings the stack back to idle, so that the next input is read in the very next update.
    Settle();
    system->EnableAllCodes();
    source.Give(SMenuInput::kNext);
    system->Update(kFrame);
    EXPECT_EQ(optionSeen, (std::vector<u32>{SMenuInput::kNext})) << "the highlighted option first";
    EXPECT_EQ(m->seen, (std::vector<u32>{SMenuInput::kNext}));
    EXPECT_EQ(m->GetHighlight(0), 1u);

    // A select the menu turns into a disabled code is not carried out.
    Settle();
    system->DisableAllCodes();
    // kSelect itself passes here. What stops the selection is the code the menu answers with,
    // which has to be enabled as well.
    system->EnableCode(SMenuInput::kSelect);
    // Option 1 is the highlighted one, since the kNext just before moved the highlight from 0 to
    // 1.
    m->GetOption(1)->flags |= CMenuOption::kLocked;
    Take();
    source.Give(SMenuInput::kSelect);
    system->Update(kFrame);
    EXPECT_TRUE(Take("Main.OnOptionSelected").empty()) << "locked: code 7, disabled";
}

TEST_F(MenuStack, PortsArePolledInTurnUntilOneGivesAnInput) {
    TestSource second;
    system->AddInputSource(&second);
    auto* m = Add<RecordingMenu>("Main", {{"a"}, {"b"}});
    Start("Main");
    Stack().port = CMenuStack::kPortAll;
    // Without this, the first input would start a cooldown and the updates that follow directly
    // would poll nothing.
    Stack().noCooldown = 1;
    // The source added second has input on the lower port. Port 3 is reached before port 5, so it
    // goes first: port order outranks the order of the sources.
    second.Give(SMenuInput::kNext, 3);
    source.Give(SMenuInput::kNext, 5);
    system->Update(kFrame);
    EXPECT_EQ(source.polled, (std::vector<i32>{0, 1, 2, 3})) << "every source per port, up to the one with input";
    EXPECT_EQ(second.polled, (std::vector<i32>{0, 1, 2, 3}));
    EXPECT_EQ(m->seen.size(), 1u);
    // A poll fills the pending record when it finds input on the polled port. Ports 0 to 3 had
    // nothing for this source, so the record is empty while its input for port 5 still waits.
    EXPECT_EQ(source.pending.code, u32(SMenuInput::kNone));

    // Ports 0 to 4 have nothing; port 5's input stays until its port is reached.
    source.polled.clear();
    system->Update(kFrame);
    EXPECT_EQ(source.polled, (std::vector<i32>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m->seen.size(), 2u);

    // Two sources with input on one port: the first added wins, the other stays pending.
    Stack().port = 2;
    source.Give(SMenuInput::kPrevious, 2);
    second.Give(SMenuInput::kNext, 2);
    source.polled.clear();
    system->Update(kFrame);
    EXPECT_EQ(source.polled, (std::vector<i32>{2}));
    EXPECT_EQ(m->seen.back(), u32(SMenuInput::kPrevious));
    // Both sources were polled on port 2, so this record was filled, but the stack took the one
    // from the first source.
    EXPECT_EQ(second.pending.code, u32(SMenuInput::kNext));

    Stack().port = CMenuStack::kPortNone;
    source.polled.clear();
    system->Update(kFrame);
    EXPECT_TRUE(source.polled.empty());
    // The three are the inputs from port 3, port 5 and port 2. The count would be 4 if the record
    // left in second had been used.
    EXPECT_EQ(m->seen.size(), 3u) << "the pending record is not taken either";
}

TEST_F(MenuStack, NoInputIsReadWhileAPlayerHasADialogOrInputIsDisabled) {
    Add("Main", {{"a"}, {"b"}});
    Start("Main");
    CDialogRequest request;
    request.AddOptionById(1);
    ASSERT_NE(CDialogManager::Get().ShowDialog(request), nullptr);
    source.Give(SMenuInput::kNext);
    system->Update(kFrame);
    EXPECT_TRUE(source.polled.empty());
    CDialogManager::Destroy();
    system->SetInputDisabled(true);
    // Set through the system, the flag reaches the stacks of players without a menu too.
    EXPECT_TRUE(Stack(3).inputDisabled);
    system->Update(kFrame);
    EXPECT_TRUE(source.polled.empty());
    system->SetInputDisabled(false);
    system->Update(kFrame);
    EXPECT_EQ(source.polled, (std::vector<i32>{0}));
    // The input given before the dialog opened is the one used here. It was not polled during the
    // two blocked frames, so it was still waiting and now moves the highlight from 0 to 1.
    EXPECT_EQ(system->GetMenu(0)->GetHighlight(0), 1u);
}

TEST_F(MenuStack, APendingTransitionSetFromOutsideIsFollowedWithItsPushFlagAndType) {
    CMenu* main = Add("Main", {{"a"}});
    Add("Popup");
    auto* popupRecord = new SMenuReference();
    popupRecord->name = HashName("Popup");
    // The record's type is what makes the menu entered through it an overlay, as checked once
    // Popup is current.
    popupRecord->type = SMenuReference::kSubMenu;
    main->AddTransition(popupRecord);
    Start("Main");
    system->SetPendingTransition("Nowhere", true, 0);
    EXPECT_EQ(main->GetPendingTransition(0), MenuNames::kInvalid) << "a name not in the map";
    // The name is looked up among Main's own transitions, and the push argument is written into
    // the record found.
    system->SetPendingTransition("Popup", false, 0);
    EXPECT_EQ(main->GetPendingTransition(0), HashName("Popup"));
    EXPECT_EQ(popupRecord->push, 0);
    system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kOutro));
    // Cleared as soon as it is followed; left in place, it would send the stack off again on a
    // return to Main.
    EXPECT_EQ(main->GetPendingTransition(0), MenuNames::kInvalid);
    Settle();
    CMenu* popup = system->FindMenu(HashName("Popup"));
    EXPECT_EQ(Stack().current, popup);
    EXPECT_TRUE(popup->overlay);
    EXPECT_EQ(Stack().depth, 0u) << "not pushed";
    EXPECT_EQ(Stack(1).current, nullptr) << "other players untouched";
}

TEST_F(MenuStack, AnOverlayIsDrawnAndUpdatedOverTheMenuBelowIt) {
    Add("Main", {{"pop", "Popup"}});
    CMenu* popup = Add("Popup", {{"x"}});
    Start("Main");
    // Changes the option's own transition, so that selecting it opens Popup over Main instead of
    // replacing it.
    system->GetMenu(0)->GetOption(0)->transition.type = SMenuReference::kSubMenu;
    source.Give(SMenuInput::kSelect);
    system->Update(kFrame);
    Settle();
    ASSERT_EQ(Stack().current, popup);
    ASSERT_TRUE(popup->overlay);
    Take();
    system->Render();
    // The lower menu is drawn first, so the overlay ends up on top.
    EXPECT_EQ(Take(), (Journal{"Main.Render", "Popup.Render"}));
    const u32 before = RenderOf(system->GetMenu(0))->updates;
    system->Update(kFrame);
    EXPECT_EQ(RenderOf(system->GetMenu(0))->updates, before + 1) << "the menu below updates too";

    // Going elsewhere plays the lower menu's outro too, and it ends with the overlay's.
    Add("Other");
    system->GoToMenu("Other", 0);
    // With a menu current, GoToMenu has to wait for outros in kSwitching. With none, it goes
    // straight to kEnterPending, as in the first test.
    EXPECT_EQ(Stack().state, u32(CMenuStack::kSwitching));
    EXPECT_EQ(Take(), (Journal{"Main.Exit(null)", "Main.audio.Exited(null)", "Main.PlayOutro(null)",
                               "Popup.Exit(null)", "Popup.audio.Exited(null)", "Popup.PlayOutro(null)"}));
    RenderOf(popup)->outroFinished = true;
    RenderOf(system->GetMenu(0))->outroFinished = true;
    system->Update(kFrame);
    const Journal j = Take("Main.OnOutro");
    EXPECT_EQ(j, (Journal{"Main.OnOutroComplete(null)"})) << "the lower menu's outro ends too";
    EXPECT_EQ(Stack().state, u32(CMenuStack::kEnterPending));
    system->Update(kFrame);
    EXPECT_EQ(Stack().current, system->FindMenu(HashName("Other")));
    // The selection had pushed Main beneath Popup. GoToMenu starts the stack afresh, so there is
    // nothing to go back to from Other.
    EXPECT_EQ(Stack().depth, 0u);
}

TEST_F(MenuStack, SwitchingMenusWaitsAFullOutroWhateverTheLastOneLeft) {
    Add("Main", {{"a", "Next"}});
    Add("Next", {{"b"}});
    Add("Other");
    Start("Main");
    // The outro to Next ends by its time limit, leaving the timer below 0.
    source.Give(SMenuInput::kSelect);
    // 400 frames are about 6.7 s, enough for the five-second outro to run out unreported. The loop
    // stops as soon as Next's intro begins.
    for (int i = 0; i < 400 && Stack().state != CMenuStack::kIntro; ++i) system->Update(kFrame);
    ASSERT_EQ(Stack().current, system->FindMenu(HashName("Next")));
    ASSERT_LT(Stack().outroTimer, 0.0f);
    Settle();
    // Settle set this flag on all menus. Left true, it would end the outro at once and the timer
    // would not be tested.
    RenderOf(Stack().current)->outroFinished = false;
    system->GoToMenu("Other", 0);
    // If the switch went on with the timer left below 0, this single update would already end it.
    system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kSwitching)) << "the outro just started";
    for (int i = 0; i < 290; ++i) system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kSwitching));
    // One frame and 290 more are about 4.85 s; twelve further ones make 303 frames, about 5.05 s,
    // past the limit of a full outro.
    for (int i = 0; i < 12; ++i) system->Update(kFrame);
    EXPECT_NE(Stack().state, u32(CMenuStack::kSwitching));
}

TEST_F(MenuStack, APathIsReplayedWithoutEnteredOrExitedEventsAndEndsOnItsLastMenu) {
    EventRecorder events({"EVENT_ENTERED_MENU", "EVENT_EXIT_MENU", "EVENT_FE_OPTION_SELECTED",
                          "EVENT_QBTV_MENU_SHOW_BREADCRUMB"});
    CMenu* a = Add("A", {{"x"}, {"toB", "B"}});
    CMenu* b = Add("B", {{"toQ", "Q"}, {"y"}, {"toC", "C"}});
    CMenu* c = Add("C", {{"z"}});
    Add("Q");
    // The path ends with a null pointer, as no length is passed.
    const char* const path[] = {"A", "B", "C", nullptr};
    system->GoToMenuPath(path, 0);
    // A and B are entered, selected from and left inside the call, without an update. Just the
    // last menu, C, is left to be entered by the next one.
    EXPECT_EQ(Stack().state, u32(CMenuStack::kEnterPending));
    EXPECT_EQ(EntryIds(), (std::vector<std::string>{"A", "B"}));
    // The replay highlights the option that leads to the next name in the path: toB at index 1 in
    // A, toC at index 2 in B, past an option to Q and one without a target.
    EXPECT_EQ(a->GetHighlight(0), 1u);
    EXPECT_EQ(b->GetHighlight(0), 2u);
    // Events are silenced during the replay by this flag, so it has to be back on for later visits
    // to these menus.
    EXPECT_TRUE(a->postEvents && b->postEvents);
    EXPECT_EQ(events.posts, (std::vector<std::string>{"EVENT_QBTV_MENU_SHOW_BREADCRUMB {||0}",
                                                      "EVENT_FE_OPTION_SELECTED 1",
                                                      "EVENT_QBTV_MENU_SHOW_BREADCRUMB {||0}",
                                                      "EVENT_FE_OPTION_SELECTED 2"}));
    const Journal j = Take("A.");
    // The enter and exit calls still run on the menu; it is their events that are missing. Exit
    // comes after the outro is complete here, whereas a live selection calls it before PlayOutro.
    EXPECT_EQ(j, (Journal{"A.CreateMember", "A.PopulateOptions", "A.ActivateHeaderAndLegend", "A.HighlightOption(0)",
                          "A.Enter(null)", "A.audio.Entered(null)", "A.PlayIntro(null)", "A.UpdateOptions",
                          "A.HighlightOption(1)", "A.OnOptionSelected(1)", "A.PlayOutro(B)", "A.OnOutroComplete(B)",
                          "A.SetVisible(false)", "A.audio.OutroComplete", "A.Exit(B)", "A.audio.Exited(B)"}));

    events.posts.clear();
    system->Update(kFrame);
    EXPECT_EQ(Stack().current, c);
    EXPECT_EQ(c->enteredFrom, b);
    EXPECT_EQ(EntryIds(), (std::vector<std::string>{"A", "B"})) << "the last one is entered without a push";
    EXPECT_EQ(events.posts.front(), "EVENT_ENTERED_MENU {C,0,C,system}");
    Settle();
    system->Back(0);
    Settle();
    EXPECT_EQ(Stack().current, b);
    // The highlight set by the replay is kept, so going back lands on the option that led to C.
    EXPECT_EQ(b->GetHighlight(0), 2u);
}

TEST_F(MenuStack, ARedirectSendsTheStackThroughTheMenusOwnTransition) {
    auto* gate = Add<RecordingMenu>("Gate");
    Add("Inside");
    auto* record = new SMenuReference();
    record->name = HashName("Inside");
    record->push = 0;
    gate->AddTransition(record);
    gate->redirect = HashName("Inside");
    system->GoToMenu("Gate", 0);
    // One update is enough to reach Inside, because the redirect is followed while Gate is being
    // entered and Gate's own Enter is not called.
    system->Update(kFrame);
    EXPECT_EQ(Stack().current, system->FindMenu(HashName("Inside")));
    EXPECT_TRUE(Take("Gate.Enter").empty());

    // A redirect whose name is not among the menu's transitions stops there.
    gate->redirect = HashName("Elsewhere");
    system->GoToMenu("Gate", 1);
    system->Update(kFrame);
    EXPECT_EQ(Stack(1).current, gate);

    // Sent on to a menu that is not there, the stack comes back to the menu
    // it left, with nothing pushed.
    CMenu* main = Add("Main", {{"toGate", "Gate"}});
    // The record exists, so the redirect itself is accepted; what fails is finding a menu of that
    // name.
    auto* missing = new SMenuReference();
    missing->name = HashName("Missing");
    gate->AddTransition(missing);
    gate->redirect = HashName("Missing");
    Start("Main", 2);
    source.Give(SMenuInput::kSelect);
    // One source serves all the stacks. Player 2 gets port 0 and the other two used stacks get
    // none, otherwise one of them could take the input first.
    Stack(2).port = 0;
    Stack(0).port = CMenuStack::kPortNone;
    Stack(1).port = CMenuStack::kPortNone;
    system->Update(kFrame);
    ASSERT_EQ(Stack(2).state, u32(CMenuStack::kOutro));
    Settle(2);
    EXPECT_EQ(Stack(2).current, main);
    EXPECT_EQ(Stack(2).depth, 0u);
    EXPECT_EQ(main->enteredFrom, nullptr) << "entered from itself";
}

TEST_F(MenuStack, ANameWithoutAMenuIsNotEnteredAndTheStackCarriesOn) {
    CMenu* main = Add("Main", {{"a", "Missing"}, {"b", "Next"}});
    Add("Next");
    Start("Main");
    source.Give(SMenuInput::kSelect);
    system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kCooldown)) << "no outro towards nothing";
    EXPECT_EQ(Stack().pending, nullptr);
    // Waits out the cooldown the key started, so the second selection is read at once.
    Settle();
    main->highlight[0] = 1;
    source.Give(SMenuInput::kSelect);
    system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kOutro)) << "a later transition still runs";
    Settle();
    EXPECT_EQ(Stack().current, system->FindMenu(HashName("Next")));

    // Sent to a menu that is not there, the stack ends closed, and opens
    // again for a menu that is.
    system->GoToMenu("Missing", 0);
    // Three frames are far below the outro limit. They are enough because the Settle before left
    // outroFinished set on the current menu.
    for (int i = 0; i < 3; ++i) system->Update(kFrame);
    EXPECT_EQ(Stack().current, nullptr);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kClosed));
    system->GoToMenu("Missing", 2);
    system->Update(kFrame);
    EXPECT_EQ(Stack(2).state, u32(CMenuStack::kClosed)) << "nothing current to begin with";
    system->GoToMenu("Main", 0);
    system->Update(kFrame);
    EXPECT_EQ(Stack().current, main);
}

TEST_F(MenuStack, ClosingPlaysTheOutroThenLeavesTheStackEmpty) {
    CMenu* main = Add("Main", {{"a", "Next"}});
    Add("Next");
    Start("Main");
    Start("Main", 1);
    // A transition still waiting when the stack closes must be dropped, or the stack could go on
    // to Next instead of ending empty.
    main->SetPendingTransition(0, HashName("Next"));
    system->Close(0);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kClosing));
    EXPECT_EQ(main->GetPendingTransition(0), MenuNames::kInvalid);
    EXPECT_EQ(Take("Main.PlayOutro"), (Journal{"Main.PlayOutro(null)"}));
    system->Close(0);
    EXPECT_TRUE(Take().empty()) << "already closing";
    // Main has not reported its outro, so closing ends by the time limit: 302 frames are about
    // 5.03 s.
    for (int i = 0; i < 302 && Stack().state == CMenuStack::kClosing; ++i) system->Update(kFrame);
    EXPECT_EQ(Stack().state, u32(CMenuStack::kClosed));
    EXPECT_EQ(Stack().current, nullptr);
    EXPECT_TRUE(system->IsStackSettled(0));

    // Player 1 still has Main current. With the outro reported, one update is enough to close that
    // stack.
    RenderOf(main)->outroFinished = true;
    system->CloseAll();
    EXPECT_EQ(Stack(2).state, u32(CMenuStack::kClosed)) << "no menu: closed at once";
    system->Update(kFrame);
    EXPECT_EQ(Stack(1).state, u32(CMenuStack::kClosed));
    // Clears what closing wrote, so that the empty journal below speaks for a closed stack's
    // update and render alone.
    Take();
    system->Update(kFrame);
    system->Render();
    EXPECT_TRUE(Take().empty()) << "a closed stack does nothing";
}

TEST_F(MenuStack, DestroyingTheSystemClosesEveryStackAndDestroysItsMenus) {
    int destroyed = 0;
    CMenu* main = Add("Main");
    // The counter is a local, so the system has to be destroyed before this test body ends, which
    // the reset below does.
    RenderOf(main)->destroyed = &destroyed;
    Start("Main");
    system.reset();
    EXPECT_EQ(destroyed, 1);
    // Read straight from the fixture's journal, which outlives the system. No update runs in
    // between, so the outro is started but not waited for.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Main.PlayOutro(null)"), journal.end());
}

TEST_F(MenuStack, TheSystemKeepsSixtyFourMenusAndFindsTheFirstOfAName) {
    std::vector<CMenu*> added;
    for (u32 i = 0; i < CMenuSystem::kMaxMenus; ++i) {
        auto* m = new CMenu();
        // Gives 32 menus each of two names, so the lookup has to choose: index 0 is the first Even
        // and index 1 the first Odd.
        m->idHash = HashName(i % 2 ? "Odd" : "Even");
        ASSERT_TRUE(system->AddMenu(m));
        EXPECT_EQ(m->owner, system.get());
        added.push_back(m);
    }
    // AddMenu takes over the menu even when it refuses it, so the caller must not use or delete it
    // after a false.
    EXPECT_FALSE(system->AddMenu(new CMenu())) << "the 65th is destroyed";
    EXPECT_EQ(system->GetMenuCount(), 64u);
    EXPECT_EQ(system->FindMenu(HashName("Odd")), added[1]);
    EXPECT_EQ(system->FindMenu(HashName("Even")), added[0]);
    EXPECT_EQ(system->FindMenu(HashName("None")), nullptr);
    EXPECT_EQ(system->GetMenu(64), nullptr);
}

TEST_F(MenuStack, InputSourcesAreKeptOnceEachEightAtMostInTheirOrder) {
    // A separate list is used with the static functions, so the fixture's own source does not take
    // up one of the eight places.
    SMenuInputSourceList list;
    CMenuInputSource sources[10];
    // Sources 8 and 9 find the list full and are left out without an error.
    for (CMenuInputSource& s : sources) CMenuSystem::AddInputSource(list, &s);
    CMenuSystem::AddInputSource(list, &sources[0]);
    ASSERT_EQ(list.count, 8u);
    EXPECT_EQ(list.sources[7], &sources[7]);
    CMenuSystem::RemoveInputSource(list, &sources[2]);
    // This one was not in the list, so removing it changes nothing: eight less sources[2] leaves
    // seven.
    CMenuSystem::RemoveInputSource(list, &sources[9]);
    ASSERT_EQ(list.count, 7u);
    EXPECT_EQ(list.sources[2], &sources[3]) << "the gap is closed in order";
    EXPECT_EQ(list.sources[6], &sources[7]);
    CMenuSystem::AddInputSource(list, &sources[2]);
    EXPECT_EQ(list.sources[7], &sources[2]) << "added again at the end";
}

TEST_F(MenuStack, AStackDepthOfSixtyFourPushesNoMore) {
    Add("A", {{"toB", "B"}});
    Add("B", {{"toA", "A"}});
    Start("A");
    Stack().noCooldown = 1;
    // Each selection pushes the menu left, so the depth reaches 64 after 64 rounds and the last
    // six find the entries full. Seventy is even, so alternating between A and B ends on A again.
    for (int i = 0; i < 70; ++i) {
        source.Give(SMenuInput::kSelect);
        system->Update(kFrame);
        Settle();
    }
    EXPECT_EQ(Stack().depth, CMenuStack::kMaxEntries);
    EXPECT_STREQ(Stack().current->id.c_str(), "A") << "seventy transitions were still followed";
}

}  // namespace
}  // namespace menutest
