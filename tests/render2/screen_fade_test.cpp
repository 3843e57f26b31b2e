/*
 * Drives a screen fade by hand with chosen time steps and checks its alpha and state after each,
 * without a render system. A fade waits out its delay at alpha 0, moves to its target, holds for
 * three updates and is then finished. One asked to return goes on with a second leg and ends idle.
 */
#include "render/fade/screen_fade.h"

#include <gtest/gtest.h>

namespace {
const f32 kBlack[4] = {0, 0, 0, 1};
}

TEST(ScreenFade, FadeOutWithDelay) {
    CScreenFade fade;
    fade.FadeOut(1.0f, kBlack, 0.5f, false);
    EXPECT_TRUE(fade.IsFading());
    // (time after the update, expected alpha)
    const struct {
        f32 t, alpha;
    } steps[] = {{0.25f, 0.0f}, {0.5f, 0.0f}, {0.75f, 0.25f}, {1.0f, 0.5f}, {1.25f, 0.75f}, {1.5f, 1.0f}};
    f32 now = 0;
    for (const auto& s : steps) {
        // Update takes the time passed since the last call, not the total. At 0.75 s the fade is
        // 0.25 s past its delay, a quarter of its one second.
        fade.Update(s.t - now);
        now = s.t;
        EXPECT_NEAR(fade.GetAlpha(), s.alpha, 1e-5f) << "at " << s.t;
    }
    EXPECT_EQ(fade.GetState(), u32(FADE_HOLDING));
    // Three updates of hold, then finished with the screen covered.
    for (int i = 0; i < 2; ++i) {
        fade.Update(0.1f);
        EXPECT_EQ(fade.GetState(), u32(FADE_HOLDING));
        EXPECT_TRUE(fade.IsFading());
    }
    fade.Update(0.1f);
    EXPECT_TRUE(fade.IsFinished());
    EXPECT_FALSE(fade.IsFading());
    // Without a return leg further updates change nothing, so the screen stays covered.
    fade.Update(0.1f);
    EXPECT_TRUE(fade.IsFinished());
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 1.0f);
}

TEST(ScreenFade, ThereAndBackEndsIdle) {
    CScreenFade fade;
    // The duration covers both legs, one second each.
    fade.FadeOut(2.0f, kBlack, 0.0f, true);
    fade.Update(0.5f);
    EXPECT_NEAR(fade.GetAlpha(), 0.5f, 1e-5f);  // outward leg is 1 s
    fade.Update(0.5f);
    EXPECT_EQ(fade.GetState(), u32(FADE_HOLDING));
    for (int i = 0; i < 3; ++i)
        fade.Update(0.1f);
    EXPECT_EQ(fade.GetState(), u32(FADE_FINISHED));
    EXPECT_TRUE(fade.IsFinished());  // the outward leg is done
    fade.Update(0.1f);  // the return leg starts, no delay
    EXPECT_EQ(fade.GetState(), u32(FADE_FADING));
    EXPECT_EQ(fade.GetReturnMode(), u32(FADE_RETURN));
    fade.Update(0.5f);
    EXPECT_NEAR(fade.GetAlpha(), 0.5f, 1e-5f);
    fade.Update(0.5f);
    EXPECT_NEAR(fade.GetAlpha(), 0.0f, 1e-5f);
    for (int i = 0; i < 3; ++i)
        fade.Update(0.1f);
    EXPECT_EQ(fade.GetState(), u32(FADE_FINISHED));
    EXPECT_FALSE(fade.IsFinished());  // on the return leg
    fade.Update(0.1f);
    EXPECT_EQ(fade.GetState(), u32(FADE_IDLE));
    EXPECT_FALSE(fade.IsFinished());
}

TEST(ScreenFade, ZeroDurationJumpsAtTheEndOfTheDelay) {
    CScreenFade fade;
    fade.FadeTo(0.0f, kBlack, 0.8f, 0.3f, false);
    fade.Update(0.2f);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
    // The total of 0.4 s passes the 0.3 s delay, and with no duration the target is reached in
    // that same update.
    fade.Update(0.2f);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.8f);
    EXPECT_EQ(fade.GetState(), u32(FADE_HOLDING));
}

TEST(ScreenFade, AlphaIsZeroDuringTheDelayWhateverTheStart) {
    CScreenFade fade;
    fade.FadeTo(0.0f, kBlack, 1.0f, 0.0f, false);
    // With neither duration nor delay the alpha is set by the call itself, before any update.
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 1.0f);
    fade.FadeIn(1.0f, kBlack, 1.0f, false);  // starts from alpha 1
    fade.Update(0.5f);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
    // The first half of this step ends the delay and the rest already counts towards the fade.
    fade.Update(1.0f);  // half way back down
    EXPECT_NEAR(fade.GetAlpha(), 0.5f, 1e-5f);
}
