// Touch regions registered by real movies through their common callbacks,
// touches through the input layer's touch screen into player 0's UI
// control map, and the passes run by the front end's menu input source and
// by the HUD.
#include "core/event/event_manager.h"
#include "hud/hud_movie.h"
#include "core/platformhooks/platform_hooks.h"
#include "platform/display_host.h"
#include "tests/menus/movie_callbacks_fixture.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/game/game_host_standin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace moviecalls;
using FlashKit::Value;

namespace {

// The button events the passes post, in order.
struct SButtonEvents {
    // A name's place in this table is the number its subscription carries, so On turns the number
    // it is handed back into the name.
    static constexpr const char* kNames[3] = {"EVENT_UI_PAIRING_BUTTON_PRESSED", "EVENT_UI_QBTV_BUTTON_PRESSED",
                                              "EVENT_UI_REPLAY_BUTTON_PRESSED"};
    // Each subscription binds this object's address, so the object must stay where it was built
    // for as long as it is subscribed.
    SButtonEvents() {
        for (u32 i = 0; i < 3; ++i)
            EventManager::Instance().SubscribeEx(kNames[i], EventDelegate(this, &SButtonEvents::On), 0, i);
    }
    // Unsubscribing needs an equal delegate, so it is built again from the same object and method.
    // Left subscribed, the event manager would call into a destroyed object.
    ~SButtonEvents() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &SButtonEvents::On));
    }
    // Names are joined with commas, so two posts read as "A,B". A case that expects a single name
    // therefore also proves that the event was posted once, not twice.
    void On(u32 context, u32, u32, uptr) { seen += std::string(seen.empty() ? "" : ",") + kNames[context]; }
    // Reading empties the list, so each check sees just what was posted since the one before.
    std::string Take() {
        std::string s = seen;
        seen.clear();
        return s;
    }
    std::string seen;
};

class TouchRegions : public MovieCallbacksFixture {
protected:
    // The base set-up comes first because the later steps lean on it. A fatal failure here makes
    // gtest skip the test's body, so the tests can take a loaded movie for granted.
    void SetUp() override {
        MovieCallbacksFixture::SetUp();
        // The event manager is up once the fixture's set-up has run.
        events = std::make_unique<SButtonEvents>();
        Start();
        movie = Movie("Flash/Touch.swf");
        ASSERT_NE(movie, 0u);
    }
    // The listener goes before the base tear-down, because its destructor still calls the event
    // manager.
    void TearDown() override {
        CFrontEndMenuInput::SetTouchPass(nullptr);
        events.reset();
        MovieCallbacksFixture::TearDown();
    }
    // The registration's answer: the slot index, or the type it came back as.
    i32 Register(const std::string& args, u32 from = 0) {
        // A from of 0 stands for the test's own movie. The registration runs as script inside the
        // movie, so the arguments are script text such as "UInt(6), rect(0, 0, 9, 9)".
        const Value r = Run(from ? from : movie, "CC.AS_RegisterTouchEvent(" + args + ")");
        // An integer is passed through, including the -1 of a full or absent registry. Any other
        // type is mapped to -1000 or below, so it can't be mistaken for a slot or for -1.
        return r.GetType() == FlashKit::VT_Int ? r.GetInt() : -1000 - i32(r.GetType());
    }
    // The front end's source polled for the port, as the menu stack does.
    SMenuInput Poll(i32 port = 0, IMenuRenderData* data = nullptr) {
        // The pending input is cleared first, so a code that comes back was set by this pass and
        // is not left from an earlier one.
        source.pending = SMenuInput{};
        source.Poll(port, data);
        return source.pending;
    }
    // Goes through every slot, including those already free, so that the next registration answers
    // 0 again. The table-driven tests rely on that between cases.
    void FreeAll() {
        for (u32 i = 0; i < CTouchRegionRegistry::kSlots; ++i) registry->Unregister(i32(i));
    }

    u32 movie = 0;
    CFrontEndMenuInput source;
    // Held by pointer because it can't be built along with the fixture: it subscribes in its
    // constructor, and the event manager is not ready until the base set-up is done.
    std::unique_ptr<SButtonEvents> events;
};

// What Register gives when the script call answers undefined, as opposed to the integer -1.
constexpr i32 kUndefined = -1000 - i32(FlashKit::VT_Undefined);

TEST_F(TouchRegions, RegistrationTakesItsArgumentsByTypeInAnyOrder) {
    EXPECT_EQ(registry->GetSlotCount(), CTouchRegionRegistry::kSlots);
    // The expected slot after one registration. A player or navigation that was not passed is
    // expected as -1.
    struct SCase {
        const char* args;
        u32 kind;
        i32 player, navigation;
        u32 anyMovie;
        bool region, callback;
    };
    const SCase cases[] = {
        {"UInt(1)", 1, -1, -1, 0, false, false},
        {"UInt(3), UInt(9)", 3, -1, -1, 0, false, false},                      // the first UInt is the kind
        {"Int(2), UInt(6), Int(7)", 6, 2, 7, 0, false, false},                 // first Int player, second navigation
        {"Int(1), Int(2), Int(3), UInt(6)", 6, 1, 2, 0, false, false},         // a third Int is ignored
        {"true, UInt(5), false", 5, -1, -1, 0, false, false},                  // the last Boolean counts
        {"false, UInt(5), true", 5, -1, -1, 1, false, false},
        {"cb('a'), {other: 1}, UInt(2), 'text', 4.5", 2, -1, -1, 0, false, true},  // other objects and types ignored
        {"rect(1, 2, 3, 4), UInt(4)", 4, -1, -1, 0, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.args);
        // Without this the second case would land in slot 1 and the check for 0 would fail.
        FreeAll();
        ASSERT_EQ(Register(c.args), 0);
        const CTouchRegionRegistry::SSlot* s = registry->GetSlot(0);
        EXPECT_EQ(s->kind, c.kind);
        EXPECT_EQ(s->player, c.player);
        EXPECT_EQ(s->navigation, c.navigation);
        EXPECT_EQ(s->anyMovie, c.anyMovie);
        EXPECT_EQ(s->HasRegion(), c.region);
        EXPECT_EQ(s->callback.IsObject(), c.callback);
        EXPECT_EQ(s->movieId, movie);
    }
    // The last region and the last closure count.
    FreeAll();
    // Kind 13 is used because its closure runs on a pass with no finger down, so the log can tell
    // which of the two closures was kept.
    ASSERT_EQ(Register("rect(1, 2, 3, 4), cb('first'), UInt(13), rect(10, 20, 30, 40), cb('second')"), 0);
    // The pointer stays good when the slot is freed and registered again, which the checks after
    // the next registration rely on.
    const CTouchRegionRegistry::SSlot* s = registry->GetSlot(0);
    EXPECT_FLOAT_EQ(s->topLeft[0], 10.0f);
    EXPECT_FLOAT_EQ(s->topLeft[1], 20.0f);
    EXPECT_FLOAT_EQ(s->bottomRight[0], 30.0f);
    EXPECT_FLOAT_EQ(s->bottomRight[1], 40.0f);
    EXPECT_EQ(Poll().code, 0u);
    EXPECT_EQ(Log(movie), "second");
    // A member the region lacks reads as 0.
    FreeAll();
    // The region has one corner with one member. It still counts as a region, although its far
    // corner is (0, 0).
    ASSERT_EQ(Register("UInt(6), {topLeft: {x: 5}}"), 0);
    EXPECT_TRUE(s->HasRegion());
    EXPECT_FLOAT_EQ(s->topLeft[0], 5.0f);
    EXPECT_FLOAT_EQ(s->topLeft[1], 0.0f);
    EXPECT_FLOAT_EQ(s->bottomRight[0], 0.0f);
    EXPECT_FLOAT_EQ(s->bottomRight[1], 0.0f);
}

