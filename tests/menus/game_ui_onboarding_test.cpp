// The onboarding requests on menu options: the real payloads posted through
// the real event manager reach the real game UI, which finds the menu of a
// registered menu system and changes its options or calls its Flash member
// in a real movie.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using FlashKit::Value;
using flashtest::KitFixture;

namespace {

// "placed" records each call as "function(args)"; "absent" is never made, so
// a menu bound to it has an undefined member.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'number') return 'Number ' + v;
  return String(v);
}
var m = new Sprite();
m.name = 'placed';
['onboardingHighlightOption', 'onboardingHighlightStop'].forEach(function (f) {
  m[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); return 7; };
});
root.placed = root.addChild(m);
)JS";

using Lines = std::vector<std::string>;
// Shorthands for the three option bits. Flags prints them in this order, so "va- " is visible and
// available but not locked.
constexpr u8 kV = CMenuOption::kVisible, kA = CMenuOption::kAvailable, kL = CMenuOption::kLocked;

// Every test starts with a loaded movie, a game UI already subscribed to the onboarding events and
// one empty menu system registered as "FrontEnd". Tests add their own menus and then post requests
// by event name, without calling the handlers directly.
class GameUIOnboardingTest : public KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        // The event manager is a singleton that outlives a single test, so it is set up by
        // whichever test comes first and left as it is by the later ones.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        movie = Load(kMovie, "UI/Onboarding.swf");
        ASSERT_TRUE(movie);
        // The movie has to be with the manager before AddMenu binds render data to it by file
        // name. The id is kept because TearDown removes the movie by it.
        id = CScaleformManager::AddMovie(movie);
        ui = std::make_unique<CGameUI>();
        system = std::make_unique<CMenuSystem>();
        ui->RegisterMenuSystem("FrontEnd", system.get());
        ui->SubscribeOnboardingEvents();
    }
    void TearDown() override {
        // The game UI goes before the system because it was given the system as a raw pointer. In
        // the other order it would be left holding a dangling one.
        ui.reset();
        system.reset();  // its menus, and their render data, while the movie is there
        CScaleformManager::RemoveMovie(id);
        // Delivers whatever is still queued now that the game UI and the menus are gone, so that
        // nothing posted by this test is left over for the next.
        EventManager::Instance().Dispatch();
        KitFixture::TearDown();
    }

    // A menu of the system with options A, B and C, its render data bound
    // to the member (empty: no render data).
    CMenu* AddMenu(const char* name, const char* member = "", u8 flags = kV | kA) {
        auto* menu = new CMenu();
        menu->id.Assign(name);
        menu->idHash = HashName(name);
        if (*member) {
            auto* data = new CMenuScaleformData();
            menu->SetRenderData(data);
            data->owner = menu;
            // The file name is the one SetUp loaded the movie under. A member name the movie lacks
            // leaves the data bound but without a valid member, which the tests use on purpose.
            data->Bind("UI/Onboarding.swf", member);
        }
        // The order of adding fixes the indices: A is 0, B is 1 and C is 2. The highlight test
        // expects these numbers in the Flash call.
        for (const char* o : {"A", "B", "C"}) {
            auto* option = new CMenuOption();
            option->id = HashName(o);
            option->flags = flags;
            menu->AddOption(option);
        }
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so does not compile
        // in a function that returns the menu.
        EXPECT_TRUE(system->AddMenu(menu));
        return menu;
    }

    // The caller picks the payload class apart from the event name. The two are independent in a
    // post, which lets one test send the lock event with the disable class.
    template <typename Payload>
    void PostList(const char* event, const char* systemName, const char* menuName, std::vector<const char*> names) {
        Payload payload;
        payload.m_szMenuSystem.Assign(systemName);
        payload.m_szMenu.Assign(menuName);
        for (const char* n : names) payload.AddOption(n);
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
        // The payload is a local passed by address, so the event is delivered here, before it goes
        // out of scope.
        EventManager::Instance().Dispatch();
    }
    // Posts intro and outro alike with the intro's payload class. For the intro, the option ends
    // up as an index and the value as the last argument of the Flash call.
    void PostHighlight(const char* event, const char* menuName, const char* option, f32 value) {
        CEventDataOnboardingMenuOptionIntroEntered payload;
        payload.m_szMenuSystem.Assign("FrontEnd");
        payload.m_szMenu.Assign(menuName);
        payload.m_szOption.Assign(option);
        payload.m_fValue = value;
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
        EventManager::Instance().Dispatch();
    }
    // Gives four characters for an option: v, a and l or a dash in their place, then a space. The
    // space after the last option is there too, so expected strings must end with one.
    static std::string Flags(const CMenu* menu) {
        std::string s;
        for (u32 i = 0; i < menu->GetOptionCount(); ++i) {
            const u8 f = menu->GetOption(i)->flags;
            s += std::string(f & kV ? "v" : "-") + (f & kA ? "a" : "-") + (f & kL ? "l" : "-") + " ";
        }
        return s;
    }
    Lines Calls() { return MovieCallLog::Read(movie); }

    FlashKit::Movie* movie = nullptr;
    u32 id = 0;
    std::unique_ptr<CGameUI> ui;
    std::unique_ptr<CMenuSystem> system;
};

}  // namespace

