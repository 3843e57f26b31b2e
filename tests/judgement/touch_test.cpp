// Touch play through the shipped touch logic: taps, wrong taps and swipes.
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

namespace Judgement {
namespace {

using Events = std::vector<std::string>;
constexpr u32 kTouchLane0 = 562;  // expert touch lanes 0-3: 562 to 565
// A flag on the gem, passed to Gem as its last argument; the player's own swipes come separately,
// in swipeLeftMask.
constexpr u32 kSwipeLeft = 1u << 15;

u32 Count(const Events& e, const char* name) { return u32(std::count(e.begin(), e.end(), name)); }

class TouchPlayJudgement : public JudgementTest {
protected:
    void SetUp() override {
        JudgementTest::SetUp();
        TouchPlay::SetActive(true);
    }
    void LoadWith(const GemRecord& g) {
        chart.Add(g);
        Load(chart);
        UseShippedLogic("guitar_touch_logic.xml");
    }
    // In the three masks bit n stands for lane n, so 0b100 is lane 2. Holding is kept apart from
    // tapping, so a finger can rest on a lane in a frame without a new tap, as in the swipe test.
    static SGuitarPlayerInput Touch(u32 heldLanes, u32 taps, u32 swipeLeft = 0) {
        SGuitarPlayerInput in;
        for (u32 l = 0; l < 4; ++l)
            if (heldLanes >> l & 1) in.Hold(l);
        in.tapMask = taps;
        in.swipeLeftMask = swipeLeft;
        return in;
    }
    SChart chart;
};

TEST_F(TouchPlayJudgement, ATapOnTheDueGemHitsIt) {
    LoadWith(Gem(kTouchLane0 + 1, 1.0f));
    Frame(1.0f, Touch(0b10, 0b10));
    EXPECT_EQ(chords[0].GetState(0), 5u);
    const Events e = log.Take();
    EXPECT_EQ(Count(e, "EVENT_GUITAR_GOOD_TOUCH"), 1u);
    EXPECT_EQ(Count(e, "EVENT_GUITAR_HIT_NOTE"), 1u);
    EXPECT_EQ(Count(e, "EVENT_GUITAR_BAD_TOUCH"), 0u);
}

// A block's first id is lane 0: each of the four is hit by a tap on its own
// lane and by no other.
TEST_F(TouchPlayJudgement, EachLaneIdIsHitByATapOnItsOwnLane) {
    // The gems are a second apart, so each pass of the loop below has one gem to deal with.
    for (u32 l = 0; l < 4; ++l) chart.Add(Gem(kTouchLane0 + l, 1.0f + f32(l)));
    Load(chart);
    UseShippedLogic("guitar_touch_logic.xml");
    for (u32 l = 0; l < 4; ++l) {
        SCOPED_TRACE(l);
        // The next lane wraps round, so lane 3 is tried with a tap on lane 0.
        const u32 other = 1u << ((l + 1) % 4);
        // The wrong tap comes 0.05 s early and must leave the gem unplayed, or the right tap in
        // the next frame would have nothing to hit.
        Frame(0.95f + f32(l), Touch(other, other));
        EXPECT_EQ(chords[0].GetState(i32(l)), 0u) << "a tap on the next lane";
        EXPECT_EQ(Count(log.Take(), "EVENT_GUITAR_BAD_TOUCH"), 1u);
        Frame(1.0f + f32(l), Touch(1u << l, 1u << l));
        EXPECT_EQ(chords[0].GetState(i32(l)), 5u);
        // Take empties the log, so these counts cover the second frame alone and not the bad touch
        // before it.
        const Events e = log.Take();
        EXPECT_EQ(Count(e, "EVENT_GUITAR_GOOD_TOUCH"), 1u);
        EXPECT_EQ(Count(e, "EVENT_GUITAR_BAD_TOUCH"), 0u);
    }
}

TEST_F(TouchPlayJudgement, ATapOnALaneWithoutAGemIsBadUnlessAutoplayIsOn) {
    LoadWith(Gem(kTouchLane0, 1.0f));
    Frame(1.0f, Touch(0b100, 0b100));
    EXPECT_EQ(Count(log.Take(), "EVENT_GUITAR_BAD_TOUCH"), 1u);
    EXPECT_EQ(chords[0].GetState(0), 0u);
    ctx.m_uAutoplay = 1;
    // The same wrong tap is repeated. Autoplay holds back the event, while the flag in the context
    // is still set.
    Frame(1.016f, Touch(0b100, 0b100));
    EXPECT_EQ(Count(log.Take(), "EVENT_GUITAR_BAD_TOUCH"), 0u);
    EXPECT_EQ(ctx.m_uBadStrum, 1u) << "still a bad touch for the results";
}

TEST_F(TouchPlayJudgement, ASwipeGemNeedsItsSwipe) {
    LoadWith(Gem(kTouchLane0 + 2, 1.0f, kExpert, -1.0f, kSwipeLeft));
    Frame(0.95f, Touch(0b100, 0b100));
    EXPECT_EQ(chords[0].GetState(0), 0u) << "a tap is no swipe";
    // The finger stays on lane 2 and swipes left with no new tap. The gem can still be hit because
    // the earlier tap did not use it up.
    Frame(0.966f, Touch(0b100, 0, 0b100));
    EXPECT_EQ(chords[0].GetState(0), 5u);
}

}  // namespace
}  // namespace Judgement