TEST_F(TouchRegions, WithoutAKindNothingIsRegisteredAndNothingAnswered) {
    // A kind of 0 counts as no kind, and an Int does not stand in for one: "Int(3)" is read as a
    // player.
    for (const char* args : {"cb('a')", "", "UInt(0), cb('a')", "Int(3), rect(0, 0, 9, 9)"}) {
        SCOPED_TRACE(args);
        // The answer is undefined and not -1, so a script can tell a call without a kind from a
        // full registry.
        EXPECT_EQ(Register(args), kUndefined);
    }
    // Checks the whole table, since a slot wrongly taken would not show in the answer.
    for (u32 i = 0; i < registry->GetSlotCount(); ++i) EXPECT_EQ(registry->GetSlot(i)->kind, 0u) << i;
}

TEST_F(TouchRegions, SlotsAreTakenFirstFreeFirstAndAFullOrMissingRegistryAnswersMinusOne) {
    // Fills the table in order, each answer being the next index, so the following call finds no
    // free slot.
    for (i32 i = 0; i < i32(CTouchRegionRegistry::kSlots); ++i) ASSERT_EQ(Register("UInt(6)"), i);
    EXPECT_EQ(Register("UInt(6)"), -1) << "full";
    // Slot 17 lies in the middle of a full table, so getting 17 back shows that the search finds a
    // gap and does not just append.
    Run(movie, "CC.AS_UnregisterTouchEvent(Int(17))");
    EXPECT_EQ(Register("UInt(7)"), 17) << "the freed slot is the first free one";
    CTouchRegionRegistry::Destroy();
    EXPECT_EQ(Register("UInt(6)"), -1) << "no registry";
    // Destroy leaves the fixture's pointer stale, so it is set to a new registry before anything
    // uses it again.
    registry = CTouchRegionRegistry::Create();
}

TEST_F(TouchRegions, UnregisterFreesAValidSlotAndIgnoresEverythingElse) {
    // The values differ from those of a free slot, so the checks at the end can see that they were
    // reset.
    ASSERT_EQ(Register("UInt(1), Int(1), Int(2), true, rect(1, 2, 3, 4), cb('a')"), 0);
    // No argument, a negative index, an index past the table and a string. The string '0' is not
    // converted to slot 0, which would otherwise be freed here.
    for (const char* args : {"", "Int(-1)", "Int(60)", "'0'"}) {
        Run(movie, std::string("CC.AS_UnregisterTouchEvent(") + args + ")");
        EXPECT_EQ(registry->GetSlot(0)->kind, 1u) << args;
    }
    Run(movie, "CC.AS_UnregisterTouchEvent(Int(0))");
    const CTouchRegionRegistry::SSlot* s = registry->GetSlot(0);
    // Kind 0 is what marks a slot as free. Player and navigation go back to -1 and not 0, since 0
    // is a real player.
    EXPECT_EQ(s->kind, 0u);
    EXPECT_EQ(s->player, -1);
    EXPECT_EQ(s->movieId, 0u);
    EXPECT_EQ(s->navigation, -1);
    EXPECT_TRUE(s->callback.IsNull());
    EXPECT_FALSE(s->HasRegion());
    EXPECT_FLOAT_EQ(s->bottomRight[0], 0.0f);
}