// Both list requests set the whole menu and not just the named options. Disabling leaves the named
// ones available and takes the bit from the rest; enabling does the reverse. With A and B named,
// disabling gives "va- va- v-- " and enabling "v-- v-- va- ".
TEST_F(GameUIOnboardingTest, EachListRequestLeavesOnlyTheNamedOptionsChanged) {
    using Disable = CEventDataUIOnboardingDisableOptionsRequested;
    using Lock = CEventDataUIOnboardingLockOptionsRequested;
    // One request: the flags all three options start with, the names sent, and what Flags must
    // print afterwards. The lock field selects the payload class.
    struct SCase {
        const char* event;
        bool lock;
        u8 start;
        std::vector<const char*> names;
        const char* after;
    } cases[] = {
        {"EVENT_ONBOARDING_DISABLE_MENU_OPTIONS", false, kV | kA, {"A", "B"}, "va- va- v-- "},
        {"EVENT_ONBOARDING_ENABLE_MENU_OPTIONS", false, kV | kA, {"A", "B"}, "v-- v-- va- "},
        // The visible bit is never touched, whichever way it starts.
        {"EVENT_ONBOARDING_DISABLE_MENU_OPTIONS", false, kA, {"C"}, "--- --- -a- "},
        {"EVENT_ONBOARDING_ENABLE_MENU_OPTIONS", false, kV, {}, "va- va- va- "},
        {"EVENT_ONBOARDING_LOCK_MENU_OPTIONS", true, kV | kA, {"B"}, "va- val va- "},
        // An empty list unlocks every option.
        {"EVENT_ONBOARDING_LOCK_MENU_OPTIONS", true, kV | kA | kL, {}, "va- va- va- "},
        // A name the menu lacks changes nothing for it.
        {"EVENT_ONBOARDING_DISABLE_MENU_OPTIONS", false, kV | kA, {"Z", "C"}, "v-- v-- va- "},
    };
    for (u32 i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE(std::string(c.event) + " case " + std::to_string(i));
        // A menu name of its own for each case. The menus of earlier cases stay in the system, and
        // a request goes to the first menu of its name.
        const std::string name = "Menu" + std::to_string(i);
        CMenu* menu = AddMenu(name.c_str(), "", c.start);
        // The payload class is a template argument and must be known at compile time, hence two
        // calls instead of a value chosen from the table.
        if (c.lock)
            PostList<Lock>(c.event, "FrontEnd", name.c_str(), c.names);
        else
            PostList<Disable>(c.event, "FrontEnd", name.c_str(), c.names);
        EXPECT_EQ(Flags(menu), c.after);
    }
}

// The system accepts two menus of one name, and the search ends at the one added first. Naming
// only A there shows as B and C losing their available bit.
TEST_F(GameUIOnboardingTest, OnlyTheFirstMenuOfThatNameInTheNamedSystemChanges) {
    CMenu* first = AddMenu("Main");
    CMenu* second = AddMenu("Main");
    CMenu* other = AddMenu("Other");
    PostList<CEventDataUIOnboardingDisableOptionsRequested>("EVENT_ONBOARDING_DISABLE_MENU_OPTIONS", "FrontEnd",
                                                            "Main", {"A"});
    EXPECT_EQ(Flags(first), "va- v-- v-- ");
    EXPECT_EQ(Flags(second), "va- va- va- ");
    EXPECT_EQ(Flags(other), "va- va- va- ");
}

