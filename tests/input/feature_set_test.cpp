/*
 * Tests button flags, the setup of a feature set and touch queries on hand-filled values. Button
 * flags follow from the current value and from whether the button was held before, so an edge
 * shows in one update while the held bit lasts. Init takes the array counts, and the test reads
 * back sizes and starting values. Touch slots are filled directly and then queried, which shows
 * how slot limits, rectangles and thresholds decide the answer.
 */
#include "input/control_map.h"
#include "input/feature_set.h"
#include "input_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ButtonRule, EdgesFollowTheValueAndTheHeldBitBefore) {
    const f32 nan = std::nanf("");
    struct {
        f32 value;
        // Passed to ApplyRule apart from the flags. With a button held before, a value of 1 drops
        // PRESSED and keeps HELD, while 0 leaves RELEASED alone. NaN acts like 0 in both held
        // states.
        bool heldBefore;
        u8 flagsBefore;
        u8 expected;
    } cases[] = {
        {1.0f, false, 0, BUTTON_PRESSED | BUTTON_HELD},
        {1.0f, true, BUTTON_HELD | BUTTON_PRESSED, BUTTON_HELD},
        {0.5f, false, BUTTON_RELEASED, BUTTON_PRESSED | BUTTON_HELD},
        {0.0f, true, BUTTON_HELD, BUTTON_RELEASED},
        {0.0f, false, BUTTON_RELEASED, 0},
        {-1.0f, true, BUTTON_HELD, BUTTON_RELEASED},
        {nan, true, BUTTON_HELD, BUTTON_RELEASED},
        {nan, false, 0, 0},
        // Bits 3-7 ride along untouched.
        {1.0f, false, 0xF8, 0xF8 | BUTTON_PRESSED | BUTTON_HELD},
        {0.0f, true, 0xA8 | BUTTON_HELD, 0xA8 | BUTTON_RELEASED},
    };
    for (const auto& c : cases) {
        SButton b;
        b.m_uFlags = c.flagsBefore;
        b.m_fValue = c.value;
        b.ApplyRule(c.heldBefore);
        EXPECT_EQ(b.m_uFlags, c.expected) << "value " << c.value << " held " << c.heldBefore;
        if (!std::isnan(c.value)) {
            EXPECT_EQ(b.m_fValue, c.value);
        }
    }
}

TEST(ButtonRule, AValueHeldForTwoFramesPressesOnlyInTheFirst) {
    SButton b;
    // Set gets only the value, so the earlier held state has to come from the button itself.
    b.Set(1.0f);
    EXPECT_TRUE(b.IsPressed());
    b.Set(1.0f);
    EXPECT_FALSE(b.IsPressed());
    EXPECT_TRUE(b.IsHeld());
    b.Set(0.0f);
    EXPECT_TRUE(b.IsReleased());
    EXPECT_FALSE(b.IsHeld());
}

using FeatureSetInit = InputFixture;