// Each gesture kind over the region (100, 100)-(300, 300), the stage drawn
// one to one on the screen. The pass runs after the last touch frame.
TEST_F(TouchRegions, EachGestureKindGivesItsCodeCallAndEvent) {
    // One touch frame. Phase 0 is the touch beginning, 1 a move, 2 a finger held still and 3 the
    // lift. The first pair is where the finger is, and the second is where it went down.
    struct SStep {
        u32 phase;
        f32 x, y, sx, sy;
    };
    const SStep kTapIn[] = {{0, 150, 150, 150, 150}};
    const SStep kTapOut[] = {{0, 50, 150, 50, 150}};
    const SStep kHeld[] = {{0, 150, 150, 150, 150}, {2, 150, 150, 150, 150}};
    // From (150, 150) to (250, 120) is a movement of (100, -30), the two numbers the swipe closure
    // logs.
    const SStep kSwipe[] = {{0, 150, 150, 150, 150}, {1, 250, 120, 150, 150}, {3, 250, 120, 150, 150}};
    // Ends at x 350, past the region's right edge at 300, though it starts inside.
    const SStep kSwipeOut[] = {{0, 150, 150, 150, 150}, {1, 350, 150, 150, 150}, {3, 350, 150, 150, 150}};
    const SStep kStill[] = {{0, 150, 150, 150, 150}, {3, 150, 150, 150, 150}};
    // A drop is the reverse of a swipe out: the finger goes down at (50, 50), outside, and is
    // lifted inside.
    const SStep kDropIn[] = {{0, 50, 50, 50, 50}, {1, 150, 150, 50, 50}, {3, 150, 150, 50, 50}};
    const SStep kDropInside[] = {{0, 120, 120, 120, 120}, {1, 150, 150, 120, 120}, {3, 150, 150, 120, 120}};
    const SStep kDrag[] = {{0, 150, 150, 150, 150}, {1, 160, 145, 150, 150}};
    // Moves by (2, 1), under the 3 units a drag needs, while kDrag moves by (10, -5).
    const SStep kNudge[] = {{0, 150, 150, 150, 150}, {1, 152, 151, 150, 150}};
    const SStep kLeftRegion[] = {{0, 150, 150, 150, 150}, {1, 350, 150, 150, 150}};
    // answer is script text for what the closures return. code and option are what the pass must
    // set, and log and event are what it must call and post, with an empty string for nothing.
    struct SCase {
        const char* what;
        const char* args;
        std::vector<SStep> steps;
        const char* answer;
        u32 code, option;
        const char* log;
        const char* event;
    };
    // The step arrays differ in length, so each is copied into a vector to fit one field of the
    // table.
    auto v = [](const auto& a) { return std::vector<SStep>(std::begin(a), std::end(a)); };
    const std::string r = "rect(100, 100, 300, 300)";
    // For a swipe the sign of the answer picks the code: 0 gives 10, 1 gives 11 and -2 gives 9. A
    // poll uses the same 11 and 9 but sets nothing for 0. A navigation value changes the result
    // too: press 9 posts its event without one, but with 6 it sets code 14 and option 6 and posts
    // nothing.
    const SCase cases[] = {
        {"tap", "UInt(1), Int(-1), Int(4), cb('tap')", v(kTapIn), "0", 12, 4, "tap", ""},
        {"tap without a value", "UInt(1), cb('tap')", v(kTapIn), "0", 0, 0, "tap", ""},
        {"tap outside", "UInt(1), Int(-1), Int(4), cb('tap')", v(kTapOut), "0", 0, 0, "", ""},
        {"tap only as it begins", "UInt(1), Int(-1), Int(4), cb('tap')", v(kHeld), "0", 0, 0, "", ""},
        {"swipe answering 0", "UInt(2), cb('swipe')", v(kSwipe), "0", 10, 0, "swipe 100 -30", ""},
        {"swipe answering 1", "UInt(2), cb('swipe')", v(kSwipe), "1", 11, 0, "swipe 100 -30", ""},
        {"swipe answering -1", "UInt(2), cb('swipe')", v(kSwipe), "Int(-2)", 9, 0, "swipe 100 -30", ""},
        {"swipe without a callback", "UInt(2)", v(kSwipe), "0", 0, 0, "", ""},
        {"swipe out of the region", "UInt(2), cb('swipe')", v(kSwipeOut), "0", 0, 0, "", ""},
        {"swipe that did not move", "UInt(2), cb('swipe')", v(kStill), "0", 0, 0, "", ""},
        {"hold", "UInt(3), Int(-1), Int(4), cb('hold')", v(kHeld), "0", 0, 0, "hold", ""},
        {"drop", "UInt(4), Int(-1), Int(2), cb('drop')", v(kDropIn), "0", 13, 2, "drop", ""},
        {"drop that started inside", "UInt(4), Int(-1), Int(2), cb('drop')", v(kDropInside), "0", 0, 0, "", ""},
        {"press 5", "UInt(5), cb('p')", v(kTapIn), "0", 0, 0, "p", ""},
        {"press 6", "UInt(6), cb('p')", v(kTapIn), "0", 8, 0, "p", ""},
        {"press 7", "UInt(7)", v(kHeld), "0", 15, 0, "", ""},
        {"press 8", "UInt(8)", v(kTapIn), "0", 16, 0, "", ""},
        {"press 9", "UInt(9), cb('p')", v(kTapIn), "0", 0, 0, "p", "EVENT_UI_PAIRING_BUTTON_PRESSED"},
        {"press 14", "UInt(14)", v(kTapIn), "0", 0, 0, "", "EVENT_UI_QBTV_BUTTON_PRESSED"},
        {"press 15", "UInt(15)", v(kTapIn), "0", 0, 0, "", "EVENT_UI_REPLAY_BUTTON_PRESSED"},
        {"press with a value", "UInt(9), Int(-1), Int(6), cb('p')", v(kTapIn), "0", 14, 6, "p", ""},
        {"press that left the region", "UInt(6)", v(kLeftRegion), "0", 0, 0, "", ""},
        {"drag", "UInt(12), Int(-1), Int(3), cb('drag')", v(kDrag), "1", 10, 0, "drag 10 -5 3", ""},
        {"drag of less than 3 units", "UInt(12), Int(-1), Int(3), cb('drag')", v(kNudge), "0", 0, 0, "", ""},
        {"poll answering 1", "UInt(13), cb('poll')", {}, "1", 11, 0, "poll", ""},
        {"poll answering -1", "UInt(13), cb('poll')", {}, "-1", 9, 0, "poll", ""},
        {"poll answering 0", "UInt(13), cb('poll')", {}, "0", 0, 0, "poll", ""},
        {"the HUD's pause", "UInt(10), cb('pause')", v(kTapIn), "0", 0, 0, "", ""},
        {"an unknown kind", "UInt(11), cb('x')", v(kTapIn), "0", 0, 0, "", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        FreeAll();
        // The case before may have left its finger down, as kTapIn and kHeld do, and that touch
        // must not run on into this one.
        Lift();
        Lift();
        // The answer has to be set before the pass, because the closures are called during it. It
        // is evaluated as script, so "Int(-2)" arrives as a typed integer.
        Run(movie, std::string("answer = ") + c.answer);
        ASSERT_EQ(Register(std::string(c.args) + ", " + r), 0);
        // The pass runs once, after the last step, so it sees the touch in that phase. With kHeld
        // the beginning is already over, which is why a tap gives nothing there.
        for (const SStep& s : c.steps) Finger(s.phase, s.x, s.y, s.sx, s.sy);
        // Drops whatever was posted before the pass, so the check below sees the pass's own
        // events.
        events->Take();
        const SMenuInput in = Poll();
        EXPECT_EQ(in.code, c.code);
        EXPECT_EQ(in.option, c.option);
        EXPECT_EQ(Log(movie), c.log);
        EXPECT_EQ(events->Take(), c.event);
    }
}

TEST_F(TouchRegions, WithoutARegionAGestureMayHappenAnywhereButADropOrDragNever) {
    struct SCase {
        const char* args;
        u32 code;
        const char* log;
    };
    const SCase cases[] = {{"UInt(1), Int(-1), Int(5), cb('tap')", 12, "tap"},
                           {"UInt(6)", 8, ""},
                           {"UInt(4), Int(-1), Int(2), cb('drop')", 0, ""},
                           {"UInt(12), cb('drag')", 0, ""}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.args);
        FreeAll();
        Lift();
        ASSERT_EQ(Register(c.args), 0);
        Down(900, 600);
        // The finger moves by (50, 50), far more than a drag needs, so it is the lack of a region
        // that keeps the drag silent.
        Finger(1, 950, 650, 900, 600);
        // A match at position 0 means "starts with". The closing bracket matters: without it
        // "UInt(12)" would match as well.
        if (std::string(c.args).rfind("UInt(1)", 0) == 0) {
            Lift();
            Down(900, 600);  // a tap counts as the touch begins
        }
        EXPECT_EQ(Poll().code, c.code);
        EXPECT_EQ(Log(movie), c.log);
    }
}