TEST_F(GameUIOnboardingTest, ARequestForAnUnknownSystemOrMenuOrAnotherPayloadChangesNothing) {
    // Bound to the movie's real member, so a highlight that wrongly reached this menu would show
    // up in the call log.
    CMenu* menu = AddMenu("Main", "placed");
    using Lock = CEventDataUIOnboardingLockOptionsRequested;
    PostList<Lock>("EVENT_ONBOARDING_LOCK_MENU_OPTIONS", "NotRegistered", "Main", {"A"});
    PostList<Lock>("EVENT_ONBOARDING_LOCK_MENU_OPTIONS", "FrontEnd", "NoSuchMenu", {"A"});
    // The lock event with the disable payload's class is not a lock request.
    PostList<CEventDataUIOnboardingDisableOptionsRequested>("EVENT_ONBOARDING_LOCK_MENU_OPTIONS", "FrontEnd", "Main",
                                                            {"A"});
    EXPECT_EQ(Flags(menu), "va- va- va- ");
    // The right event with no payload at all must be ignored as well, not read as a request with
    // an empty list. An empty list would have taken the available bit from all three options.
    EventManager::Instance().Post(CEventName("EVENT_ONBOARDING_DISABLE_MENU_OPTIONS"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(Flags(menu), "va- va- va- ");
    PostHighlight("EVENT_ONBOARDING_MENU_OPTION_INTRO_ENTERED", "NoSuchMenu", "A", 0.5f);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GameUIOnboardingTest, TheIntroHighlightsTheOptionsIndexAndTheOutroStops) {
    AddMenu("Main", "placed");
    PostHighlight("EVENT_ONBOARDING_MENU_OPTION_INTRO_ENTERED", "Main", "B", 0.75f);
    // An option the menu lacks still asks, with index -1 as unsigned.
    PostHighlight("EVENT_ONBOARDING_MENU_OPTION_INTRO_ENTERED", "Main", "Missing", 2.0f);
    PostHighlight("EVENT_ONBOARDING_MENU_OPTION_OUTRO_ENTERED", "Main", "Whatever", 0.0f);
    // B is at index 1. The missing option's -1 turns into 4294967295 as an unsigned 32-bit number.
    // 0.75 and 2 are exact as f32, so their text has no rounding digits. The outro passes on
    // neither option nor value.
    EXPECT_EQ(Calls(), (Lines{"onboardingHighlightOption(UInt 1, Number 1, Number 0.75)",
                              "onboardingHighlightOption(UInt 4294967295, Number 1, Number 2)",
                              "onboardingHighlightStop()"}));
}

TEST_F(GameUIOnboardingTest, AMenuWithoutAFlashMemberGetsNoCall) {
    // Two ways to have no member: render data bound to a name the movie does not define, and no
    // render data at all.
    CMenu* undefinedMember = AddMenu("Unfound", "absent");
    AddMenu("NoRenderData");
    auto* data = static_cast<CMenuScaleformData*>(undefinedMember->GetRenderData());
    ASSERT_FALSE(data->IsMemberValid());
    for (const char* menu : {"Unfound", "NoRenderData"}) {
        PostHighlight("EVENT_ONBOARDING_MENU_OPTION_INTRO_ENTERED", menu, "A", 1.0f);
        PostHighlight("EVENT_ONBOARDING_MENU_OPTION_OUTRO_ENTERED", menu, "A", 0.0f);
    }
    EXPECT_TRUE(Calls().empty());
    Value result = Value::Int(3);
    EXPECT_FALSE(InvokeMemberFunctionNoArgs(data, "onboardingHighlightStop", &result));
    // Null render data is a legal argument here and gives false, like a member that is not valid.
    EXPECT_FALSE(InvokeMemberFunction(nullptr, "onboardingHighlightStop", nullptr, 0, nullptr));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GameUIOnboardingTest, InvokingALiveMemberGivesTheCallsAnswer) {
    CMenu* menu = AddMenu("Main", "placed");
    auto* data = static_cast<CMenuScaleformData*>(menu->GetRenderData());
    Value result;
    EXPECT_TRUE(InvokeMemberFunctionNoArgs(data, "onboardingHighlightStop", &result));
    // 7 is what the movie's logging functions return, so this shows that the answer comes back
    // from the script.
    EXPECT_EQ(result.GetNumeric(), 7.0);
    const Value args[1] = {Value::UInt(4)};
    EXPECT_TRUE(InvokeMemberFunction(data, "onboardingHighlightOption", args, 1, nullptr));
    // A live member without the function gives false and leaves no line in the log.
    EXPECT_FALSE(InvokeMemberFunction(data, "noSuchFunction", nullptr, 0, nullptr));
    EXPECT_EQ(Calls(), (Lines{"onboardingHighlightStop()", "onboardingHighlightOption(UInt 4)"}));
}

TEST_F(GameUIOnboardingTest, UnsubscribedOrDestroyedTheGameUIHearsNoMore) {
    CMenu* menu = AddMenu("Main");
    using Disable = CEventDataUIOnboardingDisableOptionsRequested;
    ui->SubscribeOnboardingEvents();  // a second call adds nothing
    // One unsubscribe is enough after two subscribes, so the second one must not have added a
    // second set of listeners.
    ui->UnsubscribeOnboardingEvents();
    EXPECT_FALSE(ui->IsSubscribedToOnboarding());
    PostList<Disable>("EVENT_ONBOARDING_DISABLE_MENU_OPTIONS", "FrontEnd", "Main", {"A"});
    EXPECT_EQ(Flags(menu), "va- va- va- ");
    ui->SubscribeOnboardingEvents();
    PostList<Disable>("EVENT_ONBOARDING_DISABLE_MENU_OPTIONS", "FrontEnd", "Main", {"A"});
    EXPECT_EQ(Flags(menu), "va- v-- v-- ");
    // Destroyed while subscribed: a later post reaches nothing.
    ui.reset();
    PostList<Disable>("EVENT_ONBOARDING_ENABLE_MENU_OPTIONS", "FrontEnd", "Main", {"A"});
    // Had the request been heard, enabling with A named would have given "v-- va- va- ". The
    // unchanged flags therefore prove that nothing was listening.
    EXPECT_EQ(Flags(menu), "va- v-- v-- ");
}