TEST_F(FeatureSetInit, ArraysHoldTheirCountsAndInitialValues) {
    CFeatureSet set;
    set.Init(3, 2, 1, 1, 1, 1, 1, 1);
    EXPECT_TRUE(set.IsInitialised());
    EXPECT_EQ(set.m_aButtons.Count(), 3u);
    EXPECT_EQ(set.m_aSticks.Count(), 2u);
    EXPECT_EQ(set.m_aTouchScreens.Count(), 1u);
    EXPECT_EQ(set.m_aTouchScreens[0].m_uTouchCount, 10u);
    EXPECT_EQ(set.m_aTouchScreens[0].m_a.w, 1.0f);
    EXPECT_EQ(set.m_aRotations[0].w, 1.0f);
    EXPECT_EQ(set.m_aTransforms[0].m_afMatrix[0], 1.0f);
    EXPECT_EQ(set.m_aTransforms[0].m_afMatrix[1], 0.0f);
    EXPECT_EQ(set.m_aTransforms[0].m_afMatrix[15], 1.0f);
    EXPECT_EQ(set.m_aAudioStreams[0].m_uConsumerCount, 0u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(set.m_aButtons[i].m_uFlags, 0);
    CFeatureSet empty;
    // The counts after the fourth may be left out. A button count of zero leaves that array
    // without storage, hence the null Data().
    empty.Init(0, 0, 0, 0);
    EXPECT_EQ(empty.m_aButtons.Data(), nullptr);
}

namespace {
STouchScreen ScreenWith(u32 slot, SVec4 start, SVec4 current, u8 flags, f32 held = 0.0f) {
    STouchScreen s;
    s.m_aTouches[slot].m_start = start;
    s.m_aTouches[slot].m_current = current;
    s.m_aTouches[slot].m_uFlags = flags;
    s.m_aTouches[slot].m_fHeldTime = held;
    return s;
}
}  // namespace

TEST(TouchGestures, QueriesExamineTheFirstSlotsStrictlyInside) {
    const SVec4 lo = Point4(0, 0), hi = Point4(100, 100);
    // A release is told by a clear down bit on a touch that was still updated.
    const u8 down = TOUCH_DOWN | TOUCH_UPDATED, released = TOUCH_UPDATED;

    STouchScreen tap = ScreenWith(2, Point4(10, 10), Point4(12, 12), released, 0.1f);
    EXPECT_TRUE(tap.TappedInRect(3, lo, hi));
    EXPECT_FALSE(tap.TappedInRect(2, lo, hi));  // slot 2 not examined
    EXPECT_TRUE(tap.AnyTouchReleased(10));
    EXPECT_FALSE(tap.AnyTouchReleased(0));
    EXPECT_TRUE(tap.TouchReleasedInRect(10, lo, hi));
    EXPECT_FALSE(tap.AnyTouchStarted(10));  // held 0.1 s

    STouchScreen edge = ScreenWith(0, Point4(0, 50), Point4(0, 50), released);
    EXPECT_FALSE(edge.TappedInRect(10, lo, hi));  // on the border is not inside

    STouchScreen start = ScreenWith(0, Point4(5, 5), Point4(5, 5), down, 0.0f);
    EXPECT_TRUE(start.AnyTouchStarted(1));
    EXPECT_TRUE(start.TouchStartedInRect(1, lo, hi));

    // Starts inside at x = 50 and is now at 150, past the right edge at 100, with the touch still
    // down.
    STouchScreen left = ScreenWith(1, Point4(50, 50), Point4(150, 50), down, 0.2f);
    EXPECT_TRUE(left.TouchLeftRect(10, lo, hi));
    SVec4 v;
    // The length is compared squared: 0.02 gives 0.0004, above the 0.0001 limit, while 0.005 gives
    // 0.000025.
    left.m_aTouches[1].m_movement = SVec4{0.02f, 0, 0, 1};
    EXPECT_TRUE(left.GetTouchMovement(10, v));
    EXPECT_FLOAT_EQ(v.x, 0.02f);
    left.m_aTouches[1].m_movement = SVec4{0.005f, 0, 0, 1};
    EXPECT_FALSE(left.GetTouchMovement(10, v));  // below 0.0001 squared

    STouchScreen swipe = ScreenWith(0, Point4(10, 10), Point4(90, 10), released, 0.1f);
    // 3.1 squared is 9.61, just over the limit of 9.0.
    swipe.m_aTouches[0].m_swipeVelocity = SVec4{3.1f, 0, 0, 1};
    EXPECT_TRUE(swipe.GetSwipeInRect(10, lo, hi, v));
    swipe.m_aTouches[0].m_swipeVelocity = SVec4{3.0f, 0, 0, 1};
    EXPECT_FALSE(swipe.GetSwipeInRect(10, lo, hi, v));  // 9.0 is not above 9.0

    // The released touch is still in slot 0, but the screen's own count of 0 wins over the 10
    // asked for.
    swipe.m_uTouchCount = 0;
    EXPECT_FALSE(swipe.AnyTouchReleased(10));
}