TEST_F(TouchRegions, APressKeepsGivingItsCodeEveryFrameTheFingerStaysDown) {
    ASSERT_EQ(Register("UInt(6), rect(100, 100, 300, 300)"), 0);
    Down(150, 150);
    // The first pass sees the touch beginning and the next three see it held. Unlike a tap, a
    // press does not depend on the phase, short of the lift.
    for (u32 frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(Poll().code, 8u) << frame;
        Finger(2, 150, 150, 150, 150);
    }
    // The lift frame has the same position inside the region, so it is the phase that stops the
    // code and not the place.
    Finger(3, 150, 150, 150, 150);
    EXPECT_EQ(Poll().code, 0u) << "lifted";
    Lift();
    EXPECT_EQ(Poll().code, 0u);
}

// The entry the program registers itself (the credits' tap-anywhere back):
// no region and no closure, for any player and any movie's menu.
TEST_F(TouchRegions, AProgramEntryForAnyMovieTurnsATapAnywhereIntoBack) {
    FreeAll();
    // Registered directly and not through a movie's script. The player of -1 matches any player,
    // and the final true lets the entry count while another movie's menu is current.
    const i32 slot = registry->Register(CTouchRegionRegistry::kPressBack, -1, 0, -1, true);
    ASSERT_EQ(slot, 0);
    ASSERT_NE(Movie("Flash/Other.swf"), 0u);
    // Polling with this menu's data makes the other movie the current one, so the entry has to
    // work through its any-movie flag.
    CMenuScaleformData otherMenu;
    otherMenu.Bind("Flash/Other.swf", "");
    ASSERT_NE(otherMenu.GetMovieId(), 0u);
    ASSERT_NE(otherMenu.GetMovieId(), movie);
    Down(1200, 40);
    EXPECT_EQ(Poll(0, &otherMenu).code, u32(SMenuInput::kBack));
    Lift();
    registry->Unregister(slot);
    // The same touch again without the entry, to show that the code came from it and not from the
    // menu.
    Down(1200, 40);
    EXPECT_EQ(Poll(0, &otherMenu).code, 0u) << "gone with its entry";
    Lift();
    // A direct call answers -1 for the free kind, where the script callback answers undefined.
    EXPECT_EQ(registry->Register(CTouchRegionRegistry::kFree, -1, 0, -1, true), -1) << "no kind, no entry";
    for (u32 i = 0; i < CTouchRegionRegistry::kSlots; ++i)
        ASSERT_EQ(registry->Register(CTouchRegionRegistry::kPressBack, -1, 0, -1, true), i32(i));
    EXPECT_EQ(registry->Register(CTouchRegionRegistry::kPressBack, -1, 0, -1, true), -1) << "full";
}

TEST_F(TouchRegions, TheLastSlotThatSetsACodeWins) {
    ASSERT_EQ(Register("UInt(6), rect(100, 100, 300, 300)"), 0);
    ASSERT_EQ(Register("UInt(7), rect(100, 100, 300, 300)"), 1);
    Down(150, 150);
    // Both presses are triggered. Slot 0 sets 8, then slot 1 overwrites it with 15, so slot order
    // decides and not the kind.
    EXPECT_EQ(Poll().code, 15u);
    Run(movie, "CC.AS_UnregisterTouchEvent(Int(1))");
    // The finger was never lifted, and with slot 1 gone the 8 from slot 0 is left standing.
    EXPECT_EQ(Poll().code, 8u);
}

