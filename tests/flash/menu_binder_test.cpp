// The menu binder on a real movie over a real game UI and menu system:
// input restriction per code and its release when the movie goes,
// highlights by name and index, and the onboarding requests it posts.
#include "binder_movie_fixture.h"
#include "core/type/object_cast.h"
#include "game/payload/ui_payloads.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"

#include <memory>
#include <string>
#include <vector>

using flashtest::BinderMovieFixture;

namespace {

// Runs script calls in a movie bound to the menu binder and checks two kinds of result: input
// codes and highlights changed directly on a menu system, and events posted for others to act on.
// The fixture registers one system, "Guide", with one menu, "Main", and options A to D, then
// subscribes a recorder that keeps event names in order of arrival and copies of their payloads.
// The number given with each subscription is the event's place in the event list, and the recorder
// uses it to pick a short name, so both lists must keep the same order.
struct SHeard {
    std::vector<std::string> names;
    std::vector<CEventDataOnboardingMenuOptionIntroEntered> highlights;
    std::vector<CEventDataUIOnboardingDisableOptionsRequested> lists;
    std::vector<CEventDataUIOnboardingLockOptionsRequested> locks;
    std::vector<u32> inputs;
    void On(u32 context, u32, u32, uptr value) {
        static const char* const kNames[] = {"intro", "outro", "disable", "enable", "lock", "input", "restrict", "release"};
        names.push_back(kNames[context]);
        auto* o = reinterpret_cast<IObject*>(value);
        // Each payload is copied, so the tests can read it after the event is gone. The casts sort
        // by payload type, not by event: intro and outro share one list, as do disable and enable,
        // and only the names tell them apart.
        if (auto* h = ObjectAs<CEventDataOnboardingMenuOptionIntroEntered>(o)) highlights.push_back(*h);
        if (auto* l = ObjectAs<CEventDataUIOnboardingDisableOptionsRequested>(o)) lists.push_back(*l);
        if (auto* l = ObjectAs<CEventDataUIOnboardingLockOptionsRequested>(o)) locks.push_back(*l);
        if (auto* i = ObjectAs<CEventUIOnboardingInputRequested>(o)) inputs.push_back(i->m_uInput);
    }
};

// A new event needs a short name at the same place in kNames and a higher bound in the subscribing
// loop.
const char* const kEvents[] = {"EVENT_ONBOARDING_MENU_OPTION_INTRO_ENTERED",
                               "EVENT_ONBOARDING_MENU_OPTION_OUTRO_ENTERED",
                               "EVENT_ONBOARDING_DISABLE_MENU_OPTIONS",
                               "EVENT_ONBOARDING_ENABLE_MENU_OPTIONS",
                               "EVENT_ONBOARDING_LOCK_MENU_OPTIONS",
                               "EVENT_ONBOARDING_UI_INPUT_REQUESTED",
                               "EVENT_QBTV_SET_ONBOARDING_DIALOG_RESTRICTION",
                               "EVENT_QBTV_RELEASE_ONBOARDING_DIALOG_RESTRICTION"};

// The fixture deletes the menu system but not the menu or its options, which are left to the
// system and the menu they were added to.
class MenuBinderTest : public BinderMovieFixture {
protected:
    void SetUp() override {
        BinderMovieFixture::SetUp();
        guide = new CMenuSystem();
        menu = new CMenu();
        menu->id.Assign("Main");
        // The name and its hash are separate fields filled by hand, so they have to be made from
        // the same string.
        menu->idHash = HashName("Main");
        // The order gives the indices the highlight tests count on: A is 0, B is 1, C is 2 and D
        // is 3.
        for (const char* name : {"A", "B", "C", "D"}) {
            auto* o = new CMenuOption();
            o->id = HashName(name);
            menu->AddOption(o);
        }
        ASSERT_TRUE(guide->AddMenu(menu));
        ui = std::make_unique<CGameUI>();
        ui->RegisterMenuSystem("Guide", guide);
        CommonCallbacks::SetGameUI(ui.get());
        for (u32 i = 0; i < 8; ++i)
            EventManager::Instance().Subscribe(kEvents[i], EventDelegate(&heard, &SHeard::On), i);
        // Bound last, when the game UI and the menu system can already be found.
        Bind("CScaleformMenuDataBinder");
    }
    void TearDown() override {
        for (const char* e : kEvents) EventManager::Instance().Unsubscribe(e, EventDelegate(&heard, &SHeard::On));
        // The base teardown runs while the game UI and the menu system still exist, so a movie
        // that goes there can still free the system it restricted. After that the shared pointer
        // is cleared before the UI is destroyed, and the menu system goes last because the UI
        // refers to it.
        BinderMovieFixture::TearDown();
        CommonCallbacks::SetGameUI(nullptr);
        ui.reset();
        delete guide;
    }
    // One character for each code, with code 0 leftmost: codes 1 and 2 alone read as "011"
    // followed by zeros.
    std::string Enabled() const {
        std::string s;
        for (u32 c = 0; c < SMenuInput::kCodeCount; ++c) s += guide->IsCodeEnabled(c) ? '1' : '0';
        return s;
    }

