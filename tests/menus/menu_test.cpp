// The menu base: highlight rules, navigation and selection, what entering
// and leaving a menu posts and tells its data, previews, the legend.
#include "tests/menus/menu_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace menutest {
namespace {

// Tests build menus, drive them through calls such as SetHighlightedOption, HandleInput, OnEnter
// and OnExit, then compare highlights, pending transitions and the journal. The recording render
// and audio data add journal lines as the menu calls them, so a Journal literal fixes the order of
// those calls as well as their arguments. Take() hands over the lines gathered since the last
// Take(), and a bare call discards what the set-up wrote. Event posts go to a separate
// EventRecorder. Table-driven tests replace `system` after each case, so the next can add menus
// under the same names to a fresh one.
constexpr u8 kOn = CMenuOption::kVisible | CMenuOption::kAvailable;
// An option is selectable only with both bits. kHidden and kOff each lack a different one, so a
// rule that looked at visibility alone or availability alone would fail on one of them.
constexpr u8 kHidden = CMenuOption::kAvailable;
constexpr u8 kOff = CMenuOption::kVisible;

// Options of the pattern: '+' selectable, '-' not.
std::vector<SOptionSpec> Pattern(const char* pattern) {
    // Ids follow position, so "o0" is the first option in the lookups by id. The loop indexes this
    // table by pattern position, which limits a pattern to eight characters.
    static const char* const kIds[] = {"o0", "o1", "o2", "o3", "o4", "o5", "o6", "o7"};
    std::vector<SOptionSpec> out;
    // The two kinds of unselectable option alternate: odd positions are hidden, even ones visible
    // but not available. In "+--+", o1 is hidden and o2 unavailable, so a single walk has to skip
    // both kinds.
    for (u32 i = 0; pattern[i]; ++i) out.push_back({kIds[i], nullptr, pattern[i] == '+' ? kOn : (i % 2 ? kHidden : kOff)});
    return out;
}

using MenuBase = MenuTest;

// A request is first limited to the last index, then walked forward with wrapping until a
// selectable option or the starting point is reached. For "+++" and 9 the result is 2, where
// taking 9 modulo 3 would give 0. For "---" and 7 the walk starts at 2, passes 0 and 1 and ends
// back at 2.
TEST_F(MenuBase, AHighlightMovesForwardToASelectableOptionAndWraps) {
    struct Case {
        const char* pattern;
        i32 requested;
        u32 expected;
    } cases[] = {
        {"", 5, 0},        // no options
        {"+++", 1, 1},     //
        {"+++", 9, 2},     // beyond the count: the last
        {"+--+", 1, 3},    // forward to the next selectable
        {"+--", 1, 0},     // wraps past the last
        {"-+-", 2, 1},     // the last, then wraps to the first selectable
        {"---", 1, 1},     // none selectable: where the walk started
        {"---", 7, 2},
    };
    for (const Case& c : cases) {
        CMenu* m = Add(c.pattern[0] ? "M" : "Empty", Pattern(c.pattern));
        m->SetHighlightedOption(1, c.requested, false);
        EXPECT_EQ(m->GetHighlight(1), c.expected) << c.pattern << " " << c.requested;
        system.reset(new CMenuSystem());
    }
}

TEST_F(MenuBase, SettingAHighlightRemembersThePreviousOneAndTellsTheRenderData) {
    CMenu* m = Add("M", Pattern("+-+"));
    // Option 1 is not selectable, so the request moves on to 2. The previous highlight becomes 0,
    // the value held before the call, not the index that was asked for.
    m->SetHighlightedOption(0, 1, true);
    EXPECT_EQ(m->GetHighlight(0), 2u);
    EXPECT_EQ(m->GetPreviousHighlight(0), 0);
    EXPECT_EQ(Take(), (Journal{"M.HighlightOption(2,touch)"})) << "the adjusted index";

    // The highlight is 2 at this point. If forcing recorded it, the previous highlight would
    // become 2; staying at 0 shows that only the current index is written.
    m->ForceHighlightedOption(0, 0);
    EXPECT_EQ(m->GetHighlight(0), 0u);
    EXPECT_EQ(m->GetPreviousHighlight(0), 0) << "a forced highlight keeps the previous one";
    m->ForceHighlightedOption(0, 3);
    EXPECT_EQ(m->GetHighlight(0), 0u) << "an index past the options is ignored";
    EXPECT_EQ(Take(), (Journal{"M.HighlightOption(0)"}));

    // Unlike SetHighlightedOption, which turned the same request for 1 into 2, the Try form never
    // looks for a substitute. It answers false, keeps the highlight and tells the render data
    // nothing.
    EXPECT_FALSE(m->TrySetHighlightedOption(0, 1, false)) << "not selectable";
    EXPECT_FALSE(m->TrySetHighlightedOption(0, 3, false)) << "past the count";
    EXPECT_EQ(m->GetHighlight(0), 0u);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(m->TrySetHighlightedOption(0, 2, false));
    EXPECT_EQ(m->GetHighlight(0), 2u);

    m->SetHighlightedOptionById(0, "o0");
    EXPECT_EQ(m->GetHighlight(0), 0u);
    EXPECT_EQ(m->GetPreviousHighlight(0), 2);
    m->SetHighlightedOptionById(0, "nowhere");
    EXPECT_EQ(m->GetHighlight(0), 2u) << "no such option: the count, adjusted to the last";
    // The calls above were all made for player 0, so player 1 still has the starting value.
    EXPECT_EQ(m->GetHighlight(1), 0u) << "per player";
}

// Navigation stops at the ends, while SetHighlightedOption wraps. From 1 in "++-", kNext finds
// nothing selectable at 2 and stays on 1 instead of returning to 0. A step that finds no target is
// silent: no render call and no sound.
TEST_F(MenuBase, UpAndDownStepToTheNeighbouringSelectableOptionWithoutWrapping) {
    struct Case {
        const char* pattern;
        u32 start;
        u32 code;
        u32 expected;
        bool sound;
    } cases[] = {
        {"+++", 0, SMenuInput::kNext, 1, true},
        {"+-+", 0, SMenuInput::kNext, 2, true},        // skips an option that is not selectable
        {"++-", 1, SMenuInput::kNext, 1, false},       // the last selectable: nothing
        {"+++", 2, SMenuInput::kNext, 2, false},       // the last option: no wrap
        {"+-+", 2, SMenuInput::kPrevious, 0, true},
        {"-++", 1, SMenuInput::kPrevious, 1, false},   // the first selectable
        {"+++", 0, SMenuInput::kPrevious, 0, false},
        {"", 0, SMenuInput::kNext, 0, false},
        {"", 0, SMenuInput::kPrevious, 0, false},
        {"+++", 1, SMenuInput::kSecondaryNext, 1, false},  // ignored by the base
    };
    for (const Case& c : cases) {
        CMenu* m = Add("M", Pattern(c.pattern));
        // Writing the field bypasses SetHighlightedOption, so the start is neither adjusted nor
        // recorded. The previous highlight checked below therefore comes from the navigation
        // itself.
        m->highlight[0] = c.start;
        Take();
        SMenuInput in;
        in.code = c.code;
        m->HandleInput(&in, 0, false);
        EXPECT_EQ(m->GetHighlight(0), c.expected) << c.pattern << " from " << c.start << " code " << c.code;
        const Journal j = Take();
        // The render data hears of the new index before the audio data gets the input code. The
        // expectation is built for every case but used only where a move takes place.
        const Journal nav{"M.HighlightOption(" + std::to_string(c.expected) + ")",
                          "M.audio.Nav(" + std::to_string(c.code) + ")"};
        EXPECT_EQ(j, c.sound ? nav : Journal{}) << c.pattern << " from " << c.start;
        if (c.sound) { EXPECT_EQ(m->GetPreviousHighlight(0), i32(c.start)); }
        system.reset(new CMenuSystem());
    }
}

// HandleInput rewrites the code as well as reading it. A locked option turns kSelect into kLocked,
// so 5 goes in and the sound is 7; an option that is hidden or unavailable turns it into kNone
// with no sound. Callers that go on to use the same SMenuInput see the rewritten code.
TEST_F(MenuBase, SelectingAnOptionSetsItsTransitionPendingOrReportsItLocked) {
    struct Case {
        const char* what;
        u8 flags;
        const char* transition;  // the option's
        bool inMap;              // the menu has a record of that name
        u32 code;
        u32 codeAfter;
        // Pending needs a transition on the option and a record of that name in the menu. Lacking
        // either, the selection still sounds and keeps its code. kSelectAndBack leaves nothing
        // pending even with both in place.
        bool pending;
        const char* sound;       // null: no feedback
    } cases[] = {
        {"select", kOn, "Next", true, SMenuInput::kSelect, SMenuInput::kSelect, true, "5"},
        {"code 7 is a select", kOn, "Next", true, SMenuInput::kLocked, SMenuInput::kLocked, true, "7"},
        {"select and back", kOn, "Next", true, SMenuInput::kSelectAndBack, SMenuInput::kSelectAndBack, false, "6"},
        {"locked", kOn | CMenuOption::kLocked, "Next", true, SMenuInput::kSelect, SMenuInput::kLocked, false, "7"},
        {"not available", kOff, "Next", true, SMenuInput::kSelect, SMenuInput::kNone, false, nullptr},
        {"hidden", kHidden, "Next", true, SMenuInput::kSelect, SMenuInput::kNone, false, nullptr},
        {"no transition", kOn, nullptr, false, SMenuInput::kSelect, SMenuInput::kSelect, false, "5"},
        {"not in the map", kOn, "Next", false, SMenuInput::kSelect, SMenuInput::kSelect, false, "5"},
    };
    for (const Case& c : cases) {
        CMenu* m = Add("M", {{"a", nullptr, c.flags}});
        CMenuOption* o = m->GetOption(0);
        // The option holds only the name and type of where it leads; the menu's record of the same
        // name is what the selection updates.
        if (c.transition) {
            o->transition.name = HashName(c.transition);
            o->transition.type = SMenuReference::kSubMenu;
        }
        SMenuReference* record = nullptr;
        if (c.inMap) {
            record = new SMenuReference();
            record->name = HashName(c.transition);
            // Cleared first, so the 1 found afterwards can only come from the selection. The type
            // is likewise left unset here, because it has to arrive from the option.
            record->push = 0;
            m->AddTransition(record);
        }
        Take();
        SMenuInput in;
        in.code = c.code;
        m->HandleInput(&in, 2, false);
        EXPECT_EQ(in.code, c.codeAfter) << c.what;
        // The input was handled for player 2, and the pending transition is kept per player, so it
        // is read back for the same one.
        EXPECT_EQ(m->GetPendingTransition(2), c.pending ? HashName("Next") : MenuNames::kInvalid) << c.what;
        if (c.pending) {
            EXPECT_EQ(record->push, 1) << "a selection pushes";
            EXPECT_EQ(record->type, u32(SMenuReference::kSubMenu)) << "the option's transition type";
        }
        EXPECT_EQ(Take(), c.sound ? Journal{std::string("M.audio.Nav(") + c.sound + ")"} : Journal{}) << c.what;
        system.reset(new CMenuSystem());
    }

    // Without options nothing is selected and the code stays.
    CMenu* empty = Add("Empty");
    for (u32 code : {u32(SMenuInput::kSelect), u32(SMenuInput::kLocked), u32(SMenuInput::kSelectAndBack)}) {
        SMenuInput in;
        in.code = code;
        empty->HandleInput(&in, 0, false);
        EXPECT_EQ(in.code, code);
    }
    // With no options there is no feedback either, not even for the codes that would sound on an
    // option that can be chosen.
    EXPECT_TRUE(Take().empty());
}

TEST_F(MenuBase, AnOptionWithAPreviewIsChosenOnlyWhileThePreviewIsUp) {
    // The second value names the option's transition, which is also the menu shown as its preview.
    // "Shop" thus serves both as the pending name and as the menu whose visibility decides the
    // outcome.
    CMenu* m = Add("M", {{"a", "Shop", kOn | CMenuOption::kShowPreview}});
    CMenu* shop = Add("Shop");
    SMenuInput in;
    in.code = SMenuInput::kSelect;
    m->HandleInput(&in, 0, false);
    EXPECT_EQ(in.code, u32(SMenuInput::kSelect)) << "the stack still sees the selection";
    EXPECT_EQ(m->GetPendingTransition(0), MenuNames::kInvalid);
    EXPECT_TRUE(Take("M.audio").empty()) << "no sound";

    // Nothing but the preview's visibility changes between the two calls. The same SMenuInput can
    // be sent again because the first call left its code at kSelect.
    RenderOf(shop)->visible = true;
    m->HandleInput(&in, 0, false);
    EXPECT_EQ(m->GetPendingTransition(0), HashName("Shop"));
    EXPECT_EQ(Take("M.audio"), (Journal{"M.audio.Nav(5)"}));
}

TEST_F(MenuBase, EnteringPostsTheMenuEventsTheBreadcrumbAndThePremiumState) {
    EventRecorder events({"EVENT_ENTERED_MENU", "EVENT_FE_MENU_MAIN_\xC3\x89T\xC3\x89_ENTERED",
                          "EVENT_QBTV_MENU_SHOW_BREADCRUMB", "EVENT_QBTV_SHOW_PREMIUM", "EVENT_QBTV_HIDE_PREMIUM",
                          "EVENT_EXIT_MENU", "EVENT_FE_MENU_MAIN_\xC3\x89T\xC3\x89_EXITED"});
    // The event name holds the id in upper case, and the accented letter takes part: bytes C3 A9
    // become C3 89. Converting only ASCII letters would leave A9 and post a name without
    // listeners. The payload keeps the id as written. Option 0 of "-+" is not selectable, which
    // makes entry land on 1.
    CMenu* m = Add("Main_\xC3\xA9t\xC3\xA9", Pattern("-+"));
    CMenu* from = Add("From");
    m->title = "STR_TITLE";
    m->crumbHeader = "Guide";
    m->OnEnter(from, 3);
    EXPECT_EQ(events.posts, (std::vector<std::string>{
                                "EVENT_ENTERED_MENU {Main_\xC3\xA9t\xC3\xA9,3,Main_\xC3\xA9t\xC3\xA9,system}",
                                "EVENT_FE_MENU_MAIN_\xC3\x89T\xC3\x89_ENTERED {Main_\xC3\xA9t\xC3\xA9,3,Main_\xC3\xA9t\xC3\xA9,system}",
                                "EVENT_QBTV_MENU_SHOW_BREADCRUMB {Guide|STR_TITLE|0}",
                                "EVENT_QBTV_HIDE_PREMIUM",
                            }))
        << "an empty crumb text sends the title";
    EXPECT_EQ(m->GetHighlight(3), 1u);
    // -1 cannot be an option index, so after entry it stands for no previous highlight. A 0 would
    // be mistaken for the first option.
    EXPECT_EQ(m->GetPreviousHighlight(3), -1);
    EXPECT_EQ(m->entryValue, -1);
    const std::string me = m->id.c_str();
    // The highlight is settled before the render data is told of the entry, so Enter already finds
    // the right option highlighted. The audio data comes last.
    EXPECT_EQ(Take(), (Journal{me + ".HighlightOption(1)", me + ".Enter(From)@3", me + ".audio.Entered(From)"}));

    // Replayed (events off): only the breadcrumb and the premium state.
    events.posts.clear();
    // postEvents holds back only the two entered events. The breadcrumb and the premium state
    // describe what is on screen, so they go out on a replayed entry too, now with the crumb text
    // in place of the title.
    m->postEvents = 0;
    m->premiumWatermark = 1;
    m->crumbText = "STR_CRUMB";
    m->OnEnter(nullptr, 0);
    EXPECT_EQ(events.posts,
              (std::vector<std::string>{"EVENT_QBTV_MENU_SHOW_BREADCRUMB {Guide|STR_CRUMB|0}", "EVENT_QBTV_SHOW_PREMIUM"}));

    events.posts.clear();
    m->OnExit(from, 0);
    EXPECT_TRUE(events.posts.empty()) << "no exit events while replaying; premium stays when going somewhere";
    m->postEvents = 1;
    // With no next menu, no OnEnter follows to post the premium state, so the exit hides it. In
    // the earlier exit towards `from` it was left alone, as entering posts either show or hide.
    m->OnExit(nullptr, 0);
    EXPECT_EQ(events.posts, (std::vector<std::string>{"EVENT_EXIT_MENU", "EVENT_FE_MENU_MAIN_\xC3\x89T\xC3\x89_EXITED",
                                                      "EVENT_QBTV_HIDE_PREMIUM"}));
}

// An origin is stored only if it is not null, not the menu itself and not a menu whose own origin
// is this one. Without the last rule A and B would name each other as origin, and following the
// links back would never end. A refused origin leaves the stored one as it was.
TEST_F(MenuBase, TheMenuEnteredFromIsNeverTheMenuItselfNorOneEnteredFromIt) {
    CMenu* a = Add("A");
    CMenu* b = Add("B");
    CMenu* c = Add("C");
    a->OnEnter(b, 0);
    EXPECT_EQ(a->enteredFrom, b);
    a->OnEnter(a, 0);
    EXPECT_EQ(a->enteredFrom, b) << "from itself";
    a->OnEnter(nullptr, 0);
    EXPECT_EQ(a->enteredFrom, b) << "from nowhere";
    b->OnEnter(a, 0);
    EXPECT_EQ(b->enteredFrom, nullptr) << "A's origin is B";
    // C may take A as its origin, because A's is B. That link is what makes the next call refuse
    // C: its origin is A, so A keeps B.
    c->OnEnter(a, 0);
    a->OnEnter(c, 0);
    EXPECT_EQ(a->enteredFrom, b) << "C's origin is A";
}

TEST_F(MenuBase, LeavingRemembersTheHighlightAndClosesThePreviewOfTheHighlightedOption) {
    constexpr u8 kPreview = kOn | CMenuOption::kShowPreview;
    CMenu* m = Add("M", {{"a", "Shop", kPreview}, {"b", "Next", kOn}});
    CMenu* shop = Add("Shop");
    CMenu* next = Add("Next");
    m->highlight[0] = 0;
    RenderOf(shop)->visible = true;
    Take();
    // The menu's own render and audio data hear of the exit first. Only then is the preview marked
    // as closing, its outro started and its exit called with M as the menu it belonged to.
    m->OnExit(next, 0);
    EXPECT_EQ(m->GetPreviousHighlight(0), 0);
    EXPECT_EQ(Take(), (Journal{"M.Exit(Next)", "M.audio.Exited(Next)", "Shop.SetPreviewClosing(true)",
                               "Shop.PlayPreviewOutro(M)", "Shop.Exit(M)"}));

    // Going to the previewed menu keeps its member.
    RenderOf(shop)->closing = false;
    m->OnExit(shop, 0);
    EXPECT_EQ(Take(), (Journal{"M.Exit(Shop)", "M.audio.Exited(Shop)"}));

    // A preview that is not shown is told it is hidden, nothing more.
    RenderOf(shop)->visible = false;
    m->OnExit(next, 0);
    EXPECT_EQ(Take(), (Journal{"M.Exit(Next)", "M.audio.Exited(Next)"}));
}

TEST_F(MenuBase, MovingTheHighlightClosesThePreviewOfThePreviousOption) {
    constexpr u8 kPreview = kOn | CMenuOption::kShowPreview;
    // The first and last options share one preview menu and the middle one has another. This gives
    // moves between different previews as well as a move that stays within the same one.
    CMenu* m = Add("M", {{"a", "Shop", kPreview}, {"b", "Bank", kPreview}, {"c", "Shop", kPreview}});
    CMenu* shop = Add("Shop");
    Add("Bank");
    RenderOf(shop)->visible = true;
    Take();
    // The old preview is dealt with before the render data hears of the new index. Bank has no
    // lines here because moving the highlight does not build a preview; that happens in
    // UpdateAlways.
    m->SetHighlightedOption(0, 1, false);
    EXPECT_EQ(Take(), (Journal{"Shop.SetPreviewClosing(true)", "Shop.PlayPreviewOutro(M)", "Shop.Exit(M)",
                               "M.HighlightOption(1)"}));

    // Back onto an option of a preview still fading out: the member is
    // dropped so it can be built again.
    m->SetHighlightedOption(0, 2, false);
    EXPECT_EQ(Take(), (Journal{"Shop.RemoveMember(M)", "M.HighlightOption(2)"}));

    // Leaving an option for another of the same preview plays no outro of
    // it; the member is still dropped to be built again.
    RenderOf(shop)->visible = true;
    // Set directly to return to the first option without journal lines or preview work, so that
    // the next move runs from one Shop option to the other.
    m->highlight[0] = 0;
    m->SetHighlightedOption(0, 2, false);
    EXPECT_EQ(Take(), (Journal{"Shop.RemoveMember(M)", "M.HighlightOption(2)"}));
}

TEST_F(MenuBase, TheHighlightedOptionsPreviewIsBuiltWhenNoneIsClosingAndUpdatedWhileShown) {
    constexpr u8 kPreview = kOn | CMenuOption::kShowPreview;
    CMenu* m = Add("M", {{"a", "Shop", kPreview}, {"b", "Bank", kPreview}});
    CMenu* shop = Add("Shop");
    CMenu* bank = Add("Bank");
    m->SetHighlightedOption(0, 1, false);
    // The highlight is already on Bank, so Shop plays the part of the preview left behind, still
    // visible while it fades out.
    RenderOf(shop)->visible = true;
    RenderOf(shop)->closing = true;
    Take();
    m->UpdateAlways(0.1f, 0);
    EXPECT_EQ(Take(), Journal{}) << "the bank waits while the shop's preview is closing";
    // The render data's updates are counted instead of journaled, which is why the journal above
    // can be empty although the update reached it.
    EXPECT_EQ(RenderOf(m)->updates, 1u);

    // Once the closing preview is no longer visible, one update does the whole exchange. The old
    // member goes first, then Bank is created, filled and refreshed before its Enter and intro, so
    // the intro starts with its options in place.
    RenderOf(shop)->visible = false;
    m->UpdateAlways(0.1f, 0);
    EXPECT_EQ(Take(), (Journal{"Shop.RemoveMember(M)", "Bank.CreateMember", "Bank.PopulateOptions", "Bank.UpdateOptions",
                               "Bank.Enter(M)", "Bank.PlayPreviewIntro(M)"}));

    bank->busy = 1;
    RenderOf(bank)->visible = false;
    m->UpdateAlways(0.1f, 0);
    EXPECT_EQ(Take(), Journal{}) << "a busy menu is no preview";

    // While leaving, the outro waits for a closing preview to go.
    bank->busy = 0;
    RenderOf(bank)->visible = true;
    RenderOf(bank)->closing = true;
    // The menu's own outro is reported as done from here on, so the false answer below can only
    // come from the preview still closing.
    RenderOf(m)->outroFinished = true;
    EXPECT_FALSE(m->IsOutroFinished(0));
    RenderOf(bank)->visible = false;
    // The question is not a pure read: when it finds the closing preview gone, it also removes
    // that preview's member, as the journal shows. Calling it less often would delay that
    // clean-up.
    EXPECT_TRUE(m->IsOutroFinished(0));
    EXPECT_EQ(Take(), (Journal{"Bank.RemoveMember(M)"}));
}

// Hiding falls between the render data's completion call and the audio data's. A menu under an
// overlay must stay on screen behind it, and one that serves as the next menu's preview is still
// being shown there, so hiding either would blank something in use.
TEST_F(MenuBase, AtTheEndOfItsOutroAMenuHidesUnlessItIsTheNextMenusPreviewOrUnderAnOverlay) {
    struct Case {
        const char* what;
        bool autoVisibility;
        int next;  // 0 none, 1 a plain menu, 2 an overlay, 3 a menu previewing this one
        bool hidden;
    } cases[] = {
        {"to nowhere", true, 0, true},
        {"to a menu", true, 1, true},
        {"under an overlay", true, 2, false},
        {"the next menu's preview", true, 3, false},
        {"no automatic visibility", false, 1, false},
    };
    for (const Case& c : cases) {
        CMenu* m = Add("M");
        CMenu* plain = Add("Plain");
        CMenu* overlay = Add("Overlay");
        overlay->overlay = 1;
        // An option that leads to "M" with the preview flag is what makes M the preview of this
        // menu.
        CMenu* previewing = Add("Previewing", {{"x", "M", kOn | CMenuOption::kShowPreview}});
        // "No automatic visibility" uses the same plain next menu as "to a menu", so the different
        // outcome rests on this switch alone.
        RenderOf(m)->autoVisibility = c.autoVisibility;
        CMenu* next = c.next == 0 ? nullptr : c.next == 1 ? plain : c.next == 2 ? overlay : previewing;
        Take();
        m->OnOutroComplete(next, 0);
        Journal expected{"M.OnOutroComplete(" + Name(next) + ")"};
        if (c.hidden) expected.push_back("M.SetVisible(false)");
        expected.push_back("M.audio.OutroComplete");
        EXPECT_EQ(Take(), expected) << c.what;
        system.reset(new CMenuSystem());
    }
}

TEST_F(MenuBase, TheStandardLegendOffersBackOnlyWithAMenuToGoBackTo) {
    CMenu* m = Add("M");
    const auto buttons = [m] {
        std::vector<std::string> out;
        for (u32 i = 0; i < m->GetLegendCount(); ++i)
            out.push_back(std::string(m->GetLegendItems()[i].button.c_str()) + "=" + m->GetLegendItems()[i].text.c_str());
        return out;
    };
    m->SetupLegend(1);
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Header_Guitar=", "Header_TV=", "Header_Connect=", "1=STR_SELECT"}));
    m->ClearLegend();
    // The stack is filled by hand, with one entry and a depth of 1, which is enough for the back
    // item to appear. It belongs to player 1, so the set-up for player 0 further down still gets
    // four items.
    system->GetStack(1).entries[0] = m;
    system->GetStack(1).depth = 1;
    m->SetupLegend(1);
    EXPECT_EQ(buttons().back(), "2=STR_BACK");
    m->ClearLegend();
    m->SetupLegend(0);
    EXPECT_EQ(buttons().size(), 4u) << "player 0's stack is empty";
    // Takes back the hand-made entry, so tear-down does not meet a stack that still counts this
    // menu.
    system->GetStack(1).depth = 0;
}

TEST_F(MenuBase, TheLegendKeepsEightItemsAndCutsLongTexts) {
    CMenu* m = Add("M");
    const std::string longId(40, 'b');
    const std::string longText(300, 't');
    // Texts that are too long are shortened, not refused: 40 characters of the id come back as 15
    // and 300 of the text as 127.
    m->AddLegendItem(longId.c_str(), longText.c_str());
    // One long item and eight more make nine calls. That the long one is still at index 0
    // afterwards shows that a full legend refuses the newcomer and does not push out the oldest.
    for (int i = 0; i < 8; ++i) m->AddLegendItem("1", "STR_SELECT");
    ASSERT_EQ(m->GetLegendCount(), 8u) << "a ninth is dropped";
    EXPECT_EQ(std::string(m->GetLegendItems()[0].button.c_str()), longId.substr(0, 15));
    EXPECT_EQ(std::string(m->GetLegendItems()[0].text.c_str()), longText.substr(0, 127));
    EXPECT_EQ(m->GetLegendItems()[0].flags, 0u);
    EXPECT_STREQ(m->GetLegendItems()[7].text.c_str(), "STR_SELECT");
}

TEST_F(MenuBase, ASelectionTellsTheRenderDataAndPostsTheIndex) {
    EventRecorder events({"EVENT_FE_OPTION_SELECTED", "EVENT_QBTV_MENU_HIDE_BREADCRUMB"});
    CMenu* m = Add("M", Pattern("+++"));
    m->OnOptionSelected(2, 0);
    EXPECT_EQ(Take(), (Journal{"M.OnOptionSelected(2)"}));
    EXPECT_EQ(events.posts, (std::vector<std::string>{"EVENT_FE_OPTION_SELECTED 2"}));

    events.posts.clear();
    m->title = "STR_T";
    m->crumbHeader = "H";
    m->crumbText = "STR_C";
    SMenuInput back;
    back.code = SMenuInput::kBack;
    // The base answers a back by hiding the breadcrumb, with the same header and text rules as on
    // entry: the crumb text wins over the title. It leaves the code untouched, so whoever handles
    // the input next can still act on it.
    m->HandleInput(&back, 0, false);
    EXPECT_EQ(events.posts, (std::vector<std::string>{"EVENT_QBTV_MENU_HIDE_BREADCRUMB {H|STR_C|0}"}));
    EXPECT_EQ(back.code, u32(SMenuInput::kBack)) << "the back is the stack's";
}

TEST_F(MenuBase, WithoutDataTheForwardingOperationsDoNothingAndAnswerTheirDefaults) {
    // The last argument leaves the menu without render and audio data. For the calls that return
    // nothing, coming back at all is the check.
    CMenu* m = Add("Bare", Pattern("++"), false);
    m->Render(0);
    m->PopulateOptions(0);
    m->UpdateOptions(0);
    m->CreateRenderMember();
    m->PlayIntro(nullptr, 0);
    m->PlayOutro(nullptr, 0);
    m->OnEnter(nullptr, 0);
    m->OnExit(nullptr, 0);
    m->OnIntroComplete(nullptr, 0);
    m->OnOutroComplete(nullptr, 0);
    m->UpdateAlways(0.1f, 0);
    m->BindData();
    // Both answers must be true here. With no render data nothing would ever finish an intro or
    // outro, and code waiting for one would wait for good.
    EXPECT_TRUE(m->IsIntroFinished());
    EXPECT_TRUE(m->IsOutroFinished(0));
    // Navigation depends only on the options, so the highlight still moves from 0 to 1.
    SMenuInput in;
    in.code = SMenuInput::kNext;
    m->HandleInput(&in, 0, false);
    EXPECT_EQ(m->GetHighlight(0), 1u);
}

class CountedParticle : public IUIParticleSystemInstance {
public:
    CountedParticle(int* destroyed, Journal* j) : m_destroyed(destroyed), m_journal(j) {}
    ~CountedParticle() override { ++*m_destroyed; }
    void Create() override {}
    // Logs the owner's id when there is one, which shows whether the render data already knew its
    // menu at the moment of attaching.
    void AttachToRenderData(IMenuRenderData* data) override {
        m_journal->push_back(data && data->owner ? std::string("attached to ") + data->owner->id.c_str() : "attached");
    }

private:
    int* m_destroyed;
    Journal* m_journal;
};

// Counts its own destruction through a pointer to the test's integer, so the tally can be read
// after the option is gone.
class CountedOption : public CMenuOption {
public:
    explicit CountedOption(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedOption() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST_F(MenuBase, BindingGivesTheParticlesTheRenderDataAndTheMenuOwnsWhatItHolds) {
    int destroyed = 0;
    // Built outside the system so the test can decide when it is destroyed. The counter is
    // declared earlier and therefore outlives the menu, whose destruction writes to it.
    auto m = std::make_unique<CMenu>();
    m->id = "Owner";
    auto* render = new RecordingRender(&journal, "Owner");
    auto* audio = new RecordingAudio(&journal, "Owner");
    render->destroyed = &destroyed;
    audio->destroyed = &destroyed;
    m->SetRenderData(render);
    m->SetAudioData(audio);
    for (int i = 0; i < 40; ++i) m->AddOption(new CountedOption(&destroyed));  // past two growths
    m->AddParticle(new CountedParticle(&destroyed, &journal));
    m->AddParticle(new CountedParticle(&destroyed, &journal));
    // The owner must be set before the particles are attached; in the other order the journal
    // would read "attached" without a name.
    m->BindData();
    EXPECT_EQ(render->owner, m.get());
    EXPECT_EQ(Take(), (Journal{"attached to Owner", "attached to Owner"}));
    EXPECT_EQ(m->GetOptionCount(), 40u);

    auto* replacement = new RecordingAudio(&journal, "Owner");
    replacement->destroyed = &destroyed;
    m->SetAudioData(replacement);
    EXPECT_EQ(destroyed, 1) << "the audio data held before";
    // One replaced audio object and 40 options give 41. The menu stays usable after clearing, so
    // the option added next is counted when the menu goes.
    m->ClearOptions();
    EXPECT_EQ(destroyed, 41);
    EXPECT_EQ(m->GetOptionCount(), 0u);
    m->AddOption(new CountedOption(&destroyed));
    m.reset();
    EXPECT_EQ(destroyed, 41 + 1 + 2 + 2) << "option, particles, render and audio data";
}

TEST_F(MenuBase, CustomDataIsCopiedAndOwnedOrBorrowed) {
    CMenuOption o;
    char text[] = "payload";
    // With true the option takes a private copy, so its pointer differs from the caller's and
    // later changes to the caller's text do not show. With false it keeps the caller's pointer,
    // and that memory has to outlive its use.
    o.SetCustomData(text, true);
    EXPECT_NE(o.GetCustomData(), text);
    EXPECT_STREQ(o.GetCustomData(), "payload");
    EXPECT_TRUE(o.HasFlag(CMenuOption::kOwnsCustomData));
    text[0] = 'P';
    EXPECT_STREQ(o.GetCustomData(), "payload") << "a copy";

    o.SetCustomData(text, false);
    EXPECT_EQ(o.GetCustomData(), text);
    EXPECT_FALSE(o.HasFlag(CMenuOption::kOwnsCustomData));
    // Nothing in this test sets these bits, so a new option starts with them, and switching
    // ownership must change only its own bit.
    EXPECT_TRUE(o.HasFlag(CMenuOption::kVisible | CMenuOption::kAvailable)) << "other bits kept";
    // Here a borrowed pointer gives way to a copy. The borrowed text is a local array, so it must
    // be let go without being freed.
    o.SetCustomData("again", true);
    EXPECT_STREQ(o.GetCustomData(), "again");
}

}  // namespace
}  // namespace menutest