// The blocked rectangle (200, 0)-(400, 400) over the region (100, 100)-(300, 300).
TEST_F(TouchRegions, TheBlockedRectangleMasksTapsAndTheBlockablePressesOnly) {
    struct SCase {
        const char* args;
        f32 x, y;
        bool blocked;
        u32 code;
        const char* log;
    };
    // The point x 250 lies in both rectangles and x 150 in the region alone. Kinds 1, 5 and 8 are
    // masked, while 6 and 3 go through. Kind 5 sets no code even when open, so for it the empty
    // log is what shows the block.
    const SCase cases[] = {
        {"UInt(1), Int(-1), Int(1), cb('tap')", 250, 150, true, 0, ""},
        {"UInt(1), Int(-1), Int(1), cb('tap')", 150, 150, true, 12, "tap"},
        {"UInt(1), Int(-1), Int(1), cb('tap')", 250, 150, false, 12, "tap"},
        {"UInt(5), cb('p5')", 250, 150, true, 0, ""},
        {"UInt(8), cb('p8')", 250, 150, true, 0, ""},
        {"UInt(8), cb('p8')", 250, 150, false, 16, "p8"},
        {"UInt(6), cb('p6')", 250, 150, true, 8, "p6"},
        {"UInt(3), cb('hold')", 250, 150, true, 0, "hold"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.args) + (c.blocked ? " blocked" : " open") + " at " + std::to_string(c.x));
        FreeAll();
        Lift();
        // Each case sets or clears the rectangle itself, so the result does not hang on the order
        // of the cases.
        Run(movie, c.blocked ? "CC.AS_EnableBlockedTouchRegion(rect(200, 0, 400, 400))"
                             : "CC.AS_DisableBlockedTouchRegion()");
        EXPECT_EQ(registry->IsBlocked(), c.blocked);
        ASSERT_EQ(Register(std::string(c.args) + ", rect(100, 100, 300, 300)"), 0);
        Down(c.x, c.y);
        EXPECT_EQ(Poll().code, c.code);
        EXPECT_EQ(Log(movie), c.log);
    }
}

TEST_F(TouchRegions, OnlyTheCurrentMenusMovieIsTestedUnlessARegionIsForAnyMovie) {
    const u32 other = Movie("Flash/Other.swf");
    ASSERT_NE(other, 0u);
    // Bound by file name, it finds the id of the movie already loaded, which is what the pass
    // compares with a slot's movie.
    CMenuScaleformData current;
    current.Bind("Flash/Touch.swf", "");
    ASSERT_EQ(current.GetMovieId(), movie);
    struct SCase {
        u32 from;
        const char* args;
        bool withData;
        u32 code;
    };
    // With menu data, another movie's region counts just when its Boolean is true. Without data
    // there is no current movie to compare with, so the last case gives 8 with no flag at all.
    const SCase cases[] = {
        {movie, "UInt(6)", true, 8},        {other, "UInt(6)", true, 0},  {other, "UInt(6), true", true, 8},
        {other, "UInt(6), false", true, 0}, {other, "UInt(6)", false, 8},
    };
    // One touch serves all the cases, because a press goes on giving its code while the finger is
    // down.
    Down(150, 150);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.from == movie ? "current " : "other ") + c.args + (c.withData ? "" : " no data"));
        FreeAll();
        ASSERT_EQ(Register(std::string(c.args) + ", rect(100, 100, 300, 300)", c.from), 0);
        EXPECT_EQ(registry->GetSlot(0)->movieId, c.from);
        EXPECT_EQ(Poll(0, c.withData ? &current : nullptr).code, c.code);
    }
}

TEST_F(TouchRegions, ARegionForOnePlayerIsTriggeredOnlyByThatPlayersPass) {
    struct SCase {
        i32 regionPlayer, passPlayer;
        u32 code;
    };
    // A region player of -1 matches either pass. The player polled for does not choose the finger:
    // the pass for player 1 sees the same touch and gives 12 for {1, 1}.
    const SCase cases[] = {{1, 0, 0}, {1, 1, 12}, {0, 0, 12}, {0, 1, 0}, {-1, 0, 12}, {-1, 1, 12}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.regionPlayer) + " polled for " + std::to_string(c.passPlayer));
        FreeAll();
        // A tap counts just as the touch begins, so each case needs a new one.
        Lift();
        ASSERT_EQ(Register("UInt(1), Int(" + std::to_string(c.regionPlayer) + "), Int(0), rect(100, 100, 300, 300)"),
                  0);
        Down(150, 150);
        EXPECT_EQ(Poll(c.passPlayer).code, c.code);
    }
}

TEST_F(TouchRegions, WhileTheGameHasNoFocusTheSourceRunsNoPass) {
    ASSERT_EQ(Register("UInt(6), cb('p'), rect(100, 100, 300, 300)"), 0);
    Down(150, 150);
    Post("EVENT_GAME_LOST_FOCUS", 0);
    // Not even the closure may run without focus, which the empty log below checks.
    EXPECT_EQ(Poll().code, 0u);
    EXPECT_EQ(Log(movie), "");
    Post("EVENT_GAME_GAINED_FOCUS", 0);
    // The finger was down all along, so the press works again at once, with no new touch.
    EXPECT_EQ(Poll().code, 8u);
    EXPECT_EQ(Log(movie), "p");
}

TEST_F(TouchRegions, FreeingAMoviesRegionsLeavesTheOthers) {
    const u32 other = Movie("Flash/Other.swf");
    ASSERT_EQ(Register("UInt(6), cb('a')"), 0);
    ASSERT_EQ(Register("UInt(6), cb('b')", other), 1);
    ASSERT_EQ(Register("UInt(7)"), 2);
    // Goes by the movie that registered the slot, so it takes slots 0 and 2 and leaves slot 1
    // between them.
    registry->FreeMovieRegions(movie);
    EXPECT_EQ(registry->GetSlot(0)->kind, 0u);
    EXPECT_EQ(registry->GetSlot(1)->kind, 6u);
    EXPECT_EQ(registry->GetSlot(2)->kind, 0u);
    // The closure must go too, or the registry would keep a value that belongs to the movie.
    EXPECT_TRUE(registry->GetSlot(0)->callback.IsNull());
    EXPECT_EQ(Register("UInt(8)"), 0);
}