    CMenuSystem* guide = nullptr;
    CMenu* menu = nullptr;
    std::unique_ptr<CGameUI> ui;
    SHeard heard;
};

// The length has to equal SMenuInput::kCodeCount, or no comparison with Enabled() can match.
const std::string kAll(18, '1');
const std::string kNone(18, '0');

TEST_F(MenuBinderTest, RestrictedInputLeavesOnlyTheListedCodesUntilTheMovieGoes) {
    ASSERT_EQ(Enabled(), kAll);
    Run("root.target.ExtEnableMenuInput('Guide', false, [1, 2])");
    EXPECT_EQ(Enabled(), "011" + std::string(15, '0'));
    // Again with other codes: the same system, still remembered once.
    Run("root.target.ExtEnableMenuInput('Guide', false, [5])");
    // The new list replaces the old one: codes 1 and 2 go off again and only 5 is left on.
    EXPECT_EQ(Enabled(), "000001" + std::string(12, '0'));
    // Unknown systems and wrong counts change nothing.
    Run("root.target.ExtEnableMenuInput('Nope', false, [])");
    // Two arguments instead of three. Had the call been taken, every code would be on again.
    Run("root.target.ExtEnableMenuInput('Guide', true)");
    EXPECT_EQ(Enabled(), "000001" + std::string(12, '0'));
    Unload();
    EXPECT_EQ(Enabled(), kAll) << "the movie going frees the system";
}

TEST_F(MenuBinderTest, EnableAllIsNotRememberedAndANonArrayDisablesEverything) {
    // A value that is not an array counts as an empty list, so no code stays enabled.
    Run("root.target.ExtEnableMenuInput('Guide', false, 7)");
    EXPECT_EQ(Enabled(), kNone);
    Run("root.target.ExtEnableMenuInput('Guide', true, null)");
    EXPECT_EQ(Enabled(), kAll);
    Unload();
    EXPECT_EQ(Enabled(), kAll);

    // A movie that only ever enabled all leaves a later restriction alone.
    movie = Load(flashtest::kBinderScript, "second.swf");
    // The fixture's movie, id and target are replaced by hand, so that the calls below work on the
    // second movie.
    ASSERT_TRUE(movie);
    id = CScaleformManager::AddMovie(movie);
    ASSERT_TRUE(movie->GetVariable(&target, "root.target"));
    Bind("CScaleformMenuDataBinder");
    Run("root.target.ExtEnableMenuInput('Guide', true, [])");
    // Set on the system directly, not through the movie. If the movie had remembered the system
    // when it enabled everything, unloading would free it and the check below would read all ones.
    guide->DisableAllInput();
    Unload();
    EXPECT_EQ(Enabled(), kNone);
}

TEST_F(MenuBinderTest, ASystemTheGameUINoLongerHasIsLeftAloneWhenTheMovieGoes) {
    Run("root.target.ExtEnableMenuInput('Guide', false, [3])");
    // The system stays alive in this test, so its codes can still be read. They would change if
    // the binder went by a kept pointer instead of asking the game UI again.
    ui->UnregisterMenuSystem("Guide");  // it may be destroyed from here on
    Unload();
    EXPECT_EQ(Enabled(), "0001" + std::string(14, '0')) << "not touched";
}

TEST_F(MenuBinderTest, AHighlightByNameOrIndexGoesToASelectableOption) {
    // An unknown option name falls to the last option, and an option that cannot be selected
    // passes the highlight to the next one, wrapping at the end. With mask 0b1001, a missing name
    // starts at 3, which is hidden, goes on to 0, also hidden, and ends at 1. An unknown menu or
    // system, a missing argument or an index outside 0 to 3 leaves the highlight where it was.
    const struct {
        const char* call;
        u8 hiddenMask;  // options 0 to 3 made unselectable first
        // The out-of-range cases start at 2, so a highlight left alone can be told from one reset
        // to 0.
        u32 before;
        u32 after;
    } cases[] = {
        {"ExtSetMenuOption('Guide', 'Main', 'C')", 0, 0, 2},
        {"ExtSetMenuOption('Guide', 'Main', 'Missing')", 0, 0, 3},
        {"ExtSetMenuOption('Guide', 'Main', 'Missing')", 0b1001, 2, 1},  // last hidden: wraps past 0 to 1
        {"ExtSetMenuOption('Guide', 'Main', 'B')", 0b0010, 0, 2},
        {"ExtSetMenuOption('Guide', 'Other', 'B')", 0, 0, 0},
        {"ExtSetMenuOption('Elsewhere', 'Main', 'B')", 0, 0, 0},
        {"ExtSetMenuOption('Guide', 'Main')", 0, 0, 0},
        {"ExtSetMenuOptionByIndex('Guide', 'Main', 1)", 0, 0, 1},
        {"ExtSetMenuOptionByIndex('Guide', 'Main', 4)", 0, 2, 2},
        {"ExtSetMenuOptionByIndex('Guide', 'Main', -1)", 0, 2, 2},
        {"ExtSetMenuOptionByIndex('Guide', 'Main', 2)", 0b0100, 0, 3},
    };
    for (const auto& c : cases) {
        // Flags and highlight are set anew for each case, so no case depends on the one before. A
        // masked option stays visible and only loses kAvailable.
        for (u32 i = 0; i < 4; ++i)
            menu->GetOption(i)->flags = (c.hiddenMask >> i) & 1 ? CMenuOption::kVisible
                                                              : CMenuOption::kVisible | CMenuOption::kAvailable;
        menu->highlight[0] = c.before;
        Run(std::string("root.target.") + c.call);
        EXPECT_EQ(menu->GetHighlight(0), c.after) << c.call;
        EXPECT_EQ(menu->GetHighlight(1), 0u) << "player 0 only";
    }
}

TEST_F(MenuBinderTest, HighlightRequestsPostTheirNamesCutTo127CharactersAndTheirValue) {
    const std::string longName(140, 'x');
    Run("root.target.ExtHighlightMenuOption('Guide', 'Main', '" + longName + "', 0.75)");
    Run("root.target.ExtStopHighlightingMenuOption('Guide', 'Main', 'B')");
    Run("root.target.ExtHighlightMenuOption('Guide', 'Main', 'B')");  // three arguments: ignored
    // Three calls but two events, which shows that the call without a value posted nothing.
    ASSERT_EQ(heard.names, (std::vector<std::string>{"intro", "outro"}));
    ASSERT_EQ(heard.highlights.size(), 2u);
    const auto& intro = heard.highlights[0];
    EXPECT_STREQ(intro.m_szMenuSystem.c_str(), "Guide");
    EXPECT_STREQ(intro.m_szMenu.c_str(), "Main");
    EXPECT_EQ(std::string(intro.m_szOption.c_str()), longName.substr(0, 127));
    EXPECT_FLOAT_EQ(intro.m_fValue, 0.75f);
    EXPECT_EQ(intro.m_iPlayerIndex, -1);
    EXPECT_EQ(intro.m_pPlayer, nullptr) << "no primary user";
    EXPECT_STREQ(heard.highlights[1].m_szOption.c_str(), "B");
    // The stop call passes no value, and its event carries zero.
    EXPECT_EQ(heard.highlights[1].m_fValue, 0.0f);
}

TEST_F(MenuBinderTest, OptionListsPostAtMost32NamesAndANullListPostsNone) {
    std::string forty = "[";
    // Builds ['o0','o1', up to 'o39'], with a comma before each name but the first.
    for (i32 i = 0; i < 40; ++i) forty += (i ? ",'o" : "'o") + std::to_string(i) + "'";
    forty += "]";
    Run("root.target.ExtDisableMenuOptions('Guide', 'Main', null)");
    Run("root.target.ExtEnableMenuOptions('Guide', 'Main', ['A', 'C'])");
    Run("root.target.ExtLockMenuOptions('Guide', 'Main', " + forty + ")");
    // The list is missing altogether, which posts nothing, unlike the null list above, which posts
    // an event with no names.
    Run("root.target.ExtLockMenuOptions('Guide', 'Main')");
    ASSERT_EQ(heard.names, (std::vector<std::string>{"disable", "enable", "lock"}));
    ASSERT_EQ(heard.lists.size(), 2u);
    EXPECT_EQ(heard.lists[0].m_uOptionCount, 0u);
    EXPECT_STREQ(heard.lists[0].m_szMenuSystem.c_str(), "Guide");
    EXPECT_STREQ(heard.lists[0].m_szMenu.c_str(), "Main");
    // Asserted before the entries are read, so a short list ends the test here.
    ASSERT_EQ(heard.lists[1].m_uOptionCount, 2u);
    EXPECT_STREQ(heard.lists[1].m_aszOptions[1].c_str(), "C");
    EXPECT_EQ(heard.lists[1].m_auOptions[1], HashName("C").Value()) << "listeners find options by id";
    ASSERT_EQ(heard.locks.size(), 1u);
    EXPECT_EQ(heard.locks[0].m_uOptionCount, 32u);
    // Of the 40 names the first 32 are kept, o0 to o31, and the rest are dropped.
    EXPECT_STREQ(heard.locks[0].m_aszOptions[31].c_str(), "o31");
}

TEST_F(MenuBinderTest, MenuInputAndTheDialogRestrictionArePosted) {
    Run("root.target.ExtMakeMenuInput(5)");
    Run("root.target.ExtMakeMenuInput(5, 6)");
    Run("root.target.ExtRestrictDialogForOnboarding(true)");
    Run("root.target.ExtRestrictDialogForOnboarding(false)");
    Run("root.target.ExtRestrictDialogForOnboarding()");
    // The call with two arguments and the one with none posted nothing. In particular, a missing
    // flag is not taken as false, which would have added a second "release".
    EXPECT_EQ(heard.names, (std::vector<std::string>{"input", "restrict", "release"}));
    EXPECT_EQ(heard.inputs, (std::vector<u32>{5}));
}

}  // namespace
