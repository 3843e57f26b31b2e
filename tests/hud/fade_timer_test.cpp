// The fade timer's advance in every state.
#include "hud/hud_fade_timer.h"

#include <gtest/gtest.h>

// Steps a fade timer by hand and checks its value, state and elapsed time. The tests write the
// state, next state and duration straight into the fields and pass frame times to Update, so no
// clock is involved. A completed fade rests at exactly 0 or 1, moves to the next state and
// remembers the state it left. State -2 means never shown and -1 hidden, and both count as off
// screen.
TEST(HUDFadeTimer, StartsNeverShownAndOffScreen) {
    CHUDFadeTimer t;
    EXPECT_EQ(t.m_iState, -2);
    EXPECT_EQ(t.m_iNextState, -2);
    EXPECT_FALSE(t.IsOnScreen());
    t.Update(1.0f);
    EXPECT_EQ(t.m_fValue, 0.0f) << "never shown: nothing moves";
    t.m_iState = CHUDFadeTimer::kHidden;
    EXPECT_FALSE(t.IsOnScreen());
    for (i32 s = 0; s <= 5; ++s) {
        t.m_iState = s;
        EXPECT_TRUE(t.IsOnScreen()) << s;
    }
}

TEST(HUDFadeTimer, AFadeInWithoutDurationCompletesInTheFirstStep) {
    for (i32 state : {2, 5}) {
        CHUDFadeTimer t;
        t.m_iState = state;
        t.m_iNextState = CHUDFadeTimer::kSettled;
        // With no duration the first step is already past the end, so the value must be exactly 1
        // and not the result of dividing by zero.
        t.m_fDuration = 0.0f;
        t.Update(0.016f);
        EXPECT_EQ(t.m_fValue, 1.0f) << state;
        EXPECT_EQ(t.m_iState, 3) << state;
        EXPECT_EQ(t.m_iPreviousState, state);
        EXPECT_EQ(t.m_iNextState, -2);
        EXPECT_EQ(t.m_fElapsed, 0.0f);
    }
}

TEST(HUDFadeTimer, AFadeOutStepsDownAndSwitchesOnTheThirdStep) {
    CHUDFadeTimer t;
    t.m_iState = CHUDFadeTimer::kFadingOut;
    t.m_iNextState = CHUDFadeTimer::kHidden;
    t.m_fDuration = 0.5f;
    t.Update(0.2f);
    EXPECT_EQ(t.m_fValue, 1.0f - 0.2f / 0.5f);
    EXPECT_EQ(t.m_iState, 4);
    t.Update(0.2f);
    // Repeats the sum 0.2 + 0.2 in float so that the exact comparison holds; about 0.2 remains.
    // The third step brings the elapsed time to 0.6 of 0.5, which unclamped would give about -0.2.
    EXPECT_EQ(t.m_fValue, 1.0f - (0.2f + 0.2f) / 0.5f);
    t.Update(0.2f);
    EXPECT_EQ(t.m_fValue, 0.0f) << "overshoot rests at exactly 0";
    EXPECT_EQ(t.m_iState, -1);
    EXPECT_EQ(t.m_iPreviousState, 4);
    EXPECT_EQ(t.m_fElapsed, 0.0f);
}

TEST(HUDFadeTimer, ACompletedFadeWithoutNextStateLeavesItNeverShown) {
    CHUDFadeTimer in;
    in.m_iState = CHUDFadeTimer::kFadingIn;
    // No next state is set, so it keeps its initial -2 and completion leads there, although the
    // value has reached 1.
    in.m_fDuration = 0.1f;
    in.Update(0.25f);
    EXPECT_EQ(in.m_iState, -2);
    EXPECT_EQ(in.m_fValue, 1.0f);
    CHUDFadeTimer out;
    out.m_iState = CHUDFadeTimer::kFadingOut;
    out.m_fDuration = 0.0f;
    // Zero time over zero duration would be 0/0, which is NaN in float arithmetic and must not
    // reach the value.
    out.Update(0.0f);
    EXPECT_EQ(out.m_iState, -2);
    EXPECT_EQ(out.m_fValue, 0.0f);
}

TEST(HUDFadeTimer, SteadyStatesHoldTheirValues) {
    const struct {
        i32 state;
        f32 value;
        f32 elapsed;
    } cases[] = {{-1, 0.0f, 0.0f}, {0, 1.0f, 0.0f}, {3, 1.0f, 0.75f}};
    for (const auto& c : cases) {
        CHUDFadeTimer t;
        t.m_iState = c.state;
        t.m_fDuration = 0.75f;
        // The starting 0.5 and 0.3 match no expected result, so each row shows that Update writes
        // both fields.
        t.m_fValue = 0.5f;
        t.m_fElapsed = 0.3f;
        t.Update(0.1f);
        EXPECT_EQ(t.m_fValue, c.value) << c.state;
        EXPECT_EQ(t.m_fElapsed, c.elapsed) << c.state;
    }
    CHUDFadeTimer frozen;
    frozen.m_iState = CHUDFadeTimer::kFrozen;
    frozen.m_fValue = 0.4f;
    frozen.m_fElapsed = 0.2f;
    // Fifty seconds in total, far more than a fade needs, must leave a frozen timer exactly where
    // it was.
    for (int i = 0; i < 100; ++i) frozen.Update(0.5f);
    EXPECT_EQ(frozen.m_fValue, 0.4f);
    EXPECT_EQ(frozen.m_fElapsed, 0.2f);
}

TEST(HUDFadeTimer, AFadeInRisesByTheFrameTimes) {
    CHUDFadeTimer t;
    t.m_iState = CHUDFadeTimer::kFadingIn;
    t.m_iNextState = CHUDFadeTimer::kShown;
    t.m_fDuration = 1.0f;
    t.Update(0.25f);
    EXPECT_FLOAT_EQ(t.m_fValue, 0.25f);
    t.Update(0.5f);
    EXPECT_FLOAT_EQ(t.m_fValue, 0.75f);
    EXPECT_EQ(t.m_iState, 2);
    // The elapsed time reaches 1.25 of 1.0, and the value is held at exactly 1.
    t.Update(0.5f);
    EXPECT_EQ(t.m_fValue, 1.0f);
    EXPECT_EQ(t.m_iState, 0);
    EXPECT_EQ(t.m_fScale, 1.0f) << "the owner's fields are left alone";
    EXPECT_EQ(t.m_fBase, 1.0f);
}