// However a movie goes, a press region it left would still give its code
// to a pass without a menu's movie.
TEST_F(TouchRegions, AMovieThatGoesLeavesNoRegionBehind) {
    // Both ways of unloading, by id and by file name, must free the regions.
    for (bool byFile : {false, true}) {
        SCOPED_TRACE(byFile ? "its file unloaded" : "unloaded");
        FreeAll();
        // Loaded again in each round, since the round before unloaded it.
        const u32 other = Movie("Flash/Other.swf");
        ASSERT_EQ(Register("UInt(6), cb('gone')", other), 0);
        ASSERT_EQ(Register("UInt(7)"), 1);
        Down(150, 150);
        // Polled without menu data, so both movies' presses count: slot 0 sets 8, then slot 1
        // replaces it with 15.
        EXPECT_EQ(Poll().code, 15u);
        if (byFile)
            EXPECT_TRUE(CScaleformManager::UnloadMoviesOfFile("Flash/Other.swf"));
        else
            EXPECT_TRUE(CScaleformManager::UnloadMovie(other));
        EXPECT_EQ(registry->GetSlot(0)->kind, 0u);
        EXPECT_TRUE(registry->GetSlot(0)->callback.IsNull());
        EXPECT_EQ(registry->GetSlot(1)->kind, 7u);
        // Getting slot 0 back shows that it can be used again, and not just that it no longer
        // triggers.
        ASSERT_EQ(Register("UInt(6)"), 0);
        Run(movie, "CC.AS_UnregisterTouchEvent(Int(1))");
        EXPECT_EQ(Poll().code, 8u);
        Lift();
    }
}

TEST_F(TouchRegions, TheHUDPassPressesThePauseAndTVButtonsOfItsMovie) {
    const u32 other = Movie("Flash/Other.swf");
    ASSERT_EQ(Register("UInt(10), cb('pause'), rect(100, 100, 300, 300)"), 0);
    ASSERT_EQ(Register("UInt(14), rect(100, 100, 300, 300)", other), 1);
    // A menu press at the same place. The HUD pass must leave it alone, so "menu" must not appear
    // in the log and code 8 must not be set.
    ASSERT_EQ(Register("UInt(6), cb('menu'), rect(100, 100, 300, 300)"), 2);
    struct SCase {
        u32 movieId;
        u32 code;
        const char* log;
        const char* event;
    };
    // A movie id limits the HUD pass to that movie's regions, while 0 lets both movies' count: the
    // last case gets the pause and the event together.
    const SCase cases[] = {{movie, 17, "pause", ""},
                           {other, 0, "", "EVENT_UI_QBTV_BUTTON_PRESSED"},
                           {0, 17, "pause", "EVENT_UI_QBTV_BUTTON_PRESSED"}};
    Down(150, 150);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.movieId);
        // A new input for each pass, so a code of 0 means that this pass set none.
        SMenuInput in;
        registry->HUDTouchPass(in, c.movieId);
        EXPECT_EQ(in.code, c.code);
        EXPECT_EQ(Log(movie), c.log);
        EXPECT_EQ(events->Take(), c.event);
    }
    Lift();
    SMenuInput in;
    registry->HUDTouchPass(in, 0);
    EXPECT_EQ(in.code, 0u) << "nothing held";
}

// A screen of its own size, so the movies' stages are scaled onto it.
class CScreen final : public IDisplayHost {
public:
    CScreen(u32 w, u32 h) : m_w(w), m_h(h) { DisplayHost::Install(this); }
    ~CScreen() override { DisplayHost::Remove(this); }
    bool HasMainView() override { return true; }
    // The GL and drawable calls do nothing or answer false. What these tests use are the size, the
    // orientation and the second-screen answers.
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    // Gives the same size whichever screen is asked for.
    bool GetFrameBufferDimensions(i32, u32& width, u32& height) override {
        width = m_w;
        height = m_h;
        return true;
    }
    i32 GetMainScreenIndex() override { return 0; }
    i32 GetExternalScreenIndex() override { return -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return orientation; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }

    // Public so that a test can change them between cases while the host stays installed.
    bool external = false;
    i32 orientation = Orientation::kLandscapeRight;

private:
    u32 m_w, m_h;
};

// The shell is given the function below, so a case sets the device through this variable. In the
// cases 1 is the tablet.
i32 g_idiom = 0;
i32 Idiom() { return g_idiom; }

// The stored visible stage is read again only when it lies across the
// device, and never on a tablet or with a second screen.
TEST_F(TouchRegions, TheVisibleStageIsReadAgainWhenItLiesAcrossTheDevice) {
    CScreen screen(1024, 768);
    SPlatformShell shell;
    shell.getUserInterfaceIdiom = &Idiom;
    Platform::SetShell(shell);
    struct SCase {
        const char* what;
        i32 orientation;
        bool external;
        i32 idiom;
        bool reread;
    };
    const SCase cases[] = {
        {"portrait, stored landscape", Orientation::kPortrait, false, 0, true},
        {"upside down, stored landscape", Orientation::kPortraitUpsideDown, false, 0, true},
        {"landscape, stored landscape", Orientation::kLandscapeLeft, false, 0, false},
        {"a second screen", Orientation::kPortrait, true, 0, false},
        {"a tablet", Orientation::kPortrait, false, 1, false},
    };
    m_opener->files["Flash/Turn.swf"] = flashtest::MakeMovie(kScript, 1280, 720);
    FlashKit::Ptr<FlashKit::MovieDef> def =
        FlashKit::Ptr<FlashKit::MovieDef>::Adopt(m_loader->CreateMovie("Flash/Turn.swf"));
    ASSERT_TRUE(def);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance for each case, so that each starts from a stage stored in landscape and
        // not from one already read again.
        FlashKit::Ptr<FlashKit::Movie> m =
            FlashKit::Ptr<FlashKit::Movie>::Adopt(def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true));
        // This mode fills the viewport and crops the rest. The scale is the larger of 1024 / 1280
        // = 0.8 and 768 / 720 = 1.067, so 1024 / 1.067 = 960 units of the width are visible.
        m->SetViewScaleMode(FlashKit::kScale_NoBorder);
        FlashKit::Viewport vp;
        vp.iWidth = vp.iBufferWidth = 1024;
        vp.iHeight = vp.iBufferHeight = 768;
        m->SetViewport(vp);
        // The visible stage is stored as the movie is added, so the landscape viewport has to be
        // set before this.
        const u32 id = CScaleformManager::AddMovie(m.Get());
        ASSERT_EQ(CScaleformManager::GetVisibleStageWidth(id), 960u);
        // The device turned upright.
        std::swap(vp.iWidth, vp.iHeight);
        std::swap(vp.iBufferWidth, vp.iBufferHeight);
        m->SetViewport(vp);
        // The viewport is upright in every case, yet the landscape one must keep 960. The decision
        // follows the device's orientation and not the movie's viewport.
        screen.orientation = c.orientation;
        screen.external = c.external;
        g_idiom = c.idiom;
        CScaleformManager::RefreshStageSize(id);
        const bool reread = CScaleformManager::GetVisibleStageWidth(id) != 960u;
        EXPECT_EQ(reread, c.reread) << CScaleformManager::GetVisibleStageWidth(id) << " x "
                                    << CScaleformManager::GetVisibleStageHeight(id);
        if (c.reread) {
            EXPECT_LT(CScaleformManager::GetVisibleStageWidth(id), CScaleformManager::GetVisibleStageHeight(id));
        }
        // The authored size must stay the same whether or not the visible one was read again.
        EXPECT_EQ(CScaleformManager::GetAuthoredStageWidth(id), 1280u);
        CScaleformManager::RemoveMovie(id);
    }
    EXPECT_EQ(CScaleformManager::GetVisibleStageWidth(9999), 0u) << "an unknown id";
    // The shell is global, so the one with the test's idiom function is replaced before the next
    // test.
    Platform::SetShell(SPlatformShell{});
}

// A 1280 x 720 movie shown on a 1024 x 768 screen shows 960 x 720 of its
// stage: stage x 160 is the screen's left edge and 1120 its right.
TEST_F(TouchRegions, RegionsAreTurnedFromTheStageToScreenPixelsAndSwipesBack) {
    CScreen screen(1024, 768);
    m_opener->files["Flash/Wide.swf"] = flashtest::MakeMovie(kScript, 1280, 720);
    FlashKit::Ptr<FlashKit::MovieDef> def =
        FlashKit::Ptr<FlashKit::MovieDef>::Adopt(m_loader->CreateMovie("Flash/Wide.swf"));
    ASSERT_TRUE(def);
    FlashKit::Ptr<FlashKit::Movie> wide =
        FlashKit::Ptr<FlashKit::Movie>::Adopt(def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true));
    ASSERT_TRUE(wide);
    wide->SetViewScaleMode(FlashKit::kScale_NoBorder);
    FlashKit::Viewport vp;
    vp.iWidth = vp.iBufferWidth = 1024;
    vp.iHeight = vp.iBufferHeight = 768;
    wide->SetViewport(vp);
    const u32 id = CScaleformManager::AddMovie(wide.Get());
    // This movie was created by hand, so it needs the common callbacks before its script can
    // register anything.
    InstallCommonCallbacks(id);
    EXPECT_EQ(CScaleformManager::GetAuthoredStageWidth(id), 1280u);
    EXPECT_EQ(CScaleformManager::GetVisibleStageWidth(id), 960u);
    EXPECT_EQ(CScaleformManager::GetVisibleStageHeight(id), 720u);

    // The scale is 768 / 720 = 16 / 15 and the left edge is stage x 160. The right edge becomes
    // (1120 - 160) * 16 / 15 = 1024 and the bottom 720 * 16 / 15 = 768, so the region covers the
    // whole screen.
    ASSERT_EQ(Register("UInt(2), cb('swipe'), rect(160, 0, 1120, 720)", id), 0);
    const CTouchRegionRegistry::SSlot* s = registry->GetSlot(0);
    EXPECT_NEAR(s->topLeft[0], 0.0f, 1e-3);
    EXPECT_NEAR(s->topLeft[1], 0.0f, 1e-3);
    EXPECT_NEAR(s->bottomRight[0], 1024.0f, 1e-3);
    EXPECT_NEAR(s->bottomRight[1], 768.0f, 1e-3);
    // A swipe of 512 x 384 screen pixels is 480 x 360 stage units.
    Down(100, 100);
    // The pixels are turned back before the closure is called: 512 * 15 / 16 = 480 and 384 * 15 /
    // 16 = 360.
    Finger(1, 612, 484, 100, 100);
    Finger(3, 612, 484, 100, 100);
    EXPECT_EQ(Poll().code, 10u);
    EXPECT_EQ(Log(id), "swipe 480 360");

    // The blocked rectangle is tested in the same screen pixels.
    FreeAll();
    Lift();
    Lift();
    // Stage x 160 to 640 is screen x 0 to 512, the left half.
    Run(id, "CC.AS_EnableBlockedTouchRegion(rect(160, 0, 640, 720))");
    // This tap has no closure, so its code comes from the navigation value alone.
    ASSERT_EQ(Register("UInt(1), Int(-1), Int(2), rect(160, 0, 1120, 720)", id), 0);
    // Tested as pixels, 600 is past 512. Compared with the unconverted edge of 640 it would
    // wrongly count as blocked.
    Down(600, 100);  // stage x 722.5: outside the blocked half
    EXPECT_EQ(Poll().code, 12u);
    Lift();
    Down(400, 100);  // stage x 535: inside it
    EXPECT_EQ(Poll().code, 0u);
    FreeAll();
    CScaleformManager::RemoveMovie(id);
}

}  // namespace

namespace {

// The shipped HUD movie in the HUD's movie layer: a pause region that
// movie registers is its pause button; another movie's is not.
TEST_F(TouchRegions, APauseRegionOfTheHUDMovieIsItsPauseButton) {
    std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/flash_stage/flash/output/hud.swf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened reads as an empty string, so a missing movie is reported here
    // and not as a failed load further down.
    ASSERT_FALSE(bytes.empty()) << "the build writes the HUD movie";
    // The movie is copied to where the layer will look for it. The layer is then asked for it
    // under a path in mixed case.
    WriteFile("flash/output/hud.swf", bytes);
    CHUDFlashMovieLayer layer;
    const u32 handle = layer.Load("Flash/Output/HUD.swf");
    ASSERT_NE(handle, 0u);
    layer.InstallCommonCallbacks(handle);
    const u32 id = layer.GetRegisteredId();
    ASSERT_NE(id, 0u);
    FlashKit::Movie* hud = layer.GetMovie(handle);
    const Value kind = Value::UInt(CTouchRegionRegistry::kHUDPause);
    Value slot;
    // Called from outside by its full path with a single argument, the kind. With no region given,
    // a finger anywhere on the screen presses the pause.
    ASSERT_TRUE(hud->Invoke("tdg.common.callbacks.CommonCallbacks.AS_RegisterTouchEvent", &slot, &kind, 1));
    ASSERT_EQ(slot.GetInt(), 0);
    // The same kind registered by another movie, also without a region. The same finger would
    // trigger it too if the layer did not go by its own movie's id.
    ASSERT_EQ(Register("UInt(10)"), 1) << "the front end's movie";

    EXPECT_EQ(layer.TakeTriggeredAction(handle), 0u) << "no finger down";
    Down(150, 150);
    EXPECT_EQ(layer.TakeTriggeredAction(handle), IHUDMovieLayer::kPauseAction);
    Finger(2, 150, 150, 150, 150);
    EXPECT_EQ(layer.TakeTriggeredAction(handle), IHUDMovieLayer::kPauseAction) << "while held";
    // The slot the registration answered is handed back as the argument. The finger stays down, so
    // the next check fails if slot 1 counts for the HUD.
    hud->Invoke("tdg.common.callbacks.CommonCallbacks.AS_UnregisterTouchEvent", nullptr, &slot, 1);
    EXPECT_EQ(layer.TakeTriggeredAction(handle), 0u) << "only the front end's region is left";

    // Registered again, so that there is a region left for the release to free.
    ASSERT_TRUE(hud->Invoke("tdg.common.callbacks.CommonCallbacks.AS_RegisterTouchEvent", &slot, &kind, 1));
    ASSERT_EQ(slot.GetInt(), 0);
    layer.Release(handle, "Flash/Output/HUD.swf");
    EXPECT_EQ(registry->GetSlot(0)->kind, 0u) << "the HUD's regions go with its movie";
    EXPECT_EQ(registry->GetSlot(1)->kind, 10u);
    slot.Release();
}

// The HUD movie loaded, given its common callbacks and its touch menu shown
// as the HUD system does, with the game's movie host on a 4:3 screen: the
// movie shows 960 x 720 of its 1280 x 720 stage, and the regions its touch
// menu registers lie where the screen shows them, for the menu pass and
// for the HUD's own pause pass.
TEST_F(TouchRegions, TheHUDMoviesRegionsLieWhereTheGamesScreenShowsThem) {
    CScreen screen(1024, 768);
    // The test's usual script with a function added, so the regions are registered when the menu
    // is shown and not when the movie loads.
    const std::string script = std::string(kScript) +
                               "root.showTouchMenu = function () {\n"
                               "  root.tap = CC.AS_RegisterTouchEvent(UInt(1), rect(160, 0, 640, 720), cb('tap'));\n"
                               "  root.pause = CC.AS_RegisterTouchEvent(UInt(10), rect(1000, 0, 1120, 120));\n"
                               "};\n";
    const std::vector<u8> bytes = flashtest::MakeMovie(script, 1280, 720);
    WriteFile("flash/output/hud.swf", std::string(bytes.begin(), bytes.end()));
    // The host from the fixture's set-up is kept so that it can be put back at the end.
    IGameHost* const booted = GameHost::Get();
    CStandInGameHost host;
    // The viewport has to be set before the movie is loaded, since the regions are converted by
    // what the movie then shows.
    host.GetFlashManager()->SetViewport(1024, 768);
    GameHost::Set(&host);
    {
        CHUDFlashMovieLayer layer;
        const u32 handle = layer.Load("Flash/Output/HUD.swf");
        ASSERT_NE(handle, 0u);
        layer.InstallCommonCallbacks(handle);
        ASSERT_TRUE(layer.Invoke(handle, "_root.showTouchMenu"));
        const u32 id = layer.GetRegisteredId();
        EXPECT_EQ(CScaleformManager::GetVisibleStageWidth(id), 960u);
        EXPECT_EQ(CScaleformManager::GetVisibleStageHeight(id), 720u);
        // The script kept the two answers, so this shows that both registrations went through and
        // which slots they took.
        EXPECT_EQ(Run(id, "root.tap + ',' + root.pause").GetString(), std::string("0,1"));
        struct SCase {
            u32 slot;
            f32 left, top, right, bottom;
        };
        // With the scale of 16 / 15 and the left edge at stage x 160, the tap's right edge is (640
        // - 160) * 16 / 15 = 512. The pause starts at (1000 - 160) * 16 / 15 = 896 and ends at 120
        // * 16 / 15 = 128 down.
        const SCase cases[] = {{0, 0, 0, 512, 768}, {1, 896, 0, 1024, 128}};
        for (const SCase& c : cases) {
            const CTouchRegionRegistry::SSlot* s = registry->GetSlot(c.slot);
            ASSERT_TRUE(s && s->HasRegion());
            EXPECT_EQ(s->movieId, id);
            EXPECT_NEAR(s->topLeft[0], c.left, 1e-3) << c.slot;
            EXPECT_NEAR(s->topLeft[1], c.top, 1e-3) << c.slot;
            EXPECT_NEAR(s->bottomRight[0], c.right, 1e-3) << c.slot;
            EXPECT_NEAR(s->bottomRight[1], c.bottom, 1e-3) << c.slot;
        }
        Down(100, 300);  // stage x 253.75: inside the tap region
        // The tap was registered without a navigation value, so it calls its closure and sets no
        // code.
        EXPECT_EQ(Poll().code, 0u);
        EXPECT_EQ(Log(id), "tap");
        // The finger is still down at x 100, far left of the pause button's 896, and the pause
        // pass does not react to the tap region.
        EXPECT_EQ(layer.TakeTriggeredAction(handle), 0u);
        Lift();
        Down(1000, 50);  // stage x 1097.5, y 46.9: the pause button
        EXPECT_EQ(layer.TakeTriggeredAction(handle), IHUDMovieLayer::kPauseAction);
        Lift();
        layer.Release(handle, "Flash/Output/HUD.swf");
        EXPECT_EQ(registry->GetSlot(0)->kind, 0u) << "the HUD's regions go with its movie";
    }
    GameHost::Set(booted);
}

}  // namespace
